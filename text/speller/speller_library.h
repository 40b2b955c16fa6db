// The speller's library level: the library configuration in the settings store, opening the
// dictionary and the user environment (asking the user for them when they cannot be found),
// closing with the user words saved, and the user-word operations (add, ignore, delete, list)
// the checker tool calls. One Library a tool; it owns the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/fourcc.h"
#include "speller_engine.h"

namespace speller {

constexpr uint32_t kSignature = FourCC("SPEL");
constexpr uint32_t kConfigType = FourCC("FLIF");
constexpr uint32_t kOptionsType = FourCC("DSIf");
constexpr uint32_t kDictionaryFileType = FourCC("DSI1");
constexpr uint32_t kUserFileType = FourCC("CONF");

// LibraryConfig: twelve 70-byte slots, each with its zero-terminated path at +6.
constexpr int32_t kConfigSize = 840;
constexpr int kSlotCount = 12;
constexpr int kSlotSize = 70;
constexpr int kSlotPathOffset = 6;
constexpr int kSlotPathRoom = 64;
constexpr int kDictionarySlot = 0;
constexpr int kUserSlot = 4;
constexpr int32_t kOptionsSize = 6;

// Open failures (besides the engine's): -1 the memory probe failed, -10 no stored configuration,
// -4 the record could not be resized, -5/-8/-9 the header, group buffer or block cache.
constexpr int kOpenNoConfig = -10;
constexpr int kOpenCancelled = 1;

// The fixed names tried when a remembered file has gone.
constexpr const char* kDictionaryNames[2] = {"DRAXEL.DIC", "SPELLING.DIC"};
constexpr const char* kUserEnvironmentName = "User Environment";

// The path of `slot`: read within its 64 bytes (a stored record is outside input and may have
// no terminator).
std::string SlotPath(const uint8_t* config, int slot);
void SetSlotPath(uint8_t* config, int slot, const std::string& path);

struct SpellerOptions {
  int16_t popupX = 100;
  int16_t popupY = 100;
  int16_t interactive = 0;
};
// The stored options; a record of another size counts as absent (the defaults).
SpellerOptions ReadOptions();
// The options in a record of `size` bytes (defaults unless exactly kOptionsSize).
SpellerOptions OptionsFromRecord(const uint8_t* bytes, int32_t size);
// Whether a `DSIf` record is stored at all (of any size).
bool OptionsStored();
// Stores the options: the old `DSIf` record removed and freed, a new 6-byte record put under
// that name. False when the record could not be made.
bool StoreOptions(const SpellerOptions& options);

// The texts of the library level (the module's string table carries the same numbers).
const char* LibraryText(int id);

class Library {
 public:
  Library();
  ~Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Opens the engine; loadMainList puts the main list in memory when the host's create flag
  // query answers 0. True when open. Failures are reported through the host's error alert;
  // a cancelled dialog answers false without a message.
  bool Open(bool loadMainList);
  // Saves the user list when needed (alert on failure) and closes everything.
  void Close();
  // The last open's result: 0 open, 1 cancelled, negative the failure.
  int LastOpenResult() const { return lastOpen_; }

  // Add (tag TAG_USER_ADDED) or Ignore (TAG_IGNORED): 0 stored; 1 bad length or already stored
  // with the same marks; 2 the check accepts it; 4 a byte 0..30; negative out of memory.
  int AddWord(const uint8_t* word, int length, uint32_t tag);
  // 0 deleted; 1 not accepted by the check (or a bad length); 2 not in the user list; 3 there
  // with another tag.
  int DeleteWord(const uint8_t* word, int length);
  // Fills the list box with the words of tag TAG_USER_ADDED; the count added. Stops with
  // "Unable to show all words." when the list box answers any negative value.
  int FillList(HostWinHandle listBox);
  // The words of tag TAG_USER_ADDED as the list shows them.
  std::vector<std::string> AddedWords();

  // Chooses a library file: the type, the prompt and the filter's pair; true with the full
  // path. The host's file dialog unless a caller sets another.
  std::function<bool(uint32_t type, const char* prompt, const char* filter, std::string* path)> chooseFile;

  Engine& engine() { return engine_; }
  bool ResetFlag() const { return reset_; }

 private:
  int OpenOnce(bool loadMainList);
  bool Choose(uint32_t type, const char* prompt, const char* filter, std::string* path);
  void StoreConfig();
  void FreeConfig();
  int Save();
  int InsertUserWord(uint8_t* word, int length, uint32_t tag);
  int RemoveUserWord(const uint8_t* word, int length, uint32_t tag);
  // The user list's words of one tag, stripped, with capital and period put back.
  void ForEachUserWord(const std::function<bool(uint32_t tag, const std::string& word)>& visit);

  Engine engine_;
  HostHandle config_ = 0;
  int slotBeingOpened_ = -1;
  bool reset_ = false;
  int lastOpen_ = 0;
  std::string userPath_;
};

}  // namespace speller

namespace speller {

// Control numbers of dialog 502 "User Added Words".
constexpr int kAddedWordsDialog = 502;
constexpr int kAddedWordsList = 555;
constexpr int kAddedWordsEdit = 554;
constexpr int kAddWordButton = 552;
constexpr int kDeleteWordButton = 553;
constexpr int kAddedWordsDone = 551;

// The library the User Added Words dialog works on (the tool's one library).
void SetDialogLibrary(Library* library);
// The dialog procedure of dialog 502; the tool exports it as ADDWORDDLGPROC.
int AddWordDialogProc(HostWinHandle dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

// The file dialog's controls the hook relies on: the file-type list under which it explains
// the defaults.
constexpr int kFileTypeList = 1136;
constexpr int kFileNameEdit = 1152;
// The hook procedure of the library file dialog; the tool exports it as DICTOPENPROC. It makes
// the dialog three text heights taller and writes the default names below the file-type list.
int DictionaryOpenHook(HostWinHandle dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

}  // namespace speller


// The speller's dictionary engine: the dictionary file with its header, block index and
// one-block read cache, the main word list (on file or in memory) and the user list from the
// user environment file, their search, insertion and removal, and the word check built on them
// (speller_check.cpp). One engine a tool; every buffer is a host handle the engine owns from
// open to close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/services.h"
#include "speller_format.h"

namespace speller {

// Tags of the user list.
constexpr uint32_t TAG_IGNORED = 0;
constexpr uint32_t TAG_LEARNED = 1;
constexpr uint32_t TAG_USER_ADDED = 9;

// Word-check results other than the raw search result (negative: misspelt).
constexpr int32_t CHECK_NUMBER_GLUED = int32_t(0xF958823B);
constexpr int32_t CHECK_BAD_SUFFIX = int32_t(0xF958823C);
constexpr int32_t CHECK_NUMBER_LETTER = int32_t(0xF958823D);
constexpr int32_t CHECK_NEEDS_PERIOD = int32_t(0xF958823E);
constexpr int32_t CHECK_WRONG_CASE = int32_t(0xF958823F);
constexpr int32_t CHECK_NEEDS_CAPITAL = int32_t(0xF9588240);

// Failures of the engine's operations.
constexpr int kErrNotFound = -1;    // no such file in any directory
constexpr int kErrRead = -3;        // a read of the file failed
constexpr int kErrHeader = -6;      // the header does not describe a dictionary that fits the file
constexpr int kErrMemory = -108;    // a block could not be allocated
constexpr int kErrBadChar = -1;     // insertion: a byte 0..30 in the word
constexpr int kErrTooLong = -2;     // insertion: more than 510 nibbles
constexpr int kErrOtherDictionary = 1;  // the user environment belongs to another dictionary

// The texts the engine shows (the module's string table carries the same numbers).
const char* EngineText(int id);

// Memory routines: blocks of 64 KB and more through the host's large-block service. A block
// that is missing or of the wrong size shows "Memory not properly allocated" and gives 0.
HostHandle Allocate(int32_t size);
// False (with "Warning: Memory was not properly allocated") when the block is not `size` bytes
// afterwards; the handle then keeps its previous block where the host kept it.
bool Resize(HostHandle* handle, int32_t size);
// Allocates `size` bytes and frees them at once.
bool Probe(int32_t size);

enum class ListKind { User, Main };

class Engine {
 public:
  Engine() = default;
  // Close(true) before the host stops: the destructor leaves the host alone.
  ~Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Clears every handle and file reference (freeing what is held) and allocates the header,
  // group buffer and block cache; false when one of them cannot be had.
  bool Reset();
  // Which block the last failed Reset could not have: -5 the header, -8 the group buffer, -9 the
  // block cache (0 after a good one).
  int ResetFailure() const { return resetFailure_; }
  // Locates and opens the dictionary, reads, checks and converts its header and loads the
  // index. 0, or kErrNotFound, kErrRead, kErrHeader, kErrMemory.
  int OpenDictionary(const char* name);
  // Opens the user environment: reads and converts its header, binds it to the dictionary
  // (11164: unbound, takes the dictionary's identity), lays its first 36 bytes over the
  // dictionary header and reads the user list. 0, kErrOtherDictionary, or a failure as above.
  int OpenUserEnvironment(const char* name);
  // The main list in memory when wordDataSize + 50000 bytes can be had; false: it stays on file.
  bool LoadMainList();
  void ReleaseMainList();
  // Frees the lists and work handles (all of them on a full close) and closes both files.
  void Close(bool full);

  // A library file found in the application or user directory: its full path (the library
  // configuration stores it).
  std::function<void(const std::string& path)> onFoundElsewhere;

  void SelectList(ListKind list);
  ListKind CurrentList() const { return current_; }
  // Makes the dictionary file the file the block cache belongs to (emptied when it was another).
  void CacheDictionary();

  // Searches the current list. Found: a positive position inside the entry; not found: a
  // negative value encoding the insertion place. Afterwards DecodedWord() holds the entry's word
  // without marks and tag, and CapitalFlag(), PeriodFlag(), Tag(), RawDifference() tell the rest.
  int32_t Search(const uint8_t* word, int length);
  // Inserts into the user list at the place `searchResult` (from a user-list search) gave.
  // 0, kErrBadChar, kErrTooLong, kErrMemory.
  int Insert(const uint8_t* word, int length, uint32_t tag, bool capital, bool period,
             int32_t searchResult);
  // Decodes the current list's entry holding byte p as a search does (DecodedWord(), the flags
  // and Tag() then describe it); answers one past its end byte.
  int32_t DecodeEntryAt(int32_t p);
  // The words of the current list's entry holding byte p, its group expanded (each with its
  // marks and tag), and the entry's start and end (one past its end byte): the count.
  int WordsOfEntry(int32_t p, std::vector<std::string>* words, int32_t* start, int32_t* end);
  // Removes the tag, the capital and period marks (and bytes 238 where the header says so) of a
  // word of the current list in place: its length without them.
  int StripWord(uint8_t* word, int length, bool* capital, bool* period, uint32_t* tag) const;
  // Removes the user-list entry at a found position.
  void RemoveAt(int32_t position);
  // Removes every user-list entry whose tag lies in [low, high]; updates userDataSize.
  void RemoveTagRange(uint32_t low, uint32_t high);
  // The start and end (one past its end byte) of the current list's entry that holds byte p.
  void EntryBounds(int32_t p, int32_t* start, int32_t* end);
  // Collation comparison (<0, 0, >0); RawDifference() is the 1-based position of the last byte
  // whose raw values differ under equal weights (0: exact).
  int Compare(const uint8_t* a, int la, const uint8_t* b, int lb);

  // The word check (speller_check.cpp).
  int32_t Check(const uint8_t* word, int length);
  // Trims `buffer` to its core in place: the core's length; leading and trailing counts out.
  int TrimToCore(uint8_t* buffer, int length, int* leading, int* trailing);

  bool IsOpen() const { return dictFile_ > 0; }
  DictionaryHeader* Header() { return hdr_; }
  const uint8_t* DecodedWord() const { return decoded_; }
  int DecodedLength() const { return decodedLength_; }
  bool CapitalFlag() const { return capital_; }
  bool PeriodFlag() const { return period_; }
  uint32_t Tag() const { return tag_; }
  int RawDifference() const { return rawDiff_; }
  int32_t LastError() const { return lastError_; }
  void ClearLastError() { lastError_ = 0; }
  bool Changed() const { return changed_; }
  bool MemoryShort() const { return memoryShort_; }
  bool MainInMemory() const { return mainList_ != 0; }
  int32_t UserListSize() const { return userSize_; }
  const uint8_t* UserListBytes() const { return userBytes_; }
  int KeyCount() const { return keyCount_; }
  // Blocks read into the cache since the last ResetReadCount, and the lowest and highest.
  int64_t BlockReads() const { return blockReads_; }
  int32_t LowestBlockRead() const { return lowestBlock_; }
  int32_t HighestBlockRead() const { return highestBlock_; }
  void ResetReadCount();
  // The byte bounds of the last search (after the index bisection).
  int32_t LastLowerBound() const { return lastLower_; }
  int32_t LastUpperBound() const { return lastUpper_; }

 private:
  struct EntryBytes {
    int32_t start = 0;
    int32_t end = 0;  // one past the end byte
    int length = 0;
    uint8_t bytes[kMaxEntryBytes];
  };

  int OpenLibraryFile(const char* name, int16_t* file);
  int ReadAt(int16_t file, int32_t offset, void* buffer, int32_t count);
  // The byte at p of the current list (inside it): from memory, the cached block, or the file.
  uint8_t ByteAt(int32_t p) {
    if (const uint8_t* list = InMemory()) return list[p];
    if (cacheBlock_ == p / kBlockSize && cacheFile_ == dictFile_) return cacheBytes_[p % kBlockSize];
    return ReadThroughCache(p);
  }
  const uint8_t* InMemory() const { return current_ == ListKind::User ? userBytes_ : mainBytes_; }
  uint8_t ReadThroughCache(int32_t p);
  void Relock();
  int32_t ListSize() const;
  int32_t EntryStart(int32_t p);
  void ReadEntry(int32_t p, EntryBytes* e);
  // Decodes (first-word mode) and strips the entry holding p into the decode buffer.
  void DecodeAt(int32_t p, EntryBytes* e);
  int Strip(uint8_t* word, int length, bool* capital, bool* period, uint32_t* tag) const;
  int32_t SearchGroup(int32_t p, const uint8_t* word, int length);
  struct GroupWord {
    int at, length;
  };
  int ExpandGroup(const EntryBytes& e, GroupWord* words);
  void IndexBounds(const uint8_t* word, int length, int32_t* lower, int32_t* upper);
  void RemoveEntry(int32_t start, int32_t end);
  void FreeHandle(HostHandle* h);
  void ShowAlert(int id);

  // speller_check.cpp
  // Checks the word in `word` (a buffer of 256 bytes it may change) without resultSign.
  int32_t CheckInner(uint8_t* word, int len);
  int32_t SearchBoth(uint8_t* w, int len);
  int32_t CheckCompound(uint8_t* w, int len, bool hadPeriod, bool capitalFirst, int32_t notFound);
  int32_t CheckPart(const uint8_t* part, int len, bool period, bool capital);

  int16_t dictFile_ = 0;
  int16_t userFile_ = 0;
  int16_t cacheFile_ = 0;
  HostHandle header_ = 0;
  HostHandle index_ = 0;
  int keyCount_ = 0;
  HostHandle mainList_ = 0;
  HostHandle userList_ = 0;
  int32_t userSize_ = 0;
  ListKind current_ = ListKind::User;
  HostHandle cache_ = 0;
  int32_t cacheBlock_ = -1;
  int32_t filePos_ = -1;  // where the dictionary file stands after the last block read (-1: unknown)
  HostHandle group_ = 0;
  DictionaryHeader* hdr_ = nullptr;
  uint8_t* indexBytes_ = nullptr;
  uint8_t* mainBytes_ = nullptr;
  uint8_t* userBytes_ = nullptr;
  uint8_t* cacheBytes_ = nullptr;
  uint8_t* groupBytes_ = nullptr;
  // A stored word of 255 letters with its variant bytes, marks and tag fits.
  static constexpr int kDecodeRoom = 512;
  uint8_t decoded_[kDecodeRoom] = {};
  int decodedLength_ = 0;
  int32_t entryStart_ = 0, entryEnd_ = 0;
  bool capital_ = false, period_ = false;
  uint32_t tag_ = 0;
  int rawDiff_ = 0;
  bool changed_ = false;
  bool memoryShort_ = false;
  int32_t lastError_ = 0;
  int resetFailure_ = 0;
  bool numberGuard_ = true;
  int nestedLeft_ = 0;
  int64_t blockReads_ = 0;
  int32_t lowestBlock_ = -1, highestBlock_ = -1;
  int32_t lastLower_ = 0, lastUpper_ = 0;
};

}  // namespace speller

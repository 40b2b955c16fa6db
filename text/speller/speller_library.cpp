// The library level of the speller: configuration, opening and closing with the user words
// saved, and the user-word operations.
#include "speller_library.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

namespace speller {

namespace {

// Named-list items are found by a length-prefixed name.
constexpr uint8_t kConfigName[] = {4, 'F', 'L', 'I', 'F'};
constexpr uint8_t kOptionsName[] = {4, 'D', 'S', 'I', 'f'};
constexpr int32_t kOpenProbe = 20000;
constexpr int kMaxAddLength = 254;
constexpr int kWordRoom = 256;

bool IsUpperLetter(uint8_t c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

const char* LibraryText(int id) {
  switch (id) {
    case 311: return "Draxel Dictionary|*.dic";
    case 312: return "User Environment|*.dic";
    case 315: return "Error saving user words to disk";
    case 323: return "Either the dictionary or the User Environment files have been corrupted!";
    case 326:
    case 327: return "Memory error occurred while deleting word.";
    case 355: return "This word is already in the dictionary.";
    case 356: return "Unable to add this word to the dictionary.";
    case 357: return "This word is not in the dictionary.";
    case 358: return "This word was not added by you.";
    case 359: return "Unable to delete this word from the dictionary.";
    case 360: return "Unable to show all words.";
    case 361: return "Default Draxel Dictionary: DRAXEL.DIC";
    case 362: return "Default User Environment : SPELLING.DIC";
    case 5000:
      return "The Draxel Speller could not open the dictionary. Try again while holding down the <SHIFT> key.";
    default: return EngineText(id);
  }
}

std::string SlotPath(const uint8_t* config, int slot) {
  const char* p = reinterpret_cast<const char*>(config + slot * kSlotSize + kSlotPathOffset);
  return std::string(p, strnlen(p, kSlotPathRoom));
}

void SetSlotPath(uint8_t* config, int slot, const std::string& path) {
  uint8_t* p = config + slot * kSlotSize + kSlotPathOffset;
  std::memset(p, 0, kSlotPathRoom);
  // At most 64 bytes are kept; a path of exactly 64 has no terminator and is read back cut there.
  std::memcpy(p, path.data(), std::min<size_t>(path.size(), kSlotPathRoom));
}

SpellerOptions OptionsFromRecord(const uint8_t* bytes, int32_t size) {
  SpellerOptions o;
  if (!bytes || size != kOptionsSize) return o;
  std::memcpy(&o.popupX, bytes, 2);
  std::memcpy(&o.popupY, bytes + 2, 2);
  std::memcpy(&o.interactive, bytes + 4, 2);
  return o;
}

SpellerOptions ReadOptions() {
  HostHandle h = HostNamedListFind(kSignature, kOptionsType, 0, kOptionsName);
  if (!h) return {};
  HostNamedListRelease(h);
  SpellerOptions o = OptionsFromRecord(static_cast<const uint8_t*>(HostLockHandle(h)), HostGetHandleSize(h));
  HostFreeHandle(h);
  return o;
}

bool OptionsStored() {
  HostHandle h = HostNamedListFind(kSignature, kOptionsType, 0, kOptionsName);
  if (!h) return false;
  HostNamedListRelease(h);
  HostFreeHandle(h);
  return true;
}

bool StoreOptions(const SpellerOptions& options) {
  if (HostHandle old = HostNamedListFind(kSignature, kOptionsType, 0, kOptionsName)) {
    HostNamedListRemove(kSignature, kOptionsType, old);
    HostNamedListFree(old);
  }
  HostHandle h = HostAllocHandle(kOptionsSize, kHandleRelocatable);
  if (!h) return false;
  auto* p = static_cast<uint8_t*>(HostLockHandle(h));
  std::memcpy(p, &options.popupX, 2);
  std::memcpy(p + 2, &options.popupY, 2);
  std::memcpy(p + 4, &options.interactive, 2);
  const bool ok = HostNamedListPut(kSignature, kOptionsType, h, 0, kOptionsName) == 0;
  HostFreeHandle(h);  // the store keeps a copy
  return ok;
}

Library::Library() {
  engine_.onFoundElsewhere = [this](const std::string& path) {
    if (slotBeingOpened_ == kUserSlot) userPath_ = path;
    if (slotBeingOpened_ < 0 || !config_) return;
    SetSlotPath(static_cast<uint8_t*>(HostLockHandle(config_)), slotBeingOpened_, path);
    StoreConfig();
  };
}

void Library::FreeConfig() {
  if (config_) HostFreeHandle(config_);
  config_ = 0;
}

void Library::StoreConfig() {
  if (!config_) return;
  if (HostHandle old = HostNamedListFind(kSignature, kConfigType, 0, kConfigName)) {
    HostNamedListRemove(kSignature, kConfigType, old);
    HostNamedListRelease(old);
    HostFreeHandle(old);
  }
  HostNamedListPut(kSignature, kConfigType, config_, 0, kConfigName);
}

bool Library::Choose(uint32_t type, const char* prompt, const char* filter, std::string* path) {
  if (chooseFile) return chooseFile(type, prompt, filter, path);
  // The host's file dialog opens the file it answers; the engine opens it again its own way.
  char name[256] = {};
  int16_t file = HostFileDialog(HostWinHandle(HostGetValueShort(HV_MAIN_WINDOW)), name, filter, 0, nullptr);
  if (file <= 0) return false;
  HostFileClose(file);
  *path = name;
  return true;
}

int Library::OpenOnce(bool loadMainList) {
  engine_.Close(true);
  FreeConfig();
  userPath_.clear();
  if (!Probe(kOpenProbe)) {
    MessageBeep(0);
    return -1;
  }
  config_ = HostNamedListFind(kSignature, kConfigType, 0, kConfigName);
  if (config_) HostNamedListRelease(config_);
  auto clearPaths = [this] {
    uint8_t* c = static_cast<uint8_t*>(HostLockHandle(config_));
    for (int i = 0; i < kSlotCount; ++i) SetSlotPath(c, i, "");
  };
  if (HostIsShiftDown() || reset_) {
    reset_ = true;
    if (!config_) {
      config_ = Allocate(kConfigSize);
      if (!config_) return -4;
      std::memset(HostLockHandle(config_), 0, kConfigSize);
    }
    if (HostGetHandleSize(config_) == kConfigSize) clearPaths();
  } else if (!config_) {
    return kOpenNoConfig;
  }
  if (HostGetHandleSize(config_) != kConfigSize) {
    if (!Resize(&config_, kConfigSize)) return -4;
    std::memset(HostLockHandle(config_), 0, kConfigSize);
  }
  if (HostIsShiftDown()) {
    clearPaths();
    reset_ = true;
  }
  if (!engine_.Reset()) return engine_.ResetFailure() ? engine_.ResetFailure() : kErrMemory;
  auto config = [this] { return static_cast<uint8_t*>(HostLockHandle(config_)); };

  bool dictionaryOpen = false;
  slotBeingOpened_ = kDictionarySlot;
  if (!reset_) {
    std::string remembered = SlotPath(config(), kDictionarySlot);
    dictionaryOpen = engine_.OpenDictionary(remembered.c_str()) == 0;
    for (const char* name : kDictionaryNames) {
      if (dictionaryOpen) break;
      engine_.Close(false);
      dictionaryOpen = engine_.OpenDictionary(name) == 0;
    }
    if (!dictionaryOpen) engine_.Close(false);
  }
  bool userOpen = false;
  while (!userOpen) {
    while (!dictionaryOpen) {
      engine_.Close(false);
      std::string chosen;
      slotBeingOpened_ = kDictionarySlot;
      if (!Choose(kDictionaryFileType, "Select a Spell Checking Dictionary", LibraryText(311), &chosen)) {
        engine_.Close(true);
        SetSlotPath(config(), kDictionarySlot, "");
        return kOpenCancelled;
      }
      if (int r = engine_.OpenDictionary(chosen.c_str())) {
        engine_.Close(true);
        return r;
      }
      SetSlotPath(config(), kDictionarySlot, chosen);
      StoreConfig();
      dictionaryOpen = true;
    }
    slotBeingOpened_ = kUserSlot;
    if (!reset_) {
      userPath_ = SlotPath(config(), kUserSlot);
      userOpen = engine_.OpenUserEnvironment(userPath_.c_str()) == 0;
      if (!userOpen) {
        userPath_ = kUserEnvironmentName;
        userOpen = engine_.OpenUserEnvironment(kUserEnvironmentName) == 0;
      }
      if (userOpen) break;
    }
    while (!userOpen) {
      SetSlotPath(config(), kUserSlot, "");
      std::string chosen;
      if (!Choose(kUserFileType, "Select your User Environment", LibraryText(312), &chosen)) break;
      userPath_ = chosen;
      int r = engine_.OpenUserEnvironment(chosen.c_str());
      if (r == kErrOtherDictionary) {
        HostShowAlert(LibraryText(323));
        continue;
      }
      if (r) {
        engine_.Close(true);
        return r;
      }
      SetSlotPath(config(), kUserSlot, chosen);
      StoreConfig();
      userOpen = true;
    }
    // Cancel in the user environment's dialog goes back to the dictionary's.
    if (!userOpen) dictionaryOpen = false;
  }
  slotBeingOpened_ = -1;
  if (loadMainList && HostQueryCreateFlag() == 0) engine_.LoadMainList();
  return 0;
}

bool Library::Open(bool loadMainList) {
  int r = OpenOnce(loadMainList);
  if (r == kOpenNoConfig) {
    reset_ = true;
    r = OpenOnce(loadMainList);
  }
  slotBeingOpened_ = -1;
  lastOpen_ = r;
  // A reset lasts one open: the next one starts from the stored paths again.
  reset_ = false;
  if (r == 0) return true;
  engine_.Close(true);
  FreeConfig();
  userPath_.clear();
  if (r < 0) HostReportError(LibraryText(5000), -108, uint32_t(r));
  return false;
}

// ---- saving ------------------------------------------------------------------------------------

// The user environment is replaced whole or not at all: a failed save leaves the previous file.
int Library::Save() {
  DictionaryHeader* h = engine_.Header();
  if (!engine_.IsOpen() || !h || !engine_.UserListBytes() || userPath_.empty()) return 0;
  if (!engine_.Changed() && !h->keepLearned) return 0;
  HostBusyTick();
  if (!h->keepLearned) engine_.RemoveTagRange(TAG_LEARNED, TAG_LEARNED);
  HostBusyTick();
  engine_.RemoveTagRange(TAG_IGNORED, TAG_IGNORED);
  HostBusyTick();

  // The header as it is on disk (an unbound file stays unbound); only its size changes.
  uint8_t header[kUserHeaderSize];
  HFILE old = _lopen(userPath_.c_str(), READ);
  if (old <= 0) return -1;
  bool readOk = _llseek(old, 0, 0) == 0 && _lread(old, header, kUserHeaderSize) == kUserHeaderSize;
  _lclose(old);
  if (!readOk) return -1;
  uint32_t size = uint32_t(engine_.UserListSize());
  h->userDataSize = size;
  HostSwapRecord(&size, kUserSizeSwapTemplate);
  std::memcpy(header, &size, 4);

  // A created file is written beside the old one and takes its place when it is closed after
  // complete writes (the kernel's replacing writer), so a failed save keeps the previous file.
  HFILE file = _lcreat(userPath_.c_str(), 0);
  if (file <= 0) return -1;
  int32_t count = kUserHeaderSize;
  bool ok = HostFileWrite(int16_t(file), &count, header) == 0;
  count = engine_.UserListSize();
  if (ok && count > 0) ok = HostFileWrite(int16_t(file), &count, engine_.UserListBytes()) == 0;
  if (_lclose(file) != 0 || !ok) return -1;
  return 0;
}

void Library::Close() {
  if (Save() != 0) HostShowAlert(LibraryText(315));
  engine_.Close(true);
  FreeConfig();
  userPath_.clear();
}

// ---- user words --------------------------------------------------------------------------------

int Library::InsertUserWord(uint8_t* word, int length, uint32_t tag) {
  DictionaryHeader* h = engine_.Header();
  bool capital = false, period = false;
  if (length > 0 && IsUpperLetter(word[0])) {
    word[0] = uint8_t(word[0] + 32);
    capital = true;
  } else if (length > 0 && word[length - 1] == kCapitalMark) {
    --length;
    capital = true;
  }
  if (length > 0 && word[length - 1] == '.') {
    --length;
    period = true;
  }
  if (h->stripMark238) length = int(std::remove(word, word + length, kMark238) - word);
  engine_.SelectList(ListKind::User);
  while (length < kWordRoom - 1) {
    int32_t r = engine_.Search(word, length);
    if (r < 0) return engine_.Insert(word, length, tag, capital, period, r);
    if (engine_.RawDifference() == 0 && engine_.CapitalFlag() == capital && engine_.PeriodFlag() == period) return 1;
    word[length++] = kVariantByte;
  }
  return 1;
}

int Library::AddWord(const uint8_t* word, int length, uint32_t tag) {
  if (!engine_.IsOpen() || length <= 0 || length > kMaxAddLength) return 1;
  for (int i = 0; i < length; ++i)
    if (word[i] <= 30) return 4;
  uint8_t buf[kWordRoom + 2];
  std::memcpy(buf, word, size_t(length));
  int lead = 0, trail = 0;
  auto core = [&](int n) {
    n = engine_.TrimToCore(buf, n, &lead, &trail);
    const bool capital = engine_.CapitalFlag(), period = engine_.PeriodFlag();
    return std::tuple{n, capital, period};
  };
  auto putBack = [&](int n, bool capital, bool period) {
    if (period) buf[n++] = '.';
    if (capital && n > 0 && buf[0] >= 'a' && buf[0] <= 'z') buf[0] = uint8_t(buf[0] - 32);
    return n;
  };
  auto [n, capital, period] = core(length);
  if (n <= 0) return 1;
  n = putBack(n, capital, period);
  if (engine_.Check(buf, n) > 0) return 2;
  std::tie(n, capital, period) = core(n);
  engine_.SelectList(ListKind::Main);
  while (n < kMaxAddLength && engine_.Search(buf, n) > 0) buf[n++] = kVariantByte;
  n = putBack(n, capital, period);
  int r = InsertUserWord(buf, n, tag);
  if (r == 0) engine_.Header()->userDataSize = uint32_t(engine_.UserListSize());
  return r;
}

int Library::RemoveUserWord(const uint8_t* word, int length, uint32_t tag) {
  uint8_t core[kWordRoom + 2];
  std::memcpy(core, word, size_t(length));
  int lead = 0, trail = 0;
  int n = engine_.TrimToCore(core, length, &lead, &trail);
  const bool capital = engine_.CapitalFlag(), period = engine_.PeriodFlag();
  if (engine_.Header()->stripMark238) n = int(std::remove(core, core + n, kMark238) - core);
  engine_.SelectList(ListKind::User);
  int32_t found = -1;
  while (n < kWordRoom - 1) {
    int32_t r = engine_.Search(core, n);
    if (r < 0) return 2;
    if (engine_.RawDifference() == 0 && engine_.CapitalFlag() == capital && engine_.PeriodFlag() == period) {
      found = r;
      break;
    }
    core[n++] = kVariantByte;
  }
  if (found < 0) return 2;
  if (engine_.Tag() != tag) return 3;
  int32_t start = 0, end = 0;
  engine_.EntryBounds(found - 1, &start, &end);
  engine_.RemoveAt(found);

  // The later variants (the word with one more byte 31, and so on) are taken out and inserted
  // again, so that they keep consecutive numbers.
  HostHandle held = Allocate(kWordRoom);
  if (!held) {
    HostShowAlert(LibraryText(326));
    return 0;
  }
  struct Variant {
    std::string word;
    uint32_t tag;
  };
  std::vector<Variant> variants;
  int32_t heldBytes = 0;
  bool heldOk = true;
  while (start < engine_.UserListSize()) {
    engine_.DecodeEntryAt(start);
    const uint8_t* w = engine_.DecodedWord();
    const int len = engine_.DecodedLength();
    // Letters compared as the list sorts them: a variant may differ from the word in case.
    if (len <= n || w[n] != kVariantByte || engine_.Compare(w, n, core, n) != 0) break;
    std::string plain;
    for (int i = 0; i < len; ++i)
      if (w[i] != kVariantByte) plain += char(w[i]);
    if (engine_.CapitalFlag() && !plain.empty() && plain[0] >= 'a' && plain[0] <= 'z') plain[0] = char(plain[0] - 32);
    if (engine_.PeriodFlag()) plain += '.';
    // The words wait in a host block of their own while the list is changed.
    if (heldBytes + int32_t(plain.size()) + 1 > HostGetHandleSize(held) &&
        !Resize(&held, heldBytes + int32_t(plain.size()) + kWordRoom)) {
      heldOk = false;
      break;
    }
    std::memcpy(static_cast<uint8_t*>(HostLockHandle(held)) + heldBytes, plain.c_str(), plain.size() + 1);
    heldBytes += int32_t(plain.size()) + 1;
    variants.push_back({plain, engine_.Tag()});
    engine_.RemoveAt(start + 1);
  }
  if (!heldOk) HostShowAlert(LibraryText(326));
  bool reinserted = true;
  const uint8_t* kept = static_cast<const uint8_t*>(HostLockHandle(held));
  int32_t at = 0;
  for (const Variant& v : variants) {
    uint8_t buf[kWordRoom + 2];
    const int len = int(strnlen(reinterpret_cast<const char*>(kept + at), size_t(kWordRoom)));
    std::memcpy(buf, kept + at, size_t(len));
    at += len + 1;
    if (InsertUserWord(buf, len, v.tag) != 0) reinserted = false;
  }
  HostFreeHandle(held);
  if (!reinserted) HostShowAlert(LibraryText(327));
  return 0;
}

int Library::DeleteWord(const uint8_t* word, int length) {
  if (!engine_.IsOpen() || length <= 0 || length >= kWordRoom - 1) return 1;
  uint8_t buf[kWordRoom + 2];
  std::memcpy(buf, word, size_t(length));
  int lead = 0, trail = 0;
  int n = engine_.TrimToCore(buf, length, &lead, &trail);
  if (n <= 0) return 1;
  if (engine_.PeriodFlag()) buf[n++] = '.';
  if (engine_.CapitalFlag() && buf[0] >= 'a' && buf[0] <= 'z') buf[0] = uint8_t(buf[0] - 32);
  if (engine_.Check(buf, n) <= 0) return 1;
  int r = RemoveUserWord(buf, n, TAG_USER_ADDED);
  if (r == 3) r = RemoveUserWord(buf, n, TAG_IGNORED);
  if (r) return r;
  engine_.Header()->userDataSize = uint32_t(engine_.UserListSize());
  return 0;
}

void Library::ForEachUserWord(const std::function<bool(uint32_t, const std::string&)>& visit) {
  if (!engine_.IsOpen()) return;
  const ListKind saved = engine_.CurrentList();
  engine_.SelectList(ListKind::User);
  for (int32_t p = 0; p < engine_.UserListSize();) {
    const int32_t end = engine_.DecodeEntryAt(p);
    const uint8_t* w = engine_.DecodedWord();
    int len = engine_.DecodedLength();
    while (len > 0 && w[len - 1] == kVariantByte) --len;
    std::string word(reinterpret_cast<const char*>(w), size_t(len));
    if (engine_.CapitalFlag() && !word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 32);
    if (engine_.PeriodFlag()) word += '.';
    if (!visit(engine_.Tag(), word)) break;
    p = std::max(end, p + 1);
  }
  engine_.SelectList(saved);
}

std::vector<std::string> Library::AddedWords() {
  std::vector<std::string> words;
  ForEachUserWord([&](uint32_t tag, const std::string& w) {
    if (tag == TAG_USER_ADDED) words.push_back(w);
    return true;
  });
  return words;
}

int Library::FillList(HostWinHandle listBox) {
  HWND list = HWND(listBox);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  int added = 0;
  ForEachUserWord([&](uint32_t tag, const std::string& w) {
    if (tag != TAG_USER_ADDED) return true;
    // The list box answers LB_ERRSPACE (-2) when it is full, LB_ERR (-1) otherwise.
    if (SendMessage(list, LB_ADDSTRING, 0, LPARAM(w.c_str())) < 0) {
      HostShowAlert(LibraryText(360));
      return false;
    }
    ++added;
    return true;
  });
  return added;
}

// ---- the User Added Words dialog ----------------------------------------------------------------

namespace {

Library*& DialogLibrary() {
  static Library* library = nullptr;
  return library;
}

// Copies the list's selected item (if any) into the edit.
void SelectedToEdit(HWND dialog) {
  const LRESULT at = SendDlgItemMessage(dialog, kAddedWordsList, LB_GETCURSEL, 0, 0);
  if (at < 0) return;
  char text[kWordRoom] = {};
  if (SendDlgItemMessage(dialog, kAddedWordsList, LB_GETTEXTLEN, WPARAM(at), 0) >= LRESULT(sizeof text)) return;
  SendDlgItemMessage(dialog, kAddedWordsList, LB_GETTEXT, WPARAM(at), LPARAM(text));
  SetDlgItemText(dialog, kAddedWordsEdit, text);
}

}  // namespace

void SetDialogLibrary(Library* library) { DialogLibrary() = library; }

int AddWordDialogProc(HostWinHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  HWND dialog = HWND(window);
  Library* lib = DialogLibrary();
  auto fill = [&] {
    if (lib) lib->FillList(HostWinHandle(GetDlgItem(dialog, kAddedWordsList)));
  };
  switch (message) {
    case WM_INITDIALOG:
      HostCenterDialog(window, HostWinHandle(HostGetValueShort(HV_MAIN_WINDOW)));
      fill();
      SendDlgItemMessage(dialog, kAddedWordsList, LB_SETCURSEL, 0, 0);
      SelectedToEdit(dialog);
      SendDlgItemMessage(dialog, kAddedWordsEdit, EM_SETSEL, 0, MAKELONG(0, 1000));
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wParam));
      if (id == IDCANCEL || id == kAddedWordsDone) {
        EndDialog(dialog, 1);
        return 1;
      }
      if (id == kAddedWordsList) {
        SelectedToEdit(dialog);
        return 1;
      }
      if ((id != kAddWordButton && id != kDeleteWordButton) || !lib) return 0;
      char word[kWordRoom] = {};
      const int n = GetDlgItemText(dialog, kAddedWordsEdit, word, kWordRoom);
      const auto* bytes = reinterpret_cast<const uint8_t*>(word);
      if (id == kAddWordButton) {
        const int r = lib->AddWord(bytes, n, TAG_USER_ADDED);
        if (r == 2) HostShowAlert(LibraryText(355));
        else if (r != 0) HostShowAlert(LibraryText(356));
        else fill();
        return 1;
      }
      const int r = lib->DeleteWord(bytes, n);
      if (r == 0) {
        fill();
        const LRESULT count = SendDlgItemMessage(dialog, kAddedWordsList, LB_GETCOUNT, 0, 0);
        SendDlgItemMessage(dialog, kAddedWordsList, LB_SETCURSEL, WPARAM(count > 0 ? count - 1 : 0), 0);
        SelectedToEdit(dialog);
      } else {
        HostShowAlert(LibraryText(r == 1 ? 357 : r == 2 || r == 3 ? 358 : 359));
      }
      return 1;
    }
    default:
      return 0;
  }
}

// ---- the file dialog's hook --------------------------------------------------------------------

namespace {
int& HookTextHeight() {
  static int height = 0;
  return height;
}
}  // namespace

int DictionaryOpenHook(HostWinHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  HWND dialog = HWND(window);
  switch (message) {
    case WM_INITDIALOG: {
      const char* text = LibraryText(361);
      HDC dc = GetDC(dialog);
      HookTextHeight() = int(HIWORD(GetTextExtent(dc, text, int(std::strlen(text)))));
      ReleaseDC(dialog, dc);
      RECT r;
      GetWindowRect(dialog, &r);
      MoveWindow(dialog, r.left, r.top, r.right - r.left, r.bottom - r.top + 3 * HookTextHeight(), FALSE);
      return 1;
    }
    case WM_PAINT: {
      RECT r;
      GetWindowRect(GetDlgItem(dialog, kFileTypeList), &r);
      POINT corner{r.left, r.bottom};
      ScreenToClient(dialog, &corner);
      const int h = HookTextHeight();
      HDC dc = GetDC(dialog);
      for (int line = 1; line <= 2; ++line) {
        const char* text = LibraryText(360 + line);
        TextOut(dc, corner.x, corner.y + line * h, text, int(std::strlen(text)));
      }
      ReleaseDC(dialog, dc);
      return 0;
    }
    case WM_COMMAND:
      if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace speller


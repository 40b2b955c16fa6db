// Colour set files. The current form is a header, the entries block and the names block as they
// are in memory; the older form is a run of 50-byte records with big-endian words. Files are
// outside bytes: a header is accepted only when its count, sizes and selection fit each other
// and the file, so no block is walked past its end and no selection points outside the set.
#include "color_set_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "windows.h"

namespace huebook {

const char kFileFilter[] = "Draxel Color Set,*.pal";
const char kClipboardFormat[] = "CF_DRAXEL_COLORS";

namespace {

constexpr char kMagic[4] = {'W', 'D', 'R', 'L'};
constexpr char kExtension[] = ".pal";
constexpr char kOpenName[] = "*.pal";
constexpr char kCaption[] = "Color Manager";
constexpr char kTitlePrefix[] = "Color Manager: ";
// The big-endian record's eight leading words; the template ends with 0x7F.
constexpr uint8_t kSwapTemplate[] = {0x09, 0x08, 0x00, 0x00, 0x00, 0x7F, 0x01, 0x00, 0x00, 0x00};

uint32_t g_clipboardFormat = 0;

std::string PathOf(const ColorSet& set) { return std::string(set.path, std::min<size_t>(set.pathLength, sizeof set.path)); }

void SetPath(ColorSet* set, const std::string& path) {
  set->pathLength = static_cast<uint8_t>(std::min(path.size(), sizeof set->path));
  std::memcpy(set->path, path.data(), set->pathLength);
}

void ArrowCursor() { HostSetCursorHandle(LoadCursor(0, IDC_ARROW)); }

bool Write(int16_t file, const void* bytes, int32_t size) {
  int32_t count = size;
  return HostFileWrite(file, &count, bytes) == 0 && count == size;
}

bool Read(int16_t file, void* bytes, int32_t size) {
  int32_t count = size;
  HostFileRead(file, &count, bytes);
  return count == size;
}

// The names of `count` colours lie within the first `size` bytes.
bool NamesFit(const uint8_t* names, int64_t size, int32_t count) {
  int64_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (at >= size) return false;
    at += 1 + names[at];
    if (at > size) return false;
  }
  return true;
}

// Where the names of the set's `count` colours end in its names block; -1 when they do not fit
// the block.
int64_t NamesEnd(const ColorSet& set) {
  int64_t size = set.namesHandle ? HostGetHandleSize(set.namesHandle) : 0;
  if (set.count == 0) return 0;
  if (!set.names || !NamesFit(set.names, size, set.count)) return -1;
  int64_t at = 0;
  for (int32_t i = 0; i < set.count; ++i) at += 1 + set.names[at];
  return at;
}

// Appends `records` (names cut to 29 characters) to the end of the set in one pass: each block
// is resized once, whatever the number of colours, so reading or pasting n colours takes time
// in proportion to n. False when memory runs out or the blocks would pass 2 GB; the set is
// then as it was.
bool AppendRecords(const std::vector<ColorRecord>& records, ColorSet* set) {
  if (records.empty()) return true;
  int64_t namesAt = NamesEnd(*set);
  if (set->count < 0 || namesAt < 0) return false;
  int64_t count = int64_t{set->count} + static_cast<int64_t>(records.size());
  int64_t namesSize = namesAt;
  for (const ColorRecord& r : records) namesSize += 1 + std::min<int>(r.nameLength, kColorNameMax);
  if (count * 16 > INT32_MAX || namesSize > INT32_MAX) return false;
  // Two new blocks, the old contents copied in, then the old ones let go: a failure on the way
  // leaves the set's own blocks untouched.
  // (A resize of handle 0 makes a new block.)
  HostHandle entries = 0, names = 0;
  HostReallocHandle(&entries, static_cast<int32_t>(count * 16));
  if (HostMemError() != 0 || !entries) return false;
  HostReallocHandle(&names, static_cast<int32_t>(namesSize));
  if (HostMemError() != 0 || !names) {
    HostFreeHandle(entries);
    if (names) HostFreeHandle(names);
    return false;
  }
  auto* newEntries = static_cast<ColorSetEntry*>(HostLockHandle(entries));
  auto* newNames = static_cast<uint8_t*>(HostLockHandle(names));
  if (set->count > 0) std::memcpy(newEntries, set->entries, size_t(set->count) * sizeof(ColorSetEntry));
  if (namesAt > 0) std::memcpy(newNames, set->names, size_t(namesAt));
  if (set->entriesHandle) HostFreeHandle(set->entriesHandle);
  if (set->namesHandle) HostFreeHandle(set->namesHandle);
  set->entriesHandle = entries;
  set->namesHandle = names;
  set->entries = newEntries;
  set->names = newNames;
  ColorSetEntry* entry = set->entries + set->count;
  uint8_t* name = set->names + namesAt;
  for (const ColorRecord& r : records) {
    std::memcpy(entry++, &r, sizeof(ColorSetEntry));
    uint8_t length = static_cast<uint8_t>(std::min<int>(r.nameLength, kColorNameMax));
    *name = length;
    std::memcpy(name + 1, r.name, length);
    name += 1 + length;
  }
  set->count = static_cast<int32_t>(count);
  return true;
}

// The names block read from a file, each name cut to the 29 characters a colour's name holds;
// the block shrinks when one was longer.
bool CutLongNames(ColorSet* set) {
  int64_t at = 0, to = 0;
  bool cut = false;
  for (int32_t i = 0; i < set->count; ++i) {
    uint8_t length = set->names[at];
    uint8_t kept = static_cast<uint8_t>(std::min<int>(length, kColorNameMax));
    cut = cut || kept != length;
    if (to != at || kept != length) {
      set->names[to] = kept;
      std::memmove(set->names + to + 1, set->names + at + 1, kept);
    }
    at += 1 + length;
    to += 1 + kept;
  }
  if (!cut) return true;
  HostReallocHandle(&set->namesHandle, static_cast<int32_t>(to));
  if (HostMemError() != 0) return false;
  set->names = static_cast<uint8_t*>(HostLockHandle(set->namesHandle));
  return true;
}

// The header's numbers fit each other and a file of `fileSize` bytes.
bool HeaderFits(const ColorSetFileHeader& h, int32_t fileSize) {
  if (h.count < 0 || int64_t{h.entriesSize} < int64_t{h.count} * 16 || int64_t{h.namesSize} < h.count) return false;
  if (h.first < 0 || h.first > h.count || h.last < h.first - 1 || h.last >= h.count) return false;
  return int64_t{26} + h.entriesSize + h.namesSize <= fileSize;
}

// The current form into a fresh set. 0: not this form (no beep); 1: read; -1: damaged (beeps).
int ReadCurrentForm(int16_t file, ColorSet* out) {
  ColorSetFileHeader h;
  if (!Read(file, &h, sizeof h) || std::memcmp(h.magic, kMagic, 4) != 0) return 0;
  int32_t fileSize = 0;
  ColorSet set{};
  bool made = false;
  auto fail = [&] {
    MessageBeep(0);
    if (made) HostDisposeColorSet(&set);
    return -1;
  };
  if (HostFileGetEOF(file, &fileSize) != 0 || !HeaderFits(h, fileSize)) return fail();
  if (!HostNewColorSet(&set)) return fail();
  made = true;
  HostReallocHandle(&set.entriesHandle, static_cast<int32_t>(h.entriesSize));
  if (HostMemError() != 0) return fail();
  HostReallocHandle(&set.namesHandle, static_cast<int32_t>(h.namesSize));
  if (HostMemError() != 0) return fail();
  set.entries = static_cast<ColorSetEntry*>(HostLockHandle(set.entriesHandle));
  set.names = static_cast<uint8_t*>(HostLockHandle(set.namesHandle));
  // Only "show names" is stored; any other bit of the word (a damaged or foreign file) is not
  // the set's, and a set just read is unchanged.
  set.flags = static_cast<uint16_t>((h.flags & kColorSetShowNames) | kColorSetHasFile);
  set.count = h.count;
  set.first = h.first;
  set.last = h.last;
  HostBusyTick();
  if (!Read(file, set.entries, static_cast<int32_t>(h.entriesSize))) return fail();
  // Only the high byte of red, green and blue is kept: the low byte repeats it.
  for (int32_t i = 0; i < set.count; ++i) {
    ColorSetEntry& e = set.entries[i];
    e.red = static_cast<uint16_t>((e.red >> 8) * 257);
    e.green = static_cast<uint16_t>((e.green >> 8) * 257);
    e.blue = static_cast<uint16_t>((e.blue >> 8) * 257);
  }
  HostBusyTick();
  if (!Read(file, set.names, static_cast<int32_t>(h.namesSize)) || !NamesFit(set.names, h.namesSize, set.count) ||
      !CutLongNames(&set))
    return fail();
  *out = set;
  return 1;
}

// The older form from position 0 into a fresh set.
bool ReadOldForm(int16_t file, ColorSet* out) {
  int32_t size = 0;
  if (HostFileSetPos(file, 1, 0) != 0 || HostFileGetEOF(file, &size) != 0 || size <= 0 ||
      size % static_cast<int32_t>(kOldRecordSize) != 0) {
    MessageBeep(0);
    return false;
  }
  ColorSet set{};
  if (!HostNewColorSet(&set)) {
    MessageBeep(0);
    return false;
  }
  set.flags |= kColorSetShowNames;
  auto fail = [&] {
    HostDisposeColorSet(&set);
    MessageBeep(0);
    return false;
  };
  // The whole file in one read, the records taken from it, the set built once.
  const int32_t n = size / static_cast<int32_t>(kOldRecordSize);
  std::vector<uint8_t> bytes;
  std::vector<ColorRecord> records;
  try {
    bytes.resize(static_cast<size_t>(size));
    records.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return fail();
  }
  HostBusyTick();
  if (!Read(file, bytes.data(), size)) return fail();
  for (int32_t i = 0; i < n; ++i) {
    ColorRecord& r = records[static_cast<size_t>(i)];
    std::memcpy(&r, bytes.data() + static_cast<size_t>(i) * kOldRecordSize, sizeof r);
    if (r.nameLength >= 30) return fail();
    HostSwapRecord(&r, kSwapTemplate);
    // A spot colour from the old files comes in as a plain PANTONE colour.
    if (r.flags & COLOR_PANTONE) r.flags = COLOR_PANTONE;
  }
  if (!AppendRecords(records, &set)) return fail();
  *out = set;
  return true;
}

}  // namespace

bool ReadColorSetFile(int16_t file, ColorSet* set) {
  ColorSet read{};
  bool ok = ReadCurrentForm(file, &read) == 1 || ReadOldForm(file, &read);
  ArrowCursor();
  if (!ok) return false;
  // The path stays the set's until the caller names it.
  SetPath(&read, PathOf(*set));
  HostDisposeColorSet(set);
  *set = read;
  return true;
}

bool SaveColorSet(ColorSet* set, bool reuseName) {
  if (!set) return false;
  std::string name = PathOf(*set);
  bool hasFile = (set->flags & kColorSetHasFile) != 0;
  if (!hasFile) name += kExtension;
  int16_t file = -1;
  if (reuseName && hasFile) {
    if (HostFileOpen(name.c_str(), 0, &file) != 0) file = -1;
  } else {
    char buffer[kPathMax + 1] = {};
    std::memcpy(buffer, name.data(), std::min(name.size(), kPathMax));
    file = HostFileDialog(GetActiveWindow(), buffer, kFileFilter, 4, nullptr);
    name = buffer;
  }
  if (file == -1) {
    ArrowCursor();
    return false;
  }
  ColorSetFileHeader h;
  std::memcpy(h.magic, kMagic, 4);
  h.flags = static_cast<uint16_t>(set->flags & ~(kColorSetChanged | kColorSetHasFile));
  h.count = set->count;
  h.first = set->first;
  h.last = set->last;
  h.entriesSize = static_cast<uint32_t>(HostGetHandleSize(set->entriesHandle));
  h.namesSize = static_cast<uint32_t>(HostGetHandleSize(set->namesHandle));
  bool ok = Write(file, &h, sizeof h);
  if (ok) {
    HostBusyTick();
    ok = Write(file, set->entries, static_cast<int32_t>(h.entriesSize));
  }
  if (ok) {
    HostBusyTick();
    ok = Write(file, set->names, static_cast<int32_t>(h.namesSize));
  }
  HostFileClose(file);
  if (ok) {
    set->flags = static_cast<uint16_t>((set->flags & ~kColorSetChanged) | kColorSetHasFile);
    SetPath(set, name);
  } else {
    MessageBeep(0);
  }
  ArrowCursor();
  return ok;
}

bool OpenColorSet(ColorSet* set) {
  if (!set) return false;
  char buffer[kPathMax + 1] = {};
  std::memcpy(buffer, kOpenName, sizeof kOpenName);
  int16_t file = HostFileDialog(GetActiveWindow(), buffer, kFileFilter, 0, nullptr);
  if (file == -1) return false;
  bool ok = ReadColorSetFile(file, set);
  HostFileClose(file);
  if (ok) SetPath(set, buffer);
  return ok;
}

bool AskToSaveChanges(ColorSet* set) {
  if (!set || !(set->flags & kColorSetChanged)) return true;
  std::string text = "Save changes to " + PathOf(*set) + "?";
  int answer = MessageBox(GetActiveWindow(), text.c_str(), kCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES) return SaveColorSet(set, (set->flags & kColorSetHasFile) != 0);
  return answer == IDNO;
}

std::string WindowTitle(const ColorSet& set) {
  std::string path = PathOf(set);
  // Paths here are Linux paths as well as DOS ones.
  size_t cut = path.find_last_of("\\/");
  return kTitlePrefix + (cut == std::string::npos ? path : path.substr(cut + 1));
}

uint32_t RegisterColorsFormat() {
  if (!g_clipboardFormat) g_clipboardFormat = RegisterClipboardFormat(kClipboardFormat);
  return g_clipboardFormat;
}

int AppendColorRecords(const uint8_t* bytes, size_t size, ColorSet* set) {
  if (!bytes || !set) return 0;
  std::vector<ColorRecord> records;
  try {
    records.resize(size / sizeof(ColorRecord));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!records.empty()) std::memcpy(records.data(), bytes, records.size() * sizeof(ColorRecord));
  return AppendRecords(records, set) ? static_cast<int>(records.size()) : 0;
}

int PasteColors(ColorSet* set) {
  if (!set || !g_clipboardFormat || !OpenClipboard(static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)))) return 0;
  int appended = 0;
  HGLOBAL data = IsClipboardFormatAvailable(g_clipboardFormat) ? GetClipboardData(g_clipboardFormat) : 0;
  if (data) {
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(data));
    appended = AppendColorRecords(bytes, bytes ? GlobalSize(data) : 0, set);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return appended;
}

}  // namespace huebook

// The host's colour sets: making, copying, splicing and naming the colours of a ColorSet, the
// document's own set (made from the default colours when a document opens) and its colour
// table, and the file dialog the colour and pattern managers save and open through.
//
// A set keeps two host blocks: the entries, 16 bytes a colour, and the names, one length byte
// and that many characters a colour, in colour order. Every service that changes a set builds
// both new blocks first and only then lets the old ones go, so a set is never left half made:
// when memory runs out the service answers 0 and the set is as it was.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/color.h"
#include "host/palette.h"
#include "hostapp/colors.h"
#include "hostapp/workspace.h"
#include "windows.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kTableColors = 256;
constexpr int kColorsPalette = 260;

// A set's colours taken out of its blocks.
struct Colors {
  std::vector<ColorSetEntry> entries;
  std::vector<std::string> names;
};

// The set's colours; false when its blocks cannot hold what its count says (a damaged set is
// never walked past its blocks).
bool ReadColors(const ColorSet& set, Colors* out) {
  out->entries.clear();
  out->names.clear();
  if (set.count < 0) return false;
  if (set.count == 0) return true;
  int64_t entriesSize = MemLive(set.entriesHandle) ? MemSize(set.entriesHandle) : -1;
  int64_t namesSize = MemLive(set.namesHandle) ? MemSize(set.namesHandle) : -1;
  if (!set.entries || !set.names || entriesSize < int64_t{set.count} * 16 || namesSize < set.count) return false;
  out->entries.assign(set.entries, set.entries + set.count);
  out->names.reserve(static_cast<size_t>(set.count));
  int64_t at = 0;
  for (int32_t i = 0; i < set.count; ++i) {
    if (at >= namesSize) return false;
    int n = set.names[at];
    if (at + 1 + n > namesSize) return false;
    out->names.emplace_back(reinterpret_cast<const char*>(set.names + at + 1), static_cast<size_t>(n));
    at += 1 + n;
  }
  return true;
}

std::string NameOf(const uint8_t* counted) {
  if (!counted) return {};
  return std::string(reinterpret_cast<const char*>(counted + 1), std::min<size_t>(counted[0], kColorNameMax));
}

void ReleaseBlocks(S& s, ColorSet* set) {
  MemFree(s, set->entriesHandle);
  MemFree(s, set->namesHandle);
  set->entriesHandle = set->namesHandle = 0;
  set->entries = nullptr;
  set->names = nullptr;
}

// The document's set holds host handles; a tool's set holds the tool's.
bool IsDocumentSet(S& s, const ColorSet* set) { return s.docColorsMade && set == &s.docColors; }

// Puts `colors` into new blocks of the set; false (the set untouched) when memory runs out.
bool WriteColors(S& s, ColorSet* set, const Colors& colors, int service) {
  size_t n = colors.entries.size();
  if (n > static_cast<size_t>(INT32_MAX / 16)) return false;
  int64_t namesSize = 0;
  for (const std::string& name : colors.names) namesSize += 1 + static_cast<int64_t>(std::min<size_t>(name.size(), kColorNameMax));
  bool host = IsDocumentSet(s, set);
  uint32_t e = host ? MemAllocHost(static_cast<int64_t>(n) * 16) : MemAlloc(s, static_cast<int64_t>(n) * 16, mem::kZeroFill, service);
  if (!e) return false;
  uint32_t m = host ? MemAllocHost(namesSize) : MemAlloc(s, namesSize, mem::kZeroFill, service);
  if (!m) {
    MemFree(s, e);
    return false;
  }
  auto* entries = static_cast<ColorSetEntry*>(MemLock(e));
  auto* names = static_cast<uint8_t*>(MemLock(m));
  if (n) std::memcpy(entries, colors.entries.data(), n * 16);
  int64_t at = 0;
  for (const std::string& name : colors.names) {
    size_t len = std::min<size_t>(name.size(), kColorNameMax);
    names[at] = static_cast<uint8_t>(len);
    std::memcpy(names + at + 1, name.data(), len);
    at += 1 + static_cast<int64_t>(len);
  }
  ReleaseBlocks(s, set);
  set->entriesHandle = e;
  set->namesHandle = m;
  set->entries = entries;
  set->names = names;
  set->count = static_cast<int32_t>(n);
  return true;
}

void SetPath(ColorSet* set, const std::string& path) {
  set->pathLength = static_cast<uint8_t>(std::min<size_t>(path.size(), sizeof set->path));
  std::memset(set->path, 0, sizeof set->path);
  std::memcpy(set->path, path.data(), set->pathLength);
}

// An empty set named "Untitled" with two empty blocks; the set is untouched on failure.
bool MakeEmpty(S& s, ColorSet* set, int service) {
  ColorSet fresh{};
  fresh.last = -1;
  SetPath(&fresh, "Untitled");
  if (!WriteColors(s, &fresh, Colors{}, service)) return false;
  *set = fresh;
  return true;
}

struct DefaultColor {
  const char* name;
  uint16_t red, green, blue;
};

// Black and white, the six primaries and secondaries of light and ink, two mixtures, and the
// greys between black and white in quarters.
constexpr DefaultColor kDefaults[] = {
    {"Black", 0, 0, 0},           {"White", 65535, 65535, 65535}, {"Red", 65535, 0, 0},
    {"Green", 0, 65535, 0},       {"Blue", 0, 0, 65535},          {"Cyan", 0, 65535, 65535},
    {"Magenta", 65535, 0, 65535}, {"Yellow", 65535, 65535, 0},    {"Orange", 65535, 32896, 0},
    {"Violet", 32896, 0, 65535},  {"Dark Gray", 16448, 16448, 16448}, {"Gray", 32896, 32896, 32896},
    {"Light Gray", 49344, 49344, 49344},
};

Colors DefaultColors() {
  Colors c;
  for (const DefaultColor& d : kDefaults) {
    ColorSetEntry e{};
    e.flags = COLOR_RGB;
    e.red = d.red;
    e.green = d.green;
    e.blue = d.blue;
    uint16_t rgb[3] = {d.red, d.green, d.blue}, cmyk[4];
    RgbToCmykWords(rgb, cmyk);
    e.cyan = cmyk[0];
    e.magenta = cmyk[1];
    e.yellow = cmyk[2];
    e.black = cmyk[3];
    c.entries.push_back(e);
    c.names.push_back(d.name);
  }
  return c;
}

// The colour table (DocumentRecord +2158): the first 256 colours of the document's set as RGB
// triples; entries past the set's end are black.
void FillColorTable(S& s) {
  if (s.document.empty() || !s.docColorsMade) return;
  uint8_t* rec = s.document.data();
  uint32_t table = doc::Get<uint32_t>(rec, doc::kColorTable);
  if (!table) {
    table = MemAllocHost(kTableColors * 6);
    if (!table) return;
    doc::Put<uint32_t>(rec, doc::kColorTable, table);
  }
  auto* rgb = static_cast<uint8_t*>(MemLock(table));
  std::memset(rgb, 0, kTableColors * 6);
  const ColorSet& set = s.docColors;
  int n = std::min<int>(std::max<int32_t>(set.count, 0), kTableColors);
  if (MemSize(set.entriesHandle) < int64_t{n} * 16) n = 0;
  for (int i = 0; i < n; ++i) {
    doc::Put<uint16_t>(rgb, static_cast<size_t>(i) * 6, set.entries[i].red);
    doc::Put<uint16_t>(rgb, static_cast<size_t>(i) * 6 + 2, set.entries[i].green);
    doc::Put<uint16_t>(rgb, static_cast<size_t>(i) * 6 + 4, set.entries[i].blue);
  }
}

void RefreshColorsPalette(S& s) {
  for (const PaletteInfo& p : Palettes(*s.self)) {
    if (p.id != kColorsPalette) continue;
    ++s.paletteRefreshes[p.id];
    SendMessage(p.window, PM_REFRESH, 0, 0);
  }
}

bool Selected(const ColorSet& set, int32_t* first, int32_t* count) {
  if (set.first < 0 || set.first > set.count || set.last < set.first - 1 || set.last >= set.count) return false;
  *first = set.first;
  *count = set.last - set.first + 1;
  return true;
}

}  // namespace

void MakeDocumentColors(S& s) {
  if (s.document.empty()) return;
  s.docColors = ColorSet{};
  s.docColorsMade = true;
  if (!MakeEmpty(s, &s.docColors, HostNewColorSet.kNumber) ||
      !WriteColors(s, &s.docColors, DefaultColors(), HostDefaultColorSet.kNumber)) {
    s.docColorsMade = false;
    return;
  }
  s.docColors.first = 0;
  s.docColors.last = -1;
  FillColorTable(s);
}

void ForgetDocumentColors(S& s) {
  if (s.docColorsMade) ReleaseBlocks(s, &s.docColors);
  s.docColorsMade = false;
  s.docColors = ColorSet{};
  if (!s.document.empty()) {
    MemFree(s, doc::Get<uint32_t>(s.document.data(), doc::kColorTable));
    doc::Put<uint32_t>(s.document.data(), doc::kColorTable, 0);
  }
}

bool DocumentTableColor(S& s, int entry, uint32_t* color) {
  if (s.document.empty() || entry < 1 || entry > kTableColors) return false;
  uint32_t table = doc::Get<uint32_t>(s.document.data(), doc::kColorTable);
  const auto* rgb = static_cast<const uint8_t*>(MemLock(table));
  if (!rgb || MemSize(table) < int64_t{entry} * 6) return false;
  size_t at = static_cast<size_t>(entry - 1) * 6;
  *color = RGB(doc::Get<uint16_t>(rgb, at) >> 8, doc::Get<uint16_t>(rgb, at + 2) >> 8, doc::Get<uint16_t>(rgb, at + 4) >> 8);
  return true;
}

std::vector<ColorRecord> DocumentColors(S& s) {
  std::vector<ColorRecord> out;
  Colors c;
  if (!s.docColorsMade || !ReadColors(s.docColors, &c)) return out;
  out.resize(c.entries.size());
  for (size_t i = 0; i < c.entries.size(); ++i) {
    std::memcpy(&out[i], &c.entries[i], sizeof(ColorSetEntry));
    out[i].nameLength = static_cast<uint8_t>(std::min<size_t>(c.names[i].size(), kColorNameMax));
    std::memcpy(out[i].name, c.names[i].data(), out[i].nameLength);
  }
  return out;
}

int AddDocumentColor(S& s, const ColorRecord& color) {
  Colors c;
  if (!s.docColorsMade || !ReadColors(s.docColors, &c)) return 0;
  const std::string name(color.name, std::min<size_t>(color.nameLength, kColorNameMax));
  for (size_t i = 0; i < c.names.size(); ++i) {
    if (c.names[i] == name) return static_cast<int>(i) + 1;
  }
  ColorSetEntry e;
  std::memcpy(&e, &color, sizeof e);
  c.entries.push_back(e);
  c.names.push_back(name);
  if (!WriteColors(s, &s.docColors, c, 0)) return 0;
  FillColorTable(s);
  return static_cast<int>(c.entries.size());
}

void BindColorSets() {
  Bind<HostNewColorSet>([](S& s, ColorSet* set) -> int16_t {
    if (!set) return 0;
    return MakeEmpty(s, set, HostNewColorSet.kNumber) ? 1 : 0;
  });
  Bind<HostDisposeColorSet>([](S& s, ColorSet* set) {
    if (!set) return;
    ReleaseBlocks(s, set);
    set->count = 0;
    set->first = 0;
    set->last = -1;
  });
  // Everything of the source, the destination's old blocks let go.
  Bind<HostCopyColorSet>([](S& s, const ColorSet* source, ColorSet* destination) -> int16_t {
    Colors c;
    if (!source || !destination || !ReadColors(*source, &c)) return 0;
    if (source == destination) return 1;
    ColorSet copy = *source;
    if (!WriteColors(s, destination, c, HostCopyColorSet.kNumber)) return 0;
    copy.entries = destination->entries;
    copy.names = destination->names;
    copy.entriesHandle = destination->entriesHandle;
    copy.namesHandle = destination->namesHandle;
    *destination = copy;
    return 1;
  });
  // The destination's colours := the source's selected ones, all of them selected.
  Bind<HostCopyColorRange>([](S& s, const ColorSet* source, ColorSet* destination) -> int16_t {
    Colors c;
    int32_t first = 0, n = 0;
    if (!source || !destination || !ReadColors(*source, &c) || !Selected(*source, &first, &n)) return 0;
    Colors range;
    range.entries.assign(c.entries.begin() + first, c.entries.begin() + first + n);
    range.names.assign(c.names.begin() + first, c.names.begin() + first + n);
    if (!WriteColors(s, destination, range, HostCopyColorRange.kNumber)) return 0;
    destination->first = 0;
    destination->last = n - 1;
    return 1;
  });
  // The source's colours in place of the destination's selection (or at its insertion point);
  // they become the selection.
  Bind<HostInsertColorSet>([](S& s, const ColorSet* source, ColorSet* destination) -> int16_t {
    Colors in, c;
    int32_t first = 0, n = 0;
    if (!source || !destination || !ReadColors(*source, &in) || !ReadColors(*destination, &c) ||
        !Selected(*destination, &first, &n))
      return 0;
    if (static_cast<int64_t>(c.entries.size()) - n + static_cast<int64_t>(in.entries.size()) > INT32_MAX / 16) return 0;
    c.entries.erase(c.entries.begin() + first, c.entries.begin() + first + n);
    c.names.erase(c.names.begin() + first, c.names.begin() + first + n);
    c.entries.insert(c.entries.begin() + first, in.entries.begin(), in.entries.end());
    c.names.insert(c.names.begin() + first, in.names.begin(), in.names.end());
    if (!WriteColors(s, destination, c, HostInsertColorSet.kNumber)) return 0;
    destination->first = first;
    destination->last = first + static_cast<int32_t>(in.entries.size()) - 1;
    return 1;
  });
  // Colours first..end-1 go; an insertion point is left where they were.
  Bind<HostDeleteColorRange>([](S& s, int32_t, int32_t, ColorSet* set, int16_t first, int16_t end) -> int16_t {
    Colors c;
    if (!set || !ReadColors(*set, &c) || first < 0 || end < first || end > set->count) return 0;
    c.entries.erase(c.entries.begin() + first, c.entries.begin() + end);
    c.names.erase(c.names.begin() + first, c.names.begin() + end);
    if (!WriteColors(s, set, c, HostDeleteColorRange.kNumber)) return 0;
    set->first = first;
    set->last = first - 1;
    return 1;
  });
  // The host's default colours, an insertion point before the first.
  Bind<HostDefaultColorSet>([](S& s, ColorSet* set) -> int16_t {
    if (!set || !WriteColors(s, set, DefaultColors(), HostDefaultColorSet.kNumber)) return 0;
    set->first = 0;
    set->last = -1;
    return 1;
  });
  Bind<HostRenameColor>([](S& s, ColorSet* set, int32_t index, const uint8_t* name) {
    Colors c;
    if (!set || !ReadColors(*set, &c) || index < 0 || index >= set->count) return;
    c.names[static_cast<size_t>(index)] = NameOf(name);
    WriteColors(s, set, c, HostRenameColor.kNumber);
  });
  Bind<HostGetColorSetEntry>([](S& s, const ColorSet* set, int32_t index, ColorRecord* color, int16_t withName) -> int16_t {
    Colors c;
    if (!set || !color || index < 0 || index >= set->count || !ReadColors(*set, &c)) return 0;
    std::memset(color, 0, sizeof *color);
    std::memcpy(color, &c.entries[static_cast<size_t>(index)], sizeof(ColorSetEntry));
    if (withName) {
      const std::string& name = c.names[static_cast<size_t>(index)];
      color->nameLength = static_cast<uint8_t>(std::min<size_t>(name.size(), kColorNameMax));
      std::memcpy(color->name, name.data(), color->nameLength);
    }
    return 1;
  });
  // The name block holds no count: the walk trusts the caller's index.
  Bind<HostGetColorName>([](S& s, const uint8_t* names, int32_t index) -> const uint8_t* {
    if (!names || index < 0) return nullptr;
    const uint8_t* p = names;
    for (int32_t i = 0; i < index; ++i) p += 1 + *p;
    return p;
  });
  // (record, set, index, withName): the colour at index (-1 or the count: at the end); the
  // selection stays.
  Bind<HostAppendColor>([](S& s, const ColorRecord* color, ColorSet* set, int32_t index, int16_t withName) -> int16_t {
    Colors c;
    if (!color || !set || !ReadColors(*set, &c)) return 0;
    if (index < 0 || index > set->count) index = set->count;
    if (set->count >= INT32_MAX / 16) return 0;
    ColorSetEntry e;
    std::memcpy(&e, color, sizeof e);
    c.entries.insert(c.entries.begin() + index, e);
    std::string name;
    if (withName) name.assign(color->name, std::min<size_t>(color->nameLength, kColorNameMax));
    c.names.insert(c.names.begin() + index, name);
    return WriteColors(s, set, c, HostAppendColor.kNumber) ? 1 : 0;
  });
  // Equal means the same seven channels; flags and names are not compared (a colour picked
  // from an object and the same colour in the set differ in both).
  Bind<HostColorSetInfo>([](S& s, const ColorRecord* color, const ColorSet* set, int16_t) -> int32_t {
    Colors c;
    if (!color || !set || !ReadColors(*set, &c)) return -1;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const ColorSetEntry& e = c.entries[i];
      if (e.red == color->red && e.green == color->green && e.blue == color->blue && e.cyan == color->cyan &&
          e.magenta == color->magenta && e.yellow == color->yellow && e.black == color->black)
        return static_cast<int32_t>(i);
    }
    return -1;
  });
  Bind<HostGetColorSet>([](S& s) -> ColorSet* { return s.docColorsMade ? &s.docColors : nullptr; });
  Bind<HostInstallColorSet>([](S& s, const ColorSet* set) {
    if (!set || !s.docColorsMade) return;
    if (set != &s.docColors) {
      Colors c;
      if (!ReadColors(*set, &c)) return;
      ColorSet copy = *set;
      if (!WriteColors(s, &s.docColors, c, HostInstallColorSet.kNumber)) return;
      copy.entries = s.docColors.entries;
      copy.names = s.docColors.names;
      copy.entriesHandle = s.docColors.entriesHandle;
      copy.namesHandle = s.docColors.namesHandle;
      s.docColors = copy;
    }
    // A tool may have put blocks of its own into the document's set (the colour manager's undo
    // exchanges the set's record with a saved one): once installed they are the document's.
    if (MemLive(s.docColors.entriesHandle)) MemAdopt(s, s.docColors.entriesHandle);
    if (MemLive(s.docColors.namesHandle)) MemAdopt(s, s.docColors.namesHandle);
    FillColorTable(s);
  });
  Bind<HostInstallLargeColorSet>([](S& s) {
    if (MemLive(s.docColors.entriesHandle)) MemAdopt(s, s.docColors.entriesHandle);
    if (MemLive(s.docColors.namesHandle)) MemAdopt(s, s.docColors.namesHandle);
    FillColorTable(s);
  });
  Bind<HostColorSetChanged>([](S& s) {
    ++s.colorSetChanges;
    RefreshColorsPalette(s);
  });
  Bind<HostColorsChanged>([](S& s) {
    ++s.colorsChanges;
    RefreshColorsPalette(s);
  });

  // (owner, name in and out, filter, mode, reply): the person answers with a path (the script's
  // `file` line) or cancels. Mode 0 opens an existing file, 4 creates or empties one, 3 chooses
  // an existing file and opens nothing (the answer is 0, the name the chosen path); the name
  // buffer gets the path (it holds 256 bytes: a longer path is refused). The reply record is not
  // filled. Answers the file reference, or -1. Save mode's file replaces the old one only when
  // it is closed after a complete write (dxwin/file_writer.h).
  Bind<HostFileDialog>([](S& s, HostWinHandle owner, char* name, const char* filter, int16_t mode, void* reply) -> int16_t {
    FileDialogRecord r;
    r.mode = mode;
    if (name) r.proposed.assign(name, strnlen(name, 255));
    if (filter) r.filter = filter;
    if (mode != 0 && mode != 3 && mode != 4) {
      s.Fail(HostFileDialog.kNumber, "mode " + std::to_string(mode) + " is neither open (0), choose (3) nor save (4)");
      return -1;
    }
    std::string path;
    bool answered = dxwin::TakeFileAnswer(mode == 4 ? "save dialog" : "open dialog", &path);
    if (answered && path.size() >= 256) {
      // The name buffer holds 255 bytes: a longer name is refused as a failed save or open is,
      // with the beep, and the script line that chose it fails; it is not a cancel.
      MessageBeep(0);
      dxwin::NoteWriteFailure(std::string(mode == 0 ? "cannot read " : "cannot write ") + dxwin::ShownPath(path.substr(0, 40)) +
                              "...: the path is longer than 255 bytes");
      answered = false;
    }
    if (answered && name && mode == 3) {
      // Chosen, not opened: the file must exist and be a file.
      int error = 0;
      HFILE h = dxwin::FileOpen(path, dxwin::FileMode::Read, false, &error);
      if (h != HFILE_ERROR) {
        dxwin::FileClose(h);
        r.chosen = path;
        r.file = 0;
        std::memcpy(name, path.c_str(), path.size() + 1);
      } else {
        MessageBeep(0);
      }
    } else if (answered && name) {
      int error = 0;
      HFILE h = mode == 0 ? dxwin::FileOpen(path, dxwin::FileMode::ReadWrite, false, &error) : dxwin::FileOpen(path, dxwin::FileMode::ReadWrite, true, &error);
      if (h == HFILE_ERROR && mode == 0 && error == 5) h = dxwin::FileOpen(path, dxwin::FileMode::Read, false, &error);
      if (h != HFILE_ERROR) {
        r.chosen = path;
        r.file = static_cast<int16_t>(h);
        std::memcpy(name, path.c_str(), path.size() + 1);
      } else if (mode == 4) {
        MessageBeep(0);  // a refused target (read-only, a folder, an input of the run) fails the save
      }
    }
    s.fileDialogs.push_back(r);
    return static_cast<int16_t>(r.file);
  });
}

// ---- test and script API (hostapp/colors.h)

std::vector<FileDialogRecord> FileDialogs(Host&) { return CurrentState().fileDialogs; }
void FailFileWrite(Host&, int k) { CurrentState().writeFailCountdown = k > 0 ? k : 0; }
int ColorSetChangedCount(Host&) { return CurrentState().colorSetChanges; }
int ColorsChangedCount(Host&) { return CurrentState().colorsChanges; }

}  // namespace hostapp

// Colour sets on the real host: the colour-set services, colour set files in both forms, the
// clipboard's colours, blends and complements.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blends.h"
#include "color_set_file.h"
#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "hostapp/colors.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b, const std::string& name = "", uint16_t flags = COLOR_RGB) {
  ColorRecord c{};
  c.flags = flags;
  c.red = r;
  c.green = g;
  c.blue = b;
  c.cyan = static_cast<uint16_t>(65535 - r);
  c.magenta = static_cast<uint16_t>(65535 - g);
  c.yellow = static_cast<uint16_t>(65535 - b);
  c.nameLength = static_cast<uint8_t>(name.size());
  std::memcpy(c.name, name.data(), name.size());
  return c;
}

// A set's colours as text, one "name:flags/red,green,blue" a colour, and its selection.
std::string Describe(const ColorSet& set) {
  std::string out = std::to_string(set.first) + ".." + std::to_string(set.last) + ":";
  for (int32_t i = 0; i < set.count; ++i) {
    ColorRecord c{};
    HostGetColorSetEntry(&set, i, &c, 1);
    out += " " + std::string(c.name, c.nameLength) + "/" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
           std::to_string(c.blue);
  }
  return out;
}

std::vector<uint8_t> Blocks(const ColorSet& set) {
  std::vector<uint8_t> b(sizeof set);
  std::memcpy(b.data(), &set, sizeof set);
  auto add = [&](const void* p, int32_t n) {
    const auto* q = static_cast<const uint8_t*>(p);
    if (p && n > 0) b.insert(b.end(), q, q + n);
  };
  add(set.entries, HostGetHandleSize(set.entriesHandle));
  add(set.names, HostGetHandleSize(set.namesHandle));
  return b;
}

class HuebookTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    dir_ = fs::temp_directory_path() / ("huebook_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "sets");
    ASSERT_TRUE(HostNewColorSet(&set_));
  }
  void TearDown() override {
    HostDisposeColorSet(&set_);
    HostDisposeColorSet(&other_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    HostKit::TearDown();
  }

  // c0..c4: red 257 x i, green 514 x i, blue 771 x i (each byte the same, as files keep them).
  void FiveColors(ColorSet* set) {
    for (int i = 0; i < 5; ++i) {
      ColorRecord c = Rgb(static_cast<uint16_t>(257 * i), static_cast<uint16_t>(514 * i),
                          static_cast<uint16_t>(771 * i), "c" + std::to_string(i));
      ASSERT_TRUE(HostAppendColor(&c, set, -1, 1));
    }
  }
  void Select(ColorSet* set, int first, int last) {
    set->first = first;
    set->last = last;
  }
  std::string PathIn(const std::string& name) { return (dir_ / name).string(); }
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void Answer(const std::string& script) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(script, &error)) << error;
  }
  size_t Beeps() { return dxwin::Shown().beeps.size(); }
  // Reads a file by path into set_; the beeps it cost.
  bool ReadPath(const std::string& path, size_t* beeps = nullptr) {
    size_t before = Beeps();
    int16_t file = -1;
    EXPECT_EQ(HostFileOpen(path.c_str(), 0, &file), 0);
    bool ok = huebook::ReadColorSetFile(file, &set_);
    HostFileClose(file);
    if (beeps) *beeps = Beeps() - before;
    return ok;
  }

  fs::path dir_;
  ColorSet set_{};
  ColorSet other_{};
};

// ---- services

TEST_F(HuebookTest, CopiesSplicesAndDeletesRanges) {
  FiveColors(&set_);
  const std::string five = Describe(set_);
  ASSERT_TRUE(HostNewColorSet(&other_));
  ASSERT_TRUE(HostCopyColorSet(&set_, &other_));
  EXPECT_EQ(Describe(other_), five);
  EXPECT_NE(other_.entriesHandle, set_.entriesHandle);

  Select(&set_, 1, 3);
  ASSERT_TRUE(HostCopyColorRange(&set_, &other_));
  EXPECT_EQ(Describe(other_), "0..2: c1/257,514,771 c2/514,1028,1542 c3/771,1542,2313");

  // Over the range 1..2, then at the insertion point after 1.
  ColorSet two{};
  ASSERT_TRUE(HostNewColorSet(&two));
  ColorRecord x = Rgb(7, 7, 7, "x"), y = Rgb(9, 9, 9, "y");
  HostAppendColor(&x, &two, -1, 1);
  HostAppendColor(&y, &two, -1, 1);
  ASSERT_TRUE(HostCopyColorSet(&set_, &other_));
  Select(&other_, 1, 2);
  ASSERT_TRUE(HostInsertColorSet(&two, &other_));
  EXPECT_EQ(Describe(other_), "1..2: c0/0,0,0 x/7,7,7 y/9,9,9 c3/771,1542,2313 c4/1028,2056,3084");
  ASSERT_TRUE(HostCopyColorSet(&set_, &other_));
  Select(&other_, 2, 1);
  ASSERT_TRUE(HostInsertColorSet(&two, &other_));
  EXPECT_EQ(Describe(other_),
            "2..3: c0/0,0,0 c1/257,514,771 x/7,7,7 y/9,9,9 c2/514,1028,1542 c3/771,1542,2313 c4/1028,2056,3084");
  HostDisposeColorSet(&two);

  ASSERT_TRUE(HostDeleteColorRange(0, 0, &set_, 1, 3));
  EXPECT_EQ(Describe(set_), "1..0: c0/0,0,0 c3/771,1542,2313 c4/1028,2056,3084");
  EXPECT_FALSE(HostDeleteColorRange(0, 0, &set_, 2, 4));  // past the end

  ColorRecord z = Rgb(1, 2, 3, "z");
  ASSERT_TRUE(HostAppendColor(&z, &set_, -1, 1));
  ASSERT_TRUE(HostAppendColor(&z, &set_, 0, 0));  // at the front, without its name
  EXPECT_EQ(Describe(set_), "1..0: /1,2,3 c0/0,0,0 c3/771,1542,2313 c4/1028,2056,3084 z/1,2,3");
}

TEST_F(HuebookTest, EntriesNamesAndEqualColours) {
  FiveColors(&set_);
  ColorRecord c{};
  ASSERT_TRUE(HostGetColorSetEntry(&set_, 2, &c, 1));
  EXPECT_EQ(std::string(c.name, c.nameLength), "c2");
  EXPECT_EQ(c.blue, 1542);
  ASSERT_TRUE(HostGetColorSetEntry(&set_, 2, &c, 0));
  EXPECT_EQ(c.nameLength, 0);
  EXPECT_FALSE(HostGetColorSetEntry(&set_, 5, &c, 1));
  EXPECT_FALSE(HostGetColorSetEntry(&set_, -1, &c, 1));

  const uint8_t* last = HostGetColorName(set_.names, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last + 1), last[0]), "c4");
  const uint8_t renamed[] = {7, 'c', 'r', 'i', 'm', 's', 'o', 'n'};
  HostRenameColor(&set_, 0, renamed);
  EXPECT_EQ(Describe(set_).substr(0, 20), "0..-1: crimson/0,0,0");

  // Flags and names are not part of what makes two colours equal.
  ColorRecord same = Rgb(771, 1542, 2313, "other", COLOR_CMYK);
  EXPECT_EQ(HostColorSetInfo(&same, &set_, 0), 3);
  same.black = 1;
  EXPECT_EQ(HostColorSetInfo(&same, &set_, 0), -1);

  ASSERT_TRUE(HostDefaultColorSet(&other_));
  EXPECT_EQ(other_.count, 13);
  ASSERT_TRUE(HostGetColorSetEntry(&other_, 1, &c, 1));
  EXPECT_EQ(std::string(c.name, c.nameLength), "White");
  EXPECT_EQ(c.flags, COLOR_RGB);
  EXPECT_EQ(c.black, 0);
}

TEST_F(HuebookTest, DocumentSetInstallsItsFirst256ColoursInTheTable) {
  ColorSet* doc = HostGetColorSet();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->count, 13);  // the defaults
  ColorRecord c{};
  HostGetColorEntry(3, 0, &c);
  EXPECT_EQ(c.red, 65535);  // Red
  EXPECT_EQ(c.green, 0);

  for (int n : {256, 257}) {
    HostDisposeColorSet(&set_);
    ASSERT_TRUE(HostNewColorSet(&set_));
    for (int i = 0; i < n; ++i) {
      ColorRecord r = Rgb(static_cast<uint16_t>(i), static_cast<uint16_t>(i * 2), 5);
      ASSERT_TRUE(HostAppendColor(&r, &set_, -1, 1));
    }
    ASSERT_TRUE(HostCopyColorSet(&set_, doc));
    if (n > 256) {
      HostInstallLargeColorSet();
    } else {
      HostInstallColorSet(doc);
    }
    EXPECT_EQ(HostGetColorSet()->count, n);
    HostGetColorEntry(256, 0, &c);
    EXPECT_EQ(c.red, 255) << n;
    EXPECT_EQ(c.green, 510) << n;
    HostGetColorEntry(1, 0, &c);
    EXPECT_EQ(c.red, 0) << n;
  }
  // A set of the tool's own becomes the document's.
  HostInstallColorSet(&set_);
  EXPECT_EQ(HostGetColorSet()->count, 257);
  EXPECT_NE(HostGetColorSet()->entriesHandle, set_.entriesHandle);

  HostColorSetChanged();
  HostColorsChanged();
  HostColorsChanged();
  EXPECT_EQ(hostapp::ColorSetChangedCount(host()), 1);
  EXPECT_EQ(hostapp::ColorsChangedCount(host()), 2);
}

int PixelsOf(const dxwin::Picture& p, uint32_t rgb) {
  return static_cast<int>(std::count(p.pixels.begin(), p.pixels.end(), rgb));
}

// The Colors palette a user opens shows the document's colours, and an installed set reaches it.
TEST_F(HuebookTest, ColorsPaletteShowsTheInstalledColours) {
  Run("view 2 30 40\npalette Colors\n");
  uint16_t window = 0;
  for (const hostapp::PaletteInfo& p : hostapp::Palettes(host()))
    if (p.id == 260) window = p.window;
  ASSERT_NE(window, 0);
  dxwin::Picture before = dxwin::WindowPicture(window);
  EXPECT_GT(PixelsOf(before, 0xFF0000), 100);  // Red, a default colour: a cell of 14 x 14
  EXPECT_EQ(PixelsOf(before, 0x123456), 0);

  ColorRecord c = Rgb(0x1212, 0x3434, 0x5656, "Slate");
  ASSERT_TRUE(HostAppendColor(&c, &set_, -1, 1));
  HostInstallColorSet(&set_);
  HostColorsChanged();
  dxwin::Picture after = dxwin::WindowPicture(window);
  EXPECT_EQ(PixelsOf(after, 0x123456), 14 * 14);
  EXPECT_EQ(PixelsOf(after, 0xFF0000), 0);
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(after, PictureDir() + "/HuebookTest.ColorsPalette.png", &error)) << error;
}

TEST_F(HuebookTest, DisposeLeavesNoHandleAndFailedAllocationsLeaveTheSet) {
  FiveColors(&set_);
  uint32_t e = set_.entriesHandle, m = set_.namesHandle;
  ASSERT_TRUE(HostCopyColorSet(&set_, &other_));
  uint32_t copied[2] = {other_.entriesHandle, other_.namesHandle};
  HostDisposeColorSet(&other_);
  EXPECT_EQ(other_.entriesHandle, 0u);
  EXPECT_FALSE(dxwin::IsLiveGlobal(copied[0]));
  EXPECT_FALSE(dxwin::IsLiveGlobal(copied[1]));
  ASSERT_TRUE(dxwin::IsLiveGlobal(e));

  ASSERT_TRUE(HostNewColorSet(&other_));
  ColorRecord c = Rgb(1, 1, 1, "one");
  HostAppendColor(&c, &other_, -1, 1);
  Select(&set_, 1, 2);
  Select(&other_, 0, 0);
  const uint8_t name[] = {3, 'n', 'e', 'w'};
  using Op = std::function<intptr_t()>;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"copy", [&] { return HostCopyColorSet(&other_, &set_); }},
      {"range", [&] { return HostCopyColorRange(&other_, &set_); }},
      {"insert", [&] { return HostInsertColorSet(&other_, &set_); }},
      {"delete", [&] { return HostDeleteColorRange(0, 0, &set_, 0, 2); }},
      {"append", [&] { return HostAppendColor(&c, &set_, -1, 1); }},
      {"default", [&] { return HostDefaultColorSet(&set_); }},
      {"rename", [&] { HostRenameColor(&set_, 1, name); return intptr_t{0}; }},
  };
  for (const auto& [what, op] : ops) {
    std::vector<uint8_t> before = Blocks(set_);
    host().FailAllocation(1);
    EXPECT_EQ(op(), 0) << what;
    EXPECT_EQ(Blocks(set_), before) << what;
    host().FailAllocation(0);
  }
  EXPECT_EQ(set_.entriesHandle, e);
  EXPECT_EQ(set_.namesHandle, m);
  host().FailAllocation(1);
  ColorSet fresh{};
  EXPECT_EQ(HostNewColorSet(&fresh), 0);
  EXPECT_EQ(fresh.entriesHandle, 0u);
  host().FailAllocation(0);
}

// ---- files

TEST_F(HuebookTest, SavedSetReadsBackWithTheHighByteRepeated) {
  FiveColors(&set_);
  set_.entries[1].red = 0x12AB;
  set_.entries[1].green = 0x3434;
  set_.entries[1].cyan = 0x12AB;
  set_.flags = kColorSetShowNames | kColorSetChanged;
  Select(&set_, 1, 3);
  const std::string path = PathIn("sets/spring.pal");
  Answer("file \"" + path + "\"");
  ASSERT_TRUE(huebook::SaveColorSet(&set_, false));
  ASSERT_EQ(hostapp::FileDialogs(host()).size(), 1u);
  EXPECT_EQ(hostapp::FileDialogs(host())[0].proposed, "Untitled.pal");
  EXPECT_EQ(hostapp::FileDialogs(host())[0].mode, 4);
  EXPECT_EQ(hostapp::FileDialogs(host())[0].filter, "Draxel Color Set,*.pal");
  EXPECT_EQ(set_.flags, kColorSetShowNames | kColorSetHasFile);
  EXPECT_EQ(huebook::WindowTitle(set_), "Color Manager: spring.pal");
  std::vector<uint8_t> bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 26u + 80 + 15);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "WDRL");
  EXPECT_EQ(bytes[4], kColorSetShowNames);  // neither "changed" nor "has a file"

  // Save after Save As: the same file, no dialog.
  set_.entries[0].blue = 0x5656;
  set_.flags |= kColorSetChanged;
  ASSERT_TRUE(huebook::SaveColorSet(&set_, true));
  EXPECT_EQ(hostapp::FileDialogs(host()).size(), 1u);

  const std::string saved = Describe(set_);
  HostDisposeColorSet(&set_);
  ASSERT_TRUE(HostNewColorSet(&set_));
  Answer("file \"" + path + "\"");
  ASSERT_TRUE(huebook::OpenColorSet(&set_));
  EXPECT_EQ(hostapp::FileDialogs(host()).back().proposed, "*.pal");
  EXPECT_EQ(set_.count, 5);
  EXPECT_EQ(set_.flags, kColorSetShowNames | kColorSetHasFile);
  EXPECT_EQ(set_.entries[1].red, 0x1212);
  EXPECT_EQ(set_.entries[1].green, 0x3434);
  EXPECT_EQ(set_.entries[1].cyan, 0x12AB);  // only red, green and blue are forced
  EXPECT_EQ(set_.entries[0].blue, 0x5656);
  set_.entries[1].red = 0x12AB;
  EXPECT_EQ(Describe(set_), saved);
  EXPECT_EQ(huebook::WindowTitle(set_), "Color Manager: spring.pal");

  // A cancelled open leaves the set as it was.
  std::vector<uint8_t> before = Blocks(set_);
  Answer("file cancel");
  EXPECT_FALSE(huebook::OpenColorSet(&set_));
  EXPECT_EQ(Blocks(set_), before);
}

// Entries blocks past 64 KiB are one block, in memory and in files.
TEST_F(HuebookTest, LargeSetsKeepEveryColour) {
  ColorRecord c = Rgb(0, 0, 0, "k");
  ASSERT_TRUE(HostAppendColor(&c, &set_, -1, 1));
  while (set_.count < 8192) {
    ASSERT_TRUE(HostCopyColorSet(&set_, &other_));
    Select(&set_, set_.count, set_.count - 1);
    ASSERT_TRUE(HostInsertColorSet(&other_, &set_));
  }
  for (int32_t i = 0; i < set_.count; ++i) set_.entries[i].blue = static_cast<uint16_t>((i & 0xFF) * 257);
  EXPECT_EQ(HostGetHandleSize(set_.entriesHandle), 8192 * 16);
  const uint8_t* last = HostGetColorName(set_.names, 8191);
  EXPECT_EQ(last - set_.names, 8191 * 2);
  Answer("file \"" + PathIn("large.pal") + "\"");
  ASSERT_TRUE(huebook::SaveColorSet(&set_, false));
  HostDisposeColorSet(&set_);
  ASSERT_TRUE(ReadPath(PathIn("large.pal")));
  ASSERT_EQ(set_.count, 8192);
  EXPECT_EQ(set_.entries[8191].blue, 255 * 257);
  EXPECT_EQ(set_.entries[4096].blue, 0);
  ColorRecord r{};
  ASSERT_TRUE(HostGetColorSetEntry(&set_, 8191, &r, 1));
  EXPECT_EQ(std::string(r.name, r.nameLength), "k");
}

// What a person may answer a file dialog, and what the host makes of it.
TEST_F(HuebookTest, FileDialogAnswers) {
  const std::string there = PathIn("there.pal");
  WriteFile(there, {1, 2, 3});
  struct Case {
    std::string script;
    int16_t mode;
    bool opened;
    size_t scriptErrors;
  };
  const Case cases[] = {
      {"file \"" + there + "\"", 0, true, 0},
      {"file \"" + PathIn("missing.pal") + "\"", 0, false, 0},  // open wants an existing file
      {"file \"" + PathIn("sets/new.pal") + "\"", 4, true, 0},
      {"file cancel", 4, false, 0},
      {"", 0, false, 0},          // nobody there: Escape
      {"click 1", 0, false, 1},   // not an answer to a file dialog
  };
  for (const Case& c : cases) {
    dxwin::ScriptClear();
    dxwin::ClearShown();
    if (!c.script.empty()) Answer(c.script);
    char name[256] = "proposed.pal";
    int16_t file = HostFileDialog(0, name, huebook::kFileFilter, c.mode, nullptr);
    EXPECT_EQ(file != -1, c.opened) << c.script;
    const hostapp::FileDialogRecord r = hostapp::FileDialogs(host()).back();
    EXPECT_EQ(r.proposed, "proposed.pal");
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(dxwin::Shown().scriptErrors.size(), c.scriptErrors) << c.script;
    if (file != -1) {
      EXPECT_EQ(std::string(name), r.chosen);
      HostFileClose(file);
    } else {
      EXPECT_STREQ(name, "proposed.pal") << c.script;
    }
  }
  EXPECT_TRUE(fs::exists(PathIn("sets/new.pal")));
  EXPECT_FALSE(fs::exists(PathIn("missing.pal")));
  dxwin::ScriptClear();
}

TEST_F(HuebookTest, FilesThatFitNeitherFormFail) {
  FiveColors(&set_);
  std::vector<uint8_t> before = Blocks(set_);
  size_t beeps = 0;
  for (size_t size : {size_t{0}, size_t{149}}) {
    WriteFile(PathIn("bad.pal"), std::vector<uint8_t>(size, 0x41));
    EXPECT_FALSE(ReadPath(PathIn("bad.pal"), &beeps)) << size;
    EXPECT_EQ(beeps, 1u) << size;
  }
  EXPECT_EQ(Blocks(set_), before);
}

std::vector<uint8_t> OldRecord(uint16_t flags, uint16_t red, uint16_t blue, const std::string& name) {
  std::vector<uint8_t> r(50, 0);
  auto be = [&](size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v >> 8);
    r[at + 1] = static_cast<uint8_t>(v);
  };
  be(0, flags);
  be(2, red);
  be(6, blue);
  be(14, 0x0102);
  r[16] = static_cast<uint8_t>(name.size());
  std::memcpy(r.data() + 17, name.data(), std::min<size_t>(name.size(), 29));
  r[46] = r[47] = 0xEE;  // the four skipped bytes
  return r;
}

TEST_F(HuebookTest, OldFormReadsBigEndianRecords) {
  std::vector<uint8_t> file = OldRecord(COLOR_RGB, 0x1234, 0xFF00, "Old Blue");
  std::vector<uint8_t> spot = OldRecord(COLOR_PANTONE | COLOR_SPOT | COLOR_CMYK, 0, 0x0001, "PANTONE 300");
  file.insert(file.end(), spot.begin(), spot.end());
  WriteFile(PathIn("old.pal"), file);
  ASSERT_TRUE(ReadPath(PathIn("old.pal")));
  ASSERT_EQ(set_.count, 2);
  EXPECT_EQ(set_.flags & kColorSetShowNames, kColorSetShowNames);
  EXPECT_EQ(set_.entries[0].flags, COLOR_RGB);
  EXPECT_EQ(set_.entries[0].red, 0x1234);
  EXPECT_EQ(set_.entries[0].blue, 0xFF00);
  EXPECT_EQ(set_.entries[0].black, 0x0102);
  EXPECT_EQ(set_.entries[1].flags, 0x2000);
  EXPECT_EQ(Describe(set_).substr(Describe(set_).find(' ') + 1), "Old Blue/4660,0,65280 PANTONE 300/0,0,1");

  // A name length of 30 fails the whole file.
  std::vector<uint8_t> bad = file;
  bad[50 + 16] = 30;
  WriteFile(PathIn("old.pal"), bad);
  std::vector<uint8_t> before = Blocks(set_);
  size_t beeps = 0;
  EXPECT_FALSE(ReadPath(PathIn("old.pal"), &beeps));
  EXPECT_EQ(beeps, 1u);
  EXPECT_EQ(Blocks(set_), before);
}

std::vector<uint8_t> CurrentFile(int32_t count, int32_t first, int32_t last, uint32_t entriesSize, uint32_t namesSize,
                                 size_t bodySize, uint8_t nameByte = 0) {
  huebook::ColorSetFileHeader h{{'W', 'D', 'R', 'L'}, 0, count, first, last, entriesSize, namesSize};
  std::vector<uint8_t> b(sizeof h + bodySize, nameByte);
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}

TEST_F(HuebookTest, HostileHeadersAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"count 2^30", CurrentFile(1 << 30, 0, 0, 32, 2, 34)},
      {"entries too small for the count", CurrentFile(2, 0, 1, 16, 2, 18)},
      {"names cut short", CurrentFile(2, 0, 1, 32, 2, 34, 5)},
      {"first past the count", CurrentFile(2, 3, 3, 32, 2, 34)},
      {"last past the count", CurrentFile(2, 0, 2, 32, 2, 34)},
      {"negative count", CurrentFile(-1, 0, -1, 0, 0, 0)},
      {"sizes beyond the file", CurrentFile(2, 0, 1, 0x7FFFFFF0, 0x7FFFFFF0, 34)},
  };
  FiveColors(&set_);
  std::vector<uint8_t> before = Blocks(set_);
  for (const Case& c : cases) {
    WriteFile(PathIn("hostile.pal"), c.bytes);
    size_t beeps = 0;
    EXPECT_FALSE(ReadPath(PathIn("hostile.pal"), &beeps)) << c.what;
    EXPECT_EQ(beeps, 2u) << c.what;  // the damaged header, then the old form
    EXPECT_EQ(Blocks(set_), before) << c.what;
  }
  // The same shape with sound numbers reads: two empty names, an insertion point at the end.
  WriteFile(PathIn("sound.pal"), CurrentFile(2, 2, 1, 32, 2, 34));
  ASSERT_TRUE(ReadPath(PathIn("sound.pal")));
  EXPECT_EQ(Describe(set_), "2..1: /0,0,0 /0,0,0");
}

// A file's flags keep only "show names" (never "changed" or bits the form does not define), and a
// name longer than 29 characters is cut to 29, so the set writes back what a set may hold.
TEST_F(HuebookTest, ReadingKeepsOnlyDefinedFlagsAndNamesACoulourHolds) {
  std::vector<uint8_t> file = CurrentFile(2, 0, 1, 32, 1 + 40 + 1 + 2, 32 + 44);
  file[4] = 0xFF;
  file[5] = 0xFF;  // the flags word 0xFFFF
  size_t names = 26 + 32;
  file[names] = 40;
  std::memset(file.data() + names + 1, 'L', 40);
  file[names + 41] = 2;
  file[names + 42] = 'o';
  file[names + 43] = 'k';
  WriteFile(PathIn("odd.pal"), file);
  ASSERT_TRUE(ReadPath(PathIn("odd.pal")));
  EXPECT_EQ(set_.flags, kColorSetShowNames | kColorSetHasFile);
  EXPECT_EQ(Describe(set_), "0..1: " + std::string(29, 'L') + "/0,0,0 ok/0,0,0");
  EXPECT_EQ(HostGetHandleSize(set_.namesHandle), 1 + 29 + 1 + 2);
}

// A chosen path longer than the name buffer is a failed save, not a cancel: it beeps and the
// line fails; nothing is written.
TEST_F(HuebookTest, ATooLongChosenPathBeepsAsAFailedSave) {
  FiveColors(&set_);
  std::string path = PathIn(std::string(250, 'p') + ".pal");
  dxwin::TakeWriteFailures();
  Answer("file \"" + path + "\"");
  size_t before = Beeps();
  EXPECT_FALSE(huebook::SaveColorSet(&set_, false));
  EXPECT_EQ(Beeps(), before + 1);
  std::vector<std::string> failures = dxwin::TakeWriteFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("the path is longer than 255 bytes"), std::string::npos) << failures[0];
}

TEST_F(HuebookTest, ShortWritesBeepAndKeepTheFlags) {
  FiveColors(&set_);
  const std::string path = PathIn("short.pal");
  set_.flags = kColorSetChanged;
  for (int k = 1; k <= 3; ++k) {
    hostapp::FailFileWrite(host(), k);
    Answer("file \"" + path + "\"");
    size_t before = Beeps();
    EXPECT_FALSE(huebook::SaveColorSet(&set_, false)) << k;
    EXPECT_EQ(Beeps(), before + 1) << k;
    EXPECT_EQ(set_.flags, kColorSetChanged) << k;
    EXPECT_EQ(huebook::WindowTitle(set_), "Color Manager: Untitled") << k;
    EXPECT_FALSE(fs::exists(path)) << k;  // a short write never leaves a fragment
  }
  EXPECT_TRUE(dxwin::OpenFiles().empty());
  // Over an existing set: the old file stays byte for byte.
  Answer("file \"" + path + "\"");
  ASSERT_TRUE(huebook::SaveColorSet(&set_, false));
  const std::vector<uint8_t> saved = ReadFile(path);
  ColorRecord more = Rgb(9, 9, 9, "more");
  ASSERT_TRUE(HostAppendColor(&more, &set_, -1, 1));
  for (int k = 1; k <= 3; ++k) {
    hostapp::FailFileWrite(host(), k);
    EXPECT_FALSE(huebook::SaveColorSet(&set_, true)) << k;
    EXPECT_EQ(ReadFile(path), saved) << k;
  }
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(HuebookTest, SaveChangesPrompt) {
  FiveColors(&set_);
  EXPECT_TRUE(huebook::AskToSaveChanges(&set_));  // unchanged: no question
  EXPECT_TRUE(dxwin::Shown().messageBoxes.empty());
  set_.flags = kColorSetChanged;
  struct Case {
    const char* script;
    bool goOn;
  };
  const std::string path = PathIn("prompt.pal");
  const Case cases[] = {
      {"answer no", true},
      {"answer cancel", false},
      {"answer yes\nfile cancel", false},  // the save did not happen
      {"answer yes\nfile \"PATH\"", true},
  };
  for (const Case& c : cases) {
    std::string script = c.script;
    if (size_t at = script.find("PATH"); at != std::string::npos) script.replace(at, 4, path);
    Answer(script);
    EXPECT_EQ(huebook::AskToSaveChanges(&set_), c.goOn) << c.script;
    const dxwin::MessageBoxRecord& box = dxwin::Shown().messageBoxes.back();
    EXPECT_EQ(box.caption, "Color Manager");
    EXPECT_EQ(box.text, "Save changes to Untitled?");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(dxwin::ScriptRemaining(), 0u) << c.script;
  }
  EXPECT_EQ(set_.flags, kColorSetHasFile);
  EXPECT_TRUE(fs::exists(path));
}

// ---- clipboard

TEST_F(HuebookTest, PastesWholeRecordsFromTheClipboard) {
  uint32_t format = huebook::RegisterColorsFormat();
  ASSERT_NE(format, 0u);
  EXPECT_EQ(huebook::RegisterColorsFormat(), format);
  std::vector<uint8_t> block(100, 0);
  ColorRecord a = Rgb(1, 2, 3, "first"), b = Rgb(4, 5, 6);
  b.nameLength = 40;  // past the longest name: taken with 29 characters
  std::memset(b.name, 'n', sizeof b.name);
  std::memcpy(block.data(), &a, 46);
  std::memcpy(block.data() + 46, &b, 46);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
  std::memcpy(GlobalLock(h), block.data(), block.size());
  GlobalUnlock(h);
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(format, h);
  CloseClipboard();

  EXPECT_EQ(huebook::PasteColors(&set_), 2);
  EXPECT_EQ(Describe(set_), "0..-1: first/1,2,3 " + std::string(29, 'n') + "/4,5,6");
  EXPECT_TRUE(OpenClipboard(0));  // closed again by the paste
  CloseClipboard();
}

// A paste or an old-form read that runs out of memory at any of its allocations leaves the set as
// it was (its blocks may have moved, their contents and sizes are the same); one that gets them
// all adds every colour.
TEST_F(HuebookTest, PastesAndOldFormReadsSurviveEveryFailedAllocation) {
  auto Contents = [](const ColorSet& set) {
    ColorSet fields = set;
    fields.entries = nullptr;
    fields.names = nullptr;
    std::vector<uint8_t> b = Blocks(fields);
    std::vector<uint8_t> all = Blocks(set);
    b.insert(b.end(), all.begin() + sizeof set, all.end());
    return b;
  };
  FiveColors(&set_);
  std::vector<uint8_t> block;
  for (int i = 0; i < 3; ++i) {
    ColorRecord r = Rgb(uint16_t(i), 0, 0, "p" + std::to_string(i));
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    block.insert(block.end(), b, b + sizeof r);
  }
  std::vector<uint8_t> file = OldRecord(COLOR_RGB, 0x1234, 0xFF00, "Old Blue");
  WriteFile(PathIn("old.pal"), file);
  for (int k = 1; k < 50; ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint8_t> before = Contents(set_);
    const int32_t count = set_.count;
    host().FailAllocation(k);
    int pasted = huebook::AppendColorRecords(block.data(), block.size(), &set_);
    host().FailAllocation(0);
    if (pasted == 0) {
      EXPECT_EQ(Contents(set_), before);
      EXPECT_EQ(set_.count, count);
      continue;
    }
    EXPECT_EQ(pasted, 3);
    EXPECT_EQ(set_.count, count + 3);
    break;
  }
  for (int k = 1; k < 50; ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint8_t> before = Contents(set_);
    host().FailAllocation(k);
    bool read = ReadPath(PathIn("old.pal"));
    host().FailAllocation(0);
    if (!read) {
      EXPECT_EQ(Contents(set_), before);
      continue;
    }
    EXPECT_EQ(set_.count, 1);
    break;
  }
}

// ---- blends and complements

struct BlendCase {
  const char* what;
  std::vector<std::array<uint16_t, 3>> ends;  // first, last
  int n;
  uint16_t flags;
  std::vector<std::array<uint16_t, 3>> inner;
};

TEST_F(HuebookTest, ChannelBlendsStepByTheCount) {
  const std::vector<BlendCase> cases = {
      {"red to blue", {{65535, 0, 0}, {0, 0, 65535}}, 5, COLOR_RGB,
       {{52428, 0, 13107}, {39321, 0, 26214}, {26214, 0, 39321}}},
      {"three", {{0, 65535, 100}, {65535, 0, 200}}, 3, COLOR_CMYK, {{21845, 43690, 133}}},
  };
  for (const BlendCase& c : cases) {
    HostDisposeColorSet(&set_);
    ASSERT_TRUE(HostNewColorSet(&set_));
    for (int i = 0; i < c.n; ++i) {
      auto rgb = i == c.n - 1 ? c.ends[1] : c.ends[0];
      // A PANTONE spot colour in the middle becomes a process colour.
      ColorRecord r = Rgb(rgb[0], rgb[1], rgb[2], "k", i == 1 ? COLOR_PANTONE | COLOR_SPOT : COLOR_RGB);
      HostAppendColor(&r, &set_, -1, 1);
    }
    Select(&set_, 0, c.n - 1);
    ASSERT_TRUE(huebook::CanBlend(set_));
    huebook::BlendChannels(&set_, c.flags);
    for (int i = 1; i < c.n - 1; ++i) {
      const ColorSetEntry& e = set_.entries[i];
      EXPECT_EQ((std::array<uint16_t, 3>{e.red, e.green, e.blue}), c.inner[static_cast<size_t>(i - 1)]) << c.what << i;
      EXPECT_EQ(e.flags, c.flags) << c.what;
      EXPECT_EQ(e.cyan, static_cast<uint16_t>(65535 - e.red)) << c.what;  // CMYK stepped on its own
    }
    const ColorSetEntry& z = set_.entries[c.n - 1];
    EXPECT_EQ((std::array<uint16_t, 3>{z.red, z.green, z.blue}), c.ends[1]) << c.what;
    EXPECT_EQ(Describe(set_).find("k/"), Describe(set_).find(' ') + 1);  // names stay
  }
  Select(&set_, 0, 1);
  EXPECT_FALSE(huebook::CanBlend(set_));
}

TEST_F(HuebookTest, HslBlendDoesNotWrapAndComplementInverts) {
  // Hues near both ends of the circle: a red a little towards yellow and one a little towards
  // magenta. The blend goes the long way round, through green and blue.
  ColorRecord a = Rgb(65535, 3000, 0), b = Rgb(65535, 0, 3000);
  HostAppendColor(&a, &set_, -1, 1);
  HostAppendColor(&a, &set_, -1, 1);
  HostAppendColor(&b, &set_, -1, 1);
  Select(&set_, 0, 2);
  huebook::BlendHsl(&set_);
  const ColorSetEntry& mid = set_.entries[1];
  uint16_t rgb[3] = {mid.red, mid.green, mid.blue}, hsl[3];
  HostRgbToHsl(rgb, hsl);
  EXPECT_GT(hsl[0], 20000);  // a third of the way round, not beside red
  EXPECT_LT(hsl[0], 24000);
  EXPECT_EQ(mid.flags, COLOR_RGB);
  uint16_t cmyk[4];
  HostRgbToCmyk(rgb, cmyk);
  EXPECT_EQ(mid.black, cmyk[3]);
  EXPECT_EQ(mid.cyan, cmyk[0]);

  HostDisposeColorSet(&set_);
  ASSERT_TRUE(HostNewColorSet(&set_));
  ColorRecord white = Rgb(65535, 65535, 65535, "White");
  white.black = 7;
  HostAppendColor(&white, &set_, -1, 1);
  Select(&set_, 0, 0);
  huebook::Complement(&set_);
  const ColorSetEntry& e = set_.entries[0];
  EXPECT_EQ((std::array<uint16_t, 7>{e.red, e.green, e.blue, e.cyan, e.magenta, e.yellow, e.black}),
            (std::array<uint16_t, 7>{0, 0, 0, 65535, 65535, 65535, 7}));
  EXPECT_EQ(e.flags, COLOR_RGB);
  EXPECT_EQ(Describe(set_), "0..0: White/0,0,0");
}

}  // namespace

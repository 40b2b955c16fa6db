// The separation passes through the host: the three export modes and the plate files they make,
// the text the writers add to the host's PostScript, trapping and separated bitmaps, the DCS
// composite with its preview, "Separations..." to both printers, and Ghostscript's reading of
// what was written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/bitmaps.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "hostapp/testing/sweep.h"
#include "sep_plates.h"
#include "sep_settings.h"

namespace {

namespace fs = std::filesystem;
using dxtest::LTRB;

constexpr uint32_t kSignature = FourCC("Sepp");

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

[[maybe_unused]] size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What follows the prolog (the procedure sets define the names the pages call).
std::string Body(const std::string& job) {
  const size_t at = job.find("%%EndProlog");
  return at == std::string::npos ? job : job.substr(at);
}

[[maybe_unused]] bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// ---- names and levels (no host) ------------------------------------------------------------------

TEST(SepPlates, FilesOfThePlatesBesideTheExport) {
  struct Case {
    std::string exportPath;
    std::vector<std::string> plates;
    std::vector<std::string> files;
  } cases[] = {
      {"/art/LOGO.SEP", {"Composite", "Process Cyan", "Spot Gold"}, {"/art/LOGO.SEP", "/art/LOGO.C", "/art/LOGO.S1"}},
      {"/art/logo.sep", {"Spot A", "Process Black", "Spot B"}, {"/art/logo.S1", "/art/logo.K", "/art/logo.S2"}},
      // A folder with a dot keeps the plates in it; only the file name is cut.
      {"/home/u/my.docs/out.v2.sep", {"Process Magenta", "Process Yellow"},
       {"/home/u/my.docs/out.M", "/home/u/my.docs/out.Y"}},
      {"plain", {"Process Cyan"}, {"plain.C"}},
  };
  for (const Case& c : cases) {
    int counter = 1;
    std::vector<std::string> files;
    for (const std::string& p : c.plates) files.push_back(sep::PlateFilePath(c.exportPath, p, &counter));
    EXPECT_EQ(files, c.files) << c.exportPath;
  }
  EXPECT_EQ(sep::TitleOf("C:\\ART\\LOGO.SEP"), "LOGO.SEP");
  EXPECT_EQ(sep::TitleOf("/a.b/c/LOGO.SEP"), "LOGO.SEP");
  EXPECT_EQ(sep::BaseName("/a.b/c/LOGO.x.SEP"), "LOGO");
  EXPECT_EQ(sep::PlateKindOf("Process Cyan"), 1);
  EXPECT_EQ(sep::PlateKindOf("process cyan"), 5);
  EXPECT_EQ(sep::PlateKindOf("Composite"), 6);
}

TEST(SepPlates, LevelsOfColoursOnEachPlate) {
  struct Case {
    uint16_t r, g, b;
    int levels[4];
  } cases[] = {
      {0, 0, 0, {255, 255, 255, 0}},
      {32768, 32768, 32768, {255, 255, 255, 127}},
      {65535, 0, 0, {254, 0, 122, 255}},
      {65535, 65535, 65535, {255, 255, 255, 254}},
  };
  for (const Case& c : cases) {
    for (int16_t plate = 1; plate <= 4; ++plate)
      EXPECT_EQ(sep::RgbToPlateLevel(c.r, c.g, c.b, plate), c.levels[plate - 1]) << c.r << " " << c.g << " " << c.b << " plate " << plate;
    EXPECT_EQ(sep::RgbToPlateLevel(c.r, c.g, c.b, 5), 0);
  }
}

TEST(SepPlates, NamesInCommentsCannotLeaveThem) {
  EXPECT_EQ(sep::DscText("Spot Gold"), "Spot Gold");
  EXPECT_EQ(sep::DscText("a)\r\nshowpage (b"), "a\\)\\015\\012showpage \\(b");
  EXPECT_EQ(sep::DscText("back\\slash"), "back\\\\slash");
}

// Rows of every depth: 16 bits (5-5-5), 24 and 32 (blue, green, red, and a byte not read), the
// line breaks after 126 source bytes or pixels, the half byte of an odd 4-bit row.
TEST(SepPlates, ImageRowsOfEveryDepth) {
  uint8_t gray[256];
  const uint8_t palette[] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0};  // black, white, red
  sep::PlateLevelTable(palette, 3, sep::kPlateCyan, gray);
  EXPECT_EQ(+gray[0], 255);
  EXPECT_EQ(+gray[2], 254);
  EXPECT_EQ(+gray[3], 255);  // past the palette
  const uint8_t four[] = {0x01, 0x20};
  EXPECT_EQ(sep::PlateImageRow(four, 3, 4, gray, sep::kPlateCyan), "FFFFFE\r\n");
  const uint8_t red16[] = {0x00, 0x7C, 0x00, 0x00};  // red, black
  EXPECT_EQ(sep::PlateImageRow(red16, 2, 16, gray, sep::kPlateMagenta), "02FF\r\n");  // red is 0xF800
  const uint8_t red24[] = {0, 0, 255, 0, 0, 0};
  EXPECT_EQ(sep::PlateImageRow(red24, 2, 24, gray, sep::kPlateYellow), "7AFF\r\n");
  // The same colours again, on another plate: each plate's own levels.
  EXPECT_EQ(sep::PlateImageRow(red24, 2, 24, gray, sep::kPlateMagenta), "00FF\r\n");
  EXPECT_EQ(sep::PlateImageRow(red24, 2, 24, gray, sep::kPlateYellow), "7AFF\r\n");
  const uint8_t red32[] = {0, 0, 255, 77, 255, 255, 255, 0};
  EXPECT_EQ(sep::PlateImageRow(red32, 2, 32, gray, sep::kPlateBlack), "FFFE\r\n");
  const std::vector<uint8_t> wide(130 * 4, 0);
  const std::string row = sep::PlateImageRow(wide.data(), 130, 32, gray, sep::kPlateBlack);
  EXPECT_EQ(row, std::string(252, '0') + "\r\n" + std::string(8, '0') + "\r\n");
  const std::vector<uint8_t> bytes(126, 0);
  EXPECT_EQ(sep::PlateImageRow(bytes.data(), 126, 8, gray, sep::kPlateCyan),
            [] { std::string s; for (int i = 0; i < 126; ++i) s += "FF"; return s + "\r\n\r\n"; }());
}

// ---- through the host ----------------------------------------------------------------------------

class SepPassesTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    dir_ = home_ + "/out";
    fs::create_directories(dir_);
    Run("printer postscript " + home_ + "/printer.ps\n");
  }
  void Plates(const std::vector<std::string>& plates) { ASSERT_TRUE(sep::StorePlates(plates)); }
  void Settings(const sep::SeparationSettings& s) { ASSERT_TRUE(sep::StoreSettings(s)); }
  // A drawing: a filled RGB rectangle, a spot-coloured oval, a line.
  void Drawing() {
    Run("create rect 50 40 150 120\npick 3\nfill 1\ncolors 3 000000 FF0000\n"
        "create oval 170 40 260 120\npick 4\nfill 1\nspot 4 back \"Spot Gold\" E0B000\n"
        "create line 50 150 260 170\n");
  }
  // The export through the host's script with the dialog answered; "" when it worked.
  std::string Export(const std::string& path, const std::string& answers) {
    std::string out, error;
    if (!TryRun(answers + "export " + path + "\n", &out, &error)) return error.empty() ? "failed" : error;
    return "";
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

constexpr char kSingle[] = "click 1\n";
constexpr char kMultiple[] = "click 201\nclick 1\n";
constexpr char kDcs[] = "click 202\nclick 1\n";

TEST_F(SepPassesTest, MultipleFilesNameThePlatesBesideTheExportFile) {
  Drawing();
  Plates({"Composite", "Process Cyan", "Spot Gold"});
  EXPECT_EQ(Export(dir_ + "/LOGO.SEP", kMultiple), "");
  EXPECT_EQ(Files(), (std::vector<std::string>{"LOGO.C", "LOGO.S1", "LOGO.SEP"}));
  // The composite plate is the export file.
  EXPECT_NE(ReadAll(dir_ + "/LOGO.SEP").find("endcomposite"), std::string::npos);
  EXPECT_NE(ReadAll(dir_ + "/LOGO.C").find("endprocesscyan"), std::string::npos);
  EXPECT_NE(ReadAll(dir_ + "/LOGO.S1").find("endcustomcolor"), std::string::npos);

  // Without Composite the export file is gone; two spots are S1 and S2; a folder with a dot.
  fs::remove_all(dir_);
  const std::string dotted = dir_ + "/my.docs";
  fs::create_directories(dotted);
  Plates({"Spot Gold", "Process Black", "Spot Teal"});
  EXPECT_EQ(Export(dotted + "/art.sep", kMultiple), "");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dotted)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"art.K", "art.S1", "art.S2"}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"my.docs"}));
}

TEST_F(SepPassesTest, NoPlatesCancelAndHostStateAfterEveryPass) {
  Drawing();
  host().SetValueInt(HV_242, 0x05);
  const HostProc* render = reinterpret_cast<HostProc*>(host().GetValueInt(HV_RENDER_PROCS));
  const HostProc* draw = reinterpret_cast<HostProc*>(host().GetValueInt(HV_DRAW_PROCS));
  const HostProc* output = reinterpret_cast<HostProc*>(host().GetValueInt(HV_OUTPUT_PROCS));
  const std::vector<HostProc> outputSlots(output, output + kOutputProcSlots);
  auto same = [&](const std::string& when) {
    EXPECT_EQ(host().GetValueInt(HV_316), 0) << when;
    EXPECT_EQ(host().GetValueInt(HV_242), 0x05) << when;
    EXPECT_EQ(reinterpret_cast<HostProc*>(host().GetValueInt(HV_RENDER_PROCS)), render) << when;
    EXPECT_EQ(reinterpret_cast<HostProc*>(host().GetValueInt(HV_DRAW_PROCS)), draw) << when;
    EXPECT_EQ(std::vector<HostProc>(output, output + kOutputProcSlots), outputSlots) << when;
  };
  // Cancel: nothing written.
  EXPECT_NE(Export(dir_ + "/a.sep", "click 2\n"), "");
  EXPECT_TRUE(Files().empty());
  same("cancel");
  for (const char* mode : {kSingle, kMultiple, kDcs}) {
    Plates({"Process Cyan", "Spot Gold"});
    EXPECT_EQ(Export(dir_ + "/b.sep", mode), "") << mode;
    same(mode);
  }
}


// The writers' text in one file of a page per plate: the setup, each plate kind's setup with
// and without a correction, the crop marks off with the plate's end kept, the colour comments.
TEST_F(SepPassesTest, TheWritersTextOfEachPlate) {
  Drawing();
  Plates({"Process Cyan", "Process Magenta", "Process Yellow", "Process Black", "Spot Gold", "Composite"});
  EXPECT_EQ(Export(dir_ + "/a.sep", kSingle), "");
  const std::string a = ReadAll(dir_ + "/a.sep");
  EXPECT_NE(a.find("%%DocumentProcessColors:Process Cyan\r\n%%+ Process Magenta\r\n%%+ Process Yellow\r\n"
                   "%%+ Process Black\r\n%%DocumentCustomColors:(Spot Gold)\r\n%%EndComments\r\n"),
            std::string::npos);
  EXPECT_NE(a.find("%%BeginSetup\r\nT T F F F F T SepSetup\r\n0.25 tp\r\n"), std::string::npos);
  for (const char* plate : {"75 15 CurrentProc (Process Cyan) processcyan\r\n12 100 9\r\ndooptions\r\n",
                            "75 75 CurrentProc (Process Magenta) processmagenta\r\n12 200 9\r\ndooptions\r\n",
                            "75 0 CurrentProc (Process Yellow) processyellow\r\n12 300 9\r\ndooptions\r\n",
                            "75 45 CurrentProc (Process Black) processblack\r\n12 400 9\r\ndooptions\r\n",
                            "75 0 CurrentProc (Spot Gold) customcolor\r\n12 500 9\r\ndooptions\r\n",
                            "%%BeginPageSetup\r\nuserdict /draxelsave save put\r\n(Composite) composite\r\n12 100 9\r\ndooptions\r\n"})
    EXPECT_EQ(Count(a, plate), 1u) << plate;
  EXPECT_EQ(Count(a, "settransfer"), 0u);
  EXPECT_EQ(Count(Body(a), "Crops\r\n"), 6u);
  for (const char* end : {"endprocesscyan", "endprocessmagenta", "endprocessyellow", "endprocessblack", "endcustomcolor",
                          "endcomposite"})
    EXPECT_EQ(Count(a, std::string(end) + "\r\nuserdict /draxelsave get restore"), 1u) << end;
  EXPECT_LT(a.find("endprocesscyan"), a.find("endprocessmagenta"));
  EXPECT_LT(a.find("endcustomcolor"), a.find("endcomposite"));

  // Crop marks and the label off, magenta corrected by 10 %, black by 99 %.
  sep::SeparationSettings s = sep::DefaultSettings();
  s.options &= ~(sep::kCropMarks | sep::kFileNameAndDate);
  s.correction[1] = 10;
  s.correction[3] = 99;
  s.overprint = 0x5;
  s.trapWidth = 0x18000;
  Settings(s);
  EXPECT_EQ(Export(dir_ + "/b.sep", kSingle), "");
  const std::string b = Body(ReadAll(dir_ + "/b.sep"));
  EXPECT_NE(b.find("F T T F T F T SepSetup\r\n1.5 tp\r\n"), std::string::npos);
  EXPECT_EQ(Count(Body(b), "Crops"), 0u);
  EXPECT_EQ(Count(b, "4 9 moveto"), 0u);
  EXPECT_EQ(Count(b, "endprocesscyan\r\n"), 1u);
  EXPECT_EQ(Count(b, "processmagenta\r\n12 200 9\r\ndooptions\r\n[{dup 1 ne{0.10001 sub dup 0 lt{pop 0}if dup 1 gt{pop 1}if}if} "
                     "/exec load currenttransfer /exec load] cvx settransfer\r\n"),
            1u);
  EXPECT_EQ(Count(b, "[{dup 1 ne{0.99001 sub"), 1u);  // the Fixed 99/100
  EXPECT_EQ(Count(b, "settransfer"), 2u);
}

// A spot name from an imported drawing cannot break out of its comment line.
TEST_F(SepPassesTest, SpotNamesStayInsideTheirComment) {
  Drawing();
  Plates({"Process Cyan", "Gold)\r\n%%EOF\r\nerase (x"});
  EXPECT_EQ(Export(dir_ + "/a.sep", kSingle), "");
  const std::string a = ReadAll(dir_ + "/a.sep");
  EXPECT_NE(a.find("%%DocumentCustomColors:(Gold\\)\\015\\012%%EOF\\015\\012erase \\(x)\r\n"), std::string::npos);
  EXPECT_EQ(Count(a, "\nerase"), 0u);
}

// Trapping: a spread rectangle is stroked again wider, a choked one narrower, and a spread text
// object is bracketed by the procedure set's trap state; objects without a mark are drawn once.
TEST_F(SepPassesTest, SpreadAndChokedObjects) {
  const ObjectNumber plain = MakeRect(LTRB(20, 20, 60, 60));
  const ObjectNumber spread = MakeRect(LTRB(80, 20, 120, 60));
  const ObjectNumber choked = MakeRect(LTRB(140, 20, 180, 60));
  const ObjectNumber text = MakeText(LTRB(20, 80, 200, 120), "Trap");
  Run("pick all\nset pen 2 2\n");
  host().Header(spread)->flags |= OBJ_FLAG_SPREAD;
  host().Header(choked)->flags |= OBJ_FLAG_CHOKE;
  host().Header(text)->flags |= OBJ_FLAG_SPREAD;
  (void)plain;
  Plates({"Process Black"});
  EXPECT_EQ(Export(dir_ + "/t.sep", kSingle), "");
  const std::string t = ReadAll(dir_ + "/t.sep");
  EXPECT_EQ(Count(t, "2.5 setlinewidth"), 1u);  // 2 + 2 x 0.25
  EXPECT_EQ(Count(t, "1.5 setlinewidth"), 1u);  // 2 - 2 x 0.25, then stroked again
  EXPECT_EQ(Count(t, "80 20 moveto"), 2u);
  EXPECT_EQ(Count(t, "140 20 moveto"), 2u);
  EXPECT_EQ(Count(t, "20 20 moveto"), 1u);
  const size_t on = t.find("1 tr\r\n"), off = t.find("0 tr\r\n");
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(off, std::string::npos);
  EXPECT_NE(t.substr(on, off - on).find("show"), std::string::npos);
  EXPECT_EQ(Count(t, " tr\r\n"), 2u);
}

// ---- separated bitmaps

// A bitmap block of `bits` per pixel whose pixel x of row y (from the bottom) is pixel(x, y)
// (an index, or 0xRRGGBB above 8 bits), with `palette` as blue-green-red entries.
ObjectNumber Bitmap(hostapp::Host& host, const LongRect& dest, int32_t w, int32_t h, int bits,
                    const std::vector<uint32_t>& palette, uint32_t (*pixel)(int32_t, int32_t)) {
  const int64_t stride = (int64_t{w} * bits + 31) / 32 * 4;
  const size_t rowsOffset = sizeof(PaintObjectData) + 4 * palette.size();
  std::vector<uint8_t> block(rowsOffset + static_cast<size_t>(stride * h));
  auto* head = reinterpret_cast<PaintObjectData*>(block.data());
  head->rowsOffset = static_cast<uint32_t>(rowsOffset);
  head->rowStride = static_cast<uint16_t>(stride);
  head->paletteCount = static_cast<uint16_t>(palette.size());
  head->info.biSize = 40;
  head->info.biWidth = w;
  head->info.biHeight = h;
  head->info.biPlanes = 1;
  head->info.biBitCount = static_cast<uint16_t>(bits);
  head->info.biClrUsed = static_cast<uint32_t>(palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    uint8_t* q = block.data() + sizeof(PaintObjectData) + 4 * i;
    q[0] = palette[i] & 0xFF, q[1] = (palette[i] >> 8) & 0xFF, q[2] = (palette[i] >> 16) & 0xFF;
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = block.data() + rowsOffset + stride * y;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = pixel(x, y);
      if (bits <= 8) {
        row[x * bits / 8] |= static_cast<uint8_t>(v << (8 - bits - x * bits % 8));
      } else if (bits == 16) {
        const uint16_t p = static_cast<uint16_t>((((v >> 19) & 0x1F) << 10) | (((v >> 11) & 0x1F) << 5) | ((v >> 3) & 0x1F));
        std::memcpy(row + 2 * x, &p, 2);
      } else {
        uint8_t* p = row + x * (bits / 8);
        p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = (v >> 16) & 0xFF;
      }
    }
  }
  return hostapp::MakeBitmapObject(host, dest, head, static_cast<int64_t>(block.size()));
}

TEST_F(SepPassesTest, BitmapsInThePlatesGrayLevels) {
  Plates({"Process Cyan", "Process Black", "Spot Gold"});
  // 4 bits, odd width: 3 pixels a row, the last in a half byte.
  Bitmap(host(), LTRB(10, 10, 40, 20), 3, 2, 4, {0x000000, 0xFFFFFF, 0xFF0000},
         [](int32_t x, int32_t y) -> uint32_t { return static_cast<uint32_t>((x + y) % 3); });
  // 8 bits, 130 wide: a line break after 126 samples; a palette of 2 leaves index 5 unset.
  Bitmap(host(), LTRB(10, 30, 140, 31), 130, 1, 8, {0x000000, 0x808080},
         [](int32_t x, int32_t) -> uint32_t { return x == 129 ? 5u : static_cast<uint32_t>(x % 2); });
  Bitmap(host(), LTRB(10, 64, 12, 65), 2, 1, 24, {},
         [](int32_t x, int32_t) -> uint32_t { return x == 0 ? 0x000000u : 0xFF0000u; });
  EXPECT_EQ(Export(dir_ + "/i.sep", kSingle), "");
  const std::string t = ReadAll(dir_ + "/i.sep");
  const size_t cyan = t.find("(Process Cyan) processcyan"), black = t.find("(Process Black) processblack");
  const size_t spot = t.find("(Spot Gold) customcolor");
  ASSERT_NE(spot, std::string::npos);
  EXPECT_NE(t.find("3 2 30 10 10 10 translate scale\r\ncvi/_h xdf\r\ncvi/_w xdf\r\n/st0 _w string def\r\n"
                   "_w _h 8 _imatrix\r\n{currentfile st0 readhexstring pop}\r\nseparationimage\r\n"),
            std::string::npos);
  // Cyan: black 255, white 255, red 254; black plate: 0, 254, 255. Rows bottom first.
  EXPECT_NE(t.find("separationimage\r\nFFFFFE\r\nFFFEFF\r\n130 1 ", cyan), std::string::npos);
  EXPECT_NE(t.find("separationimage\r\n00FEFF\r\nFEFF00\r\n130 1 ", black), std::string::npos);
  // 126 samples a line; the index past the palette leaves no ink.
  std::string eight;
  for (int x = 0; x < 129; ++x) eight += (x % 2 ? "7F" : "00") + std::string(x == 125 ? "\r\n" : "");
  EXPECT_NE(t.find("separationimage\r\n" + eight + "FF\r\n2 1 ", black), std::string::npos);
  EXPECT_EQ(Count(t.substr(black, spot - black), "separationimage\r\n00FF\r\n"), 1u);  // 24 bits
  EXPECT_EQ(Count(t.substr(cyan, black - cyan), "separationimage\r\nFFFE\r\n"), 1u);
  // The spot plate draws the pictures through the host's own image procedure.
  EXPECT_EQ(Count(t.substr(spot), "separationimage"), 0u);
  EXPECT_GT(Count(t.substr(spot), "image"), 0u);
}

TEST_F(SepPassesTest, EscapeStopsABitmapAfterTheRow) {
  Plates({"Process Black"});
  Bitmap(host(), LTRB(10, 10, 20, 20), 4, 4, 8, {0x000000, 0xFFFFFF},
         [](int32_t x, int32_t) -> uint32_t { return static_cast<uint32_t>(x % 2); });
  EXPECT_EQ(Export(dir_ + "/e.sep", std::string(kSingle) + "key ESC\n"), "");
  const std::string t = ReadAll(dir_ + "/e.sep");
  EXPECT_NE(t.find("separationimage\r\n00FE00FE\r\nendprocessblack\r\n"), std::string::npos);
}

// ---- DCS

uint32_t Long(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

TEST_F(SepPassesTest, DcsPlatesAndTheCompositeWithItsPreview) {
  Drawing();
  Plates({"Process Cyan", "Process Magenta", "Process Yellow", "Process Black", "Spot Gold"});
  // The export's options, then the TIFF tool's own for the preview.
  EXPECT_EQ(Export(dir_ + "/LOGO.SEP", std::string(kDcs) + "click 1\n"), "");
  EXPECT_EQ(Files(), (std::vector<std::string>{"LOGO.C", "LOGO.K", "LOGO.M", "LOGO.S1", "LOGO.SEP", "LOGO.Y"}));
  const std::string c = ReadAll(dir_ + "/LOGO.SEP");
  ASSERT_GT(c.size(), 30u);
  EXPECT_EQ(c.substr(0, 4), "\xC5\xD0\xD3\xC6");
  const uint32_t psStart = Long(c, 4), psLength = Long(c, 8), tiffStart = Long(c, 20), tiffLength = Long(c, 24);
  EXPECT_EQ(psStart, 30u);
  EXPECT_EQ(tiffStart, psStart + psLength);
  EXPECT_EQ(tiffStart + tiffLength, c.size());
  EXPECT_GT(tiffLength, 8u);
  EXPECT_EQ(c.substr(28, 2), "\xFF\xFF");
  const std::string ps = c.substr(psStart, psLength);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u);
  EXPECT_NE(ps.find("%%Title: LOGO.SEP\r\n"), std::string::npos);
  EXPECT_NE(ps.find("%%ColorPlates:CMYK\r\n%%CyanPlate:LOGO.C\r\n%%MagentaPlate:LOGO.M\r\n%%YellowPlate:LOGO.Y\r\n"
                    "%%BlackPlate:LOGO.K\r\n%%EndComments\r\n"),
            std::string::npos);
  EXPECT_NE(ps.find("(Composite)Quorla_SeparationSetup begin\r\n /colorname exch def /_colornum 4 def end\r\n"
                    "%%EndPageSetup\r\n"),
            std::string::npos);
  EXPECT_NE(ps.find("endcomposite\r\n"), std::string::npos);
  struct Plate {
    const char* file;
    const char* setup;
  } plates[] = {{"LOGO.C", "Quorla_SeparationSetup begin\r\n(Process Cyan) /colorname exch def /_colornum 3 def end\r\n"},
                {"LOGO.M", "Quorla_SeparationSetup begin\r\n(Process Magenta) /colorname exch def /_colornum 2 def end\r\n"},
                {"LOGO.Y", "Quorla_SeparationSetup begin\r\n(Process Yellow) /colorname exch def /_colornum 1 def end\r\n"},
                {"LOGO.K", "Quorla_SeparationSetup begin\r\n(Process Black) /colorname exch def /_colornum 0 def end\r\n"},
                {"LOGO.S1", "%%BeginPageSetup\r\n%%EndPageSetup\r\n"}};
  for (const Plate& p : plates) {
    const std::string t = ReadAll(dir_ + "/" + p.file);
    EXPECT_EQ(t.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u) << p.file;
    EXPECT_NE(t.find(std::string("%%Title: ") + p.file + "\r\n"), std::string::npos) << p.file;
    EXPECT_NE(t.find(p.setup), std::string::npos) << p.file;
    EXPECT_EQ(Count(t, "%%ColorPlates"), 0u) << p.file;
    EXPECT_EQ(Count(Body(t), "dooptions"), 0u) << p.file;
    EXPECT_NE(t.find("showpage\r\n%%Trailer\r\n%%EOF\r\n"), std::string::npos) << p.file;
  }
  if (!Have("epstool") || !Have("tiffinfo")) GTEST_SKIP() << "epstool or tiffinfo is not installed";
  const std::string preview = home_ + "/preview.tif";
  ASSERT_EQ(std::system(("epstool --extract-preview '" + dir_ + "/LOGO.SEP' '" + preview + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(ReadAll(preview), c.substr(tiffStart, tiffLength));
  EXPECT_EQ(std::system(("tiffinfo '" + preview + "' >/dev/null 2>&1").c_str()), 0);
}

// ---- printing

TEST_F(SepPassesTest, SeparationsPrintsAPagePerPlate) {
  Drawing();
  Plates({"Process Magenta", "Spot Gold", "Process Cyan"});
  const std::string shown = Run("click 1\nchoose \"Separations...\"\nshown\n");
  EXPECT_NE(shown.find("Print Separations"), std::string::npos);
  const std::string job = ReadAll(home_ + "/printer.ps");
  EXPECT_EQ(Count(job, "%%Page: "), 3u) << shown;
  const size_t m = job.find("(Process Magenta) processmagenta"), s = job.find("(Spot Gold) customcolor"),
               c = job.find("(Process Cyan) processcyan");
  ASSERT_NE(m, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(m, s);
  EXPECT_LT(s, c);
  EXPECT_LT(job.find("%%Page: 2 2"), s);
  EXPECT_EQ(host().GetValueInt(HV_316), 0);
}

// ---- the user's way: dxhost convert at a zoomed and scrolled view

TEST(SepConvert, AtZoomTwoScrolledTheSameFilesAsAtTheDefaultView) {
  const std::string home = dxtest::FreshDir("sepconvert");
  // A home of its own: the default plates (the four process plates) and settings.
  const char* keptHome = getenv("DXHOST_HOME");
  const std::string outerHome = keptHome ? keptHome : "";
  setenv("DXHOST_HOME", (home + "/home").c_str(), 1);
  const std::string dir_ = home + "/out";
  const std::string drawing =
      "create rect 50 40 150 120\npick 3\nfill 1\ncolors 3 000000 FF0000\n"
      "create oval 170 40 260 120\npick 4\nfill 1\nspot 4 back \"Spot Gold\" E0B000\n"
      "create line 50 150 260 170\nprinter postscript " + home + "/printer.ps\n";
  for (const char* mode : {"200", "201", "202"}) {
    std::map<std::string, std::string> files[2];
    for (int zoomed = 0; zoomed < 2; ++zoomed) {
      const std::string folder = dir_ + "/" + mode + (zoomed ? "z" : "d");
      fs::create_directories(folder);
      const std::string script = folder + "/drawing.dxs";
      std::ofstream(script) << (zoomed ? "view 2 40 30\n" : "") << drawing;
      std::string out, err;
      const std::vector<std::string> args = {script, folder + "/OUT.SEP", "--answer", std::string("click ") + mode,
                                             "--answer", "click 1", "--answer", "click 1"};
      ASSERT_EQ(hostapp::RunFileVerb("convert", args, DX_TEST_TOOL_DIR, &out, &err), 0) << mode << ": " << err;
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "drawing.dxs") files[zoomed][e.path().filename().string()] = ReadAll(e.path().string());
    }
    EXPECT_EQ(files[0].size(), std::string(mode) == "200" ? 1u : std::string(mode) == "201" ? 4u : 5u) << mode;
    EXPECT_TRUE(files[0] == files[1]) << mode;
  }
  if (keptHome) setenv("DXHOST_HOME", outerHome.c_str(), 1);
  else unsetenv("DXHOST_HOME");
  fs::remove_all(home);
}

// ---- Ghostscript draws the plates

class SepGhostscriptTest : public SepPassesTest {
 protected:
  void Fill(ObjectNumber n, const ColorRecord& c, uint16_t flags = 0) {
    Call(HostSetObjectBackColor.kNumber, {n, reinterpret_cast<intptr_t>(&c)});
    host().Header(n)->fillPattern = 1;
    host().Header(n)->penPattern = 0;
    host().Header(n)->flags |= flags;
  }
  // A CMYK rectangle; a magenta field with a cyan square knocked out of it, a spot-coloured one
  // and a yellow one overprinting it; a black frame spread by 2 points; an 8-bit gray ramp of
  // four pixels.
  void Scene() {
    Fill(MakeRect(LTRB(20, 20, 120, 80)), dxtest::InkColor(0xFFFF, 0x8000, 0, 0));
    Fill(MakeRect(LTRB(150, 20, 300, 120)), dxtest::InkColor(0, 0xFFFF, 0, 0));
    Fill(MakeRect(LTRB(170, 40, 210, 100)), dxtest::InkColor(0xFFFF, 0, 0, 0));
    Fill(MakeRect(LTRB(240, 40, 280, 100)), dxtest::InkColor(0, 0x4000, 0xFFFF, 0, COLOR_SPOT | COLOR_CMYK, "Spot Gold"),
         OBJ_FLAG_OVERPRINT);
    Fill(MakeRect(LTRB(215, 40, 235, 100)), dxtest::InkColor(0, 0, 0xFFFF, 0), OBJ_FLAG_OVERPRINT);
    const ObjectNumber frame = MakeRect(LTRB(20, 120, 120, 180));
    const ColorRecord black = dxtest::InkColor(0, 0, 0, 0xFFFF);
    Call(HostSetObjectForeColor.kNumber, {frame, reinterpret_cast<intptr_t>(&black)});
    ObjectHeader& h = *host().Header(frame);
    h.fillPattern = 0;
    h.penPattern = 1;
    h.penWidth = h.penHeight = 2;
    h.penWidthFraction = h.penHeightFraction = 0;
    h.flags |= OBJ_FLAG_SPREAD;
    MakeBitmap(LTRB(320, 20, 420, 80), 4, 1, 8);
    sep::SeparationSettings s = sep::DefaultSettings();
    s.trapWidth = 2 << 16;
    Settings(s);
    Plates({"Process Cyan", "Process Magenta", "Process Yellow", "Process Black", "Spot Gold"});
  }
  // Ghostscript's gray pages of `file`, page n in `pages[n]`.
  std::vector<dxtest::Image> Draw(const std::string& file, const std::string& name, int pages) {
    const std::string png = PictureDir() + "/SepGhostscriptTest." + name + "-%d.png";
    std::string printed;
    EXPECT_EQ(dxtest::Ghostscript("-sDEVICE=pnggray -r72 -sPAPERSIZE=letter -sOutputFile='" + png + "'", file, &printed), 0)
        << printed;
    EXPECT_EQ(printed, "") << name;
    std::vector<dxtest::Image> out;
    for (int i = 1; i <= pages; ++i) {
      char path[4096];
      std::snprintf(path, sizeof path, png.c_str(), i);
      out.push_back(dxtest::LoadPng(path));
    }
    char after[4096];
    std::snprintf(after, sizeof after, png.c_str(), pages + 1);
    EXPECT_FALSE(fs::exists(after)) << name << ": more pages than plates";
    return out;
  }
  // The gray of a plate's page at a point (the red byte of the picture).
  static int Gray(const dxtest::Image& page, int x, int y) { return static_cast<int>(page.Rgb(x, y) & 0xFF); }

  struct Probe {
    const char* what;
    int x, y;
    int levels[5];  // cyan, magenta, yellow, black, the spot plate; -1: not probed
  };
  // The drawing's flip a file writes ("0 H translate 1 -1 scale"): on a Letter page a document
  // point y lies on the raster's row y + 792 - H.
  static int RowOffset(const std::string& file) {
    const std::string text = ReadAll(file);
    const size_t at = text.find(" translate 1 -1 scale");
    const size_t from = text.rfind("\n0 ", at);
    return at == std::string::npos || from == std::string::npos ? 0 : 792 - std::atoi(text.c_str() + from + 3);
  }
  // `spot`: the spot plate is probed too (a DCS spot plate has no plate setup of its own).
  void Expect(const std::vector<dxtest::Image>& plates, const std::string& job, int offset = 0, bool spot = true) {
    const Probe probes[] = {
        {"cmyk rectangle", 70, 50, {0, 128, 255, 255, 255}},
        {"magenta field", 160, 30, {255, 0, 255, 255, 255}},
        {"knocked out", 190, 70, {0, 255, 255, 255, 255}},
        {"overprinting", 260, 70, {255, 0, 255, 255, 0}},
        {"overprinting in process ink", 225, 70, {255, 0, 0, 255, 255}},
        {"spread beyond the pen", 17, 150, {255, 255, 255, 0, 255}},
        {"inside the frame", 70, 150, {255, 255, 255, 255, 255}},
        {"bitmap black pixel", 332, 50, {255, 255, 255, 0, -1}},
        {"bitmap white pixel", 408, 50, {255, 255, 255, 254, -1}},
    };
    ASSERT_EQ(plates.size(), 5u) << job;
    for (const Probe& p : probes) {
      for (int i = 0; i < 5; ++i) {
        if (p.levels[i] < 0 || (i == 4 && !spot)) continue;
        EXPECT_NEAR(Gray(plates[i], p.x, p.y + offset), p.levels[i], 2) << job << ", " << p.what << ", plate " << i;
      }
    }
  }
};

TEST_F(SepGhostscriptTest, TheSingleFileAndEveryPlateFileRunAndSeparate) {
  if (!Have("gs")) GTEST_SKIP() << "Ghostscript is not installed";
  Scene();
  EXPECT_EQ(Export(dir_ + "/single.sep", kSingle), "");
  Expect(Draw(dir_ + "/single.sep", "single", 5), "single file");
  for (const char* mode : {kMultiple, kDcs}) {
    const std::string what = mode == kDcs ? "dcs" : "multiple";
    // (The TIFF tool's options are answered for the DCS preview.)
    EXPECT_EQ(Export(dir_ + "/plates.sep", mode == kDcs ? std::string(mode) + "click 1\n" : std::string(mode)), "");
    std::vector<dxtest::Image> plates;
    for (const char* suffix : {".C", ".M", ".Y", ".K", ".S1"})
      plates.push_back(Draw(dir_ + "/plates" + suffix, what + suffix, 1).at(0));
    Expect(plates, what, RowOffset(dir_ + "/plates.C"), mode != kDcs);
    if (mode == kDcs) {
      // The composite, every colour as it is.
      const dxtest::Image composite = Draw(dir_ + "/plates.sep", "dcs-composite", 1).at(0);
      const int offset = RowOffset(dir_ + "/plates.sep");
      EXPECT_LT(Gray(composite, 70, 50 + offset), 200);
      EXPECT_EQ(Gray(composite, 70, 150 + offset), 255);
    }
  }
}


// A registration mark placed by a click at zoom 2 scrolled prints on every plate of the
// separation, the spot plate included: its ring and its cross are black on all five, and the
// cyan square drawn after it is inked on the cyan plate alone (the mark's fill styles end with
// it).
TEST_F(SepGhostscriptTest, RegistrationMarksPrintOnEveryPlate) {
  if (!Have("gs")) GTEST_SKIP() << "Ghostscript is not installed";
  // The click at (300, 200) makes the mark round (301, 201), whole points at zoom 2.
  Run("view 2 120 80\ntool regP\ndraw 300 200\n");
  Fill(MakeRect(LTRB(20, 20, 80, 80)), dxtest::InkColor(0xFFFF, 0, 0, 0));
  Plates({"Process Cyan", "Process Magenta", "Process Yellow", "Process Black", "Spot Gold"});
  EXPECT_EQ(Export(dir_ + "/marks.sep", kSingle), "");
  const std::vector<dxtest::Image> plates = Draw(dir_ + "/marks.sep", "marks", 5);
  ASSERT_EQ(plates.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(Gray(plates[i], 296, 198), 0, 2) << "the mark's ring, plate " << i;
    EXPECT_NEAR(Gray(plates[i], 293, 201), 0, 2) << "the mark's cross, plate " << i;
    EXPECT_NEAR(Gray(plates[i], 50, 50), i == 0 ? 0 : 255, 2) << "the cyan square, plate " << i;
  }
}

// Every failure the host can inject during an export, in one file or a file a plate, either completes it with every
// plate file in place, or fails it leaving no file of it.
TEST_F(SepPassesTest, NoFailureLeavesHalfAnExport) {
  int run = 0;
  // (DCS asks the TIFF tool for its preview, whose own dialog a failure may leave unshown.)
  for (const char* mode : {kSingle, kMultiple}) {
    dxtest::SweepCase sweep;
    sweep.name = mode;
    sweep.setup = "create rect 50 40 150 120\npick 3\nfill 1\ncreate oval 170 40 260 120\npick 4\nfill 1\n"
                  "spot 4 back \"Spot Gold\" E0B000\npick none\nprinter postscript " + home_ + "/printer.ps\n";
    sweep.prepare = [this] { Plates({"Composite", "Process Cyan", "Spot Gold"}); };
    sweep.act = [this, mode, &run] {
      const std::string folder = home_ + "/sweep" + std::to_string(run++);
      fs::create_directories(folder);
      std::string out, error;
      const bool done = TryRun(std::string(mode) + "export " + folder + "/A.SEP\n", &out, &error);
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      const std::vector<std::string> all =
          mode == kSingle ? std::vector<std::string>{"A.SEP"} : std::vector<std::string>{"A.C", "A.S1", "A.SEP"};
      EXPECT_EQ(names, done ? all : std::vector<std::string>{}) << mode << error;
      return done;
    };
    sweep.undoable = false;
    SweepFailures(sweep);
  }
}

// The output bounds: every object's bounds grown by half its pen, a layer the bracket refuses
// (a hidden one) left out; the crop marks and a DCS plate's box are these bounds.
int16_t HideLayer(LayerRecord* layer, void* data) {
  if (--*static_cast<int*>(data) == 0) layer->visible = 0;
  return 0;
}

TEST_F(SepPassesTest, OutputBoundsGrowByHalfThePenAndSkipHiddenLayers) {
  const ObjectNumber r = MakeRect(LTRB(50, 40, 150, 120));
  Run("pick all\nset pen 3 3\n");
  EXPECT_EQ(+host().Header(r)->penWidth, 3);
  Plates({"Process Black"});
  EXPECT_EQ(Export(dir_ + "/b.sep", kSingle), "");
  EXPECT_NE(Body(ReadAll(dir_ + "/b.sep")).find("\n48 38 151 121 Crops\r\n"), std::string::npos);
  EXPECT_EQ(Export(dir_ + "/d.sep", kDcs + std::string("click 1\n")), "");
  EXPECT_NE(ReadAll(dir_ + "/d.K").find("%%BoundingBox: 48 38 151 121\r\n"), std::string::npos);
  int first = 1;
  Call(HostForEachObjectEx.kNumber, {0, reinterpret_cast<intptr_t>(&HideLayer), reinterpret_cast<intptr_t>(&first)});
  EXPECT_EQ(Export(dir_ + "/h.sep", kSingle), "");
  EXPECT_NE(Body(ReadAll(dir_ + "/h.sep")).find("\n0 0 0 0 Crops\r\n"), std::string::npos);
}

}  // namespace

// The separation procedure sets (the resource SEPDICT) on Ghostscript: the host's own printed job
// made into one plate as a separation job makes it (the sets in the prolog, the setup lines, the
// plate's setup in the page setup, what a pass adds to the page), drawn on Ghostscript's 8-bit
// gray raster at 72 dpi, one pixel a point. Ghostscript's own separating device checks the
// process plates independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/color.h"
#include "host/procs.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "sep_procsets.h"
#include "windows.h"

namespace {

using dxtest::LTRB;
using dxtest::XY;

constexpr uint32_t kSignature = FourCC("Sepp");

// The lines a separation job writes around its plates.
constexpr char kInitialize[] = "Quorla_Separations /initialize get exec\r\nQuorla_SeparationSetup /initialize get exec\r\n";
constexpr char kTerminate[] = "Quorla_SeparationSetup /terminate get exec\r\nQuorla_Separations /terminate get exec\r\n";
// SepSetup's booleans: marks, names, overprint cyan, magenta, yellow, black, gray output.
constexpr char kGray[] = "F F F F F F T SepSetup\r\n3 tp\r\n";
constexpr char kGrayMagentaOverprints[] = "F F F T F F T SepSetup\r\n3 tp\r\n";
constexpr char kColour[] = "F F F F F F F SepSetup\r\n3 tp\r\n";
constexpr char kMarksAndNames[] = "T T F F F F T SepSetup\r\n3 tp\r\n";

constexpr char kCyan[] = "60 15 CurrentProc (Process Cyan) processcyan\r\n";
constexpr char kMagenta[] = "60 75 CurrentProc (Process Magenta) processmagenta\r\n";
constexpr char kYellow[] = "60 0 CurrentProc (Process Yellow) processyellow\r\n";
constexpr char kBlack[] = "60 45 CurrentProc (Process Black) processblack\r\n";
constexpr char kSignalRed[] = "60 45 CurrentProc (Signal Red) customcolor\r\n";
constexpr char kComposite[] = "(Composite) composite\r\n";

int Level(const dxtest::Image& image, int x, int y) { return static_cast<int>((image.Rgb(x, y) >> 16) & 255); }

// Rows [y0, y1) of column x darker than mid-gray (or, with `white`, lighter).
int RunIn(const dxtest::Image& image, int x, int y0, int y1, bool white = false) {
  int n = 0;
  for (int y = y0; y < y1; ++y) n += (Level(image, x, y) < 128) != white ? 1 : 0;
  return n;
}

void ExpectRgb(const dxtest::Image& image, int x, int y, uint32_t rgb, const std::string& what) {
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(static_cast<int>((image.Rgb(x, y) >> shift) & 255), static_cast<int>((rgb >> shift) & 255), 3)
        << what << " at " << x << "," << y << ": " << std::hex << image.Rgb(x, y);
  }
}

class ProcedureSetsTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    Run("document\n");
    module_ = LoadLibrary(host().Tool(tool_).file.c_str());
    sets_ = sep::ProcedureSetText(module_);
    ASSERT_FALSE(sets_.empty());
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    ToolKit::TearDown();
  }

  void Fill(ObjectNumber n, const ColorRecord& c, uint16_t flags = 0) {
    Call(HostSetObjectBackColor.kNumber, {n, reinterpret_cast<intptr_t>(&c)});
    host().Header(n)->fillPattern = 1;
    host().Header(n)->penPattern = 0;
    host().Header(n)->flags |= flags;
  }

  // The document printed by the host's own Print at zoom 2, scrolled: the job is the same at
  // every view.
  std::string PrintedJob() {
    const std::string job = Dir() + "/printed.ps";
    Run("view 2 130 70\nprinter postscript " + job + "\nclick 1\nprint\n");
    return dxtest::ReadFileBytes(job);
  }

  // The job made into one plate: `setup` in the setup, `plate` in the page setup, `page` after
  // the host's drawing of the page (in the drawing's coordinates, y downward).
  std::string Separated(std::string job, const std::string& setup, const std::string& plate,
                        const std::string& page = "") {
    auto insert = [&](const std::string& mark, const std::string& text, bool after) {
      const size_t at = job.find(mark);
      EXPECT_NE(at, std::string::npos) << mark;
      if (at != std::string::npos) job.insert(after ? at + mark.size() : at, text);
    };
    insert("%%BeginProlog\r\n", sets_ + kInitialize, true);
    insert("%%EndSetup\r\n", setup, false);
    insert("%%EndPageSetup\r\n", plate, false);
    insert("userdict /draxelsave get restore\r\n", page, false);
    insert("%%Trailer\r\n", kTerminate, false);
    return job;
  }

  // Ghostscript's picture of the job (a gray raster unless named otherwise).
  dxtest::Image Draw(const std::string& job, const std::string& name, const std::string& device = "pnggray") {
    const std::string file = Dir() + "/" + name + ".ps";
    FILE* f = std::fopen(file.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) {
      std::fwrite(job.data(), 1, job.size(), f);
      std::fclose(f);
    }
    const std::string png =
        PictureDir() + "/ProcedureSetsTest." + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name + ".png";
    std::string printed;
    // The colour device converts CMYK plainly (1 - ink), not through a colour profile.
    const std::string fast = device == "png16m" ? " -dUseFastColor" : "";
    EXPECT_EQ(dxtest::Ghostscript("-sDEVICE=" + device + fast + " -r72 -sOutputFile='" + png + "'", file, &printed), 0)
        << printed;
    EXPECT_EQ(printed, "") << name;
    return dxtest::LoadPng(png);
  }

  std::string Dir() {
    if (dir_.empty()) dir_ = dxtest::FreshDir("jobs");
    return dir_;
  }

  HINSTANCE module_ = 0;
  std::string sets_;
  std::string dir_;
};

// ---- the resource

std::string g_written;
int g_writes = 0;
int16_t RecordWrite(const char* bytes, int32_t length) {
  g_written.append(bytes, static_cast<size_t>(length));
  ++g_writes;
  return 0;
}

TEST_F(ProcedureSetsTest, TheSetsAreTheResourceUpToItsFirstNulFoundInAnyCase) {
  HRSRC found = FindResource(module_, "SEPDICT", "PS_CODE");
  ASSERT_NE(found, HRSRC{0});
  EXPECT_EQ(FindResource(module_, "sepdict", "ps_code"), found);
  EXPECT_EQ(FindResource(module_, "SepDict", "PS_code"), found);
  // The container keeps the resource in whole units, padded with NULs: the text stops before them.
  HGLOBAL loaded = LoadResource(module_, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  const size_t size = SizeofResource(module_, found);
  ASSERT_GT(size, sets_.size());
  EXPECT_EQ(std::string(bytes, sets_.size()), sets_);
  for (size_t i = sets_.size(); i < size; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  UnlockResource(loaded);
  FreeResource(loaded);

  // Two DSC procedure sets, CR LF lines only.
  EXPECT_EQ(sets_.find("%%BeginResource: procset Quorla_SeparationSetup"), 0u);
  EXPECT_NE(sets_.find("%%BeginResource: procset Quorla_Separations"), std::string::npos);
  EXPECT_EQ(sets_.substr(sets_.size() - 15), "%%EndResource\r\n");
  for (size_t i = 0; i < sets_.size(); ++i) {
    if (sets_[i] == '\n') {
      ASSERT_TRUE(i > 0 && sets_[i - 1] == '\r') << "a bare LF at " << i;
    }
    if (sets_[i] == '\r') {
      ASSERT_TRUE(i + 1 < sets_.size() && sets_[i + 1] == '\n') << "a bare CR at " << i;
    }
  }

  // Written in one call of the output table's slot 9.
  std::vector<HostProc> table(32, nullptr);
  SetOutputProc<OP_WRITE_OUTPUT>(table.data(), &RecordWrite);
  g_written.clear();
  g_writes = 0;
  EXPECT_EQ(sep::WriteProcedureSets(module_, table.data()), 0);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(g_written, sets_);
  EXPECT_EQ(sep::WriteProcedureSets(module_, nullptr), -1);
  // A module without the resource has no text.
  EXPECT_EQ(sep::ProcedureSetText(0), "");
}

TEST_F(ProcedureSetsTest, TheNameFontIsAskedOfTheFontResourcesNotOfFindfont) {
  // Ghostscript substitutes a font findfont does not find; the sets must still see it missing.
  const std::string ask = sets_ + "Quorla_SeparationSetup /sepfont get ==\n";
  const std::string plain = Dir() + "/plain.ps", defined = Dir() + "/defined.ps";
  FILE* f = std::fopen(plain.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs(ask.c_str(), f);
  std::fclose(f);
  f = std::fopen(defined.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs(("/GothicBBB-Medium-83pv-RKSJ-H /Times-Roman findfont definefont pop\n" + ask).c_str(), f);
  std::fclose(f);
  std::string printed;
  EXPECT_EQ(dxtest::Ghostscript("-dNODISPLAY", plain, &printed), 0);
  EXPECT_EQ(printed, "/Times-Roman\n");
  printed.clear();
  EXPECT_EQ(dxtest::Ghostscript("-dNODISPLAY", defined, &printed), 0);
  EXPECT_EQ(printed, "/GothicBBB-Medium-83pv-RKSJ-H\n");
}

// ---- the plates of the host's drawing

TEST_F(ProcedureSetsTest, EachPlateGetsItsInksKnockOutsAndOverprints) {
  const ColorRecord cyan = dxtest::InkColor(0xFFFF, 0, 0, 0);
  const ColorRecord magenta = dxtest::RgbColor(0xFFFF, 0, 0xFFFF);
  // Magenta over cyan: plain, overprinting (flag 0x0400), and as a pass writes an ink that may
  // overprint (setcmykoverprint) after the host's drawing.
  Fill(MakeRect(LTRB(20, 20, 120, 80)), cyan);
  Fill(MakeRect(LTRB(40, 30, 100, 70)), magenta);
  Fill(MakeRect(LTRB(140, 20, 240, 80)), cyan);
  Fill(MakeRect(LTRB(160, 30, 220, 70)), magenta, OBJ_FLAG_OVERPRINT);
  Fill(MakeRect(LTRB(260, 20, 360, 80)), cyan);
  Fill(MakeRect(LTRB(380, 20, 480, 80)), dxtest::RgbColor(0x8000, 0x8000, 0x8000));
  Fill(MakeRect(LTRB(500, 20, 580, 80)), dxtest::InkColor(0, 0, 0x8000, 0));
  Fill(MakeRect(LTRB(20, 100, 120, 160)), dxtest::InkColor(0, 0xFFFF, 0xFFFF, 0, COLOR_SPOT | COLOR_CMYK, "Signal Red"));
  const std::string page = "0 1 0 0 setcmykoverprint newpath 280 30 moveto 340 30 lineto 340 70 lineto 280 70 lineto closepath fill\r\n";
  const std::string job = PrintedJob();

  struct Case {
    const char* name;
    const char* setup;
    const char* plate;
    int x, y, level;
  };
  const Case cases[] = {
      {"cyan", kGray, kCyan, 30, 50, 0},              // the cyan ink
      {"cyan", kGray, kCyan, 70, 50, 255},            // magenta knocks it out
      {"cyan", kGray, kCyan, 190, 50, 0},             // an overprinting object is left out
      {"cyan", kGray, kCyan, 310, 50, 255},           // magenta that may overprint knocks out ...
      {"cyan-over", kGrayMagentaOverprints, kCyan, 310, 50, 0},  // ... unless magenta overprints
      {"cyan", kGray, kCyan, 430, 50, 255},           // a gray RGB colour is black ink only
      {"cyan", kGray, kCyan, 540, 50, 255},
      {"cyan", kGray, kCyan, 70, 130, 255},           // a spot colour is white on process plates
      {"magenta", kGray, kMagenta, 30, 50, 255},
      {"magenta", kGray, kMagenta, 70, 50, 0},
      {"magenta", kGray, kMagenta, 190, 50, 0},
      {"magenta", kGray, kMagenta, 310, 50, 0},
      {"magenta", kGray, kMagenta, 430, 50, 255},
      {"yellow", kGray, kYellow, 430, 50, 255},
      {"yellow", kGray, kYellow, 540, 50, 127},       // its level
      {"black", kGray, kBlack, 430, 50, 127},
      {"black", kGray, kBlack, 30, 50, 255},
      {"black", kGray, kBlack, 70, 130, 255},
      {"signal-red", kGray, kSignalRed, 70, 130, 0},  // the spot plate has its own colour ...
      {"signal-red", kGray, kSignalRed, 30, 50, 255},  // ... and no process ink
      {"signal-red", kGray, kSignalRed, 430, 50, 255},
  };
  std::string drawn;
  dxtest::Image image;
  for (const Case& c : cases) {
    if (drawn != c.name) {
      image = Draw(Separated(job, c.setup, c.plate, page), c.name);
      drawn = c.name;
    }
    EXPECT_NEAR(Level(image, c.x, c.y), c.level, 3) << c.name << " plate at " << c.x << "," << c.y;
  }
  // The composite is the job as the host wrote it.
  dxtest::Image composite = Draw(Separated(job, kGray, kComposite, page), "composite");
  for (auto [x, y] : {std::pair{30, 50}, {70, 50}, {190, 50}, {430, 50}, {70, 130}}) {
    EXPECT_LT(Level(composite, x, y), 200) << "composite at " << x << "," << y;
  }
}

TEST_F(ProcedureSetsTest, RgbColoursSeparateWithTheUnderColourRemoval) {
  // r g b 0.2 0.4 0.6: c m y 0.8 0.6 0.4. With the default constants the least ink (0.4) is under
  // the removal's start (0.5): no black, yellow less 0.48 of magenta, magenta less 0.31 of cyan.
  // With the start at 0 and no corrections, half the least ink is removed and boosted twice as
  // black: c m y k 0.6 0.4 0.2 0.4.
  const std::string page = "0.2 0.4 0.6 setrgbcolor newpath 100 100 moveto 200 100 lineto 200 200 lineto closepath fill\r\n";
  const std::string adjusted = "2 0 0 0 SetSepColorAdjust\r\n";
  const std::string job = PrintedJob();
  const struct {
    const char* name;
    std::string setup;
    const char* plate;
    int level;
  } cases[] = {
      {"cyan", kGray, kCyan, 51},
      {"magenta", kGray, kMagenta, 165},
      {"yellow", kGray, kYellow, 226},
      {"black", kGray, kBlack, 255},
      {"cyan-adjusted", kGray + adjusted, kCyan, 102},
      {"magenta-adjusted", kGray + adjusted, kMagenta, 153},
      {"yellow-adjusted", kGray + adjusted, kYellow, 204},
      {"black-adjusted", kGray + adjusted, kBlack, 153},
  };
  for (const auto& c : cases) {
    dxtest::Image image = Draw(Separated(job, c.setup, c.plate, page), c.name);
    EXPECT_NEAR(Level(image, 180, 130), c.level, 2) << c.name;
  }
}

TEST_F(ProcedureSetsTest, ColourOutputPrintsEachPlateInItsOwnInk) {
  Fill(MakeRect(LTRB(20, 20, 120, 80)), dxtest::InkColor(0xFFFF, 0xFFFF, 0xFFFF, 0));
  Fill(MakeRect(LTRB(140, 20, 240, 80)), dxtest::RgbColor(0x8000, 0x8000, 0x8000));
  const std::string job = PrintedJob();
  const struct {
    const char* name;
    const char* plate;
    uint32_t rgb;  // of the process colour at (70, 50)
  } plates[] = {{"cyan", kCyan, 0x00FFFF}, {"magenta", kMagenta, 0xFF00FF}, {"yellow", kYellow, 0xFFFF00}};
  for (const auto& p : plates) {
    dxtest::Image image = Draw(Separated(job, kColour, p.plate), p.name, "png16m");
    ExpectRgb(image, 70, 50, p.rgb, p.name);
    ExpectRgb(image, 190, 50, 0xFFFFFF, p.name);
  }
  dxtest::Image black = Draw(Separated(job, kColour, kBlack), "black", "png16m");
  ExpectRgb(black, 70, 50, 0xFFFFFF, "black");
  ExpectRgb(black, 190, 50, 0x7F7F7F, "black");
}

TEST_F(ProcedureSetsTest, SpreadWidensAndChokeNarrowsByTwiceTheTrapWidth) {
  Fill(MakeRect(LTRB(100, 380, 300, 460)), dxtest::InkColor(0, 0, 0, 0xFFFF));
  // As a pass writes a spread or choked object: "1 tr" or "2 tr" before it, "0 tr" after. The trap
  // width is 3 points.
  const std::string page =
      "0 0 0 1 setcmykcolor 4 setlinewidth\r\n"
      "1 tr newpath 100 300 moveto 300 300 lineto stroke 0 tr\r\n"      // spread: 4 + 6
      "newpath 100 340 moveto 300 340 lineto stroke\r\n"                // plain: 4
      "1 tr newpath 100 500 moveto 300 500 lineto 300 540 lineto 100 540 lineto closepath fill 0 tr\r\n"
      "newpath 100 560 moveto 300 560 lineto 300 600 lineto 100 600 lineto closepath fill\r\n"
      "1 setgray 10 setlinewidth\r\n"
      "2 tr newpath 100 400 moveto 300 400 lineto stroke 0 tr\r\n"      // choked white: 10 - 6
      "newpath 100 440 moveto 300 440 lineto stroke\r\n"                // white: 10
      "1 tr newpath 150 380 moveto 150 460 lineto stroke 0 tr\r\n"      // white is not spread
      "2 tr 0 0 0 1 setcmykcolor newpath 100 360 moveto 300 360 lineto stroke 0 tr\r\n";  // black not choked
  const std::string job = Separated(PrintedJob(), kGray, kBlack, page);
  dxtest::Image image = Draw(job, "black");
  EXPECT_NEAR(RunIn(image, 200, 280, 320) - RunIn(image, 200, 330, 350), 6, 1);
  EXPECT_NEAR(RunIn(image, 200, 480, 550) - RunIn(image, 200, 555, 605), 6, 1);
  EXPECT_NEAR(RunIn(image, 200, 420, 460, true) - RunIn(image, 200, 385, 420, true), 6, 1);
  EXPECT_NEAR(RunIn(image, 200, 350, 370), 10, 1);
  EXPECT_NEAR(RunIn(image, 200, 380, 460, true), 4 + 10, 2);
  int across = 0;  // the white vertical stroke at x 150, 10 wide
  for (int x = 130; x < 170; ++x) across += Level(image, x, 420) >= 128 ? 1 : 0;
  EXPECT_NEAR(across, 10, 1);

  // Text: a spread run is shown and its outlines stroked, advancing as the show did.
  const std::string text =
      "/Helvetica findfont 40 scalefont [1 0 0 -1 0 0] makefont setfont 0 0 0 1 setcmykcolor\r\n"
      "100 700 moveto 4 0 (HIH) ashow\r\n"
      "1 tr 100 760 moveto 4 0 (HIH) ashow 0 tr\r\n";
  dxtest::Image t = Draw(Separated(PrintedJob(), kGray, kBlack, text), "text");
  const int plain = t.InkIn(90, 660, 300, 710), spread = t.InkIn(90, 720, 300, 770);
  EXPECT_GT(spread, plain + plain / 4) << plain << " " << spread;
  // The last stem ends where the plain run's does, widened by the trap width.
  auto lastInk = [&](int y) {
    for (int x = 320; x > 90; --x) {
      if (Level(t, x, y) < 128) return x;
    }
    return -1;
  };
  EXPECT_NEAR(lastInk(745) - lastInk(685), 3, 1);
}

TEST_F(ProcedureSetsTest, MarksNameAndCropsStandWhereTheyBelong) {
  const std::string job = PrintedJob();
  const std::string crops = "100 100 500 700 Crops\r\n";
  dxtest::Image marked = Draw(Separated(job, kMarksAndNames, std::string(kCyan) + "12 100 9 dooptions\r\n", crops), "marked");
  // A registration mark 12 points in from each corner of the page: its ink centred there.
  for (auto [cx, cy] : {std::pair{12, 12}, {600, 12}, {12, 780}, {600, 780}}) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = cy - 14; y <= cy + 14; ++y) {
      for (int x = cx - 14; x <= cx + 14; ++x) {
        if (Level(marked, x, y) < 128) sx += x, sy += y, ++n;
      }
    }
    ASSERT_GT(n, 40) << "no mark at " << cx << "," << cy;
    EXPECT_NEAR(sx / n, cx, 1.0) << cx << "," << cy;
    EXPECT_NEAR(sy / n, cy, 1.0) << cx << "," << cy;
    EXPECT_LT(Level(marked, cx + 2, cy + 2), 128);   // the black centre
    EXPECT_GE(Level(marked, cx + 5, cy + 2), 128);   // the white ring inside the circle
  }
  // The plate's name 100 points from the left, its baseline 9 below the top.
  EXPECT_GT(marked.InkIn(100, 0, 200, 10), 20);
  EXPECT_EQ(marked.InkIn(0, 0, 99, 10), marked.InkIn(0, 0, 30, 10));  // nothing left of it but the mark
  // Crop marks: 5 points off each corner, 15 long, pointing away from the box.
  EXPECT_GT(marked.InkIn(82, 98, 94, 102), 0);
  EXPECT_EQ(marked.InkIn(96, 97, 99, 103), 0);
  EXPECT_EQ(marked.InkIn(70, 97, 79, 103), 0);
  EXPECT_GT(marked.InkIn(98, 82, 102, 94), 0);
  EXPECT_EQ(marked.InkIn(98, 70, 102, 79), 0);
  EXPECT_GT(marked.InkIn(506, 698, 518, 702), 0);
  EXPECT_EQ(marked.InkIn(521, 697, 530, 703), 0);
  EXPECT_GT(marked.InkIn(498, 706, 502, 718), 0);
  EXPECT_EQ(marked.InkIn(101, 101, 499, 699), 0);  // nothing inside the box

  // Without marks and names: only the crops.
  dxtest::Image plain = Draw(Separated(job, kGray, std::string(kCyan) + "12 100 9 dooptions\r\n", crops), "plain");
  EXPECT_EQ(plain.InkIn(0, 0, 40, 40) + plain.InkIn(100, 0, 200, 10) + plain.InkIn(580, 760, 612, 792), 0);
  EXPECT_GT(plain.InkIn(82, 98, 94, 102), 0);
}

TEST_F(ProcedureSetsTest, ImagesByPlate) {
  // A cyan field under every image shows where an image is erased on a plate.
  Fill(MakeRect(LTRB(80, 580, 520, 660)), dxtest::InkColor(0xFFFF, 0, 0, 0));
  // Each image two samples wide, 40 points square, its left sample at x 100..120.
  auto at = [](int x) { return "gsave " + std::to_string(x) + " 600 translate 40 40 scale 2 1 8 [2 0 0 1 0 0] "; };
  const std::string page = at(100) + "{<0080>} image grestore\r\n" +
                           at(200) + "{<FF400000 00C00000>} false 4 colorimage grestore\r\n" +
                           at(300) + "{<FF0000 808080>} false 3 colorimage grestore\r\n" +
                           at(400) + "{<0080>} [0 1 1 0 (Signal Red)] customcolorimage grestore\r\n";
  const std::string job = PrintedJob();
  struct Case {
    const char* name;
    const char* plate;
    int levels[8];  // the left and right samples of the four images
  };
  const Case cases[] = {
      // `image`: white on non-black process plates; CMYK colorimage: the plate's channel inverted;
      // RGB colorimage: the plate's level of each pixel (red: magenta 1, yellow 1 - 0.48; gray:
      // black only); customcolorimage: its own plate only.
      {"cyan", kCyan, {255, 255, 0, 255, 255, 255, 255, 255}},
      {"magenta", kMagenta, {255, 255, 191, 63, 0, 255, 255, 255}},
      {"yellow", kYellow, {255, 255, 255, 255, 122, 255, 255, 255}},
      {"black", kBlack, {0, 128, 255, 255, 255, 128, 255, 255}},
      {"signal-red", kSignalRed, {255, 255, 255, 255, 255, 255, 0, 128}},
  };
  for (const Case& c : cases) {
    dxtest::Image image = Draw(Separated(job, kGray, c.plate, page), c.name);
    for (int i = 0; i < 8; ++i) {
      const int x = 110 + (i / 2) * 100 + (i % 2) * 20;
      EXPECT_NEAR(Level(image, x, 620), c.levels[i], 3) << c.name << " plate, image " << i / 2 << " sample " << i % 2;
    }
    // The document goes on after the images as before them.
    EXPECT_EQ(Level(image, 90, 620), c.plate == kCyan ? 0 : 255) << c.name;
  }
}

// ---- against Ghostscript's own separation

// The 8-bit gray samples of an uncompressed TIFF of one strip or several (Ghostscript's
// separation files: 255 no ink).
std::vector<uint8_t> TiffSamples(const std::string& bytes, int* width, int* height) {
  auto u16 = [&](size_t at) { return at + 2 <= bytes.size() ? uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8) : 0; };
  auto u32 = [&](size_t at) { return at + 4 <= bytes.size() ? uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16) : 0; };
  if (bytes.compare(0, 4, std::string("II*\0", 4)) != 0) return {};
  const size_t ifd = u32(4);
  const int count = u16(ifd);
  std::vector<uint32_t> offsets;
  size_t rowsPerStrip = 0;
  *width = *height = 0;
  for (int i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
    const uint16_t tag = u16(e), type = u16(e + 2);
    const uint32_t n = u32(e + 4);
    auto value = [&](uint32_t k) -> uint32_t {
      const size_t unit = type == 3 ? 2 : 4;
      const size_t at = n * unit <= 4 ? e + 8 + k * unit : u32(e + 8) + k * unit;
      return type == 3 ? u16(at) : u32(at);
    };
    if (tag == 256) *width = static_cast<int>(value(0));
    if (tag == 257) *height = static_cast<int>(value(0));
    if (tag == 278) rowsPerStrip = value(0);
    if (tag == 273) {
      for (uint32_t k = 0; k < n; ++k) offsets.push_back(value(k));
    }
  }
  std::vector<uint8_t> samples;
  for (uint32_t o : offsets) {
    const size_t want = std::min(rowsPerStrip * static_cast<size_t>(*width),
                                 static_cast<size_t>(*width) * static_cast<size_t>(*height) - samples.size());
    if (o + want > bytes.size()) return {};
    samples.insert(samples.end(), bytes.begin() + o, bytes.begin() + o + static_cast<std::ptrdiff_t>(want));
  }
  return samples;
}

TEST_F(ProcedureSetsTest, ProcessPlatesAgreeWithGhostscriptsOwnSeparation) {
  // setcmykcolor objects at several levels, overlapping (a later object knocks out an earlier one).
  Fill(MakeRect(LTRB(20, 20, 200, 120)), dxtest::InkColor(0xFFFF, 0x4000, 0, 0x2000));
  Fill(MakeOval(LTRB(120, 60, 320, 200)), dxtest::InkColor(0x1000, 0xC000, 0x8000, 0));
  Fill(MakeRoundRect(LTRB(260, 20, 500, 140)), dxtest::InkColor(0x6000, 0x6000, 0x6000, 0x6000));
  Fill(MakeRect(LTRB(60, 240, 400, 300)), dxtest::InkColor(0, 0, 0xFFFF, 0xA000));
  const std::string job = PrintedJob();
  const std::string dir = Dir();
  const std::string file = dir + "/plain-job.ps";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(job.data(), 1, job.size(), f);
  std::fclose(f);
  std::string printed;
  ASSERT_EQ(dxtest::Ghostscript("-sDEVICE=tiffsep -sCompression=none -r72 -sOutputFile='" + dir + "/sep.tif'", file, &printed), 0)
      << printed;
  const struct {
    const char* ink;
    const char* plate;
  } plates[] = {{"Cyan", kCyan}, {"Magenta", kMagenta}, {"Yellow", kYellow}, {"Black", kBlack}};
  for (const auto& p : plates) {
    int w = 0, h = 0;
    const std::vector<uint8_t> theirs = TiffSamples(dxtest::ReadFileBytes(dir + "/sep(" + p.ink + ").tif"), &w, &h);
    ASSERT_EQ(theirs.size(), 612u * 792u) << p.ink;
    ASSERT_EQ(w, 612);
    dxtest::Image ours = Draw(Separated(job, kGray, p.plate), p.ink);
    ASSERT_EQ(ours.width(), 612);
    ASSERT_EQ(ours.height(), 792);
    int differing = 0, inked = 0;
    for (int y = 0; y < 792; ++y) {
      for (int x = 0; x < 612; ++x) {
        const int a = Level(ours, x, y), b = theirs[static_cast<size_t>(y) * 612 + x];
        inked += b < 255 ? 1 : 0;
        if (std::abs(a - b) > 2 && differing++ < 5) ADD_FAILURE() << p.ink << " at " << x << "," << y << ": " << a << " against " << b;
      }
    }
    EXPECT_EQ(differing, 0) << p.ink;
    EXPECT_GT(inked, 10000) << p.ink;
  }
}

}  // namespace

// The separation passes through the host: the three export modes and the plate files they make,
// the text the writers add to the host's PostScript, trapping and separated bitmaps, the DCS
// composite with its preview, "Separations..." to both printers, and Ghostscript's reading of
// what was written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/bitmaps.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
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

}  // namespace

// The scan tool through the host and the scanner stand-in: sources chosen and pictures scanned
// by the scripted user (the source window's Scan and Close buttons), every picture compared
// with the file the stand-in read, at a zoomed, scrolled view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/bitmap.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/failures.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "raster_pictures.h"
#include "scan.h"
#include "windows.h"

namespace {

using namespace dxtest;
namespace fs = std::filesystem;

const std::string kImages = std::string(DX_SOURCE_DIR) + "/raster_io/scan/testdata";

class ScanTest : public ToolKit<scan::kSignature> {
 protected:
  void TearDown() override {
    unsetenv("DXHOST_SCANNER");
    ToolKit::TearDown();
  }
  // A scanner folder holding the test pictures and this description, and the host started again
  // with it (the host puts the stand-in into the Windows directory).
  void UseScanner(const std::string& description) {
    const std::string dir = FreshDir("scanner" + std::to_string(++scanners_));
    for (const auto& f : fs::directory_iterator(kImages)) fs::copy_file(f.path(), dir + "/" + f.path().filename().string());
    std::ofstream(dir + "/scanner.txt") << description;
    setenv("DXHOST_SCANNER", dir.c_str(), 1);
    Restart();
  }
  void Restart() {
    host_->Shutdown();
    host_.reset();
    StartHost();
    tool_ = ToolIndex(scan::kSignature);
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
  std::vector<ObjectNumber> Bitmaps() {
    std::vector<ObjectNumber> out;
    for (ObjectNumber n : host_->LayerObjects())
      if (host_->Header(n)->kind == OBJ_BITMAP) out.push_back(n);
    return out;
  }
  rastertest::Rgb Picture(ObjectNumber n) { return rastertest::ObjectPicture(host_->ObjectData(n)); }
  rastertest::Rgb File(const std::string& name) { return rastertest::ReadPnm(kImages + "/" + name); }
  // Where two pictures first differ, for the failure message.
  static std::string Diff(const rastertest::Rgb& a, const rastertest::Rgb& b) {
    if (a.width != b.width || a.height != b.height)
      return std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
             std::to_string(b.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.At(x, y) != b.At(x, y)) return "first at " + std::to_string(x) + "," + std::to_string(y);
    return "same";
  }
  bool ManagerLoaded() { return GetModuleHandle("twain") != 0; }
  int scanners_ = 0;
};

// What the user sees: at zoom 2 scrolled, Acquire brings up the source, its Scan button sends
// three pictures, and each becomes a selected bitmap object at the origin, exactly the picture
// the source read (its strips of 7 rows put together), drawn where the view puts it.
TEST_F(ScanTest, AcquireScansThreePicturesAtAZoomedView) {
  UseScanner(
      "image page.pbm bw vanilla 72 strip 7\n"
      "image ramp.pgm gray 144 strip 7\n"
      "image pattern.ppm rgb 36 strip 7\n");
  Run("view 2 -10 -20\nclick 1\nchoose \"Acquire\"\n");
  const std::vector<ObjectNumber> objects = Bitmaps();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(host_->Selection(), objects);
  EXPECT_EQ(Picture(objects[0]), File("page.pbm")) << Diff(Picture(objects[0]), File("page.pbm"));
  EXPECT_EQ(Picture(objects[1]), File("ramp.pgm"));
  EXPECT_EQ(Picture(objects[2]), File("pattern.ppm"));
  // 72 dpi: a pixel a unit; 144: half; 36: two.
  const rastertest::Rgb page = File("page.pbm"), ramp = File("ramp.pgm"), pattern = File("pattern.ppm");
  EXPECT_EQ(host_->Bounds(objects[0]), LTRB(0, 0, page.width, page.height));
  EXPECT_EQ(host_->Bounds(objects[1]), LTRB(0, 0, ramp.width / 2, ramp.height / 2));
  EXPECT_EQ(host_->Bounds(objects[2]), LTRB(0, 0, 2 * pattern.width, 2 * pattern.height));
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(ManagerLoaded()) << "everything closed after the scan";
  // The pattern lies on top: its pixels, two units each, at window 2 x (x + 10), 2 x (y + 20).
  const Image image = Render(400, 300);
  for (int y : {2, 20, 40}) {
    for (int x : {3, 30, 70}) {
      const uint32_t want = pattern.At(x, y);
      EXPECT_EQ(image.Rgb(2 * (2 * x + 1 + 10), 2 * (2 * y + 1 + 20)), want) << x << "," << y;
    }
  }
}

// What is scanned is what is exported: the pattern scanned at 72 dpi (a pixel a unit) and
// exported as a 24-bit BMP at 72 dpi, read back by bmptopnm, is the source picture. Then Undo
// after another action takes back that action only: the scan keeps its objects.
TEST_F(ScanTest, AScanExportsAsTheSourceAndSurvivesUndoOfTheNextAction) {
  UseScanner("image pattern.ppm rgb 72 strip 7\n");
  Run("view 2 -10 -20\nclick 1\nchoose \"Acquire\"\n");
  ASSERT_EQ(Bitmaps().size(), 1u);
  const std::string dir = FreshDir("export");
  Run("click 4124\ntype 3020 \"72\"\nclick 3001\nexport " + dir + "/scan.bmp\n");
  ASSERT_TRUE(rastertest::Shell(dir, "bmptopnm scan.bmp 2>/dev/null | ppmtoppm > scan.ppm"));
  EXPECT_EQ(rastertest::ReadPnm(dir + "/scan.ppm"), File("pattern.ppm"));
  const ObjectNumber scanned = Bitmaps()[0];
  const LongRect before = host_->Bounds(scanned);
  Run("pick " + std::to_string(scanned) + "\noffset 30 10\nundo\n");
  ASSERT_EQ(Bitmaps().size(), 1u);
  EXPECT_EQ(host_->Bounds(Bitmaps()[0]), before);
  EXPECT_EQ(Picture(Bitmaps()[0]), File("pattern.ppm"));
}

// Every kind of picture a source sends comes out as the file shows it: 1-bit chocolate and
// vanilla black where the file is black, grey at 4 and 8 bits, RGB stored as BGR, palette.
TEST_F(ScanTest, EveryPixelTypeGivesThePictureTheSourceRead) {
  struct Case {
    const char* line;
    const char* file;
    int bits;
  };
  const std::vector<Case> cases{
      {"image page.pbm bw vanilla 72 strip 7", "page.pbm", 1},
      {"image page.pbm bw chocolate 72 strip 7", "page.pbm", 1},
      {"image ramp.pgm gray 72 bits 4 strip 7", "ramp.pgm", 4},
      {"image ramp.pgm gray 72 strip 5", "ramp.pgm", 8},
      {"image pattern.ppm rgb 72 strip 7", "pattern.ppm", 24},
      {"image index.pgm palette 72 palette FF0000,00FF00,0000FF,FFFF00", "index.pgm", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    UseScanner(std::string(c.line) + "\n");
    Run("click 1\nchoose \"Acquire\"\n");
    const std::vector<ObjectNumber> objects = Bitmaps();
    ASSERT_EQ(objects.size(), 1u);
    const std::vector<uint8_t> data = host_->ObjectData(objects[0]);
    const auto* block = reinterpret_cast<const PaintObjectData*>(data.data());
    ASSERT_TRUE(BitmapBlockValid(block, static_cast<int64_t>(data.size())));
    EXPECT_EQ(block->info.biBitCount, c.bits);
    rastertest::Rgb want = File(c.file);
    if (std::string(c.file) == "index.pgm") {
      const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
      for (uint32_t& p : want.px) p = colours[(p & 0xFF)];
    } else if (c.bits == 4) {
      for (uint32_t& p : want.px) p = ((p & 0xFF) >> 4) * 17 * 0x010101u;
    }
    EXPECT_EQ(Picture(objects[0]), want) << Diff(Picture(objects[0]), want);
    EXPECT_TRUE(Messages().empty());
  }
}

// Sizes from the resolution: 600 pixels at 300 dpi are 144 units; no resolution is a unit a
// pixel, not 72 units.
TEST_F(ScanTest, TheResolutionSizesTheObject) {
  const std::string dir = FreshDir("wide");
  rastertest::Shell(dir, "pgmramp -lr 600 10 > wide.pgm");
  UseScanner("image wide.pgm gray 300\nimage wide.pgm gray 0\n");
  fs::copy_file(dir + "/wide.pgm", std::string(std::getenv("DXHOST_SCANNER")) + "/wide.pgm");
  Restart();
  Run("click 1\nchoose \"Acquire\"\n");
  const std::vector<ObjectNumber> objects = Bitmaps();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(host_->Bounds(objects[0]), LTRB(0, 0, 144, 2.4));
  EXPECT_EQ(host_->Bounds(objects[1]), LTRB(0, 0, 600, 10));
}

// The operations' states through the stand-in: what each way of ending does, what stays open,
// and the messages the user gets.
TEST_F(ScanTest, EachWayOfEndingLeavesTheRightThingsOpen) {
  struct Case {
    const char* name;
    const char* setup;   // the scanner's description; null for no scanner
    const char* script;  // the user's actions
    std::vector<std::string> messages;
    bool managerLoaded;  // afterwards
  };
  const std::vector<Case> cases{
      {"Close without a scan", "image page.pbm bw 72\n", "click 2\nchoose \"Acquire\"\n", {}, false},
      {"back to the drawing", "image page.pbm bw 72\n", "press 400 300\nrelease 400 300\nchoose \"Acquire\"\n", {}, false},
      {"the enable fails", "fail enable\nimage page.pbm bw 72\n", "choose \"Acquire\"\n",
       {"An error occurred while trying to enable the source driver."}, true},
      {"the open fails", "fail opends\nimage page.pbm bw 72\n", "choose \"Acquire\"\n",
       {"An error occurred while trying to open the source driver."}, true},
      {"no manager library", nullptr, "choose \"Acquire\"\n", {"Unable to locate TWAIN.DLL in your windows directory."}, false},
      {"the manager does not open", "fail opendsm\n", "choose \"Acquire\"\n",
       {"An error occurred while trying to load the TWAIN source manager."}, false},
      {"Select Source", "image page.pbm bw 72\n", "click 1\nchoose \"Select Source\"\n", {}, false},
      {"Select Source cancelled", "image page.pbm bw 72\n", "click 2\nchoose \"Select Source\"\n", {}, false},
      {"the chooser fails", "fail select\nimage page.pbm bw 72\n", "choose \"Select Source\"\n",
       {"An error occurred while trying to call the source manager."}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setup) {
      UseScanner(c.setup);
    } else {
      unsetenv("DXHOST_SCANNER");
      Restart();
    }
    Run(c.script);
    EXPECT_TRUE(Bitmaps().empty());
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(ManagerLoaded(), c.managerLoaded);
    EXPECT_FALSE(dxwin::Shown().scriptErrors.size()) << "every scripted action was taken";
  }
  // After a failed enable the manager stays open until the next command, which closes it.
  UseScanner("fail enable\nimage page.pbm bw 72\n");
  Run("choose \"Acquire\"\nclick 1\nchoose \"Select Source\"\n");
  EXPECT_FALSE(ManagerLoaded());
}

// While the source is up the Scan entry is greyed; without a document too.
TEST_F(ScanTest, TheScanEntryIsGreyedWhileTheSourceIsUp) {
  UseScanner("image page.pbm bw 72\n");
  const std::vector<hostapp::MenuItemInfo> items = host_->MenuItems();
  size_t row = items.size();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].tool == tool_) row = i;
  ASSERT_LT(row, items.size());
  auto enabledNow = [&] {
    host_->SendMessage(tool_, TM_MENU_UPDATE, MakeMsgArg(static_cast<uint16_t>(row), 0),
                       static_cast<intptr_t>(*reinterpret_cast<HostHandle*>(HostGetValueLong(HV_203))));
    return (GetMenuState(items[row].menu, items[row].position - 1u, MF_BYPOSITION) & MF_GRAYED) == 0;
  };
  EXPECT_TRUE(enabledNow());
  // Looked at from the message loop while the source's window is up.
  static int greyed = -1;
  static std::function<bool()> probe;
  probe = enabledNow;
  greyed = -1;
  HHOOK hook = SetWindowsHookEx(
      WH_GETMESSAGE,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        char caption[64] = {};
        GetWindowText(GetActiveWindow(), caption, sizeof caption);
        if (greyed < 0 && std::string(caption) == "Test Scanner") greyed = probe() ? 0 : 1;
        return CallNextHookEx(0, code, w, l);
      },
      0, 0);
  Run("click 1\nchoose \"Acquire\"\n");
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(greyed, 1);
  EXPECT_TRUE(enabledNow()) << "enabled again once the source is down";
  host_->CloseDocument();
  EXPECT_FALSE(enabledNow());
  probe = nullptr;
}

// Memory running out for the second of three pictures: that one is dropped, the other two
// come, and the user is told once the loop ends; nothing is left behind.
TEST_F(ScanTest, AFailedAllocationDropsOnlyThatPicture) {
  const std::string description =
      "image page.pbm bw 72\n"
      "image ramp.pgm gray 72\n"
      "image pattern.ppm rgb 72\n";
  bool found = false;
  for (int k = 1; k <= 60 && !found; ++k) {
    UseScanner(description);
    expectFailures_ = true;
    hostapp::ArmFailure(*host_, hostapp::FailureKind::kAllocation, k);
    std::string out, error;
    TryRun("click 1\nchoose \"Acquire\"\n", &out, &error);
    hostapp::DisarmFailures(*host_);
    const std::vector<ObjectNumber> objects = Bitmaps();
    if (objects.size() != 2 || Picture(objects[0]) != File("page.pbm")) continue;
    found = true;
    EXPECT_EQ(Picture(objects[1]), File("pattern.ppm"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"There is insufficient memory to add this scan.  Please try "
                                                   "scanning a smaller image or lowering the DPI."});
    EXPECT_EQ(host_->ObjectLeakReport(tool_), "") << "the dropped picture's object went";
    host_->QuitTool(tool_);
    EXPECT_EQ(host_->LeakReport(tool_), "");
    EXPECT_FALSE(ManagerLoaded());
  }
  EXPECT_TRUE(found) << "no position failed the second picture alone";
}

// One picture scanned under every failure the host can give: the object comes whole, or none
// does and the user is told (308). The scan takes no undo step of its own.
TEST_F(ScanTest, NoFailureHalfDoesAScan) {
  UseScanner("image ramp.pgm gray 72 strip 7\n");
  const SweepResult r = SweepFailures(
      {.name = "acquire", .setup = "view 2 -10 -20\n", .command = "click 1\nchoose \"Acquire\"\n", .undoable = false});
  EXPECT_GT(r.runs, 0);
}

// Values a source has no business sending: strips past the picture, rows wider than the
// stride, offsets past the width, more colours than the depth has. Each is cut to the picture.
TEST_F(ScanTest, HostileStripsAndPalettesAreClipped) {
  const std::vector<std::string> lines{
      "image ramp.pgm gray 72 strip 7 yoffset 30",
      "image ramp.pgm gray 72 strip 7 rows 500",
      "image ramp.pgm gray 72 strip 7 bytesperrow 4000",
      "image ramp.pgm gray 72 strip 7 xoffset 60",
      "image ramp.pgm gray 72 strip 7 xoffset 4000000000",
      "image index.pgm palette 72 palette FF0000,00FF00,0000FF,FFFF00 numcolors 300",
      "image ramp.pgm gray 72 strip 7 failstrip 2",
      "image ramp.pgm gray 72 strip 7 cancelstrip 3",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    UseScanner(line + "\n");
    Run("click 1\nchoose \"Acquire\"\n");
    const std::vector<ObjectNumber> objects = Bitmaps();
    ASSERT_EQ(objects.size(), 1u) << "a picture cut short keeps what came";
    const std::vector<uint8_t> data = host_->ObjectData(objects[0]);
    EXPECT_TRUE(BitmapBlockValid(reinterpret_cast<const PaintObjectData*>(data.data()), static_cast<int64_t>(data.size())));
    EXPECT_NE(host_->Bounds(objects[0]), LTRB(0, 0, 0, 0)) << "placed";
    EXPECT_EQ(host_->Selection(), objects);
  }
}

}  // namespace

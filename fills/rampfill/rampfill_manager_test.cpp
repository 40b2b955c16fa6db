// The Gradient Fill Manager and Save Setting dialogs through the scripted user, and the gradient
// palette: its cells, its swatch cache and the settings kept around it, 1055's match.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gradient_apply.h"
#include "gradient_objects.h"
#include "gradient_palette.h"
#include "gradient_record.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/values.h"
#include "dxwin/gdi_record.h"
#include "hostapp/popups.h"
#include "hostapp/testing/kit.h"
#include "test_records.h"

namespace {

using namespace rampfill;
using namespace rampfill_test;
using dxtest::LTRB;

class GradientManagerTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    Current() = Settings{};
    dxwin::ClearShown();
  }
  void Save(const char* name, const GradientRecord& r, int32_t size = sizeof(GradientRecord)) {
    HostHandle h = HostAllocHandle(size, kHandleZeroed);
    std::memcpy(HostLockHandle(h), &r, static_cast<size_t>(std::min<int32_t>(size, sizeof r)));
    uint8_t p[64] = {static_cast<uint8_t>(std::strlen(name))};
    std::memcpy(p + 1, name, p[0]);
    ASSERT_EQ(HostNamedListPut(kSignature, kSavedList, h, 0, p), 0);
    HostNamedListFree(h);
  }
  int16_t Count() { return HostNamedListCount(kSignature, kSavedList); }
  dxwin::DialogRecord Manage(const std::string& actions) { return OpenDialog(tool_, actions); }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) {
    static dxwin::ControlRecord none;
    for (const auto& c : d.controls) {
      if (c.id == id) return c;
    }
    return none;
  }
  // The layout words the installed pop-up (control 10) answers: {cells, columns, rows}.
  std::array<int16_t, 3> Layout() {
    PaletteProc proc = hostapp::InstalledPopup(host(), 10);
    EXPECT_NE(proc, nullptr);
    int16_t w[8] = {};
    if (proc) proc(hostapp::PopupButton(host(), 10), 1034, 0, reinterpret_cast<intptr_t>(w));
    return {w[1], w[2], w[3]};
  }
};

TEST_F(GradientManagerTest, SavedGradientsSetEveryListAndAreReloaded) {
  GradientRecord inks = MakeRecord(kCircular, Rgb(65535, 0, 0), Rgb(0, 0, 0));
  const uint16_t ink[4] = {0, 65535, 0, 0};
  HostColorOp141(ink, &inks.end);
  inks.centre = kMousePoint;
  inks.rate = kAccelerating;
  Save("Warm", MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(65535, 65535, 0)));
  Save("Inks", inks);

  dxwin::DialogRecord d = Manage("select 105 1\nclick 2");
  EXPECT_EQ(d.caption, "Gradient Fill Manager");
  EXPECT_EQ(Control(d, 105).items, (std::vector<std::string>{"Warm", "Inks"}));
  EXPECT_EQ(Control(d, 101).selection, kCircular - 1);
  EXPECT_EQ(Control(d, 103).selection, kMousePoint - 1);
  EXPECT_EQ(Control(d, 104).selection, kAccelerating - 1);
  // The CMYK end colour relabels the second mode; the selection stays.
  EXPECT_EQ(Control(d, 102).items, (std::vector<std::string>{"Palette Colors", "CMYK Colors"}));
  EXPECT_EQ(Control(d, 102).selection, kRgbColors - 1);
  EXPECT_EQ(Control(d, 110).text, "Red");

  // Chosen again after a change, the saved gradient is loaded again.
  d = Manage("select 105 0\nselect 101 6\nselect 105 0\nclick 2");
  EXPECT_EQ(Control(d, 101).selection, kTopBottom - 1);
  EXPECT_EQ(Control(d, 102).items[1], "RGB Colors");
  EXPECT_EQ(Control(d, 112).text, "Yellow");

  // OK and Cancel both close the help.
  size_t quits = 0;
  for (const dxwin::HelpRecord& h : dxwin::Shown().help) quits += h.command == HELP_QUIT;
  EXPECT_EQ(quits, 2u);
  Manage("click 1");
  quits = 0;
  for (const dxwin::HelpRecord& h : dxwin::Shown().help) quits += h.command == HELP_QUIT;
  EXPECT_EQ(quits, 3u);
}

// The colour buttons offer the document's colours as they are now: a colour the document gained
// (an ink colour) and one it renamed. The choice, name and inks with it, is the end colour, and
// the dialog hears of it: the colour is rebuilt from its inks and the second mode relabelled.
TEST_F(GradientManagerTest, TheColourButtonsOfferTheDocumentsColours) {
  ColorSet* set = HostGetColorSet();
  ASSERT_NE(set, nullptr);
  const int32_t before = set->count;
  ColorRecord sea{};
  sea.flags = COLOR_CMYK;
  sea.cyan = 65535;
  sea.black = 32768;
  sea.nameLength = 8;
  std::memcpy(sea.name, "Deep Sea", 8);
  ASSERT_EQ(HostAppendColor(&sea, set, -1, 1), 1);
  const uint8_t scarlet[] = "\x07Scarlet";
  HostRenameColor(set, 2, scarlet);  // the third colour, red

  // The choice is saved with the gradient (the tool's own settings live in its module).
  dxwin::DialogRecord d =
      Manage("click 112\nmenu " + std::to_string(before + 1) + "\nclick 106\ntype 102 \"Sea\"\nclick 1\nclick 1");
  ASSERT_FALSE(dxwin::Shown().menus.empty());
  const std::vector<std::string>& offered = dxwin::Shown().menus.back().items;
  ASSERT_EQ(offered.size(), static_cast<size_t>(before + 1));
  EXPECT_EQ(offered[0], "Black=1");
  EXPECT_EQ(offered[2], "Scarlet=3");
  EXPECT_EQ(offered.back(), "Deep Sea=" + std::to_string(before + 1));
  EXPECT_EQ(Control(d, 110).text, "Scarlet") << "the start colour, unnamed, by its light";
  EXPECT_EQ(Control(d, 112).text, "Deep Sea");
  EXPECT_EQ(Control(d, 102).items[1], "CMYK Colors");
  EXPECT_EQ(Control(d, 102).selection, kRgbColors - 1);
  std::string error;
  EXPECT_TRUE(dxwin::WritePng(d.picture, dxtest::HostKit::PictureDir() + "/gradient-manager-colours.png", &error)) << error;
  ASSERT_EQ(Count(), 1);
  HostHandle item = HostNamedListGet(kSignature, kSavedList, 1);
  GradientRecord r;
  std::memcpy(&r, HostLockHandle(item), sizeof r);
  HostNamedListFree(item);
  EXPECT_TRUE(r.end.flags & COLOR_CMYK);
  EXPECT_EQ(r.end.cyan, 65535);
  EXPECT_EQ(r.end.black, 32768);
  EXPECT_EQ(r.end.red, 0) << "rebuilt from the inks";
  EXPECT_GT(r.end.blue, 20000);
  EXPECT_EQ(std::string(r.end.name, r.end.nameLength), "Deep Sea");
}

TEST_F(GradientManagerTest, StepsAreHeldToTheirRange) {
  for (auto [typed, shown] : {std::pair{"5", "10"}, std::pair{"300", "255"}, std::pair{"40", "40"}}) {
    dxwin::DialogRecord d = Manage(std::string("type 120 \"") + typed + "\"\nclick 1");
    EXPECT_EQ(Control(d, 120).text, shown) << typed;
  }
}

TEST_F(GradientManagerTest, SaveReplaceAndDeleteKeepTheSettings) {
  Save("Warm", MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(65535, 65535, 0)));
  // A new name: saved with the settings shown (the first time's red to blue, Rectangular here).
  Manage("select 101 6\nclick 106\ntype 102 \"Box\"\nclick 1\nclick 1");
  ASSERT_EQ(Count(), 2);
  // The same name again, No: the old item stays, nothing is added.
  Manage("select 101 4\nclick 106\ntype 102 \"Box\"\nclick 1\nanswer no\nclick 1");
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "Replace Setting");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "Replace Box?");
  EXPECT_EQ(Count(), 2);
  HostHandle box = HostNamedListGet(kSignature, kSavedList, 2);
  GradientRecord r;
  std::memcpy(&r, HostLockHandle(box), sizeof r);
  HostNamedListFree(box);
  EXPECT_EQ(r.method, kRectangular) << "the old item";
  EXPECT_EQ(r.usingMode, kRgbColors);

  // Mended: the settings survive the swatches made again after a Save or a Delete (they load
  // every saved gradient in turn). Delete "Warm" while Circular is shown: the last saved
  // gradient (Rectangular) must not take the settings' place.
  dxwin::DialogRecord d = Manage("select 105 0\nselect 101 4\nclick 107\nanswer yes\nclick 1");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "Delete Warm?");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Control(d, 101).selection, kCircular - 1);
  d = Manage("click 2");
  EXPECT_EQ(Control(d, 101).selection, kCircular - 1) << "the manager's last settings";

  // Deleting the last one: an empty list and a palette of its first cell alone.
  d = Manage("select 105 0\nclick 107\nanswer yes\nclick 2");
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(Control(d, 105).items.empty());
  EXPECT_EQ(Layout(), (std::array<int16_t, 3>{1, 1, 1}));
}

TEST_F(GradientManagerTest, PaletteCellsCacheAndMatch) {
  Save("A", MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  Save("B", MakeRecord(kCircular, Rgb(0, 65535, 0), Rgb(65535, 65535, 0)));
  EXPECT_EQ(Layout(), (std::array<int16_t, 3>{3, 3, 1}));
  std::string out, error;
  EXPECT_FALSE(TryRun("popup 10 4\n", &out, &error));
  EXPECT_NE(error.find("3 cells"), std::string::npos) << error;
  Save("C", MakeRecord(kLeftRight, Rgb(0, 0, 0), Rgb(65535, 65535, 65535)));
  Save("D", MakeRecord(kRectangular, Rgb(0, 0, 0), Rgb(65535, 0, 0)));
  EXPECT_EQ(Layout(), (std::array<int16_t, 3>{5, 3, 2}));
  // The pop-up as the user sees it: "No Gradient", then each swatch with its name.
  Run("pick none\npopup 10 3\n");
  const dxwin::Picture popup = hostapp::LastPopupPicture(host());
  EXPECT_TRUE(dxwin::WritePng(popup, dxtest::HostKit::PictureDir() + "/gradient-popup.png", &error)) << error;
  Save("E", MakeRecord(kRectangular, Rgb(0, 0, 0), Rgb(65535, 0, 0)), 20);  // shorter than a record

  // The cache in this process: made when missing, again when host value 293 or 59 changed.
  Current().method = kShape;
  EnsureSwatches(kSavedList, false);
  const int built = SwatchBuilds();
  EnsureSwatches(kSavedList, false);
  EXPECT_EQ(SwatchBuilds(), built);
  HostSetValueByte(HV_293, static_cast<uint8_t>(HostGetValueByte(HV_293) + 8));
  EnsureSwatches(kSavedList, false);
  EXPECT_EQ(SwatchBuilds(), built + 1);
  int32_t window = 0;
  HostGetSetValue(HV_59, &window, kValueGet);
  window += 0x10001;
  HostGetSetValue(HV_59, &window, kValueSet);
  EnsureSwatches(kSavedList, false);
  EXPECT_EQ(SwatchBuilds(), built + 2);
  EXPECT_EQ(Current().method, kShape) << "the settings are kept around every build";
  ReleaseSwatches();

  // 1055: the cell of the selected object's gradient.
  int16_t rect = MakeRect(LTRB(0, 0, 40, 30));
  int16_t f = SetUpFillObject(rect);
  ASSERT_TRUE(WriteFillRecord(f, rect, MakeRecord(kCircular, Rgb(0, 65535, 0), Rgb(65535, 65535, 0))));
  Pick({rect});
  PaletteProc proc = hostapp::InstalledPopup(host(), 10);
  int16_t cell = 0;
  EXPECT_EQ(proc(hostapp::PopupButton(host(), 10), 1055, 1, reinterpret_cast<intptr_t>(&cell)), 1);
  EXPECT_EQ(cell, 3);
  EXPECT_EQ(HostSendPopupValue(hostapp::PopupButton(host(), 10), 1, 0), 3);
  EXPECT_EQ(proc(0, 1055, 1, reinterpret_cast<intptr_t>(&cell)), 0);
  EXPECT_EQ(cell, 1);
}

// With a selection the manager shows its gradient and OK applies the settings to it; a locked
// object in the selection keeps the manager closed.
TEST_F(GradientManagerTest, TheManagerOverASelection) {
  Save("Rings", MakeRecord(kCircular, Rgb(0, 65535, 0), Rgb(65535, 65535, 0)));
  int16_t rect = MakeRect(LTRB(0, 0, 40, 30)), oval = MakeOval(LTRB(50, 0, 90, 30));
  int16_t f = SetUpFillObject(rect);
  ASSERT_TRUE(WriteFillRecord(f, rect, MakeRecord(kCircular, Rgb(0, 65535, 0), Rgb(65535, 65535, 0))));
  Pick({rect, oval});
  dxwin::DialogRecord d = Manage("select 101 2\nclick 1");
  EXPECT_EQ(Control(d, 105).selection, 0) << "the saved gradient it matches";
  for (int16_t o : {rect, oval}) {
    std::optional<GradientRecord> r = FillRecord(GradientFillOf(o));
    ASSERT_TRUE(r) << o;
    EXPECT_EQ(r->method, kLeftRight) << o;
    EXPECT_EQ(r->end.red, 65535) << "the colours shown: " << o;
  }
  const size_t shown = dxwin::Shown().dialogsTotal;
  Run("lock " + std::to_string(oval) + "\n");
  Pick({rect, oval});
  Send(tool_, TM_OPEN_MANAGER);
  EXPECT_EQ(dxwin::Shown().dialogsTotal, shown);
}

}  // namespace

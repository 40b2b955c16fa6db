// The preferences as the host drives them: every control against its host value both ways, the
// pages, Revert and Cancel, and the values acting in the host through dxhost scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_testing.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "hostapp/workspace.h"
#include "windows.h"

namespace optdesk {
namespace {

class OptdeskTest : public dxtest::ToolKit<FourCC("Pref")> {
 protected:
  dxwin::DialogRecord RunDialog(const std::string& script) {
    dxwin::ClearShown();
    QueueUser(script);
    return dxws::testing::ChooseAndRecord(*host_, "Preferences...");
  }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) { return dxws::testing::Control(d, id); }
};

TEST_F(OptdeskTest, MenuItemAndPages) {
  ExpectDescriptor(tool_, 0, 0x00040000, 2);
  std::vector<hostapp::MenuItemInfo> items = host_->MenuItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Preferences...");
  dxwin::DialogRecord d = RunDialog("click 2");
  EXPECT_EQ(d.caption, "Preferences");
  EXPECT_EQ(Control(d, 5).items.size(), 10u);
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(d.picture, PictureDir() + "/OptdeskTest.MenuItemAndPages.png", &error)) << error;
}

// Each check box against its value or bit, both ways; the other bits of a shared byte survive.
TEST_F(OptdeskTest, CheckBoxesFollowTheirBits) {
  struct Case {
    int row, id, selector;
    uint8_t bit;  // 0: the whole 16-bit value
    bool inverted;
  };
  const Case cases[] = {
      {0, 201, HV_230, 0x08, false}, {0, 202, HV_230, 0x10, false}, {0, 203, HV_230, 0x20, false},
      {7, 906, HV_230, 0x02, false}, {9, 1101, HV_230, 0x01, false}, {9, 1102, HV_230, 0x40, false},
      {5, 703, HV_242, 0x04, true},  {5, 704, HV_242, 0x01, true},  {5, 705, HV_293, 0x10, true},
      {5, 706, HV_293, 0x20, false}, {5, 701, HV_126, 0, false},    {5, 702, HV_136, 0, false},
      {8, 1002, HV_128, 0, false},   {8, 1004, HV_223, 0, false},
  };
  for (const Case& c : cases) {
    for (bool set : {false, true}) {
      const std::string what = std::to_string(c.id) + (set ? " set" : " clear");
      const int64_t stored = c.bit ? (set ? 0xFF : 0xFF & ~c.bit) : (set ? 1 : 0);
      host_->SetValueInt(c.selector, stored);
      const bool shown = set != c.inverted;
      // Shown as stored; toggled and confirmed, only its own bit changes.
      dxwin::DialogRecord d = RunDialog("select 5 " + std::to_string(c.row) + "\ncheck " + std::to_string(c.id) + " " +
                                        std::to_string(shown ? 0 : 1) + "\nclick 1");
      EXPECT_EQ(Control(d, c.id).check, shown ? 0 : 1) << what;
      const int64_t expected = c.bit ? (stored ^ c.bit) : (set ? 0 : 1);
      auto now = [&] { return host_->GetValueInt(c.selector) & (c.bit ? 0xFF : 0xFFFF); };  // bytes read sign-extended
      EXPECT_EQ(now(), expected) << what;
      // Shown again as it is now, and written back unchanged.
      d = RunDialog("click 1");
      EXPECT_EQ(Control(d, c.id).check, shown ? 0 : 1) << what;
      EXPECT_EQ(now(), expected) << what;
    }
  }
}

// The radio groups and numbers: what a stored value shows, and what OK writes back unchanged.
TEST_F(OptdeskTest, RadioGroupsAndNumbersLoadAndWrite) {
  struct Case {
    int selector;
    int64_t stored;
    int id;  // the control checked
    int64_t written;
  };
  const Case cases[] = {
      {HV_233, 0, 205, 1}, {HV_233, 9, 205, 1}, {HV_233, 3, 207, 3}, {HV_135, 1, 302, 1}, {HV_135, 5, 301, 0},
      {HV_127, 1, 402, 1}, {HV_127, 2, 403, 2}, {HV_127, 0, 404, 0}, {HV_127, 7, 404, 0}, {HV_125, 2, 504, 2},
      {HV_125, 9, 502, 0},
  };
  for (const Case& c : cases) {
    host_->SetValueInt(c.selector, c.stored);
    dxwin::DialogRecord d = RunDialog("click 1");
    EXPECT_EQ(Control(d, c.id).check, 1) << c.selector << " " << c.stored;
    EXPECT_EQ(host_->GetValueInt(c.selector), c.written) << c.selector << " " << c.stored;
  }
  // The number format: HV_108 0 is fractions whatever HV_129 holds.
  host_->SetValueInt(HV_108, 1);
  host_->SetValueInt(HV_129, 1000);
  EXPECT_EQ(Control(RunDialog("click 2"), 805).check, 1);
  host_->SetValueInt(HV_108, 0);
  EXPECT_EQ(Control(RunDialog("click 2"), 807).check, 1);
  RunDialog("select 5 6\nclick 804\nclick 1");
  EXPECT_EQ(host_->GetValueInt(HV_108), 1);
  EXPECT_EQ(host_->GetValueInt(HV_129), 100);
  // Offsets round halves away from zero and are written as whole points.
  host_->SetValueInt(HV_130, 3 * 65536 + 32768);
  host_->SetValueInt(HV_131, -(3 * 65536 + 32768));
  dxwin::DialogRecord d = RunDialog("click 1");
  EXPECT_EQ(Control(d, 603).text, "4");
  EXPECT_EQ(Control(d, 605).text, "-4");
  EXPECT_EQ(host_->GetValueInt(HV_130), 4 * 65536);
  EXPECT_EQ(host_->GetValueInt(HV_131), -4 * 65536);
}

TEST_F(OptdeskTest, ShowOriginalUnderOutlinesKeepsTheStoredFlag) {
  host_->SetValueInt(HV_125, 0);
  host_->SetValueInt(HV_132, 1);  // "Show Original Object" off
  dxwin::DialogRecord d = RunDialog("select 5 3\nclick 1");
  EXPECT_EQ(Control(d, 505).check, 1);
  EXPECT_FALSE(Control(d, 505).enabled);
  EXPECT_EQ(host_->GetValueInt(HV_132), 1);
  d = RunDialog("select 5 3\nclick 503\nclick 2");
  EXPECT_TRUE(Control(d, 505).enabled);
  EXPECT_EQ(Control(d, 505).check, 0);
}

TEST_F(OptdeskTest, RevertCancelAndTheChangeCounter) {
  host_->SetValueInt(HV_126, 0);
  host_->SetValueInt(HV_58, 20);
  dxwin::DialogRecord d = RunDialog("select 5 5\ncheck 701 1\nselect 5 6\nclick 2");
  EXPECT_FALSE(Control(d, 3).enabled);  // page 800 has no change
  EXPECT_EQ(host_->GetValueInt(HV_126), 0);
  EXPECT_EQ(host_->GetValueInt(HV_58), 20);
  d = RunDialog("select 5 5\ncheck 701 1\nselect 5 6\nselect 5 5\nclick 2");
  EXPECT_TRUE(Control(d, 3).enabled);
  d = RunDialog("select 5 5\ncheck 701 1\nclick 3\nclick 1");
  EXPECT_EQ(Control(d, 701).check, 0);
  EXPECT_FALSE(Control(d, 3).enabled);
  EXPECT_EQ(host_->GetValueInt(HV_126), 0);
  EXPECT_EQ(host_->GetValueInt(HV_58), 22);  // OK with nothing changed still counts
  // Only the chosen page's controls are shown and enabled; every page's are the dialog's own.
  for (int id : {201, 301, 505, 603, 701, 807, 906, 1002, 1102}) {
    EXPECT_EQ(Control(d, id).visible, id / 100 == 7) << id;
    EXPECT_EQ(Control(d, id).enabled, id / 100 == 7) << id;
  }
}

TEST_F(OptdeskTest, EditModeToggleDeselectsAtOk) {
  Pick({MakeRect(dxtest::LTRB(10, 10, 50, 50))});
  RunDialog("click 1");
  EXPECT_EQ(host_->GetValueInt(HV_SELECTION_LIST), 1);
  RunDialog("check 201 1\nclick 1");
  EXPECT_EQ(host_->GetValueInt(HV_SELECTION_LIST), -1);
}

TEST_F(OptdeskTest, PagesPictures) {
  for (int row : {0, 3, 9}) {
    dxwin::DialogRecord d = RunDialog("select 5 " + std::to_string(row) + "\nclick 2");
    std::string error;
    ASSERT_TRUE(dxwin::WritePng(d.picture, PictureDir() + "/OptdeskTest.PagesPictures-" + std::to_string(row) + ".png", &error))
        << error;
  }
}

// The duplication offset acts on the host's duplicate, seen at zoom 2, scrolled.
TEST_F(OptdeskTest, DuplicationOffsetMovesTheCopy) {
  Run("view 2 -10 -10\ncreate rect 10 10 40 30\npick all\n"
      "select 5 4\ntype 603 \"20\"\ntype 605 \"30\"\nclick 1\nchoose \"Preferences...\"\nduplicate\n");
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(dxtest::Text(BoundsOf({objects[1]})), dxtest::Text(std::vector<LongRect>{dxtest::LTRB(30, 40, 60, 60)}));
  dxtest::Image img = Render(160, 160);
  EXPECT_GT(img.InkIn(78, 98, 82, 142), 0);  // the copy's left edge at x 30
  EXPECT_EQ(img.InkIn(84, 104, 136, 136), 0);
}

TEST_F(OptdeskTest, SelectAcrossVisibleLayers) {
  const ObjectNumber a = MakeRect(dxtest::LTRB(10, 10, 50, 50));
  ASSERT_TRUE(host_->AddLayer("Second"));
  ASSERT_TRUE(host_->AddLayer("Hidden"));
  Call(169, {1});
  const ObjectNumber b = MakeRect(dxtest::LTRB(60, 10, 90, 50));
  Call(169, {2});
  MakeRect(dxtest::LTRB(100, 10, 130, 50));
  Call(169, {1});
  auto* doc = static_cast<uint8_t*>(reinterpret_cast<void*>(host_->GetValueInt(HV_DOCUMENT)));
  auto* rows = static_cast<LayerRecord*>(GlobalLock(DocGet<HostHandle>(doc, doc::kLayerTable)));
  rows[2].visible = 0;
  Run("pick all\n");
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{b}));
  Run("select 5 9\ncheck 1101 1\nclick 1\nchoose \"Preferences...\"\npick all\n");
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{a, b}));
}

// A dither change refreshes the colours once, at OK; OK redraws the drawing window, Cancel not.
TEST_F(OptdeskTest, DitherRefreshesTheColoursAndOkRedraws) {
  auto colorsChanged = [&] {
    const std::vector<int> calls = hostapp::TracedServices(*host_);
    return std::count(calls.begin(), calls.end(), 712);
  };
  host_->SetValueInt(HV_293, 0);
  const int before = hostapp::WindowInvalidations(*host_);
  hostapp::TraceServices(*host_, true);
  RunDialog("select 5 5\ncheck 706 1\nclick 1");
  EXPECT_EQ(colorsChanged(), 1);
  EXPECT_EQ(host_->GetValueInt(HV_293) & 0x20, 0x20);
  EXPECT_EQ(hostapp::WindowInvalidations(*host_), before + 1);
  hostapp::TraceServices(*host_, true);
  RunDialog("click 1");
  EXPECT_EQ(colorsChanged(), 0);
  RunDialog("click 2");
  EXPECT_EQ(hostapp::WindowInvalidations(*host_), before + 2);
  hostapp::TraceServices(*host_, false);
}

}  // namespace
}  // namespace optdesk

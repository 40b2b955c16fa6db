// The layer manager as the host drives it: the menu command and its dialog under a scripted user,
// the write-back on OK, the drawing that follows the layers, and a dxhost session.
#include <gtest/gtest.h>

#include <cstring>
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
#include "hostapp/workspace.h"
#include "layer_table.h"
#include "windows.h"

namespace strata {
namespace {

using dxtest::LTRB;

constexpr int kList = 5000;

class StrataTest : public dxtest::ToolKit<FourCC("Layr")> {
 protected:
  // The document's layers after "Layer 1": appended, so each is in front of those before it.
  void AddLayers(const std::vector<std::string>& names) {
    for (const std::string& n : names) ASSERT_TRUE(host_->AddLayer(n));
  }

  std::vector<LayerRecord> Table() {
    auto* doc = static_cast<uint8_t*>(reinterpret_cast<void*>(host_->GetValueInt(HV_DOCUMENT)));
    const HostHandle h = DocGet<HostHandle>(doc, doc::kLayerTable);
    const auto* rows = static_cast<const LayerRecord*>(GlobalLock(h));
    std::vector<LayerRecord> out(rows, rows + host_->LayerCount());
    GlobalUnlock(h);
    return out;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const LayerRecord& r : Table()) out.push_back(LayerName(r));
    return out;
  }
  int Current() { return static_cast<int>(host_->GetValueInt(HV_5)); }
  void SelectLayer(int layer) { Call(169, {layer}); }
  LayerRecord* Entry(int layer) {
    auto* doc = static_cast<uint8_t*>(reinterpret_cast<void*>(host_->GetValueInt(HV_DOCUMENT)));
    const HostHandle table = DocGet<HostHandle>(doc, doc::kLayerTable);
    auto* rows = static_cast<LayerRecord*>(GlobalLock(table));
    GlobalUnlock(table);  // the table stays where it is while nothing resizes it
    return rows + layer;
  }
  void SetName(int layer, const std::string& name) { SetLayerName(Entry(layer), name); }
  void SetGrayed(int layer) { Entry(layer)->grayed = 1; }

  // Runs the command with the script given; the dialog as it closed.
  dxwin::DialogRecord RunDialog(const std::string& script) {
    dxwin::ClearShown();
    QueueUser(script);
    return dxws::testing::ChooseAndRecord(*host_, "Layer Specs...");
  }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) { return dxws::testing::Control(d, id); }

  // A press and release in the list at `inches` right of its left edge, in row `row`
  // (client pixels: the list's one-pixel border lies left of the client area).
  static std::string ClickRow(int row, double inches) {
    const int x = static_cast<int>(inches * 96) - 1;
    const int y = row * RowHeight() + RowHeight() / 2;
    return "drag 5000 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  static int RowHeight() { return 13; }
};

TEST_F(StrataTest, MenuItemAndItsUpdate) {
  ExpectDescriptor(tool_, 0, 0x00040000, 2);
  std::vector<hostapp::MenuItemInfo> items = host_->MenuItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Layer Specs...\tF2");
  EXPECT_EQ(items[0].kind, 0x812);
  const hostapp::MenuItemInfo& item = items[0];
  auto grey = [&] { EnableMenuItem(item.menu, item.position - 1u, MF_BYPOSITION | MF_GRAYED); };
  auto isGrey = [&] { return (GetMenuState(item.menu, item.position - 1u, MF_BYPOSITION) & MF_GRAYED) != 0; };
  auto table = [] { return static_cast<intptr_t>(*reinterpret_cast<HostHandle*>(HostGetValueLong(HV_203))); };
  // Without a document the item is left as it is; with one it is enabled.
  grey();
  host_->CloseDocument();
  EXPECT_EQ(Send(tool_, TM_MENU_UPDATE, 0, table()), 0);
  EXPECT_TRUE(isGrey());
  ASSERT_TRUE(host_->NewDocument());
  EXPECT_EQ(Send(tool_, TM_MENU_UPDATE, 0, table()), 0);
  EXPECT_FALSE(isGrey());
}

TEST_F(StrataTest, DialogShowsTheFrontLayerFirst) {
  AddLayers({"Middle", "Front"});
  host_->SetValueInt(HV_5, 1);
  dxwin::DialogRecord d = RunDialog("click 998\nclick 2");
  EXPECT_EQ(d.caption, "Layer Specifications");
  EXPECT_EQ(Control(d, kList).items, (std::vector<std::string>{"Front", "Middle", "Layer 1"}));
  EXPECT_EQ(Control(d, kList).selection, 1);
  EXPECT_EQ(Control(d, 5008).text, "Middle");
  EXPECT_EQ(Control(d, 5001).check, 1);
  EXPECT_TRUE(Control(d, 5005).enabled);
  EXPECT_EQ(hostapp::HelpTopics(*host_), (std::vector<std::string>{"Layer Specs"}));
}

// The picture of the dialog: the rows with their check marks in the V, G and C columns (look at
// StrataTest.DialogPicture.png), the state they show written back.
TEST_F(StrataTest, DialogPicture) {
  AddLayers({"Greyed", "Coloured"});
  dxwin::DialogRecord d = RunDialog("check 5002\nselect 5000 0\ncheck 5003\nselect 5000 1\ncheck 5002\nselect 5000 2\nclick 1");
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(d.picture, PictureDir() + "/StrataTest.DialogPicture.png", &error)) << error;
  const std::vector<LayerRecord> t = Table();
  EXPECT_EQ(t[0].grayed, 1);
  EXPECT_EQ(t[1].grayed, 1);
  EXPECT_EQ(t[2].colorOverride, 1);
  EXPECT_EQ(t[2].grayed, 0);
}

TEST_F(StrataTest, OkWithoutChangeKeepsTheTable) {
  AddLayers({"2", "3", "4", "5", "6", "7"});
  SelectLayer(2);
  host_->SetValueInt(HV_58, 40);
  const std::vector<LayerRecord> before = Table();
  for (const char* button : {"click 1", "click 2"}) {
    RunDialog(button);
    const std::vector<LayerRecord> after = Table();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(LayerRecord)), 0) << button;
    EXPECT_EQ(host_->GetValueInt(HV_58), 40) << button;
    EXPECT_EQ(Current(), 2) << button;
  }
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

TEST_F(StrataTest, NewLayerIsNumberedAfterTheLargest) {
  // One layer: "Delete Layer" starts disabled and a new layer enables it.
  dxwin::DialogRecord d = RunDialog("click 2");
  EXPECT_FALSE(Control(d, 5005).enabled);
  d = RunDialog("click 5004\nclick 1");
  EXPECT_TRUE(Control(d, 5005).enabled);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Layer 1", "Layer #1"}));
  EXPECT_EQ(Current(), 1);
  // In front of the current layer, a copy of it, with the number after the largest.
  AddLayers({"Layer #12", "Layer #  7", "Layer #x"});
  SetName(1, "Layer #3");
  SelectLayer(0);
  SetGrayed(0);
  RunDialog("click 5004\nclick 1");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Layer 1", "Layer #13", "Layer #3", "Layer #12", "Layer #  7", "Layer #x"}));
  EXPECT_EQ(Current(), 1);
  const std::vector<LayerRecord> after = Table();
  EXPECT_EQ(after[1].grayed, 1);
  EXPECT_EQ(after[1].visible, 1);
  EXPECT_EQ(after[1].objectCount, 1);
  EXPECT_NE(+after[1].objectList, +after[0].objectList);
  EXPECT_EQ(host_->LeakReport(tool_), "");
  ExpectSoundDocument();
}

// A press in a row toggles the flag of the column it falls in (V before G), or none.
TEST_F(StrataTest, ClickInAColumnTogglesItsFlag) {
  AddLayers({"Back", "Front"});
  struct Case {
    double inches;
    int visible, grayed, color;
  };
  const Case cases[] = {{1.6, 0, 0, 0}, {1.8, 1, 0, 0}, {1.9, 1, 1, 0}, {1.45, 1, 1, 0}, {2.2, 1, 1, 1}};
  for (const Case& c : cases) {
    SelectLayer(2);  // row 0; the click selects row 1, the host's layer 1
    RunDialog(ClickRow(1, c.inches) + "click 1");
    const LayerRecord r = Table()[1];
    EXPECT_EQ(r.visible, c.visible) << c.inches;
    EXPECT_EQ(r.grayed, c.grayed) << c.inches;
    EXPECT_EQ(r.colorOverride, c.color) << c.inches;
  }
  EXPECT_EQ(Table()[2].visible, 1);
}

TEST_F(StrataTest, ColorPopupTurnsTheOverrideOn) {
  host_->SetValueInt(HV_58, 10);
  dxwin::DialogRecord d = RunDialog("click 5010\nmenu 3\nclick 1");  // Red
  EXPECT_EQ(Control(d, 5003).check, 1);
  const LayerRecord r = Table()[0];
  EXPECT_EQ(r.colorOverride, 1);
  EXPECT_EQ(r.layerColor[0], 0xFFFF);
  EXPECT_EQ(r.layerColor[1], 0);
  EXPECT_EQ(host_->GetValueInt(HV_58), 12);
  // With the override on, a new colour alone counts no change.
  RunDialog("click 5010\nmenu 5\nclick 1");  // Blue
  EXPECT_EQ(Table()[0].layerColor[2], 0xFFFF);
  EXPECT_EQ(host_->GetValueInt(HV_58), 12);
}

TEST_F(StrataTest, RenameAndCheckBoxes) {
  AddLayers({"Front"});  // "Layer 1" stays current: row 1
  RunDialog("type 5008 \"Sketch\"\ncheck 5002\ncheck 5001 0\nselect 5000 1\nclick 1");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sketch", "Front"}));
  EXPECT_EQ(Table()[0].grayed, 1);
  EXPECT_EQ(Table()[0].visible, 0);
  // The current layer was hidden: the first visible one in dialog order is current.
  EXPECT_EQ(Current(), 1);
}

TEST_F(StrataTest, OkNeedsAVisibleLayer) {
  AddLayers({"Front"});
  RunDialog("check 5001 0\nselect 5000 0\ncheck 5001 0\nclick 1\nanswer ok\nclick 2");
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  const dxwin::MessageBoxRecord& m = dxwin::Shown().messageBoxes[0];
  EXPECT_EQ(m.text, "At Least One Layer Must Be Visible");
  EXPECT_EQ(m.caption, "Draxel");
  EXPECT_EQ(m.type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(Table()[0].visible, 1);
  EXPECT_EQ(Table()[1].visible, 1);
}

TEST_F(StrataTest, DeletedLayersGoOnlyAtOk) {
  AddLayers({"Doomed"});
  SelectLayer(1);
  const ObjectNumber a = MakeRect(LTRB(10, 10, 60, 40));
  const ObjectNumber b = MakeOval(LTRB(20, 50, 80, 90));
  const uint32_t list = Table()[1].objectList;
  // Deleted, then Cancel: every object is still there and drawn.
  RunDialog("click 5005\nanswer yes\nclick 2");
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Delete Doomed?");
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].caption, "Delete Layer");
  EXPECT_TRUE(host_->Exists(a) && host_->Exists(b));
  EXPECT_EQ(host_->LayerObjects(1), (std::vector<ObjectNumber>{a, b}));
  EXPECT_GT(Render(120, 120, "cancelled").InkIn(0, 0, 120, 120), 0);
  ExpectSoundDocument("after Cancel");
  // Answered no: nothing is deleted.
  RunDialog("click 5005\nanswer no\nclick 1");
  EXPECT_EQ(host_->LayerCount(), 2);
  // Deleted, then OK: the objects are gone with their list, and no layer names them.
  RunDialog("click 5005\nanswer yes\nclick 1");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Layer 1"}));
  EXPECT_EQ(Current(), 0);
  EXPECT_FALSE(host_->Exists(a) || host_->Exists(b));
  EXPECT_EQ(GlobalSize(list), 0u);
  EXPECT_EQ(host_->ObjectLeakReport(tool_), "");
  EXPECT_EQ(host_->LeakReport(tool_), "");
  ExpectSoundDocument("after OK");
}

TEST_F(StrataTest, DeletingTheLastRowMakesTheRowAboveCurrent) {
  AddLayers({"Middle", "Front"});
  SelectLayer(0);  // the last row
  RunDialog("click 5005\nanswer yes\nclick 1");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Middle", "Front"}));
  EXPECT_EQ(Current(), 0);
  ExpectSoundDocument();
}

TEST_F(StrataTest, WriteBackThatCannotResizeTheTableChangesNothing) {
  AddLayers({"Front"});
  const std::vector<LayerRecord> before = Table();
  host_->SetValueInt(HV_58, 6);
  host_->FailAllocation(2);  // the working copy is the first, the table's resize at OK the second
  RunDialog("click 5004\nclick 1");
  EXPECT_FALSE(host_->FailAllocationPending());
  EXPECT_EQ(host_->LayerCount(), 2);
  EXPECT_EQ(Current(), 0);
  const std::vector<LayerRecord> after = Table();
  EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(LayerRecord)), 0);
  EXPECT_EQ(host_->GetValueInt(HV_58), 6);
  EXPECT_EQ(host_->LeakReport(tool_), "");
  // A working copy that cannot be made: no dialog, nothing changed.
  dxwin::ClearShown();
  host_->FailAllocation(1);
  std::string error;
  EXPECT_TRUE(host_->ChooseMenuCommand("Layer Specs...", &error)) << error;
  EXPECT_TRUE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(host_->LayerCount(), 2);
  ExpectSoundDocument();
}

// Row r of the list (client pixels) dragged to row t.
std::string DragRows(int from, int to) {
  return "drag 5000 20 " + std::to_string(from * 13 + 4) + " 20 " + std::to_string(to * 13 + 4) + "\n";
}

TEST_F(StrataTest, DraggedRowMovesInTheStackingOrder) {
  AddLayers({"B", "C", "D", "E"});  // rows: E D C B "Layer 1"
  RunDialog(DragRows(1, 3) + "click 1");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Layer 1", "D", "B", "C", "E"}));
  // Dropped outside the list, or on its own row: nothing moves.
  RunDialog("drag 5000 20 19 20 200\n" + DragRows(2, 2) + "click 1");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Layer 1", "D", "B", "C", "E"}));
  ExpectSoundDocument();
}

TEST_F(StrataTest, DragBelowTheListScrollsIt) {
  std::vector<std::string> names;
  for (int i = 2; i <= 14; ++i) names.push_back("L" + std::to_string(i));
  AddLayers(names);  // 14 rows, L14 first
  SelectLayer(13);    // the list shows its first rows
  // Two polls of the drag lie below the list: it scrolls two rows, so the first row shown is L12.
  RunDialog("drag 5000 20 19 20 200\n" + ClickRow(0, 0.2) + "click 1");
  EXPECT_EQ(Current(), 11);
  EXPECT_EQ(host_->LayerCount(), 14);
}

// What the user sees: a hidden layer absent, a greyed one pale, an overridden one in its colour,
// and two layers swapped in the stacking order, at a zoom of 0.5 scrolled.
TEST_F(StrataTest, DrawingFollowsTheLayers) {
  Run("view 0.5 -20 -10\n"
      "create rect 20 20 120 120\npick all\nfill 1\n"
      "click 5004\nclick 1\nchoose \"Layer Specs...\"\n"
      "create rect 60 60 160 160\npick all\nfill 1\n"
      "click 5004\nclick 1\nchoose \"Layer Specs...\"\n"
      "create rect 100 100 200 200\npick all\nfill 1\n");
  Render(160, 120, "before");
  Run("click 5010\nmenu 3\n"                // the front layer red
      "select 5000 1\ncheck 5002\n"         // the middle one greyed
      "select 5000 2\ncheck 5001 0\n" +     // the back one hidden
      DragRows(0, 1) +                      // the red layer behind the grey one
      "click 1\nchoose \"Layer Specs...\"\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Layer 1", "Layer #2", "Layer #1"}));
  dxtest::Image img = Render(160, 120);
  auto near = [&](int x, int y, uint32_t rgb) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (img.Rgb(x + dx, y + dy) == rgb) return true;
    return false;
  };
  EXPECT_EQ(img.InkIn(15, 10, 30, 70), 0);        // the hidden layer's left edge
  EXPECT_TRUE(near(40, 45, 0x808080));           // the greyed layer's left edge
  EXPECT_TRUE(near(110, 90, 0xFF0000));          // the red layer's right edge
  EXPECT_TRUE(near(90, 70, 0x808080));           // the grey layer in front of the red one
  EXPECT_EQ(img.InkIn(62, 53, 88, 57), 0);        // the red top edge hidden behind the grey layer
  EXPECT_TRUE(near(100, 55, 0xFF0000));          // ... and seen beside it
}

// Every allocation of the command failing in turn: the document stays sound and nothing leaks.
TEST_F(StrataTest, AllocationFailuresLeaveTheDocumentSound) {
  AddLayers({"Front"});
  MakeRect(LTRB(10, 10, 50, 50));
  for (int k = 1; k < 20; ++k) {
    host_->FailAllocation(k);
    std::string out, error;
    TryRun("click 5004\nclick 5005\nanswer yes\nclick 1\nchoose \"Layer Specs...\"\n", &out, &error);
    const bool reached = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    EXPECT_EQ(host_->LeakReport(tool_), "") << k;
    ExpectSoundDocument("failure " + std::to_string(k));
    EXPECT_EQ(host_->LayerCount(), 2) << k;
    if (!reached) break;
  }
}

// The host's undo step of an earlier action still undoes it after the layers were reordered.
TEST_F(StrataTest, UndoAfterTheLayersMoved) {
  AddLayers({"Front"});
  SelectLayer(0);
  Run("create rect 10 10 60 60\n");
  const ObjectNumber made = host_->LayerObjects(0).at(0);
  Run(DragRows(0, 1) + "click 1\nchoose \"Layer Specs...\"\n");  // "Front" behind "Layer 1"
  EXPECT_EQ(Names(), (std::vector<std::string>{"Front", "Layer 1"}));
  EXPECT_EQ(host_->LayerObjects(1), (std::vector<ObjectNumber>{made}));
  UndoLast();
  EXPECT_TRUE(host_->LayerObjects(0).empty());
  EXPECT_TRUE(host_->LayerObjects(1).empty());
  ExpectSoundDocument();
}

}  // namespace
}  // namespace strata

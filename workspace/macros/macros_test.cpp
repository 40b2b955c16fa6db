// The macro tool as the host drives it: its menu and the states of its items, New Macro and its
// dialog, placing instances with a click and a drag, the user's edits of one instance played
// back when it is drawn, unlinking, and failures swept over the commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "macro_kit.h"
#include "macro_log.h"
#include "macro_names.h"
#include "windows.h"

namespace macros {
namespace {

using dxtest::LTRB;
using dxtest::Text;
using dxtest::U;

constexpr uint32_t kMacr = FourCC("Macr");

// The group every test makes a macro of: a frame with a small square in its left part, so that
// a flip shows.
const char kMakeBox[] =
    "create rect 100 100 140 120\n"
    "create rect 102 104 110 112\n"
    "pick all\n"
    "group\n";

std::string AddAs(const std::string& name) { return "type 200 \"" + name + "\"\nclick 201\nchoose \"Add...\"\n"; }

class MacrosTest : public MacroKit {
 protected:
  std::vector<uint16_t> LogCodes(ObjectNumber n) {
    const std::vector<uint8_t> d = host_->ObjectData(n);
    std::vector<uint16_t> out;
    for (const LogRecord& r : ListRecords(d.data(), static_cast<int32_t>(d.size()))) out.push_back(r.code);
    return out;
  }
  // The items of the macro menu as the last drop-down left them, by text.
  std::string States() {
    std::string out;
    for (const hostapp::MenuItemInfo& m : host_->MenuItems()) {
      if (m.kind != static_cast<uint16_t>(ToolData(tool_) >> 16)) continue;
      out += (m.enabled ? "+" : "-") + m.text + " ";
    }
    return out;
  }
  // Drops the menu down (Load Set is always there to choose; with no file answered it loads nothing).
  std::string DropDown() {
    Run("choose \"Load Set...\"\n");
    return States();
  }
};

TEST_F(MacrosTest, DescriptorAndTheMacrosMenu) {
  ExpectDescriptor(tool_, 1, 0x11400B04, 0x2C0002);
  const int16_t kindM = static_cast<int16_t>(ToolData(tool_) >> 16), kindD = static_cast<int16_t>(ToolData(tool_));
  EXPECT_NE(kindM & 0x3FF, kindD & 0x3FF);
  EXPECT_NE(kindM & 0x3FF, 13);
  std::vector<std::string> macros, deletes;
  bool top = false;
  for (const hostapp::MenuItemInfo& m : host_->MenuItems()) {
    top = top || (m.kind == 13 && m.text == "&Macros");
    if (m.kind == static_cast<uint16_t>(kindM)) macros.push_back(std::to_string(m.position) + m.text);
    if (m.kind == static_cast<uint16_t>(kindD)) deletes.push_back(m.text);
  }
  EXPECT_TRUE(top);
  EXPECT_EQ(macros, (std::vector<std::string>{"1&Add...", "2&Delete", "3&Replace", "4&Unlink", "6&Load Set...",
                                              "7&Save Set...", "8&Clear Set"}));
  EXPECT_EQ(deletes, (std::vector<std::string>{"del1", "del2", "del3"}));
  EXPECT_EQ(Send(tool_, TM_117), 1);
}

TEST_F(MacrosTest, TheItemsFollowTheSelectionAndTheSet) {
  EXPECT_EQ(DropDown(), "-&Add... -&Delete -&Replace -&Unlink +&Load Set... -&Save Set... -&Clear Set ");
  Run(std::string(kMakeBox) + AddAs("Box") + "draw 20 20\ndraw 60 20\n");
  const std::vector<ObjectNumber> inst = Instances();
  ASSERT_EQ(inst.size(), 2u);
  struct Case {
    std::string pick, states;
  };
  const ObjectNumber group = [&] {
    for (ObjectNumber n : host_->LayerObjects()) {
      if (host_->Header(n)->kind == OBJ_GROUP) return n;
    }
    return ObjectNumber{0};
  }();
  const std::string g = std::to_string(group), a = std::to_string(inst[0]), b = std::to_string(inst[1]);
  const std::vector<Case> cases = {
      {"pick none", "-&Add... +&Delete -&Replace -&Unlink +&Load Set... +&Save Set... +&Clear Set "},
      {"pick " + g, "+&Add... +&Delete +&Replace -&Unlink +&Load Set... +&Save Set... +&Clear Set "},
      {"pick " + a, "-&Add... +&Delete -&Replace +&Unlink +&Load Set... +&Save Set... +&Clear Set "},
      {"pick " + a + " " + b, "+&Add... +&Delete +&Replace +&Unlink +&Load Set... +&Save Set... +&Clear Set "},
      {"pick " + a + " " + g, "+&Add... +&Delete +&Replace -&Unlink +&Load Set... +&Save Set... +&Clear Set "},
  };
  for (const Case& c : cases) {
    Run(c.pick + "\n");
    EXPECT_EQ(DropDown(), c.states) << c.pick;
  }
}

TEST_F(MacrosTest, NewMacroTakesACopyAtTheOriginUnderItsName) {
  Run(std::string(kMakeBox));
  const size_t before = host_->LayerObjects().size();
  // Escape leaves the dialog open; twenty characters typed keep nineteen.
  Run("key ESC\ntype 200 \"abcdefghijklmnopqrst\"\nclick 201\nchoose \"Add...\"\n");
  EXPECT_EQ(host_->LayerObjects().size(), before);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Name(0), "abcdefghijklmnopqrs");
  const ObjectHeader* m = host_->Header(Master(0));
  EXPECT_EQ(m->kind, OBJ_GROUP);
  EXPECT_EQ(m->bounds[0], 0);
  EXPECT_EQ(m->bounds[1], 0);
  EXPECT_EQ(m->bounds[2], 20);
  EXPECT_EQ(m->bounds[3], 40);
  EXPECT_EQ(m->stackingPosition, 0);
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "New Macro");
  // Cancel leaves the set and the drawing as they were, and no copy behind.
  const size_t objects = host_->ObjectCount();
  Run("click 202\nchoose \"Add...\"\n");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(host_->ObjectCount(), objects);
  Run("type 200 \"Two\"\nclick 201\nchoose \"Add...\"\n");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(host_->Header(Master(1))->stackingPosition, 1);
  EXPECT_EQ(Name(1), "Two");
  EXPECT_EQ(host_->ObjectLeakReport(tool_), "");
  ExpectSoundDocument();
}

TEST_F(MacrosTest, TheThousandAndFirstMacroIsRefused) {
  Run("create rect 0 0 10 10\npick all\n");
  const int16_t list = List();
  for (int i = 0; i < 1000; ++i) {
    const ObjectNumber r = MakeRect(LTRB(0, 0, 5, 5));
    Call(HostUnlinkObject.kNumber, {r});
    Call(HostInsertIntoGroup.kNumber, {list, r, 1});
  }
  Run("pick all\n");
  dxwin::ClearShown();
  Run("choose \"Add...\"\n");
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Object Can Not Be a Macro");
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].caption, "Draxel");
  EXPECT_EQ(Count(), 1000);
}

// The main road at a view that is not the default one: a click places the master at its own
// size, a drag at the dragged size with one resize record, and an empty set places nothing.
TEST_F(MacrosTest, ClickAndDragPlaceInstancesAtZoomTwoScrolled) {
  // New Macro makes the macro tool the current one: the draws need no `tool` line.
  Run("view 2 30 20\n" + std::string(kMakeBox) + AddAs("Box"));
  Run("draw 60.5 70.5\ndraw 150 60 162 90\n");
  const std::vector<ObjectNumber> inst = Instances();
  ASSERT_EQ(inst.size(), 2u);
  const auto placed = BoundsOf(inst);
  EXPECT_EQ(Text(placed[0]), Text(LTRB(60.5, 70.5, 100.5, 90.5)));
  EXPECT_EQ(Text(placed[1]), Text(LTRB(150, 60, 162, 90)));
  EXPECT_TRUE(LogCodes(inst[0]).empty());
  EXPECT_EQ(LogCodes(inst[1]), (std::vector<uint16_t>{kRecResize}));
  for (ObjectNumber n : inst) {
    EXPECT_EQ(host_->Header(n)->kind, OBJ_TOOL);
    EXPECT_EQ(host_->Header(n)->param2, 0);
  }
  ExpectSoundDocument();
  // A new document has a set of its own, empty: a click places nothing.
  EXPECT_EQ(Run("document\nview 2 30 20\ndraw 50 50\n"), "drew nothing\n");
  EXPECT_TRUE(Instances().empty());
}

TEST_F(MacrosTest, EditsOfOneInstanceShowOnlyOnIt) {
  Run(std::string(kMakeBox) + AddAs("Box") + "view 2 30 20\ndraw 40 40\ndraw 40 100\n");
  const std::vector<ObjectNumber> inst = Instances();
  ASSERT_EQ(inst.size(), 2u);
  const ObjectNumber top = inst[1];  // the one placed at 40 100
  ASSERT_EQ(host_->Header(top)->bounds[0], 100);
  const std::string t = std::to_string(top);
  Run("pick " + t + "\nset fore 65535 0 0\nflip h\nrotate 90\npick none\n");
  EXPECT_EQ(LogCodes(top), (std::vector<uint16_t>{8, kRecFlip, kRecRotate}));
  // Turned a quarter about its middle: 20 wide and 40 high around (60, 110).
  EXPECT_EQ(Text(BoundsOf({top})[0]), Text(LTRB(50, 90, 70, 130)));
  // The user's current fill and colour are what they were before the picture was drawn.
  host_->SetValueInt(HV_153, 4);
  const uint16_t blue[3] = {0, 0, 65535};
  host_->SetValue(HV_155, blue, sizeof blue);
  const dxtest::Image image = Render(400, 300);
  EXPECT_EQ(host_->GetValueInt(HV_153), 4);
  uint16_t color[3] = {};
  Call(HostGetSetValue.kNumber, {HV_155, reinterpret_cast<intptr_t>(color), 0});
  EXPECT_EQ(std::vector<uint16_t>(color, color + 3), std::vector<uint16_t>(blue, blue + 3));
  // Window pixels at zoom 2 scrolled to (30, 20): x = 2 (h - 30), y = 2 (v - 20).
  // The untouched instance: the frame, white inside but for its small square at the left.
  EXPECT_FALSE(image.IsWhite(20 + 1, 40 + 1));
  EXPECT_TRUE(image.IsWhite(20 + 60, 40 + 20));
  EXPECT_GT(image.InkIn(24, 48, 40, 64), 0);   // the small square, left
  EXPECT_EQ(image.InkIn(60, 44, 96, 76), 0);   // nothing on the right
  // The edited one: red, turned upright, its square (flipped to the right, then turned a quarter
  // counter-clockwise) at the top.
  EXPECT_EQ(image.Rgb(2 * (50 - 30), 2 * (110 - 20)), 0xFF0000u);
  EXPECT_GT(image.InkIn(42, 142, 78, 160), 0);
  EXPECT_EQ(image.InkIn(42, 170, 78, 218), 0);
  for (int y = 40; y < 80; ++y) {
    for (int x = 20; x < 100; ++x) ASSERT_NE(image.Rgb(x, y), 0xFF0000u) << "the other instance is as the master";
  }
  EXPECT_EQ(host_->ObjectLeakReport(tool_), "");
}

TEST_F(MacrosTest, AnIndexPastTheSetDrawsTheLastMaster) {
  Run(std::string(kMakeBox) + AddAs("Box") + "draw 20 20\npick none\ncreate oval 0 0 30 30\n");
  const ObjectNumber oval = host_->LayerObjects().back();
  Run("pick " + std::to_string(oval) + "\n" + AddAs("Ring") + "delete\n");
  ASSERT_EQ(Count(), 2);
  const ObjectNumber n = Instances().at(0);
  host_->Header(n)->param2 = 7;
  const dxtest::Image image = Render(200, 150);
  EXPECT_EQ(host_->Header(n)->param2, 1);
  EXPECT_GT(image.InkIn(0, 0, 200, 150), 0);
  host_->Header(n)->param2 = -3;
  Render(200, 150);
  EXPECT_EQ(host_->Header(n)->param2, 0);
}

TEST_F(MacrosTest, AMasterHoldingItsOwnInstanceStopsAfterSixLevels) {
  Run(std::string(kMakeBox) + AddAs("Box") + "draw 20 20\n");
  // The instance goes into the master itself: every drawing of it draws it again.
  const ObjectNumber n = Instances().at(0);
  const ObjectNumber inner = static_cast<ObjectNumber>(Call(HostDuplicateObject.kNumber, {n}));
  Call(HostUnlinkObject.kNumber, {inner});
  Call(HostAddToGroup.kNumber, {Master(0), inner});
  const dxtest::Image image = Render(200, 150);
  EXPECT_GT(image.Ink(), 0);
  EXPECT_EQ(host_->ObjectLeakReport(tool_), "");
  ExpectSoundDocument();
}

TEST_F(MacrosTest, UnlinkLeavesThePictureAndAnOrdinaryObject) {
  Run(std::string(kMakeBox) + AddAs("Box") + "view 1.5 10 10\ndraw 30 30 110 50\n");
  const ObjectNumber n = Instances().at(0);
  Run("pick " + std::to_string(n) + "\nset fill 1\n");
  const dxtest::Image before = Render(300, 200, "before");
  Run("pick " + std::to_string(n) + "\nchoose \"Unlink\"\n");
  EXPECT_TRUE(Instances().empty());
  ASSERT_TRUE(host_->Exists(n));
  EXPECT_EQ(host_->Header(n)->kind, OBJ_GROUP);
  EXPECT_NE(uint32_t{host_->Header(n)->owner}, kMacr);
  const dxtest::Image after = Render(300, 200, "after");
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) ASSERT_EQ(before.Rgb(x, y), after.Rgb(x, y)) << x << "," << y;
  }
  EXPECT_TRUE(host_->Selection().empty());
  ExpectSoundDocument();
}

// Four macros: groups of a frame of four widths (40, 50, 60, 70 wide, 20 high) and a small
// square, named A to D.
std::string FourMacros() {
  std::string s;
  const char* names[4] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    s += "create rect 300 300 " + std::to_string(340 + 10 * i) + " 320\ncreate rect 302 302 306 306\npick all\ngroup\n" +
         AddAs(names[i]) + "delete\n";
  }
  return s;
}

class MacroSetTest : public MacrosTest {
 protected:
  // Instances placed and pointed at macros: `indexes[i]` for the i-th, each 20 units below the one before.
  std::vector<ObjectNumber> Place(const std::vector<int16_t>& indexes) {
    std::string s;
    for (size_t i = 0; i < indexes.size(); ++i) s += "draw 20 " + std::to_string(20 + 30 * i) + "\n";
    const std::vector<ObjectNumber> before = Instances();
    Run(s);
    std::vector<ObjectNumber> made;
    for (ObjectNumber n : Instances()) {
      if (std::find(before.begin(), before.end(), n) == before.end()) made.push_back(n);
    }
    for (size_t i = 0; i < made.size(); ++i) host_->Header(made[i])->param2 = indexes[i];
    return made;
  }
  // An instance of macro `index` put inside master `into`.
  ObjectNumber NestedIn(int into, int16_t index) {
    const ObjectNumber n = Place({index}).at(0);
    Call(HostUnlinkObject.kNumber, {n});
    Call(HostAddToGroup.kNumber, {Master(into), n});
    return n;
  }
  std::vector<std::string> ListNames(uint16_t kind) {
    std::vector<std::string> out;
    for (const hostapp::MenuItemInfo& m : host_->MenuItems()) {
      if (m.kind == kind) out.push_back(m.text);
    }
    return out;
  }
  uint16_t KindD() { return static_cast<uint16_t>(ToolData(tool_)); }
};

TEST_F(MacroSetTest, DeletingAMacroUnlinksItsInstancesAndRenumbersTheOthers) {
  Run(FourMacros() + "view 2 10 10\n");
  ASSERT_EQ(Count(), 4);
  const std::vector<ObjectNumber> top = Place({1, 2, 3});
  Run("pick " + std::to_string(top[1]) + "\ncreate rect 200 200 220 220\npick " + std::to_string(top[1]) + " " +
      std::to_string(host_->LayerObjects().back()) + "\ngroup\npick none\n");
  const ObjectNumber inMasterC = NestedIn(2, 3);  // and one of D inside master C
  const std::string drawing = DrawingBytes();
  // No and Cancel change nothing.
  for (const char* answer : {"no", "cancel"}) {
    Run(std::string("answer ") + answer + "\nchoose \"Delete\" \"B\"\n");
    EXPECT_EQ(Count(), 4) << answer;
    EXPECT_EQ(DrawingBytes(), drawing) << answer;
  }
  EXPECT_EQ(ListNames(KindD()), (std::vector<std::string>{"A", "B", "C", "D"}));
  dxwin::ClearShown();
  Run("answer yes\nchoose \"Delete\" \"B\"\n");
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Delete Macros \"B\" ? All Links Will Be Broken.");
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].caption, "Draxel");
  ASSERT_EQ(Count(), 3);
  EXPECT_NE(uint32_t{host_->Header(top[0])->owner}, kMacr);  // B's instance: an ordinary object now
  EXPECT_EQ(host_->Header(top[0])->kind, OBJ_GROUP);
  EXPECT_EQ(host_->Header(top[1])->param2, 1);  // C's, inside its group
  EXPECT_EQ(host_->Header(top[2])->param2, 2);  // D's
  EXPECT_EQ(host_->Header(inMasterC)->param2, 2);
  EXPECT_EQ(Name(0), "A");
  EXPECT_EQ(Name(1), "C");
  EXPECT_EQ(Name(2), "D");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host_->Header(Master(i))->stackingPosition, i);
  Run("answer no\nchoose \"Delete\" \"A\"\n");
  EXPECT_EQ(ListNames(KindD()), (std::vector<std::string>{"A", "C", "D"}));
  // Choosing the third name deletes the third macro.
  Run("answer yes\nchoose \"Delete\" \"D\"\n");
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Name(1), "C");
  Render(300, 300);
  ExpectSoundDocument();
  EXPECT_EQ(host_->ObjectLeakReport(tool_), "");
}

TEST_F(MacroSetTest, ReplacingAMasterChangesEveryInstanceOfIt) {
  Run(FourMacros() + "view 2 10 10\n");
  const std::vector<ObjectNumber> top = Place({1, 1});
  const ObjectNumber inMasterD = NestedIn(3, 1);
  Run("pick " + std::to_string(top[1]) + "\nset fore 65535 0 0\npick none\ncreate oval 400 400 430 420\n");
  const ObjectNumber oval = host_->LayerObjects().back();
  // A copy that cannot be made: the set stays as it was.
  const ObjectNumber before = Master(1);
  Run("pick " + std::to_string(oval) + "\n");
  dxwin::ClearShown();
  host_->FailAllocation(1);
  ExpectHostFailures();
  std::string out, error;
  TryRun("answer yes\nchoose \"Replace\" \"B\"\n", &out, &error);
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "Replace Macro Failed");
  EXPECT_EQ(Master(1), before);
  // A source the host refuses.
  host_->SetValueInt(HV_TEXT_EDIT_FLAG, 1);
  dxwin::ClearShown();
  Run("answer yes\nchoose \"Replace\" \"B\"\n");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "Object Can Not Be a Macro");
  host_->SetValueInt(HV_TEXT_EDIT_FLAG, 0);
  Run("answer yes\nchoose \"Replace\" \"B\"\n");
  ASSERT_EQ(Count(), 4);
  const ObjectHeader* m = host_->Header(Master(1));
  EXPECT_EQ(m->kind, OBJ_OVAL);
  EXPECT_EQ(m->bounds[0], 0);
  EXPECT_EQ(m->bounds[1], 0);
  EXPECT_EQ(m->stackingPosition, 1);
  EXPECT_EQ(host_->Header(inMasterD)->param2, 1);
  // Every instance of B now draws the oval; the edited one keeps its red.
  const dxtest::Image image = Render(300, 300);
  const int x = 2 * (20 - 10), y0 = 2 * (20 - 10), y1 = 2 * (50 - 10);
  EXPECT_TRUE(image.IsWhite(x + 1, y0 + 1)) << "the corner a frame had";
  EXPECT_TRUE(image.IsWhite(x + 1, y1 + 1));
  EXPECT_GT(image.InkIn(x, y0, x + 60, y0 + 40), 0);
  bool red = false;
  for (int yy = y1; yy < y1 + 40; ++yy) {
    for (int xx = x; xx < x + 60; ++xx) red = red || image.Rgb(xx, yy) == 0xFF0000u;
  }
  EXPECT_TRUE(red);
  ExpectSoundDocument();
  EXPECT_EQ(host_->ObjectLeakReport(tool_), "");
}

TEST_F(MacroSetTest, CollectingInstancesStopsWhereTheHandleCannotGrow) {
  Run(FourMacros());
  Place({1, 1, 1});
  struct {
    int16_t index;
    HostHandle* handle;
  } collect{1, nullptr};
  HostHandle found = static_cast<HostHandle>(Call(HostNewHandle.kNumber, {0}));
  collect.handle = &found;
  auto proc = reinterpret_cast<ObjectWalkProc>(GetProcAddress(GetModuleHandle("macros"), "UnlinkAMacro"));
  ASSERT_NE(proc, nullptr);
  host_->FailAllocation(2);
  Call(HostForEachDocumentObject.kNumber, {reinterpret_cast<intptr_t>(proc), reinterpret_cast<intptr_t>(&collect)});
  EXPECT_EQ(Call(HostGetHandleSize.kNumber, {static_cast<intptr_t>(found)}), intptr_t{2}) << "one collected, then the walk ended";
  host_->FailAllocation(1);
  EXPECT_EQ(proc(Instances().at(0), &collect), -108);
  Call(HostFreeHandle.kNumber, {static_cast<intptr_t>(found)});
}

TEST_F(MacrosTest, NoFailureHalfDoesACommand) {
  const std::string made = std::string(kMakeBox) + AddAs("Box");
  // The master's source goes: the instance is all there is to pick.
  const std::string placed = made + "delete\ndraw 20 20\npick all\n";
  dxtest::SweepOptions options;
  options.rules.toolData[kMacr] = [](const ObjectHeader&, const std::vector<uint8_t>& data) -> std::string {
    if (data.size() < static_cast<size_t>(kRefRectSize)) return "instance data shorter than its rectangle";
    int32_t at = 0;
    for (const LogRecord& r : ListRecords(data.data(), static_cast<int32_t>(data.size()))) at = r.offset + r.size;
    if (at != 0 && at != static_cast<int32_t>(data.size())) return "a record header without its data";
    return "";
  };
  SweepFailures({
                    {"place by click", made, "draw 20 20\n"},
                    {"place by drag", made, "draw 20 20 60 80\n"},
                    {"new macro", std::string(kMakeBox), AddAs("Box"), {}, {}, false},
                    {"fill an instance", placed, "set fill 1\n"},
                    {"rotate an instance", placed, "rotate 90\n"},
                    {"resize an instance", placed, "size 10 10 70 90\n"},
                    {"delete a macro", placed + "draw 60 20\n", "answer yes\nchoose \"Delete\" \"Box\"\n", {}, {}, false},
                    {"replace a macro", placed + "create oval 100 100 130 120\npick all\n",
                     "answer yes\nchoose \"Replace\" \"Box\"\n", {}, {}, false},
                },
                options);
}

}  // namespace
}  // namespace macros

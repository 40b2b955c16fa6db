// The selection by attributes: the matching of a fixture drawing on three layers (one hidden)
// against sets of criteria through the real host, the command's beep and Add To Selection, the
// dialog under the scripted user (the type rule, the pop-ups, the set limit, Delete through the
// hook on both sides of Windows 3.10), its rows as a picture, and a dxhost script at a zoomed and
// scrolled view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "criteria.h"
#include "dialog_testing.h"
#include "dxwin/script.h"
#include "dxwin/shown_count.h"
#include "host/arrow.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/outline.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace selection {
namespace {

using dxtest::LTRB;
using dxtest::XY;
using dxws::testing::Control;

constexpr char kCommand[] = "Selection Specs...";

ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b) {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

SelectionCriteria Set(uint16_t criteria) {
  SelectionCriteria s{};
  s.criteria = criteria;
  s.objectType = 1;
  s.penMode = 8;
  return s;
}
SelectionCriteria TypeSet(int16_t type) {
  SelectionCriteria s = Set(1 << kObjectType);
  s.objectType = type;
  return s;
}
SelectionCriteria ForeSet(const ColorRecord& c) {
  SelectionCriteria s = Set(1 << kForeColor);
  s.foreColor = c;
  return s;
}

class SelectionTest : public dxtest::ToolKit<FourCC("SMgr")> {
 protected:
  std::vector<ObjectNumber> Sorted(std::vector<ObjectNumber> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  LayerRecord& Layer(int i) {
    const HostHandle table = DocGet<HostHandle>(host().Document(), doc::kLayerTable);
    return static_cast<LayerRecord*>(reinterpret_cast<void*>(Call(HostLockHandle.kNumber, {static_cast<intptr_t>(table)})))[i];
  }
  void SelectLayer(int i) { Call(HostSelectLayer.kNumber, {i}); }
  void SetFore(ObjectNumber n, const ColorRecord& c) { std::memcpy(host().Header(n)->foreColor, &c.red, 6); }
  void SetPen(ObjectNumber n, int8_t w, int8_t h) {
    host().Header(n)->penWidth = w;
    host().Header(n)->penHeight = h;
  }
  // The text `text` carried by `holder` (header +38), out of the layer as carried objects are.
  void Attach(ObjectNumber holder, ObjectNumber text) {
    Call(HostUnlinkObject.kNumber, {text});
    host().Header(holder)->attachedObject = text;
    host().Header(text)->attachedTo = holder;
  }
  // The dialog from the menu with the answers given; the dialog as it closed.
  dxwin::DialogRecord Dialog(const std::string& answers) {
    QueueUser(answers);
    return dxws::testing::ChooseAndRecord(host(), kCommand);
  }
  HOOKPROC HookProc() {
    HINSTANCE module = GetModuleHandle("selectio");
    EXPECT_NE(module, 0);
    return reinterpret_cast<HOOKPROC>(GetProcAddress(module, "MESSAGEHOOK"));
  }
};

// The fixture drawing: layer 0 (current) with the objects below, layer 1 visible with a red
// rectangle and an oval, layer 2 hidden with the same.
struct Fixture {
  ObjectNumber redRect, blueOval, redOval, textHolder, openPolygon, closedPolygon, pen22, pen21, dashed, headed,
      barbed, bitmap;
  ObjectNumber otherRed, otherOval, hiddenRed, hiddenOval;
};

class SelectionMatchTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    const ColorRecord red = Rgb(0xFFFF, 0, 0), blue = Rgb(0, 0, 0xFFFF);
    ASSERT_TRUE(host().AddLayer("Layer 2"));
    ASSERT_TRUE(host().AddLayer("Layer 3"));
    SelectLayer(1);
    f_.otherRed = MakeRect(LTRB(10, 300, 40, 330));
    SetFore(f_.otherRed, red);
    f_.otherOval = MakeOval(LTRB(50, 300, 80, 330));
    SelectLayer(2);
    f_.hiddenRed = MakeRect(LTRB(10, 340, 40, 370));
    SetFore(f_.hiddenRed, red);
    f_.hiddenOval = MakeOval(LTRB(50, 340, 80, 370));
    SelectLayer(0);
    Layer(2).visible = 0;
    f_.redRect = MakeRect(LTRB(10, 10, 40, 40));
    SetFore(f_.redRect, red);
    f_.blueOval = MakeOval(LTRB(50, 10, 80, 40));
    SetFore(f_.blueOval, blue);
    f_.redOval = MakeOval(LTRB(90, 10, 120, 40));
    SetFore(f_.redOval, red);
    f_.textHolder = MakeRect(LTRB(130, 10, 200, 40));
    const ObjectNumber text = MakeText(LTRB(135, 15, 195, 35), "Red");
    SetFore(text, red);
    Attach(f_.textHolder, text);
    f_.openPolygon = MakePolygon({XY(10, 60), XY(40, 60), XY(25, 90)});
    f_.closedPolygon = MakePolygon({XY(50, 60), XY(80, 60), XY(65, 90), XY(50, 60)});
    host().Header(f_.closedPolygon)->flags = 1;
    f_.pen22 = MakeRect(LTRB(90, 60, 120, 90));
    SetPen(f_.pen22, 2, 2);
    f_.pen21 = MakeRect(LTRB(130, 60, 160, 90));
    SetPen(f_.pen21, 2, 1);
    f_.dashed = MakeLine(XY(10, 110), XY(80, 110));
    DashRecord dash{};
    Call(HostGetTableEntry.kNumber, {2, reinterpret_cast<intptr_t>(&dash)});
    Call(HostSetObjectDash.kNumber, {f_.dashed, reinterpret_cast<intptr_t>(&dash)});
    const auto* heads = reinterpret_cast<const ArrowheadRecord*>(host().Document() + doc::kArrowheads);
    f_.headed = MakeLine(XY(10, 130), XY(80, 130));
    Call(HostSetObjectArrowheads.kNumber, {f_.headed, reinterpret_cast<intptr_t>(&heads[0])});
    f_.barbed = MakeLine(XY(10, 150), XY(80, 150));
    Call(HostSetObjectArrowheads.kNumber, {f_.barbed, reinterpret_cast<intptr_t>(&heads[2])});
    f_.bitmap = MakeBitmap(LTRB(100, 110, 140, 150), 4, 4, 8);
  }
  // The objects the sets select through the host, in number order.
  std::vector<ObjectNumber> Select(const std::vector<SelectionCriteria>& sets, bool across = true) {
    SelectByCriteria(sets.data(), static_cast<int>(sets.size()), false, across);
    return Sorted(host().Selection());
  }
  Fixture f_{};
};

TEST_F(SelectionMatchTest, SetsJoinedByOrCriteriaByAnd) {
  const ColorRecord red = Rgb(0xFFFF, 0, 0);
  SelectionCriteria pen2 = Set(1 << kPenSize);
  pen2.penSize = 2;
  SelectionCriteria dash = Set(1 << kDash);
  Call(HostGetTableEntry.kNumber, {2, reinterpret_cast<intptr_t>(&dash.dash)});
  SelectionCriteria filledHead = Set(1 << kArrowhead);
  filledHead.arrowhead[0] = 1;  // the flags of a filled triangle
  SelectionCriteria headAtEnd = Set(1 << kArrowType);
  headAtEnd.arrowType[30] = 1;
  SelectionCriteria redOval = ForeSet(red);
  redOval.criteria |= 1 << kObjectType;
  redOval.objectType = 5;
  const Fixture& f = f_;
  const struct {
    const char* what;
    std::vector<SelectionCriteria> sets;
    bool across;
    std::vector<ObjectNumber> selected;
  } cases[] = {
      {"red OR oval, every visible layer", {ForeSet(red), TypeSet(5)}, true,
       {f.otherRed, f.otherOval, f.redRect, f.blueOval, f.redOval, f.textHolder}},
      {"red OR oval, the current layer", {ForeSet(red), TypeSet(5)}, false,
       {f.redRect, f.blueOval, f.redOval, f.textHolder}},
      {"red AND oval", {redOval}, true, {f.redOval}},
      {"polygon: open ones only", {TypeSet(8)}, false, {f.openPolygon}},
      {"rectangle: not one holding text", {TypeSet(3)}, false, {f.redRect, f.pen22, f.pen21}},
      {"text: the object holding it", {TypeSet(1)}, false, {f.textHolder}},
      {"bitmap", {TypeSet(11)}, false, {f.bitmap}},
      {"pen size 2 wide and high", {pen2}, false, {f.pen22}},
      {"dash 2", {dash}, false, {f.dashed}},
      {"a filled head", {filledHead}, false, {f.headed}},
      {"a head at the end", {headAtEnd}, false, {f.headed, f.barbed}},
      {"a set with no criteria", {Set(0)}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Select(c.sets, c.across), Sorted(c.selected));
    ExpectSoundDocument(c.what);  // a selection across the visible layers included
  }
}

// A CMYK set matches only an object given that CMYK colour, not one that shows the same light.
TEST_F(SelectionMatchTest, CmykColoursCompareAsGiven) {
  ColorRecord cmyk = Rgb(0, 0xFFFF, 0xFFFF);
  cmyk.flags = COLOR_CMYK;
  cmyk.cyan = 0xFFFF;
  Call(HostSetObjectForeColor.kNumber, {f_.blueOval, reinterpret_cast<intptr_t>(&cmyk)});
  const ObjectNumber sameLight = MakeRect(LTRB(200, 60, 230, 90));
  SetFore(sameLight, Rgb(cmyk.red, cmyk.green, cmyk.blue));
  EXPECT_EQ(Select({ForeSet(cmyk)}, false), std::vector<ObjectNumber>{f_.blueOval});
  // As RGB the record matches both.
  EXPECT_EQ(Select({ForeSet(Rgb(cmyk.red, cmyk.green, cmyk.blue))}, false), Sorted({f_.blueOval, sameLight}));
}

TEST_F(SelectionMatchTest, NoMatchBeepsAndEmptiesUnlessAdding) {
  const ColorRecord green = Rgb(0, 0xFFFF, 0);
  const SelectionCriteria none = ForeSet(green);
  Pick({f_.redRect});
  uint64_t beeps = dxwin::BeepsHeard();
  EXPECT_FALSE(SelectByCriteria(&none, 1, false, false));
  EXPECT_TRUE(host().Selection().empty());
  EXPECT_EQ(dxwin::BeepsHeard(), beeps + 1);
  // Adding: what was selected stays, and the matches join it.
  Pick({f_.redRect});
  const SelectionCriteria ovals = TypeSet(5);
  beeps = dxwin::BeepsHeard();
  EXPECT_TRUE(SelectByCriteria(&ovals, 1, true, false));
  EXPECT_EQ(Sorted(host().Selection()), Sorted({f_.redRect, f_.blueOval, f_.redOval}));
  EXPECT_EQ(dxwin::BeepsHeard(), beeps);
}

// An object that three sets match is selected once, so a duplicate makes one copy of it.
TEST_F(SelectionMatchTest, ThreeSetsSelectAnObjectOnce) {
  const std::vector<SelectionCriteria> sets = {TypeSet(5), ForeSet(Rgb(0xFFFF, 0, 0)), TypeSet(5)};
  SelectByCriteria(sets.data(), 3, false, false);
  const std::vector<ObjectNumber> selected = host().Selection();
  EXPECT_EQ(std::count(selected.begin(), selected.end(), f_.redOval), 1);
  const size_t before = host().LayerObjects().size();
  DuplicateSelection();
  EXPECT_EQ(host().LayerObjects().size(), before + selected.size());
  ExpectSoundDocument();
}

TEST_F(SelectionTest, DescriptorMenuAndQuit) {
  ExpectDescriptor(tool_, 0, 0x10040200, 0x00000002);
  // The item carries the tool's name; an empty drawing greys it.
  std::string error;
  EXPECT_FALSE(host().ChooseMenuCommand(kCommand, &error));
  MakeOval(LTRB(10, 10, 40, 40));
  const dxwin::DialogRecord d = Dialog("click 2");
  EXPECT_EQ(d.caption, "Selection Specifications");
  EXPECT_EQ(d.result, 0);
  ASSERT_FALSE(dxwin::Shown().help.empty());  // Cancel closes the help window
  EXPECT_EQ(dxwin::Shown().help.back().command, static_cast<UINT>(HELP_QUIT));
  // A new set: the type text, white colours, Copy, and the palette's arrow (a head at the end).
  EXPECT_EQ(Control(d, 121).text, "White");
  EXPECT_EQ(Control(d, 126).text, "Copy");
  EXPECT_EQ(Control(d, 127).text, "Arrow Type 1");
  host().QuitTool(tool_);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// Choosing a type disables and clears the criteria it cannot have; every box was checked first.
TEST_F(SelectionTest, TypeRuleDisablesCriteria) {
  MakeOval(LTRB(10, 10, 40, 40));
  const struct {
    int type;
    uint16_t mask;
  } cases[] = {{1, 0x3B0}, {2, 0x008}, {3, 0x280}, {4, 0x280}, {5, 0x280}, {6, 0}, {10, 0x3FE}, {11, 0x3F8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string checks;
    for (int k = 1; k < kCriteria; ++k) checks += "check " + std::to_string(105 + k) + " 1\n";
    // Arc (type 6) withholds nothing; from it the pop-up's change to the type checks the type box.
    const dxwin::DialogRecord d =
        Dialog("click 101\n" + checks + "click 120\nmenu 6\nclick 120\nmenu " + std::to_string(c.type) + "\nclick 2");
    EXPECT_EQ(Control(d, 105).check, 1);
    for (int k = 1; k < kCriteria; ++k) {
      const bool off = (c.mask >> k) & 1;
      EXPECT_EQ(Control(d, 120 + k).enabled, !off) << k;
      EXPECT_EQ(Control(d, 105 + k).enabled, !off) << k;
      EXPECT_EQ(Control(d, 105 + k).check, off ? 0 : 1) << k;
    }
  }
  // A pop-up's choice checks its box; with the type box unchecked again every criterion is back.
  dxwin::DialogRecord d = Dialog("click 101\nclick 120\nmenu 3\nclick 123\nmenu 2\nclick 2");
  EXPECT_FALSE(Control(d, 127).enabled);
  EXPECT_EQ(Control(d, 108).check, 1);
  d = Dialog("check 105 0\nclick 2");
  EXPECT_TRUE(Control(d, 127).enabled);
  EXPECT_TRUE(Control(d, 129).enabled);
}

TEST_F(SelectionTest, AtMostFiftyOneSets) {
  MakeOval(LTRB(10, 10, 40, 40));
  std::string ors;
  for (int i = 0; i < 55; ++i) ors += "click 103\n";
  const dxwin::DialogRecord d = Dialog(ors + "click 2");
  EXPECT_EQ(Control(d, 104).items.size(), 51u);
  EXPECT_EQ(Control(d, 104).selection, 50);
  // The sets are there at the next command.
  EXPECT_EQ(Control(Dialog("click 2"), 104).items.size(), 51u);
}

// A handle that cannot grow refuses the new set as the limit does: the list and the current set
// stay as they were.
TEST_F(SelectionTest, GrowFailureRefusesTheSet) {
  MakeOval(LTRB(10, 10, 40, 40));
  Dialog("click 2");  // the handle exists from the first command on
  bool refused = false;
  for (int k = 1; k < 40; ++k) {
    SCOPED_TRACE(k);
    host().FailAllocation(k);
    const dxwin::DialogRecord d = Dialog("check 106 1\nclick 103\nclick 2");
    const bool reached = !host().FailAllocationPending();
    host().FailAllocation(0);
    const size_t items = Control(d, 104).items.size();
    if (items == 1) {
      refused = true;
      EXPECT_EQ(Control(d, 104).selection, 0);
      EXPECT_EQ(Control(d, 106).check, 1);
    } else {
      EXPECT_EQ(items, 2u);
      Dialog("click 101\nclick 2");
    }
    if (!reached) break;
  }
  EXPECT_TRUE(refused);
}

// Sets told apart by their one criterion: fore (106), fill (108), size (110).
TEST_F(SelectionTest, DeleteKeyThroughTheHookOnBothVersions) {
  MakeOval(LTRB(10, 10, 40, 40));
  const std::string three = "click 101\ncheck 106 1\nclick 103\ncheck 108 1\nclick 103\ncheck 110 1\n";
  // Duplicate copies the current set into a new, current one.
  const dxwin::DialogRecord copy = Dialog("click 101\ncheck 106 1\nclick 102\nclick 2");
  EXPECT_EQ(Control(copy, 104).items.size(), 2u);
  EXPECT_EQ(Control(copy, 104).selection, 1);
  EXPECT_EQ(Control(copy, 106).check, 1);
  for (uint16_t version : {uint16_t{0x030A}, uint16_t{0x0300}}) {
    SCOPED_TRACE(version);
    hostapp::SetWindowsVersion(host(), version);
    // The middle set goes; the one after it takes its place.
    dxwin::DialogRecord d = Dialog(three + "select 104 1\nkey DEL\nclick 2");
    EXPECT_EQ(Control(d, 104).items.size(), 2u);
    EXPECT_EQ(Control(d, 104).selection, 1);
    EXPECT_EQ(Control(d, 110).check, 1);
    EXPECT_EQ(Control(d, 108).check, 0);
    // The last set goes: the one before it becomes current.
    d = Dialog(three + "select 104 2\nkey DEL\nclick 2");
    EXPECT_EQ(Control(d, 104).selection, 1);
    EXPECT_EQ(Control(d, 108).check, 1);
    // The only set goes: a fresh one is left.
    d = Dialog("click 101\ncheck 106 1\nkey DEL\nclick 2");
    EXPECT_EQ(Control(d, 104).items.size(), 1u);
    EXPECT_EQ(Control(d, 106).check, 0);
    // Once the dialog has gone so has the hook.
    EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, HookProc()));
  }
}

TEST_F(SelectionTest, DialogRowsAsPicture) {
  MakeOval(LTRB(10, 10, 40, 40));
  // Three sets; the list shows two rows at a time, the current (last) one and the one before:
  // an oval, a red fore colour, a fill pattern and a 4-point pen; then pen mode, arrow type,
  // dash, arrowhead and a blue back colour.
  const dxwin::DialogRecord d = Dialog(
      "click 101\nclick 124\nmenu 3\n"
      "click 103\nclick 120\nmenu 5\nclick 121\nmenu 3\nclick 123\nmenu 3\nclick 125\nmenu 6\n"
      "click 103\nclick 126\nmenu 3\nclick 127\nmenu 4\nclick 128\nmenu 2\nclick 129\nmenu 1\nclick 122\nmenu 5\n"
      "click 2");
  const std::string path = dxtest::HostKit::PictureDir() + "/SelectionTest.DialogRowsAsPicture.png";
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(d, path, &error)) << error;
  const dxtest::Image image = dxtest::LoadPng(path);
  const RECT list = Control(d, 104).rect;
  int red = 0, blue = 0;
  for (int y = list.top; y < list.bottom; ++y) {
    for (int x = list.left; x < list.right; ++x) {
      red += image.Rgb(x, y) == 0xFF0000;
      blue += image.Rgb(x, y) == 0x0000FF;
    }
  }
  EXPECT_GT(red, 20);   // the second set's fore box
  EXPECT_GT(blue, 20);  // the third set's back box
}

// Through dxhost at zoom 1.5, scrolled: ovals OR open polygons, then a fill on what was selected.
TEST_F(SelectionTest, ScriptSelectsAndFillsAtAZoomedView) {
  Run("view 1.5 20 10\n"
      "create oval 30 30 90 80\n"
      "create rect 110 30 170 80\n"
      "create oval 30 100 90 150\n"
      "polygon 110 100 170 100 140 150\n");
  const std::vector<ObjectNumber> objects = host().LayerObjects();
  ASSERT_EQ(objects.size(), 4u);
  // A fill shows in the back colour: green, so that the fill is seen.
  for (ObjectNumber n : objects) {
    const ColorRecord green = Rgb(0, 0x8000, 0);
    std::memcpy(host().Header(n)->backColor, &green.red, 6);
  }
  Run("check 105 1\nclick 120\nmenu 5\nclick 103\ncheck 105 1\nclick 120\nmenu 8\ncheck 131 1\nclick 1\n"
      "choose \"Selection Specs...\"\n"
      "fill 1\n");
  EXPECT_EQ(Sorted(host().Selection()), Sorted({objects[0], objects[2], objects[3]}));
  const dxtest::Image image = Render(320, 260);
  // Document (x, y) is pixel ((x - 20) * 1.5, (y - 10) * 1.5): the ovals' and the polygon's
  // middles are filled, the rectangle's is not.
  EXPECT_FALSE(image.IsWhite(45, 60));
  EXPECT_FALSE(image.IsWhite(45, 172));
  EXPECT_FALSE(image.IsWhite(180, 150));
  EXPECT_TRUE(image.IsWhite(180, 60));
}

TEST_F(SelectionTest, NoFailureHalfDoesTheCommand) {
  const std::string drawing = "create oval 30 30 90 80\ncreate rect 110 30 170 80\n";
  const std::string ovalsOrRed =
      "check 105 1\nclick 120\nmenu 5\nclick 103\ncheck 106 1\nclick 1\nchoose \"Selection Specs...\"\n";
  dxtest::SweepCase select{"select", drawing, ovalsOrRed};
  select.undoable = false;  // a selection is no step
  // Three sets, two of which the "Or" button adds, over three matches, and the fill the user then
  // gives what was selected (the document shows the selection): a set that cannot be added is
  // heard of, and a selection that cannot grow to the last match goes back to what it was.
  const std::string five = "view 1.5 10 10\ncreate oval 30 30 90 80\ncreate rect 110 30 170 80\n"
                           "create oval 30 100 90 150\npolygon 170 90 230 90 200 140\n";
  dxtest::SweepCase threeSets{"three sets", five,
                              "check 105 1\nclick 120\nmenu 5\nclick 103\ncheck 105 1\n"
                              "click 120\nmenu 8\ncheck 131 1\nclick 1\nchoose \"Selection Specs...\"\nfill 1\n"};
  SweepFailures({select, threeSets, {"duplicate what was selected", drawing + ovalsOrRed, "duplicate\n"}});
}

}  // namespace
}  // namespace selection

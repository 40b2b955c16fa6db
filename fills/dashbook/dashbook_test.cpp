// The dash manager: the edit area's rules, the host's dash services and dashed drawing, and the
// tool as a user drives it through its dialog and a dxhost script.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dash_area.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/dash.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/dash.h"
#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "hostapp/workspace.h"
#include "windows.h"

namespace {

using dashbook::Area;
using dxtest::HostKit;
using dxtest::U;

DashRecord Dash(std::initializer_list<double> lengths) {
  DashRecord d{};
  d.count = static_cast<int16_t>(lengths.size());
  int i = 0;
  for (double l : lengths) d.lengths[i++] = U(l);
  return d;
}

// "{4: 48.00 16.00 32.00 16.00}": the count and the lengths in use, in units.
std::string Text(const DashRecord& d) {
  std::string s = "{" + std::to_string(d.count) + ":";
  for (int i = 0; i < DashCount(d); ++i) {
    char length[32];
    std::snprintf(length, sizeof length, " %.2f", d.lengths[i] / 65536.0);
    s += length;
  }
  return s + "}";
}

// The area of the dialog's control 106 (336 x 84 pixels) with its left edge moved 16 right.
constexpr Area kArea{16, 0, 336, 84};

// ---- the edit area without windows

TEST(DashArea, NewDashLaysOutItsBoundariesAndMarkerRows) {
  dashbook::Layout l = dashbook::LayOut(dashbook::NewDash(), kArea);
  EXPECT_EQ(l.x, (std::vector<int>{16 + 48, 16 + 64, 16 + 96, 16 + 112}));
  EXPECT_EQ(l.rows, (std::vector<int>{22, 34, 46, 58}));
  EXPECT_EQ(l.endRow, 58);
  EXPECT_TRUE(l.endMarker);
}

TEST(DashArea, MarkerRowsZigZagWithinTheArea) {
  DashRecord d = Dash({10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
  // Down while above bottom - 7 (77), up while below top + 23; row 22 only comes first.
  EXPECT_EQ(dashbook::LayOut(d, kArea).rows, (std::vector<int>{22, 34, 46, 58, 70, 58, 46, 34, 46, 58, 70, 58}));
  // An area too low for a second row keeps every marker on the first.
  EXPECT_EQ(dashbook::LayOut(Dash({10, 10, 10}), Area{16, 0, 336, 30}).rows, (std::vector<int>{22, 22, 22}));
}

TEST(DashArea, HostileRecordsAreClampedBeforeTheirLengthsAreRead) {
  DashRecord d{};
  for (int i = 0; i < kDashMaxSegments; ++i) d.lengths[i] = INT32_MAX;
  for (int16_t count : {int16_t(-3), int16_t(0), int16_t(15), int16_t(32767)}) {
    d.count = count;
    dashbook::Layout l = dashbook::LayOut(d, kArea);
    EXPECT_EQ(static_cast<int>(l.x.size()), DashCount(d)) << count;
    for (int x : l.x) EXPECT_EQ(x, 16 + 32767) << "saturated, not wrapped";
  }
  d.lengths[0] = -U(40);
  d.count = 2;
  EXPECT_EQ(dashbook::LayOut(d, kArea).x[0], 16) << "a negative length counts as 0";
}

TEST(DashArea, LengthTextTakesDigitsAndOnePointWithThreeDecimals) {
  struct {
    const char* typed;
    const char* left;
  } cases[] = {{"12.3456", "12.345"}, {"1.2.3", "1.23"}, {"4a2", "42"}, {".5", ".5"}, {"7-", "7"}};
  for (const auto& c : cases) {
    std::string text;
    for (const char* p = c.typed; *p; ++p) {  // as typed: one character at a time
      text += *p;
      dashbook::FilterLengthText(&text);
    }
    EXPECT_EQ(text, c.left) << c.typed;
  }
}

TEST(DashArea, DraggingABoundaryChangesOnlyItsSegment) {
  struct {
    const char* what;
    int segment, cursor;
    DashRecord after;
  } cases[] = {
      {"10 pixels right", 0, 64 + 10, Dash({58, 16, 32, 16})},
      {"left past the start: 1 pixel remains", 1, 0, Dash({48, 1, 32, 16})},
      {"right past the limit: the later segments still fit", 0, 400, Dash({240, 16, 32, 16})},
  };
  for (const auto& c : cases) {
    DashRecord d = dashbook::NewDash();
    dashbook::Drag drag;
    drag.segment = c.segment;
    drag.shownCount = 4;
    dashbook::DragTo(&d, kArea, &drag, c.cursor);
    EXPECT_EQ(Text(d), Text(c.after)) << c.what;
  }
}

// The last boundary dragged past its limit takes the last pair out; dragged back it brings the
// pair back with the length the drag gives (the rule docs/dash.md records).
TEST(DashArea, TheLastPairGoesOutPastTheLimitAndComesBack) {
  struct {
    DashRecord before;
    int outCount;
    int backTo;
    DashRecord back;
  } cases[] = {
      {Dash({48, 16, 32, 16}), 2, 200, Dash({48, 16, 32, 88})},          // ends a skip
      {Dash({48, 16, 32, 16, 20}), 3, 200, Dash({48, 16, 32, 16, 72})},  // ends a drawing segment
  };
  for (const auto& c : cases) {
    DashRecord d = c.before;
    dashbook::Drag drag;
    drag.segment = DashCount(d) - 1;
    drag.shownCount = DashCount(d);
    dashbook::DragTo(&d, kArea, &drag, 330);  // the limit is 320
    EXPECT_EQ(d.count, c.outCount) << Text(c.before);
    EXPECT_TRUE(drag.removed);
    dashbook::DragTo(&d, kArea, &drag, c.backTo);
    EXPECT_EQ(Text(d), Text(c.back)) << Text(c.before);
  }
  // Two segments are never taken out.
  DashRecord two = Dash({48, 16});
  dashbook::Drag drag;
  drag.segment = 1;
  drag.shownCount = 2;
  dashbook::DragTo(&two, kArea, &drag, 330);
  EXPECT_EQ(Text(two), Text(Dash({48, 256})));
}

TEST(DashArea, AddingAPairCopiesTheLastSkipUntilFourteen) {
  DashRecord d = Dash({48, 10, 32, 20});
  ASSERT_TRUE(dashbook::AddPair(&d));
  EXPECT_EQ(Text(d), Text(Dash({48, 10, 32, 20, 1, 20})));
  DashRecord none{};
  ASSERT_TRUE(dashbook::AddPair(&none));
  EXPECT_EQ(Text(none), Text(Dash({1, 16})));
  DashRecord full = Dash({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
  EXPECT_FALSE(dashbook::EndMarkerOffered(full));
  EXPECT_FALSE(dashbook::AddPair(&full));
  EXPECT_EQ(full.count, 14);
  EXPECT_TRUE(dashbook::EndMarkerOffered(Dash({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4})));
}

TEST(DashArea, HitsMarkersBarsAndGuideLines) {
  DashRecord d = dashbook::NewDash();
  struct {
    int x, y;
    dashbook::HitKind kind;
    int segment;
  } cases[] = {
      {64, 25, dashbook::HitKind::Boundary, 0},   // the first boundary's marker
      {58, 22, dashbook::HitKind::Boundary, 0},   // its box's left edge
      {80, 40, dashbook::HitKind::Boundary, 1},   // the second marker, one row lower
      {30, 80, dashbook::HitKind::Segment, 0},    // the first segment's bar
      {100, 80, dashbook::HitKind::Segment, 2},
      {111, 70, dashbook::HitKind::Segment, 2},   // beside the third guide line
      {327, 60, dashbook::HitKind::EndMarker, 4},
      {200, 40, dashbook::HitKind::None, -1},
  };
  for (const auto& c : cases) {
    dashbook::Hit h = dashbook::HitTest(d, kArea, c.x, c.y);
    EXPECT_EQ(h.kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(h.segment, c.segment) << c.x << "," << c.y;
  }
}

// ---- the host's dashes

class DashHostTest : public HostKit {
 protected:
  void SetUp() override { StartHost(); }

  DashTable* Table() { return reinterpret_cast<DashTable*>(host_->GetValueInt(HV_172)); }
  DashRecord ObjectDash(ObjectNumber o) {
    DashRecord d{};
    Call(HostGetObjectDash.kNumber, {o, reinterpret_cast<intptr_t>(&d)});
    return d;
  }
  void SetDash(ObjectNumber o, const DashRecord& d) { Call(HostSetObjectDash.kNumber, {o, reinterpret_cast<intptr_t>(&d)}); }
};

TEST_F(DashHostTest, ObjectDashesAreKeptCopiedAndGoneWithTheirObjects) {
  ObjectNumber line = MakeLine(dxtest::XY(0, 0), dxtest::XY(100, 0));
  ObjectNumber rect = MakeRect(dxtest::LTRB(0, 10, 50, 40));
  ObjectNumber text = MakeText(dxtest::LTRB(0, 50, 80, 70), "abc");
  ObjectNumber group = MakeGroup({line, rect});
  EXPECT_EQ(Call(HostQueryObject731.kNumber, {line}), 1);
  EXPECT_EQ(Call(HostQueryObject731.kNumber, {rect}), 1);
  EXPECT_EQ(Call(HostQueryObject731.kNumber, {text}), 0);
  EXPECT_EQ(Call(HostQueryObject731.kNumber, {group}), 0);

  SetDash(line, Dash({6, 3}));
  EXPECT_EQ(Call(HostObjectHasDash.kNumber, {line}), 1);
  EXPECT_EQ(Call(HostObjectHasDash.kNumber, {rect}), 0);
  EXPECT_EQ(Text(ObjectDash(line)), Text(Dash({6, 3})));
  SetDash(text, Dash({6, 3}));
  EXPECT_EQ(Call(HostObjectHasDash.kNumber, {text}), 0) << "text carries no pen";

  // A group's copy carries its members' dashes; the original's go when it is disposed.
  ObjectNumber copy = static_cast<ObjectNumber>(Call(HostDuplicateObject.kNumber, {group}));
  ASSERT_GT(copy, 0);
  ObjectNumber lineCopy = static_cast<ObjectNumber>(Call(HostGetListItem.kNumber, {copy, 0}));
  EXPECT_EQ(Text(ObjectDash(lineCopy)), Text(Dash({6, 3})));
  Call(HostDisposeObject.kNumber, {group});
  DashRecord out;
  EXPECT_FALSE(hostapp::ObjectDashOf(*host_, line, &out));
  EXPECT_TRUE(hostapp::ObjectDashOf(*host_, lineCopy, &out));

  // Count 0 removes it; a hostile count is clamped when it is stored.
  SetDash(lineCopy, DashRecord{});
  EXPECT_EQ(Call(HostObjectHasDash.kNumber, {lineCopy}), 0);
  DashRecord wild = Dash({5, 5});
  wild.count = 300;
  SetDash(lineCopy, wild);
  EXPECT_EQ(ObjectDash(lineCopy).count, kDashMaxSegments);
}

TEST_F(DashHostTest, TableIndexUnitsAndOneMainWindow) {
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(hostapp::DashTableBytes(*host_).size(), 348u);
  DashRecord third = Table()->dashes[2];
  EXPECT_EQ(Call(HostGetDashIndex.kNumber, {reinterpret_cast<intptr_t>(&third)}), 3);
  DashRecord other = Dash({7, 7, 7});
  EXPECT_EQ(Call(HostGetDashIndex.kNumber, {reinterpret_cast<intptr_t>(&other)}), 0);

  // The document's ruler is in inches until a ruler record chooses another unit.
  EXPECT_EQ(Call(HostUnitToDocument.kNumber, {U(2)}), U(144));
  RulerRecord base[kRulerUnitCount];
  Call(HostGetSetValue.kNumber, {HV_276, reinterpret_cast<intptr_t>(base), 0});
  Call(HostRulerOp427.kNumber, {reinterpret_cast<intptr_t>(&base[kUnitCentimeters - 1]), 0});
  EXPECT_NEAR(dxtest::Units(static_cast<Fixed>(Call(HostUnitToDocument.kNumber, {U(2.54)}))), 72.0, 0.001);
  EXPECT_NEAR(dxtest::Units(static_cast<Fixed>(Call(HostDashOp428.kNumber, {U(72)}))), 2.54, 0.001);
  Call(HostApplyRuler.kNumber, {reinterpret_cast<intptr_t>(&base[kUnitPicas - 1]), 0});
  EXPECT_EQ(Call(HostUnitToDocument.kNumber, {U(2)}), U(24));
  EXPECT_EQ(host_->GetValueInt(HV_RULER_149), U(12)) << "one pica's major division";

  EXPECT_NE(host_->GetValueInt(HV_MAIN_WINDOW), 0);
  EXPECT_EQ(host_->GetValueInt(HV_1002), host_->GetValueInt(HV_MAIN_WINDOW));
}

TEST_F(DashHostTest, PalettesAreFoundByIdTitleAndRefreshedWhenOpen) {
  EXPECT_EQ(Call(HostFindPaletteWindow.kNumber, {263}), 0);
  Call(HostPaletteRefresh.kNumber, {0});  // nothing to refresh: does nothing
  Run("palette Dashes");
  intptr_t dashes = Call(HostFindPaletteWindow.kNumber, {263});
  ASSERT_NE(dashes, 0);
  // The Dashes palette shows the six table dashes.
  dxwin::Picture pic = dxwin::WindowPicture(static_cast<HWND>(dashes));
  std::string error;
  EXPECT_TRUE(dxwin::WritePng(pic, PictureDir() + "/DashHostTest.dashes_palette.png", &error)) << error;
  int dark = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) dark += (pic.At(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
  }
  EXPECT_GT(dark, 6 * 20);
  EXPECT_LT(dark, pic.width * pic.height / 4) << "lines on white cells";
  Run("palette 260");
  EXPECT_EQ(Call(HostFindPaletteWindow.kNumber, {reinterpret_cast<intptr_t>("dashes")}), dashes);
  EXPECT_NE(Call(HostFindPaletteWindow.kNumber, {260}), dashes);
  EXPECT_EQ(Call(HostFindPaletteWindow.kNumber, {static_cast<intptr_t>(FourCC("Dash"))}), 0) << "the tool has no palette";
  Call(HostPaletteRefresh.kNumber, {dashes});
  EXPECT_EQ(hostapp::PaletteRefreshes(*host_, 263), 1);
  EXPECT_EQ(hostapp::PaletteRefreshes(*host_, 260), 0);
}

// Lines and frames drawn with a dash in force show its gaps, measured in document units at the
// view's zoom; the object's own dash is in force only while it is drawn.
TEST_F(DashHostTest, ObjectsAreDrawnWithTheirDashesAtTheView) {
  ObjectNumber dashed = MakeLine(dxtest::XY(0, 10), dxtest::XY(100, 10));
  MakeLine(dxtest::XY(0, 30), dxtest::XY(100, 30));  // solid
  ObjectNumber frame = MakeRect(dxtest::LTRB(10, 40, 90, 60));
  SetDash(dashed, Dash({10, 5}));
  SetDash(frame, Dash({4, 4}));
  SetView(2, -5, -5);  // two pixels a unit, the origin 5 units in
  dxtest::Image img = Render(240, 160);
  auto inkAt = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 5) * 2), static_cast<int>((y + 5) * 2)); };
  // 10 drawn, 5 skipped, from the line's start.
  for (double x : {1.0, 5.0, 9.0, 16.0, 24.0, 31.0}) EXPECT_TRUE(inkAt(x, 10)) << x;
  for (double x : {11.0, 13.0, 26.0, 28.0, 41.0}) EXPECT_FALSE(inkAt(x, 10)) << x;
  for (double x : {11.0, 13.0, 26.0, 28.0}) EXPECT_TRUE(inkAt(x, 30)) << "the next object is solid: " << x;
  // The frame's top edge: 4 on, 4 off from its corner.
  EXPECT_TRUE(inkAt(12, 40));
  EXPECT_FALSE(inkAt(16, 40));
  EXPECT_TRUE(inkAt(20, 40));
}

TEST_F(DashHostTest, TheClipSlotsNestAndTheScaleStaysInItsBand) {
  HostProc* procs = reinterpret_cast<HostProc*>(host_->GetValueInt(HV_DRAW_PROCS));
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bits = CreateBitmap(200, 40, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bits);
  PatBlt(dc, 0, 0, 200, 40, WHITENESS);
  Call(HostBeginDrawInDC.kNumber, {dc, 1, 1});
  DrawProc<DP_SAVE_CLIP>(procs)();
  IntersectClipRect(dc, 20, 0, 200, 16);
  DrawProc<DP_SAVE_CLIP>(procs)();
  DrawProc<DP_RESTORE_CLIP>(procs)();
  Call(HostSetDrawPen.kNumber, {3});
  DrawProc<DP_RESTORE_CLIP>(procs)();
  Call(HostEndDrawInDC.kNumber, {1});
  dxwin::Picture pic = dxwin::BitmapPicture(bits);
  int inBand = 0, outside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool ink = (pic.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
      (y < 16 && x >= 20 ? inBand : outside) += ink ? 1 : 0;
    }
  }
  EXPECT_GT(inBand, 0);
  EXPECT_EQ(outside, 0);
  RECT box{};
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 0) << "the clip is the DC's own again";
  SelectObject(dc, old);
  DeleteObject(bits);
  DeleteDC(dc);
}

// ---- the manager as the user drives it

class DashManagerTest : public DashHostTest {
 protected:
  void SetUp() override {
    DashHostTest::SetUp();
    tool_ = ToolIndex("Dash");
    dxwin::ClearShown();
  }
  // Runs the manager with the scripted dialog actions; answers the dialog as it was shown.
  dxwin::DialogRecord Manage(const std::string& actions) { return OpenDialog(tool_, actions); }
  static std::string ControlText(const dxwin::DialogRecord& d, int id) {
    for (const auto& c : d.controls) {
      if (c.id == id) return c.text;
    }
    return "(no control)";
  }
  DashRecord Slot(int n) { return Table()->dashes[n - 1]; }
  int tool_ = -1;
};

TEST_F(DashManagerTest, TheAreaShowsTheDashAtItsBoundaries) {
  Table()->dashes[0] = dashbook::NewDash();
  auto gdiObjects = [] {  // the tool's live bitmaps, pens and DCs
    int n = 0;
    for (const auto& [creator, count] : dxwin::LiveGdiObjects()) {
      if (creator.find("dashbook") != std::string::npos) n += count;
    }
    return n;
  };
  const int objectsBefore = gdiObjects();
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  dxwin::DialogRecord d = Manage("click 2");
  EXPECT_EQ(gdiObjects(), objectsBefore) << "the markers' bitmaps are deleted with the area";
  EXPECT_EQ(d.caption, "Dash Manager");
  EXPECT_EQ(d.result, 2);
  // Markers are blitted 6 pixels left of each boundary, the baseline bar filled up to it.
  std::vector<int64_t> blits, fills;
  for (const dxwin::GdiCall& c : dxwin::GdiCalls()) {
    if (c.name == "BitBlt" && c.args.size() >= 2 && c.window) blits.push_back(c.args[0]);
    if (c.name == "Rectangle" && c.args.size() >= 4 && c.window && c.args[1] == 84 - 5) fills.push_back(c.args[2]);
  }
  for (int b : {48, 64, 96, 112}) {
    EXPECT_NE(std::find(blits.begin(), blits.end(), 16 + b - 6), blits.end()) << b;
    EXPECT_NE(std::find(fills.begin(), fills.end(), 16 + b), fills.end()) << b;
  }
  EXPECT_NE(std::find(blits.begin(), blits.end(), 336 - 16), blits.end()) << "the end marker";
}

TEST_F(DashManagerTest, LengthTextIsFilteredAndTakenWithinItsRange) {
  Table()->dashes[0] = dashbook::NewDash();
  // Inches (the document's ruler): the text is trimmed as typed.
  dxwin::DialogRecord d = Manage("type 14 \"12.3456\"\nclick 2");
  EXPECT_EQ(ControlText(d, 14), "12.345");
  d = Manage("type 14 \"1.2.3\"\nclick 2");
  EXPECT_EQ(ControlText(d, 14), "1.23");
  d = Manage("type 14 \"3x\"\nclick 2");
  EXPECT_EQ(ControlText(d, 14), "3");

  // In pixels, taken character by character: below 1.0 and at the maximum (240 for the first
  // segment) nothing is taken, so "240" leaves what "24" set.
  struct {
    const char* text;
    DashRecord after;
  } cases[] = {{"0.5", dashbook::NewDash()}, {"240", Dash({24, 16, 32, 16})}};
  for (const auto& c : cases) {
    Table()->dashes[0] = dashbook::NewDash();
    Manage(std::string("check 7 0\nselect 9 1\ntype 14 \"") + c.text + "\"\nclick 1");
    EXPECT_EQ(Text(Slot(1)), Text(c.after)) << c.text;
  }
  Table()->dashes[0] = dashbook::NewDash();
  Manage("check 7 0\nselect 9 1\ntype 14 \"1\"\nclick 1");
  EXPECT_EQ(Text(Slot(1)), Text(Dash({1, 16, 32, 16})));
  Table()->dashes[0] = dashbook::NewDash();
  Manage("check 7 0\nselect 9 1\ntype 14 \"239\"\nclick 1");
  EXPECT_EQ(Text(Slot(1)), Text(Dash({239, 16, 32, 16})));

  // In centimetres through the host's conversions, and shown back in them.
  Table()->dashes[0] = dashbook::NewDash();
  Manage("check 7 0\nselect 9 2\ntype 14 \"2\"\nclick 1");
  EXPECT_NEAR(dxtest::Units(Slot(1).lengths[0]), 2 * 72 / 2.54, 0.001);
  d = Manage("check 7 0\nselect 9 2\nclick 2");
  EXPECT_EQ(ControlText(d, 14), "2");
  EXPECT_EQ(ControlText(d, 16), "cm");
}

TEST_F(DashManagerTest, DragsMoveClampAddAndTakeOutSegments) {
  struct {
    const char* what;
    const char* drag;
    DashRecord after;
  } cases[] = {
      {"a boundary 10 pixels right", "drag 106 64 25 74 25", Dash({58, 16, 32, 16})},
      {"clamped 1 pixel after its start", "drag 106 80 37 0 37", Dash({48, 1, 32, 16})},
      {"clamped at the right limit", "drag 106 64 25 330 25", Dash({240, 16, 32, 16})},
      {"the last boundary past the limit", "drag 106 128 61 334 61", Dash({48, 16})},
      {"a pair from the end marker", "drag 106 327 61 250 61", Dash({48, 16, 32, 16, 122, 16})},
  };
  for (const auto& c : cases) {
    Table()->dashes[0] = dashbook::NewDash();
    Manage(std::string(c.drag) + "\nclick 1");
    EXPECT_EQ(Text(Slot(1)), Text(c.after)) << c.what;
  }
  // At 14 segments the end marker is gone and a click there changes nothing.
  DashRecord full = Dash({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
  Table()->dashes[0] = full;
  Manage("drag 106 327 61 250 61\nclick 1");
  EXPECT_EQ(Text(Slot(1)), Text(full));
}

// Out past the limit and back within it in one drag: the pair returns with the drag's length.
TEST_F(DashManagerTest, TheLastPairComesBackWithinTheSameDrag) {
  Table()->dashes[0] = dashbook::NewDash();
  int polls = 0;
  hostapp::SetTrackingPollHook(*host_, [&] {
    if (++polls != 4) return;  // the fourth step reached x 334, past the limit of 320
    HWND area = GetCapture();
    dxwin::ScriptClear();
    dxwin::Action back;
    back.kind = dxwin::ActionKind::Move;
    back.x = 200, back.y = 61, back.window = area;
    dxwin::ScriptAdd(back);
    dxwin::Action up = back;
    up.kind = dxwin::ActionKind::Release;
    up.hasPoint = true;
    dxwin::ScriptAdd(up);
    std::string error;
    EXPECT_TRUE(dxwin::ScriptLoad("click 1", &error)) << error;
  });
  Manage("drag 106 128 61 334 61");
  hostapp::SetTrackingPollHook(*host_, nullptr);
  EXPECT_GE(polls, 4);
  EXPECT_EQ(Text(Slot(1)), Text(Dash({48, 16, 32, 88})));
}

// The host may call the entry again while the dialog is open; a second manager is not started
// over the first, whose Cancel still gives the table back.
TEST_F(DashManagerTest, ANestedOpenLeavesTheOpenDialogAlone) {
  Table()->dashes[0] = dashbook::NewDash();
  std::vector<uint8_t> before = hostapp::DashTableBytes(*host_);
  bool nested = false;
  hostapp::SetTrackingPollHook(*host_, [&] {
    if (nested) return;
    nested = true;
    Send(tool_, TM_OPEN_MANAGER);
  });
  dxwin::DialogRecord d = Manage("drag 106 64 25 74 25\nclick 2");
  hostapp::SetTrackingPollHook(*host_, nullptr);
  EXPECT_TRUE(nested);
  EXPECT_EQ(dxwin::Shown().dialogs.size(), 1u);
  EXPECT_EQ(d.result, 2);
  EXPECT_EQ(hostapp::DashTableBytes(*host_), before);
  EXPECT_TRUE(host_->Leaks(tool_).empty()) << host_->LeakReport(tool_);
}

TEST_F(DashManagerTest, CancelGivesTheTableBackByteForByte) {
  for (bool failBackup : {false, true}) {
    SCOPED_TRACE(failBackup ? "without a backup" : "with a backup");
    Table()->dashes[0] = dashbook::NewDash();
    std::vector<uint8_t> before = hostapp::DashTableBytes(*host_);
    if (failBackup) host_->FailAllocation(1);
    Manage("drag 106 64 25 74 25\ndrag 106 327 61 250 61\ncheck 7 0\nselect 9 1\ntype 14 \"3\"\nclick 2");
    EXPECT_EQ(hostapp::DashTableBytes(*host_), before);
    EXPECT_TRUE(host_->Leaks(tool_).empty()) << host_->LeakReport(tool_);
  }
  // Without a backup OK still keeps the edit (written at OK, not live).
  host_->FailAllocation(1);
  Table()->dashes[0] = dashbook::NewDash();
  Manage("drag 106 64 25 74 25\nclick 1");
  EXPECT_EQ(Text(Slot(1)), Text(Dash({58, 16, 32, 16})));
}

TEST_F(DashManagerTest, OkAppliesTheDashToTheSelectionAndKeepsTheTable) {
  ObjectNumber line = MakeLine(dxtest::XY(0, 0), dxtest::XY(100, 0));
  ObjectNumber rect = MakeRect(dxtest::LTRB(0, 10, 50, 40));
  ObjectNumber group = MakeGroup({line, rect});
  host_->Select({group});
  host_->SetValueInt(HV_96, 2);
  Run("palette Dashes");
  std::vector<uint8_t> before = hostapp::DashTableBytes(*host_);
  int64_t changes = host_->GetValueInt(HV_58);
  hostapp::TraceServices(*host_, true);
  // Dash 5 {16, 4, 4, 4} from the pop-up, then its first segment 10 pixels longer.
  dxwin::DialogRecord d = Manage("click 8\nmenu 5\ndrag 106 32 25 42 25\nclick 1");
  EXPECT_EQ(d.result, 1);
  DashRecord want = Dash({26, 4, 4, 4});
  EXPECT_EQ(Text(ObjectDash(line)), Text(want));
  EXPECT_EQ(Text(ObjectDash(rect)), Text(want));
  EXPECT_EQ(hostapp::DashTableBytes(*host_), before);
  EXPECT_EQ(host_->GetValueInt(HV_96), 5);
  EXPECT_EQ(host_->GetValueInt(HV_58), changes + 2);
  EXPECT_EQ(host_->GetValueInt(HV_282), 0);
  EXPECT_EQ(hostapp::StatusModes(*host_), (std::vector<int16_t>{10}));
  // The status mode, then the change bracket on the selection.
  std::vector<int> calls = hostapp::TracedServices(*host_), bracket;
  for (int c : calls) {
    if (c == HostSetStatusMode.kNumber || c == HostBeginObjectChange.kNumber || c == HostEndObjectChange.kNumber ||
        c == HostUpdateDocument.kNumber)
      bracket.push_back(c);
  }
  EXPECT_EQ(bracket, (std::vector<int>{HostSetStatusMode.kNumber, HostBeginObjectChange.kNumber, HostUpdateDocument.kNumber,
                                       HostEndObjectChange.kNumber, HostUpdateDocument.kNumber}));
  EXPECT_EQ(hostapp::PaletteRefreshes(*host_, 263), 1);

  // With the line's dash in force the manager edits it, not the table.
  d = Manage("click 2");
  EXPECT_EQ(ControlText(d, 10), "Custom");
}

TEST_F(DashManagerTest, OkWithNothingSelectedKeepsTheEditInItsSlot) {
  host_->SetValueInt(HV_96, 0);  // read as dash 1
  Table()->dashes[0] = dashbook::NewDash();
  DashRecord second = Slot(2);
  Manage("drag 106 128 61 150 61\nclick 1");
  EXPECT_EQ(Text(Slot(1)), Text(Dash({48, 16, 32, 38})));
  EXPECT_EQ(Text(Slot(2)), Text(second));
  EXPECT_EQ(host_->GetValueInt(HV_96), 1);
}

TEST_F(DashManagerTest, DialogPictureWithSixSegmentsAndTheThirdSelected) {
  Table()->dashes[0] = Dash({40, 12, 24, 12, 60, 20});
  // A click on the third segment's bar selects it.
  dxwin::DialogRecord d = Manage("drag 106 90 80 90 80\nclick 2");
  EXPECT_EQ(ControlText(d, 13), "3:");
  EXPECT_EQ(ControlText(d, 15), "(black)");
  std::string error;
  std::string path = PictureDir() + "/DashManager.six_segments.png";
  ASSERT_TRUE(dxwin::WriteDialogPng(d, path, &error)) << error;
  dxtest::Image img = dxtest::LoadPng(path);
  EXPECT_GT(img.Ink(), 0);
}

// The user's road: a script makes a line and a rectangle, selects them, sets a dash in the
// manager at a zoomed, scrolled view and renders them dashed.
TEST_F(DashManagerTest, AScriptDashesTheSelectionAtAZoomedScrolledView) {
  std::string out = Run(
      "view 1.5 -10 -20\n"
      "create line 0 10 120 10\n"
      "create rect 10 30 110 80\n"
      "pick all\n"
      "tool Dash\n"
      "click 8\n"
      "menu 3\n"
      "click 1\n"
      "manager\n");
  std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 2u);
  for (ObjectNumber o : objects) EXPECT_EQ(Text(ObjectDash(o)), Text(Dash({12, 4}))) << o;
  dxtest::Image img = Render(300, 200);
  // Along the line (y 10): ink where a dash is, white in its gaps, at 1.5 pixels a unit.
  auto at = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 10) * 1.5), static_cast<int>((y + 20) * 1.5)); };
  EXPECT_TRUE(at(6, 10));
  EXPECT_FALSE(at(14, 10));
  EXPECT_TRUE(at(22, 10));
  EXPECT_FALSE(at(30, 10));
  EXPECT_FALSE(at(56, 30)) << "a gap in the rectangle's top edge";
  EXPECT_TRUE(at(64, 30));
}

}  // namespace

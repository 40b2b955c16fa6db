// The connector tool through the host: its descriptor and lifecycle, connectors drawn through
// the script at zoom 2 on a scrolled view, the end handles and their drag, the host's selection
// drag pulling connectors along, the line palette, and the rate-limited messages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostapp/drawing.h"
#include "hostapp/mouseover.h"
#include "hostapp/testing/kit.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "linkline_host.h"
#include "linkline_records.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

using dxtest::U;
using namespace linkline;

class LinklineTool : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    SetView(2, 40, 30);
  }

  SmartLineData Line(ObjectNumber n) {
    SmartLineData d{};
    EXPECT_TRUE(GetLineData(static_cast<int16_t>(n), &d)) << "#" << n << " is no smart line";
    return d;
  }
  std::vector<LinkEntry> EntriesOf(ObjectNumber owner) { return RecordEntries(FindLinkRecord(static_cast<int16_t>(owner))); }
  LongPt Centre(ObjectNumber n) {
    const LongRect b = host_->Bounds(n);
    return {(b.top + b.bottom) / 2, (b.left + b.right) / 2};
  }
  size_t Boxes() { return dxwin::Shown().messageBoxes.size(); }
  // The kind word (+12) of the host's undo record behind HV_206.
  int UndoKind() {
    const auto* record = reinterpret_cast<const uint8_t*>(host_->GetValueInt(HV_206));
    int16_t kind = -1;
    if (record) std::memcpy(&kind, record + 12, 2);
    return kind;
  }
};

TEST_F(LinklineTool, DescriptorAndALifecycleWithoutLeaks) {
  ExpectDescriptor(tool_, 0x0001, 0x51440102, 0x606D300A);
  ASSERT_NE(ToolData(tool_), 0u);
  Send(tool_, TM_QUIT);
  EXPECT_EQ(ToolData(tool_), 0u);
  // Without its block every message answers 1 and does nothing.
  EXPECT_EQ(Send(tool_, TM_NOTIFY_91), 1);
  EXPECT_EQ(Send(tool_, TM_INIT), 0);
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

// Drawn at zoom 2 on a view scrolled to (40, 30): the script's points are document units; (x, y)
// lies at window pixel ((x - 40) * 2, (y - 30) * 2).
TEST_F(LinklineTool, ConnectorsDrawnThroughTheScriptAttachWhereTheyStartAndEnd) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(150), U(90), U(190)});
  // Paper to paper: two free ends where the mouse went down and came up.
  std::string out = Run("tool OLnk\ndraw 20 200 100 200\n");
  ASSERT_NE(out.find("drew #"), std::string::npos) << out;
  const ObjectNumber free = static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1)));
  SmartLineData d = Line(free);
  EXPECT_EQ(d.startObject, 0);
  EXPECT_EQ(d.endObject, 0);
  EXPECT_EQ(d.start.h, U(20));
  EXPECT_EQ(d.start.v, U(200));
  EXPECT_EQ(d.end.h, U(100));
  EXPECT_EQ(d.self, free);

  // Object to paper: the start only, at the centre code the click picked.
  out = Run("draw 70 70 70 150\n");
  const ObjectNumber half = static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1)));
  d = Line(half);
  EXPECT_EQ(d.startObject, a);
  EXPECT_EQ(d.endObject, 0);
  EXPECT_EQ(d.start.h, U(70));
  EXPECT_EQ(d.start.v, U(70));
  ASSERT_EQ(EntriesOf(a).size(), 1u);
  EXPECT_EQ(EntriesOf(a)[0].line, half);
  EXPECT_EQ(EntriesOf(a)[0].code, 4);

  // Object to object: both ends attached, the line stacked under both.
  out = Run("draw 70 70 175 75\n");
  const ObjectNumber both = static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1)));
  d = Line(both);
  EXPECT_EQ(d.startObject, a);
  EXPECT_EQ(d.endObject, b);
  EXPECT_EQ(d.end.h, U(170));
  EXPECT_EQ(d.end.v, U(70));
  ASSERT_EQ(EntriesOf(b).size(), 1u);
  EXPECT_EQ(EntriesOf(b)[0].end, 1);
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  auto at = [&](ObjectNumber n) { return std::find(layer.begin(), layer.end(), n) - layer.begin(); };
  EXPECT_LT(at(both), at(a));
  EXPECT_LT(at(both), at(b));
  EXPECT_TRUE(FeedbackEmpty(host()));
  // The creation is the tool's undo step (kind 60 while the press runs); the host's bracket
  // after the gesture makes it the undo of a new connector, kind 1.
  EXPECT_EQ(UndoKind(), 1);

  // The picture shows the three lines (ink along the attached one between the boxes).
  dxtest::Image img = Render(480, 360);
  EXPECT_GT(img.InkIn(110, 78, 210, 83), 80) << "the connector between the boxes";
  EXPECT_EQ(img.InkIn(110, 44, 210, 76), 0) << img.path;
  EXPECT_GT(img.InkIn(57, 120, 64, 236), 100) << "the connector from the box down to the paper";
}

TEST_F(LinklineTool, AReleaseOnTheStartObjectMakesNothingAndSaysSo) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const size_t before = host_->ObjectCount();
  const std::string out = Run("tool OLnk\ndraw 60 60 70 70\n");
  EXPECT_NE(out.find("drew nothing"), std::string::npos) << out;
  EXPECT_EQ(host_->ObjectCount(), before);
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(a)), 0);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "An object cannot be linked to itself.");
  EXPECT_EQ(UndoKind(), 0) << "a refused connector is no undo step";
  // A second one within 2880 ms of the virtual clock stays unsaid; after it, it is said again.
  Run("draw 60 60 70 70\n");
  EXPECT_EQ(Boxes(), 1u);
  Run("wait 3000\ndraw 60 60 70 70\n");
  EXPECT_EQ(Boxes(), 2u);
}

TEST_F(LinklineTool, PaintModeAnswersAndMakesNothing) {
  host_->SetValueInt(HV_29, 30);
  const size_t before = host_->ObjectCount();
  const std::string out = Run("tool OLnk\ndraw 20 20 100 100\n");
  EXPECT_NE(out.find("drew nothing"), std::string::npos) << out;
  EXPECT_EQ(host_->ObjectCount(), before);
  EXPECT_EQ(Boxes(), 0u);
  // The answer itself, to a press on an object the host made.
  const ObjectNumber n = MakeRect({U(10), U(10), U(10), U(10)});
  std::vector<uint8_t> request = RequestFor(n);
  EXPECT_EQ(Send(tool_, TM_MOUSE_DOWN, reinterpret_cast<intptr_t>(request.data())), -101);
  EXPECT_EQ(host_->Header(n)->kind, OBJ_RECT) << "untouched";
}

ObjectNumber Drew(const std::string& out) {
  const size_t at = out.rfind("drew #");
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? 0 : static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
}

double Distance(LongPt a, LongPt b) { return std::hypot((a.h - b.h) / 65536.0, (a.v - b.v) / 65536.0); }

// The user's drag of a rectangle with three connectors (Basic, Fixed Length, Locked) to three
// others, at zoom 2 on a scrolled view: the lines follow, the Fixed Length partner keeps its
// distance, the Locked one moves by the same offset, the Basic one stays.
TEST_F(LinklineTool, GrabbingALinkedRectanglePullsTheConstrainedPartners) {
  const ObjectNumber r = MakeRect({U(100), U(100), U(140), U(140)});
  const ObjectNumber basic = MakeRect({U(20), U(220), U(60), U(260)});
  const ObjectNumber length = MakeRect({U(100), U(220), U(140), U(260)});
  const ObjectNumber locked = MakeRect({U(180), U(220), U(220), U(260)});
  const std::vector<LongRect> before = BoundsOf({basic, length, locked});
  const ObjectNumber l1 = Drew(Run("tool OLnk\npalette OLnk\npalette click 1\ndraw 120 120 240 40\n"));
  const ObjectNumber l2 = Drew(Run("palette click 2\ndraw 120 120 240 120\n"));
  const ObjectNumber l3 = Drew(Run("palette click 4\ndraw 120 120 240 200\n"));
  EXPECT_EQ(Line(l2).linkKind, kFixedLength);
  EXPECT_EQ(Line(l3).linkKind, kLocked);
  const double kept = Distance(Centre(r), Centre(length));

  Run("pick none\ngrab 110 110 140 130\n");
  EXPECT_EQ(host_->Selection(), std::vector<ObjectNumber>{r});
  const LongPt c = Centre(r);
  EXPECT_EQ(c.h, U(150));
  EXPECT_EQ(c.v, U(140));
  for (ObjectNumber l : {l1, l2, l3}) {
    const SmartLineData d = Line(l);
    EXPECT_EQ(d.start.h, c.h) << "#" << l << " follows the rectangle";
    EXPECT_EQ(d.start.v, c.v) << "#" << l;
  }
  EXPECT_EQ(dxtest::Text(host_->Bounds(basic)), dxtest::Text(before[0])) << "Basic pulls nothing";
  EXPECT_EQ(Line(l1).end.h, U(240));
  EXPECT_NEAR(Distance(Centre(r), Centre(length)), kept, 0.01) << "Fixed Length keeps its length";
  EXPECT_EQ(Line(l2).end.h, Centre(length).h);
  EXPECT_EQ(Line(l2).end.v, Centre(length).v);
  const LongRect moved = host_->Bounds(locked);
  EXPECT_EQ(moved.left - before[2].left, U(30)) << "Locked moves its partner by the offset";
  EXPECT_EQ(moved.top - before[2].top, U(20));
  EXPECT_TRUE(FeedbackEmpty(host()));

  const dxtest::Image img = Render(480, 360);
  // The Locked partner was at window (360..440, 300..380); its top edge is now at y 340.
  EXPECT_GT(img.InkIn(420, 338, 480, 343), 40) << img.path;
  EXPECT_EQ(img.InkIn(362, 296, 438, 302), 0) << "its old top edge is gone";
}

TEST_F(LinklineTool, EndHandlesAnswerTheStartFirstAndDragPullsTheAttachedObject) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 70 70 150 120\n"));
  struct {
    LongPt point;
    int16_t object;
  } hit{{U(70), U(70)}, static_cast<int16_t>(line)};
  EXPECT_EQ(Send(tool_, TM_HIT_TEST, reinterpret_cast<intptr_t>(&hit)), 1000);
  hit.point = {U(120), U(150)};
  EXPECT_EQ(Send(tool_, TM_HIT_TEST, reinterpret_cast<intptr_t>(&hit)), 1001);
  hit.point = {U(100), U(100)};
  EXPECT_EQ(Send(tool_, TM_HIT_TEST, reinterpret_cast<intptr_t>(&hit)), -1);

  // A line shorter than the hit rectangle: both handles in it, the start answers.
  const ObjectNumber tiny = Drew(Run("draw 300 300 300.5 300.5\n"));
  hit = {{U(300), U(300)}, static_cast<int16_t>(tiny)};
  EXPECT_EQ(Send(tool_, TM_HIT_TEST, reinterpret_cast<intptr_t>(&hit)), 1000);

  // The start's handle dragged by (20, 10) window pixels (10, 5 units at zoom 2): the rectangle
  // attached there goes with it, and the line still starts at its centre.
  const LongRect was = host_->Bounds(a);
  const int x = (70 - 40) * 2, y = (70 - 30) * 2;
  QueueUser("press " + std::to_string(x) + " " + std::to_string(y) + "\nmove " + std::to_string(x + 10) + " " +
            std::to_string(y + 5) + "\nmove " + std::to_string(x + 20) + " " + std::to_string(y + 10) + "\nrelease\n");
  struct {
    int16_t handle, unused, object;
  } drag{1000, 0, static_cast<int16_t>(line)};
  Send(tool_, TM_TRACK_RESHAPE, reinterpret_cast<intptr_t>(&drag));
  const LongRect now = host_->Bounds(a);
  EXPECT_EQ(now.left - was.left, U(10));
  EXPECT_EQ(now.top - was.top, U(5));
  EXPECT_EQ(Line(line).start.h, Centre(a).h);
  EXPECT_EQ(Line(line).start.v, Centre(a).v);
  EXPECT_EQ(Line(line).startObject, a);
  EXPECT_TRUE(FeedbackEmpty(host()));
}

TEST_F(LinklineTool, TheCursorShowsWhereALinkCanStart) {
  MakeRect({U(50), U(50), U(90), U(90)});
  LongPt over{U(70), U(70)}, paper{U(300), U(300)};
  Send(tool_, TM_CURSOR, reinterpret_cast<intptr_t>(&over));
  const HCURSOR link = GetCursor();
  Send(tool_, TM_CURSOR, reinterpret_cast<intptr_t>(&paper));
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_CROSS));
  EXPECT_NE(link, GetCursor());

  // The same through the host's mouse-over message, at zoom 2 on the view scrolled to (40, 30):
  // the box's centre (70, 70) is window pixel (60, 80).
  POINT screen{60, 80};
  ClientToScreen(static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW)), &screen);
  hostapp::SendCursorMessage(host(), tool_, WM_MOUSEMOVE, screen.x, screen.y);
  EXPECT_EQ(GetCursor(), link);
  screen = POINT{400, 300};
  ClientToScreen(static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW)), &screen);
  hostapp::SendCursorMessage(host(), tool_, WM_MOUSEMOVE, screen.x, screen.y);
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_CROSS));
}

TEST_F(LinklineTool, ThePaletteChoosesTheKindOfTheNextConnector) {
  const std::string out = Run("tool OLnk\npalette OLnk\npalette click 5\ndraw 60 50 160 110\n");
  const SmartLineData d = Line(Drew(out));
  EXPECT_EQ(d.linkKind, kSquare);
  const HostHandle h = static_cast<HostHandle>(ToolData(tool_));
  int16_t words[3] = {};
  std::memcpy(words, reinterpret_cast<const void*>(Call(HostLockHandle.kNumber, {static_cast<intptr_t>(h)})), 6);
  EXPECT_EQ(words[1], kSquare);
  EXPECT_NE(words[0], 0) << "the link cursor";
  EXPECT_EQ(words[2], 0);
  const dxtest::Image img = Render(480, 360);
  // The elbow from window (40, 40) to (240, 160): across to halfway, down, and on.
  EXPECT_GT(img.InkIn(42, 38, 138, 43), 80) << img.path;
  EXPECT_GT(img.InkIn(138, 42, 143, 158), 100);
  EXPECT_GT(img.InkIn(142, 158, 238, 163), 80);
  EXPECT_EQ(img.InkIn(42, 60, 130, 150), 0) << "no straight line across";
}

// A connector grabbed by itself: its data follows the host's move of it (the position check),
// and an attached one takes the objects at its ends along; the drag leaves no selection extents.
TEST_F(LinklineTool, AGrabbedConnectorMovesWithItsDataAndPullsItsEnds) {
  const ObjectNumber free = Drew(Run("tool OLnk\ndraw 60 200 160 200\n"));
  const size_t objects = host_->ObjectCount();
  Run("grab 110 200 140 220\n");
  SmartLineData d = Line(free);
  EXPECT_EQ(d.start.h, U(90));
  EXPECT_EQ(d.start.v, U(220));
  EXPECT_EQ(d.end.h, U(190));
  EXPECT_EQ(host_->ObjectCount(), objects) << "the selection extent went";
  EXPECT_EQ(host_->Header(free)->attachedTo, 0);
  EXPECT_TRUE(FeedbackEmpty(host()));
  // A grab that ends where it began leaves nothing set aside or chained either.
  Run("grab 140 220 140 220\n");
  EXPECT_EQ(host_->ObjectCount(), objects);
  EXPECT_EQ(host_->Header(free)->attachedTo, 0);

  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(250), U(90), U(290)});
  const ObjectNumber line = Drew(Run("draw 70 70 270 70\n"));
  Pick({line});
  Grab({U(75), U(170)}, {U(85), U(180)});
  EXPECT_EQ(Centre(a).h, U(80));
  EXPECT_EQ(Centre(a).v, U(80));
  EXPECT_EQ(Centre(b).h, U(280));
  EXPECT_EQ(Line(line).start.h, Centre(a).h);
  EXPECT_EQ(Line(line).end.h, Centre(b).h);
  EXPECT_EQ(Line(line).end.v, Centre(b).v);
  EXPECT_TRUE(FeedbackEmpty(host())) << "the end objects' frames were shown and taken away";
}

TEST_F(LinklineTool, RemovingTheLastEntryTakesTheRecordOffTheChainExceptWhileScanning) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber l1 = Drew(Run("tool OLnk\ndraw 70 70 200 70\n"));
  const ObjectNumber l2 = Drew(Run("draw 70 70 200 150\n"));
  const int16_t record = FindLinkRecord(static_cast<int16_t>(a));
  ASSERT_GT(record, 0);
  RemoveLinkEntry(record, static_cast<int16_t>(l1));
  ASSERT_EQ(EntriesOf(a).size(), 1u);
  EXPECT_EQ(EntriesOf(a)[0].line, l2);
  RemoveLinkEntry(record, static_cast<int16_t>(l2), /*scanning=*/true);
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(a)), record) << "kept while the scan runs";
  EXPECT_TRUE(EntriesOf(a).empty());
  AttachLineEnd(static_cast<int16_t>(a), static_cast<int16_t>(l2), 0, 4);
  RemoveLinkEntry(record, static_cast<int16_t>(l2));
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(a)), 0);
  EXPECT_EQ(host_->Header(a)->attachedTo, 0);
  EXPECT_FALSE(host_->Exists(record));
}

// The attribute messages change only what they name; a link record is left alone.
TEST_F(LinklineTool, AttributesSetTheDashArrowsAndArrowValues) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 70 70 200 70\n"));
  const int16_t n = static_cast<int16_t>(line);
  EXPECT_EQ(Line(line).dashOn, 0);

#pragma pack(push, 1)
  struct {
    int16_t object, flag;
    DashRecord dash;
  } dash{n, 3, {}};
  struct {
    int16_t object;
    uint8_t record[30];
    int16_t ends;
  } arrows{n, {}, 2};
  struct {
    int16_t object, code;
    uint8_t block[38];
  } values{n, 0, {}};
#pragma pack(pop)
  dash.dash.count = 2;
  dash.dash.lengths[0] = U(4);
  dash.dash.lengths[1] = U(2);
  Send(tool_, TM_OBJECT_74, reinterpret_cast<intptr_t>(&dash));
  SmartLineData d = Line(line);
  EXPECT_EQ(d.dashOn, 1);
  EXPECT_EQ(d.dash.count, 2);
  EXPECT_EQ(d.dash.lengths[1], U(2));

  // 72 takes the head record; with arrows off before, they come on and take HV_8's values.
  const uint8_t hv8[4] = {0x34, 0x12, 7, 9};
  host_->SetValue(HV_8, hv8, sizeof hv8);
  arrows.record[0] = 1;  // at the end
  arrows.record[2] = 30;
  Send(tool_, TM_OBJECT_72, reinterpret_cast<intptr_t>(&arrows));
  d = Line(line);
  EXPECT_EQ(d.arrowOn, 1);
  EXPECT_EQ(d.arrow.on, 1);
  EXPECT_EQ(d.arrow.record[2], 30);
  EXPECT_EQ(d.arrow.record[22], 0x34);
  EXPECT_EQ(d.arrow.record[23], 0x12);
  EXPECT_EQ(d.arrow.record[24], 7);
  EXPECT_EQ(d.arrow.record[25], 9);
  // 73 with arrows on keeps the record and sets the ends; 0 turns them off.
  arrows.record[2] = 99;
  arrows.ends = 3;
  Send(tool_, TM_OBJECT_73, reinterpret_cast<intptr_t>(&arrows));
  d = Line(line);
  EXPECT_EQ(d.arrow.record[2], 30);
  EXPECT_EQ(d.arrow.on, 3);
  arrows.ends = 0;
  Send(tool_, TM_OBJECT_73, reinterpret_cast<intptr_t>(&arrows));
  EXPECT_EQ(Line(line).arrowOn, 0);

  // 71: code 4 the word, code 3 the second byte, code 1 toggles the first byte's bits.
  struct Case {
    int16_t code;
    uint8_t b0, b2, b4;
    uint8_t word, byte24, byte25;
  } cases[] = {
      {4, 0x55, 0, 0, 0x55, 7, 9},
      {3, 0, 0, 0x21, 0x55, 7, 0x21},
      {1, 0, 0x03, 0, 0x55, 7 ^ 3, 0x21},
      {2, 0x11, 0x11, 0x11, 0x55, 7 ^ 3, 0x21},  // no such code: nothing
      {0, 0x66, 0x05, 0x06, 0x66, 0x05, 0x06},
  };
  for (const Case& c : cases) {
    values.code = c.code;
    values.block[0] = c.b0;
    values.block[2] = c.b2;
    values.block[4] = c.b4;
    Send(tool_, TM_OBJECT_71, reinterpret_cast<intptr_t>(&values));
    d = Line(line);
    EXPECT_EQ(d.arrow.record[22], c.word) << "code " << c.code;
    EXPECT_EQ(d.arrow.record[24], c.byte24) << "code " << c.code;
    EXPECT_EQ(d.arrow.record[25], c.byte25) << "code " << c.code;
  }

  // The record behind the rectangle takes none of it.
  const int16_t record = FindLinkRecord(static_cast<int16_t>(a));
  const std::vector<uint8_t> before = host_->ObjectData(record);
  dash.object = record;
  Send(tool_, TM_OBJECT_74, reinterpret_cast<intptr_t>(&dash));
  EXPECT_EQ(host_->ObjectData(record), before);
}

// With arrowheads on (HV_106), a new connector takes the document's current head with the
// document's line-end values.
TEST_F(LinklineTool, ANewConnectorTakesTheCurrentArrowhead) {
  host_->SetValueInt(HV_106, 2);
  host_->SetValueInt(HV_95, 1);
  uint8_t* record = host_->Document();
  record[doc::kLineEndWord] = 0x21;
  record[doc::kLineEndWord + 1] = 0x43;
  record[doc::kLineEndByte1028] = 5;
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 60 100 200 100\n"));
  const SmartLineData d = Line(line);
  EXPECT_EQ(d.arrowOn, 1);
  EXPECT_EQ(d.arrow.on, 2);
  EXPECT_EQ(std::memcmp(d.arrow.record, record + doc::kArrowheads + 30, 22), 0) << "head 1 of the table";
  EXPECT_EQ(d.arrow.record[22], 0x21);
  EXPECT_EQ(d.arrow.record[23], 0x43);
  EXPECT_EQ(d.arrow.record[24], 0);
  EXPECT_EQ(d.arrow.record[25], 5);
}

// The heads a connector announces through SetArrow are drawn on the line that follows: at zoom 2
// on the scrolled view, a filled head at each end asked for (word +30: 1 the end, 2 the start),
// across the line where its shaft alone would be one pen wide; a Square connector's elbow gets
// its head on its last leg.
TEST_F(LinklineTool, ConnectorsShowTheirArrowheads) {
  host_->SetValueInt(HV_95, 0);  // the filled triangle, 12 units long
  host_->SetValueInt(HV_106, 1);
  // (60, 100) to (200, 100): window row 140, columns 40 to 320.
  const ObjectNumber endOnly = Drew(Run("tool OLnk\ndraw 60 100 200 100\n"));
  host_->SetValueInt(HV_106, 3);
  const ObjectNumber both = Drew(Run("draw 60 160 200 160\n"));  // row 260
  ASSERT_EQ(Line(endOnly).arrow.on, 1);
  ASSERT_EQ(Line(both).arrow.on, 3);
  // A Square connector from one box to another: its tip, on the second box, carries the head.
  MakeRect({U(40), U(250), U(80), U(290)});
  MakeRect({U(120), U(60), U(160), U(100)});
  host_->SetValueInt(HV_106, 1);
  const ObjectNumber square = Drew(Run("palette OLnk\npalette click 5\ndraw 80 140 270 60\n"));
  ASSERT_EQ(Line(square).linkKind, kSquare);
  const LongPt tip = Line(square).end;

  const dxtest::Image img = Render(560, 400);
  // Rows 4 to 8 pixels off the shaft: ink only where a head is.
  auto beside = [&](int x0, int x1, int row) { return img.InkIn(x0, row - 8, x1, row - 4) + img.InkIn(x0, row + 4, x1, row + 8); };
  EXPECT_GT(beside(300, 318, 140), 20) << "the head at the end " << img.path;
  EXPECT_EQ(beside(42, 60, 140), 0) << "no head at the start " << img.path;
  EXPECT_EQ(beside(120, 260, 140), 0) << "the shaft alone " << img.path;
  EXPECT_GT(beside(300, 318, 260), 20) << img.path;
  EXPECT_GT(beside(42, 60, 260), 20) << "the head at the start " << img.path;
  const int tx = (tip.h / 65536 - 40) * 2, ty = (tip.v / 65536 - 30) * 2;
  // The last leg enters from the left: a bare line through the 24-pixel square before the tip
  // inks some 24 pixels, the head more than three times that.
  EXPECT_GT(img.InkIn(tx - 24, ty - 12, tx, ty + 12), 80) << "the elbow's head at (" << tx << ", " << ty << ") " << img.path;
}

// The user gives the selection a head with the arrowhead manager (a line and a connector picked,
// OK): the connector's owner hears of it and the connector shows the head at its end.
TEST_F(LinklineTool, TheArrowheadManagerGivesASelectedConnectorItsHead) {
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 60 100 200 100\n"));
  ASSERT_EQ(Line(line).arrowOn, 0);
  const ObjectNumber plain = MakeLine(dxtest::XY(60, 160), dxtest::XY(200, 160));
  host_->SetValueInt(HV_95, 0);
  Pick({plain, line});
  OpenDialog(ToolIndex("AEdt"), "click 1");
  const SmartLineData d = Line(line);
  EXPECT_EQ(d.arrowOn, 1);
  EXPECT_EQ(d.arrow.on, 1);
  EXPECT_EQ(std::memcmp(d.arrow.record, host_->Document() + doc::kArrowheads, 22), 0) << "head 0 of the table";
  const dxtest::Image img = Render(480, 360);
  EXPECT_GT(img.InkIn(300, 132, 318, 136) + img.InkIn(300, 144, 318, 148), 20) << "the head at the end " << img.path;
}

// An HPGL export of a connector with a head: the heads it announced end with it, so the oval
// drawn after it still reaches the file (the exporter hands curves to the host while heads are on),
// and each head is plotted as the screen draws it, after its shaft.
TEST_F(LinklineTool, AnExportAfterAConnectorWithAHeadKeepsTheObjectsBehindIt) {
  Run("create line 30 150 200 150\ncreate rect 40 40 80 80\ncreate oval 150 40 200 90\n");
  const ObjectNumber line = Drew(Run("tool OLnk\npalette OLnk\npalette click 5\ndraw 60 60 175 65\n"));
  host_->SetValueInt(HV_95, 0);
  Run("pick 3 " + std::to_string(line) + "\ntool AEdt\nclick 1\nmanager\n");
  ASSERT_EQ(Line(line).arrowOn, 1);
  const std::string path = ::testing::TempDir() + "linkline_heads.plt";
  Run("click 1\nexport " + path + "\n");
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(path.c_str());
  size_t shapes = 0;
  for (size_t at = text.find("PAPU"); at != std::string::npos; at = text.find("PAPU", at + 1)) ++shapes;
  EXPECT_EQ(shapes, 6u) << "the line and its head, the connector and its head, the box and the oval:\n" << text;
}

// A connector's bounds cover both objects it joins, and it is stacked just under them: a box
// lying inside those bounds but behind the connector is still what a press on the box grabs (at
// zoom 1.25 on a view scrolled to (-20, 15)); a press on the connector's line grabs the line.
TEST_F(LinklineTool, AGrabTakesTheObjectUnderThePressNotAConnectorAroundIt) {
  SetView(1.25, -20, 15);
  const ObjectNumber box = MakeRect({U(82), U(102), U(95), U(120)});
  const ObjectNumber oval = MakeOval({U(82), U(150), U(100), U(180)});
  const ObjectNumber far = MakeRect({U(130), U(100), U(150), U(115)});
  const ObjectNumber line = Drew(Run("tool OLnk\npalette OLnk\npalette click 4\ndraw 107 140 165 91\n"));
  ASSERT_EQ(Line(line).startObject, far);
  ASSERT_EQ(Line(line).endObject, oval);
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_GT(std::find(layer.begin(), layer.end(), line) - layer.begin(),
            std::find(layer.begin(), layer.end(), box) - layer.begin())
      << "the connector lies in front of the box";
  const LongRect ovalWas = host_->Bounds(oval);

  Run("pick none\ngrab 111 88 121 93\n");
  EXPECT_EQ(host_->Bounds(box).left, U(112)) << "the box moved";
  EXPECT_EQ(host_->Bounds(box).top, U(87));
  EXPECT_EQ(dxtest::Text(host_->Bounds(oval)), dxtest::Text(ovalWas)) << "the connector and its objects stayed";
  EXPECT_EQ(host_->Selection(), std::vector<ObjectNumber>{box});

  // On the line, half way between its ends: the connector is grabbed and moves its Locked pair.
  const SmartLineData d = Line(line);
  const double mh = (d.start.h / 65536.0 + d.end.h / 65536.0) / 2, mv = (d.start.v / 65536.0 + d.end.v / 65536.0) / 2;
  Run("pick none\ngrab " + std::to_string(mh) + " " + std::to_string(mv) + " " + std::to_string(mh + 10) + " " +
      std::to_string(mv) + "\n");
  EXPECT_EQ(host_->Selection(), std::vector<ObjectNumber>{line});
  EXPECT_EQ(host_->Bounds(oval).left - ovalWas.left, U(10));
  EXPECT_TRUE(FeedbackEmpty(host()));
  const dxtest::Image img = Render(320, 240);
  EXPECT_GT(img.InkIn(0, 0, 320, 240), 200) << img.path;
}

// A connector to a member of a group follows when the group is dragged (the member's chain is
// told as the group's is).
TEST_F(LinklineTool, ConnectorsToAGroupMemberFollowTheGroup) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(100), U(90), U(140)});
  const ObjectNumber far = MakeRect({U(200), U(300), U(240), U(340)});
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 320 220 120 70\n"));
  EXPECT_EQ(Line(line).endObject, b);
  const ObjectNumber g = MakeGroup({a, b});
  Pick({g});
  Grab({U(70), U(70)}, {U(90), U(110)});
  EXPECT_EQ(Centre(b).h, U(160));
  EXPECT_EQ(Line(line).end.h, U(160));
  EXPECT_EQ(Line(line).end.v, U(90));
  EXPECT_EQ(Line(line).start.h, Centre(far).h);
  // The group now carries a tracker of what is linked inside it: its value the group, its bounds
  // those of the member's record.
  const int16_t tracker = host_->Header(g)->attachedTo;
  ASSERT_GT(tracker, 0);
  EXPECT_TRUE(IsLinkObject(tracker, kGroupTracker));
  EXPECT_EQ(host_->Header(tracker)->param1, g);
  EXPECT_EQ(dxtest::Text(host_->Bounds(tracker)), dxtest::Text(host_->Bounds(FindLinkRecord(static_cast<int16_t>(b)))));
  // A second drag finds it and makes no other.
  const size_t objects = host_->ObjectCount();
  Grab({U(90), U(110)}, {U(80), U(100)});
  EXPECT_EQ(host_->ObjectCount(), objects);
  EXPECT_EQ(host_->Header(g)->attachedTo, tracker);
}

// Stored documents can hold chains that loop; the tool treats such an object as having no
// record and every message on it ends.
TEST_F(LinklineTool, ALoopingChainLinksNothingAndHangsNothing) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 70 70 200 70\n"));
  const int16_t record = FindLinkRecord(static_cast<int16_t>(a));
  ASSERT_GT(record, 0);
  host_->Header(record)->attachedTo = static_cast<int16_t>(a);  // a -> record -> a
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(a)), 0);
  LongPt over{U(70), U(70)};
  Send(tool_, TM_CURSOR, reinterpret_cast<intptr_t>(&over));
  Run("pick none\ngrab 70 70 80 80\n");
  EXPECT_EQ(Line(line).start.h, U(70)) << "an object without a record pulls nothing";
  // No record can join a looping chain: the connector is refused through the failure path.
  const size_t boxes = Boxes();
  const std::string out = Run("wait 3000\ndraw 70 70 200 150\n");
  EXPECT_NE(out.find("drew nothing"), std::string::npos) << out;
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "There is not enough memory to preserve link information.");
  // Ending on it fails the same way, and the start's record keeps no entry of the refused line.
  const ObjectNumber c = MakeRect({U(150), U(250), U(190), U(290)});
  Run("wait 3000\ndraw 270 170 70 70\n");
  EXPECT_EQ(Boxes(), boxes + 2);
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(c)), 0);
  EXPECT_EQ(host_->Header(c)->attachedTo, 0);
}

TEST_F(LinklineTool, ByteOrderTwiceGivesTheLineBack) {
  MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 70 70 200 70\n"));
  const std::vector<uint8_t> before = host_->ObjectData(line);
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(line), 0));
  EXPECT_NE(host_->ObjectData(line), before);
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(line), 0));
  EXPECT_EQ(host_->ObjectData(line), before);
}

// Drawing stops while the host suspends it (139 with code 2) and resumes on 131; 132 takes the
// current dash of the document's table; 76 draws the two end handles.
TEST_F(LinklineTool, SuspensionCurrentDashAndHandles) {
  const ObjectNumber line = Drew(Run("tool OLnk\ndraw 60 100 200 100\n"));
  const int16_t code = 2;
  Send(tool_, TM_NOTIFY_139, reinterpret_cast<intptr_t>(&code));
  EXPECT_EQ(Render(480, 360, "suspended").Ink(), 0);
  Send(tool_, TM_NOTIFY_131);
  EXPECT_GT(Render(480, 360, "resumed").Ink(), 200);

  host_->SetValueInt(HV_96, 2);
  Send(tool_, TM_NOTIFY_132, MakeMsgArg(10, 0), static_cast<intptr_t>(line));
  const SmartLineData d = Line(line);
  EXPECT_EQ(d.dashOn, 1);
  const auto* table = reinterpret_cast<const uint8_t*>(host_->GetValueInt(HV_172));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::memcmp(&d.dash, table + sizeof(DashRecord), sizeof(DashRecord)), 0) << "dash 2 of the table";

  dxtest::DrawRecorder recorder;
  recorder.Install(host());
  struct {
    uint8_t head[4];
    int16_t line;
  } track{{}, static_cast<int16_t>(line)};
  Send(tool_, TM_TRACK_76, reinterpret_cast<intptr_t>(&track));
  std::vector<dxtest::DrawCall> rects;
  for (const dxtest::DrawCall& c : recorder.calls)
    if (c.slot == DP_RECT) rects.push_back(c);
  EXPECT_EQ(rects.size(), 2u) << "a handle at each end";
}

// 595 (1, object): selected itself or inside a selected group at any depth.
TEST_F(LinklineTool, SelectionAtAnyDepth) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(100), U(90), U(140)});
  const ObjectNumber c = MakeRect({U(50), U(200), U(90), U(240)});
  const ObjectNumber inner = MakeGroup({a, b});
  const ObjectNumber outer = MakeGroup({inner});
  Pick({outer});
  EXPECT_EQ(Call(HostCall595.kNumber, {1, a}), 1);
  EXPECT_EQ(Call(HostCall595.kNumber, {1, outer}), 1);
  EXPECT_EQ(Call(HostCall595.kNumber, {1, c}), 0);
  EXPECT_EQ(Call(HostCall595.kNumber, {2, a}), 0);
}

// Three boxes in a ring of Locked connectors: dragging one moves each of the others once by the
// same offset; a translation keeps such a ring consistent, so nothing is reported.
TEST_F(LinklineTool, ALockedRingMovesEachObjectOnce) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(200), U(90), U(240)});
  const ObjectNumber c = MakeRect({U(200), U(120), U(240), U(160)});
  Run("tool OLnk\npalette OLnk\npalette click 4\ndraw 70 70 220 70\ndraw 220 70 140 220\ndraw 140 220 70 70\n");
  const std::vector<LongRect> before = BoundsOf({a, b, c});
  const size_t boxes = Boxes();
  Run("pick none\ngrab 70 70 80 90\n");
  const std::vector<LongRect> after = BoundsOf({a, b, c});
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(after[i].left - before[i].left, U(10)) << "box " << i;
    EXPECT_EQ(after[i].top - before[i].top, U(20)) << "box " << i;
  }
  EXPECT_EQ(Boxes(), boxes);
}

// A Fixed Length and a Locked connector between the same two boxes disagree once the drag is not
// along them: the dragged box stays where the user put it, the other moves once, and the
// conflict is reported once.
TEST_F(LinklineTool, ConflictingConstraintsLeaveTheDraggedBoxAndSaySo) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(200), U(90), U(240)});
  Run("tool OLnk\npalette OLnk\npalette click 2\ndraw 70 70 220 70\npalette click 4\ndraw 220 70 70 70\n");
  const LongRect b0 = host_->Bounds(b);
  const size_t boxes = Boxes();
  Run("pick none\ngrab 70 70 70 130\n");
  EXPECT_EQ(Centre(a).v, U(130));
  EXPECT_EQ(Centre(a).h, U(70)) << "not pulled back";
  EXPECT_EQ(host_->Bounds(b).top - b0.top, U(60)) << "moved once, by the Locked offset";
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text,
            "Because of circular connections, some fixed or locked links may not be resolved.");
}

// While the host deletes an object (undo kind 4, the object in HV_75), the lines that end inside
// it are not drawn; the others are.
TEST_F(LinklineTool, LinesIntoAnObjectBeingDeletedAreNotDrawn) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(100), U(90), U(140)});
  const ObjectNumber g = MakeGroup({a, b});
  Run("tool OLnk\ndraw 70 70 70 160\ndraw 250 100 250 160\n");
  host_->SetValueInt(HV_74, 4);
  host_->SetValueInt(HV_75, g);
  const dxtest::Image img = Render(480, 360);
  EXPECT_EQ(img.InkIn(57, 125, 64, 255), 0) << img.path;
  EXPECT_GT(img.InkIn(417, 145, 424, 255), 80) << "a line elsewhere is drawn";
}

}  // namespace

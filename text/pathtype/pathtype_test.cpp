// The text-on-path engine on the real host: the records it stores, the walk along lines,
// curves and polygons, group members, the start rules and the drawing of bound text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"
#include "pathtype_core.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

using namespace pathtype;
using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;
using dxtest::Text;

// A packed record's field by value: the checks never bind a reference to one.
template <typename T>
T V(T value) {
  return value;
}

class PathTypeTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    // The engine runs here in the test; its cursors and prompts are the loaded module's.
    setInstance(static_cast<uint16_t>(GetModuleHandle("pathtype")));
  }
  // The bound data of an object: the header and its records.
  struct Bound {
    BoundTextHeader header{};
    std::vector<PlacedCharRecord> records;
  };
  Bound Read(int16_t object) {
    Bound b;
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object));
    EXPECT_NE(data, nullptr);
    if (!data) return b;
    std::memcpy(&b.header, data, sizeof b.header);
    b.records.resize(static_cast<size_t>(b.header.count));
    for (int32_t k = 0; k < b.header.count; ++k) std::memcpy(&b.records[k], data + BoundDataSize(k), sizeof(PlacedCharRecord));
    return b;
  }
  void Justify(int16_t text, int16_t justification) {
    auto* d = static_cast<TextObjectData*>(HostGetObjectData(text));
    d->justification = justification;
  }
  int16_t Lay(int16_t text, int16_t path, int16_t mode = kPlain) {
    return layoutAlongPath(text, path, 0, 0, mode, 0, 0, 0, kDefaultStart, 0);
  }
  static double Units(Fixed f) { return f / 65536.0; }
  // Sends `msg` about `object` through the host's table with the frame slot (35) counting the
  // frames of `verb` it draws; answers that count.
  int FramesOf(int16_t verb, int32_t msg, int16_t object) {
    auto* hostTable = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
    std::vector<HostProc> table(hostTable, hostTable + kDrawProcSlots);
    static int frames[3];
    frames[1] = frames[2] = 0;
    SetDrawProc<DP_RECT>(table.data(), static_cast<DrawRectProc>([](int16_t v, const LongRect*) {
      frames[v == 1 ? 1 : v == 2 ? 2 : 0] += 1;
    }));
    HostSetValueLong(HV_DRAW_PROCS, reinterpret_cast<intptr_t>(table.data()));
    ObjectRequest request{};
    HostGetObjectBounds(&request.bounds, object);
    request.object = object;
    Send(tool_, msg, reinterpret_cast<intptr_t>(&request));
    HostSetValueLong(HV_DRAW_PROCS, reinterpret_cast<intptr_t>(hostTable));
    return frames[verb];
  }
  // The pick ends with the press: the rest of the click (the release) is the host's again.
  void FinishClick() {
    while (dxwin::ScriptRemaining() > 0 && dxwin::PollInput()) {
    }
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
  }
};

TEST_F(PathTypeTest, ThreeCharactersOnALineStoreTheirRecords) {
  const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
  const int16_t line = MakeLine(XY(50, 100), XY(250, 100));
  const int16_t bound = Lay(text, line);
  ASSERT_GT(bound, 0);
  const ObjectHeader* h = HostGetObjectHeader(bound);
  EXPECT_EQ(V(h->kind), kBoundTextKind);
  EXPECT_EQ(V(h->owner), kSignature);
  EXPECT_EQ(V(h->host60), 15);
  EXPECT_EQ(V(h->fillPattern), 1);
  Bound b = Read(bound);
  ASSERT_EQ(b.header.count, 3);
  EXPECT_EQ(HostGetHandleSize(static_cast<HostHandle>(GlobalHandle(HostGetObjectData(bound)))), 40 + 3 * 90);
  EXPECT_EQ(V(b.header.mode), kPlain);
  EXPECT_EQ(V(b.header.startKind), 0);
  Fixed previousRight = U(50);
  for (int k = 0; k < 3; ++k) {
    const PlacedCharRecord& r = b.records[k];
    EXPECT_EQ(V(r.code), "abc"[k]);
    EXPECT_EQ(V(r.byteCount), 1);
    EXPECT_EQ(V(r.angle), 0) << k;
    int16_t word0;
    std::memcpy(&word0, r.style, 2);
    EXPECT_EQ(word0, k == 0 ? 0 : kSameStyle) << "same style as the record before";
    // Centred on its chord on the line, the chords one after the other from the line's start.
    EXPECT_NEAR(Units(r.centre.v), 100, 0.01);
    EXPECT_NEAR(Units(r.bounds.left), Units(previousRight), 0.01) << k;
    EXPECT_NEAR(Units(r.corner.h), Units(r.bounds.left), 0.01);
    EXPECT_LT(V(r.corner.v), U(100));  // the box top above the baseline on the path
    previousRight = r.bounds.right;
  }
  // The header's bounds hold the boxes and the line, made symmetric about the line.
  EXPECT_LE(V(b.header.bounds.top), V(b.records[0].bounds.top));
  EXPECT_GE(V(b.header.bounds.right), U(250));
  EXPECT_LE(V(b.header.bounds.left), U(50));
  LongRect ob{};
  HostGetObjectBounds(&ob, bound);
  EXPECT_EQ(Text(ob), Text(LongRect(b.header.bounds)));
  // The bytes as documents store them: header and records, every byte fixed.
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(bound));
  std::string hex;
  for (size_t i = 0; i < BoundDataSize(3); ++i) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 15];
    if (i + 1 == kRecordsOffset || (i >= kRecordsOffset && (i + 1 - kRecordsOffset) % sizeof(PlacedCharRecord) == 0)) hex += '\n';
  }
  std::ifstream golden(std::string(DX_TEST_DATA_DIR) + "/abc_on_a_line.hex");
  std::stringstream want;
  want << golden.rdbuf();
  EXPECT_EQ(hex, want.str());
}

TEST_F(PathTypeTest, LayoutCases) {
  // 800 characters give 721 records.
  {
    const int16_t text = MakeText(LTRB(0, 0, 20000, 20), std::string(800, 'x'));
    const int16_t path = MakePolygon({XY(0, 50), XY(9000, 50)});
    const int16_t bound = Lay(text, path);
    ASSERT_GT(bound, 0);
    EXPECT_EQ(V(Read(bound).header.count), kMaxChars);
  }
  // Right-aligned text starts at the last point and runs backward, still reading left to right.
  {
    const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
    Justify(text, TEXT_JUSTIFY_RIGHT);
    const int16_t line = MakeLine(XY(50, 200), XY(250, 200));
    Bound b = Read(Lay(text, line));
    ASSERT_EQ(b.header.count, 3);
    EXPECT_EQ(V(b.records[0].code), 'c');
    EXPECT_NEAR(Units(b.records[0].bounds.right), 250, 0.05);
    EXPECT_LT(V(b.records[1].centre.h), V(b.records[0].centre.h));
    for (const PlacedCharRecord& r : b.records) EXPECT_EQ(V(r.angle), 0);
  }
  // Centred text is centred on the whole path; on a path shorter than it, it starts at point 1.
  {
    const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
    Justify(text, TEXT_JUSTIFY_CENTER);
    const int16_t line = MakeLine(XY(50, 300), XY(250, 300));
    Bound b = Read(Lay(text, line));
    ASSERT_EQ(b.header.count, 3);
    EXPECT_NEAR(Units(b.records[0].bounds.left) - 50, 250 - Units(b.records[2].bounds.right), 0.6);
    const int16_t shortLine = MakeLine(XY(50, 320), XY(60, 320));
    Bound s = Read(Lay(text, shortLine));
    ASSERT_GE(s.header.count, 1);
    EXPECT_NEAR(Units(s.records[0].bounds.left), 50, 0.05);
  }
  // On an open polygon no element straddles a vertex, and a segment shorter than it is skipped.
  {
    const int16_t text = MakeText(LTRB(0, 0, 100, 20), "WWWW");
    const int16_t path = MakePolygon({XY(0, 400), XY(15, 400), XY(17, 400), XY(60, 400)});
    Bound b = Read(Lay(text, path));
    ASSERT_GE(b.header.count, 2);
    for (const PlacedCharRecord& r : b.records) {
      const double l = Units(r.bounds.left), rt = Units(r.bounds.right);
      for (double vertex : {15.0, 17.0}) EXPECT_FALSE(l < vertex - 0.01 && rt > vertex + 0.01) << l << ".." << rt;
    }
    EXPECT_NEAR(Units(b.records[1].bounds.left), 17, 0.05) << "the short segment is skipped";
  }
  // Spaces advance without a record; a tab advances by its stop.
  {
    const int16_t spaced = MakeText(LTRB(0, 0, 100, 20), "a b");
    Bound b = Read(Lay(spaced, MakeLine(XY(0, 500), XY(200, 500))));
    ASSERT_EQ(b.header.count, 2);
    EXPECT_EQ(V(b.records[1].code), 'b');
    const int16_t joined = MakeText(LTRB(0, 0, 100, 20), "ab");
    Bound j = Read(Lay(joined, MakeLine(XY(0, 520), XY(200, 520))));
    EXPECT_GT(V(b.records[1].bounds.left), V(j.records[1].bounds.left));
    const int16_t tabbed = MakeText(LTRB(0, 0, 100, 20), "a\tb");
    Bound t = Read(Lay(tabbed, MakeLine(XY(0, 540), XY(300, 540))));
    ASSERT_EQ(t.header.count, 2);
    EXPECT_GT(Units(t.records[1].bounds.left), 20) << "the tab's stop, not a space's width";
  }
  // An exactly vertical chord gets no bulge correction: its characters stay on the line.
  {
    const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
    Bound b = Read(Lay(text, MakeLine(XY(600, 10), XY(600, 200))));
    ASSERT_EQ(b.header.count, 3);
    for (const PlacedCharRecord& r : b.records) {
      EXPECT_NEAR(Units(r.centre.h), 600, 0.01);
      EXPECT_EQ(V(r.angle >> 16), 270) << "down the line";
    }
  }
}

TEST_F(PathTypeTest, SteepSegmentsKeepTheCharactersOnThePath) {
  // A traced segment with dh = 1/8 and dv = 100 has a slope of 800: its square overflows 16.16.
  const LongPt p{U(100), U(700)}, v{U(200), U(700) + 0x2000};
  const LongPt q = slopePlace(p, v, U(10), false);
  EXPECT_NEAR(Units(q.v), 110, 0.01) << "the point stays at its distance along the segment";
  EXPECT_NEAR(Units(q.h), 700.0125, 0.001);
  // Wide chords (a group member 300 units wide) on a gentle slope.
  const LongPt far = slopePlace(XY(0, 0), XY(1000, 500), U(300), false);
  EXPECT_NEAR(std::hypot(Units(far.h), Units(far.v)), 300, 0.05);
  // Where nothing overflows the 16.16 route is taken unchanged.
  const LongPt near = slopePlace(XY(0, 0), XY(30, 40), U(5), true);
  EXPECT_NEAR(Units(near.h), 3, 0.01);
  EXPECT_NEAR(Units(near.v), 4, 0.01);
}

// The user's pick of the start point, at zoom 1 with the drawing at the window's origin (a
// pixel is a unit). Each case: the path, the text's justification, the click, and where the
// first or last record must lie.
TEST_F(PathTypeTest, ScriptedPicks) {
  struct Case {
    const char* name;
    uint8_t kind;  // OBJ_POLYGON closed, OBJ_POLYGON open, OBJ_LINE
    int16_t justification;
    int clickX, clickY;
    int16_t startKind;  // stored with the result
    int record;         // which record to look at: 0 the first, -1 the last
    double left, right;  // expected edge of that record's box (NaN: not checked)
  };
  const double any = std::nan("");
  const Case cases[] = {
      // A closed square picked in the middle of its bottom edge runs from the pick, round.
      {"closed", 1, TEXT_JUSTIFY_LEFT, 150, 200, 2, 0, any, 150},
      // Right-aligned text on an open path ends at the pick.
      {"right", 0, TEXT_JUSTIFY_RIGHT, 150, 100, 2, 0, any, 150},
      // Centred text picked near an open path's start starts at point 1.
      {"centred near the start", OBJ_LINE, TEXT_JUSTIFY_CENTER, 104, 100, 2, 0, 100, any},
      // A click off the path gives the default start.
      {"off the path", 0, TEXT_JUSTIFY_LEFT, 150, 150, 0, 0, 100, any},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int16_t text = MakeText(LTRB(0, 0, 200, 20), "abcd");
    Justify(text, c.justification);
    int16_t path = 0;
    if (c.kind == 1) {
      path = MakePolygon({XY(100, 100), XY(200, 100), XY(200, 200), XY(100, 200), XY(100, 100)});
      HostGetObjectHeader(path)->flags |= 1;
    } else if (c.kind == OBJ_LINE) {
      path = MakeLine(XY(100, 100), XY(300, 100));
    } else {
      path = MakePolygon({XY(100, 100), XY(300, 100)});
    }
    QueueUser("move 60 60\nmove " + std::to_string(c.clickX) + " " + std::to_string(c.clickY) + "\npress " +
              std::to_string(c.clickX) + " " + std::to_string(c.clickY) + "\nrelease");
    const int16_t bound = layoutAlongPath(text, path, 1, 0, kPlain, 0, 0, 0, kPickStart, 0);
    FinishClick();
    ASSERT_GT(bound, 0);
    EXPECT_EQ(GetCapture(), 0) << "the capture is released";
    Bound b = Read(bound);
    ASSERT_GE(b.header.count, 1);
    EXPECT_EQ(V(b.header.startKind), c.startKind);
    const PlacedCharRecord& r = c.record == 0 ? b.records.front() : b.records.back();
    if (!std::isnan(c.left)) {
      EXPECT_NEAR(Units(r.bounds.left), c.left, 1.0);
    }
    if (!std::isnan(c.right)) {
      EXPECT_NEAR(Units(r.bounds.right), c.right, 1.0);
    }
    if (c.startKind == 2) {
      // The stored start lays the text out the same way again.
      const std::vector<uint8_t> first(static_cast<const uint8_t*>(HostGetObjectData(bound)),
                                       static_cast<const uint8_t*>(HostGetObjectData(bound)) + BoundDataSize(b.header.count));
      ASSERT_EQ(layoutAlongPath(text, path, 0, bound, kPlain, 0, b.header.startParam, b.header.startSegment,
                                kStoredStart, b.header.indent),
                bound);
      const auto* again = static_cast<const uint8_t*>(HostGetObjectData(bound));
      EXPECT_TRUE(std::equal(first.begin(), first.end(), again));
    }
  }
}

TEST_F(PathTypeTest, ThePromptIsRedrawnOnlyAfterAMoveAnd100Ms) {
  const int16_t text = MakeText(LTRB(0, 0, 200, 20), "ab");
  const int16_t path = MakePolygon({XY(100, 100), XY(300, 100)});
  // Four moves: two come too soon after the one before, one does not move at all.
  QueueUser("move 50 50\nwait 150\nmove 60 60\nmove 70 70\nwait 150\nmove 70 70\nwait 150\nmove 80 80\n"
            "press 150 100\nrelease");
  const int before = hostapp::GetDrawingCounters(host()).turnedStrings;
  ASSERT_GT(layoutAlongPath(text, path, 0, 0, kPlain, 0, 0, 0, kPickStart, 0), 0);
  FinishClick();
  const int prompts = hostapp::GetDrawingCounters(host()).turnedStrings - before;
  EXPECT_GE(prompts, 4);
  EXPECT_EQ(prompts % 2, 0) << "every prompt drawn is erased again";
  EXPECT_LT(prompts, 2 * 6);
}

TEST_F(PathTypeTest, TheUsersOpenTextStaysOpenAndUntouched) {
  const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
  const int16_t line = MakeLine(XY(50, 100), XY(250, 100));
  Run("text new 20 200 300 230\ntext type \"open\"\n");
  const int16_t open = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  ASSERT_GT(open, 0);
  ASSERT_GT(Lay(text, line), 0);
  EXPECT_EQ(HostGetValueShort(HV_EDIT_TEXT_OBJECT), open);
  Run("text type \" text\"\ntext end\n");
  const auto* d = static_cast<const TextObjectData*>(HostGetObjectData(open));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d) + sizeof(TextObjectData), static_cast<size_t>(d->textLength)),
            "open text");
  const auto* bound = static_cast<const TextObjectData*>(HostGetObjectData(text));
  EXPECT_EQ(V(bound->textLength), 3) << "the laid-out text is not stored into";
}

TEST_F(PathTypeTest, TheDescriptorAndTheFrame) {
  ExpectDescriptor(tool_, 0x4004, 0x0004067E, 0x00000006);
  const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
  const int16_t bound = Lay(text, MakeLine(XY(50, 100), XY(250, 100)));
  ASSERT_GT(bound, 0);
  EXPECT_EQ(FramesOf(1, TM_DRAW_OUTLINE, bound), 0) << "no frame unless the host asks for one";
  HostSetValueShort(HV_312, 1);
  EXPECT_EQ(FramesOf(1, TM_DRAW_OUTLINE, bound), 1);
  HostSetValueShort(HV_312, 0);
}

TEST_F(PathTypeTest, GroupMembersAreCopiedTurnedAlongTheLine) {
  const int16_t a = MakeRect(LTRB(0, 0, 10, 10));
  const int16_t b = MakeRect(LTRB(20, 0, 30, 10));
  const int16_t group = MakeGroup({a, b});
  const int16_t line = MakeLine(XY(100, 100), XY(200, 200));
  const int16_t result = layoutAlongPath(group, line, 0, 0, kPlain, 0, 0, 0, kDefaultStart, 0);
  ASSERT_GT(result, 0);
  EXPECT_EQ(HostGetObjectKind(result), OBJ_GROUP);
  ASSERT_EQ(HostGetListItem(result, kListCount), 2);
  EXPECT_EQ(HostGetListItem(group, kListCount), 2) << "the source group is left as it was";
  LongRect r0{};
  HostGetObjectBounds(&r0, HostGetListItem(result, 0));
  // The first copy's bottom-left corner at the line's start, turned 45 degrees down along it.
  EXPECT_NEAR(Units(r0.left), 100, 0.6);
  EXPECT_NEAR(Units(r0.top), 92.93, 0.6);
  EXPECT_NEAR(Units(r0.right), 114.14, 0.6);
  EXPECT_NEAR(Units(r0.bottom), 107.07, 0.6);
  ExpectSoundDocument();
  // A copy whose turn cannot be stored is disposed; the other members are still placed.
  ExpectHostFailures();
  bool partial = false;
  for (int k = 1; k <= 60 && !partial; ++k) {
    hostapp::ArmFailure(host(), hostapp::FailureKind::kAllocation, k);
    const int16_t r = layoutAlongPath(group, line, 0, 0, kPlain, 0, 0, 0, kDefaultStart, 0);
    const bool reached = !hostapp::FailurePending(host(), hostapp::FailureKind::kAllocation);
    hostapp::DisarmFailures(host());
    if (!reached) break;
    // The first copy's turn failed when the one copy left stands at the second chord.
    if (r > 0 && HostGetListItem(r, kListCount) == 1) {
      LongRect only{};
      HostGetObjectBounds(&only, HostGetListItem(r, 0));
      partial = only.left > U(104);
    }
  }
  EXPECT_TRUE(partial);
  ExpectSoundDocument();
}

TEST_F(PathTypeTest, FailuresLeaveTheDrawingAsItWas) {
  const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
  const int16_t line = MakeLine(XY(50, 100), XY(250, 100));
  const std::string before = DrawingBytes();
  const int16_t warm = Lay(text, line);  // the host's own caches (fonts, metrics) are made once
  ASSERT_GT(warm, 0);
  HostDisposeObject(warm);
  const size_t blocks = dxwin::LiveGlobalCount();
  ExpectHostFailures();
  for (int k = 1; k <= 40; ++k) {
    hostapp::ArmFailure(host(), hostapp::FailureKind::kAllocation, k);
    const int16_t r = Lay(text, line);
    const bool failed = !hostapp::FailurePending(host(), hostapp::FailureKind::kAllocation);
    hostapp::DisarmFailures(host());
    if (!failed) {
      ASSERT_GT(r, 0);
      break;
    }
    if (r == -1) {
      EXPECT_EQ(DrawingBytes(), before) << "allocation " << k;
    } else {
      HostDisposeObject(r);
    }
    EXPECT_EQ(dxwin::LiveGlobalCount(), blocks) << "nothing left behind after allocation " << k;
  }
  ExpectSoundDocument();
}

TEST_F(PathTypeTest, DrawFillDrawsEachRecordTurned) {
  const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
  const int16_t line = MakeLine(XY(50, 50), XY(150, 150));
  const int16_t bound = Lay(text, line);
  ASSERT_GT(bound, 0);
  HostDisposeObject(text);
  HostDisposeObject(line);
  const int before = hostapp::GetDrawingCounters(host()).turnedStrings;
  Render(240, 200, "turned");
  EXPECT_EQ(hostapp::GetDrawingCounters(host()).turnedStrings - before, 3);
  Bound b = Read(bound);
  // Each record goes to slot 45 with its angle, its point on the path and its box corner.
  {
    auto* hostTable = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
    std::vector<HostProc> table(hostTable, hostTable + kDrawProcSlots);
    static std::vector<std::string> calls;
    calls.clear();
    SetDrawProc<DP_TEXT_AT>(table.data(), static_cast<DrawTextAtProc>([](int32_t angle, const LongPt* centre,
                                                                         const LongPt* at, int16_t n, const char* chars) {
      calls.push_back(std::to_string(angle >> 16) + " " + Text(*centre) + " " + Text(*at) + " " + std::string(chars, n));
    }));
    HostSetValueLong(HV_DRAW_PROCS, reinterpret_cast<intptr_t>(table.data()));
    ObjectRequest request{};
    request.object = bound;
    Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(&request));
    HostSetValueLong(HV_DRAW_PROCS, reinterpret_cast<intptr_t>(hostTable));
    std::vector<std::string> want;
    for (const PlacedCharRecord& r : b.records) {
      want.push_back(std::to_string(V(r.angle) >> 16) + " " + Text(LongPt(r.centre)) + " " + Text(LongPt(r.corner)) + " " +
                     std::string(1, static_cast<char>(r.code)));
    }
    EXPECT_EQ(calls, want);
    EXPECT_EQ(V(b.records[0].angle) >> 16, 315) << "down the line at 45 degrees";
  }
  // Hit mode frames only the boxes that hold the point.
  LongPt point = b.records[1].centre;
  HostSetValueLong(HV_311, reinterpret_cast<intptr_t>(&point));
  HostSetValueShort(HV_1, 1);
  const int drawn = hostapp::GetDrawingCounters(host()).turnedStrings;
  EXPECT_EQ(FramesOf(2, TM_DRAW_FILL, bound), 1);
  HostSetValueShort(HV_1, 0);
  EXPECT_EQ(hostapp::GetDrawingCounters(host()).turnedStrings, drawn) << "no characters in hit mode";
}

TEST_F(PathTypeTest, BoundDataIsReadOnlyAsFarAsItGoes) {
  const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
  const int16_t bound = Lay(text, MakeLine(XY(50, 50), XY(250, 50)));
  ASSERT_GT(bound, 0);
  auto* data = static_cast<uint8_t*>(HostGetObjectData(bound));
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(data, &huge, 4);  // the count says more than the data holds
  const int before = hostapp::GetDrawingCounters(host()).turnedStrings;
  ObjectRequest request{};
  request.object = bound;
  Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(hostapp::GetDrawingCounters(host()).turnedStrings - before, 3);
}

TEST_F(PathTypeTest, TextAlongAnOvalAndRightAlignedAlongAPolygonAtAScriptedView) {
  const int16_t oval = MakeOval(LTRB(40, 40, 240, 160));
  const int16_t text = MakeText(LTRB(0, 0, 300, 20), "Text around an oval outline");
  std::vector<LongPt> ovalCurve;
  {
    HostHandle h = HostObjectToCurve(oval);
    ASSERT_NE(h, 0u);
    const auto* pl = static_cast<const PointList*>(HostLockHandle(h));
    for (int32_t i = 1; i <= pl->count; ++i) ovalCurve.push_back(pl->At(i));
    HostFreeHandle(h);
  }
  const int16_t ring = MakeCurve(ovalCurve);
  ASSERT_GT(Lay(text, ring), 0);
  const int16_t right = MakeText(LTRB(0, 0, 300, 20), "Right edge");
  Justify(right, TEXT_JUSTIFY_RIGHT);
  const int16_t zigzag = MakePolygon({XY(40, 260), XY(120, 200), XY(200, 260), XY(280, 200)});
  ASSERT_GT(Lay(right, zigzag), 0);
  HostDisposeObject(text);
  HostDisposeObject(right);
  HostDisposeObject(oval);
  Run("view 1.5 20 30\n");
  dxtest::Image image = Render(480, 480, "oval_and_polygon");
  // At zoom 1.5 scrolled by (20, 30): the oval's text runs clockwise from its top (window
  // (180, 15)) down its right side; the right-aligned text ends at the zigzag's last point
  // (window (390, 255)) and climbs toward it; nothing is drawn below the zigzag.
  EXPECT_GT(image.InkIn(180, 0, 340, 40), 100) << "the oval's text over its top";
  EXPECT_GT(image.InkIn(334, 60, 360, 140), 50) << "turned down, outside the oval's right side";
  EXPECT_GT(image.InkIn(300, 240, 395, 310), 100) << "the right-aligned text before the last point";
  EXPECT_EQ(image.InkIn(0, 400, 480, 480), 0);
  EXPECT_EQ(image.InkIn(400, 0, 480, 480), 0) << "nothing past the zigzag's end";
}

}  // namespace

// The token dispatcher against a recording builder: groups and host levels, definitions with
// their replay and guards, the transform stack, and the builder calls of every geometry token.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "qxm/tokens.h"
#include "receiver.h"

namespace {

// Fixed numbers keep 16 fraction bits, so this is 1.0. Coordinates in the tests are multiples of
// it, and F() scales by it.
constexpr Fixed kOne = 0x10000;

// One builder or level call as the recording stand-ins saw it.
struct BuildCall {
  std::string what;  // "line", "oval", "round", "arc", "polygon", "bezier", "begin", "end", ...
  // Filled for line, polygon and bezier calls; empty for the shapes that are given by a rectangle.
  std::vector<LongPt> points;
  // Filled for oval, round and arc only, and all zero otherwise.
  LongRect rect{};
  // The two corner sizes of a round rectangle, or the start and sweep of an arc; zero for other
  // calls.
  Fixed a = 0, b = 0;
  // The first argument of the shape call. A line has no such argument and leaves 0.
  int16_t flags = 0;
};

// The recorders are lambdas without captures, since they must convert to plain function pointers,
// so they can reach the log only through a static. It outlives each test, which is why SetUp
// clears it.
std::vector<BuildCall>& Log() {
  static std::vector<BuildCall> log;
  return log;
}
void Note(const std::string& what) {
  BuildCall c;
  c.what = what;
  Log().push_back(c);
}
// The number builtObject answers with. Each recorded shape raises it by one, so a build shows as a
// changed number. It is not reset between tests, so no expectation may depend on its absolute
// value.
int16_t& NextObject() {
  static int16_t next = 10;
  return next;
}

// Copies the points out, because the log is read long after the builder call that passed the list
// has returned.
std::vector<LongPt> ListPoints(const PointList* l) {
  std::vector<LongPt> out(l->Points(), l->Points() + l->count);
  return out;
}

// The table is static because the receiver keeps a pointer to it through the whole test. Slots
// that are not set here stay null, so a test may only send tokens whose builder calls are recorded
// below.
HostProc* RecordingTable() {
  static HostProc table[kDrawProcSlots] = {};
  SetDrawProc<DP_LINE>(table, [](const LongPt* a, const LongPt* b) {
    Log().push_back({"line", {*a, *b}});
    ++NextObject();
  });
  SetDrawProc<DP_OVAL>(table, [](int16_t f, const LongRect* r) {
    Log().push_back({"oval", {}, *r, 0, 0, f});
    ++NextObject();
  });
  SetDrawProc<DP_ROUND_RECT>(table, [](int16_t f, const LongRect* r, Fixed x, Fixed y) {
    Log().push_back({"round", {}, *r, x, y, f});
    ++NextObject();
  });
  // This slot is filled by its index. The static_cast first turns the lambda into a function
  // pointer of the exact arc signature; reinterpret_cast could not take the lambda itself.
  table[39] = reinterpret_cast<HostProc>(static_cast<DrawArcExplicitProc>(
      [](int16_t f, const LongRect* r, Fixed s, Fixed w) {
        Log().push_back({"arc", {}, *r, s, w, f});
        ++NextObject();
      }));
  SetDrawProc<DP_POLYGON>(table, [](int16_t f, const PointList* l) {
    Log().push_back({"polygon", ListPoints(l), {}, 0, 0, f});
    ++NextObject();
  });
  SetDrawProc<DP_BEZIER>(table, [](int16_t f, const PointList* l) {
    Log().push_back({"bezier", ListPoints(l), {}, 0, 0, f});
    ++NextObject();
  });
  return table;
}

const fltrhost::BuildOps& RecordingOps() {
  // Built once, on the first call, by a lambda that is run on the spot. The braces zero the
  // structure, so an operation that is not assigned below is a null pointer.
  static const fltrhost::BuildOps ops = [] {
    fltrhost::BuildOps o{};
    o.beginGroup = [] { Note("begin"); };
    o.endGroup = [](int16_t) -> int16_t {
      Note("end");
      return 1;
    };
    o.builtObject = []() -> int16_t { return NextObject(); };
    o.setGrouping = [](int16_t on) { Note(on ? "grouping on" : "grouping off"); };
    o.addToBuildGroup = [](int16_t) { Note("add to level"); };
    // The curve of any shape: a four-point segment across the unit square.
    o.objectToCurve = [](int16_t) -> HostHandle {
      // 40 bytes: two leading 32-bit words and four points of 8 bytes each, exactly the ten
      // integers copied in below. The last point is (1, 1), which lets a test see a scale applied
      // to the curve.
      HostHandle h = HostAllocHugeHandle(8 + 4 * 8, 2);
      auto* p = static_cast<int32_t*>(HostLockHandle(h));
      const int32_t pts[10] = {4, 4, 0, 0, 0, kOne, kOne, 0, kOne, kOne};
      std::memcpy(p, pts, sizeof pts);
      return h;
    };
    o.disposeObject = [](int16_t) { Note("dispose"); };
    // Logs how many parts were joined, so "compound 2" stands for two sub-paths. The result is a
    // fixed object number, and the caller may pass null for whole.
    o.compound = [](const int16_t*, int16_t count, bool* whole) -> int16_t {
      Note("compound " + std::to_string(count));
      if (whole) *whole = true;
      return 99;
    };
    return o;
  }();
  return ops;
}

// Copies the memory of a token structure as it is, so T must be trivially copyable.
template <typename T>
std::vector<uint8_t> Bytes(const T& v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// A point list in the block form: word count, then the points.
std::vector<uint8_t> PointBlock(const std::vector<QxmPoint>& pts) {
  // The points start at offset 2, straight after the count and without padding, so they are copied
  // bytewise instead of being written through a QxmPoint pointer.
  std::vector<uint8_t> b(2 + pts.size() * sizeof(QxmPoint));
  const uint16_t n = static_cast<uint16_t>(pts.size());
  std::memcpy(b.data(), &n, 2);
  std::memcpy(b.data() + 2, pts.data(), pts.size() * sizeof(QxmPoint));
  return b;
}

// Rounds to the nearest step, so F(M_PI / 2) is 102944 where truncation would give 102943. Tests
// that compare angles exactly must go through the same rounding.
Fixed F(double v) { return static_cast<Fixed>(std::lround(v * kOne)); }

// The dispatcher's own calls go to the recording builder; the host behind it holds the variable
// block and answers the handle services.
class DispatchTest : public dxtest::HostKit {
 protected:
  // The host has to run first, as it answers the handle services. Both recording tables are in
  // place before receiving begins, and the log is emptied of what the previous test left.
  void SetUp() override {
    StartHostWithoutTools();
    ASSERT_TRUE(host_);
    Log().clear();
    r_.builder = RecordingTable();
    r_.build = &RecordingOps();
    fltrhost::BeginReceiving(&r_);
    s_ = fltrhost::ReceiverSink(&r_);
  }
  void TearDown() override {
    fltrhost::EndReceiving(&r_);
    // The variable block is a host handle, so it must be freed while the host still runs, before
    // the base class takes it down.
    if (r_.varBlock) HostFreeHandle(r_.varBlock);
    HostKit::TearDown();
  }
  // An id of 0 means a group without id. The assertion returns only from this helper: after a
  // failure the test body goes on, so later failures may just be consequences.
  void Group(uint32_t kind, uint32_t id = 0) {
    QxmGroupHead h{kind, id, 0};
    ASSERT_EQ(s_.postTokenStructData(s_.clientData, QXM_TOKEN_BEGIN_GROUP, sizeof h, &h), QXM_OK);
  }
  void End() { ASSERT_EQ(s_.postTokenNoData(s_.clientData, QXM_TOKEN_END_GROUP), QXM_OK); }
  // The length travels as 16 bits, so a block must stay below 65536 bytes.
  void Block(uint16_t token, const std::vector<uint8_t>& b) {
    ASSERT_EQ(s_.postTokenStructData(s_.clientData, token, static_cast<uint16_t>(b.size()), b.data()), QXM_OK);
  }
  void Dword(uint16_t token, uint32_t v) { ASSERT_EQ(s_.postTokenDwordData(s_.clientData, token, v), QXM_OK); }
  void Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Block(QXM_TOKEN_RECTANGLE, Bytes(QxmRect{x1, y1, x2, y2})); }
  void Points(uint16_t token, const std::vector<QxmPoint>& pts) { Block(token, PointBlock(pts)); }
  // The variable form, as a filter writes into the block.
  void VarPoints(uint16_t token, const std::vector<QxmPoint>& pts) {
    // The pointer is valid for writing only between the begin and end calls. The end call then
    // gives the number of points and the bytes really written, which may be fewer than were asked
    // for.
    void* block = nullptr;
    const uint16_t bytes = static_cast<uint16_t>(pts.size() * sizeof(QxmPoint));
    ASSERT_EQ(s_.beginPostTokenVarData(s_.clientData, token, bytes, &block), QXM_OK);
    std::memcpy(block, pts.data(), bytes);
    ASSERT_EQ(s_.endPostTokenVarData(s_.clientData, static_cast<uint16_t>(pts.size()), bytes), QXM_OK);
  }
  // Names every recorded call in order, grouping and level calls included; use it where the
  // sequence itself matters.
  std::vector<std::string> Whats() const {
    std::vector<std::string> w;
    for (const BuildCall& c : Log()) w.push_back(c.what);
    return w;
  }
  // Keeps only the shape calls, so an index counts shapes whatever group calls lie between them.
  // The result is a copy and does not follow later builds.
  std::vector<BuildCall> Shapes() const {
    std::vector<BuildCall> out;
    for (const BuildCall& c : Log()) {
      if (c.what == "line" || c.what == "oval" || c.what == "round" || c.what == "arc" || c.what == "polygon" ||
          c.what == "bezier")
        out.push_back(c);
    }
    return out;
  }

  // Google Test constructs the fixture anew for each test, so depth, definitions and transforms
  // start fresh. The sink is made from this object's address.
  fltrhost::TokenReceiver r_;
  QxmTokenSink s_{};
};

using V = std::vector<std::string>;

// The depth goes 2, 1, 0. The third end must neither wrap the unsigned depth nor reach the
// builder, so the log holds just two "end" entries for two "begin" entries.
TEST_F(DispatchTest, GroupsOpenAndCloseHostLevels) {
  Group(QXM_GROUP_STREAM);
  Group(QXM_GROUP_GRAPHIC);  // a graphic group without id is a level of its own
  Rect(0, 0, kOne, kOne);
  ASSERT_EQ(s_.postTokenWordData(s_.clientData, QXM_TOKEN_END_GROUP, 0), QXM_OK) << "257 as a word closes too";
  EXPECT_EQ(r_.groupDepth, 1u);
  End();
  End();  // one too many: the depth stays at 0
  EXPECT_EQ(r_.groupDepth, 0u);
  EXPECT_EQ(Whats(), (V{"begin", "begin", "polygon", "end", "end"}));
}

// The groups nested in the skipped one must be counted. If the first End already finished the
// skip, definition 9 would be recorded and its rectangle would show up, and both checks would
// fail. Only the third End clears skipId, after which the last rectangle is built normally.
TEST_F(DispatchTest, ASkippedGraphicGroupBuildsAndRecordsNothing) {
  Group(QXM_GROUP_STREAM);
  Group(QXM_GROUP_GRAPHIC, 5);
  Rect(0, 0, kOne, kOne);
  Group(QXM_GROUP_08040300);  // an enveloped group inside opens no level
  Group(QXM_GROUP_GRAPHIC);
  Points(QXM_TOKEN_POLYLINE, {{1, 0, 0}, {1, kOne, kOne}});
  End();
  End();
  Dword(QXM_TOKEN_DEFINITION_ID, 9);
  Rect(0, 0, kOne, kOne);
  End();  // the skipped group's own end
  EXPECT_EQ(r_.skipId, 0u);
  EXPECT_TRUE(r_.definitions.empty());
  Rect(0, 0, kOne, kOne);
  End();
  EXPECT_EQ(Whats(), (V{"begin", "polygon", "end"}));
}

// Recording stores the token, and each use runs it again, so one recorded rectangle used twice
// gives two polygons. Replaying does not consume the definition.
TEST_F(DispatchTest, DefinitionsAreBuiltAtTheirReplay) {
  Group(QXM_GROUP_STREAM);
  Group(QXM_GROUP_OBJECT);
  Dword(QXM_TOKEN_DEFINITION_ID, 7);
  Rect(0, 0, 2 * kOne, kOne);
  End();
  EXPECT_TRUE(Shapes().empty()) << "recorded, not built";
  ASSERT_EQ(r_.definitions.size(), 1u);
  // Four coordinates of 4 bytes each.
  EXPECT_EQ(r_.definitions[0].bytes, 16u);
  Dword(QXM_TOKEN_USE_DEFINITION, 8);
  EXPECT_TRUE(Shapes().empty()) << "an id never recorded replays nothing";
  Dword(QXM_TOKEN_USE_DEFINITION, 7);
  Dword(QXM_TOKEN_USE_DEFINITION, 7);
  ASSERT_EQ(Shapes().size(), 2u);
  // Four corners and the first one again, which closes the outline.
  EXPECT_EQ(Shapes()[0].points.size(), 5u);
  EXPECT_EQ(r_.lastToken, 0);
}

TEST_F(DispatchTest, AFontDefinitionIsReplayedBy293) {
  Group(QXM_GROUP_STREAM);
  Group(QXM_GROUP_FONT, 0x1150);
  // A 16-bit length, low byte first, and five letters: 7 bytes in all, and the record keeps the
  // length word too.
  const std::vector<uint8_t> name = {5, 0, 'A', 'r', 'i', 'a', 'l'};
  Block(QXM_TOKEN_NAME, name);
  Block(QXM_TOKEN_FONT_ATTRIBUTES, std::vector<uint8_t>(12, 1));
  End();
  ASSERT_EQ(r_.definitions.size(), 1u) << "the name is recorded, the attributes are not";
  EXPECT_EQ(r_.definitions[0].token, QXM_TOKEN_NAME);
  EXPECT_EQ(r_.definitions[0].bytes, name.size());
  Group(QXM_GROUP_TEXT);
  Dword(QXM_TOKEN_FONT_ID, 0x1150);
  EXPECT_EQ(r_.lastToken, 0) << "the replay ran";
  EXPECT_EQ(r_.definitions.size(), 1u) << "what 293 replays is not recorded again";
  End();
  // A text group with an id starts a recording under that id, unlike the one above without id. The
  // same token 293 is therefore stored here instead of acted on.
  Group(QXM_GROUP_TEXT, 0x2000);
  Dword(QXM_TOKEN_FONT_ID, 0x1150);
  EXPECT_EQ(r_.lastToken, QXM_TOKEN_FONT_ID) << "while recording, 293 is recorded, not replayed";
  ASSERT_EQ(r_.definitions.size(), 2u);
  EXPECT_EQ(r_.definitions[1].id, 0x2000u);
}

// Without the guards these definitions would recurse without end, 7 directly and 8 through 9. An
// id that is being recorded or is already replaying is passed over, while the rest of the
// definition still runs: replaying 7 builds its rectangle once.
TEST_F(DispatchTest, ReplaysThatReachThemselvesAreIgnored) {
  Group(QXM_GROUP_STREAM);
  Dword(QXM_TOKEN_DEFINITION_ID, 7);
  Rect(0, 0, kOne, kOne);
  Dword(QXM_TOKEN_292, 7);           // recorded: would replay itself
  Dword(QXM_TOKEN_USE_DEFINITION, 7);  // 7 is being recorded: ignored, nothing appended
  End();
  // The rectangle and the 292 token; the use of 7 inside its own recording added no third entry.
  EXPECT_EQ(r_.definitions.size(), 2u);
  Dword(QXM_TOKEN_DEFINITION_ID, 8);
  Dword(QXM_TOKEN_292, 9);
  End();
  Dword(QXM_TOKEN_DEFINITION_ID, 9);
  Dword(QXM_TOKEN_292, 8);
  End();
  Dword(QXM_TOKEN_292, 7);
  EXPECT_EQ(Shapes().size(), 1u);
  Dword(QXM_TOKEN_292, 8);  // 8 -> 9 -> 8: the inner 8 is ignored
  EXPECT_EQ(Shapes().size(), 1u);
  // Each replay takes its id off again when it finishes; an id left here would block every later
  // use of that definition.
  EXPECT_TRUE(r_.replaying.empty());
}

TEST_F(DispatchTest, TheVariableFormAndAnEmptyEnd) {
  Group(QXM_GROUP_STREAM);
  VarPoints(QXM_TOKEN_POLYLINE, {{1, 0, 0}, {1, kOne, 0}, {0x19, kOne, kOne}});
  void* block = nullptr;
  // Room for two points of 10 bytes is requested, then the token is ended with 0 bytes. It must
  // build nothing, yet still clear the pending state, or the next token could be taken for a
  // continuation.
  ASSERT_EQ(s_.beginPostTokenVarData(s_.clientData, QXM_TOKEN_POLYLINE, 20, &block), QXM_OK);
  ASSERT_EQ(s_.endPostTokenVarData(s_.clientData, 2, 0), QXM_OK);
  EXPECT_FALSE(r_.pending);
  Rect(0, 0, kOne, kOne);  // read in the block form
  ASSERT_EQ(Shapes().size(), 2u);
  EXPECT_EQ(Shapes()[0].points.size(), 4u) << "closed: the first point again";
  EXPECT_EQ(Shapes()[1].points.size(), 5u);
  // 6554 points would need 65540 bytes: the request cannot even be made past the block.
  EXPECT_EQ(s_.beginPostTokenVarData(s_.clientData, QXM_TOKEN_POLYLINE, 0xFFFF, &block), QXM_ERR_NO_MEMORY);
  // The pointer was used by the successful request above, so this shows that a refused request
  // sets it to null and does not leave the old address.
  EXPECT_EQ(block, nullptr);
}

TEST_F(DispatchTest, GeometryTokensBecomeBuilderCalls) {
  // The last point's flags differ only in the bit 0x08 between 0x11 here and 0x19 in the next
  // polyline. With that bit the path is closed: two points give a line when open, but a polygon of
  // three points when closed.
  const std::vector<QxmPoint> two = {{1, kOne, 2 * kOne}, {0x11, 3 * kOne, 4 * kOne}};
  Group(QXM_GROUP_STREAM);
  Points(QXM_TOKEN_POLYLINE, two);
  Points(QXM_TOKEN_POLYLINE, {{1, kOne, 2 * kOne}, {0x19, 3 * kOne, 4 * kOne}});
  Rect(kOne, 2 * kOne, 3 * kOne, 4 * kOne);
  Block(QXM_TOKEN_ROUND_RECT, Bytes(QxmRoundRect{{0, 0, 4 * kOne, 2 * kOne}, kOne / 2, kOne / 4}));
  Points(QXM_TOKEN_BEZIER, {{1, 0, 0}, {0, kOne, 0}, {0, kOne, kOne}, {0x15, 0, kOne}});
  // A curve between two anchors without controls still needs a four-point segment, so the missing
  // controls are laid on the end points, which makes it a straight line.
  Points(QXM_TOKEN_BEZIER, {{1, 0, 0}, {0x15, kOne, kOne}});
  const std::vector<BuildCall> s = Shapes();
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].what, "line");
  EXPECT_EQ(s[0].points[0].v, 2 * kOne) << "a token point is (x, y), a LongPt vertical first";
  EXPECT_EQ(s[0].points[0].h, kOne);
  EXPECT_EQ(s[1].what, "polygon");
  EXPECT_EQ(s[1].points.size(), 3u);
  EXPECT_EQ(s[2].what, "polygon");
  ASSERT_EQ(s[2].points.size(), 5u);
  // The second corner is the upper right one: x has moved to 3 while y is still 2, so the outline
  // runs along the top edge first.
  EXPECT_EQ(s[2].points[1].h, 3 * kOne);
  EXPECT_EQ(s[2].points[1].v, 2 * kOne);
  EXPECT_EQ(s[2].flags, 3);
  EXPECT_EQ(s[3].what, "round");
  EXPECT_EQ(s[3].rect.right, 4 * kOne);
  EXPECT_EQ(s[3].rect.bottom, 2 * kOne);
  EXPECT_EQ(s[3].a, kOne / 2);
  EXPECT_EQ(s[3].b, kOne / 4);
  EXPECT_EQ(s[4].what, "bezier");
  EXPECT_EQ(s[4].points.size(), 4u);
  ASSERT_EQ(s[5].points.size(), 4u);
  EXPECT_EQ(s[5].points[1].h, 0) << "first control: the start point";
  EXPECT_EQ(s[5].points[2].h, kOne) << "second control: the end point";
}

// The controls lie at 2, 4 and 6, so the implied anchor is (4 + 6) / 2 = 5. It ends the first
// segment and starts the second, which is why five token points become eight.
TEST_F(DispatchTest, PathsWithImpliedAnchorsAndSubPaths) {
  Group(QXM_GROUP_STREAM);
  // anchor, control, control, control, anchor: the middle controls imply an anchor halfway.
  Points(QXM_TOKEN_BEZIER, {{1, 0, 0}, {0, 2 * kOne, 0}, {0, 4 * kOne, 0}, {0, 6 * kOne, 0}, {0x15, 8 * kOne, 0}});
  ASSERT_EQ(Shapes().size(), 1u);
  const std::vector<LongPt> p = Shapes()[0].points;
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(p[3].h, 5 * kOne) << "(C2 + C) / 2";
  EXPECT_EQ(p[4].h, 5 * kOne);
  EXPECT_EQ(p[5].h, 6 * kOne) << "the implied anchor's control is the next segment's first";
  Log().clear();
  // The point flagged 0x05 ends the first sub-path, and the next one starts another. Both are
  // built with grouping off, then joined, and only the joined object is added to the level.
  Points(QXM_TOKEN_BEZIER, {{1, 0, 0}, {0x05, kOne, 0}, {1, 0, kOne}, {0x15, kOne, kOne}});
  EXPECT_EQ(Whats(), (V{"grouping off", "bezier", "bezier", "grouping on", "compound 2", "add to level"}));
}

// The order shows in the numbers. Innermost first, (1, 1) becomes (1, 2), then (11, 2), then (22,
// 4). Applied outermost first it would end at (12, 3), so the two checks on the second shape tell
// the orders apart.
TEST_F(DispatchTest, TransformsApplyInnermostFirstAndEndWithTheirGroup) {
  Group(QXM_GROUP_STREAM);
  Group(QXM_GROUP_OBJECT);
  Block(QXM_TOKEN_TRANSFORM, Bytes(QxmTransform{1, 2 * kOne, 0, 0, 2 * kOne, 0, 0}));
  Rect(kOne, kOne, 2 * kOne, 2 * kOne);
  Group(QXM_GROUP_DOCUMENT);
  Block(QXM_TOKEN_TRANSFORM, Bytes(QxmTransform{1, kOne, 0, 0, kOne, 10 * kOne, 0}));
  Block(QXM_TOKEN_TRANSFORM2, Bytes(QxmTransform{2, 0, kOne, 0, 0, 0, 0}));
  // Its values are all zero, so if it were applied as a matrix it would collapse every point to
  // the origin and the next checks would fail.
  Block(QXM_TOKEN_TRANSFORM, Bytes(QxmTransform{7, 0, 0, 0, 0, 0, 0}));  // kind 7: ignored
  Rect(kOne, kOne, 2 * kOne, 2 * kOne);
  End();
  EXPECT_EQ(r_.transforms.size(), 1u) << "351 dropped at the end, the inner 334 with its group";
  End();
  EXPECT_TRUE(r_.transforms.empty());
  // Sent after both groups have ended, so it must come out at its plain coordinates.
  Rect(kOne, kOne, 2 * kOne, 2 * kOne);
  const std::vector<BuildCall> s = Shapes();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].points[0].h, 2 * kOne);
  EXPECT_EQ(s[0].points[2].v, 4 * kOne);
  // (1, 1): moved down by 1, then right by 10, then doubled.
  EXPECT_EQ(s[1].points[0].h, 22 * kOne);
  EXPECT_EQ(s[1].points[0].v, 4 * kOne);
  EXPECT_EQ(s[2].points[0].h, kOne);
}

// The bounds' upper left corner, (10, 20), is subtracted from later points, also after the bounds
// group has ended. The rectangle therefore starts at (0, 0); had the replayed move by (1, 1)
// stayed on the stack, it would start at (1, 1).
TEST_F(DispatchTest, BoundsGroupSetsTheOriginAndReplayedTransformsArePopped) {
  Group(QXM_GROUP_STREAM);
  Group(QXM_GROUP_BOUNDS);
  Block(QXM_TOKEN_BOUNDS, Bytes(QxmRect{10 * kOne, 20 * kOne, 30 * kOne, 40 * kOne}));
  End();
  Dword(QXM_TOKEN_DEFINITION_ID, 3);
  Block(QXM_TOKEN_TRANSFORM, Bytes(QxmTransform{2, kOne, kOne, 0, 0, 0, 0}));
  End();
  Dword(QXM_TOKEN_USE_DEFINITION, 3);
  EXPECT_TRUE(r_.transforms.empty()) << "the replay takes back the transform it pushed";
  Rect(10 * kOne, 20 * kOne, 11 * kOne, 21 * kOne);
  ASSERT_EQ(Shapes().size(), 1u);
  EXPECT_EQ(Shapes()[0].points[0].h, 0);
  EXPECT_EQ(Shapes()[0].points[0].v, 0);
}

// The oval is only a means: it is built with grouping off, its curve is fetched, the oval is
// disposed of, and the curve's points are transformed and built as a bezier. An arc takes the same
// route.
TEST_F(DispatchTest, EllipsesAndArcsAreConvertedToCurves) {
  Group(QXM_GROUP_STREAM);
  Block(QXM_TOKEN_TRANSFORM, Bytes(QxmTransform{1, 3 * kOne, 0, 0, 3 * kOne, 0, 0}));
  Block(QXM_TOKEN_ELLIPSE, Bytes(QxmRect{0, 0, 4 * kOne, 2 * kOne}));
  EXPECT_EQ(Whats(), (V{"begin", "grouping off", "oval", "dispose", "grouping on", "bezier"}));
  ASSERT_EQ(Shapes().size(), 2u);
  EXPECT_EQ(Shapes()[0].rect.right, 4 * kOne) << "the ellipse is built untransformed";
  // The recorded curve always ends at (1, 1) whatever the shape, so a scale of 3 gives 3 and not a
  // point on the ellipse.
  EXPECT_EQ(Shapes()[1].points[3].h, 3 * kOne) << "its curve is transformed";
  Log().clear();
  Block(QXM_TOKEN_ARC, Bytes(QxmArc{{0, 0, 4 * kOne, 2 * kOne}, 0, F(M_PI / 2), 0}));
  EXPECT_EQ(Whats(), (V{"grouping off", "arc", "dispose", "grouping on", "bezier"}));
}

// Here the arcs go straight to the builder, with no bezier after them. The sweep is negated on the
// way, so a quarter turn from 0 covers the lower right quarter: of a box 4 wide and 2 high, x from
// 2 to 4 and y from 1 to 2.
TEST_F(DispatchTest, AnArcInATextGroupIsBuiltOnItsQuarters) {
  Group(QXM_GROUP_STREAM);
  Group(QXM_GROUP_TEXT);
  Block(QXM_TOKEN_ARC, Bytes(QxmArc{{0, 0, 4 * kOne, 2 * kOne}, 0, F(M_PI / 2), 0}));
  Block(QXM_TOKEN_ARC, Bytes(QxmArc{{0, 0, 4 * kOne, 2 * kOne}, 0, F(M_PI / 2), 1}));
  Block(QXM_TOKEN_ARC, Bytes(QxmArc{{0, 0, 4 * kOne, 2 * kOne}, 0, F(2 * M_PI), 1}));
  Rect(0, 0, kOne, kOne);  // a rectangle in a text group builds nothing here
  const std::vector<BuildCall> s = Shapes();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].what, "arc");
  EXPECT_EQ(s[0].rect.top, kOne);
  EXPECT_EQ(s[0].rect.left, 2 * kOne);
  EXPECT_EQ(s[0].rect.bottom, 2 * kOne);
  EXPECT_EQ(s[0].rect.right, 4 * kOne);
  EXPECT_EQ(s[0].a, 0);
  EXPECT_EQ(s[0].b, -F(M_PI / 2));
  EXPECT_EQ(s[1].what, "arc") << "closure 1 short of a whole turn: a chord";
  EXPECT_EQ(s[2].what, "oval") << "closure 1 with a whole turn: the ellipse";
}

// Quarters are numbered counter-clockwise from the upper right. Sides next to quarters the arc
// does not touch move to the middle. From 300 a sweep of 90 passes 360 and ends at 30, so quarters
// 4 and 1 remain and only the left side moves, from 0 to 200.
TEST_F(DispatchTest, ArcRectangleCutByQuarters) {
  const LongRect r{0, 0, 200, 400};  // top, left, bottom, right: hh 100, hw 200
  struct Case {
    double startDeg, sweepDeg;  // as handed to the builder (already negated)
    // In the order top, left, bottom, right. The case comments name the sides that move in.
    LongRect cut;
  };
  auto rad = [](double deg) { return F(deg * M_PI / 180); };
  const Case cases[] = {
      {10, 45, {0, 200, 100, 400}},    // 1..1: left and bottom
      {45, 90, {0, 0, 100, 400}},      // 1..2: bottom
      {100, 45, {0, 0, 100, 200}},     // 2..2: bottom and right
      {200, 45, {100, 0, 200, 200}},   // 3..3: top and right
      {280, 45, {100, 200, 200, 400}}, // 4..4: top and left
      {300, 90, {0, 200, 200, 400}},   // 4..1: left
      {0, -90, {100, 200, 200, 400}},  // clockwise from 0: the lower right
      {0, 270, r},                     // more than half a turn: whole
      {10, 200, r},
  };
  for (const Case& c : cases) {
    // Names the angles in a failure message, as all the cases share the same four checks.
    SCOPED_TRACE(std::to_string(c.startDeg) + " " + std::to_string(c.sweepDeg));
    LongRect got = fltrhost::CutArcRect(r, rad(c.startDeg), rad(c.sweepDeg));
    EXPECT_EQ(got.top, c.cut.top);
    EXPECT_EQ(got.left, c.cut.left);
    EXPECT_EQ(got.bottom, c.cut.bottom);
    EXPECT_EQ(got.right, c.cut.right);
  }
}

// A name of exactly 30 characters is kept whole, and the one of 41 is cut to its first 30, ending
// in "Extr". A zero byte ends the name earlier. That case is built with an explicit length of 10,
// because a plain literal would already stop at the zero and never test the cut.
TEST(FontKey, NamesAreCutToThirtyAndAtTheirEnd) {
  const std::string forty = "Times New Roman Condensed Extra Bold Tall";
  struct Case {
    std::string given;
    std::string key;
  } cases[] = {
      {"Arial", "Arial"},
      {forty.substr(0, 30), forty.substr(0, 30)},
      {forty, forty.substr(0, 30)},
      {std::string("Arial\0junk", 10), "Arial"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fltrhost::FontKey(c.given.data(), static_cast<uint32_t>(c.given.size())), c.key) << c.given;
  }
}

}  // namespace

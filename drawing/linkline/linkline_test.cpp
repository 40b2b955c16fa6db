// The connector tool's core on the real host: recognising its objects, reading link records and
// smart lines, walking attachment chains (including the looping ones documents can hold), the
// byte-order conversion, and the connector geometry with its propagation limits.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "linkline_geom.h"
#include "linkline_propagate.h"
#include "linkline_records.h"

namespace {

using dxtest::HostKit;
using dxtest::U;
using namespace linkline;

class LinklineCore : public HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

ObjectHeader Header(uint8_t kind, uint32_t owner, int16_t subtype) {
  ObjectHeader h{};
  h.kind = kind;
  h.owner = owner;
  h.link = subtype;
  return h;
}

TEST(LinklineRecords, RecognitionTable) {
  constexpr uint32_t kDisabled = (static_cast<uint32_t>(kSignatureHigh) << 16) | kDisabledLow;
  struct Case {
    uint8_t kind;
    uint32_t owner;
    int16_t stored;
    int32_t number;
    int16_t asked;
    bool strict;
    bool expect;
  } cases[] = {
      {52, kSignature, 1, 5, 1, false, true},
      {152, kSignature, 1, 5, 1, false, true},   // set aside while it is drawn
      {152, kSignature, 1, 5, 1, true, false},   // the strict test wants 52 exactly
      {52, kSignature, 3, 5, kAnySubtype, false, true},
      {52, kSignature, 3, 5, 0, false, false},
      {52, kDisabled, 0, 5, 0, false, false},    // a snapshot copy
      {52, kDisabled, 0, 5, kAnySubtype, false, false},
      {52, kSignature, 0, 10, 0, false, false},  // at the object count
      {52, kSignature, 0, 11, 0, false, false},
      {52, kSignature, 0, 0, 0, false, false},
      {4, kSignature, 0, 5, 0, false, false},
      {52, 0x6B6E4C50, 0, 5, 0, false, false},
  };
  for (const Case& c : cases) {
    ObjectHeader h = Header(c.kind, c.owner, c.stored);
    EXPECT_EQ(IsLinkHeader(&h, c.number, 10, c.asked, c.strict), c.expect)
        << "kind " << int(c.kind) << " number " << c.number << " asked " << c.asked;
  }
}

std::vector<uint8_t> Record(int16_t count, int16_t owner, const std::vector<LinkEntry>& entries) {
  std::vector<uint8_t> b(4 + 6 * entries.size());
  LinkRecordHead head{count, owner};
  std::memcpy(b.data(), &head, 4);
  if (!entries.empty()) std::memcpy(b.data() + 4, entries.data(), 6 * entries.size());
  return b;
}

TEST(LinklineRecords, EntriesAreFoundAtTheLowestIndexAndOnlyWhenTheCountFits) {
  auto b = Record(3, 7, {{20, 4, 0}, {21, 1, 1}, {20, 8, 1}});
  LinkRecordView v = ReadLinkRecord(b.data(), b.size());
  ASSERT_TRUE(v.consistent);
  LinkEntry e{};
  EXPECT_EQ(FindLinkEntry(v, 20, &e), 0);
  EXPECT_EQ(e.code, 4);
  EXPECT_EQ(FindLinkEntry(v, 21), 1);
  EXPECT_EQ(FindLinkEntry(v, 22), -1);
  // A count larger than the block, or negative, makes the record unusable.
  for (int16_t count : {4, -1, 0x7FFF}) {
    auto bad = Record(count, 7, {{20, 4, 0}, {21, 1, 1}, {20, 8, 1}});
    LinkRecordView w = ReadLinkRecord(bad.data(), bad.size());
    EXPECT_FALSE(w.consistent) << count;
    EXPECT_EQ(FindLinkEntry(w, 20), -1) << count;
  }
  EXPECT_FALSE(ReadLinkRecord(b.data(), 3).consistent);
  SmartLineData d{};
  EXPECT_FALSE(ReadSmartLine(b.data(), b.size(), &d));
}

TEST(LinklineRecords, ChainWalksEndOnLoopsAndFindTheFirstRecord) {
  // chain[x] is object x's attached-to word; object 6 is the record.
  auto walk = [](std::map<int32_t, int32_t> chain, int32_t from, int32_t count) {
    auto next = [&](int32_t x) { return chain.count(x) ? chain[x] : 0; };
    auto isRecord = [](int32_t x) { return x == 6; };
    return std::pair{FindRecordInChain(from, count, next, isRecord), ChainTail(from, count, next)};
  };
  EXPECT_EQ(walk({{3, 5}, {5, 6}, {6, 8}}, 3, 10), (std::pair{6, 8}));
  EXPECT_EQ(walk({{3, 5}, {5, 8}}, 3, 10), (std::pair{0, 8}));
  EXPECT_EQ(walk({}, 3, 10), (std::pair{0, 3}));
  EXPECT_EQ(walk({{3, 6}, {6, 5}, {5, 6}}, 3, 10), (std::pair{0, 0}));  // loops past the record
  EXPECT_EQ(walk({{3, 3}}, 3, 10), (std::pair{0, 0}));                  // holds itself
  EXPECT_EQ(walk({{3, 5}, {5, 12}}, 3, 10), (std::pair{0, 0}));         // leaves the document
}

TEST_F(LinklineCore, SmartLineSwapTurnsEveryFieldAndKeepsTheFlagBytes) {
  SmartLineData d{};
  d.start = {0x01020304, 0x05060708};
  d.storedBounds.right = 0x11223344;
  d.self = 0x0102;
  d.linkKind = 0x0300;
  d.linkValue = 0x0A0B0C0D;
  d.dashOn = 1;
  d.arrowOn = 2;
  d.dash.count = 0x0200;
  d.dash.lengths[13] = 0x00000100;
  d.arrow.record[0] = 0x00;  // end bits 2 in the other order
  d.arrow.record[1] = 0x02;
  d.arrow.on = 0x0100;
  SwapSmartLine(&d);
  EXPECT_EQ(d.start.v, 0x04030201);
  EXPECT_EQ(d.start.h, 0x08070605);
  EXPECT_EQ(d.storedBounds.right, 0x44332211);
  EXPECT_EQ(d.self, 0x0201);
  EXPECT_EQ(d.linkKind, 3);
  EXPECT_EQ(d.linkValue, 0x0D0C0B0A);
  EXPECT_EQ(d.dashOn, 1);
  EXPECT_EQ(d.arrowOn, 2);
  EXPECT_EQ(d.dash.count, 2);
  EXPECT_EQ(d.dash.lengths[13], 0x00010000);
  // The arrow record is the host's: its end-bit word turns, the rest stays as stored.
  EXPECT_EQ(d.arrow.record[0], 2);
  EXPECT_EQ(d.arrow.record[1], 0);
  EXPECT_EQ(d.arrow.on, 0x0100);
}

TEST_F(LinklineCore, LinkRecordSwapClearsTheCodesHighByteAndStopsAtTheBlock) {
  // Count and owner in the other order; the second entry's code carries a stray high byte.
  const uint8_t in[] = {0, 2, 0, 7, 0, 20, 4, 0, 0, 0, 0, 21, 9, 1, 0, 1, 0xEE};
  std::vector<uint8_t> b(in, in + sizeof in);
  SwapLinkRecord(b.data(), b.size());
  const uint8_t out[] = {2, 0, 7, 0, 20, 0, 4, 0, 0, 0, 21, 0, 9, 0, 1, 0, 0xEE};
  EXPECT_EQ(b, std::vector<uint8_t>(out, out + sizeof out));
}

TEST_F(LinklineCore, HitCodesOnTheThirdsAndOnThinLines) {
  LongRect r{0, 0, U(3), U(3)};  // 3 units square: a third is 21845 of the fraction
  struct Case {
    Fixed v, h;
    int code;
  } cases[] = {
      // The fraction across is h / 3 units: raw h = 3 x fraction.
      {0, 3 * 21844, 0},
      {0, 3 * 21845, 1},  // exactly 21845: the middle column
      {0, 3 * 43691, 1},  // exactly 43691: still the middle column
      {0, 3 * 43692, 2},
      {U(1.5), U(1.5), 4},
      {U(3), U(3), 8},
      {U(3.4), U(3.4), 8},      // in the grown margin
      {U(3.6), 0, kNoHit},
  };
  for (const Case& c : cases) EXPECT_EQ(HitCode(r, {c.v, c.h}, U(0.5), U(0.5), false), c.code) << c.v << "," << c.h;

  // A vertical line at most 8 pixels wide collapses onto its ends and centre; a flat one too.
  LongRect thin{U(0), U(10), U(90), U(16)};
  EXPECT_EQ(HitCode(thin, {U(2), U(12)}, U(8), U(8), true), 0);
  EXPECT_EQ(HitCode(thin, {U(2), U(15)}, U(8), U(8), true), 0);
  EXPECT_EQ(HitCode(thin, {U(88), U(11)}, U(8), U(8), true), 8);
  EXPECT_EQ(HitCode(thin, {U(45), U(15)}, U(8), U(8), true), 4);
  LongRect flat{U(10), U(0), U(14), U(90)};
  EXPECT_EQ(HitCode(flat, {U(13), U(45)}, U(8), U(8), true), 4);
  EXPECT_EQ(HitCode(flat, {U(11), U(85)}, U(8), U(8), true), 8);
}

TEST_F(LinklineCore, GroupsAreSearchedFromTheTopMemberAndAGroupHoldingItselfEnds) {
  std::map<int32_t, LongRect> rects{{5, {0, 0, U(10), U(10)}}, {6, {0, 0, U(10), U(10)}}};
  std::map<int32_t, std::vector<int32_t>> groups{{9, {5, 6}}, {10, {10, 11}}, {11, {10, 11}}};
  HitSource src;
  src.target = [&](int32_t x, LongRect* r, bool* line) {
    if (!rects.count(x)) return false;
    *r = rects[x];
    *line = false;
    return true;
  };
  src.members = [&](int32_t g) { return groups.count(g) ? groups[g] : std::vector<int32_t>{}; };
  Hit h = HitObject(src, 9, {U(5), U(5)}, 0, 0);
  EXPECT_EQ(h.object, 6);
  EXPECT_EQ(h.code, 4);
  EXPECT_EQ(HitObject(src, 10, {U(5), U(5)}, 0, 0).code, kNoHit);  // 10 and 11 hold each other

  // A smart line counts only at its centre third.
  src.target = [](int32_t, LongRect* r, bool* line) {
    *r = {U(10), U(0), U(40), U(90)};
    *line = true;
    return true;
  };
  EXPECT_EQ(HitObject(src, 7, {U(25), U(45)}, U(8), U(8)).object, 7);
  EXPECT_EQ(HitObject(src, 7, {U(25), U(5)}, U(8), U(8)).object, 0);
}

TEST_F(LinklineCore, AttachmentPointsOnOvalsAndRoundedCorners) {
  Target rect{{0, 0, U(100), U(200)}, 2};
  EXPECT_EQ(AttachmentPoint(rect, 0).v, 0);
  EXPECT_EQ(AttachmentPoint(rect, 5).v, U(50));
  EXPECT_EQ(AttachmentPoint(rect, 5).h, U(200));
  EXPECT_EQ(AttachmentPoint(rect, 7).h, U(100));

  Target oval{{0, 0, U(100), U(200)}, 6};
  for (int code : {0, 2, 6, 8}) {
    LongPt p = AttachmentPoint(oval, code);
    double y = (p.v / 65536.0 - 50) / 50, x = (p.h / 65536.0 - 100) / 100;
    EXPECT_NEAR(x * x + y * y, 1.0, 1e-4) << code;  // on the ellipse
    EXPECT_NEAR(std::fabs(x), std::fabs(y), 1e-4) << code;  // at 45 degrees of its own axes
  }
  EXPECT_EQ(AttachmentPoint(oval, 1).v, 0);  // edge centres stay on the box

  Target round{{0, 0, U(100), U(200)}, 5, U(20), U(40)};
  LongPt p = AttachmentPoint(round, 8);
  EXPECT_NEAR(p.v / 65536.0, 100 - 10 + 10 * 0.70711, 1e-3);
  EXPECT_NEAR(p.h / 65536.0, 200 - 20 + 20 * 0.70711, 1e-3);

  SmartLineData sq{};
  sq.linkKind = kSquare;
  sq.linkValue = SquareFlags(true, false);
  EXPECT_EQ(SquareLineCode(sq, 4), 6);
  sq.linkValue = SquareFlags(false, true);
  EXPECT_EQ(SquareLineCode(sq, 4), 2);
  sq.linkValue = SquareFlags(true, true);
  EXPECT_EQ(SquareLineCode(sq, 4), 4);
}

TEST(LinklineElbow, PathsForEveryLegPair) {
  LongPt s{3, 10}, e{4, 30};
  using P = std::vector<LongPt>;
  auto eq = [](const P& a, const P& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(LongPt)) == 0;
  };
  EXPECT_TRUE(eq(ElbowPath(s, e, true, true), (P{s, {3, 10}, {3, 30}, e})));  // 1 + 2 = 3
  EXPECT_TRUE(eq(ElbowPath(s, e, false, false), (P{s, {3, 20}, {4, 20}, e})));
  EXPECT_TRUE(eq(ElbowPath(s, e, true, false), (P{s, {4, 10}, e})));
  EXPECT_TRUE(eq(ElbowPath(s, e, false, true), (P{s, {3, 30}, e})));
  EXPECT_EQ(DefaultSquareFlags(1, 5), SquareFlags(true, false));
  EXPECT_EQ(DefaultSquareFlags(3, 7), SquareFlags(false, true));
}

TEST_F(LinklineCore, ConstraintsKeepLengthDirectionAndOffset) {
  LongPt oldStart{U(0), U(0)}, other{U(30), U(40)};
  LongPt start{U(10), U(-20)};  // the start end moved
  LongPt moved{};

  Fixed length = Length(oldStart, other);
  EXPECT_NEAR(length / 65536.0, 50, 1e-3);
  ASSERT_TRUE(ConstrainOtherEnd(kFixedLength, length, start, oldStart, other, &moved));
  EXPECT_NEAR(Length(start, moved) / 65536.0, 50, 1e-2);
  // The other end stays on the ray from the new start through its old place.
  EXPECT_NEAR(std::atan2((moved.v - start.v) / 65536.0, (moved.h - start.h) / 65536.0),
              std::atan2((other.v - start.v) / 65536.0, (other.h - start.h) / 65536.0), 1e-3);

  Fixed angle = Direction(oldStart, other);
  ASSERT_TRUE(ConstrainOtherEnd(kFixedAngle, angle, start, oldStart, other, &moved));
  EXPECT_NEAR(Direction(start, moved) / 65536.0, angle / 65536.0, 1e-3);

  ASSERT_TRUE(ConstrainOtherEnd(kLocked, 0, start, oldStart, other, &moved));
  EXPECT_EQ(moved.v, U(40));
  EXPECT_EQ(moved.h, U(20));

  for (int16_t kind : {kBasic, kSquare}) EXPECT_FALSE(ConstrainOtherEnd(kind, 0, start, oldStart, other, &moved));
  // Below 15 raw units on both axes the other end stays.
  EXPECT_FALSE(ConstrainOtherEnd(kLocked, 0, {14, -14}, {0, 0}, other, &moved));
  EXPECT_TRUE(ConstrainOtherEnd(kLocked, 0, {15, 0}, {0, 0}, other, &moved));
  // Angles are in [0, 2 pi).
  EXPECT_GT(Direction({0, 0}, {U(-1), U(1)}), 0);
  EXPECT_LT(Direction({0, 0}, {U(-1), U(1)}), kTwoPi);
}

TEST(LinklineLimits, PullAndSettle) {
  EXPECT_FALSE(NeedsPull({0, 0}, {0x0FFE, -0x0FFE}));
  EXPECT_TRUE(NeedsPull({0, 0}, {0x0FFF, 0}));
  EXPECT_TRUE(NeedsPull({0, 0}, {0, -0x0FFF}));

  int passes = 0;
  EXPECT_EQ(Settle([&] { return ++passes < 3; }), 0);
  EXPECT_EQ(passes, 3);
  passes = 0;
  EXPECT_EQ(Settle([&] { return ++passes > 0; }), kMessageTooMany);
  EXPECT_EQ(passes, kSettlePasses);
}

}  // namespace

namespace {

// A document of rectangles and lines in memory: what the propagation sees of the host.
class Model : public linkline::LinkDocument {
 public:
  std::map<int32_t, LongRect> rects;
  std::map<int32_t, SmartLineData> lines;
  std::map<int32_t, std::vector<LinkEntry>> records;  // keyed by owner; record number = owner + 100
  std::map<int32_t, int> moves;
  bool failGrowth = false;

  void Connect(int32_t line, int32_t a, int ca, int32_t b, int cb, int16_t kind) {
    SmartLineData d{};
    d.startObject = static_cast<int16_t>(a);
    d.endObject = static_cast<int16_t>(b);
    d.start = Attachment(a, ca);
    d.end = Attachment(b, cb);
    d.linkKind = kind;
    if (kind == kFixedLength) d.linkValue = Length(d.start, d.end);
    if (kind == kFixedAngle) d.linkValue = Direction(d.start, d.end);
    lines[line] = d;
    records[a].push_back({static_cast<int16_t>(line), static_cast<uint16_t>(ca), 0});
    records[b].push_back({static_cast<int16_t>(line), static_cast<uint16_t>(cb), 1});
  }
  void Shift(int32_t object, Fixed dh, Fixed dv) {
    LongRect& r = rects[object];
    r.top += dv, r.bottom += dv, r.left += dh, r.right += dh;
  }

  bool GetLine(int32_t line, SmartLineData* out) override {
    if (!lines.count(line)) return false;
    *out = lines[line];
    return true;
  }
  void SetLine(int32_t line, const SmartLineData& d) override { lines[line] = d; }
  int32_t Record(int32_t object) override { return records.count(object) ? object + 100 : 0; }
  std::vector<LinkEntry> Entries(int32_t record) override {
    return records.count(record - 100) ? records[record - 100] : std::vector<LinkEntry>{};
  }
  int32_t Owner(int32_t record) override { return record - 100; }
  LongPt Attachment(int32_t object, int code) override {
    if (lines.count(object)) {
      const SmartLineData& d = lines[object];
      return AttachmentPoint({{d.start.v, d.start.h, d.end.v, d.end.h}, 0}, code);
    }
    return AttachmentPoint({rects[object], 2}, code);
  }
  bool MoveObject(int32_t object, Fixed dh, Fixed dv) override {
    ++moves[object];
    Shift(object, dh, dv);
    return true;
  }
  bool GrowUpdateList(size_t) override { return !failGrowth; }
};

class LinklinePropagation : public LinklineCore {
 protected:
  Model m;
  void SetUp() override {
    LinklineCore::SetUp();
    m.rects[3] = {U(0), U(0), U(20), U(20)};
    m.rects[4] = {U(0), U(100), U(20), U(120)};
  }
  // The user moved object 3 by (dh, dv): settle it as the tool does after the host's move.
  int MoveAndSettle(Fixed dh, Fixed dv) {
    m.Shift(3, dh, dv);
    Propagator p(&m);
    return p.SettleObject(3);
  }
};

TEST_F(LinklinePropagation, EachKindFollowsAMovedObject) {
  struct Case {
    int16_t kind;
    bool partnerMoves;
  } cases[] = {{kBasic, false}, {kSquare, false}, {kFixedLength, true}, {kFixedAngle, true}, {kLocked, true}};
  for (const Case& c : cases) {
    m = Model{};
    m.rects[3] = {U(0), U(0), U(20), U(20)};
    m.rects[4] = {U(0), U(100), U(20), U(120)};
    m.Connect(10, 3, 5, 4, 3, c.kind);  // right middle of 3 to left middle of 4
    SmartLineData before = m.lines[10];
    EXPECT_EQ(MoveAndSettle(U(-30), U(40)), 0) << c.kind;
    const SmartLineData& d = m.lines[10];
    EXPECT_EQ(d.start.v, U(50)) << c.kind;  // the start follows object 3
    EXPECT_EQ(d.start.h, U(-10)) << c.kind;
    EXPECT_EQ(m.moves[4], c.partnerMoves ? 1 : 0) << c.kind;
    // The end stays on object 4's attachment point.
    LongPt at = m.Attachment(4, 3);
    EXPECT_FALSE(NeedsPull(at, d.end)) << c.kind;
    if (c.kind == kFixedLength) {
      EXPECT_NEAR(Length(d.start, d.end) / 65536.0, Length(before.start, before.end) / 65536.0, 0.01);
    }
    if (c.kind == kFixedAngle) {
      EXPECT_NEAR(Direction(d.start, d.end) / 65536.0, before.linkValue / 65536.0, 0.001);
    }
    if (c.kind == kLocked) {
      EXPECT_EQ(m.rects[4].top, U(40));
      EXPECT_EQ(m.rects[4].left, U(70));
    }
  }
}

TEST_F(LinklinePropagation, TwoLockedLinesInACycleMoveEachObjectOnce) {
  m.Connect(10, 3, 5, 4, 3, kLocked);
  m.Connect(11, 4, 7, 3, 7, kLocked);
  // Translation keeps a Locked cycle consistent: nothing conflicts, so no message.
  EXPECT_EQ(MoveAndSettle(U(5), U(5)), 0);
  EXPECT_EQ(m.moves[3], 0);  // the user's move; the cycle never moves it again
  EXPECT_EQ(m.moves[4], 1);
  EXPECT_EQ(m.rects[4].left, U(105));
}

TEST_F(LinklinePropagation, AnObjectTheHostAlreadyMovedIsNotPulledAndTheBatchReportsTheCycle) {
  m.Connect(10, 3, 5, 4, 3, kLocked);
  Propagator p(&m);
  p.Open();
  ASSERT_TRUE(p.AddToUpdateList(4));  // moved with the selection, by the host
  m.Shift(3, U(0), U(30));            // 3 was resized or moved apart from it
  EXPECT_TRUE(p.Replace(3 + 100, true));
  EXPECT_EQ(p.Close(), kMessageCircular);
  EXPECT_EQ(m.moves[4], 0);
  EXPECT_EQ(p.Close(), 0);  // closing an unopened batch is harmless
}

TEST_F(LinklinePropagation, AFailedListGrowthLeavesTheEndUnplaced) {
  m.Connect(10, 3, 5, 4, 3, kBasic);
  m.failGrowth = true;
  SmartLineData before = m.lines[10];
  Propagator p(&m);
  p.Open();
  // The first 64 entries need no growth; fill them, then the line's entry needs the growth.
  for (int i = 0; i < 64; ++i) p.Replace(1000 + i, false);
  m.Shift(3, U(10), 0);
  EXPECT_FALSE(p.PlaceEnd(10, 0, m.Attachment(3, 5), true));
  p.Close();
  EXPECT_EQ(std::memcmp(&m.lines[10], &before, sizeof before), 0);
}

}  // namespace

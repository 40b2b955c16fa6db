// The envelope tool file and the model: descriptor, blocks, the initial outline, the tree
// operations on the real host and the tool's bits in the host's state flags.
#include <cstring>

#include "envelope_fixture.h"
#include "host/tool.h"
#include "host/values.h"

namespace envtest {
namespace {

using namespace envelope;
using EnvelopeTest = EnvelopeKit;

TEST_F(EnvelopeTest, ToolFileLoadsWithItsDescriptor) {
  ExpectDescriptor(tool_, 0x0000, 0x10020200, 0x00040002);
  HostHandle* var = nullptr;
  HostGetSetValue(HV_TOOL_TABLE, &var, kValueGet);
  ASSERT_TRUE(var && *var);
  const auto* entry = static_cast<const uint8_t*>(HostLockHandle(*var)) + tool_ * sizeof(ToolTableEntry);
  EXPECT_EQ(entry[21], 0x40);
  EXPECT_EQ(entry[20], 0x00);
  EXPECT_EQ(entry[16], 0x00);
  // TM_INIT ran as the host started: the two blocks are the tool's and go at TM_QUIT.
  EXPECT_EQ(host().Leaks(tool_).size(), 2u);
  EXPECT_EQ(Send(tool_, TM_INIT), 1);  // present already: nothing more allocated
  EXPECT_EQ(host().Leaks(tool_).size(), 2u);
  host().QuitTool(tool_);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

TEST_F(EnvelopeTest, FailedInitLeavesLaterMessagesSafe) {
  Send(tool_, TM_QUIT);
  EXPECT_EQ(host().LeakReport(tool_), "");
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    host().FailAllocation(k);
    EXPECT_EQ(Send(tool_, TM_INIT), 0);
    EXPECT_FALSE(host().FailAllocationPending());
    EXPECT_EQ(Send(tool_, 9999), 0);
    Send(tool_, TM_QUIT);
    EXPECT_EQ(host().LeakReport(tool_), "");
  }
  // A later TM_INIT allocates what the failed one could not.
  host().FailAllocation(2);
  EXPECT_EQ(Send(tool_, TM_INIT), 0);
  EXPECT_EQ(Send(tool_, TM_INIT), 1);
  EXPECT_EQ(host().Leaks(tool_).size(), 2u);
  host().QuitTool(tool_);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

TEST_F(EnvelopeTest, InitialOutlineTable) {
  struct Case {
    LongRect r;
    LongPt points[32];
  };
  // Raw Fixed units. The second straddles zero: -7 / 3 is -2 and -21 / 2 is -10.
  const Case cases[] = {
      {{100, 200, 130, 250},
       {{100, 200}, {100, 208}, {100, 217}, {100, 225}, {100, 225}, {100, 233}, {100, 242}, {100, 250},
        {100, 250}, {105, 250}, {110, 250}, {115, 250}, {115, 250}, {120, 250}, {125, 250}, {130, 250},
        {130, 250}, {130, 242}, {130, 233}, {130, 225}, {130, 225}, {130, 217}, {130, 208}, {130, 200},
        {130, 200}, {125, 200}, {120, 200}, {115, 200}, {115, 200}, {110, 200}, {105, 200}, {100, 200}}},
      {{-8, -10, 6, 11},
       {{-8, -10}, {-8, -7}, {-8, -3}, {-8, 0}, {-8, 0}, {-8, 3}, {-8, 8}, {-8, 11},
        {-8, 11}, {-6, 11}, {-3, 11}, {-1, 11}, {-1, 11}, {1, 11}, {4, 11}, {6, 11},
        {6, 11}, {6, 8}, {6, 3}, {6, 0}, {6, 0}, {6, -3}, {6, -7}, {6, -10},
        {6, -10}, {4, -10}, {1, -10}, {-1, -10}, {-1, -10}, {-3, -10}, {-6, -10}, {-8, -10}}},
  };
  for (const Case& c : cases) {
    const EnvelopeOutline o = InitialOutline(c.r);
    EXPECT_EQ(o.head.count, 32);
    EXPECT_EQ(o.head.host0, 0);
    for (int i = 1; i <= 32; ++i) {
      EXPECT_EQ(o.At(i), c.points[i - 1]) << "point " << i << " of " << dxtest::Text(c.r);
    }
  }
}

TEST_F(EnvelopeTest, NewEnvelopeObject) {
  const EnvelopeOutline o = InitialOutline(LTRB(10, 20, 50, 40));
  const ObjectNumber q = NewEnvelopeObject(o);
  ASSERT_GT(q, 2);
  const ObjectHeader* h = H(q);
  EXPECT_EQ(h->kind, OBJ_CURVE);
  EXPECT_EQ(h->penWidth, 1);
  EXPECT_EQ(h->penHeight, 1);
  EXPECT_EQ(h->penPattern, 1);
  EXPECT_EQ(h->fillPattern, 0);
  EXPECT_EQ(h->host44, 0);
  EXPECT_EQ(h->foreColor[2], 65535);
  EXPECT_EQ(h->foreColor[0] + h->foreColor[1], 0);
  EXPECT_EQ(h->backColor[0] & h->backColor[1] & h->backColor[2], 65535);
  EXPECT_EQ(uint32_t{h->owner}, kSignature);
  EXPECT_EQ(host().ObjectData(q).size(), 264u);
  EXPECT_EQ(host().Bounds(q), LTRB(10, 20, 50, 40));
  // Out of memory: no object is left behind.
  const size_t objects = host().ObjectCount();
  host().FailAllocation(1);
  EXPECT_EQ(NewEnvelopeObject(o), 0);
  EXPECT_EQ(host().ObjectCount(), objects);
}

// The point bounds start from the extremes, so an object at negative coordinates is bounded by
// its own points, not by the origin.
TEST_F(EnvelopeTest, PointBoundsOfCurvesAndGroups) {
  const ObjectNumber a = MakeCurve(RectCurve(LTRB(-90, -60, -30, -20)));
  EXPECT_EQ(PointBounds(a), LTRB(-90, -60, -30, -20));
  const ObjectNumber b = MakeCurve(RectCurve(LTRB(-10, 5, 40, 70)));
  const ObjectNumber inner = MakeGroup({b});
  const ObjectNumber group = MakeGroup({a, inner});
  EXPECT_EQ(PointBounds(group), LTRB(-90, -60, 40, 70));
  // A member that is no curve ends the walk.
  const ObjectNumber c = MakeCurve(RectCurve(LTRB(0, 0, 5, 5)));
  const ObjectNumber d = MakeCurve(RectCurve(LTRB(200, 200, 300, 300)));
  const ObjectNumber mixed = MakeGroup({c, MakeRect(LTRB(100, 100, 120, 120)), d});
  EXPECT_EQ(PointBounds(mixed), LTRB(0, 0, 5, 5));
  // Nothing seen: inverted.
  const LongRect none = PointBounds(MakeRect(LTRB(0, 0, 5, 5)));
  EXPECT_EQ(none.top, INT32_MAX);
  EXPECT_EQ(none.bottom, INT32_MIN);
}

// Detach then attach with the same trailer gives back the same tree, whatever T's chain held.
TEST_F(EnvelopeTest, DetachAttachRoundTrip) {
  for (int others = 0; others <= 2; ++others) {
    SCOPED_TRACE(others);
    const LongRect r = LTRB(20 + 100 * others, 30, 80 + 100 * others, 70);
    const ObjectNumber t = MakeCurve(RectCurve(r));
    std::vector<ObjectNumber> chain;
    for (int i = 0; i < others; ++i) chain.push_back(Loose(MakeRect(LTRB(0, 0, 1, 1))));
    const Tree tree = Envelop(t, Loose(MakeCurve(RectCurve(r))), chain, kTwoCusps);
    const ObjectNumber q = tree.envelope;
    const ObjectNumber top = chain.empty() ? t : chain.back();
    EXPECT_EQ(H(top)->attachedTo, q);
    EXPECT_EQ(H(q)->attachedTo, 0);
    EXPECT_EQ(H(q)->kind, OBJ_TOOL);
    EXPECT_EQ(FindEnvelope(t), q);
    int16_t holder = 0;
    EXPECT_EQ(Classify(t, &holder), 1);
    EXPECT_EQ(holder, q);
    EXPECT_EQ(host().ObjectData(q).size(), 264u + 34u);
    const std::vector<ObjectNumber> parts = {t, q, tree.reference, tree.source, tree.kept};
    std::vector<std::array<uint8_t, 14>> before;
    for (ObjectNumber n : parts) before.push_back(Links(n));

    Tree out;
    EnvelopeTrailer trailer{};
    ASSERT_TRUE(Detach(t, &out, &trailer));
    EXPECT_EQ(out.envelope, q);
    EXPECT_EQ(out.reference, tree.reference);
    EXPECT_EQ(out.source, tree.source);
    EXPECT_EQ(out.kept, tree.kept);
    EXPECT_EQ(trailer.mode, kTwoCusps);
    EXPECT_EQ(trailer.bounds, r);
    EXPECT_EQ(trailer.pointBounds, r);
    EXPECT_EQ(H(top)->attachedTo, 0);
    EXPECT_EQ(H(q)->kind, OBJ_CURVE);
    EXPECT_EQ(H(t)->attachedObject, 0);
    EXPECT_EQ(host().ObjectData(q).size(), 264u);
    EXPECT_EQ(Classify(t), 2);
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(H(i == 0 ? t : chain[i - 1])->attachedTo, chain[i]);

    // The target moved in between: the new trailer has its bounds.
    const LongRect moved = LTRB(25 + 100 * others, 35, 85 + 100 * others, 75);
    HostFitObjectToRect(t, &moved, 1);
    ASSERT_TRUE(Attach(out, &trailer));
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(Links(parts[i]), before[i]) << "object " << parts[i];
    EXPECT_EQ(trailer.bounds, moved);
    EXPECT_EQ(trailer.mode, kTwoCusps);
    const std::vector<uint8_t> d = host().ObjectData(q);
    ASSERT_EQ(d.size(), 264u + 34u);
    EXPECT_EQ(std::memcmp(d.data() + 264, &trailer, 34), 0);
    // Attaching again to the envelope it has changes nothing.
    ASSERT_TRUE(Attach(out, &trailer));
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(Links(parts[i]), before[i]) << "object " << parts[i];
  }
}

// A text kept object or a group target carry the owner mark on T while enveloped.
TEST_F(EnvelopeTest, OwnerMarkForGroupsAndText) {
  const LongRect r = LTRB(10, 10, 60, 40);
  const ObjectNumber g = MakeGroup({MakeCurve(RectCurve(r))});
  const ObjectNumber p = Loose(MakeGroup({MakeCurve(RectCurve(r))}));
  const Tree tree = Envelop(g, p);
  EXPECT_EQ(uint32_t{H(g)->owner}, kSignature);
  Tree out;
  EnvelopeTrailer trailer{};
  ASSERT_TRUE(Detach(g, &out, &trailer));
  EXPECT_EQ(uint32_t{H(g)->owner}, 0u);
  ASSERT_TRUE(Attach(out, &trailer));
  EXPECT_EQ(uint32_t{H(g)->owner}, kSignature);
  EXPECT_EQ(tree.envelope, out.envelope);
}

TEST_F(EnvelopeTest, FailedOperationsChangeNothing) {
  const LongRect r = LTRB(20, 30, 80, 70);
  const ObjectNumber t = MakeCurve(RectCurve(r));
  const ObjectNumber c = Loose(MakeRect(LTRB(0, 0, 1, 1)));
  const ObjectNumber c2 = Loose(MakeRect(LTRB(0, 0, 1, 1)));
  const Tree tree = Envelop(t, Loose(MakeCurve(RectCurve(r))), {c, c2});
  const std::vector<ObjectNumber> all = {t, c, c2, tree.envelope, tree.reference, tree.source, tree.kept};
  Tree out;
  EnvelopeTrailer trailer{};

  // R missing.
  H(tree.envelope)->attachedObject = 0;
  std::vector<uint8_t> before = Snapshot(all);
  EXPECT_FALSE(Detach(t, &out, &trailer));
  EXPECT_EQ(Snapshot(all), before);
  H(tree.envelope)->attachedObject = tree.reference;

  // The trailer cut short by a byte.
  ASSERT_GE(HostSetObjectDataSize(tree.envelope, 264 + 33, 0), 0);
  before = Snapshot(all);
  EXPECT_FALSE(Detach(t, &out, &trailer));
  EXPECT_EQ(Snapshot(all), before);
  ASSERT_GE(HostSetObjectDataSize(tree.envelope, 264 + 34, 0), 0);

  // A target another envelope holds keeps its attached object and its chain.
  const EnvelopeOutline o = InitialOutline(r);
  Tree other{t, Loose(NewEnvelopeObject(o)), Loose(MakeCurve(OutlinePoints(o))), Loose(MakeCurve(RectCurve(r))),
             Loose(MakeRect(LTRB(0, 0, 2, 2)))};
  std::vector<ObjectNumber> more = all;
  for (ObjectNumber n : {other.envelope, other.reference, other.source, other.kept}) more.push_back(n);
  before = Snapshot(more);
  trailer.mode = kBezierMode;
  EXPECT_FALSE(Attach(other, &trailer));
  EXPECT_EQ(Snapshot(more), before);

  // A Q still in the layer would not be found on the chain: refused.
  {
    Tree tree2;
    EnvelopeTrailer t2{};
    ASSERT_TRUE(Detach(t, &tree2, &t2));
    HostLinkObjectAt(tree2.envelope, kStackFront);
    before = Snapshot(all);
    EXPECT_FALSE(Attach(tree2, &t2));
    EXPECT_EQ(Snapshot(all), before);
    HostUnlinkObject(tree2.envelope);
    ASSERT_TRUE(Attach(tree2, &t2));
  }

  // Out of memory while the trailer's room is made: a failed detach or attach.
  ASSERT_TRUE(Detach(t, &out, &trailer));
  before = Snapshot(all);
  host().FailAllocation(1);
  EXPECT_FALSE(Attach(out, &trailer));
  EXPECT_EQ(Snapshot(all), before);
  ASSERT_TRUE(Attach(out, &trailer));

  // A chain that loops fails every walk.
  H(c2)->attachedTo = c;
  EXPECT_EQ(FindEnvelope(t), 0);
  EXPECT_EQ(Classify(t), 0);
  before = Snapshot(all);
  EXPECT_FALSE(Detach(t, &out, &trailer));
  EXPECT_FALSE(Refit(t));
  EXPECT_EQ(Snapshot(all), before);
}

// After the host moved and scaled T, Q follows T's point bounds and R is the source's outline.
TEST_F(EnvelopeTest, RefitAfterTheHostMovedTheTarget) {
  const LongRect r = LTRB(20, 30, 80, 70);
  const ObjectNumber t = MakeCurve(RectCurve(r));
  const Tree tree = Envelop(t, Loose(MakeCurve(RectCurve(r))));
  // The user bent the envelope: its anchors are no longer the rectangle's.
  EnvelopeOutline bent = OutlineOf(tree.envelope);
  bent.At(5).v -= U(12);
  bent.At(13).h += U(7);
  SetOutline(tree.envelope, bent);
  HostUpdateCurveBounds(tree.envelope);
  const LongRect moved = LTRB(110, 5, 230, 45);
  HostFitObjectToRect(t, &moved, 1);
  ASSERT_TRUE(Refit(t));
  const EnvelopeOutline after = OutlineOf(tree.envelope);
  for (int i = 1; i <= 32; ++i) {
    LongRect p{bent.At(i).v, bent.At(i).h, bent.At(i).v, bent.At(i).h};
    HostMapRect(&p, &r, &moved);
    EXPECT_EQ(after.At(i), (LongPt{p.top, p.left})) << "point " << i;
  }
  EXPECT_EQ(OutlinePoints(OutlineOf(tree.reference)), OutlinePoints(InitialOutline(PointBounds(tree.source))));
  // The kept object went along.
  EXPECT_EQ(host().Bounds(tree.kept), [&] {
    LongRect k = LTRB(500, 500, 510, 510);
    HostMapRect(&k, &r, &moved);
    return k;
  }());
  EXPECT_EQ(FindEnvelope(t), tree.envelope);
  const std::vector<uint8_t> d = host().ObjectData(tree.envelope);
  ASSERT_EQ(d.size(), 264u + 34u);
  EnvelopeTrailer trailer;
  std::memcpy(&trailer, d.data() + 264, 34);
  EXPECT_EQ(trailer.pointBounds, moved);
}

TEST_F(EnvelopeTest, HandleObjectAndRecord) {
  const LongRect r = LTRB(20, 30, 80, 70);
  const ObjectNumber t = MakeCurve(RectCurve(r));
  const Tree tree = Envelop(t, Loose(MakeCurve(RectCurve(r))), {}, kSingleCusp);
  const ObjectNumber q = tree.envelope;
  const auto qLinks = Links(q);
  const std::vector<ObjectNumber> layer = host().LayerObjects();

  // Out of memory at any step: no object is left and Q is as it was.
  const size_t objects = host().ObjectCount();
  for (int k = 1;; ++k) {
    host().FailAllocation(k);
    const ObjectNumber d = MakeHandleObject(q, kSingleCusp, kAppliedNew);
    if (!host().FailAllocationPending() && d == 0) {
      EXPECT_EQ(host().ObjectCount(), objects) << k;
      EXPECT_EQ(Links(q), qLinks) << k;
      continue;
    }
    host().FailAllocation(0);
    ASSERT_GT(d, 2);
    HostDisposeObject(d);
    break;
  }

  const ObjectNumber d = MakeHandleObject(q, kSingleCusp, kAppliedNew);
  ASSERT_GT(d, 2);
  EXPECT_EQ(Links(q), qLinks);
  EXPECT_EQ(H(q)->stackingPosition, 0);
  EXPECT_EQ(H(d)->kind, OBJ_CURVE);
  EXPECT_EQ(H(d)->flags & kHandleObjectFlag, kHandleObjectFlag);
  EXPECT_EQ(H(d)->attachedTo, 0);
  EXPECT_EQ(H(d)->attachedObject, 0);
  EXPECT_EQ(H(d)->attachedObject2, 0);
  std::vector<ObjectNumber> now = host().LayerObjects();
  ASSERT_EQ(now.size(), layer.size() + 1);
  EXPECT_EQ(now.back(), d);
  EXPECT_EQ(OutlinePoints(OutlineOf(d)), OutlinePoints(OutlineOf(q)));

  RecordView view;
  ASSERT_TRUE(ReadRecord(d, &view));
  EXPECT_EQ(view.envelope, q);
  EXPECT_EQ(view.target, t);
  EXPECT_EQ(view.mode, kSingleCusp);
  EXPECT_EQ(uint32_t{view.record->signature}, kSignature);
  EXPECT_EQ(view.record->saved.head.host0, kAppliedNew);
  EXPECT_EQ(view.record->saved.head.count, 0);
  EXPECT_EQ(HostGetHandleSize(view.handle), kRecordBytes);

  EXPECT_TRUE(StoreMode(d, kStraightLine));
  EXPECT_FALSE(StoreMode(d, 5));
  EXPECT_FALSE(StoreMode(d, 0));
  EXPECT_EQ(view.record->mode, kStraightLine);
  const std::vector<uint8_t> data = host().ObjectData(q);
  int16_t mode = 0;
  std::memcpy(&mode, data.data() + 264 + 32, 2);
  EXPECT_EQ(mode, kStraightLine);

  // No record: a handle of 0, or one that is not a block of the record's size.
  const ObjectNumber plain = MakeCurve(RectCurve(r));
  EXPECT_FALSE(ReadRecord(plain, &view));
  HostFreeHandle(view.handle);
}

// The editing use count and the drag bit in the tool's table entry and the host's state flags,
// with and without another tool holding the editing bit.
TEST_F(EnvelopeTest, EditingUseCountAndDragBit) {
  HostHandle* var = nullptr;
  HostGetSetValue(HV_TOOL_TABLE, &var, kValueGet);
  auto* table = static_cast<uint8_t*>(HostLockHandle(*var));
  const int other = ToolIndex("COMB");
  auto word = [&](int tool, int offset) {
    uint16_t w;
    std::memcpy(&w, table + tool * sizeof(ToolTableEntry) + offset, 2);
    return w;
  };
  auto state = [&] {
    HostStateFlags f{};
    HostGetSetValue(HV_STATE_FLAGS, &f, kValueGet);
    return f;
  };
  auto stateWord = [&](int offset) {
    HostStateFlags f = state();
    uint16_t w;
    std::memcpy(&w, reinterpret_cast<uint8_t*>(&f) + offset, 2);
    return w;
  };
  enum Step { kTake, kRelease };
  struct Expect {
    Step step;
    int16_t count;
    bool editing;  // own word 14 bit 0x0001
    bool use;      // own word 10 bit 0x0004
  };
  const Expect steps[] = {{kTake, 1, true, false},     {kTake, 2, true, false},     {kRelease, 1, true, true},
                          {kRelease, 0, false, true},  {kRelease, 0, false, true}};
  for (bool otherHolds : {false, true}) {
    SCOPED_TRACE(otherHolds);
    uint16_t ow = static_cast<uint16_t>(otherHolds ? word(other, 14) | 1 : word(other, 14) & ~1);
    std::memcpy(table + other * sizeof(ToolTableEntry) + 14, &ow, 2);
    const uint16_t own14 = word(tool_, 14) & ~1;
    for (const Expect& e : steps) {
      SCOPED_TRACE(e.step == kTake ? "take" : "release");
      const HostStateFlags before = state();
      if (e.step == kTake) {
        TakeEditing();
      } else {
        ReleaseEditing();
      }
      EXPECT_EQ(m.editingUses, e.count);
      EXPECT_EQ(word(tool_, 14), own14 | (e.editing ? 1 : 0));
      EXPECT_EQ((word(tool_, 10) & 4) != 0, e.use);
      EXPECT_EQ(stateWord(6) & 1, (e.editing || otherHolds) ? 1 : 0);
      // Every other bit of the record as it was.
      HostStateFlags after = state();
      EXPECT_EQ(after.flags & ~0x00042000u, before.flags & ~0x00042000u);
      EXPECT_EQ(after.flagsCUnion & ~0x10000u, before.flagsCUnion & ~0x10000u);
      EXPECT_EQ(after.extraUnion, before.extraUnion);
    }
  }
  SetEditingBit(true);
  EXPECT_EQ(word(tool_, 14) & 1, 1);
  SetEditingBit(false);
  EXPECT_EQ(word(tool_, 14) & 1, 0);

  SetDragBit(true);
  EXPECT_EQ(word(tool_, 8) & 0x2000, 0x2000);
  EXPECT_EQ(stateWord(0) & 0x2000, 0x2000);
  SetDragBit(false);
  EXPECT_EQ(word(tool_, 8) & 0x2000, 0);
  EXPECT_EQ(stateWord(0) & 0x2000, 0);
}

}  // namespace
}  // namespace envtest

// Building envelopes: the preparation of every kind of object, the build with its rollback, the
// removal kinds, the member-chain form, and the maintenance messages through the tool file.
#include <cstring>
#include <string>

#include "envelope_arith.h"
#include "envelope_fixture.h"
#include "host/document.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/text.h"
#include "hostapp/undo.h"

namespace envtest {
namespace {

using namespace envelope;
std::vector<LongPt> Line(const LongPt& a, const LongPt& b) { return {a, a, b, b}; }

class BuildTest : public EnvelopeKit {
 protected:
  // Every leaf of an object, depth first.
  void Leaves(ObjectNumber n, std::vector<ObjectNumber>* out) {
    const ObjectHeader* h = HostGetObjectHeader(n);
    if (!h) return;
    if (h->kind != OBJ_GROUP) {
      out->push_back(n);
      return;
    }
    const int16_t count = HostGetListItem(n, kListCount);
    for (int16_t i = 0; i < count; ++i) Leaves(HostGetListItem(n, i), out);
  }
  // Every leaf a curve with no straight piece in the host's form (controls on its ends).
  bool AllBendable(ObjectNumber n) {
    std::vector<ObjectNumber> leaves;
    Leaves(n, &leaves);
    for (ObjectNumber l : leaves) {
      if (HostGetObjectHeader(l)->kind != OBJ_CURVE) return false;
      const std::vector<LongPt> p = PathPoints(l);
      for (size_t i = 0; i + 3 < p.size(); i += 4) {
        if (p[i] == p[i + 1] && p[i + 2] == p[i + 3] && !(p[i] == p[i + 3])) return false;
      }
    }
    return !leaves.empty();
  }
};

// The split of straight pieces: a straight piece in the host's form (controls on its ends)
// becomes two with their controls at the thirds; bent pieces are left as they are.
TEST_F(BuildTest, StraightPieceSplitTable) {
  const LongPt a = XY(10, 10), b = XY(40, 70), c = XY(100, 70);
  const std::vector<LongPt> bent = {a, XY(20, 0), XY(35, 80), b};
  struct Case {
    const char* name;
    std::vector<LongPt> in, out;
  };
  const LongPt m1 = XY(25, 40), m2 = XY(70, 70);  // the halves' shared points
  const Case cases[] = {
      {"one straight piece", Line(a, b), {a, Third(a, m1), Third(m1, a), m1, m1, Third(m1, b), Third(b, m1), b}},
      {"a smooth curve", bent, bent},
      {"bent then straight", {bent[0], bent[1], bent[2], bent[3], b, b, c, c},
       {bent[0], bent[1], bent[2], bent[3], b, Third(b, m2), Third(m2, b), m2, m2, Third(m2, c), Third(c, m2), c}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ObjectNumber curve = MakeCurve(k.in);
    ASSERT_TRUE(SplitStraightPieces(curve));
    EXPECT_EQ(PathPoints(curve), k.out);
    EXPECT_EQ(host().ObjectData(curve).size(), 8 + 8 * k.out.size());
  }
  // A line object becomes a curve; this host gives its piece the controls at the thirds, so it
  // bends as it is.
  const ObjectNumber line = MakeLine(a, b);
  ASSERT_EQ(Prepare(line), 1);
  EXPECT_EQ(H(line)->kind, OBJ_CURVE);
  EXPECT_EQ(PathPoints(line), (std::vector<LongPt>{a, Third(a, b), Third(b, a), b}));
  // Out of memory for the work block or the resize: the curve stays as it was.
  for (int k = 1; k <= 2; ++k) {
    const ObjectNumber curve = MakeCurve(Line(a, b));
    const std::vector<uint8_t> before = host().ObjectData(curve);
    host().FailAllocation(k);
    const bool ok = SplitStraightPieces(curve);
    if (host().FailAllocationPending()) {
      host().FailAllocation(0);
      break;
    }
    EXPECT_FALSE(ok) << k;
    EXPECT_EQ(host().ObjectData(curve), before) << k;
  }
}

// Shapes, lines with their dash and arrowheads, text alone and inside a group: every leaf ends
// a curve with no straight piece in the host's form, in its place.
TEST_F(BuildTest, PrepareEveryKind) {
  const ObjectNumber rect = MakeRect(LTRB(10, 10, 60, 40));
  ASSERT_EQ(Prepare(rect), 1);
  EXPECT_TRUE(AllBendable(rect));
  EXPECT_EQ(PathPoints(rect).size(), 16u);
  EXPECT_EQ(PointBounds(rect), LTRB(10, 10, 60, 40));

  const ObjectNumber line = MakeLine(XY(0, 0), XY(50, 20));
  DashRecord dash{};
  dash.count = 2;
  dash.lengths[0] = 3;
  dash.lengths[1] = 2;
  HostSetObjectDash(line, &dash);
  uint8_t heads[32] = {};
  HostGetObjectArrowheads(line, heads);
  heads[0] = 1;
  HostSetObjectArrowheads(line, heads);
  ASSERT_NE(HostObjectHasArrows(line), 0);
  uint8_t headsBefore[32];
  HostGetObjectArrowheads(line, headsBefore);
  ASSERT_EQ(Prepare(line), 1);
  EXPECT_EQ(H(line)->kind, OBJ_CURVE);
  ASSERT_NE(HostObjectHasDash(line), 0);
  DashRecord after{};
  HostGetObjectDash(line, &after);
  EXPECT_EQ(std::memcmp(&after, &dash, sizeof dash), 0);
  ASSERT_NE(HostObjectHasArrows(line), 0);
  uint8_t headsAfter[32];
  HostGetObjectArrowheads(line, headsAfter);
  EXPECT_EQ(std::memcmp(headsAfter, headsBefore, 30), 0);

  // Text inside a group is converted in place and the group keeps its member order.
  const ObjectNumber before = MakeCurve(RectCurve(LTRB(0, 100, 20, 120)));
  const ObjectNumber text = MakeText(LTRB(30, 100, 200, 140), "Draxel");
  const ObjectNumber last = MakeOval(LTRB(210, 100, 240, 130));
  const ObjectNumber group = MakeGroup({before, text, last});
  const size_t objects = host().ObjectCount();
  ASSERT_EQ(Prepare(group), 1);
  EXPECT_EQ(HostGetListItem(group, kListCount), 3);
  EXPECT_EQ(HostGetListItem(group, 0), before);
  EXPECT_EQ(HostGetListItem(group, 1), text);
  EXPECT_EQ(HostGetListItem(group, 2), last);
  EXPECT_NE(H(text)->kind, OBJ_TEXT);
  EXPECT_EQ(H(text)->parent, group);
  EXPECT_TRUE(AllBendable(group));
  EXPECT_GT(host().ObjectCount(), objects);  // the letters' outlines
  ExpectSoundDocument();
}

// A picture cannot be made into curves: the preparation fails and changes nothing.
TEST_F(BuildTest, ObjectsThatCannotBePreparedFail) {
  const ObjectNumber paint = host().CreateObject(OBJ_PAINT, LTRB(0, 0, 10, 10));
  ASSERT_GT(paint, 2);
  const std::string before = DrawingBytes();
  EXPECT_EQ(Prepare(paint), 0);
  EXPECT_EQ(DrawingBytes(), before);
  EXPECT_EQ(Prepare(1), 0);
}

// A tool object the user drew is converted by its owner in its place: the leaf keeps its number,
// place and chain and holds the owner's objects as curves; the old tool object goes.
TEST_F(BuildTest, ToolObjectIsConvertedByItsOwnerInPlace) {
  const ObjectNumber below = MakeRect(LTRB(0, 0, 5, 5));
  const ObjectNumber cube = DragWith(ToolIndex("Cube"), LTRB(20, 20, 90, 70));
  const ObjectNumber above = MakeRect(LTRB(0, 0, 6, 6));
  ASSERT_EQ(H(cube)->kind, OBJ_TOOL);
  EXPECT_EQ(HostCanConvertObject(cube), 1);
  const ObjectNumber group = MakeGroup({below, cube, above});
  const size_t objects = host().ObjectCount();
  ASSERT_EQ(Prepare(cube), 1);
  EXPECT_EQ(H(cube)->kind, OBJ_GROUP);
  EXPECT_EQ(H(cube)->parent, group);
  EXPECT_EQ(HostGetListItem(group, 1), cube);
  EXPECT_EQ(uint32_t{H(cube)->owner}, 0u);
  EXPECT_TRUE(AllBendable(cube));
  const int16_t faces = HostGetListItem(cube, kListCount);
  EXPECT_GT(faces, 0);
  EXPECT_EQ(host().ObjectCount(), objects + static_cast<size_t>(faces));
  for (int16_t i = 0; i < faces; ++i) EXPECT_EQ(H(HostGetListItem(cube, i))->parent, cube);
  ExpectSoundDocument();
  // An object whose owner is not loaded is neither convertible nor converted.
  H(above)->kind = OBJ_TOOL;
  H(above)->owner = FourCC("Nope");
  EXPECT_EQ(HostCanConvertObject(above), 0);
  EXPECT_EQ(HostConvertObject(above, 0), -1);
}

// The tree a build leaves, on a rectangle, a polygon, a group of curves and a text.
TEST_F(BuildTest, BuildMakesTheTree) {
  const ObjectNumber rect = MakeRect(LTRB(10, 10, 60, 40));
  const ObjectNumber polygon = MakePolygon({XY(100, 10), XY(160, 20), XY(130, 60), XY(100, 10)});
  const ObjectNumber group =
      MakeGroup({MakeCurve(RectCurve(LTRB(10, 100, 40, 130))), MakeCurve(RectCurve(LTRB(50, 100, 90, 140)))});
  const ObjectNumber text = MakeText(LTRB(120, 100, 300, 140), "Draxel");
  for (ObjectNumber d : {rect, polygon, group, text}) {
    SCOPED_TRACE(d);
    const uint8_t kind = H(d)->kind;
    const std::vector<uint8_t> data = host().ObjectData(d);
    const int16_t place = H(d)->stackingPosition;
    const ObjectNumber q = Build(d, kSingleCusp);
    ASSERT_GT(q, 2);
    EXPECT_EQ(H(d)->stackingPosition, place);
    EXPECT_EQ(FindEnvelope(d), q);
    EXPECT_EQ(g.envelope, q);
    EXPECT_EQ(g.target, d);
    EXPECT_EQ(H(q)->link, d);
    EXPECT_EQ(H(q)->attachedObject, g.reference);
    EXPECT_EQ(H(q)->attachedObject2, g.source);
    EXPECT_EQ(H(g.reference)->link, q);
    EXPECT_EQ(H(d)->attachedObject, g.kept);
    // The kept object is the object as it was before the build (a group's copy has members of
    // its own).
    EXPECT_EQ(H(g.kept)->kind, kind);
    EXPECT_EQ(H(g.kept)->attachedTo, d);
    if (kind == OBJ_GROUP) {
      EXPECT_EQ(host().ObjectData(g.kept).size(), data.size());
    } else {
      EXPECT_EQ(host().ObjectData(g.kept), data);
    }
    EXPECT_TRUE(AllBendable(d));
    // The source copy has the target's structure and points; the outlines are the initial
    // outline of its point bounds.
    EXPECT_EQ(H(g.source)->kind, H(d)->kind);
    const EnvelopeOutline initial = InitialOutline(PointBounds(d));
    EXPECT_EQ(OutlinePoints(OutlineOf(q)), OutlinePoints(initial));
    EXPECT_EQ(OutlinePoints(OutlineOf(g.reference)), OutlinePoints(initial));
    const std::vector<uint8_t> qd = host().ObjectData(q);
    ASSERT_EQ(qd.size(), 264u + 34u);
    EnvelopeTrailer trailer;
    std::memcpy(&trailer, qd.data() + 264, sizeof trailer);
    EXPECT_EQ(trailer.mode, kSingleCusp);
    EXPECT_EQ(trailer.pointBounds, PointBounds(d));
    EXPECT_EQ(uint32_t{H(d)->owner}, (kind == OBJ_GROUP || kind == OBJ_TEXT) ? kSignature : 0u);
    // An object already enveloped is no free object.
    EXPECT_EQ(Build(d, kStraightLine), 0);
    EXPECT_EQ(FindEnvelope(d), q);
  }
  ExpectSoundDocument();
  // An empty group cannot be enveloped.
  const ObjectNumber empty = MakeGroup({MakeRect(LTRB(0, 0, 1, 1))});
  HostDisposeObject(HostGetListItem(empty, 0));
  ASSERT_TRUE(host().SetObjectData(empty, nullptr, 0));
  EXPECT_EQ(HostIsObjectEmpty985(empty), 1);
  EXPECT_EQ(Build(empty, kStraightLine), 0);
}

// An allocation failure at any step of building on a text (the letters through the text tool).
TEST_F(BuildTest, BuildFailureAtEveryAllocationChangesNothing) {
  SweepBuildFailures(MakeText(LTRB(20, 20, 200, 60), "Draxel"));
}

// The removal kinds: undo's puts the object as it was back in its place; the update's keeps the
// bent curves; the refit's leaves the kept object attached.
TEST_F(BuildTest, RemovalKinds) {
  for (int kind : {kRemoveForUndo, kRemoveKeepShape, kRemoveRefit}) {
    SCOPED_TRACE(kind);
    const ObjectNumber below = MakeRect(LTRB(0, 0, 5, 5));
    const ObjectNumber d = MakeRect(LTRB(10, 10, 60, 40));
    const ObjectNumber above = MakeRect(LTRB(0, 0, 6, 6));
    const ObjectNumber group = MakeGroup({below, d, above});
    const std::vector<uint8_t> header(reinterpret_cast<uint8_t*>(H(d)), reinterpret_cast<uint8_t*>(H(d)) + 86);
    const std::vector<uint8_t> data = host().ObjectData(d);
    const size_t objects = host().ObjectCount();
    const ObjectNumber q = Build(d, kStraightLine);
    ASSERT_GT(q, 2);
    const Tree t{d, q, g.reference, g.source, g.kept};
    const std::vector<uint8_t> bent = host().ObjectData(d);
    ASSERT_EQ(Remove(d, kind), 1);
    EXPECT_EQ(FindEnvelope(d), 0);
    for (ObjectNumber gone : {t.envelope, t.reference, t.source}) EXPECT_EQ(H(gone), nullptr);
    EXPECT_EQ(H(d)->parent, group);
    EXPECT_EQ(HostGetListItem(group, 1), d);
    if (kind == kRemoveForUndo) {
      EXPECT_EQ(H(t.kept), nullptr);
      EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(H(d)), reinterpret_cast<uint8_t*>(H(d)) + 86), header);
      EXPECT_EQ(host().ObjectData(d), data);
      EXPECT_EQ(host().ObjectCount(), objects);
    } else if (kind == kRemoveKeepShape) {
      EXPECT_EQ(H(t.kept), nullptr);
      EXPECT_EQ(H(d)->kind, OBJ_CURVE);
      EXPECT_EQ(host().ObjectData(d), bent);
      EXPECT_EQ(host().ObjectCount(), objects);
    } else {
      EXPECT_EQ(H(d)->attachedObject, t.kept);
      EXPECT_EQ(H(t.kept)->kind, OBJ_RECT);
    }
    ExpectSoundDocument();
    // Nothing to remove any more.
    EXPECT_EQ(Remove(d, kind), 0);
  }
}

// The member-chain form older documents keep on enveloped groups: an 'Enve' object above the
// first leaf, a handle object with a 32-byte trailer above it and a second object above that.
class MemberChainTest : public EnvelopeKit {
 protected:
  struct Form {
    ObjectNumber group, leaf, envelope, handle, second, kept;
  };
  // `inner`: the group holds one group that holds the leaves.
  Form MakeForm(bool inner) {
    Form f{};
    f.leaf = MakeCurve(RectCurve(LTRB(10, 10, 50, 40)));
    const ObjectNumber other = MakeCurve(RectCurve(LTRB(60, 10, 90, 40)));
    H(f.leaf)->flags |= kHandleObjectFlag;
    H(other)->flags |= kHandleObjectFlag;
    f.group = MakeGroup({f.leaf, other});
    if (inner) f.group = MakeGroup({f.group});
    f.envelope = Loose(MakeRect(LTRB(0, 0, 1, 1)));
    H(f.envelope)->kind = OBJ_TOOL;
    H(f.envelope)->owner = kSignature;
    std::vector<LongPt> outline = OutlinePoints(InitialOutline(LTRB(10, 10, 90, 40)));
    f.handle = Loose(MakeCurve(outline));
    std::vector<uint8_t> d = host().ObjectData(f.handle);
    d.resize(d.size() + 32, 0x5A);
    EXPECT_TRUE(host().SetObjectData(f.handle, d.data(), d.size()));
    H(f.handle)->flags |= kHandleObjectFlag;
    f.second = Loose(MakeCurve(outline));
    H(f.leaf)->attachedTo = f.envelope;
    H(f.envelope)->attachedTo = f.handle;
    H(f.handle)->attachedTo = f.second;
    // The other leaf's own 'Enve' object.
    const ObjectNumber otherEnvelope = Loose(MakeRect(LTRB(0, 0, 1, 1)));
    H(otherEnvelope)->kind = OBJ_TOOL;
    H(otherEnvelope)->owner = kSignature;
    H(other)->attachedTo = otherEnvelope;
    f.kept = Loose(MakeRect(LTRB(10, 10, 90, 40)));
    H(f.group)->attachedObject = f.kept;
    H(f.kept)->attachedTo = f.group;
    H(f.group)->foreColor[0] = 0x1234;
    H(f.group)->owner = kSignature;
    return f;
  }
};

TEST_F(MemberChainTest, BecomesAFreeGroup) {
  const Form f = MakeForm(false);
  ASSERT_TRUE(IsMemberChainForm(f.group));
  const size_t objects = host().ObjectCount();
  RemoveMemberChain(f.group);
  EXPECT_FALSE(IsMemberChainForm(f.group));
  for (ObjectNumber gone : {f.envelope, f.handle, f.second}) EXPECT_EQ(H(gone), nullptr);
  EXPECT_EQ(host().ObjectCount(), objects - 4);  // with the other leaf's 'Enve' object
  const int16_t n = HostGetListItem(f.group, kListCount);
  ASSERT_EQ(n, 2);
  for (int16_t i = 0; i < n; ++i) {
    const ObjectNumber leaf = HostGetListItem(f.group, i);
    EXPECT_EQ(H(leaf)->attachedTo, 0);
    EXPECT_EQ(H(leaf)->flags & kHandleObjectFlag, 0);
    EXPECT_EQ(Classify(leaf), 2);
  }
  EXPECT_EQ(uint32_t{H(f.group)->owner}, 0u);
  EXPECT_EQ(H(f.group)->attachedObject, f.kept);
  EXPECT_EQ(H(f.kept)->foreColor[0], 0x1234);
  ExpectSoundDocument();
}

TEST_F(MemberChainTest, OneInnerGroupTakesTheOutersPlace) {
  const ObjectNumber front = MakeRect(LTRB(0, 0, 3, 3));
  const Form f = MakeForm(true);
  host().Header(front);
  HostLinkObjectAt(front, kStackFront);
  const ObjectNumber inner = HostGetListItem(f.group, 0);
  const int16_t place = H(f.group)->stackingPosition;
  ASSERT_TRUE(IsMemberChainForm(f.group));
  RemoveMemberChain(f.group);
  EXPECT_EQ(H(f.group), nullptr);
  EXPECT_EQ(H(inner)->stackingPosition, place);
  EXPECT_EQ(H(inner)->parent, 0);
  EXPECT_EQ(uint32_t{H(inner)->owner}, 0u);
  EXPECT_EQ(H(inner)->attachedObject, f.kept);
  EXPECT_EQ(H(f.kept)->attachedTo, inner);
  EXPECT_EQ(HostGetListItem(inner, kListCount), 2);
  ExpectSoundDocument();
}

// ---- the messages, through the tool file ------------------------------------------------------

// A closed outline of eight pieces through the anchors given (each piece straight, controls at
// the thirds), as an import would read one.
std::vector<LongPt> OutlineThrough(const std::vector<LongPt>& anchors) {
  std::vector<LongPt> out;
  for (size_t k = 0; k < anchors.size(); ++k) {
    const LongPt a = anchors[k], b = anchors[(k + 1) % anchors.size()];
    out.insert(out.end(), {a, Third(a, b), Third(b, a), b});
  }
  return out;
}

TEST_F(BuildTest, RebuildTable) {
  const LongRect r = LTRB(100, 100, 200, 160);
  // Clockwise on the page from the top-left corner (each corner 270 degrees), and the same
  // anchors counter-clockwise (90 degrees).
  const std::vector<LongPt> cw = {XY(100, 100), XY(150, 100), XY(200, 100), XY(200, 130),
                                  XY(200, 160), XY(150, 160), XY(100, 160), XY(100, 130)};
  std::vector<LongPt> ccw(cw.rbegin(), cw.rend());
  struct Case {
    const char* name;
    uint8_t kind;
    std::vector<LongPt> outline;
    int16_t target;  // 0: a new rectangle, 1: the selection object
    int32_t reply;
    int result;      // 100: the new envelope object; otherwise the word itself
  };
  const std::vector<LongPt> straight12 = {XY(100, 100), XY(100, 100), XY(200, 100), XY(200, 100),
                                          XY(200, 100), XY(200, 100), XY(200, 160), XY(200, 160),
                                          XY(200, 160), XY(200, 160), XY(100, 160), XY(100, 160)};
  const std::vector<LongPt> bent12 = {XY(100, 100), XY(130, 90), XY(170, 90), XY(200, 100),
                                      XY(200, 100), XY(210, 120), XY(210, 140), XY(200, 160),
                                      XY(200, 160), XY(170, 170), XY(130, 170), XY(100, 160)};
  const Case cases[] = {
      {"four-point polygon", OBJ_POLYGON, {XY(100, 100), XY(200, 100), XY(200, 160), XY(100, 160)}, 0, 22, 77},
      {"straight twelve points", OBJ_CURVE, straight12, 0, 22, 100},
      {"bent twelve points", OBJ_CURVE, bent12, 0, 22, 100},
      {"32 points clockwise", OBJ_CURVE, OutlineThrough(cw), 0, 22, 100},
      {"32 points counter-clockwise", OBJ_CURVE, OutlineThrough(ccw), 0, 22, 100},
      {"20 points", OBJ_CURVE, std::vector<LongPt>(20, XY(100, 100)), 0, 22, -1},
      {"32-point polygon", OBJ_POLYGON, OutlineThrough(cw), 0, 22, 0},
      {"target 1", OBJ_CURVE, OutlineThrough(cw), 1, 22, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectNumber target = c.target == 1 ? 1 : MakeRect(r);
    const ObjectNumber selected = MakeRect(LTRB(0, 0, 5, 5));
    Pick({selected});
    const ObjectNumber outline = Loose(MakePath(c.kind, c.outline));
    const std::vector<LongPt> before = PathPoints(outline);
    RebuildRequest request{outline, target, 77};
    EXPECT_EQ(Send(tool_, TM_REBUILD_ENVELOPE, reinterpret_cast<intptr_t>(&request)), c.reply);
    EXPECT_EQ(HostGetListItem(1, kListCount), 1);
    EXPECT_EQ(HostGetListItem(1, 0), selected);
    HostDisposeObject(outline);
    if (c.result != 100) {
      EXPECT_EQ(request.result, c.result);
      if (target > 2) {
        EXPECT_EQ(FindEnvelope(target), 0);
      }
      continue;
    }
    ASSERT_GT(request.result, 2);
    EXPECT_EQ(FindEnvelope(target), request.result);
    const EnvelopeOutline e = OutlineOf(request.result);
    EXPECT_EQ(e.head.count, 32);
    if (c.outline.size() == 32) {
      // Counter-clockwise: run backwards by exchanges, 12, 13, 28 and 29 staying; clockwise:
      // turned by two pieces.
      std::vector<LongPt> want(32);
      if (c.outline == OutlineThrough(ccw)) {
        want = before;
        for (int k = 1; k <= 11; ++k) std::swap(want[k - 1], want[25 - k - 1]);
        for (int j = 0; j <= 2; ++j) std::swap(want[25 + j - 1], want[32 - j - 1]);
      } else {
        for (int k = 1; k <= 24; ++k) want[k - 1] = before[k + 8 - 1];
        for (int k = 25; k <= 32; ++k) want[k - 1] = before[k - 24 - 1];
      }
      EXPECT_EQ(OutlinePoints(e), want);
    }
    // The target took the outline's shape: it is mapped through it and no handle object is made.
    EXPECT_TRUE(AllBendable(target));
    EXPECT_EQ(H(target)->flags & kHandleObjectFlag, 0);
    ExpectSoundDocument();
  }
  // A null request: nothing read, reply 0.
  EXPECT_EQ(Send(tool_, TM_REBUILD_ENVELOPE, 0), 0);

  // An allocation failure at each allocation of a rebuild in turn: the target is enveloped or
  // left free, the document sound, and the tool keeps nothing but its blocks.
  for (int k = 1; k < 400; ++k) {
    const ObjectNumber target = MakeRect(r);
    const ObjectNumber outline = Loose(MakeCurve(OutlineThrough(cw)));
    const std::string before = DrawingBytes();
    host().FailAllocation(k);
    RebuildRequest request{outline, target, 77};
    EXPECT_EQ(Send(tool_, TM_REBUILD_ENVELOPE, reinterpret_cast<intptr_t>(&request)), 22);
    const bool pending = host().FailAllocationPending();
    host().FailAllocation(0);
    HostDisposeObject(outline);
    if (request.result > 2) {
      EXPECT_EQ(FindEnvelope(target), request.result) << k;
    } else {
      EXPECT_EQ(request.result, 0) << k;
      EXPECT_EQ(FindEnvelope(target), 0) << k;
    }
    ExpectSoundDocument(std::to_string(k));
    if (pending) break;
  }
  host().QuitTool(tool_);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// TM_ENVELOPE_UPDATE takes the envelope off and keeps the bent shape; the byte-order and
// duplication notices change nothing.
TEST_F(BuildTest, UpdateAndQuietMessages) {
  const ObjectNumber d = MakeRect(LTRB(10, 10, 60, 40));
  const ObjectNumber outline = Loose(MakeCurve(OutlineThrough({XY(10, 0), XY(35, 0), XY(60, 10), XY(60, 25),
                                                               XY(60, 40), XY(35, 50), XY(10, 40), XY(10, 25)})));
  RebuildRequest request{outline, d, 0};
  Send(tool_, TM_REBUILD_ENVELOPE, reinterpret_cast<intptr_t>(&request));
  ASSERT_GT(request.result, 2);
  const std::string before = DrawingBytes();
  EXPECT_EQ(Send(tool_, TM_SWAP_BYTES, d), 0);
  EXPECT_EQ(Send(tool_, TM_DUPLICATED, d), 0);
  EXPECT_EQ(DrawingBytes(), before);
  const std::vector<uint8_t> bent = host().ObjectData(d);
  int16_t object = d;
  EXPECT_EQ(Send(tool_, TM_ENVELOPE_UPDATE, reinterpret_cast<intptr_t>(&object)), 0);
  EXPECT_EQ(FindEnvelope(d), 0);
  EXPECT_EQ(H(d)->attachedObject, 0);
  EXPECT_EQ(host().ObjectData(d), bent);
  EXPECT_EQ(H(d)->kind, OBJ_CURVE);
  EXPECT_EQ(Send(tool_, TM_ENVELOPE_UPDATE, 0), 0);
  HostDisposeObject(outline);
  ExpectSoundDocument();
  host().QuitTool(tool_);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// An enveloped text edited through the host: the envelope follows the edited text to where it
// stands; the edit is named "New Text" only when the pre-edit copy was made, which serves one
// edit; a failure after the new target was made puts the object back in its place.
TEST_F(BuildTest, TextEditRebuildsTheEnvelope) {
  const ObjectNumber below = MakeRect(LTRB(0, 0, 5, 5));
  const ObjectNumber text = MakeText(LTRB(40, 40, 300, 80), "Draxel");
  const ObjectNumber above = MakeRect(LTRB(0, 0, 6, 6));
  const ObjectNumber q = Build(text, kStraightLine);
  ASSERT_GT(q, 2);
  EXPECT_EQ(uint32_t{H(text)->owner}, kSignature);
  const int16_t place = H(text)->stackingPosition;
  // The enveloped object at the text's place in the layer.
  auto targetAt = [&] {
    for (ObjectNumber n = 3; n < 32000; ++n) {
      const ObjectHeader* h = HostGetObjectHeader(n);
      if (h && h->stackingPosition == place && h->parent == 0 && n != below && n != above && FindEnvelope(n)) return n;
    }
    return ObjectNumber{0};
  };
  struct Case {
    bool notify;
    const char* typed;
  };
  for (const Case& c : {Case{true, " and more"}, Case{false, " again"}}) {
    SCOPED_TRACE(c.typed);
    const ObjectNumber target = targetAt();
    ASSERT_GT(target, 2);
    const ObjectNumber kept = H(target)->attachedObject;
    ASSERT_EQ(H(kept)->kind, OBJ_TEXT);
    const std::string chars = hostapp::TextOf(host(), kept);
    HostSetUndoName("");
    if (c.notify) {
      // A notice that comes twice keeps one pre-edit copy.
      const size_t objects = host().ObjectCount();
      Send(tool_, TM_NOTIFY_186, target);
      Send(tool_, TM_NOTIFY_186, target);
      EXPECT_EQ(host().ObjectCount(), objects + 1);
      // The user's edit through the script, at a zoomed and scrolled view.
      Run("view 1.5 20 10\ntext open " + std::to_string(target) + "\ntext type \"" + c.typed + "\"\ntext end\n");
    } else {
      ASSERT_TRUE(hostapp::EditTextObject(host(), kept));
      ASSERT_TRUE(hostapp::TypeText(host(), c.typed));
      hostapp::EndTextEdit(host());
      Send(tool_, TM_TEXT_EDITED, target);
    }
    const ObjectNumber now = targetAt();
    ASSERT_GT(now, 2);
    EXPECT_EQ(H(now)->stackingPosition, place);
    EXPECT_EQ(hostapp::TextOf(host(), H(now)->attachedObject), chars + c.typed);
    EXPECT_TRUE(AllBendable(now));
    // The envelope's reference rectangle is the initial outline of the new target's points.
    const ObjectNumber envelope = FindEnvelope(now);
    EXPECT_EQ(OutlinePoints(OutlineOf(H(envelope)->attachedObject)), OutlinePoints(InitialOutline(PointBounds(H(envelope)->attachedObject2))));
    EXPECT_EQ(hostapp::UndoName(host()), c.notify ? "New Text" : "");
    EXPECT_EQ(HostGetListItem(1, 0), now);
    ExpectSoundDocument();
    if (c.notify) {
      // The user's edit is undone through the host's undo group: the object as it was before the
      // edit takes the place again; a second undo brings the edit back.
      Run("undo\n");
      const ObjectNumber old = targetAt();
      ASSERT_GT(old, 2);
      EXPECT_NE(old, now);
      EXPECT_EQ(hostapp::TextOf(host(), H(old)->attachedObject), chars);
      EXPECT_EQ(HostGetListItem(1, 0), old);
      ExpectSoundDocument();
      Run("undo\n");
      EXPECT_EQ(targetAt(), now);
      EXPECT_EQ(hostapp::TextOf(host(), H(now)->attachedObject), chars + c.typed);
      ExpectSoundDocument();
    }
  }
  // A failure after the new target was made: the enveloped object is back in its place.
  const size_t objects = host().ObjectCount();
  for (int k = 1; k < 200; ++k) {
    host().FailAllocation(k);
    Send(tool_, TM_TEXT_EDITED, targetAt());
    const bool pending = host().FailAllocationPending();
    host().FailAllocation(0);
    ASSERT_GT(targetAt(), 2) << k;
    ExpectSoundDocument(std::to_string(k));
    if (pending) break;
  }
  EXPECT_EQ(host().ObjectCount(), objects);
}

// What the user gets: a text typed by a script at zoom 2, scrolled, and an outline drawn as a
// polygon (clockwise from the bottom-left corner, as an import reads one) with its top middle
// pulled up; the rebuild bends the text into it, and the drawing at that view shows the letters
// risen in the middle while the ends stay on the line.
TEST_F(BuildTest, RebuiltEnvelopeBendsTypedTextAtZoomTwoScrolled) {
  const std::string made = Run("view 2 30 -10\ntext new 40 40 300 90\ntext type \"Draxel Draxel\"\ntext end\n");
  const ObjectNumber text = static_cast<ObjectNumber>(std::stoi(made.substr(made.find('#') + 1)));
  const LongRect before = host().Bounds(text);
  const Fixed top = before.top, bottom = before.bottom, left = before.left, right = before.right;
  const Fixed midV = top + (bottom - top) / 2, midH = left + (right - left) / 2;
  const LongPt lift = LongPt{top - U(30), midH};
  const ObjectNumber outline = Loose(MakeCurve(OutlineThrough({{bottom, left}, {midV, left}, {top, left}, lift,
                                                               {top, right}, {midV, right}, {bottom, right},
                                                               {bottom, midH}})));
  RebuildRequest request{outline, text, 0};
  EXPECT_EQ(Send(tool_, TM_REBUILD_ENVELOPE, reinterpret_cast<intptr_t>(&request)), 22);
  ASSERT_GT(request.result, 2);
  HostDisposeObject(outline);
  EXPECT_EQ(FindEnvelope(text), request.result);
  const LongRect bent = host().Bounds(text);
  EXPECT_LT(bent.top, top - U(10));  // the middle rose
  EXPECT_EQ(hostapp::TextOf(host(), H(text)->attachedObject), "Draxel Draxel");
  ExpectSoundDocument();

  const dxtest::Image image = Render(640, 240);
  // Window pixels at zoom 2 from the scrolled origin (30, -10).
  auto px = [](Fixed x) { return static_cast<int>((dxtest::Units(x) - 30) * 2); };
  auto py = [](Fixed y) { return static_cast<int>((dxtest::Units(y) + 10) * 2); };
  // 12 to 8 units above the old top: ink in the middle third; none within an eighth of the width
  // of either end, where the top has risen by at most 7.5.
  const int band = py(top - U(12)), under = py(top - U(8));
  const Fixed eighth = (right - left) / 8;
  EXPECT_GT(image.InkIn(px(midH - (right - left) / 6), band, px(midH + (right - left) / 6), under), 0);
  EXPECT_EQ(image.InkIn(px(left) - 4, band, px(left + eighth), under), 0);
  EXPECT_EQ(image.InkIn(px(right - eighth), band, px(right) + 4, under), 0);
  EXPECT_GT(image.InkIn(px(left), py(top), px(left + eighth), py(bottom)), 0);  // the ends are there
  // Against the reference picture: at most 0.2 % of the pixels may differ (the letters' edges).
  const dxtest::Image reference = dxtest::LoadPng(std::string(DX_TEST_DATA_DIR) + "/bent_text_reference.png");
  ASSERT_EQ(reference.width(), image.width());
  ASSERT_EQ(reference.height(), image.height());
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) differing += image.Rgb(x, y) != reference.Rgb(x, y) ? 1 : 0;
  }
  EXPECT_LE(differing, image.width() * image.height() / 500) << image.path;
}

// What the user gets, at zoom 1.5 scrolled: a rectangle bent in Single Cusp mode by a corner and a
// middle, a text ("Draxel") in Straight Line mode by its bottom middle, both finished by a pick,
// and a curve given the rectangle's envelope by Copy Envelope with a click on the rectangle's
// corner. The picture against its reference (at most 0.2 % of the pixels differ: edges).
TEST_F(BuildTest, EnvelopedShapesAndACopiedEnvelopeAtZoomOneAndAHalfScrolled) {
  const ObjectNumber rect = MakeRect(LTRB(40, 40, 140, 120));
  const ObjectNumber text = MakeText(LTRB(180, 40, 330, 90), "Draxel");
  const ObjectNumber curve = MakeCurve(RectCurve(LTRB(40, 160, 140, 240)));
  Run("view 1.5 20 10\npick " + std::to_string(rect) + "\nchoose Envelope 211\ndragpoint selected 17 160 140\n"
      "dragpoint selected 5 90 20\npick " + std::to_string(text) + "\nchoose Envelope 210\n");
  // The text's handles surround its letters: its bottom middle goes 12 down.
  const std::vector<ObjectNumber> handles = host().Selection();
  ASSERT_EQ(handles.size(), 1u);
  const LongPt bottom = OutlineOf(handles[0]).At(21);
  const LongRect letters = host().Bounds(text);
  Run("dragpoint selected 21 " + std::to_string(static_cast<int>(dxtest::Units(bottom.h))) + " " +
      std::to_string(static_cast<int>(dxtest::Units(bottom.v)) + 12) + "\npick none\n");
  ASSERT_GT(FindEnvelope(rect), 2);
  ASSERT_GT(FindEnvelope(text), 2);
  // The rectangle's top-left corner, (40, 40), in window pixels: ((40 - 20) x 1.5, (40 - 10) x 1.5).
  Run("pick " + std::to_string(curve) + "\npress 30 45\nrelease 30 45\nchoose Envelope 214\n");
  const ObjectNumber q = FindEnvelope(curve);
  ASSERT_GT(q, 2);
  EnvelopeTrailer trailer{};
  ASSERT_TRUE(ReadTrailer(q, &trailer));
  EXPECT_EQ(trailer.mode, kSingleCusp);
  // The copied outline: the corner pulled out by 20 and the top raised by 20, as on the rectangle.
  const EnvelopeOutline e = OutlineOf(q);
  EXPECT_NEAR(dxtest::Units(e.At(17).v), 260, 1);
  EXPECT_NEAR(dxtest::Units(e.At(17).h), 160, 1);
  EXPECT_NEAR(dxtest::Units(e.At(5).v), 140, 1);
  const LongRect tb = host().Bounds(text);
  EXPECT_GT(dxtest::Units(tb.bottom), dxtest::Units(letters.bottom) + 6);  // the text's bottom went down
  ExpectSoundDocument();

  const dxtest::Image image = Render(520, 420);
  auto px = [](double x) { return static_cast<int>((x - 20) * 1.5); };
  auto py = [](double y) { return static_cast<int>((y - 10) * 1.5); };
  EXPECT_EQ(image.InkIn(px(86), py(38), px(94), py(42)), 0);    // the old top middle is empty
  EXPECT_GT(image.InkIn(px(157), py(137), px(163), py(143)), 0);  // the corner went out
  EXPECT_GT(image.InkIn(px(157), py(257), px(163), py(263)), 0);  // and the copy's too
  const std::string path = std::string(DX_TEST_DATA_DIR) + "/enveloped_shapes_reference.png";
  const dxtest::Image reference = dxtest::LoadPng(path);
  ASSERT_EQ(reference.width(), image.width()) << image.path;
  ASSERT_EQ(reference.height(), image.height());
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) differing += image.Rgb(x, y) != reference.Rgb(x, y) ? 1 : 0;
  }
  EXPECT_LE(differing, image.width() * image.height() / 500) << image.path;
}

}  // namespace
}  // namespace envtest

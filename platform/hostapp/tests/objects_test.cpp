// Objects, groups, layers, the selection, memory handles and values, through the services.
#include <cstring>

#include "hostapp/testing/kit.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "dxwin/kernel_hooks.h"

namespace hostapp::testing {
namespace {

using HostTest = dxtest::HostKit;
using dxtest::FreshDir;

// Fixed is a 16.16 number, so 0x10000 is 1.0. The tests write coordinates in whole units times
// kOne: 10 * kOne is 0xA0000.
constexpr Fixed kOne = 0x10000;

// Each helper goes through Call with a service's number and an argument list, so the tests take
// the numbered route and not a direct C++ call. Pointers travel as intptr_t, and 16-bit results
// are narrowed back so that -1 compares as -1.
class ObjectsTest : public HostTest {
 protected:
  void SetUp() override { StartHost(); }

  // Takes whole units in LongRect's own order: top, left, bottom, right. The checks are EXPECT
  // because gtest's ASSERT can't be used in a function that returns a value, so after a failure
  // the number still comes back to the caller.
  int16_t NewRect(int top, int left, int bottom, int right) {
    int16_t n = static_cast<int16_t>(Call(HostNewObject.kNumber, {}));
    EXPECT_GE(n, 3);
    // The object number comes last here and in HostSetObjectBounds, but first in HostSetObjectData
    // and HostMoveObject. Both arguments are plain integers, so the compiler won't notice a swap.
    EXPECT_EQ(Call(HostSetObjectKind.kNumber, {OBJ_RECT, n}), 0);
    LongRect r{top * kOne, left * kOne, bottom * kOne, right * kOne};
    Call(HostSetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&r), n});
    return n;
  }
  // The rectangle starts zeroed, so a service that writes nothing gives an empty rectangle and not
  // stack garbage.
  LongRect BoundsOf(int16_t n) {
    LongRect r{};
    Call(HostGetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&r), n});
    return r;
  }
  // Asks for the count by passing kListCount in place of an index, then reads items 0 to count -
  // 1. A count of zero or less gives an empty vector. It serves groups and kSelectionObject alike.
  std::vector<int16_t> Members(int16_t list) {
    std::vector<int16_t> out;
    int16_t count = static_cast<int16_t>(Call(HostGetListItem.kNumber, {list, kListCount}));
    for (int16_t i = 0; i < count; ++i) out.push_back(static_cast<int16_t>(Call(HostGetListItem.kNumber, {list, i})));
    return out;
  }
  // The pointer leads to the host's own header, so the tests change an object by writing through
  // it. A bad number yields null, as the refusal test checks, so pass only the number of a live
  // object.
  ObjectHeader* HeaderOf(int16_t n) {
    return reinterpret_cast<ObjectHeader*>(Call(HostGetObjectHeader.kNumber, {n}));
  }
  // Keeps the low 16 bits and their sign: a stored 0x12345 reads as 0x2345, and 0xFFFF as -1.
  int16_t Short(int selector) { return static_cast<int16_t>(Call(HostGetValueShort.kNumber, {selector})); }
};

// Builds a closed outline of four points, the last repeating the first. The point count sits at
// byte 4 and the points start at byte 8; bytes 0 to 3 stay zero. Each point is vertical first, so
// the outline spans -5 to 10 down and 0 to 20 across.
std::vector<uint8_t> Triangle() {
  std::vector<uint8_t> bytes(PointListSize(4));
  int32_t count = 4;
  std::memcpy(bytes.data() + 4, &count, 4);
  LongPt pts[4] = {{0, 0}, {10 * kOne, 20 * kOne}, {-5 * kOne, 8 * kOne}, {0, 0}};
  std::memcpy(bytes.data() + 8, pts, sizeof pts);
  return bytes;
}

TEST_F(ObjectsTest, CreateSetDataAndDuplicateRoundTrip) {
  int16_t n = static_cast<int16_t>(Call(HostNewObject.kNumber, {}));
  ASSERT_GE(n, 3);
  ASSERT_EQ(Call(HostSetObjectKind.kNumber, {OBJ_POLYGON, n}), 0);
  std::vector<uint8_t> tri = Triangle();
  EXPECT_EQ(Call(HostSetObjectData.kNumber, {n, reinterpret_cast<intptr_t>(tri.data()), static_cast<intptr_t>(tri.size())}), 1);
  Call(HostFinishNewObject.kNumber, {n});
  // No bounds were set on this object, so these come from the points: top -5, left 0, bottom 10,
  // right 20.
  EXPECT_EQ(BoundsOf(n), (LongRect{-5 * kOne, 0, 10 * kOne, 20 * kOne}));
  auto* data = reinterpret_cast<const uint8_t*>(Call(HostGetObjectData.kNumber, {n}));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, tri.data(), tri.size()), 0);
  // For a polygon this field holds the byte size of its data. The unary plus hands gtest a plain
  // value instead of a reference to the header's field.
  EXPECT_EQ(+HeaderOf(n)->kindLong, static_cast<int32_t>(tri.size()));

  int16_t copy = static_cast<int16_t>(Call(HostDuplicateObject.kNumber, {n}));
  ASSERT_GE(copy, 3);
  ASSERT_NE(copy, n);
  auto* copyData = reinterpret_cast<uint8_t*>(Call(HostGetObjectData.kNumber, {copy}));
  // Needed before the byte comparison, which would pass trivially if both objects shared one
  // block.
  ASSERT_NE(copyData, data);
  EXPECT_EQ(std::memcmp(copyData, tri.data(), tri.size()), 0);
  // Byte 8 is the first byte of the first point, zero in Triangle(), so 0x55 is sure to make a
  // difference if the two blocks overlap.
  copyData[8] = 0x55;  // the copy owns its own bytes
  EXPECT_EQ(std::memcmp(data, tri.data(), tri.size()), 0);
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{n, copy}));
  EXPECT_EQ(Call(HostResizeObjectData.kNumber, {n, 64}), 1);
  EXPECT_EQ(Call(HostGetHandleSize.kNumber, {0}), 0);
}

TEST_F(ObjectsTest, DuplicateIsDeepAndDisposingAGroupDisposesItsMembers) {
  int16_t a = NewRect(0, 0, 10, 10), b = NewRect(20, 20, 30, 40), fill = NewRect(0, 0, 10, 10);
  // The attachment is recorded on both sides, and both must be set: the copy is later checked in
  // both directions.
  HeaderOf(a)->attachedObject = fill;
  HeaderOf(fill)->attachedTo = a;
  // Takes the fill out of the layer, leaving it reachable only through its owner. Otherwise it
  // would still be listed beside the group below.
  Call(HostUnlinkObject.kNumber, {fill});
  int16_t g = static_cast<int16_t>(Call(HostNewObject.kNumber, {}));
  Call(HostSetObjectKind.kNumber, {OBJ_GROUP, g});
  Call(HostAddToGroup.kNumber, {g, a});
  Call(HostAddToGroup.kNumber, {g, b});
  EXPECT_EQ(Members(g), (std::vector<int16_t>{a, b}));
  EXPECT_EQ(HeaderOf(a)->parent, g);
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{g}));
  // The union of the members: (0,0,10,10) and (20,20,30,40) give (0,0,30,40).
  EXPECT_EQ(BoundsOf(g), (LongRect{0, 0, 30 * kOne, 40 * kOne}));

  int16_t copy = static_cast<int16_t>(Call(HostDuplicateObject.kNumber, {g}));
  ASSERT_GE(copy, 3);
  std::vector<int16_t> cm = Members(copy);
  ASSERT_EQ(cm.size(), 2u);
  EXPECT_NE(cm[0], a);
  EXPECT_NE(cm[1], b);
  EXPECT_EQ(HeaderOf(cm[0])->parent, copy);
  int16_t copiedFill = HeaderOf(cm[0])->attachedObject;
  EXPECT_NE(copiedFill, fill);
  ASSERT_GE(copiedFill, 3);
  // The copied fill must point back at the copied member. A link copied as it stood would still
  // name a.
  EXPECT_EQ(HeaderOf(copiedFill)->attachedTo, cm[0]);

  // Disposing the original after copying shows that the two trees share no object: the group takes
  // its members and the attached fill with it, while all four copies live on.
  Call(HostDisposeObject.kNumber, {g});
  for (int16_t gone : {g, a, b, fill}) EXPECT_FALSE(host_->Exists(gone)) << gone;
  for (int16_t kept : {copy, cm[0], cm[1], copiedFill}) EXPECT_TRUE(host_->Exists(kept)) << kept;
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{copy}));
}

TEST_F(ObjectsTest, UnlinkAndLinkAtAStackingPosition) {
  int16_t a = NewRect(0, 0, 1, 1), b = NewRect(0, 0, 2, 2), c = NewRect(0, 0, 3, 3);
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{a, b, c}));
  Call(HostUnlinkObject.kNumber, {b});
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{a, c}));
  EXPECT_TRUE(host_->Exists(b));
  // Positions in a layer count from 1, and 0 means the object is in no layer, though it still
  // exists.
  EXPECT_EQ(HeaderOf(b)->stackingPosition, 0);
  // Position 1 is the head of the list and kStackFront the end, so the list runs from back to
  // front.
  Call(HostLinkObjectAt.kNumber, {b, 1});
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{b, a, c}));
  Call(HostLinkObjectAt.kNumber, {b, kStackFront});
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{a, c, b}));
  for (int16_t n : {a, c, b}) EXPECT_EQ(HeaderOf(n)->stackingPosition, (n == a ? 1 : n == c ? 2 : 3));
  // The layer's own list (word 0 not an object) and the record's word count say the same.
  uint8_t* rec = host_->Document();
  // Two handles deep: the document record holds the layer table's handle, and the layer's record
  // holds the handle of its object list.
  uint32_t table = DocGet<uint32_t>(rec, doc::kLayerTable);
  auto* layer = static_cast<const LayerRecord*>(reinterpret_cast<void*>(Call(HostLockHandle.kNumber, {table})));
  auto* words = static_cast<const int16_t*>(reinterpret_cast<void*>(Call(HostLockHandle.kNumber, {layer->objectList})));
  // Counts words, not objects: three objects plus the unused word 0 make 4. Object i is therefore
  // at words[i], with i from 1.
  EXPECT_EQ(DocGet<int16_t>(rec, doc::kLayerObjectCount), 4);
  EXPECT_EQ(words[1], a);
  EXPECT_EQ(words[3], b);
}

TEST_F(ObjectsTest, GroupAndUngroupKeepTheStackingPlace) {
  int16_t a = NewRect(0, 0, 1, 1), b = NewRect(5, 5, 6, 6), c = NewRect(0, 0, 3, 3);
  int16_t g = static_cast<int16_t>(Call(HostNewObject.kNumber, {}));
  Call(HostSetObjectKind.kNumber, {OBJ_GROUP, g});
  Call(HostAddToGroup.kNumber, {g, a});
  Call(HostAddToGroup.kNumber, {g, b});
  // The group was made after c, so it is moved behind c first. Ungrouping must then give {a, b,
  // c}; members merely appended to the layer would give {c, a, b}.
  Call(HostLinkObjectAt.kNumber, {g, 1});
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{g, c}));
  Call(HostUngroupObject.kNumber, {g});
  EXPECT_FALSE(host_->Exists(g));
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{a, b, c}));
  // Ungrouping also leaves the former members selected.
  EXPECT_EQ(Members(kSelectionObject), (std::vector<int16_t>{a, b}));
  EXPECT_EQ(HeaderOf(a)->parent, 0);
}

TEST_F(ObjectsTest, SelectionObjectStandsForTheSelection) {
  int16_t a = NewRect(0, 0, 10, 10), b = NewRect(5, 5, 6, 6), c = NewRect(-4, 3, 2, 30);
  EXPECT_EQ(Short(HV_SELECTION_LIST), -1);
  Call(HostSelectObject.kNumber, {a});
  Call(HostSelectObject.kNumber, {c});
  EXPECT_EQ(Members(kSelectionObject), (std::vector<int16_t>{a, c}));
  // The union of a (0,0,10,10) and c (-4,3,2,30): top -4, left 0, bottom 10, right 30.
  EXPECT_EQ(BoundsOf(kSelectionObject), (LongRect{-4 * kOne, 0, 10 * kOne, 30 * kOne}));
  // Not the number of objects: it reads 1 with two selected and -1 with none. The data set below
  // does begin with the true count, 1 for the single object b.
  EXPECT_EQ(Short(HV_SELECTION_LIST), 1);
  EXPECT_EQ(DocGet<int16_t>(host_->Document(), doc::kSelection), 1);
  // The selection's data is a count and the numbers, and it can be set as data.
  int16_t words[2] = {1, b};
  // Four bytes are two 16-bit words, the count and one number. Setting them replaces the earlier
  // selection of a and c rather than adding to it.
  EXPECT_EQ(Call(HostSetObjectData.kNumber, {kSelectionObject, reinterpret_cast<intptr_t>(words), 4}), 1);
  EXPECT_EQ(Members(kSelectionObject), (std::vector<int16_t>{b}));
  Call(HostDeselectAll.kNumber, {});
  EXPECT_EQ(Short(HV_SELECTION_LIST), -1);
  EXPECT_EQ(Call(HostGetListItem.kNumber, {kSelectionObject, 0}), 0);
}

// Every move service stops what it moves whole at the edge of the coordinate range: an object
// (or the selection, or a point list) keeps its size and shape instead of being squashed
// against the limit or wrapped round to the other side.
TEST_F(ObjectsTest, MovesStopWholeAtTheCoordinateLimits) {
  constexpr int64_t kMax = INT32_MAX, kMin = INT32_MIN;
  int16_t a = NewRect(0, 100, 10, 140), b = NewRect(20, -200, 30, -150);
  // The horizontal distance comes before the vertical one, the reverse of the order in LongRect
  // and LongPt. The object ends at the right and top limits, still 40 wide and 10 high.
  Call(HostMoveObject.kNumber, {a, INT32_MAX, INT32_MIN});
  EXPECT_EQ(BoundsOf(a), (LongRect{INT32_MIN, static_cast<Fixed>(kMax - 40 * kOne), static_cast<Fixed>(kMin + 10 * kOne), INT32_MAX}));
  // The selection moves as one: both stop when the first reaches the limit.
  int16_t c = NewRect(0, 0, 10, 10);
  Call(HostSelectObject.kNumber, {b});
  Call(HostSelectObject.kNumber, {c});
  Call(HostMoveObject.kNumber, {kSelectionObject, 0, INT32_MAX});
  EXPECT_EQ(BoundsOf(b).bottom, INT32_MAX);
  // The bottoms began at 30 and 10. The object with the lower edge reaches the limit first and
  // stops the other too, so the gap of 20 remains.
  EXPECT_EQ(BoundsOf(b).bottom - BoundsOf(c).bottom, 20 * kOne);
  EXPECT_EQ(BoundsOf(b).right - BoundsOf(b).left, 50 * kOne);
  // Placed with its corner near the limit: it stays whole inside.
  LongPt corner{INT32_MAX - kOne, INT32_MAX - kOne};
  // The corner lies one unit inside the limit but the object is 10 units each way, so it is pulled
  // back until its far edges rest on the limit.
  Call(HostPlaceObjectAt.kNumber, {c, reinterpret_cast<intptr_t>(&corner), 3});
  EXPECT_EQ(BoundsOf(c), (LongRect{static_cast<Fixed>(kMax - 10 * kOne), static_cast<Fixed>(kMax - 10 * kOne), INT32_MAX, INT32_MAX}));
  // A point list offset by the distance between two rectangles.
  std::vector<uint8_t> bytes = Triangle();
  auto* list = reinterpret_cast<PointList*>(bytes.data());
  LongRect from{0, 0, 0, 0}, to{INT32_MIN, INT32_MIN, 0, 0};
  // The rectangles' corners differ by INT32_MIN both ways, but a point at -5 can only go up by 5
  // units less than that.
  Call(HostCall148.kNumber, {reinterpret_cast<intptr_t>(list), reinterpret_cast<intptr_t>(&from), reinterpret_cast<intptr_t>(&to)});
  // At counts from 1, so At(3) is the point (-5, 8) and At(2) is (10, 20). Their distances are 15
  // down and 12 across.
  EXPECT_EQ(list->At(3).v, INT32_MIN) << "the lowest point stops at the limit";
  EXPECT_EQ(list->At(2).v - list->At(3).v, 15 * kOne) << "the others keep their distance";
  EXPECT_EQ(list->At(2).h - list->At(3).h, 12 * kOne);
}

TEST_F(ObjectsTest, AliasedValuesAreTheRecordsBytes) {
  uint8_t* rec = host_->Document();
  EXPECT_EQ(Short(HV_26), 1);
  EXPECT_EQ(Short(HV_5), 0);
  Call(HostSetValueShort.kNumber, {HV_SELECTION_LIST, 97});
  EXPECT_EQ(DocGet<int16_t>(rec, doc::kSelection), 97);
  // Now the other direction: a write to the record shows through the service, so neither side
  // keeps a copy that could go stale.
  DocSet<int16_t>(rec, doc::kSelection, -1);
  EXPECT_EQ(Short(HV_SELECTION_LIST), -1);
  ASSERT_TRUE(host_->AddLayer("Second"));
  EXPECT_EQ(Short(HV_26), 2);
  // Layers are numbered from 0, so 1 is the layer just added. New objects go into the current
  // layer, as the rectangle below shows.
  Call(HostSelectLayer.kNumber, {1});
  EXPECT_EQ(Short(HV_5), 1);
  EXPECT_EQ(DocGet<int16_t>(rec, doc::kCurrentLayer), 1);
  int16_t n = NewRect(0, 0, 1, 1);
  EXPECT_EQ(host_->LayerObjects(1), (std::vector<ObjectNumber>{n}));
  EXPECT_TRUE(host_->LayerObjects(0).empty());
  void* docPtr = nullptr;
  Call(HostGetSetValue.kNumber, {HV_DOCUMENT, reinterpret_cast<intptr_t>(&docPtr), kValueGet});
  EXPECT_EQ(docPtr, rec);
  // Any selector can be set by a test, at its width.
  host_->SetValueInt(HV_58, 0x12345);
  EXPECT_EQ(Short(HV_58), 0x2345);
}

TEST_F(ObjectsTest, BadObjectNumbersAreRefusedThroughTheFailureResult) {
  EXPECT_EQ(Call(HostGetObjectHeader.kNumber, {999}), 0);
  EXPECT_EQ(Call(HostGetObjectData.kNumber, {-4}), 0);
  // Each service has its own sign of failure: null for the pointer getters, nonzero here, a
  // negative result for a resize, -1 for a duplicate.
  EXPECT_NE(Call(HostSetObjectKind.kNumber, {OBJ_RECT, 999}), 0);
  EXPECT_LT(Call(HostResizeObjectData.kNumber, {999, 16}), 0);
  EXPECT_EQ(Call(HostDuplicateObject.kNumber, {999}), -1);
  // This call and the next are judged by their effect alone: the layer must still be empty
  // afterwards.
  Call(HostDisposeObject.kNumber, {999});
  Call(HostLinkObjectAt.kNumber, {999, 1});
  EXPECT_TRUE(host_->LayerObjects().empty());
}

TEST_F(ObjectsTest, MemoryHandlesAndInjectedFailures) {
  HostHandle h = static_cast<HostHandle>(Call(HostAllocHandle.kNumber, {10, kHandleZeroed}));
  ASSERT_NE(h, 0u);
  auto* p = reinterpret_cast<uint8_t*>(Call(HostLockHandle.kNumber, {h}));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  // A host handle is a Windows global memory handle.
  EXPECT_EQ(GlobalSize(h), 10u);
  // A marker to show that contents survive the resize. It is read back through a fresh lock, since
  // a resized block may have moved.
  p[3] = 7;
  // The resizing services take the address of the handle variable; locking, sizing and freeing
  // take the handle itself.
  Call(HostSetHandleSize.kNumber, {reinterpret_cast<intptr_t>(&h), 4000});
  EXPECT_EQ(Call(HostMemError.kNumber, {}), 0);
  EXPECT_EQ(Call(HostGetHandleSize.kNumber, {h}), 4000);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Call(HostLockHandle.kNumber, {h}))[3], 7);

  // Counts allocations from here and fails the second only: the first succeeds, the resize fails,
  // and the third succeeds again.
  host_->FailAllocation(2);
  HostHandle first = static_cast<HostHandle>(Call(HostAllocHandle.kNumber, {8, kHandleRelocatable}));
  EXPECT_NE(first, 0u);
  Call(HostReallocHandle.kNumber, {reinterpret_cast<intptr_t>(&h), 9000});
  EXPECT_EQ(Call(HostMemError.kNumber, {}), kHostMemFull);
  EXPECT_NE(Short(HV_266), 0);
  EXPECT_EQ(Call(HostGetHandleSize.kNumber, {h}), 4000);  // a failed resize leaves the block
  HostHandle third = static_cast<HostHandle>(Call(HostAllocHandle.kNumber, {8, kHandleRelocatable}));
  EXPECT_NE(third, 0u);
  // The error belongs to the latest call: a success clears the code left by the failed resize.
  EXPECT_EQ(Call(HostMemError.kNumber, {}), 0);
  for (HostHandle x : {h, first, third}) Call(HostFreeHandle.kNumber, {x});
  EXPECT_FALSE(dxwin::IsLiveGlobal(h));
}

TEST_F(ObjectsTest, UnknownServicesFailLoudly) {
  // Set before the calls that fail on purpose, whose messages are then read from failures_.
  expectFailures_ = true;
  Call(1999, {});
  Call(HostFixedAtan2.kNumber, {1});  // one argument short
  ASSERT_EQ(failures_.size(), 2u);
  // An unknown service can only be reported by its number, while a known one called with too few
  // arguments is reported by name.
  EXPECT_NE(failures_[0].find("1999"), std::string::npos);
  EXPECT_NE(failures_[1].find("HostFixedAtan2"), std::string::npos);
}

// Every host shape with a curve form converts: a separate group in no layer holding one curve of
// the shape's outline with its pen, fill and colours; the shape stays as it was. Lines, groups
// and tool objects whose owner is not loaded do not.
TEST_F(ObjectsTest, ShapesWithACurveFormConvertToACurveInAGroupOfTheirOwn) {
  for (uint8_t kind : {OBJ_RECT, OBJ_ROUND_RECT, OBJ_OVAL, OBJ_ARC, OBJ_POLYGON}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const int16_t n = NewRect(10, 20, 50, 100);
    // Overwrites the kind in the header of a finished rectangle, so the shapes start from the same
    // bounds. Some then get parameters or point data of their own.
    HeaderOf(n)->kind = kind;
    if (kind == OBJ_ROUND_RECT) HeaderOf(n)->param1 = HeaderOf(n)->param2 = 12;
    if (kind == OBJ_ARC) HeaderOf(n)->param2 = 90;
    if (kind == OBJ_POLYGON) {
      const std::vector<uint8_t> t = Triangle();
      Call(HostSetObjectData.kNumber, {n, reinterpret_cast<intptr_t>(t.data()), static_cast<intptr_t>(t.size())});
    }
    HeaderOf(n)->fillPattern = 3;
    HeaderOf(n)->foreColor[0] = 0xFFFF;
    // A copy of the bytes taken before converting, to compare with the shape's data afterwards.
    const std::vector<uint8_t> before = host_->ObjectData(n);
    ASSERT_EQ(Call(HostCanConvertObject.kNumber, {n}), 1);
    const int16_t g = static_cast<int16_t>(Call(HostConvertObject.kNumber, {n, 0}));
    ASSERT_GT(g, 2);
    EXPECT_EQ(HeaderOf(g)->kind, OBJ_GROUP);
    EXPECT_EQ(HeaderOf(g)->stackingPosition, 0) << "in no layer";
    const std::vector<int16_t> members = Members(g);
    ASSERT_EQ(members.size(), 1u);
    const ObjectHeader& c = *HeaderOf(members[0]);
    EXPECT_EQ(c.kind, OBJ_CURVE);
    EXPECT_EQ(c.fillPattern, 3);
    EXPECT_EQ(c.foreColor[0], 0xFFFF);
    // Asks another service for the same outline, so the expected points aren't written out by hand
    // for each kind. The handle returned belongs to the caller, who unlocks and frees it below.
    const HostHandle outline = static_cast<HostHandle>(Call(HostObjectToCurve.kNumber, {n}));
    const auto* list = static_cast<const PointList*>(GlobalLock(outline));
    EXPECT_EQ(dxtest::PointsOf(host_->ObjectData(members[0])), std::vector<LongPt>(list->Points(), list->Points() + list->count));
    GlobalUnlock(outline);
    GlobalFree(outline);
    EXPECT_EQ(host_->ObjectData(n), before) << "the shape is unchanged";
    EXPECT_EQ(HeaderOf(n)->kind, kind);
    // The group is in no layer, so it is disposed by number; its curve goes with it.
    Call(HostDisposeObject.kNumber, {g});
  }
  const int16_t line = NewRect(0, 0, 10, 10);
  HeaderOf(line)->kind = OBJ_LINE;
  EXPECT_EQ(Call(HostCanConvertObject.kNumber, {line}), 0);
  // Without the narrowing, a 16-bit -1 returned in a wider result might not compare equal to -1.
  EXPECT_EQ(static_cast<int16_t>(Call(HostConvertObject.kNumber, {line, 0})), -1);
  const int16_t tool = NewRect(0, 0, 10, 10);
  HeaderOf(tool)->kind = OBJ_TOOL;
  HeaderOf(tool)->owner = 0x786F6E4E;  // no such tool is loaded
  EXPECT_EQ(Call(HostCanConvertObject.kNumber, {tool}), 0);
  EXPECT_EQ(static_cast<int16_t>(Call(HostConvertObject.kNumber, {tool, 0})), -1);
}

}  // namespace
}  // namespace hostapp::testing

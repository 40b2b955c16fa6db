// The alignment engine on the host's selection: the exact moves for each reference, mode and
// edge, the failure paths, and the settings codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align_engine.h"
#include "align_settings.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"

namespace lineup {
namespace {

using dxtest::LTWH;
using dxtest::U;

// The parameters follow the field order of AlignSpecs, and a row names the distribution order only
// when it differs from kByPosition.
AlignSpecs Specs(int16_t alignTo, int16_t hMode, int16_t hEdge, int16_t vMode, int16_t vEdge,
                 int16_t by = kByPosition) {
  return AlignSpecs{alignTo, hMode, hEdge, vMode, vEdge, by};
}

struct Pages {
  // With two pages across and an overlap of 10, the rows below expect the second page's objects to
  // align left at 100 and the document to end at 2 * 100 - 10 = 190.
  int across = 1, down = 1, overlapH = 0, overlapV = 0;
  LongRect first = LTWH(0, 0, 100, 100);
};

// One row of the table. The vectors rects and expected run in parallel, and the members from fixed
// on have defaults, so short rows can stop early. Initialisation is by position, so a row that
// sets a late member fills the ones before it with empty braces.
struct Case {
  const char* name;
  AlignSpecs specs;
  std::vector<LongRect> rects;  // selected in this order
  std::vector<LongRect> expected;
  // These index rects, not host object numbers; the test translates them after creating the
  // objects.
  std::vector<int> fixed = {};  // indexes of fixed objects
  // The vertical coordinate comes first: U(50), U(0) to U(50), U(100) is a horizontal line at
  // height 50.
  LongPt lineStart{}, lineEnd{};
  Pages pages{};
  Fixed grid = 0;
};

// The middle centre of a three-object centre distribution lies one step after the first, the
// step being the span less the two half widths, halved and truncated: C's width is 21 units and
// one 1/65536, so the span is odd and the step drops its last bit.
const LongRect kOddWide{U(0), U(100), U(10), U(121) + 1};

// Some rows worked through. DistributeWidthEqualGaps: the span of 100 less widths of 10, 20 and 10
// leaves 60, so two gaps of 30, and the middle object starts at 10 + 30 = 40.
// DistributeLeftSpreadsLeftEdges: left edges 0, 20 and 90 put the middle one at 45, although it
// was selected last. FixedObjectsStackWidthFromTheirFarSide: the fixed object ends at 45, so the
// object from 0 goes to 45 and, being 20 wide, pushes the next to 65. LineAt45DegreesCentres: a
// centre at height 30 moves to 30 across, so a width of 10 starts at 25.
const Case kCases[] = {
    {"CentreDistributeTruncatesStep",
     Specs(kAlignToEachOther, kModeDistribute, kEdgeCenter, kModeNone, kEdgeLow),
     {LTWH(0, 0, 10, 10), LTWH(30, 0, 7, 10), kOddWide},
     // centre of A 5; step (121 + 1/65536 - 5 - 10.5) / 2 = 52.75 truncated; B's centre at 57.75
     {LTWH(0, 0, 10, 10), LongRect{U(0), 3555328, U(10), 3555328 + U(7)}, kOddWide}},
    {"TwoObjectsCentresToTheEnds",
     Specs(kAlignToEachOther, kModeDistribute, kEdgeCenter, kModeNone, kEdgeLow),
     {LTWH(0, 0, 10, 10), LTWH(20, 0, 30, 10)},
     {LTWH(0, 0, 10, 10), LTWH(20, 0, 30, 10)}},
    {"DistributeLeftSpreadsLeftEdges",
     Specs(kAlignToEachOther, kModeDistribute, kEdgeLow, kModeNone, kEdgeLow),
     {LTWH(0, 0, 10, 10), LTWH(90, 0, 10, 10), LTWH(20, 0, 10, 10)},
     {LTWH(0, 0, 10, 10), LTWH(90, 0, 10, 10), LTWH(45, 0, 10, 10)}},
    {"DistributeWidthEqualGaps",
     Specs(kAlignToEachOther, kModeDistribute, kEdgeExtent, kModeNone, kEdgeLow),
     {LTWH(0, 0, 10, 5), LTWH(15, 0, 20, 5), LTWH(90, 0, 10, 5)},
     {LTWH(0, 0, 10, 5), LTWH(40, 0, 20, 5), LTWH(90, 0, 10, 5)}},
    {"WidthInLeftEdgeOrder",
     Specs(kAlignToEachOther, kModeAlign, kEdgeExtent, kModeNone, kEdgeLow, kByPosition),
     {LTWH(50, 0, 10, 5), LTWH(0, 10, 20, 5), LTWH(20, 20, 5, 5)},
     {LTWH(25, 0, 10, 5), LTWH(0, 10, 20, 5), LTWH(20, 20, 5, 5)}},
    {"WidthInSelectionOrder",
     Specs(kAlignToEachOther, kModeAlign, kEdgeExtent, kModeNone, kEdgeLow, kByDrawingOrder),
     {LTWH(50, 0, 10, 5), LTWH(0, 10, 20, 5), LTWH(20, 20, 5, 5)},
     {LTWH(0, 0, 10, 5), LTWH(10, 10, 20, 5), LTWH(30, 20, 5, 5)}},
    {"FixedObjectAnchorsLeft",
     Specs(kAlignToEachOther, kModeAlign, kEdgeLow, kModeNone, kEdgeLow),
     {LTWH(10, 0, 10, 10), LTWH(40, 20, 5, 5), LTWH(70, 40, 20, 10)},
     {LTWH(40, 0, 10, 10), LTWH(40, 20, 5, 5), LTWH(40, 40, 20, 10)},
     {1}},
    {"FixedObjectsStackWidthFromTheirFarSide",
     Specs(kAlignToEachOther, kModeAlign, kEdgeExtent, kModeNone, kEdgeLow),
     {LTWH(10, 0, 10, 10), LTWH(40, 20, 5, 5), LTWH(0, 40, 20, 10)},
     {LTWH(65, 0, 10, 10), LTWH(40, 20, 5, 5), LTWH(45, 40, 20, 10)},
     {1}},
    {"AlignTopAndBottomTogether",
     Specs(kAlignToEachOther, kModeAlign, kEdgeHigh, kModeAlign, kEdgeLow),
     {LTWH(0, 5, 10, 10), LTWH(30, 20, 20, 10)},
     {LTWH(40, 5, 10, 10), LTWH(30, 5, 20, 10)}},
    {"LineAt45DegreesCentres",
     Specs(kAlignToLine, kModeAlign, kEdgeCenter, kModeNone, kEdgeLow),
     {LTWH(60, 20, 10, 20), LTWH(0, 50, 20, 20)},
     {LTWH(25, 20, 10, 20), LTWH(50, 50, 20, 20)},
     {},
     LongPt{U(0), U(0)},
     LongPt{U(100), U(100)}},
    {"HorizontalLineMovesNothingSideways",
     Specs(kAlignToLine, kModeAlign, kEdgeLow, kModeNone, kEdgeLow),
     {LTWH(60, 20, 10, 20), LTWH(0, 50, 20, 20)},
     {LTWH(60, 20, 10, 20), LTWH(0, 50, 20, 20)},
     {},
     LongPt{U(50), U(0)},
     LongPt{U(50), U(100)}},
    {"HorizontalLineTops",
     Specs(kAlignToLine, kModeNone, kEdgeLow, kModeAlign, kEdgeLow),
     {LTWH(60, 20, 10, 20), LTWH(0, 70, 20, 20)},
     {LTWH(60, 50, 10, 20), LTWH(0, 50, 20, 20)},
     {},
     LongPt{U(50), U(0)},
     LongPt{U(50), U(100)}},
    {"PointCentres",
     Specs(kAlignToPoint, kModeAlign, kEdgeCenter, kModeAlign, kEdgeCenter),
     {LTWH(0, 0, 10, 20), LTWH(100, 100, 30, 4)},
     {LTWH(65, 30, 10, 20), LTWH(55, 38, 30, 4)},
     {},
     LongPt{U(40), U(70)},
     LongPt{U(40), U(70)}},
    {"PagesTwoAcrossWithOverlap",
     Specs(kAlignToPage, kModeAlign, kEdgeLow, kModeNone, kEdgeLow),
     // centres at 95 (overlap strip), 150 and exactly 100 (the first page's right edge)
     {LTWH(90, 0, 10, 10), LTWH(140, 20, 20, 10), LTWH(95, 40, 10, 10)},
     {LTWH(0, 0, 10, 10), LTWH(100, 20, 20, 10), LTWH(0, 40, 10, 10)},
     {},
     {},
     {},
     Pages{2, 1, 10, 0}},
    {"PageDistributeOneObject",
     Specs(kAlignToPage, kModeDistribute, kEdgeLow, kModeNone, kEdgeLow),
     {LTWH(40, 30, 10, 10)},
     {LTWH(0, 30, 10, 10)}},
    {"DocumentRightAcrossPages",
     Specs(kAlignToDocument, kModeAlign, kEdgeHigh, kModeNone, kEdgeLow),
     {LTWH(0, 0, 10, 10), LTWH(20, 30, 5, 5)},
     {LTWH(180, 0, 10, 10), LTWH(185, 30, 5, 5)},
     {},
     {},
     {},
     Pages{2, 1, 10, 0}},
    {"GridLeftAndTop",
     Specs(kAlignToGrid, kModeAlign, kEdgeLow, kModeAlign, kEdgeLow),
     {LTWH(13, 27, 10, 10), LTWH(-4, 6, 10, 10)},
     {LTWH(10, 30, 10, 10), LTWH(0, 10, 10, 10)},
     {},
     {},
     {},
     {},
     U(10)},
    {"GridIgnoresWidth",
     Specs(kAlignToGrid, kModeAlign, kEdgeExtent, kModeNone, kEdgeLow),
     {LTWH(13, 27, 10, 10)},
     {LTWH(13, 27, 10, 10)},
     {},
     {},
     {},
     {},
     U(10)},
    {"DistributeWithEveryObjectFixed",
     Specs(kAlignToEachOther, kModeDistribute, kEdgeCenter, kModeDistribute, kEdgeExtent),
     {LTWH(0, 0, 10, 10), LTWH(50, 50, 10, 10)},
     {LTWH(0, 0, 10, 10), LTWH(50, 50, 10, 10)},
     {0, 1}},
};

class EngineTest : public dxtest::HostKit, public ::testing::WithParamInterface<Case> {};

// Fills the engine the way its header asks, then enters through the table. Without explicit ends
// the line shrinks to a point at the origin.
void RunEngine(const AlignSpecs& specs, const LongPt& start = {}, const LongPt& end = {}) {
  AlignEngine engine;
  engine.ops = &BaseAlignOps();
  engine.specs = &specs;
  engine.lineStart = start;
  engine.lineEnd = end;
  engine.ops->Run(&engine, &specs);
}

TEST_P(EngineTest, Moves) {
  const Case& c = GetParam();
  StartHostWithoutTools();
  // The objects stay in the order of rects, which is what lets fixed and expected be matched by
  // index.
  std::vector<ObjectNumber> objects = Pick(MakeRects(c.rects));
  for (int i : c.fixed) hostapp::SetObjectFixed(*host_, objects[static_cast<size_t>(i)], true);
  // Every row writes the whole page layout and the grid, defaults included, so the outcome depends
  // on the row alone. All of it has to be in place before the engine runs.
  host_->SetValueInt(HV_33, c.pages.across);
  host_->SetValueInt(HV_34, c.pages.down);
  host_->SetValueInt(HV_109, c.pages.overlapH);
  host_->SetValueInt(HV_110, c.pages.overlapV);
  hostapp::SetFirstPage(*host_, c.pages.first);
  hostapp::SetSnapGrid(*host_, c.grid);

  // Counted after the setup, so handles the host already holds are not blamed on the engine.
  const size_t handles = host_->Leaks(-1).size();
  RunEngine(c.specs, c.lineStart, c.lineEnd);

  // Read by object number in selection order, whatever order the engine processed the objects in.
  std::vector<LongRect> got = BoundsOf(objects);
  EXPECT_EQ(dxtest::Text(got), dxtest::Text(c.expected));
  // Equality catches a list that was not freed as well as a handle released that the engine did
  // not make.
  EXPECT_EQ(host_->Leaks(-1).size(), handles) << "order lists left behind";
}

// The row's name becomes the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, EngineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

class EngineFailureTest : public dxtest::HostKit {};

// Spreading divides a distance by a count, so a selection of none is the edge case. Eight runs
// cover both orders with four references; the main point is that each of them returns.
TEST_F(EngineFailureTest, EmptySelectionDistributesNothing) {
  StartHostWithoutTools();
  for (int16_t by : {kByPosition, kByDrawingOrder}) {
    for (int16_t to : {kAlignToEachOther, kAlignToPage, kAlignToDocument, kAlignToLine}) {
      RunEngine(Specs(to, kModeDistribute, kEdgeExtent, kModeDistribute, kEdgeCenter, by));
    }
  }
  // Confirms that the selection really was empty and that no run added to it.
  EXPECT_EQ(host_->Selection().size(), 0u);
}

TEST_F(EngineFailureTest, LowMemoryMovesNothingAndDrawsNothing) {
  StartHostWithoutTools();
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(0, 0, 10, 10), LTWH(50, 20, 10, 10)}));
  std::vector<LongRect> before = BoundsOf(objects);
  // Switched on only after the objects exist, so the setup itself is not affected.
  hostapp::SetLowMemory(*host_, true);
  const int invalidations = hostapp::WindowInvalidations(*host_);
  // With enough memory this would bring the second object from 50, 20 to 0, 0, so unchanged bounds
  // show that the run was given up.
  RunEngine(Specs(kAlignToEachOther, kModeAlign, kEdgeLow, kModeAlign, kEdgeLow));
  EXPECT_EQ(dxtest::Text(BoundsOf(objects)), dxtest::Text(before));
  // An equal count means no repaint was requested, unlike a failure of the order list, which the
  // next test covers.
  EXPECT_EQ(hostapp::WindowInvalidations(*host_), invalidations);
}

TEST_F(EngineFailureTest, OrderListFailureMovesNothingButRepaints) {
  StartHostWithoutTools();
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(0, 0, 10, 10), LTWH(50, 20, 10, 10)}));
  std::vector<LongRect> before = BoundsOf(objects);
  const size_t handles = host_->Leaks(-1).size();
  for (int16_t to : {kAlignToEachOther, kAlignToPage, kAlignToLine}) {
    // Taken afresh for each reference, because the host's count keeps growing from run to run.
    const int invalidations = hostapp::WindowInvalidations(*host_);
    // Makes the first allocation of the run fail, which is the full order list.
    host_->FailAllocation(1);
    // Only the Line reference uses the two points. Being equal, they describe a single point at 5,
    // 5.
    RunEngine(Specs(to, kModeAlign, kEdgeLow, kModeAlign, kEdgeLow), LongPt{U(5), U(5)}, LongPt{U(5), U(5)});
    EXPECT_EQ(dxtest::Text(BoundsOf(objects)), dxtest::Text(before)) << to;
    // The objects stay put, yet each run still adds exactly two invalidations.
    EXPECT_EQ(hostapp::WindowInvalidations(*host_), invalidations + 2) << to;
  }
  // Checked once after all three references, so a handle lost in any of them shows up.
  EXPECT_EQ(host_->Leaks(-1).size(), handles);
}

// A page list that cannot be made collects nothing; one that cannot grow arranges what it has.
TEST_F(EngineFailureTest, PageListFailures) {
  StartHostWithoutTools();
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(10, 0, 10, 10), LTWH(30, 20, 10, 10)}));
  const AlignSpecs left = Specs(kAlignToPage, kModeAlign, kEdgeLow, kModeNone, kEdgeLow);
  const size_t handles = host_->Leaks(-1).size();
  host_->FailAllocation(2);  // the full list is made, the first page's is not
  RunEngine(left);
  // Both objects are still at their starting positions, so the second part of the test begins from
  // the same layout.
  EXPECT_EQ(host_->Bounds(objects[0]).left, U(10));
  EXPECT_EQ(host_->Bounds(objects[1]).left, U(30));
  // The number counts allocations within the coming run, so it depends on how many the engine
  // makes before this point and must change if that sequence changes.
  host_->FailAllocation(4);  // the page list takes one object and cannot grow for the second
  RunEngine(left);
  // The sum tells the outcomes apart: neither object moved gives 10 + 30 = 40, both moved gives 0,
  // and only the first moved gives 0 + 30 = 30.
  EXPECT_EQ(host_->Bounds(objects[0]).left + host_->Bounds(objects[1]).left, U(0) + U(30))
      << "exactly one object arranged";
  EXPECT_EQ(host_->Leaks(-1).size(), handles);
}

// Runs through 6 * 3 * 3 * 4 * 2 = 432 combinations.
TEST(AlignSpecsCodec, RoundTrips) {
  for (int16_t to = 1; to <= 6; ++to) {
    for (int16_t h = 0; h <= 2; ++h) {
      for (int16_t v = 0; v <= 2; ++v) {
        for (int16_t edge = 1; edge <= 4; ++edge) {
          for (int16_t by = 1; by <= 2; ++by) {
            // Taking 5 - edge for the vertical axis pairs 1 with 4 and 2 with 3, so the axes never
            // share an edge and a mix-up of the two bit tables would show.
            AlignSpecs s{to, h, edge, v, static_cast<int16_t>(5 - edge), by};
            AlignSpecs back = ReadAlignSpecs(WriteAlignSpecs(s));
            // Point and Line share one bit: which one reads back depends on the two Align bits.
            AlignSpecs want = s;
            // Writing loses the difference between Line and Point, so the expected reference is
            // worked out from the modes in the same way the reader does it.
            if (to == kAlignToLine || to == kAlignToPoint) {
              want.alignTo = h == kModeAlign && v == kModeAlign ? kAlignToPoint : kAlignToLine;
            }
            EXPECT_EQ(back, want) << WriteAlignSpecs(s);
          }
        }
      }
    }
  }
}

TEST(AlignSpecsCodec, ReadPrecedence) {
  struct Row {
    uint32_t stored;
    AlignSpecs want;
  };
  // Most rows set several bits of one group to show which one wins. The zero word yields the
  // defaults alone, and the word with all bits set yields the first choice of each group plus
  // drawing order.
  const Row rows[] = {
      {0, {kAlignToEachOther, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition}},
      // Line is tested first, and with both Align bits it is Point.
      {kBitLine | kBitEachOther | kBitGrid, {kAlignToLine, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition}},
      {kBitLine | kBitHAlign | kBitVAlign, {kAlignToPoint, kModeAlign, kEdgeLow, kModeAlign, kEdgeLow, kByPosition}},
      {kBitEachOther | kBitGrid | kBitPage, {kAlignToEachOther, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition}},
      {kBitGrid | kBitPage | kBitDocument, {kAlignToGrid, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition}},
      {kBitPage | kBitDocument, {kAlignToPage, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition}},
      {kBitDocument, {kAlignToDocument, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition}},
      // Align before Distribute; edges in their order.
      {kBitHAlign | kBitHDistribute | kBitHEdge[3] | kBitHEdge[1],
       {kAlignToEachOther, kModeAlign, kEdgeCenter, kModeNone, kEdgeLow, kByPosition}},
      {kBitVDistribute | kBitVEdge[2] | kBitVEdge[3] | kBitDrawingOrder,
       {kAlignToEachOther, kModeNone, kEdgeLow, kModeDistribute, kEdgeHigh, kByDrawingOrder}},
      {0xFFFFFFFF, {kAlignToPoint, kModeAlign, kEdgeLow, kModeAlign, kEdgeLow, kByDrawingOrder}},
  };
  // The stored word is printed in hexadecimal on failure, so it can be compared with the bit
  // constants.
  for (const Row& r : rows) EXPECT_EQ(ReadAlignSpecs(r.stored), r.want) << std::hex << r.stored;
}

TEST(AlignSpecsCodec, WritesOneBitPerField) {
  // Six fields give six bits, with Point represented by the Line bit.
  EXPECT_EQ(WriteAlignSpecs({kAlignToPoint, kModeAlign, kEdgeHigh, kModeAlign, kEdgeExtent, kByDrawingOrder}),
            kBitLine | kBitHAlign | kBitHEdge[2] | kBitVAlign | kBitVEdge[3] | kBitDrawingOrder);
  // No reference bit outside 1..6, no mode bit for mode 0.
  EXPECT_EQ(WriteAlignSpecs({9, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition}), kBitHEdge[0] | kBitVEdge[0]);
}

}  // namespace
}  // namespace lineup

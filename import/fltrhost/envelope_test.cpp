// Enveloped groups of an import, through the test filter, with and without the envelope tool.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bridge_kit.h"
#include "host/object.h"
#include "hostapp/bitmaps.h"

namespace {

using namespace bridgekit;

constexpr char kEnd[] = "nodata 257\n";
constexpr char kAlert[] = "Missing or invalid version of envelope tool. Enveloped objects cannot be converted.";

// The stream: an enveloped group of a four-point polygon (the envelope) and two rectangles.
std::string Enveloped(const std::string& after = kEnd) {
  const std::vector<QxmPoint> shape = {{1, 0, 0}, {1, 60 * kUnit, 10 * kUnit}, {1, 50 * kUnit, 50 * kUnit},
                                       {QXM_POINT_ANCHOR | QXM_POINT_CLOSED | QXM_POINT_LAST, 0, 40 * kUnit}};
  return GroupLine(QXM_GROUP_STREAM) + GroupLine(QXM_GROUP_08040300) + PointsLine(343, shape) + RectLine(5, 5, 20, 20) +
         RectLine(25, 25, 45, 45) + kEnd + after;
}

class EnvelopedGroupTest : public BridgeTest {
 protected:
  void StartWith(bool envelopeTool) {
    AddFilter("qxtest.FLT", "qxtest.FLT");
    if (envelopeTool) fs::copy_file(DX_TEST_TOOL_DIR "/envelope.dxt", tools_ + "/envelope.dxt");
    SetToolDir(filters_);
    Start();
  }
  // The members of the import's enveloped group (the one group inside the stream's).
  std::vector<ObjectNumber> Members() {
    std::vector<ObjectNumber> out;
    for (ObjectNumber n = 3; n < 100; ++n) {
      const ObjectHeader* h = host_->Exists(n) ? host_->Header(n) : nullptr;
      if (h && h->kind != OBJ_GROUP && h->parent > 0) out.push_back(n);
    }
    return out;
  }
  size_t Alerts() {
    size_t n = 0;
    for (const std::string& m : MessageTexts()) n += m.find(kAlert) != std::string::npos;
    return n;
  }
};

TEST_F(EnvelopedGroupTest, TheEnvelopeToolRebuildsTheGroupAndTheShapeGoes) {
  StartWith(true);
  ASSERT_EQ(ImportFresh(Enveloped()), IO_DONE) << host_->DumpObjects();
  EXPECT_EQ(Alerts(), 0u);
  const std::vector<ObjectNumber> members = Members();
  ASSERT_EQ(members.size(), 2u) << "the envelope shape is disposed when the level around closes: " << host_->DumpObjects();
  for (ObjectNumber m : members) EXPECT_EQ(host_->Header(m)->kind, OBJ_POLYGON);
  // The stream's group, left with the enveloped group alone, is dissolved: the enveloped group
  // stands in the layer once, and no empty group is left.
  const std::vector<ObjectNumber> top = host_->LayerObjects();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(host_->Header(members[0])->parent, top[0]);
  size_t groups = 0;
  for (ObjectNumber n = 3; n < 100; ++n) groups += host_->Exists(n) && host_->Header(n)->kind == OBJ_GROUP;
  EXPECT_EQ(groups, 1u) << host_->DumpObjects();
  ExpectSoundDocument();
  // Deleted and brought back, it is the same drawing.
  const std::string before = DrawingBytes();
  Run("pick all\ndelete\nundo\n");
  EXPECT_EQ(DrawingBytes(), before);
}

TEST_F(EnvelopedGroupTest, WithoutTheToolTheUserIsToldOnceAndNothingIsLost) {
  StartWith(false);
  ASSERT_EQ(ImportFresh(Enveloped()), IO_DONE);
  EXPECT_EQ(Alerts(), 1u);
  EXPECT_EQ(Members().size(), 3u) << "the envelope shape the tool did not take stays: " << host_->DumpObjects();
  ASSERT_EQ(ImportFresh(Enveloped()), IO_DONE);
  EXPECT_EQ(Alerts(), 0u) << "told once while the bridge is loaded";
  EXPECT_EQ(Members().size(), 3u);
}

TEST_F(EnvelopedGroupTest, AFilterFailingMidStreamLeavesNoQueuedShapeBehind) {
  StartWith(true);
  // The enveloped group closes and its shape is queued; the filter then fails before the stream
  // closes: the shape goes with the import, and the next import starts clean.
  EXPECT_EQ(ImportFresh(Enveloped("fail 0x7446\n")), IO_ERROR_SHOWN);
  EXPECT_EQ(Members().size(), 2u) << host_->DumpObjects();
  ExpectSoundDocument();
  ASSERT_EQ(ImportFresh(GroupLine(QXM_GROUP_STREAM) + RectLine(1, 1, 9, 9) + kEnd), IO_DONE);
  EXPECT_EQ(host_->LayerObjects().size(), 1u) << host_->DumpObjects();
  ExpectSoundDocument();
}

// The import, once its stream's group closed, is reported to the host and moved to start at 0 on
// each axis it reached past the origin, on that axis only.
TEST_F(EnvelopedGroupTest, TheImportIsPlacedAndMovedOffTheNegativeSide) {
  StartWith(false);
  struct Case {
    const char* what;
    std::string shapes;
    bool placed;
    Fixed left, top;  // where the import starts afterwards; kKeep: where it was drawn
  };
  constexpr Fixed kKeep = INT32_MIN;
  const Case cases[] = {
      {"one shape wholly past the origin", RectLine(-50, -30, -10, -5), true, 0, 0},
      {"left of the origin only", RectLine(-50, 10, -10, 40) + RectLine(10, 20, 30, 50), true, 0, kKeep},
      {"above the origin only", RectLine(5, -8, 20, 20), true, kKeep, 0},
      {"right of and below the origin", RectLine(5, 5, 20, 20) + RectLine(25, 25, 45, 45), true, kKeep, kKeep},
      {"nothing drawn", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t placedBefore = hostapp::PlacedImports(*host_).size();
    const int32_t reply = ImportFresh(GroupLine(QXM_GROUP_STREAM) + c.shapes + kEnd);
    if (c.placed) {
      ASSERT_EQ(reply, IO_DONE) << host_->DumpObjects();
    }
    const std::vector<LongRect> placed = hostapp::PlacedImports(*host_);
    ASSERT_EQ(placed.size(), placedBefore + (c.placed ? 1 : 0));
    if (!c.placed) {
      EXPECT_TRUE(host_->LayerObjects().empty());
      continue;
    }
    const std::vector<ObjectNumber> top = host_->LayerObjects();
    ASSERT_EQ(top.size(), 1u) << "a single member stands alone, once: " << host_->DumpObjects();
    const LongRect now = host_->Bounds(top[0]), drawn = placed.back();
    EXPECT_EQ(now.left, c.left == kKeep ? drawn.left : c.left);
    EXPECT_EQ(now.top, c.top == kKeep ? drawn.top : c.top);
    EXPECT_EQ(now.right - now.left, drawn.right - drawn.left);
    EXPECT_EQ(now.bottom - now.top, drawn.bottom - drawn.top);
    ExpectSoundDocument();
  }
}

}  // namespace

// The text-to-Bezier tool's failures as the envelope sees them, with a stand-in signed 'bztx'
// whose answer the test sets: the text and its attached object stay as they were.
#include <cstring>

#include "envelope_fixture.h"
#include "host/tool.h"
#include "dxwin/script.h"

namespace envtest {
namespace {

using namespace envelope;
using ProbeTest = EnvelopeKit;

TEST_F(ProbeTest, FailedConversionsLeaveTheTextAsItWas) {
  const int probe = ToolIndex("bztx");
  const ObjectNumber text = MakeText(LTRB(20, 20, 200, 60), "Draxel");
  const ObjectNumber kept = Loose(MakeRect(LTRB(20, 20, 200, 60)));
  H(text)->attachedObject = kept;
  H(kept)->attachedTo = text;
  const std::string before = DrawingBytes();
  const size_t objects = host().ObjectCount();
  // A made object that is not the text's: the text becomes it.
  struct Case {
    int16_t answer;
    const char* alert;
  };
  for (const Case& c : {Case{-1, "The Text could not be converted to beziers."},
                        Case{0, "The Text could not be converted to beziers."},
                        Case{1, "The Text could not be converted to beziers."}}) {
    SCOPED_TRACE(c.answer);
    host().Params(probe)->toolData = static_cast<uint16_t>(c.answer);
    dxwin::ClearShown();
    EXPECT_EQ(Build(text, kStraightLine), 0);
    ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
    EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, c.alert);
    EXPECT_EQ(DrawingBytes(), before);
    EXPECT_EQ(host().ObjectCount(), objects);
    EXPECT_EQ(H(text)->attachedObject, kept);
  }
  // An answer naming an object of its own: the text takes its content in place.
  const ObjectNumber outlines = Loose(MakeCurve(RectCurve(LTRB(20, 20, 200, 60))));
  host().Params(probe)->toolData = static_cast<uint16_t>(outlines);
  const int16_t place = H(text)->stackingPosition;
  ASSERT_EQ(Prepare(text), 1);
  EXPECT_EQ(H(outlines), nullptr);
  EXPECT_EQ(H(text)->kind, OBJ_CURVE);
  EXPECT_EQ(H(text)->stackingPosition, place);
  EXPECT_EQ(PathPoints(text), RectCurve(LTRB(20, 20, 200, 60)));
  // The attached text that made it a text leaf went with the old content.
  EXPECT_EQ(H(kept), nullptr);
  ExpectSoundDocument();
}

// An allocation failure at any step of building on a group of shapes.
TEST_F(ProbeTest, BuildFailureAtEveryAllocationChangesNothing) {
  SweepBuildFailures(MakeGroup({MakeRect(LTRB(10, 100, 40, 130)), MakeLine(XY(50, 100), XY(90, 140))}));
}

// Without any text-to-Bezier tool loaded.
class NoTextToolTest : public EnvelopeKit {
 protected:
  void SetUp() override {
    envelope::g = envelope::EnvelopeState{};
    envelope::m = envelope::ModuleValues{};
    StartHost(ENVELOPE_ALONE_DIR);
    tool_ = ToolIndex(kSignature);
  }
};

TEST_F(NoTextToolTest, MissingTextToolIsReported) {
  const ObjectNumber text = MakeText(LTRB(20, 20, 200, 60), "Draxel");
  const ObjectNumber group = MakeGroup({MakeRect(LTRB(0, 0, 10, 10)), MakeText(LTRB(20, 80, 200, 120), "Draxel")});
  for (ObjectNumber d : {text, group}) {
    const std::string before = DrawingBytes();
    dxwin::ClearShown();
    EXPECT_EQ(Build(d, kStraightLine), 0);
    ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
    EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Bezier Text Tool Not Loaded");
    EXPECT_EQ(DrawingBytes(), before);
  }
  ExpectSoundDocument();
}

}  // namespace
}  // namespace envtest

// Text through a stand-in text-to-Bezier tool that refuses, makes nothing or makes a curve.
#include <gtest/gtest.h>

#include "extrude.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::LTRB;

class ExtrudeProbeTest : public dxtest::ToolKit<extrude::kSignature> {};

// Refused gives 508, nothing made 509, each then 512, and the drawing as it was.
TEST_F(ExtrudeProbeTest, TheTextToolsAnswers) {
  const int probe = ToolIndex("bztx");
  const ObjectNumber text = MakeText(LTRB(50, 50, 300, 100), "Draxel");
  Pick({text});
  const std::string before = DrawingBytes();
  struct Case {
    uint32_t answer;
    const char* message;
  } cases[] = {{0, "Failed To Convert Text To Bezier Curves."}, {1, "Unable To Extrude Bitmapped Text."}};
  for (const Case& c : cases) {
    host().Params(probe)->toolData = c.answer;
    const std::string out = Run("state 549 1\ntype 400 \"20\"\nclick 1\nanswer ok\nanswer ok\nchoose \"E&xtrude\"\nshown\n");
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("Extrude Could Not Be Completed."), std::string::npos) << out;
    EXPECT_EQ(DrawingBytes(), before);
    ExpectSoundDocument();
  }
}

}  // namespace

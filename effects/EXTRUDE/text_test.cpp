// Text extruded through the text-to-Bezier tool: character by character or all contours
// together, the kept text and parameters, and the re-extrusion after an edit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "extrude.h"
#include "extrude_fixture.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::LTRB;
using dxtest::U;

class ExtrudeTextTest : public dxtest::ToolKit<extrude::kSignature> {
 protected:
  std::vector<ObjectNumber> Members(ObjectNumber group) { return extrude_test::Members(group); }
  std::string Extrude(const std::string& x, const std::string& y, const std::string& scale) {
    return Run("state 549 1\ntype 400 \"" + x + "\"\ntype 401 \"" + y + "\"\ntype 404 \"" + scale +
               "\"\nclick 1\nchoose \"E&xtrude\"\n");
  }
  ObjectNumber Result() { return static_cast<ObjectNumber>(host().GetValueInt(HV_166)); }
  // The text runs the host hands on while the text tool converts `text` (the path the extrusion
  // takes depends on them); the outlines made for the count are disposed.
  int16_t RunsOf(ObjectNumber text) {
    const int16_t l = extrude::ConvertTextToOutlines(text);
    const int16_t runs = extrude::RunCounter();
    if (l > 2) HostDisposeObject(l);
    return runs;
  }
  // The kept text copy, the parameter record, the owner.
  void ExpectCompleted(ObjectNumber r, ObjectNumber text, Fixed x, Fixed y, Fixed scale) {
    const ObjectHeader* h = host().Header(r);
    ASSERT_NE(h, nullptr);
    const uint32_t owner = h->owner;  // packed: copied out
    EXPECT_EQ(owner, extrude::kSignature);
    ASSERT_GT(h->attachedObject, 2);
    EXPECT_EQ(host().Header(h->attachedObject)->kind, OBJ_TEXT);
    EXPECT_NE(h->attachedObject, text);
    ASSERT_GT(h->attachedObject2, 2);
    EXPECT_EQ(host().Header(h->attachedObject2)->kind, 96);
    const std::vector<uint8_t> data = host().ObjectData(h->attachedObject2);
    ASSERT_EQ(data.size(), 12u);
    Fixed p[3];
    std::memcpy(p, data.data(), 12);
    EXPECT_EQ(p[0], x);
    EXPECT_EQ(p[1], y);
    EXPECT_EQ(p[2], scale);
  }
};

// One line to the left in a parallel run: the characters one by one in reverse member order,
// each character's group over those added before it, the outlines on top.
TEST_F(ExtrudeTextTest, OneLineLeftGoesCharacterByCharacterReversed) {
  const ObjectNumber text = MakeText(LTRB(50, 50, 900, 120), "Draxel");
  if (RunsOf(text) != 1) GTEST_SKIP() << "this host draws the text without handing on its run";
  Pick({text});
  Extrude("-30", "0", "100");
  const ObjectNumber r = Result();
  ASSERT_GT(r, 2);
  EXPECT_EQ(host().GetValueInt(HV_165), text);
  ExpectCompleted(r, text, U(-30), 0, U(100));
  const std::vector<ObjectNumber> m = Members(r);
  ASSERT_EQ(m.size(), 7u) << "six characters and the outlines";
  const ObjectNumber outlines = m.back();
  EXPECT_EQ(host().Header(outlines)->kind, OBJ_GROUP);
  const std::vector<ObjectNumber> characters = Members(outlines);
  ASSERT_EQ(characters.size(), 6u);
  // Reversed: the outlines' first member is the last character, the rightmost.
  EXPECT_GT(host().Bounds(characters[0]).left, host().Bounds(characters[5]).left);
  for (size_t k = 0; k < 6; ++k) {
    // The k-th character group holds the faces of the k-th (reversed) character.
    const LongRect faces = host().Bounds(m[k]), ch = host().Bounds(characters[k]);
    EXPECT_LE(faces.left, ch.left) << k;
    EXPECT_GE(faces.right + U(1), ch.right) << k;
  }
  ExpectSoundDocument();
  const dxtest::Image picture = Render(480, 200);
  EXPECT_GT(picture.InkIn(20, 40, 420, 130), 500) << picture.path;
}

// Toward a vanishing point in one run: all contours of all characters ordered together; an
// edit of the text extrudes it again in the same place, the object staying the same.
TEST_F(ExtrudeTextTest, VanishingPointOrdersAllContoursAndReExtrudes) {
  const ObjectNumber back = MakeRect(LTRB(0, 0, 10, 10));
  const ObjectNumber text = MakeText(LTRB(50, 50, 400, 120), "Draxel");
  const ObjectNumber front = MakeRect(LTRB(500, 0, 510, 10));
  Pick({text});
  Extrude("40", "30", "50");
  const ObjectNumber r = Result();
  ASSERT_GT(r, 2);
  ExpectCompleted(r, text, U(40), U(30), U(50));
  const std::vector<ObjectNumber> m = Members(r);
  ASSERT_GT(m.size(), 6u);
  for (size_t k = 0; k + 1 < m.size(); ++k) {
    EXPECT_EQ(host().Header(m[k])->kind, OBJ_CURVE) << k;
    EXPECT_TRUE(host().Header(m[k])->flags & OBJ_FLAG_EXTRUDED) << k;
  }
  EXPECT_EQ(host().Header(m.back())->kind, OBJ_GROUP) << "the outlines on top";
  ASSERT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{back, front, r}));

  // The edit: E keeps its number and its place, gets new faces, stays selected.
  Send(tool_, TM_TEXT_EDITED, r, 0);
  EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{back, front, r}));
  EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{r});
  const std::vector<ObjectNumber> again = Members(r);
  EXPECT_EQ(again.size(), m.size());
  EXPECT_NE(again.front(), m.front()) << "new faces";
  ExpectCompleted(r, text, U(40), U(30), U(50));
  ExpectSoundDocument("after the edit");

  // A failing re-extrusion leaves E as it was and its text copy out of the layer.
  const std::string before = DrawingBytes();
  for (int k = 1; k < 300; ++k) {
    QueueUser("answer ok\n");
    host().FailAllocation(k);
    Send(tool_, TM_TEXT_EDITED, r, 0);
    const bool pending = host().FailAllocationPending();
    host().FailAllocation(0);
    if (pending) break;
    if (DrawingBytes() == before) {
      EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{r});
      EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{back, front, r})) << "allocation " << k;
    }
    ExpectSoundDocument("allocation " + std::to_string(k));
  }
}

// Nothing is done for an object without a text copy or a 12-byte parameter record.
TEST_F(ExtrudeTextTest, TextEditedWithoutRecordDoesNothing) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 60, 60));
  const ObjectNumber g = MakeGroup({a});
  const std::string before = DrawingBytes();
  Send(tool_, TM_TEXT_EDITED, g, 0);
  EXPECT_EQ(DrawingBytes(), before);
}

}  // namespace

namespace {

// The gallery's text scene as a user plays it, at zoom 1.25 and scrolled: the word in parallel
// and toward a vanishing point through the dialog, a rectangle placed with the mouse. The
// objects, and the picture against its reference (at most 0.5 % of the pixels may differ).
TEST_F(ExtrudeTextTest, GallerySceneAtAZoomedScrolledView) {
  RunFile(DX_SOURCE_DIR "/examples/gallery/extrude_text.dxs");
  const ObjectNumber probe = MakeText(LTRB(50, 250, 900, 320), "Draxel");
  const int16_t runs = RunsOf(probe);
  HostDisposeObject(probe);
  if (runs != 1) GTEST_SKIP() << "this host draws the text without handing on its run";
  const std::vector<ObjectNumber> layer = host().LayerObjects();
  ASSERT_EQ(layer.size(), 3u);
  // The box took the rectangle's place at the back; the texts' results came in front.
  for (int k : {1, 2}) {
    const uint32_t owner = host().Header(layer[k])->owner;
    EXPECT_EQ(owner, extrude::kSignature) << k;
  }
  const std::vector<ObjectNumber> box = Members(layer[0]);
  ASSERT_EQ(box.size(), 5u);
  EXPECT_EQ(host().Header(box.back())->kind, OBJ_RECT);
  ExpectSoundDocument();
  const dxtest::Image shown = Render(480, 360);
  const dxtest::Image reference = dxtest::LoadPng(DX_TEST_DATA_DIR "/extrude_text.png");
  const int differ = extrude_test::Differing(shown, reference);
  EXPECT_GE(differ, 0) << "the reference's size";
  EXPECT_LE(differ, 480 * 360 / 200) << shown.path;
  EXPECT_EQ(shown.InkIn(360, 0, 480, 140), 0);
}

}  // namespace

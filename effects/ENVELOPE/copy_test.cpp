// Copy Envelope through the host: the pick of the source with the mouse, the ways out that change
// nothing, and the copied envelope undone and redone through the host's undo group.
#include <cstring>

#include "envelope_fixture.h"
#include "host/values.h"
#include "hostapp/undo.h"
#include "windows.h"

namespace envtest {
namespace {

using namespace envelope;

class CopyEnvelopeTest : public EnvelopeKit {
 protected:
  void SetUp() override {
    EnvelopeKit::SetUp();
    SetActiveWindow(static_cast<HWND>(host().GetValueInt(HV_MAIN_WINDOW)));
  }
  // A finished envelope on a curve of `r`, in `mode`, its bottom middle dragged down.
  ObjectNumber EnvelopedCurve(const LongRect& r, int command) {
    const ObjectNumber t = MakeCurve(RectCurve(r));
    const int bottom = dxtest::Units(r.bottom) + 30;
    const int middle = (dxtest::Units(r.left) + dxtest::Units(r.right)) / 2;
    Run("pick " + std::to_string(t) + "\nchoose Envelope " + std::to_string(command) + "\ndragpoint selected 21 " +
        std::to_string(middle) + " " + std::to_string(bottom) + "\npick none\n");
    EXPECT_GT(FindEnvelope(t), 2);
    return t;
  }
  // Copy Envelope onto `sel` with the pick's actions queued first.
  void CopyOnto(ObjectNumber sel, const std::string& pick) {
    Run("pick " + std::to_string(sel) + "\n" + pick + "choose Envelope 214\n");
  }
};

// The ways out that change nothing: Escape, a miss, a source without envelope, the object itself,
// and an enveloped destination (which is told why). The capture, the cursor and the selection
// are as they were on each.
TEST_F(CopyEnvelopeTest, WaysOutChangeNothing) {
  const ObjectNumber source = EnvelopedCurve(LTRB(300, 100, 400, 180), 211);
  const ObjectNumber sel = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  const ObjectNumber plain = MakeRect(LTRB(100, 300, 200, 380));
  const ObjectNumber other = EnvelopedCurve(LTRB(300, 300, 400, 380), 210);
  const HCURSOR cursor = GetCursor();
  struct Case {
    const char* what;
    ObjectNumber onto;
    std::string pick;
    size_t alerts;
  };
  const Case cases[] = {
      {"escape", sel, "key ESC\n", 0},
      {"miss", sel, "press 600 600\nrelease 600 600\n", 0},
      {"no envelope", sel, "press 150 300\nrelease 150 300\n", 0},
      {"itself", sel, "press 100 140\nrelease 100 140\n", 0},
      {"enveloped destination", other, "press 350 100\nrelease 350 100\n", 1},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = Snapshot({sel, source, plain, other});
    const std::vector<ObjectNumber> layer = host().LayerObjects();
    const size_t boxes = dxwin::Shown().messageBoxes.size();
    CopyOnto(c.onto, c.pick);
    EXPECT_EQ(Snapshot({sel, source, plain, other}), before) << c.what;
    EXPECT_EQ(host().LayerObjects(), layer) << c.what;
    EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{c.onto}) << c.what;
    EXPECT_EQ(GetCapture(), static_cast<HWND>(0)) << c.what;
    EXPECT_EQ(GetCursor(), cursor) << c.what;
    ASSERT_EQ(dxwin::Shown().messageBoxes.size(), boxes + c.alerts) << c.what;
    if (c.alerts) {
      EXPECT_EQ(dxwin::Shown().messageBoxes.back().text,
                "This object already has an envelope on it.  \nPlease Select Remove Effects on it and then Copy Envelope.");
    }
  }
  ExpectSoundDocument();
}

// A click on an enveloped source: sel takes its outline fitted to sel's bounds and its mode, and
// is bent the same way; undo gives sel back, a second undo copies again.
TEST_F(CopyEnvelopeTest, CopiesTheEnvelopeFittedToTheSelection) {
  const ObjectNumber source = EnvelopedCurve(LTRB(300, 100, 400, 180), 211);
  const ObjectNumber sel = MakeCurve(RectCurve(LTRB(100, 100, 300, 260)));  // twice the size
  const std::vector<uint8_t> sourceBefore = Snapshot({source});
  const std::vector<LongPt> flat = PathPoints(sel);
  CopyOnto(sel, "press 350 100\nrelease 350 100\n");
  const ObjectNumber q = FindEnvelope(sel);
  ASSERT_GT(q, 2);
  EXPECT_EQ(Snapshot({source}), sourceBefore);
  EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{sel});
  EXPECT_EQ(hostapp::UndoName(host()), "Copy Envelope");
  EnvelopeTrailer trailer{};
  ASSERT_TRUE(ReadTrailer(q, &trailer));
  EXPECT_EQ(trailer.mode, kSingleCusp);
  // The source's bottom middle went 30 down on a box 80 high; sel's goes 60 down on 160.
  const EnvelopeOutline e = OutlineOf(q);
  EXPECT_NEAR(dxtest::Units(e.At(21).v), 320, 1);
  EXPECT_NEAR(dxtest::Units(e.At(21).h), 200, 1);
  EXPECT_NEAR(dxtest::Units(e.At(1).v), 100, 1);
  EXPECT_NEAR(dxtest::Units(e.At(9).h), 300, 1);
  // sel bent like the source at twice the scale.
  const LongRect b = host().Bounds(sel), sb = host().Bounds(source);
  EXPECT_NEAR(dxtest::Units(b.bottom) - 260, 2 * (dxtest::Units(sb.bottom) - 180), 1);
  EXPECT_NEAR(dxtest::Units(b.top), 100, 1);

  const std::vector<LongPt> bent = PathPoints(sel);
  Run("undo\n");
  const std::vector<ObjectNumber> layer = host().LayerObjects();
  ASSERT_EQ(layer.size(), 2u);
  const ObjectNumber back = layer[0] == source ? layer[1] : layer[0];
  EXPECT_EQ(PathPoints(back), flat);
  EXPECT_EQ(Classify(back), 2);
  Run("undo\n");
  const std::vector<ObjectNumber> again = host().LayerObjects();
  ASSERT_EQ(again.size(), 2u);
  const ObjectNumber redone = again[0] == source ? again[1] : again[0];
  EXPECT_EQ(PathPoints(redone), bent);
  EXPECT_EQ(Classify(redone), 1);
  ExpectSoundDocument();
}

// Memory running out at each allocation of the command in turn: sel enveloped like the source
// (and given back by undo) or left as it was; the source never changes.
TEST_F(CopyEnvelopeTest, CopyWithAllocationFailures) {
  const ObjectNumber source = EnvelopedCurve(LTRB(300, 100, 400, 180), 211);
  ObjectNumber sel = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  const std::vector<LongPt> flat = PathPoints(sel);
  const std::vector<uint8_t> sourceBefore = Snapshot({source});
  int k = 1;
  for (;; ++k) {
    host().Select({sel});  // after an undo, the object the host's step put back
    host().SetValueInt(HV_SELECTION_LIST, 1);
    host().FailAllocation(k);
    std::string out, error;
    host().RunScript("press 350 100\nrelease 350 100\nchoose Envelope 214\n", &out, &error);
    const bool pending = host().FailAllocationPending();
    host().FailAllocation(0);
    EXPECT_EQ(Snapshot({source}), sourceBefore) << k;
    EXPECT_EQ(GetCapture(), static_cast<HWND>(0)) << k;
    const std::vector<ObjectNumber> layer = host().LayerObjects();
    ASSERT_EQ(layer.size(), 2u) << k;
    const ObjectNumber now = layer[0] == source ? layer[1] : layer[0];
    if (Classify(now) == 1) {
      if (hostapp::UndoName(host()) == "Copy Envelope") {
        Run("undo\n");
      } else {
        // No room for the host's undo group: copied without an undo step.
        EXPECT_EQ(Remove(now, kRemoveForUndo), 1) << k;
      }
    }
    const std::vector<ObjectNumber> back = host().LayerObjects();
    ASSERT_EQ(back.size(), 2u) << k;
    const ObjectNumber was = back[0] == source ? back[1] : back[0];
    EXPECT_EQ(PathPoints(was), flat) << k;
    EXPECT_EQ(Classify(was), 2) << k;
    ExpectSoundDocument(std::to_string(k));
    sel = was;
    if (pending) break;
  }
  EXPECT_GT(k, 5);
}

// Every failure kind at every position of a Copy Envelope chosen as the user chooses it: a
// mapping that runs out of memory takes the new envelope away again, so the rectangle is not left
// enveloped without being bent.
TEST_F(CopyEnvelopeTest, NoFailureHalfCopiesAnEnvelope) {
  const std::string bent = "view 1.5 10 10\ncreate rect 20 40 120 140\npick all\nchoose \"Envelope\" 211\n"
                           "dragpoint selected 17 150 170\npick none\ncreate rect 180 40 280 140\npick 10\n";
  const std::string copy = "press 15 45\nrelease 15 45\nchoose \"Envelope\" 214\npick none\n";
  Run(bent + copy);
  ASSERT_EQ(H(10)->kind, OBJ_CURVE);  // the clean copy bends the second rectangle
  // Undo brings back the copy of the rectangle kept in the host's undo group, under a number of
  // its own: the document after it differs from the one before by that number, so undo is left
  // to CopiesTheEnvelopeFittedToTheSelection.
  dxtest::SweepOptions options;
  options.checkUndo = false;
  SweepFailures({{"copy", bent, copy}}, options);
}

}  // namespace
}  // namespace envtest

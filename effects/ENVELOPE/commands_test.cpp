// The envelope's commands through the host: a mode chosen from the "Envelope" menu, the handles
// that show, finishing by a selection change, and undo of applying and of a drag.
#include <cstring>

#include "envelope_fixture.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/undo.h"
#include "hostapp/workspace.h"
#include "windows.h"

namespace envtest {
namespace {

using namespace envelope;

class EnvelopeCommandsTest : public EnvelopeKit {
 protected:
  void SetUp() override {
    EnvelopeKit::SetUp();
    SetActiveWindow(static_cast<HWND>(host().GetValueInt(HV_MAIN_WINDOW)));
  }
  ObjectNumber Selected() {
    const std::vector<ObjectNumber> sel = host().Selection();
    return sel.size() == 1 ? sel[0] : 0;
  }
  UINT Received(UINT message, WPARAM wParam) {
    const HWND window = static_cast<HWND>(host().GetValueInt(HV_DRAW_WINDOW));
    PostMessage(window, message, wParam, 0);
    MSG got{};
    EXPECT_TRUE(PeekMessage(&got, window, 0, 0, PM_REMOVE));
    return got.message;
  }
  uint16_t StateWord(int offset) {
    HostStateFlags f{};
    HostGetSetValue(HV_STATE_FLAGS, &f, kValueGet);
    uint16_t w;
    std::memcpy(&w, reinterpret_cast<uint8_t*>(&f) + offset, 2);
    return w;
  }
};

TEST_F(EnvelopeCommandsTest, ApplyShowsBlueHandlesAndUndoGivesTheCurveBack) {
  const ObjectNumber t = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  const std::vector<uint8_t> bytes = Snapshot({t});
  Run("pick " + std::to_string(t) + "\nchoose Envelope 210\n");
  const ObjectNumber d = Selected();
  ASSERT_GT(d, 2);
  EXPECT_NE(d, t);
  EXPECT_EQ(H(d)->flags & kHandleObjectFlag, kHandleObjectFlag);
  EXPECT_EQ(H(d)->foreColor[0], 0);
  EXPECT_EQ(H(d)->foreColor[2], 65535);
  EXPECT_EQ(FindEnvelope(t) > 2, true);
  EXPECT_EQ(StateWord(6) & 0x0001, 0x0001);  // the editing bit
  EXPECT_EQ(hostapp::UndoName(host()), "Envelope");
  EXPECT_EQ(Received(WM_KEYDOWN, VK_F6), 0u);  // the hooks guard the handles
  Run("undo\n");
  EXPECT_FALSE(host().Exists(d));
  EXPECT_EQ(Snapshot({t}), bytes);
  EXPECT_EQ(StateWord(6) & 0x0001, 0);
  host().Select({t});
  EXPECT_EQ(Received(WM_KEYDOWN, VK_F6), static_cast<UINT>(WM_KEYDOWN));
  ExpectSoundDocument();
}

TEST_F(EnvelopeCommandsTest, RectangleGetsRedHandlesAndComesBackOnUndo) {
  const ObjectNumber r = MakeRect(LTRB(100, 100, 200, 180));
  Run("pick " + std::to_string(r) + "\nchoose Envelope 211\n");
  const ObjectNumber d = Selected();
  ASSERT_GT(d, 2);
  EXPECT_EQ(H(d)->foreColor[0], 65535);
  EXPECT_EQ(H(d)->foreColor[2], 0);
  Run("undo\n");
  EXPECT_EQ(H(r)->kind, OBJ_RECT);
  EXPECT_FALSE(host().Exists(d));
}

TEST_F(EnvelopeCommandsTest, DragUndoRedoAndFinishByPick) {
  const ObjectNumber t = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  const ObjectNumber other = MakeRect(LTRB(300, 300, 320, 320));
  Run("pick " + std::to_string(t) + "\nchoose Envelope 210\n");
  const ObjectNumber d = Selected();
  ASSERT_GT(d, 2);
  const EnvelopeOutline start = OutlineOf(d);
  const std::vector<LongPt> flat = PathPoints(t);
  Run("dragpoint selected 21 150 200\n");
  const EnvelopeOutline dragged = OutlineOf(d);
  const std::vector<LongPt> bent = PathPoints(t);
  EXPECT_NE(OutlinePoints(dragged), OutlinePoints(start));
  EXPECT_NE(bent, flat);
  Run("undo\n");
  EXPECT_EQ(OutlinePoints(OutlineOf(d)), OutlinePoints(start));
  // Mapped again through the unbent outline: the points within the mapping's last bits.
  const std::vector<LongPt> back = PathPoints(t);
  ASSERT_EQ(back.size(), flat.size());
  for (size_t i = 0; i < flat.size(); ++i) {
    EXPECT_NEAR(back[i].v, flat[i].v, 64) << i;
    EXPECT_NEAR(back[i].h, flat[i].h, 64) << i;
  }
  Run("undo\n");
  EXPECT_EQ(OutlinePoints(OutlineOf(d)), OutlinePoints(dragged));
  EXPECT_EQ(PathPoints(t), bent);
  // A mode chosen on the handles changes the mode only.
  Run("choose Envelope 213\n");
  EXPECT_EQ(Selected(), d);
  // A command that names no step leaves the step before as it was (the host's group unused).
  EXPECT_EQ(hostapp::UndoName(host()), "Dragging");
  EXPECT_EQ(hostapp::UndoOwner(host()), kSignature);
  RecordView rv;
  ASSERT_TRUE(ReadRecord(d, &rv));
  EXPECT_EQ(rv.mode, kBezierMode);
  EXPECT_EQ(OutlinePoints(OutlineOf(d)), OutlinePoints(dragged));
  // Picking something else finishes the editing.
  Run("pick " + std::to_string(other) + "\n");
  EXPECT_FALSE(host().Exists(d));
  EXPECT_GT(FindEnvelope(t), 2);
  EXPECT_EQ(PathPoints(t), bent);
  EXPECT_EQ(hostapp::UndoName(host()), "Envelope Again");
  EXPECT_EQ(hostapp::UndoOwner(host()), kSignature);
  EXPECT_EQ(StateWord(6) & 0x0001, 0);
  EXPECT_EQ(Received(WM_KEYDOWN, VK_F6), static_cast<UINT>(WM_KEYDOWN));
  ExpectSoundDocument();
}

// The menu item through the host's update (command 0 chooses nothing): offered for one object the
// envelope can bend or for the handles, not for two objects, a grouped fixed member or nothing.
TEST_F(EnvelopeCommandsTest, MenuOfferedByTheSelection) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 50, 50));
  const ObjectNumber b = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  const ObjectNumber text = MakeText(LTRB(300, 10, 400, 60), "Draxel");
  auto offered = [&](const std::vector<ObjectNumber>& sel) {
    host().Select(sel);
    host().SetValueInt(HV_SELECTION_LIST, sel.empty() ? -1 : 1);
    std::string out, error;
    return host().RunScript("choose Envelope 0\n", &out, &error);
  };
  EXPECT_TRUE(offered({a}));
  EXPECT_TRUE(offered({b}));
  EXPECT_TRUE(offered({text}));
  EXPECT_FALSE(offered({a, b}));
  EXPECT_FALSE(offered({}));
  const ObjectNumber g = MakeGroup({a, b});
  EXPECT_TRUE(offered({g}));
  H(b)->flags |= hostapp::kFixedFlag;
  EXPECT_EQ(HostTestObjectFlag(b) != 0, true);
  EXPECT_FALSE(offered({g}));
  H(b)->flags &= static_cast<uint16_t>(~hostapp::kFixedFlag);
  // A picture, and a tool object whose owner is not here to convert it.
  const ObjectNumber picture = MakeRect(LTRB(500, 10, 540, 50));
  H(picture)->kind = 19;
  EXPECT_FALSE(offered({picture}));
  const ObjectNumber linked = MakeRect(LTRB(500, 100, 540, 150));
  H(linked)->kind = OBJ_TOOL;
  H(linked)->owner = FourCC("OLnk");
  EXPECT_FALSE(offered({linked}));
  // Copy Envelope (214) is offered on an object that can take an envelope: Escape ends its pick.
  // (On the handles the command would end at once, with nothing to take the Escape.)
  auto copyOffered = [&](ObjectNumber n, bool pick) {
    host().Select({n});
    host().SetValueInt(HV_SELECTION_LIST, 1);
    std::string out, error;
    return host().RunScript(std::string(pick ? "key ESC\n" : "") + "choose Envelope 214\n", &out, &error);
  };
  EXPECT_TRUE(copyOffered(a, true));
  Run("pick " + std::to_string(g) + "\nchoose Envelope 210\n");
  EXPECT_TRUE(offered({Selected()}));     // the handles
  EXPECT_FALSE(copyOffered(Selected(), false));  // but no Copy Envelope onto them
  host().CloseDocument();
  std::string out, error;
  EXPECT_FALSE(host().RunScript("choose Envelope 0\n", &out, &error));
}

// A mode chosen again on an enveloped object: refitted and given handles (undo finishes again);
// rebuilt in one command when its structure no longer matches the source copy; refused with
// nothing changed when the reference rectangle is missing.
TEST_F(EnvelopeCommandsTest, ApplyOnAnEnvelopedObject) {
  const ObjectNumber t = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  Run("pick " + std::to_string(t) + "\nchoose Envelope 210\npick none\npick " + std::to_string(t) + "\n");
  const ObjectNumber q = FindEnvelope(t);
  ASSERT_GT(q, 2);
  Run("choose Envelope 212\n");
  const ObjectNumber d = Selected();
  ASSERT_GT(d, 2);
  EXPECT_NE(d, t);
  EXPECT_EQ(FindEnvelope(t), q);  // the same envelope, refitted
  Run("undo\n");                  // applied again and not dragged: finished
  EXPECT_FALSE(host().Exists(d));
  EXPECT_EQ(FindEnvelope(t), q);

  // Fewer points than the source copy: the old envelope goes and a new one is built.
  std::vector<LongPt> fewer = RectCurve(LTRB(100, 100, 200, 180));
  fewer.resize(12);
  std::vector<uint8_t> data(8 + 8 * fewer.size());
  const int32_t n = static_cast<int32_t>(fewer.size());
  std::memcpy(data.data() + 4, &n, 4);
  std::memcpy(data.data() + 8, fewer.data(), 8 * fewer.size());
  ASSERT_TRUE(host().SetObjectData(t, data.data(), data.size()));
  host().Select({t});
  Run("choose Envelope 210\n");
  const ObjectNumber rebuilt = FindEnvelope(t);
  ASSERT_GT(rebuilt, 2);
  EXPECT_EQ(PathPoints(H(rebuilt)->attachedObject2).size(), PathPoints(t).size());
  EXPECT_GT(Selected(), 2);
  Run("pick none\npick " + std::to_string(t) + "\n");

  // The reference rectangle missing: nothing changes.
  const ObjectNumber q2 = FindEnvelope(t);
  ObjectHeader* hq = H(q2);
  const int16_t reference = hq->attachedObject;
  hq->attachedObject = 0;
  const std::vector<uint8_t> before = Snapshot({t, q2});
  Run("choose Envelope 210\n");
  EXPECT_EQ(Snapshot({t, q2}), before);
  EXPECT_EQ(Selected(), t);
  H(q2)->attachedObject = reference;
}

TEST_F(EnvelopeCommandsTest, FinaliseSelectsTheTarget) {
  const ObjectNumber t = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  Run("pick " + std::to_string(t) + "\nchoose Envelope 211\n");
  const int16_t d = Selected();
  ASSERT_GT(d, 2);
  Send(tool_, TM_ENVELOPE_FINALISE, reinterpret_cast<intptr_t>(&d));
  EXPECT_FALSE(host().Exists(d));
  EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{t});
  EXPECT_GT(FindEnvelope(t), 2);
  EXPECT_EQ(hostapp::UndoName(host()), "Envelope Again");
  ExpectSoundDocument();
}

// Memory running out at each allocation of the command in turn: the object and the selection
// as they were, or the envelope applied and taken back by undo.
TEST_F(EnvelopeCommandsTest, ApplyWithAllocationFailures) {
  const ObjectNumber t = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
  const std::vector<uint8_t> bytes = Snapshot({t});
  host().Select({t});
  host().SetValueInt(HV_SELECTION_LIST, 1);
  int k = 1;
  for (;; ++k) {
    host().FailAllocation(k);
    std::string out, error;
    host().RunScript("choose Envelope 210\n", &out, &error);
    const bool pending = host().FailAllocationPending();
    host().FailAllocation(0);
    const ObjectNumber d = Selected();
    if (d != t) {
      ASSERT_GT(d, 2) << k;
      EXPECT_EQ(H(d)->flags & kHandleObjectFlag, kHandleObjectFlag) << k;
      Run("undo\n");
    }
    EXPECT_EQ(Snapshot({t}), bytes) << k;
    EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{t}) << k;
    EXPECT_EQ(host().LayerObjects(), std::vector<ObjectNumber>{t}) << k;
    ExpectSoundDocument(std::to_string(k));
    if (pending) break;
  }
  EXPECT_GT(k, 5);
  host().QuitTool(tool_);  // the tool's own blocks live until it quits
  EXPECT_EQ(host().LeakReport(tool_), "");
}

TEST_F(EnvelopeCommandsTest, ScriptedEnvelopeAtZoomTwoScrolled) {
  const std::string out = Run(
      "view 2 40 20\ncreate rect 60 50 140 110\npick all\nchoose Envelope 210\n"
      "dragpoint selected 5 100 20\ndragpoint selected 17 150 120\npick none\n");
  const std::vector<ObjectNumber> layer = host().LayerObjects();
  ASSERT_EQ(layer.size(), 1u);
  const ObjectNumber t = layer[0];
  EXPECT_GT(FindEnvelope(t), 2);
  const LongRect b = host().Bounds(t);
  EXPECT_LT(dxtest::Units(b.top), 40);
  EXPECT_GT(dxtest::Units(b.right), 145);
  const dxtest::Image image = Render(260, 240, "envelope_commands_zoom2");
  auto px = [](double x) { return static_cast<int>((x - 40) * 2); };
  auto py = [](double y) { return static_cast<int>((y - 20) * 2); };
  EXPECT_EQ(image.InkIn(px(96), py(44), px(104), py(52)), 0);  // the old top's middle is empty
  EXPECT_GT(image.InkIn(px(59), py(49), px(61), py(51)), 0);   // the top-left corner stays
  EXPECT_GT(image.InkIn(px(148), py(118), px(152), py(122)), 0);  // the corner went out
}

}  // namespace
}  // namespace envtest

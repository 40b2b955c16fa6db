// Concentric circles: the oval sequence for a table of settings and bounds, and the tool as the
// host drives it (settings into new objects, the manager editing an object or the settings,
// the outline the fill tools ask for).
#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "ring_figure.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using dxtest::DrawCall;
using dxtest::DrawRecorder;
using dxtest::HostKit;
using dxtest::LTRB;
using dxtest::U;

DrawCall Oval(int verb, const LongRect& r) { return dxtest::OvalCall(verb, r); }

class RingFigureTest : public HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

TEST_F(RingFigureTest, OutlineOvals) {
  struct Case {
    const char* what;
    int16_t count, spacing;
    LongRect bounds;
    bool outerToo;  // one of the host values 312, 171, 51 set
    std::vector<DrawCall> want;
  } cases[] = {
      {"count 0 draws nothing", 0, -1, LTRB(0, 0, 120, 60), false, {}},
      {"negative count draws nothing", -3, 10, LTRB(0, 0, 120, 60), true, {}},
      {"one circle: the fill pass drew it", 1, -1, LTRB(0, 0, 120, 60), false, {}},
      {"equidistant: 1/(2 count) of each side", 3, -1, LTRB(0, 0, 120, 60), false,
       {Oval(1, LTRB(20, 10, 100, 50)), Oval(1, LTRB(40, 20, 80, 40))}},
      {"spacing 0 is equidistant too", 3, 0, LTRB(0, 0, 120, 60), false,
       {Oval(1, LTRB(20, 10, 100, 50)), Oval(1, LTRB(40, 20, 80, 40))}},
      {"the outer oval too when the host asks", 3, -1, LTRB(0, 0, 120, 60), true,
       {Oval(1, LTRB(0, 0, 120, 60)), Oval(1, LTRB(20, 10, 100, 50)), Oval(1, LTRB(40, 20, 80, 40))}},
      {"fixed spacing in whole units", 4, 5, LTRB(0, 0, 100, 100), false,
       {Oval(1, LTRB(5, 5, 95, 95)), Oval(1, LTRB(10, 10, 90, 90)), Oval(1, LTRB(15, 15, 85, 85))}},
      {"fixed spacing stops at the first inverted rectangle", 10, 20, LTRB(0, 0, 100, 100), false,
       {Oval(1, LTRB(20, 20, 80, 80)), Oval(1, LTRB(40, 40, 60, 60))}},
      {"spacing beyond half the side: the inverted first ring is drawn once", 5, 30, LTRB(0, 0, 100, 40), false,
       {Oval(1, LTRB(30, 30, 70, 10))}},
      // 10.0 / 3 / 2 truncates on every division: 218453 / 2 = 109226 (raw Fixed).
      {"equidistant steps truncate", 3, -1, LongRect{0, 0, U(10), U(10)}, false,
       {Oval(1, LongRect{109226, 109226, U(10) - 109226, U(10) - 109226}),
        Oval(1, LongRect{218452, 218452, U(10) - 218452, U(10) - 218452})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_->SetValueInt(HV_171, c.outerToo ? 1 : 0);
    DrawRecorder rec;
    ringset::DrawRingsOutline(rec.Table(), c.bounds, c.count, c.spacing);
    EXPECT_EQ(rec.calls, c.want);
  }
}

TEST_F(RingFigureTest, AnyOfTheThreeHostValuesDrawsTheOuterOval) {
  for (int selector : {HV_312, HV_171, HV_51}) {
    host_->SetValueInt(HV_312, 0);
    host_->SetValueInt(HV_171, 0);
    host_->SetValueInt(HV_51, 0);
    host_->SetValueInt(selector, 1);
    DrawRecorder rec;
    ringset::DrawRingsOutline(rec.Table(), LTRB(0, 0, 40, 40), 2, -1);
    EXPECT_EQ(rec.calls, (std::vector<DrawCall>{Oval(1, LTRB(0, 0, 40, 40)), Oval(1, LTRB(10, 10, 30, 30))}))
        << "selector " << selector;
  }
}

TEST_F(RingFigureTest, FillPassIsTheOuterOval) {
  DrawRecorder rec;
  ringset::DrawRingsFill(rec.Table(), LTRB(2, 1, 4, 3));
  EXPECT_EQ(rec.calls, (std::vector<DrawCall>{Oval(3, LTRB(2, 1, 4, 3))}));
}

#if DX_HAVE_USER

using RingsetToolTest = dxtest::ToolKit<ringset::kSignature>;

TEST_F(RingsetToolTest, NewObjectsCarryTheSettingsAndDrawThemselves) {
  ExpectDescriptor(tool_, 0x0001u, 0x80440402u, 0x08004102u);

  int16_t o = DragWith(tool_, LTRB(0, 0, 80, 40));
  const ObjectHeader* h = host_->Header(o);
  EXPECT_EQ(h->kind, OBJ_TOOL);
  EXPECT_EQ(+h->owner, ringset::kSignature);
  EXPECT_EQ(h->param1, 5) << "default count";
  EXPECT_EQ(h->param2, -1) << "default spacing: equidistant";
  EXPECT_EQ(ToolData(tool_), ringset::kDefaultSettings);

  DrawRecorder rec;
  rec.Install(*host_);
  std::vector<uint8_t> request = RequestFor(o);
  Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(request.data()));
  Send(tool_, TM_DRAW_OUTLINE, reinterpret_cast<intptr_t>(request.data()));
  ASSERT_EQ(rec.calls.size(), 5u) << "the fill oval and four rings inside it";
  EXPECT_EQ(rec.calls[0], Oval(3, LTRB(0, 0, 80, 40)));
  EXPECT_EQ(rec.calls[1], Oval(1, LTRB(8, 4, 72, 36)));
  EXPECT_EQ(rec.calls[4], Oval(1, LTRB(32, 16, 48, 24)));
}

TEST_F(RingsetToolTest, OutlineIsTheOuterOvalAsACurveTheCallerOwns) {
  int16_t o = DragWith(tool_, LTRB(0, 0, 80, 40));
  OutlineRequest request{};
  request.object = o;
  Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(request.outlineKind, OUTLINE_CURVE);
  ASSERT_NE(request.outline, 0u);
  EXPECT_EQ(host_->Header(o)->kind, OBJ_TOOL) << "the object is a tool object again";
  const auto* list = static_cast<const PointList*>(HostLockHandle(request.outline));
  ASSERT_EQ(list->count, 16);
  EXPECT_TRUE(list->At(1) == (LongPt{0, U(40)})) << "from the top of the oval";
  // The list is the caller's now: the tool keeps nothing of it.
  HostFreeHandle(request.outline);
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

TEST_F(RingsetToolTest, ManagerEditsTheOneSelectedObjectOnly) {
  int16_t a = DragWith(tool_, LTRB(0, 0, 40, 40));
  int16_t b = DragWith(tool_, LTRB(50, 50, 90, 90));

  // One own object selected: its settings, under the editing caption; toolData stays.
  host_->Select({a});
  QueueUser("type 21 \"7\"\ntype 22 \"3\"\nclick 1\n");
  Send(tool_, TM_OPEN_MANAGER);
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Edit Concentric Circle");
  EXPECT_EQ(host_->Header(a)->param1, 7);
  EXPECT_EQ(host_->Header(a)->param2, 3);
  EXPECT_EQ(host_->Header(b)->param1, 5);
  EXPECT_EQ(ToolData(tool_), ringset::kDefaultSettings);

  // Two selected: the tool's settings, under the template's caption; no object changes.
  host_->Select({a, b});
  QueueUser("type 21 \"12\"\ntype 22 \"0\"\nclick 1\n");
  Send(tool_, TM_OPEN_MANAGER);
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Concentric Circle Manager");
  EXPECT_EQ(ToolData(tool_), 0x000C0000u);
  EXPECT_EQ(host_->Header(a)->param1, 7);
  int16_t c = DragWith(tool_, LTRB(0, 0, 10, 10));
  EXPECT_EQ(host_->Header(c)->param1, 12);
  EXPECT_EQ(host_->Header(c)->param2, 0);
}

TEST_F(RingsetToolTest, CancelChangesNothingAndOkLowersValuesAbove100) {
  int16_t o = DragWith(tool_, LTRB(0, 0, 40, 40));
  host_->Header(o)->param1 = 150;  // as a document from elsewhere may hold it
  host_->Header(o)->param2 = 9;
  QueueUser("type 22 \"44\"\nclick 2\n");
  Send(tool_, TM_OPEN_OBJECT, o);
  EXPECT_EQ(host_->Header(o)->param2, 9) << "Cancel";

  QueueUser("click 1\n");
  Send(tool_, TM_OPEN_OBJECT, o);
  EXPECT_EQ(host_->Header(o)->param1, 100);
  EXPECT_EQ(host_->Header(o)->param2, 9);
}

TEST_F(RingsetToolTest, OpenObjectRefusesObjectsOfOthers) {
  int16_t rect = host_->CreateObject(OBJ_ARC, LTRB(0, 0, 10, 10));
  host_->Header(rect)->param1 = 45;  // an arc's start angle
  QueueUser("type 21 \"3\"\nclick 1\n");
  Send(tool_, TM_OPEN_OBJECT, rect);
  EXPECT_TRUE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(host_->Header(rect)->param1, 45);
}

// As a user does it: three equidistant circles set in the manager, then dragged out at zoom 2
// scrolled to (40, 30); window pixel = (unit - scroll) * zoom, so the figure spans 20..180 on
// both axes, the rings 40/3 units (26.7 pixels) apart.
TEST_F(RingsetToolTest, DrawnThroughAScriptAtAZoomedScrolledView) {
  const std::string out = Run(
      "view 2 40 30\n"
      "tool CCir\n"
      "type 21 \"3\"\n"
      "type 22 \"0\"\n"
      "click 1\n"
      "manager\n"
      "draw 50 40 130 120\n");
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_EQ(layer.size(), 1u) << out;
  const ObjectHeader* h = host_->Header(layer[0]);
  EXPECT_EQ(+h->owner, ringset::kSignature);
  EXPECT_EQ(h->param1, 3);
  EXPECT_EQ(h->param2, 0);
  EXPECT_EQ(dxtest::Text(host_->Bounds(layer[0])), dxtest::Text(LTRB(50, 40, 130, 120)));

  const dxtest::Image image = Render(200, 200);
  // Along the middle row: each ring's left edge is ink, the gaps between them and the centre
  // are white, and nothing lies left of the figure.
  for (int x : {20, 47, 73}) EXPECT_GT(image.InkIn(x - 2, 98, x + 3, 103), 0) << "ring at x " << x << " " << image.path;
  for (int x : {33, 60, 100}) EXPECT_EQ(image.InkIn(x - 2, 98, x + 3, 103), 0) << "gap at x " << x << " " << image.path;
  EXPECT_EQ(image.InkIn(0, 0, 200, 16) + image.InkIn(0, 0, 16, 200) + image.InkIn(185, 0, 200, 200), 0) << image.path;

  // With the object selected, the manager edits it alone: a fixed spacing of 20 units leaves one
  // ring 40 pixels inside the outer one, and the tool keeps its own settings.
  Run("tool CCir\n"
      "pick all\n"
      "type 22 \"20\"\n"
      "click 1\n"
      "manager\n");
  EXPECT_EQ(host_->Header(layer[0])->param2, 20);
  EXPECT_EQ(ToolData(tool_), 0x00030000u);
  const dxtest::Image edited = Render(200, 200, "edited");
  EXPECT_GT(edited.InkIn(58, 98, 63, 103), 0) << edited.path;
  for (int x : {33, 47, 73}) EXPECT_EQ(edited.InkIn(x - 2, 98, x + 3, 103), 0) << "x " << x << " " << edited.path;

  // A double click on the figure opens it in its owner's dialog; on a plain object the line
  // fails and names it.
  Run("type 21 \"5\"\nclick 1\nopen #" + std::to_string(layer[0]) + "\n");
  EXPECT_EQ(host_->Header(layer[0])->param1, 5);
  ObjectNumber plain = host_->CreateObject(OBJ_RECT, LTRB(0, 0, 10, 10));
  std::string runOut, error;
  EXPECT_FALSE(TryRun("open " + std::to_string(plain) + "\n", &runOut, &error));
  EXPECT_NE(error.find("no loaded owner"), std::string::npos) << error;
}

#endif  // DX_HAVE_USER

}  // namespace

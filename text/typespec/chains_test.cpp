// Frame chains through the user's grouping, ungrouping and duplicating: every chain among the
// objects is copied whole for the step's undo, and the chains stay sound through undo and redo.
#include "frames_fixture.h"
#include "hostapp/testing/sweep.h"
#include "dxwin/script.h"
#include "windows.h"

#include <algorithm>
#include <set>

namespace {

class ChainOpsTest : public FrameTest {
 protected:
  // The hidden groups of copies no object names in +42 (the copies an undo step keeps) that
  // hold a copy of `frame`.
  std::vector<int16_t> StepSnapshotsOf(ObjectNumber frame) {
    const int16_t last = HostGetValueShort(HV_7);
    std::set<int16_t> named;
    for (int16_t n = 3; n <= last; ++n) {
      if (ObjectHeader* h = HostGetObjectHeader(n); h && h->wrapLink > 0) named.insert(h->wrapLink);
    }
    std::vector<int16_t> out;
    for (int16_t n = 3; n <= last; ++n) {
      ObjectHeader* h = HostGetObjectHeader(n);
      if (!h || h->kind != OBJ_GROUP || HostGetObjectLayer(n) != -1 || h->parent > 0 || named.count(n)) continue;
      for (int16_t i = 0; i < HostGetListItem(n, kListCount); ++i) {
        const int16_t m = HostGetListItem(n, i);
        if (m != frame && Link(m).self == frame) out.push_back(n);
      }
    }
    return out;
  }
  // The recorded selves of a snapshot's copies, in member order.
  static std::vector<ObjectNumber> Selves(int16_t snapshot) {
    std::vector<ObjectNumber> out;
    for (int16_t i = 0; i < HostGetListItem(snapshot, kListCount); ++i) out.push_back(Link(HostGetListItem(snapshot, i)).self);
    return out;
  }
  // A second chain below the three frames: a frame, one dragged out of it, and the holder.
  std::vector<ObjectNumber> TwoFrames() {
    ObjectNumber f1 = Started(kLinesLong, 200, 30);
    Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 220 200 400 230\n");
    return ChainOf(f1);
  }
  static ObjectNumber Number(const std::string& out) { return static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1))); }
  static std::string Sorted(std::vector<ObjectNumber> v) {
    std::sort(v.begin(), v.end());
    std::string out;
    for (ObjectNumber n : v) out += std::to_string(n) + " ";
    return out;
  }
};

TEST_F(ChainOpsTest, GroupingFramesOfTwoChainsKeepsBothWholeThroughUndoRedoAndUngroup) {
  Run("view 1.5 10 5\n");
  const std::vector<ObjectNumber> a = ThreeFrames(), b = TwoFrames();
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 3u);
  const std::string textA = Joined(a), textB = Joined(b);
  std::string out = Run("pick " + std::to_string(a[1]) + " " + std::to_string(b[0]) + "\ngroup\n");
  const ObjectNumber group = std::stoi(out.substr(out.find('#') + 1));
  // The first grouped frame's chain is in the group's +42, the other chain in a copy group the
  // grouping's step keeps.
  const int16_t own = host_->Header(group)->wrapLink;
  ASSERT_GT(own, 0);
  EXPECT_EQ(Sorted(Selves(own)), Sorted(a)) << "the whole first chain, holder included";
  const std::vector<int16_t> kept = StepSnapshotsOf(b[0]);
  ASSERT_EQ(kept.size(), 1u) << "the second chain is copied too";
  EXPECT_EQ(Sorted(Selves(kept[0])), Sorted(b));
  auto check = [&](const std::string& when, int16_t parent) {
    EXPECT_EQ(ChainOf(a[0]), a) << when;
    EXPECT_EQ(ChainOf(b[0]), b) << when;
    EXPECT_EQ(Joined(a), textA) << when;
    EXPECT_EQ(Joined(b), textB) << when;
    EXPECT_EQ(+host_->Header(a[1])->parent, parent) << when;
    EXPECT_EQ(+host_->Header(b[0])->parent, parent) << when;
    EXPECT_EQ(+host_->Header(b[0])->attachedObject2, b[2]) << when << ": the second chain's holder";
    ExpectSoundDocument(when);
  };
  check("grouped", static_cast<int16_t>(group));
  for (int round = 0; round < 2; ++round) {
    Run("undo\n");
    check("undone " + std::to_string(round), 0);
    Run("undo\n");
    check("redone " + std::to_string(round), static_cast<int16_t>(group));
  }
  Run("pick " + std::to_string(group) + "\nungroup\n");
  check("ungrouped", 0);
  EXPECT_TRUE(StepSnapshotsOf(b[0]).empty()) << "the grouping's copies went with its step";
  Run("undo\n");
  check("ungroup undone", static_cast<int16_t>(group));
  // The chains still flow: what the first frame of each no longer holds runs on.
  Run("text open " + std::to_string(b[0]) + "\ntext type \"\\nmore\"\ntext end\n");
  EXPECT_EQ(Chars(b[1]).substr(0, 5), "\rmore");
  EXPECT_EQ(Joined(a), textA);
  Render(460, 420, "grouped");
}

TEST_F(ChainOpsTest, DuplicatingAFrameKeepsItsWholeChainForUndo) {
  const std::vector<ObjectNumber> a = ThreeFrames();
  ASSERT_EQ(a.size(), 4u);
  const std::string all = Joined(a);
  std::string out = Run("view 2 15 10\npick " + std::to_string(a[1]) + "\nduplicate\n");
  const ObjectNumber copy = std::stoi(out.substr(out.find('#') + 1));
  EXPECT_FALSE(HasLinkBit(copy)) << "the copy is a free text";
  const std::vector<int16_t> kept = StepSnapshotsOf(a[1]);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(Sorted(Selves(kept[0])), Sorted(a)) << "the whole chain the original belongs to";
  for (int round = 0; round < 2; ++round) {
    Run("undo\n");
    EXPECT_EQ(HostGetObjectLayer(static_cast<int16_t>(copy)), -1) << round;
    EXPECT_EQ(ChainOf(a[0]), a) << "undone " << round;
    EXPECT_EQ(Joined(a), all) << round;
    ExpectSoundDocument("undone");
    Run("undo\n");
    EXPECT_EQ(HostGetObjectLayer(static_cast<int16_t>(copy)), 0) << round;
    EXPECT_EQ(ChainOf(a[0]), a) << "redone " << round;
    EXPECT_EQ(Chars(copy), Chars(a[1])) << round;
    ExpectSoundDocument("redone");
  }
  // The next step forgets the duplicate's copies.
  Run("pick " + std::to_string(copy) + "\ndelete\n");
  EXPECT_EQ(HostGetObjectHeader(kept[0]), nullptr);
  ExpectSoundDocument("forgotten");
}

TEST_F(ChainOpsTest, PickingTheLastFramesRefreshesTheHandleOfTheFrameBefore) {
  const std::vector<ObjectNumber> a = ThreeFrames();
  ASSERT_EQ(a.size(), 4u);
  Run("view 1.5 10 5\n");
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  ASSERT_NE(drawing, HWND{0});
  // The drawing's own area is its child 1 where there is one.
  if (HWND child = GetDlgItem(drawing, 1)) drawing = child;
  // The strip: the 8 pixels above the bottom edge of the frame before, at the view's scale.
  const LongRect before = Bounds(a[1]);
  RECT want{};
  HostDocRectToWindow(&before, &want);
  struct Case {
    const char* what;
    std::vector<ObjectNumber> picked;
    bool refreshed;
  } cases[] = {{"the last visible frame", {a[2]}, true}, {"a middle frame", {a[1]}, false}};
  for (const Case& c : cases) {
    Run("pick none\n");
    ValidateRect(drawing, nullptr);
    std::string line = "pick";
    for (ObjectNumber n : c.picked) line += " " + std::to_string(n);
    Run(line + "\n");
    RECT r{};
    const bool any = GetUpdateRect(drawing, &r, FALSE);

    const bool covers = any && r.bottom >= want.bottom && r.top >= want.bottom - 10 && r.top <= want.bottom - 6;
    EXPECT_EQ(covers, c.refreshed) << c.what << ": update " << r.left << "," << r.top << "," << r.right << "," << r.bottom
                                   << " frame bottom " << want.bottom;
  }
}

TEST_F(ChainOpsTest, TypingIntoAChainAfterAnOperationOnItLosesNothingToItsUndo) {
  // The operation's undo would exchange the frames with copies made before the typing.
  struct Case {
    const char* what;
    const char* command;
  } cases[] = {{"delete", "delete"}, {"group", "group"}, {"duplicate", "duplicate"}};
  for (const Case& c : cases) {
    Run("document\nview 1.5 10 5\n");
    const std::vector<ObjectNumber> a = ThreeFrames();
    ASSERT_EQ(a.size(), 4u) << c.what;
    Run("pick " + std::to_string(a[1]) + "\n" + c.command + "\n");
    Run("text open " + std::to_string(a[0]) + "\ntext select 0 0\ntext type \"typed \"\ntext end\n");
    ASSERT_EQ(Chars(a[0]).substr(0, 6), "typed ") << c.what;
    std::string out, error;
    TryRun("undo\n", &out, &error);
    EXPECT_EQ(Chars(a[0]).substr(0, 6), "typed ") << c.what << ": what was typed stays";
    EXPECT_EQ(Link(a[0]).prev, 0) << c.what;
    ExpectSoundDocument(c.what);
  }
}

TEST_F(ChainOpsTest, VerticalTextRunsDownItsFramesWithTheHandleOnTheLeftEdge) {
  // A host that offers vertical text: the Type Specifications show their Vertical box.
  HostSetValueByte(HV_301, 1);
  Run("view 1.5 10 5\n");
  const ObjectNumber t = Number(Run("text new 20 20 200 30\ntext type \"" + std::string(kLines) + "\"\ntext end\n"));
  const std::string all = Chars(t);
  Run("pick " + std::to_string(t) + "\n");
  std::string error;
  ASSERT_TRUE(dxwin::ScriptLoad("click 39\nclick 35\n", &error)) << error;
  ASSERT_TRUE(host_->ChooseMenuCommand("Type...", &error)) << error;
  TextLayoutInfo info;
  ASSERT_EQ(HostGetTextLayout(static_cast<int16_t>(t), &info), 0);
  EXPECT_TRUE(info.flags & TER_VERTICAL) << "the layout says vertical";
  // Made narrower than its columns, the frame keeps its width and the rest goes to a holder.
  Run("size 150 20 200 200\n");
  std::vector<ObjectNumber> chain = ChainOf(t);
  ASSERT_EQ(chain.size(), 2u) << "the frame and its holder";
  EXPECT_EQ(Whole(t), Text(LTRB(150, 20, 200, 200)));
  EXPECT_NE(Chars(chain[1]), "") << "the overflow is hidden in the holder";
  EXPECT_EQ(Chars(t) + Chars(chain[1]), all);
  EXPECT_EQ(Link(t).extent, 50) << "the extent is the width";
  // The link handle: the strip right of the left edge, its box three quarters of the way down.
  const int boxY = 20 + (200 - 20) * 3 / 4;
  auto window = [](int x, int y) {
    LongRect r{y << 16, x << 16, y << 16, x << 16};
    RECT w{};
    HostDocRectToWindow(&r, &w);
    return static_cast<uint32_t>(static_cast<uint16_t>(w.left)) | (static_cast<uint32_t>(static_cast<uint16_t>(w.top)) << 16);
  };
  EXPECT_EQ(Send(tool_, TM_NOTIFY_153, t, window(152, boxY)), 1) << "on the box";
  Call(HostSelectTool.kNumber, {1, 0});
  EXPECT_EQ(Send(tool_, TM_NOTIFY_153, t, window(175, 197)), 0) << "the bottom edge has no handle";
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  Render(420, 320, "vertical");
  LongRect b = Bounds(t);
  RECT fw{};
  HostDocRectToWindow(&b, &fw);
  const std::string edge = "MoveToEx(" + std::to_string(fw.left + 8) + ", " + std::to_string(fw.top) + ")";
  int arcs = 0;
  bool line = false;
  for (const dxwin::GdiCall& c : dxwin::GdiCalls()) {
    arcs += c.name == "Arc";
    line = line || c.text == edge;
  }
  dxwin::RecordGdiCalls(false);
  EXPECT_EQ(arcs, 1);
  EXPECT_TRUE(line) << "the handle's line runs down 8 pixels right of the left edge: " << edge;
  // A frame dragged out of the handle is vertical too and takes what followed.
  Run("grab 153 " + std::to_string(boxY) + " 153 " + std::to_string(boxY) + "\ndraw 60 20 120 200\n");
  chain = ChainOf(t);
  ASSERT_EQ(chain.size(), 3u);
  ASSERT_EQ(HostGetTextLayout(static_cast<int16_t>(chain[1]), &info), 0);
  EXPECT_TRUE(info.flags & TER_VERTICAL) << "the new frame";
  EXPECT_EQ(Link(chain[1]).extent, 60) << "its width";
  EXPECT_EQ(Whole(chain[1]), Text(LTRB(60, 20, 120, 200))) << "the frame as dragged";
  EXPECT_EQ(Joined(chain), all);
  EXPECT_NE(Chars(chain[1]), "");
  ExpectSoundDocument("vertical");
  Render(420, 320, "vertical-two");
  HostSetValueByte(HV_301, 0);
}

TEST_F(ChainOpsTest, GroupDuplicateAndUngroupOfChainsUnderFailures) {
  // The objects are numbered the same on every fresh host: the setup is the script that made them.
  std::string setup = "text new 20 20 200 30\ntext type \"" + std::string(kLinesLong) + "\"\ntext end\n";
  const ObjectNumber f1 = Number(Run(setup));
  auto step = [&](const std::string& line) {
    setup += line;
    Run(line);
  };
  step("pick " + std::to_string(f1) + "\nsize 20 20 200 50\n");
  step("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  step("grab " + HandleAt(ChainOf(f1)[1]) + " " + HandleAt(ChainOf(f1)[1]) + "\ndraw 20 140 200 170\n");
  const std::vector<ObjectNumber> a = ChainOf(f1);
  ASSERT_EQ(a.size(), 4u);
  std::string second = "text new 220 20 400 30\ntext type \"" + std::string(kLines) + "\"\ntext end\n";
  const ObjectNumber g1 = Number(Run(second));
  setup += second;
  step("pick " + std::to_string(g1) + "\nsize 220 20 400 50\n");
  step("grab " + HandleAt(g1) + " " + HandleAt(g1) + "\ndraw 220 80 400 110\n");
  ASSERT_EQ(ChainOf(g1).size(), 3u);
  const std::string both = "pick " + std::to_string(a[1]) + " " + std::to_string(g1) + "\n";
  dxtest::SweepOptions options;
  SweepFailures({{"group", setup + both, "group\n"},
                 {"duplicate", setup + both, "duplicate\n"},
                 {"ungroup", setup + both + "group\n", "ungroup\n"}},
                options);
}

}  // namespace


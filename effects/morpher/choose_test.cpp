// Point to Point through the host: the user picks a handle on each outline with scripted presses
// at a zoomed, scrolled view, and the blend runs from the picked points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "morpher.h"
#include "windows.h"

namespace {

using namespace dxtest;

// The view of every case: zoom 2 with the document point (-10, -5) at the window's corner.
constexpr int kZoom = 2, kScrollX = -10, kScrollY = -5;
int WinX(int x) { return kZoom * (x - kScrollX); }
int WinY(int y) { return kZoom * (y - kScrollY); }

std::string Click(int x, int y) {
  const std::string at = std::to_string(WinX(x)) + " " + std::to_string(WinY(y));
  return "move " + at + "\npress " + at + "\nrelease " + at + "\n";
}

class ChoosePointTest : public ToolKit<morpher::kSignature> {
 protected:
  // Each case of a table on a fresh host.
  void Restart() {
    host_->Shutdown();
    host_.reset();
    StartHost();
    tool_ = ToolIndex(morpher::kSignature);
  }
  // Two squares side by side (or the line and the square), selected, at the test's view.
  void Setup(const std::string& first) {
    Run("view 2 -10 -5\n" + first +
        "polygon 100 0 140 0 140 40 100 40 100 0\n"
        "pick all\n");
  }
  // One shape halfway, Point to Point on; `user` is what the user does once the dialog closed.
  void BlendWith(const std::string& user) {
    Run("type 104 \"1\"\ncheck 107 1\nclick 1\n" + user + "choose \"Blend\"\n");
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
  HWND DrawWindow() { return static_cast<HWND>(HostGetDrawWindow838()); }
};

constexpr const char* kSquare = "polygon 0 0 40 0 40 40 0 40 0 0\n";

// Each pick turns its own list, whichever object is picked first; the shape halfway starts
// halfway between the two picked corners.
TEST_F(ChoosePointTest, EachPickTurnsItsOwnOutline) {
  struct Case {
    const char* name;
    std::vector<LongPt> picks;  // document points clicked, in order
    LongPt first;               // the halfway shape's first point
  };
  const std::vector<Case> cases{
      {"the second object first", {XY(140, 0), XY(0, 40)}, XY(70, 20)},
      {"the first object first", {XY(40, 0), XY(100, 40)}, XY(70, 20)},
      {"both at their own first points", {XY(0, 0), XY(100, 0)}, XY(50, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Setup(kSquare);
    std::string user;
    for (const LongPt& p : c.picks) user += Click(static_cast<int>(p.h >> 16), static_cast<int>(p.v >> 16));
    BlendWith(user);
    const std::vector<ObjectNumber> layer = host_->LayerObjects();
    ASSERT_EQ(layer.size(), 3u);
    const std::vector<LongPt> mid = PathPoints(layer[1]);
    ASSERT_EQ(mid.size(), 5u);
    EXPECT_EQ(mid.front(), c.first);
    EXPECT_EQ(mid.back(), c.first) << "still closed";
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(GetCapture(), 0);
  }
}

// The two corners picked crosswise give a diamond halfway: the turned blend on the screen.
TEST_F(ChoosePointTest, ATurnedBlendShowsAtTheView) {
  Setup(kSquare);
  BlendWith(Click(0, 0) + Click(140, 0));
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_EQ(layer.size(), 3u);
  EXPECT_EQ(PathPoints(layer[1]),
            (std::vector<LongPt>{XY(70, 0), XY(90, 20), XY(70, 40), XY(50, 20), XY(70, 0)}));
  const Image image = Render(360, 120);
  EXPECT_GT(image.InkIn(WinX(70) - 3, WinY(0) - 3, WinX(70) + 4, WinY(0) + 4), 0) << "the diamond's top";
  EXPECT_GT(image.InkIn(WinX(90) - 3, WinY(20) - 3, WinX(90) + 4, WinY(20) + 4), 0) << "its right corner";
  EXPECT_EQ(image.InkIn(WinX(52), WinY(2), WinX(60), WinY(10)), 0) << "no square's corner halfway";
}

// The gallery's scene (a turned blend and a tinted group) against its reference picture: at
// most 0.2 % of the pixels may differ.
TEST_F(ChoosePointTest, TheGalleryScenePaintsItsReferencePicture) {
  RunFile(std::string(DX_SOURCE_DIR) + "/examples/gallery/blend_points.dxs");
  const Image image = Render(480, 360);
  const Image reference = LoadPng(std::string(DX_TEST_DATA_DIR) + "/blend_points_reference.png");
  ASSERT_EQ(reference.width(), image.width());
  ASSERT_EQ(reference.height(), image.height());
  EXPECT_LE(dxwin::CountDifferingPixels(reference.picture, image.picture, 0), 480 * 360 / 500) << image.path;
  EXPECT_GT(image.Ink(), 20000) << "the tinted squares are filled";
}

// A Point to Point blend and a miss under every failure the host can give: the blend is made
// whole or not at all. (Undo is not checked for the blend that completed: when its undo block
// cannot be stored the blend keeps its result and says so, a rule of the blend as a whole.)
TEST_F(ChoosePointTest, NoFailureHalfDoesAPointToPointBlend) {
  const std::string setup = std::string("view 2 -10 -5\n") + kSquare +
                            "polygon 100 0 140 0 140 40 100 40 100 0\npick all\n";
  const std::string dialog = "type 104 \"1\"\ncheck 107 1\nclick 1\n";
  SweepOptions noUndo;
  noUndo.checkUndo = false;
  SweepFailures({{"two corners picked", setup, dialog + Click(140, 0) + Click(0, 40) + "choose \"Blend\"\n"}}, noUndo);
  SweepFailures(
      {{.name = "a miss", .setup = setup, .command = dialog + Click(20, 20) + "choose \"Blend\"\n", .undoable = false}});
}

// What ends the mode without a blend: a click beside every handle (message 603), a second
// click on the outline already picked, Escape, and a script that runs out. The handles are
// marked while the mode runs and the window is as before once it ends.
TEST_F(ChoosePointTest, AMissOrGivingUpMakesNothingAndRestoresTheWindow) {
  struct Case {
    const char* name;
    const char* first;
    std::string user;
    bool message;
  };
  const std::vector<Case> cases{
      {"a click beside every handle", kSquare, Click(20, 20), true},
      {"the same outline twice", kSquare, Click(140, 0) + Click(100, 40), true},
      {"the middle of an open line", "polygon 0 0 40 40\n", Click(20, 20), true},
      {"Escape", kSquare, "move 30 30\nkey ESC\n", false},
      {"nothing more from the user", kSquare, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Setup(c.first);
    const std::string before = DrawingBytes();
    hostapp::SetView(*host_, hostapp::GetView(*host_));  // the window painted afresh, as the user sees it
    const dxwin::Picture screen = dxwin::WindowPicture(DrawWindow());
    int marked = -1;
    hostapp::SetTrackingPollHook(*host_, [&] {
      if (marked >= 0) return;
      const dxwin::Picture now = dxwin::WindowPicture(DrawWindow());
      marked = dxwin::CountDifferingPixels(screen, now, 0);
    });
    BlendWith(c.user);
    hostapp::SetTrackingPollHook(*host_, nullptr);
    EXPECT_EQ(DrawingBytes(), before);
    const std::vector<std::string> messages = Messages();
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("Click in the selection handles"), std::string::npos) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty());
    }
    EXPECT_GT(marked, 0) << "the handles are shown while the user picks";
    EXPECT_EQ(dxwin::CountDifferingPixels(screen, dxwin::WindowPicture(DrawWindow()), 0), 0)
        << "marks and label taken away";
    EXPECT_EQ(GetCapture(), 0);
  }
}

// An open line against a square: its two ends are its only handles, and picking its last point
// turns it end for end.
TEST_F(ChoosePointTest, PickingAnOpenLinesEndReversesIt) {
  Setup("polygon 0 0 40 40\n");
  BlendWith(Click(40, 40) + Click(100, 0));
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_EQ(layer.size(), 3u);
  const std::vector<LongPt> mid = PathPoints(layer[1]);
  ASSERT_FALSE(mid.empty());
  EXPECT_EQ(mid.front(), XY(70, 20)) << "from the line's end and the square's first corner";
}

}  // namespace

// The point-rotate tool through the host: the drag threshold and its message, the whole-degree
// rounding, the angle of a drag, the copy made with the mode modifier, and the refusals.
#include <gtest/gtest.h>

#include "dxwin/script.h"
#include "hostapp/testing/kit.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/edittools.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

using dxtest::U;

constexpr char kSelectFirst[] = "Select the objects or curve\nanchors you wish to rotate";
constexpr char kDragFromCentre[] = "Click on the center of rotation\nand drag without releasing the mouse";

// Answers every service as the host does, except that every object is locked.
intptr_t LockedDispatch(int service, const intptr_t* args, int count) {
  if (service == HostIsObjectLocked.kNumber) return 1;
  return hostapp::Host::Dispatcher()(service, args, count);
}

class PivoterTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    hostapp::ClearEditToolsRecord(*host_);
    tool_ = ToolIndex(FourCC("PtRt"));
    box_ = host_->CreateObject(OBJ_RECT, LongRect{U(100), U(100), U(110), U(110)});
  }
  // The user presses at window point (x, y) with the tool and the script goes on from there:
  // the host's gesture, which sends TM_EDIT_MOUSE_DOWN with the press in window pixels. With a
  // dispatcher of the test's (the host never locks an object), the tool's entry is called with
  // it directly, after the same press.
  int32_t Press(int x, int y, const std::string& rest, HostDispatchProc dispatch = nullptr) {
    std::string error;
    EXPECT_TRUE(dxwin::ScriptLoad(prefix_ + "press " + std::to_string(x) + " " + std::to_string(y) + "\n" + rest, &error)) << error;
    if (dispatch == nullptr) {
      hostapp::GestureResult result;
      EXPECT_TRUE(hostapp::PressWithTool(*host_, tool_, &result, &error)) << error;
      EXPECT_TRUE(result.edit);
      return result.reply;
    }
    const HWND window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
    while (dxwin::ScriptRemaining() > 0 && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) dxwin::PollInput();
    SetCapture(window);
    ToolEvent event{};
    event.x = static_cast<int16_t>(x);
    event.y = static_cast<int16_t>(y);
    int32_t reply = 0;
    const HINSTANCE module = LoadLibrary(host_->Tool(tool_).file.c_str());
    const auto entry = reinterpret_cast<ToolEntryProc>(GetProcAddress(module, "_toolmain"));
    ToolParams* pb = host_->Params(tool_);
    pb->hostDispatch = dispatch;
    pb->msgData = reinterpret_cast<intptr_t>(&event);
    if (entry != nullptr) entry(TM_EDIT_MOUSE_DOWN, pb, &reply);
    pb->hostDispatch = hostapp::Host::Dispatcher();
    FreeLibrary(module);
    // The rest of the hand's way is still made, so the button is up afterwards.
    while (dxwin::ScriptRemaining() > 0 && dxwin::PollInput()) {
    }
    if (GetCapture() == window) ReleaseCapture();
    return reply;
  }
  std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const auto& box : dxwin::Shown().messageBoxes) out.push_back(box.text);
    return out;
  }
  int tool_ = -1;
  ObjectNumber box_ = 0;
  std::string prefix_;
};

TEST_F(PivoterTest, SpecifiedAnglesRoundToWholeDegrees) {
  // The host's prompt answers clockwise degrees; the tool turns counter-clockwise by whole
  // degrees, halves rounding upward.
  struct Case {
    double specified;
    int degrees;  // 0: nothing turns
  } cases[] = {{-0.5, 1}, {0.5, 0}, {1.5, -1}, {-0.49, 0}, {-30.0, 30}, {-44.51, 45}};
  for (const Case& c : cases) {
    hostapp::ClearEditToolsRecord(*host_);
    host_->Select({box_});
    hostapp::SetSpecifiedAngle(*host_, U(c.specified));
    prefix_ = "keydown SHIFT\n";
    EXPECT_EQ(Press(105, 105, "release\nkeyup SHIFT\n"), 0);
    const auto calls = hostapp::RotationCalls(*host_);
    if (c.degrees == 0) {
      EXPECT_TRUE(calls.empty()) << c.specified;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.specified;
    EXPECT_EQ(calls[0].object, kSelectionObject);
    EXPECT_EQ(calls[0].degrees, c.degrees) << c.specified;
    EXPECT_EQ(calls[0].centre, (LongPt{U(105), U(105)}));
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(PivoterTest, FivePixelsStartTheDrag) {
  host_->Select({box_});
  // Four pixels and back: the drag never started.
  EXPECT_EQ(Press(100, 100, "move 104 96\nrelease\n"), 0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{kDragFromCentre}));
  EXPECT_TRUE(hostapp::RotationCalls(*host_).empty());
  EXPECT_EQ(host_->Bounds(box_), (LongRect{U(100), U(100), U(110), U(110)}));

  // Six pixels to the right start it; the mouse then goes straight above the pivot: a quarter
  // turn counter-clockwise, about the pivot.
  EXPECT_EQ(Press(100, 100, "move 106 100\nmove 106 90\nmove 100 90\nrelease\n"), 0);
  const auto calls = hostapp::RotationCalls(*host_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].degrees, 90);
  EXPECT_EQ(calls[0].centre, (LongPt{U(100), U(100)}));
  EXPECT_EQ(host_->Bounds(box_), (LongRect{U(90), U(100), U(100), U(110)}));
  EXPECT_TRUE(hostapp::FeedbackEmpty(*host_));
  EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(PivoterTest, AHorizontalDragTurnsLikeAnyOther) {
  host_->Select({box_});
  // From the left of the pivot over to its right: half a turn.
  EXPECT_EQ(Press(200, 200, "move 190 200\nmove 190 199\nmove 210 199\nmove 210 200\nrelease\n"), 0);
  const auto calls = hostapp::RotationCalls(*host_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::abs(calls[0].degrees), 180);
  EXPECT_TRUE(hostapp::FeedbackEmpty(*host_));
}

TEST_F(PivoterTest, TheModifierCopiesEvenWhenNothingTurns) {
  host_->Select({box_});
  prefix_ = "keydown CONTROL\n";
  EXPECT_EQ(Press(100, 100, "move 110 100\nmove 120 100\nrelease\nkeyup CONTROL\n"), 0);
  EXPECT_TRUE(hostapp::RotationCalls(*host_).empty());
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 2u);
  const ObjectNumber copy = objects[1];
  EXPECT_NE(copy, box_);
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{copy}));
  EXPECT_EQ(host_->Bounds(copy), host_->Bounds(box_));
}

TEST_F(PivoterTest, RefusesALockedSelectionAndAClickOnNothing) {
  host_->Select({box_});
  EXPECT_EQ(Press(100, 100, "move 120 100\nmove 100 80\nrelease\n", &LockedDispatch), 0);
  EXPECT_TRUE(hostapp::RotationCalls(*host_).empty());
  EXPECT_TRUE(Alerts().empty());  // no message for a locked selection

  host_->Select({});
  EXPECT_EQ(Press(400, 400, "move 420 400\nrelease\n"), 0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{kSelectFirst}));
  EXPECT_TRUE(hostapp::RotationCalls(*host_).empty());

  // A click on an object with nothing selected selects it and turns it.
  EXPECT_EQ(Press(100, 105, "move 94 105\nmove 94 111\nmove 100 111\nrelease\n"), 0);
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{box_}));
  ASSERT_EQ(hostapp::RotationCalls(*host_).size(), 1u);
}

TEST_F(PivoterTest, CursorAndNothingLeaks) {
  EXPECT_EQ(Send(tool_, TM_CURSOR), 0);
  EXPECT_NE(host_->Params(tool_)->toolData, 0u);
  host_->Select({box_});
  Press(100, 100, "move 110 100\nmove 100 90\nrelease\n");
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

}  // namespace

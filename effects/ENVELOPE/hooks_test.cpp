// The hooks that guard the handle object while an envelope is edited: counted installing and
// removing on both sides of Windows 3.10, the messages the drawing window then receives, the
// menu loop's selection-list number and the right button's pop-up of the modes.
#include <cstring>

#include "envelope_fixture.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/outline.h"
#include "dxwin/script.h"
#include "windows.h"

namespace envtest {
namespace {

using namespace envelope;

using SetHookFn = void (*)(const char*, int16_t, uint32_t*, int16_t*);
using SetHookNoCountFn = void (*)(const char*, int16_t, uint32_t*);

class EnvelopeHooksTest : public EnvelopeKit {
 protected:
  void SetUp() override {
    EnvelopeKit::SetUp();
    instance_ = GetModuleHandle("envelope");
    ASSERT_NE(instance_, 0);
    setHook_ = reinterpret_cast<SetHookFn>(GetProcAddress(instance_, "_ForceSetHook"));
    freeHook_ = reinterpret_cast<SetHookFn>(GetProcAddress(instance_, "_ForceFreeHook"));
    freeNoCount_ = reinterpret_cast<SetHookNoCountFn>(GetProcAddress(instance_, "_ForceFreeHookNoCount"));
    ASSERT_TRUE(setHook_ && freeHook_ && freeNoCount_);
    SetActiveWindow(static_cast<HWND>(host().GetValueInt(HV_MAIN_WINDOW)));
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      if (hooks_[i]) freeNoCount_(i == 0 ? kMsgFilterName : kMenuFilterName, i == 0 ? kMessageHookType : kMenuHookType, &hooks_[i]);
    }
    EnvelopeKit::TearDown();
  }
  void Install() {
    setHook_(kMsgFilterName, kMessageHookType, &hooks_[0], &uses_[0]);
    setHook_(kMenuFilterName, kMenuHookType, &hooks_[1], &uses_[1]);
  }
  // A handle object of an envelope in `mode`, dragged once so the tool has it in hand.
  ObjectNumber Handles(int16_t mode) {
    const ObjectNumber t = MakeCurve(RectCurve(LTRB(100, 100, 200, 180)));
    const ObjectNumber q = Build(t, mode);
    const ObjectNumber d = MakeHandleObject(q, mode, kAppliedNew);
    std::string error;
    EXPECT_TRUE(host().DragPoints(d, 9, LongPt{U(100), U(200)}, false, &error)) << error;
    return d;
  }
  int16_t& ListWord() { return *reinterpret_cast<int16_t*>(host().Document() + 190); }
  // What the drawing window receives of a message posted to it.
  UINT Received(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    const HWND window = static_cast<HWND>(host().GetValueInt(HV_DRAW_WINDOW));
    PostMessage(window, message, wParam, lParam);
    MSG got{};
    EXPECT_TRUE(PeekMessage(&got, window, 0, 0, PM_REMOVE));
    return got.message;
  }
  HINSTANCE instance_ = 0;
  SetHookFn setHook_ = nullptr, freeHook_ = nullptr;
  SetHookNoCountFn freeNoCount_ = nullptr;
  uint32_t hooks_[2] = {0, 0};
  int16_t uses_[2] = {0, 0};
};

TEST_F(EnvelopeHooksTest, CountedInstallAndRemovalOnBothVersions) {
  for (uint16_t version : {uint16_t{0x030A}, uint16_t{0x0300}}) {
    SCOPED_TRACE(version);
    hostapp::SetWindowsVersion(host(), version);
    uint32_t hook = 0;
    int16_t count = 0;
    setHook_(kMsgFilterName, kMessageHookType, &hook, &count);
    const uint32_t first = hook;
    EXPECT_NE(first, 0u);
    setHook_(kMsgFilterName, kMessageHookType, &hook, &count);  // counted, not installed again
    EXPECT_EQ(hook, first);
    EXPECT_EQ(count, 2);
    freeHook_(kMsgFilterName, kMessageHookType, &hook, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hook, first);
    freeHook_(kMsgFilterName, kMessageHookType, &hook, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(hook, 0u);
    // A removal with nothing installed leaves the count at 0, and the next install installs.
    freeHook_(kMsgFilterName, kMessageHookType, &hook, &count);
    EXPECT_EQ(count, 0);
    setHook_(kMsgFilterName, kMessageHookType, &hook, &count);
    EXPECT_NE(hook, 0u);
    EXPECT_EQ(count, 1);
    freeHook_(kMsgFilterName, kMessageHookType, &hook, &count);
    // A procedure that is not there installs nothing; only 3.10 and later count by the handle.
    setHook_("NoSuchFilter", kMessageHookType, &hook, &count);
    EXPECT_EQ(hook, 0u);
    EXPECT_EQ(count, version >= 0x030A ? 0 : 1);
  }
}

TEST_F(EnvelopeHooksTest, MessagesSwallowedOnlyWhileTheHandlesAreTheOnlySelection) {
  const ObjectNumber d = Handles(kStraightLine);
  const ObjectNumber other = MakeRect(LTRB(300, 300, 340, 340));
  Install();
  const struct {
    UINT message;
    WPARAM key;
  } swallowed[] = {
      {WM_KEYDOWN, VK_F6}, {WM_KEYUP, VK_F8}, {WM_KEYDOWN, 'D'},        {WM_KEYDOWN, VK_DELETE},
      {WM_KEYUP, VK_LEFT}, {WM_KEYDOWN, VK_DOWN}, {WM_SYSKEYDOWN, VK_DELETE}, {WM_SYSKEYUP, VK_UP},
      {WM_RBUTTONUP, 0},   {WM_RBUTTONDBLCLK, 0},
  };
  for (uint16_t version : {uint16_t{0x030A}, uint16_t{0x0300}}) {
    hostapp::SetWindowsVersion(host(), version);
    for (const std::vector<ObjectNumber>& sel : {std::vector<ObjectNumber>{d}, {d, other}, {other}}) {
      host().Select(sel);
      ListWord() = 1;
      const bool alone = sel.size() == 1 && sel[0] == d;
      for (const auto& c : swallowed) {
        EXPECT_EQ(Received(c.message, c.key), alone ? 0u : c.message)
            << std::hex << c.message << " " << c.key << " version " << version << " selected " << sel.size();
      }
      // Keys of no rule, and Delete while the selection list is another, pass.
      EXPECT_EQ(Received(WM_KEYDOWN, 'A'), static_cast<UINT>(WM_KEYDOWN));
      ListWord() = 97;
      EXPECT_EQ(Received(WM_KEYDOWN, VK_DELETE), static_cast<UINT>(WM_KEYDOWN));
      EXPECT_EQ(Received(WM_KEYDOWN, VK_F7), alone ? 0u : static_cast<UINT>(WM_KEYDOWN));
      EXPECT_EQ(ListWord(), 97);  // the test of the selection puts the number back
    }
  }
  // Before 3.10 the right button is swallowed and no menu is shown.
  hostapp::SetWindowsVersion(host(), 0x0300);
  host().Select({d});
  ListWord() = 1;
  const size_t menus = dxwin::Shown().menus.size();
  EXPECT_EQ(Received(WM_RBUTTONDOWN, 0), 0u);
  EXPECT_EQ(dxwin::Shown().menus.size(), menus);
}

// The pop-up puts the hooks back into the tool's own slots: once it has run (Escape, nothing
// changed) the right button reaches it through the drawing window.
TEST_F(EnvelopeHooksTest, RightClickPopUpStoresTheModeEscapeNothing) {
  const ObjectNumber d = Handles(kStraightLine);
  host().Select({d});
  ListWord() = 1;
  RecordView rv;
  ASSERT_TRUE(ReadRecord(d, &rv));
  const int16_t q = rv.envelope;
  auto trailerMode = [&] {
    const std::vector<uint8_t> data = host().ObjectData(q);
    int16_t mode = 0;
    std::memcpy(&mode, data.data() + data.size() - 2, 2);
    return mode;
  };
  auto popUp = reinterpret_cast<void (*)(int32_t)>(GetProcAddress(instance_, "_EnvelopePopUpMenu"));
  ASSERT_NE(popUp, nullptr);
  QueueUser("menu 0");  // Escape
  popUp(0);
  EXPECT_EQ(rv.record->mode, kStraightLine);
  EXPECT_EQ(trailerMode(), kStraightLine);
  QueueUser("menu 212");
  EXPECT_EQ(Received(WM_RBUTTONDOWN, 0), 0u);
  ASSERT_FALSE(dxwin::Shown().menus.empty());
  const auto& shown = dxwin::Shown().menus.back();
  ASSERT_EQ(shown.items.size(), 4u);
  EXPECT_EQ(shown.items[0], "&Straight Line=210");
  EXPECT_EQ(shown.items[3], "&Bezier Mode=213");
  EXPECT_EQ(rv.record->mode, kTwoCusps);
  EXPECT_EQ(trailerMode(), kTwoCusps);
  // Both hooks are back: the keys are still guarded.
  EXPECT_EQ(Received(WM_KEYDOWN, VK_F6), 0u);
}

TEST_F(EnvelopeHooksTest, MenuLoopSwitchesTheSelectionListNumber) {
  const ObjectNumber d = Handles(kStraightLine);
  Install();
  host().Select({d});
  ListWord() = 1;
  MSG m{static_cast<HWND>(host().GetValueInt(HV_MAIN_WINDOW)), WM_MENUSELECT, 3, MAKELONG(0, 7), 0, {}};
  CallMsgFilter(&m, MSGF_MENU);
  EXPECT_EQ(ListWord(), 97);
  m.lParam = MAKELONG(0xFFFF, 0);
  CallMsgFilter(&m, MSGF_MENU);
  EXPECT_EQ(ListWord(), 1);
  ListWord() = 97;
  m = MSG{m.hwnd, WM_KEYDOWN, VK_F1, 0, 0, {}};
  CallMsgFilter(&m, MSGF_MENU);
  EXPECT_EQ(ListWord(), 1);
}

TEST_F(EnvelopeHooksTest, ClosedDocumentPassesEveryMessageUntouched) {
  const ObjectNumber d = Handles(kStraightLine);
  Install();
  host().Select({d});
  ListWord() = 1;
  host().CloseDocument();
  EXPECT_EQ(Received(WM_KEYDOWN, VK_F6), static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(Received(WM_RBUTTONUP, 0), static_cast<UINT>(WM_RBUTTONUP));
  MSG m{static_cast<HWND>(host().GetValueInt(HV_MAIN_WINDOW)), WM_MENUSELECT, 3, MAKELONG(0, 7), 0, {}};
  CallMsgFilter(&m, MSGF_MENU);
}

}  // namespace
}  // namespace envtest

namespace envtest {
namespace {

// Left clicks with a modifier: Alt or Control always swallowed, Shift only outside Bezier Mode.
TEST_F(EnvelopeHooksTest, ModifiedClicksByMode) {
  const struct {
    int16_t mode;
    int key;
    bool swallowed;
  } cases[] = {
      {kStraightLine, VK_SHIFT, true}, {kBezierMode, VK_SHIFT, false}, {kBezierMode, VK_CONTROL, true},
      {kTwoCusps, VK_MENU, true},      {kBezierMode, 0, false},
  };
  Install();
  for (const auto& c : cases) {
    const ObjectNumber d = Handles(c.mode);
    host().Select({d});
    ListWord() = 1;
    if (c.key) {
      QueueUser("keydown " + std::to_string(c.key));
      MSG drop{};
      while (PeekMessage(&drop, 0, 0, 0, PM_REMOVE)) {
      }
    }
    ASSERT_EQ(GetAsyncKeyState(c.key ? c.key : VK_SHIFT) != 0, c.key != 0);
    for (UINT click : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) {
      EXPECT_EQ(Received(click, 0), c.swallowed ? 0u : click) << c.mode << " " << c.key << " " << std::hex << click;
    }
    if (c.key) {
      QueueUser("keyup " + std::to_string(c.key));
      MSG drop{};
      while (PeekMessage(&drop, 0, 0, 0, PM_REMOVE)) {
      }
    }
  }
}

}  // namespace
}  // namespace envtest

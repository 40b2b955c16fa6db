// Windows, messages, the queue under the scripted user, hooks, timers, subclassing, the
// clipboard and the text form of scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/pen.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

// Filled by LogProc and emptied in SetUp, so a count taken in a test covers that test's messages
// alone.
std::vector<MSG> g_log;

// Keeps a copy of mouse, key-down, character, timer and WM_USER messages, then passes each message
// on to DefWindowProc. The time is stored as 0 and the point as (0, 0), so tests can compare just
// the window, message and two parameters.
LRESULT LogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) g_log.push_back(MSG{h, msg, wParam, lParam, 0, {}});
  if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_TIMER || msg == WM_USER)
    g_log.push_back(MSG{h, msg, wParam, lParam, 0, {}});
  return DefWindowProc(h, msg, wParam, lParam);
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dxwin::ResetUser();
    dxwin::ResetGdi();
    g_log.clear();
    // The static initializer registers the class once per process. A second registration would
    // return FALSE, because RegisterClass refuses a name that is already taken by a class that is
    // not built in. Later tests therefore need the class to outlive ResetUser, since CreateWindow
    // returns 0 for an unknown class.
    static bool once = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = LogProc;
      // Eight extra bytes give room for a long at index 0 to 4 and a word at index 0 to 6.
      // WindowWordsAndSubclassing counts on this size.
      wc.cbWndExtra = 8;
      wc.hbrBackground = COLOR_WINDOW + 1;
      wc.lpszClassName = "DxTestWindow";
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(once);
    // A drawing window at (100, 80) of the screen with a 300 x 200 client area.
    main_ = CreateWindow("DxTestWindow", "Drawing", WS_POPUP | WS_VISIBLE, 100, 80, 300, 200, 0, 0,
                         0, nullptr);
    ASSERT_NE(main_, 0);
  }
  void TearDown() override { dxwin::ResetUser(); }
  void Load(const char* text) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(text, &error)) << error;
  }
  // The next message that is not a paint (paints are dispatched on the way).
  static BOOL Next(MSG* m) {
    // The result is GetMessage's own, so FALSE means WM_QUIT was fetched. Paints are dispatched
    // here because a paint left undone would be offered again and would disturb the expected order
    // of input.
    for (;;) {
      BOOL more = GetMessage(m, 0, 0, 0);
      if (m->message != WM_PAINT) return more;
      DispatchMessage(m);
    }
  }
  HWND main_ = 0;
};

TEST_F(UserTest, GeometryAndCoordinates) {
  RECT r;
  GetWindowRect(main_, &r);
  EXPECT_EQ(r.left, 100);
  // 80 for the top plus 200 for the height.
  EXPECT_EQ(r.bottom, 280);
  HWND child = CreateWindow("DxTestWindow", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 50, 40,
                            main_, HMENU(7), 0, nullptr);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 48);  // one-pixel border on each side
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // The parent has no frame, so its client area starts at (100, 80). Adding the child's position
  // and its one-pixel border gives 100 + 10 + 1 = 111 and 80 + 20 + 1 = 101.
  EXPECT_EQ(p.x, 111);
  EXPECT_EQ(p.y, 101);
  ScreenToClient(main_, &p);
  EXPECT_EQ(p.x, 11);
  // The child covers 110 to 159 across and 100 to 139 down on the screen, so this point is inside
  // it, while the next one lies only on the parent.
  EXPECT_EQ(WindowFromPoint(POINT{120, 110}), child);
  EXPECT_EQ(WindowFromPoint(POINT{300, 250}), main_);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), 0);
  // For a child window the menu argument of CreateWindow carries the control's number.
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetParent(child), main_);
  MoveWindow(child, -100, -100, 50, 40, TRUE);  // moved away: no longer under the point
  EXPECT_EQ(WindowFromPoint(POINT{120, 110}), main_);
  ShowWindow(main_, SW_HIDE);
  // Hiding a top-level window takes its whole tree out of the search.
  EXPECT_EQ(WindowFromPoint(POINT{300, 250}), 0);
}

TEST_F(UserTest, WindowWordsAndSubclassing) {
  // The long fills bytes 0 to 3 and the word bytes 4 and 5, so neither write may disturb the
  // other. Reading a long at index 6 would need bytes up to 9 of only 8, and answers 0.
  SetWindowLong(main_, 0, 0x12345678);
  SetWindowWord(main_, 4, 0xBEEF);
  EXPECT_EQ(GetWindowLong(main_, 0), 0x12345678);
  EXPECT_EQ(GetWindowWord(main_, 4), 0xBEEF);
  EXPECT_EQ(GetWindowLong(main_, 6), 0);  // past the window's extra bytes
  // These are static because a lambda can become a plain WNDPROC only when it captures nothing.
  // The unary plus below forces that conversion.
  static WNDPROC previous = nullptr;
  static int seen = 0;
  auto sub = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) {
      ++seen;
      return 99;
    }
    return CallWindowProc(previous, h, m, w, l);
  };
  // SetWindowLong hands back the procedure it replaced. The subclass passes on to it what it
  // doesn't handle itself, so it has to be kept until the old procedure is put back.
  previous = reinterpret_cast<WNDPROC>(SetWindowLong(main_, GWL_WNDPROC, LONG_PTR(+sub)));
  EXPECT_EQ(previous, LogProc);
  EXPECT_EQ(SendMessage(main_, WM_USER, 0, 0), 99);
  SetWindowLong(main_, GWL_WNDPROC, LONG_PTR(previous));
  SendMessage(main_, WM_USER, 0, 0);
  EXPECT_EQ(seen, 1);
  // The first WM_USER was answered with 99 by the subclass and did not reach LogProc; the second,
  // sent after the old procedure was restored, did.
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(UserTest, PressDragReleaseBecomeMessagesAndKeyState) {
  // Script coordinates count from this window's client area. A press at 40 therefore arrives as 40
  // in lParam and puts the cursor at 100 + 40 = 140 on the screen.
  dxwin::SetMouseReferenceWindow(main_);
  Load("press 40 50 shift\ndrag 90 120\nrelease");
  MSG m;
  ASSERT_TRUE(Next(&m));
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  EXPECT_EQ(m.hwnd, main_);
  EXPECT_EQ(m.lParam, MAKELPARAM(40, 50));
  EXPECT_EQ(m.wParam, WPARAM(MK_LBUTTON | MK_SHIFT));
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  POINT cur;
  GetCursorPos(&cur);
  EXPECT_EQ(cur.x, 140);
  ASSERT_TRUE(Next(&m));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  // The word shift was written on the press alone, so the move that follows carries just the
  // button.
  EXPECT_EQ(m.wParam, WPARAM(MK_LBUTTON));
  ASSERT_TRUE(Next(&m));
  EXPECT_EQ(m.message, WM_LBUTTONUP);
  // A release without coordinates happens where the last move ended.
  EXPECT_EQ(m.lParam, MAKELPARAM(90, 120));
  EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  EXPECT_FALSE(Next(&m));  // the script is used up: WM_QUIT
}

TEST_F(UserTest, EmptyScriptReleasesTheCaptureWithinBoundedPolls) {
  dxwin::SetMouseReferenceWindow(main_);
  Load("press 30 30\nmove 60 70");
  SetCapture(main_);
  int polls = 0;
  MSG m;
  bool released = false;
  // The bound of 50 keeps a capture that is not let go from hanging the test. A poll that yields
  // no message still counts.
  while (polls < 50 && !released) {
    ++polls;
    if (!Next(&m)) continue;
    if (m.message == WM_LBUTTONUP) {
      released = true;
      EXPECT_EQ(m.hwnd, main_);
      EXPECT_EQ(m.lParam, MAKELPARAM(60, 70));  // the last position
    }
  }
  EXPECT_TRUE(released);
  // The press, the move and the release take three polls, which leaves one to spare.
  EXPECT_LE(polls, 4);
  ReleaseCapture();
}

TEST_F(UserTest, PollInputTakesOneActionAKeysGoWithAPress) {
  dxwin::SetMouseReferenceWindow(main_);
  Load("keydown CONTROL\npress 10 10\nkeyup CONTROL\nmove 20 20\n");
  EXPECT_TRUE(dxwin::PollInput());  // Ctrl and the press together: the gesture starts with Ctrl
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
  EXPECT_TRUE(dxwin::PollInput());  // letting go of Ctrl is a pass of its own
  EXPECT_FALSE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
  POINT p;
  GetCursorPos(&p);
  // The keyup pass did not move the pointer: it is still at the press, 100 + 10. The next pass
  // brings it to 100 + 20.
  EXPECT_EQ(p.x, 110);
  EXPECT_TRUE(dxwin::PollInput());
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 120);
  EXPECT_TRUE(dxwin::PollInput());  // used up with the button held: the person lets go
  EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  EXPECT_FALSE(dxwin::PollInput());
}

TEST_F(UserTest, PeekMessageRangesAndNoRemove) {
  PostMessage(main_, WM_USER, 1, 0);
  PostMessage(main_, WM_KEYDOWN, 'A', 0);
  PostMessage(main_, WM_MOUSEMOVE, 0, 0);
  MSG m;
  // PM_NOREMOVE leaves the message in the queue, so the same peek with PM_REMOVE finds it again,
  // and a third finds nothing.
  ASSERT_TRUE(PeekMessage(&m, main_, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE | PM_NOYIELD));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  ASSERT_TRUE(PeekMessage(&m, main_, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, main_, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, main_, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(m.wParam, WPARAM('A'));
  // WM_USER was posted first but lay outside both ranges. Filtered peeks take later messages past
  // it without losing it.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER));
}

TEST_F(UserTest, KeysAreTranslatedAndRepeatIsMarked) {
  SetFocus(main_);
  // F6 goes down twice with no keyup between, which is how a held key repeats. Shift is down
  // around A, so the translated character is a capital.
  Load("keydown SHIFT\nkey A\nkeyup SHIFT\nkeydown F6\nkeydown F6");
  MSG m;
  std::string chars;
  std::vector<LPARAM> f6;
  while (Next(&m)) {
    TranslateMessage(&m);
    if (m.message == WM_CHAR) chars += char(m.wParam);
    if (m.message == WM_KEYDOWN && m.wParam == VK_F6) f6.push_back(m.lParam);
    DispatchMessage(&m);
  }
  EXPECT_EQ(chars, "A");
  ASSERT_EQ(f6.size(), 2u);
  // Bit 30 of lParam tells whether the key was already down before this message.
  EXPECT_FALSE(f6[0] & (1L << 30));
  EXPECT_TRUE(f6[1] & (1L << 30));  // auto-repeat
}

// With the focus let go on purpose (SetFocus(NULL)) keys reach the active window as system keys,
// which a dialog's message loop hands to the procedure instead of taking them; a window taking
// the focus again gets plain keys.
TEST_F(UserTest, KeysWithNoFocusAreSystemKeysOfTheActiveWindow) {
  SetActiveWindow(main_);
  SetFocus(main_);
  // Letting go on purpose sets a flag that differs from merely having no focus; main_ stays the
  // active window.
  SetFocus(0);
  Load("key RIGHT\nkey PGDN\n");
  std::vector<std::pair<UINT, WPARAM>> downs;
  MSG m;
  while (Next(&m)) {
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      EXPECT_EQ(m.hwnd, main_);
      downs.emplace_back(m.message, m.wParam);
    }
    DispatchMessage(&m);
  }
  EXPECT_EQ(downs, (std::vector<std::pair<UINT, WPARAM>>{{WM_SYSKEYDOWN, VK_RIGHT}, {WM_SYSKEYDOWN, VK_NEXT}}));

  // Taking the focus again clears that flag, so the same key now arrives as WM_KEYDOWN.
  SetFocus(main_);
  Load("key RIGHT\n");
  downs.clear();
  while (Next(&m)) {
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) downs.emplace_back(m.message, m.wParam);
    DispatchMessage(&m);
  }
  EXPECT_EQ(downs, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_RIGHT}}));
}

// The hook receives a pointer to the very MSG the caller will get, so changing it in place changes
// what GetMessage delivers. The loop still receives a message, now WM_NULL.
LRESULT GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<MSG*>(lParam);
  if (m->message == WM_KEYDOWN && m->wParam == VK_DELETE) {
    m->message = WM_NULL;  // swallowed, as a filter does it
    m->wParam = 0;
  }
  return 0;
}

TEST_F(UserTest, GetMessageHookCanSwallowAndCallWndProcHookSeesSends) {
  HHOOK h = SetWindowsHookEx(WH_GETMESSAGE, GetMessageHook, 0, 0);
  PostMessage(main_, WM_KEYDOWN, VK_DELETE, 0);
  MSG m;
  ASSERT_TRUE(Next(&m));
  EXPECT_EQ(m.message, UINT(WM_NULL));
  EXPECT_TRUE(UnhookWindowsHookEx(h));
  // The hook's number left the list with the first call, so a second removal finds nothing.
  EXPECT_FALSE(UnhookWindowsHookEx(h));
  static std::vector<UINT> sent;
  HHOOK c = SetWindowsHook(WH_CALLWNDPROC, [](int code, WPARAM w, LPARAM l) -> LRESULT {
    sent.push_back(reinterpret_cast<CWPSTRUCT*>(l)->message);
    return 0;
  });
  SendMessage(main_, WM_USER + 5, 0, 0);
  // Just the one sent message is seen: the hook was set after the window was created, and the list
  // is compared whole.
  EXPECT_EQ(sent, std::vector<UINT>{WM_USER + 5});
  UnhookWindowsHookEx(c);
}

TEST_F(UserTest, TimersFireOnTheVirtualClock) {
  EXPECT_EQ(SetTimer(main_, 3, 100, nullptr), 3u);
  DWORD start = GetTickCount();
  Load("wait 250");
  int fired = 0;
  MSG m;
  // Each peek asks for WM_TIMER alone while the script waits 250 ms. With a period of 100 ms, the
  // ticks at 100 and 200 make at least two.
  for (int i = 0; i < 40; ++i)
    if (PeekMessage(&m, main_, WM_TIMER, WM_TIMER, PM_REMOVE)) ++fired;
  EXPECT_GE(fired, 2);
  EXPECT_GE(GetTickCount() - start, 250u);
  EXPECT_TRUE(KillTimer(main_, 3));
  EXPECT_FALSE(KillTimer(main_, 3));
}

TEST_F(UserTest, RunawayPollingLoopIsStopped) {
  static int runaways = 0;
  dxwin::SetRunawayHandler([](const char*) { ++runaways; });
  UpdateWindow(main_);  // nothing left to paint either
  MSG m;
  bool got = false;
  // The count bounds the test if the handler is not called; otherwise the loop ends at the first
  // call.
  for (int i = 0; i < 2100000 && runaways == 0; ++i) got |= PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  // The handler must not outlive the test. Without one, a runaway prints its message and aborts
  // the process.
  dxwin::SetRunawayHandler(nullptr);
  EXPECT_EQ(runaways, 1);
}

TEST_F(UserTest, FocusAndEnable) {
  HWND a = CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, main_, HMENU(1), 0, nullptr);
  HWND b = CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE, 0, 30, 50, 20, main_, HMENU(2), 0, nullptr);
  SetFocus(a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(SetFocus(b), a);
  // EnableWindow answers whether the window was disabled before the call: FALSE here, TRUE when it
  // is enabled again below.
  EXPECT_FALSE(EnableWindow(b, FALSE));
  EXPECT_EQ(GetFocus(), 0);  // a disabled window loses the focus
  // Focusing a disabled window is refused with 0 and leaves the focus as it was.
  EXPECT_EQ(SetFocus(b), 0);
  EXPECT_TRUE(EnableWindow(b, TRUE));
}

TEST_F(UserTest, ClipboardFormatsAndData) {
  UINT f = RegisterClipboardFormat("CF_DRAXEL_COLORS");
  EXPECT_GE(f, 0xC000u);
  // Format names are compared without regard to case, so both spellings give one number.
  EXPECT_EQ(RegisterClipboardFormat("cf_draxel_colors"), f);
  EXPECT_FALSE(SetClipboardData(f, 1));  // not open
  ASSERT_TRUE(OpenClipboard(main_));
  EXPECT_FALSE(OpenClipboard(0));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GHND, 100);
  HGLOBAL t = GlobalAlloc(GHND, 4);
  // Success returns the handle itself. From here on the clipboard owns the blocks, so the test
  // doesn't free them.
  EXPECT_EQ(SetClipboardData(f, g), g);
  EXPECT_EQ(SetClipboardData(CF_TEXT, t), t);
  // Enumeration starts from 0, follows the order in which the formats were set and ends with 0.
  EXPECT_EQ(EnumClipboardFormats(0), f);
  EXPECT_EQ(EnumClipboardFormats(f), UINT(CF_TEXT));
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(f));
  EXPECT_EQ(GetClipboardData(f), 0u);  // only while open
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(GetClipboardData(f), g);
  EmptyClipboard();  // frees the blocks
  EXPECT_FALSE(dxwin::IsLiveGlobal(g));
  EXPECT_FALSE(IsClipboardFormatAvailable(f));
  CloseClipboard();
}

TEST_F(UserTest, ForeignWindowPixelsAreReadThroughItsDc) {
  RECT r{600, 400, 700, 460};
  HWND foreign = dxwin::PlaceForeignWindow(r, RGB(10, 200, 30));
  ASSERT_NE(foreign, 0);
  POINT p{650, 430};
  HWND under = WindowFromPoint(p);
  EXPECT_EQ(under, foreign);
  ScreenToClient(under, &p);
  HDC dc = GetDC(under);
  EXPECT_EQ(GetPixel(dc, p.x, p.y), RGB(10, 200, 30));
  ReleaseDC(under, dc);
  // Handle 0 gives the screen's DC, where the pixel is addressed by its screen position, with no
  // conversion.
  HDC screen = GetDC(0);
  EXPECT_EQ(GetPixel(screen, 650, 430), RGB(10, 200, 30));
  ReleaseDC(0, screen);
}

// A window DC shows only the client area's visible part: a pixel under a window above it, on the
// window's frame or outside it answers CLR_INVALID; the point under another window is that
// window's, and a point off every window is no window's.
TEST_F(UserTest, GetPixelOutsideTheVisibleAreaIsInvalid) {
  HWND framed = CreateWindow("DxTestWindow", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 500, 80, 100, 100, 0, 0, 0, nullptr);
  UpdateWindow(framed);
  HWND over = dxwin::PlaceForeignWindow(RECT{350, 100, 450, 200}, RGB(10, 200, 30));  // over main_'s right part
  UpdateWindow(main_);
  HDC dc = GetDC(main_);
  struct {
    // The window above spans client x 250 to 299 and y 20 to 119 of main_. So (260, 50) is
    // covered, (299, 199) is the last visible pixel, and x of 300 or -1 falls outside the client
    // area.
    int x, y;
    bool valid;
  } points[] = {{10, 10, true}, {260, 50, false}, {299, 199, true}, {300, 50, false}, {-1, 50, false}};
  for (const auto& p : points) {
    EXPECT_EQ(GetPixel(dc, p.x, p.y) != CLR_INVALID, p.valid) << p.x << ", " << p.y;
  }
  ReleaseDC(main_, dc);
  EXPECT_EQ(WindowFromPoint(POINT{360, 150}), over);
  // This is framed's one-pixel left border. The point belongs to the window, but in client
  // coordinates its x becomes -1.
  POINT onFrame{500, 120};
  EXPECT_EQ(WindowFromPoint(onFrame), framed);
  ScreenToClient(framed, &onFrame);
  HDC fdc = GetDC(framed);
  EXPECT_EQ(GetPixel(fdc, onFrame.x, onFrame.y), CLR_INVALID);
  EXPECT_NE(GetPixel(fdc, 5, 5), CLR_INVALID);
  ReleaseDC(framed, fdc);
  EXPECT_EQ(WindowFromPoint(POINT{1000, 700}), 0);
  EXPECT_EQ(WindowFromPoint(POINT{2000, -5}), 0);
}

TEST(ScriptText, LinesParseAndDescribeBack) {
  // Each line is in the exact form DescribeAction writes, since the text must come back unchanged.
  // The word cancel in quotes is a file name; without them it is the choice to cancel.
  const char* good[] = {"type 103 \"12\"", "click 1",          "select 104 2",
                        "dblclick 104 0",  "check 102 0",      "drag 165 10 20 10 40",
                        "answer yes",      "menu 211",         "menu none",
                        "press 40 50 right shift", "move 60 70 ctrl", "release 90 120",
                        "release",         "key ESC",          "key F6 alt",
                        "keydown SHIFT",   "keyup A",          "wait 500",
                        "file cancel",     "file \"/tmp/a b.pal\"", "file \"cancel\""};
  for (const char* line : good) {
    dxwin::Action a;
    bool has = false;
    std::string error;
    ASSERT_TRUE(dxwin::ParseScriptLine(line, &a, &has, &error)) << line << ": " << error;
    ASSERT_TRUE(has);
    EXPECT_EQ(dxwin::DescribeAction(a), line);
  }
  dxwin::Action a;
  bool has = true;
  std::string error;
  EXPECT_TRUE(dxwin::ParseScriptLine("   # only a comment", &a, &has, &error));
  EXPECT_FALSE(has);
  // With two numbers, drag is read as a move; the form with five numbers in the list above is a
  // different action.
  EXPECT_TRUE(dxwin::ParseScriptLine("drag 90 120", &a, &has, &error));
  EXPECT_EQ(a.kind, dxwin::ActionKind::Move);
  const char* bad[] = {"type 103",   "type x \"1\"", "click",     "answer maybe", "key NOPE",
                       "wait -1",    "check 5 3",    "fly 1",     "type 1 \"open", "press 1 2 up",
                       "click 1 2",  "file",         "file \"\"",   "file a b"};
  for (const char* line : bad) {
    EXPECT_FALSE(dxwin::ParseScriptLine(line, &a, &has, &error)) << line;
    EXPECT_FALSE(error.empty());
  }
  dxwin::ScriptClear();
  // The first line is good, so this also shows that one bad line discards the whole script. Lines
  // are counted from 1.
  EXPECT_FALSE(dxwin::ScriptLoad("click 1\nfly 2\n", &error));
  EXPECT_EQ(error, "line 2: unknown action 'fly'");
  EXPECT_EQ(dxwin::ScriptRemaining(), 0u);  // nothing of a bad script is kept
}

}  // namespace

namespace {

// A loop that peeks for every message finds the queue empty once after each mouse action, so it
// can work between the points of the way; a peek for a range goes on to the next action at once.
TEST_F(UserTest, APeekingLoopFindsTheQueueEmptyBetweenMouseActions) {
  dxwin::SetMouseReferenceWindow(main_);
  SetCapture(main_);
  Load("press 10 10\nmove 20 10\nwait 5\nmove 30 10\nrelease\n");
  std::vector<std::string> seen;
  MSG m;
  // The expected sequence has seven entries; the other polls leave room for paints, which are
  // dispatched and not noted.
  for (int polls = 0; polls < 12; ++polls) {
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
      seen.push_back("empty");
    } else if (m.message == WM_PAINT) {
      DispatchMessage(&m);
    } else {
      seen.push_back(m.message == WM_LBUTTONDOWN ? "down" : m.message == WM_MOUSEMOVE ? "move" : m.message == WM_LBUTTONUP ? "up" : "other");
      if (m.message == WM_LBUTTONUP) break;
    }
  }
  // The wait adds no entry of its own: one empty poll stands between the two moves, just as
  // between the others.
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "empty", "move", "empty", "move", "empty", "up"}));

  // The same kind of gesture read through a range must give its three messages on three successive
  // peeks, with no empty one between.
  Load("press 10 10\nmove 20 10\nrelease\n");
  for (UINT expected : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}) {
    ASSERT_TRUE(PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(m.message, expected);
  }
  ReleaseCapture();
}

TEST_F(UserTest, PenActionsMakeTheMousePressWithAPen) {
  dxwin::SetMouseReferenceWindow(main_);
  SetCapture(main_);
  Load("move 5 5\npen 30\nmove 20 10\npen 61\nmove 30 10\npen off\nmove 40 10\n");
  std::vector<int> pressures;
  MSG m;
  while (pressures.size() < 4 && GetMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE)) {
    dxwin::PenEvent e;
    // -1 stands for a move that no pen made: the one before the first pen action and the one after
    // pen off.
    pressures.push_back(dxwin::FindPenEvent(GetMessageExtraInfo(), &e) ? e.pressure : -1);
    if (pressures.back() >= 0) {
      // The event's point is in screen coordinates. Both pen moves were scripted at y 10 of the
      // client area.
      POINT client = e.point;
      ScreenToClient(main_, &client);
      EXPECT_EQ(client.y, 10);
    }
  }
  EXPECT_EQ(pressures, (std::vector<int>{-1, 30, 61, -1}));
  EXPECT_EQ(dxwin::CurrentPenPressure(), -1);
  ReleaseCapture();

  std::string error;
  dxwin::Action a;
  bool has = false;
  EXPECT_FALSE(dxwin::ParseScriptLine("pen -1", &a, &has, &error));
  EXPECT_FALSE(dxwin::ParseScriptLine("pen", &a, &has, &error));
  ASSERT_TRUE(dxwin::ParseScriptLine("pen off", &a, &has, &error));
  EXPECT_EQ(dxwin::DescribeAction(a), "pen off");
}

}  // namespace

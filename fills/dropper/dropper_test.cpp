// The colour dropper through the host: scripted presses, moves and releases over the drawing
// window (the host's own loop sends TM_CURSOR), colours picked from the drawing and from windows
// of other programs into the attribute palette's colour controls, and copied into objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/color.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/mouseover.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "windows.h"

namespace {

using dxtest::LTRB;
using dxtest::U;

// Screen places of the test's windows of "another program"; the drawing window lies at the
// screen's corner (780 x 560), one window pixel one document unit at the first view.
constexpr RECT kRedWindow{800, 0, 900, 100};
constexpr RECT kBlueWindow{900, 0, 1000, 100};
constexpr RECT kFramedWindow{800, 200, 900, 300};  // with a one-pixel frame at x 800

std::string Hex(const uint16_t rgb[3]) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8);
  return text;
}

class DropperTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("nose");
    Run("tool nose");
  }
  HWND Palette() { return static_cast<HWND>(host().GetValueInt(HV_PALETTE_WINDOW)); }
  intptr_t ControlWindow(int id) { return static_cast<intptr_t>(GetDlgItem(Palette(), id)); }
  std::string Control(int id) {
    ColorRecord c{};
    Call(HostGetPaletteControlColor.kNumber, {ControlWindow(id), 0, reinterpret_cast<intptr_t>(&c)});
    return Hex(&c.red);
  }
  void ShowInControl(int id, uint8_t r, uint8_t g, uint8_t b) {
    ColorRecord c{};
    c.flags = COLOR_RGB;
    c.red = static_cast<uint16_t>(r * 257);
    c.green = static_cast<uint16_t>(g * 257);
    c.blue = static_cast<uint16_t>(b * 257);
    Call(HostShowColorInControl.kNumber, {ControlWindow(id), 0, reinterpret_cast<intptr_t>(&c)});
  }
  // A filled square the releases hit, with colours of its own.
  ObjectNumber Target() {
    const ObjectNumber n = MakeRect(LTRB(100, 100, 200, 200));
    ObjectHeader* h = host().Header(n);
    h->fillPattern = 1;
    SetColors(n, 0x2020, 0x6060);
    return n;
  }
  void SetColors(ObjectNumber n, uint16_t fore, uint16_t back) {
    ObjectHeader* h = host().Header(n);
    for (int i = 0; i < 3; ++i) h->foreColor[i] = fore, h->backColor[i] = back;
  }
  void OtherPrograms() {
    dxwin::PlaceForeignWindow(kRedWindow, RGB(200, 0, 0));
    dxwin::PlaceForeignWindow(kBlueWindow, RGB(0, 0, 200));
    // Another program's window with a frame: the frame is no pixel of its client area.
    HWND framed = CreateWindow("DxForeignWindow", "", WS_POPUP | WS_BORDER, kFramedWindow.left, kFramedWindow.top,
                               kFramedWindow.right - kFramedWindow.left, kFramedWindow.bottom - kFramedWindow.top, 0, 0,
                               0, nullptr);
    SetWindowLong(framed, 0, static_cast<LONG_PTR>(RGB(0, 200, 0)));
    ShowWindow(framed, SW_SHOWNA);
    UpdateWindow(framed);
  }
  int16_t Changes() { return static_cast<int16_t>(host().GetValueInt(HV_58)); }
  int tool_ = -1;
};

TEST_F(DropperTest, DescriptorNameAndCursor) {
  ExpectDescriptor(tool_, 0x2004, 0x10000100, 0x00000002);
  EXPECT_EQ(host().Tool(tool_).name, "Dropper");
  EXPECT_TRUE(hostapp::TakesMouseOnCursor(host().Tool(tool_).descriptor.kindFlags));
  // A drag of the host's own making is no way to use it: the script says so.
  std::string out, error;
  EXPECT_FALSE(TryRun("draw 10 10 50 50", &out, &error));
  EXPECT_NE(error.find("press, move and release"), std::string::npos) << error;
}

// The gesture table: each case from fresh controls (1 grey 40, 2 grey c0) and a target whose
// fore colour is 202020 and back colour 606060; "#T" in a script is the target's number.
TEST_F(DropperTest, ScriptedGesturesPickAndApplyAsTheKeysAndButtonsSay) {
  OtherPrograms();
  const ObjectNumber target = Target();
  struct Case {
    const char* what;
    const char* script;
    const char* control1;
    const char* control2;
    const char* fore;
    const char* back;
    int changes;
  } cases[] = {
      {"Shift and Ctrl held at the press start nothing", "press 50 50 shift ctrl\nmove 850 50\nrelease 850 50",
       "404040", "c0c0c0", "202020", "606060", 0},
      {"a move with Shift held shows nothing", "press 50 50\nmove 850 50 shift\nrelease 850 50 shift", "404040",
       "c0c0c0", "202020", "606060", 0},
      {"a move with Ctrl held shows nothing", "press 50 50\nmove 850 50 ctrl\nrelease 850 50 ctrl", "404040",
       "c0c0c0", "202020", "606060", 0},
      {"a plain left release picks the pixel under it into control 1",
       "press 50 50\nmove 60 60 shift\nrelease 850 50", "c80000", "c0c0c0", "202020", "606060", 0},
      {"a plain right release picks into control 2", "press 50 50 right\nrelease 950 50 right", "404040", "0000c8",
       "202020", "606060", 0},
      {"a release over the drawing picks the drawing's pixel", "press 50 50\nrelease 400 400", "ffffff", "c0c0c0",
       "202020", "606060", 0},
      {"moves show the colour live; with Shift the last one stays",
       "press 50 50\nmove 850 50\nmove 950 50 shift\nrelease 950 50 shift", "c80000", "c0c0c0", "202020",
       "606060", 0},
      {"Shift, left: control 1 into the fore colour", "press 50 50\nrelease 150 150 shift", "404040", "c0c0c0",
       "404040", "606060", 2},
      {"Ctrl, left: control 1 into the back colour", "press 50 50\nrelease 150 150 ctrl", "404040", "c0c0c0",
       "202020", "404040", 2},
      {"Shift, right: control 2 into the back colour", "press 50 50 right\nrelease 150 150 shift right", "404040",
       "c0c0c0", "202020", "c0c0c0", 2},
      {"Ctrl, right: control 2 into the fore colour", "press 50 50 right\nrelease 150 150 ctrl right", "404040",
       "c0c0c0", "c0c0c0", "606060", 2},
      {"Shift and Ctrl at the release count as Shift", "press 50 50\nrelease 150 150 shift ctrl", "404040",
       "c0c0c0", "404040", "606060", 2},
      {"a right move picks into control 2, which Shift then applies",
       "press 50 50 right\nmove 950 50\nmove 150 150 shift\nrelease 150 150 shift right", "404040",
       "0000c8", "202020", "0000c8", 2},
      {"no object under a Shift release: nothing changes", "press 50 50\nrelease 400 400 shift", "404040",
       "c0c0c0", "202020", "606060", 0},
      {"a pixel on another window's frame leaves the control as it was", "press 50 50\nrelease 800 250",
       "404040", "c0c0c0", "202020", "606060", 0},
      {"a point over no window leaves the control as it was", "press 50 50\nrelease 1010 700", "404040",
       "c0c0c0", "202020", "606060", 0},
      // Last: nothing unlocks an object.
      {"a locked object: nothing changes", "lock #T\npress 50 50\nrelease 150 150 shift", "404040", "c0c0c0",
       "202020", "606060", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowInControl(1, 0x40, 0x40, 0x40);
    ShowInControl(2, 0xC0, 0xC0, 0xC0);
    SetColors(target, 0x2020, 0x6060);
    std::string script = c.script;
    if (size_t at = script.find("#T"); at != std::string::npos) script.replace(at, 2, "#" + std::to_string(target));
    const int16_t before = Changes();
    Run(script);
    EXPECT_EQ(Control(1), c.control1);
    EXPECT_EQ(Control(2), c.control2);
    EXPECT_EQ(Hex(host().Header(target)->foreColor), c.fore);
    EXPECT_EQ(Hex(host().Header(target)->backColor), c.back);
    EXPECT_EQ(Changes() - before, c.changes);
  }
}

// What the colour controls are to the host: each keeps the whole record it was given (a named
// colour stays named), control 1 starts black and 2 white; a control of 0 (no palette window)
// is left alone by both services, and a window that is no colour control is a misuse.
TEST_F(DropperTest, TheColourControlsKeepWhatTheyShow) {
  EXPECT_EQ(Control(1), "000000");
  EXPECT_EQ(Control(2), "ffffff");
  ColorRecord named{};
  named.flags = COLOR_RGB;
  named.red = 0x1234;
  named.cyan = 0x4321;
  named.nameLength = 4;
  std::memcpy(named.name, "Rust", 4);
  Call(HostShowColorInControl.kNumber, {ControlWindow(2), 0, reinterpret_cast<intptr_t>(&named)});
  ColorRecord back{};
  Call(HostGetPaletteControlColor.kNumber, {ControlWindow(2), 0, reinterpret_cast<intptr_t>(&back)});
  EXPECT_EQ(std::memcmp(&back, &named, sizeof back), 0);
  EXPECT_EQ(Control(1), "000000");

  ColorRecord untouched{};
  std::memset(&untouched, 0x5A, sizeof untouched);
  ColorRecord probe = untouched;
  Call(HostShowColorInControl.kNumber, {0, 0, reinterpret_cast<intptr_t>(&named)});
  Call(HostGetPaletteControlColor.kNumber, {0, 0, reinterpret_cast<intptr_t>(&probe)});
  EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof probe), 0);

  ExpectHostFailures();
  Call(HostGetPaletteControlColor.kNumber, {ControlWindow(3), 0, reinterpret_cast<intptr_t>(&probe)});
  Call(HostShowColorInControl.kNumber, {static_cast<intptr_t>(host().GetValueInt(HV_DRAW_WINDOW)), 0,
                                        reinterpret_cast<intptr_t>(&named)});
  EXPECT_EQ(failures_.size(), 2u);
  EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof probe), 0);
}

// Every TM_CURSOR clears the selection (moving over the drawing is enough); the dropper cursor
// (32 x 32, hot spot at the tip, 9 / 23) is loaded once and the cursor it first replaced comes
// back after every gesture; 602 follows each gesture unless the drawing is in paint mode or the
// tool is to stay chosen.
TEST_F(DropperTest, CursorSelectionAndTheCallAfterAGesture) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 40, 40));
  HCURSOR arrow = LoadCursor(0, IDC_ARROW), cross = LoadCursor(0, IDC_CROSS);
  SetCursor(arrow);
  Pick({a});
  Run("move 300 320");
  EXPECT_TRUE(host().Selection().empty());
  ToolEvent event{};
  host().Call(HostGetSetValue.kNumber, {HV_17, reinterpret_cast<intptr_t>(&event), kValueGet});
  // Copies: the event is a packed record, and a reference to its fields would be misaligned.
  const uint32_t message = event.message;
  const int16_t x = event.x, y = event.y;
  EXPECT_EQ(message, static_cast<uint32_t>(WM_MOUSEMOVE));  // the host's current event
  EXPECT_EQ(x, 300);  // screen pixels: the drawing window lies at the screen's corner
  EXPECT_EQ(y, 320);
  HCURSOR dropper = GetCursor();
  int w = 0, h = 0;
  POINT hot{};
  ASSERT_TRUE(dxwin::CursorInfo(dropper, &w, &h, &hot));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(hot.x, 9);
  EXPECT_EQ(hot.y, 23);
  EXPECT_TRUE(hostapp::Calls602(host()).empty());  // no gesture, no 602

  Run("press 300 300\nrelease 310 300");
  EXPECT_EQ(GetCursor(), arrow);
  SetCursor(cross);
  Pick({a});
  Run("press 300 300\nrelease 310 300");
  EXPECT_TRUE(host().Selection().empty());
  EXPECT_EQ(GetCursor(), arrow);  // the first one replaced, not the last
  Run("move 320 300");
  EXPECT_EQ(GetCursor(), dropper);  // loaded once
  ASSERT_EQ(hostapp::Calls602(host()).size(), 2u);
  const hostapp::Call602 c = hostapp::Calls602(host()).back();
  EXPECT_EQ(c.a, 1);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.c, 0);

  struct {
    int mode;
    int keep;
    size_t calls;
  } after[] = {{0, 0, 1}, {30, 0, 0}, {0, 1, 0}, {29, 0, 1}};
  for (const auto& k : after) {
    host().SetValueInt(HV_29, k.mode);
    host().SetValueInt(HV_126, k.keep);
    const size_t before = hostapp::Calls602(host()).size();
    Run("press 300 300\nrelease 310 300");
    EXPECT_EQ(hostapp::Calls602(host()).size() - before, k.calls) << "HV_29 " << k.mode << ", HV_126 " << k.keep;
  }
}

TEST_F(DropperTest, QuitBeforeAnyCursorMessageGivesBackNoCursor) {
  SetCursor(LoadCursor(0, IDC_ARROW));
  Send(tool_, TM_QUIT);
  EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(0));
}

// After gestures of every kind and TM_QUIT the tool holds nothing.
TEST_F(DropperTest, NothingIsLeftAfterQuit) {
  OtherPrograms();
  Target();
  Run("press 50 50\nmove 850 50\nmove 60 60\nmove 1010 700\nmove 800 250\nrelease 950 50\n"
      "press 50 50 right\nrelease 150 150 ctrl right");
  host().QuitTool(tool_);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// The copy is one change bracket after the header was written: 17, 29, 47, 29, in this order.
TEST_F(DropperTest, TheCopyIsBracketedAfterTheHeaderIsWritten) {
  const ObjectNumber target = Target();
  hostapp::TraceServices(host(), true);
  Run("press 50 50\nrelease 150 150 shift");
  std::vector<int> order;
  for (int n : hostapp::TracedServices(host())) {
    if (n == HostBeginObjectChange.kNumber || n == HostUpdateDocument.kNumber || n == HostEndObjectChange.kNumber) {
      order.push_back(n);
    }
  }
  EXPECT_EQ(order, (std::vector<int>{17, 29, 47, 29}));
  EXPECT_EQ(host().GetValueInt(HV_243), target);
  hostapp::TraceServices(host(), false);
}

// With no attribute palette open there is no control to show a colour in or to read one from:
// the gesture picks nothing and copies nothing into the object.
TEST_F(DropperTest, NoPaletteWindowAppliesNothing) {
  OtherPrograms();
  const ObjectNumber target = Target();
  const intptr_t palette = static_cast<intptr_t>(host().GetValueInt(HV_PALETTE_WINDOW));
  host().SetValueInt(HV_PALETTE_WINDOW, 0);
  const int16_t before = Changes();
  Run("press 50 50\nmove 850 50\nrelease 150 150 shift\npress 50 50\nrelease 150 150 ctrl");
  EXPECT_EQ(Hex(host().Header(target)->foreColor), "202020");
  EXPECT_EQ(Hex(host().Header(target)->backColor), "606060");
  EXPECT_EQ(Changes(), before);
  host().SetValueInt(HV_PALETTE_WINDOW, palette);
  EXPECT_EQ(Control(1), "000000");
}

// The release not yet taken from the queue: a move that finds neither button held goes to the
// control of the button seen last, control 1 when none was seen. The hook lets the person
// release the button while the move is being taken.
int g_releaseAtMove = 0;  // the move (1-based) at which the next action (the release) is made
int g_moves = 0;
LRESULT CALLBACK ReleaseDuringMove(int code, WPARAM, LPARAM lParam) {
  const MSG* m = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && m->message == WM_MOUSEMOVE && ++g_moves == g_releaseAtMove) dxwin::PollInput();
  return 0;
}

TEST_F(DropperTest, AMoveWithNoButtonHeldGoesToTheButtonSeenLast) {
  OtherPrograms();
  HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, &ReleaseDuringMove, 0, 0);
  struct {
    const char* what;
    int releaseAt;
    const char* control1;
    const char* control2;
  } cases[] = {
      {"right press, a right move, then a move with the button up", 2, "404040", "c80000"},
      {"right press, then at once a move with the button up", 1, "c80000", "c80000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowInControl(1, 0x40, 0x40, 0x40);
    ShowInControl(2, 0xC0, 0xC0, 0xC0);
    g_moves = 0;
    g_releaseAtMove = c.releaseAt;
    // The release is made where the mouse is, over the red window; being a right release, it
    // then picks red into control 2 as well.
    Run(c.releaseAt == 2 ? "press 50 50 right\nmove 950 50\nmove 850 50\nrelease right"
                         : "press 50 50 right\nmove 850 50\nrelease right");
    EXPECT_EQ(Control(1), c.control1);
    EXPECT_EQ(Control(2), c.control2);
  }
  UnhookWindowsHookEx(hook);
}

// Another window takes the capture in the middle of the gesture (a message box, another
// program): the release never reaches the drawing window, so the gesture ends there instead of
// polling for ever, and the capture stays the other window's.
HWND g_thief = 0;
LRESULT CALLBACK StealCapture(int code, WPARAM, LPARAM lParam) {
  const MSG* m = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && m->message == WM_MOUSEMOVE && g_thief) SetCapture(g_thief);
  return 0;
}

TEST_F(DropperTest, ACaptureLostInTheMiddleEndsTheGesture) {
  OtherPrograms();
  const ObjectNumber target = Target();
  g_thief = dxwin::PlaceForeignWindow(RECT{800, 400, 900, 500}, RGB(0, 0, 0));
  HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, &StealCapture, 0, 0);
  Run("press 50 50\nmove 850 50\nmove 950 50\nrelease 150 150 shift");
  UnhookWindowsHook(WH_GETMESSAGE, &StealCapture);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(GetCapture(), g_thief);
  ReleaseCapture();
  g_thief = 0;
  EXPECT_EQ(Control(1), "c80000");  // the move that was being taken still counted
  EXPECT_EQ(Hex(host().Header(target)->foreColor), "202020");
  EXPECT_EQ(hostapp::Calls602(host()).size(), 1u);  // the gesture ended as gestures end
}

// The user's way at a zoomed, scrolled view: a press over a red rectangle picks red as the
// mouse moves over it, Shift held from there onto a blue oval, the release on its outline: the
// oval's outline is red. At zoom 2 scrolled to (10, 10) a document point (x, y) is window pixel
// ((x - 10) 2, (y - 10) 2).
TEST_F(DropperTest, AtAZoomedScrolledViewShiftCarriesThePickedColourOntoAnOval) {
  Run("view 2 10 10");
  const ObjectNumber rect = MakeRect(LTRB(20, 20, 60, 50));  // pixels (20, 20) - (100, 80)
  const ObjectNumber oval = MakeOval(LTRB(80, 20, 140, 60));  // pixels (140, 20) - (260, 100)
  ObjectHeader* r = host().Header(rect);
  r->fillPattern = 1;
  for (int i = 0; i < 3; ++i) r->foreColor[i] = r->backColor[i] = 0;
  r->foreColor[0] = r->backColor[0] = 0xFFFF;
  ObjectHeader* o = host().Header(oval);
  for (int i = 0; i < 3; ++i) o->foreColor[i] = 0;
  o->foreColor[2] = 0xFFFF;
  const int16_t before = Changes();
  Run("press 60 50\nmove 64 52\nmove 100 60 shift\nmove 140 60 shift\nrelease 140 60 shift");
  EXPECT_EQ(Control(1), "ff0000");
  EXPECT_EQ(Hex(host().Header(oval)->foreColor), "ff0000");
  EXPECT_EQ(Hex(host().Header(oval)->backColor), "ffffff");
  EXPECT_EQ(Hex(host().Header(rect)->foreColor), "ff0000");
  EXPECT_EQ(Changes() - before, 2);

  const dxtest::Image picture = Render(300, 140);
  int red = 0, blue = 0;
  for (int y = 15; y < 106; ++y) {
    for (int x = 135; x < 266; ++x) {
      const uint32_t c = picture.Rgb(x, y);
      red += c == 0xFF0000;
      blue += c == 0x0000FF;
    }
  }
  EXPECT_GT(red, 200);  // the outline, about 2 pixels wide all round
  EXPECT_EQ(blue, 0);
  EXPECT_EQ(picture.Rgb(200, 60), 0xFFFFFFu);  // inside the oval: no fill
  EXPECT_EQ(picture.Rgb(60, 50), 0xFF0000u);   // the rectangle as it was
}

}  // namespace

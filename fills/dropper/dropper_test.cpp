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

}  // namespace

// The slide tool: its settings record, rounding and timer, the steps of a show for every key and
// button, and through the host its menus, the "Slide Specifications" dialog, the show over a
// master layer (with and without its offscreen ports), the palette and the printed pages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/palette.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/failures.h"
#include "hostapp/print.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "shapehub/testing.h"
#include "slide_core.h"
#include "windows.h"

namespace {

using dxtest::LTRB;
using slide::Settings;
using slide::StepKind;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }

// ---- The pure parts ---------------------------------------------------------------------------

TEST(SlideCoreTest, RoundsOutwardAndTimesTheShow) {
  EXPECT_EQ(slide::RoundOutward(F(1.5)), 2);
  EXPECT_EQ(slide::RoundOutward(F(-1.5)), -3);
  EXPECT_EQ(slide::RoundOutward(F(-2.0)), -2);
  EXPECT_EQ(slide::RoundOutward(F(0.25)), 1);
  EXPECT_EQ(slide::RoundOutward(0), 0);
  EXPECT_EQ(slide::TimerInterval(0), 1u);
  EXPECT_EQ(slide::TimerInterval(F(2.0)), 1985u);
  EXPECT_EQ(slide::TimerInterval(F(255.0)), 253207u);
}

TEST(SlideCoreTest, ReadsOnlyRecordsTheDialogCouldHaveWritten) {
  const int16_t window[4] = {10, 20, 500, 400};
  Settings s = slide::DefaultSettings(window);
  EXPECT_EQ(s.autoAdvance, 1);
  EXPECT_EQ(s.seconds, F(2.0));
  EXPECT_EQ(s.useMaster, 1);
  EXPECT_EQ(s.masterIndex, 1);
  EXPECT_EQ(s.drawSmoothly, 1);
  EXPECT_EQ(s.showPointer, 0);
  EXPECT_EQ(std::vector<int16_t>(s.paletteRect, s.paletteRect + 4), (std::vector<int16_t>{387, 334, 500, 400}));

  s.autoAdvance = 0;
  s.seconds = F(255.0);
  s.masterIndex = 7;
  uint8_t bytes[slide::kSettingsSize];
  slide::WriteSettings(s, bytes);
  Settings back;
  ASSERT_TRUE(slide::ReadSettings(bytes, sizeof bytes, &back));
  EXPECT_EQ(back.seconds, F(255.0));
  EXPECT_EQ(back.masterIndex, 7);
  EXPECT_EQ(back.autoAdvance, 0);

  struct Bad {
    const char* why;
    size_t offset;
    int32_t value;
    int width;
  };
  for (const Bad& b : {Bad{"seconds past 255.0", 2, F(255.0) + 1, 4}, Bad{"negative seconds", 2, -1, 4},
                       Bad{"autoAdvance 2", 0, 2, 2}, Bad{"useMaster -1", 6, -1, 2}, Bad{"drawSmoothly 5", 10, 5, 2},
                       Bad{"showPointer 256", 12, 256, 2}}) {
    uint8_t bad[slide::kSettingsSize];
    std::memcpy(bad, bytes, sizeof bad);
    std::memcpy(bad + b.offset, &b.value, static_cast<size_t>(b.width));
    Settings untouched;
    EXPECT_FALSE(slide::ReadSettings(bad, sizeof bad, &untouched)) << b.why;
  }
  EXPECT_FALSE(slide::ReadSettings(bytes, sizeof bytes - 1, &back)) << "a record of another size";
  std::vector<uint8_t> longer(bytes, bytes + sizeof bytes);
  longer.push_back(0);
  EXPECT_FALSE(slide::ReadSettings(longer.data(), longer.size(), &back));
}

TEST(SlideCoreTest, MasterAndPrintedLayersNameLayersThatExist) {
  EXPECT_EQ(slide::MasterLayer(3, 3), 0);
  EXPECT_EQ(slide::MasterLayer(3, 1), 2);
  for (int16_t outside : {0, 4, -1, 32767}) EXPECT_EQ(slide::MasterLayer(3, outside), 0) << outside;
  // Three layers, master at the bottom: pages 0 and 1 are layers 1 and 2; master in the middle:
  // layers 0 and 2; no master: every layer.
  EXPECT_EQ(slide::PrintLayer(0, true, 0), 1);
  EXPECT_EQ(slide::PrintLayer(1, true, 0), 2);
  EXPECT_EQ(slide::PrintLayer(0, true, 1), 0);
  EXPECT_EQ(slide::PrintLayer(1, true, 1), 2);
  EXPECT_EQ(slide::PrintLayer(2, false, 0), 2);
  const slide::Slides one = slide::SlidesOf(1, true);
  EXPECT_FALSE(one.master) << "one layer has no master";
  EXPECT_EQ(one.first, 0);
  EXPECT_EQ(one.second, 0);
}

// Every key and button in both modes with the first, a middle and the last slide on the screen:
// four slides (layers 1 to 4 over a master), so nextSlide is 2, 3 and 1.
TEST(SlideCoreTest, NavigationTable) {
  const slide::Slides s = slide::SlidesOf(5, true);
  ASSERT_EQ(s.first, 1);
  ASSERT_EQ(s.second, 2);
  ASSERT_EQ(s.last, 4);
  const int onFirst = 2, onMiddle = 3, onLast = 1;
  struct Row {
    int input;  // a key, or a button message
    bool key;
    bool manual;
    int next;
    StepKind kind;
    int target;
  };
  const Row rows[] = {
      // Page Down and Right: step on; in manual mode past the last slide the show ends.
      {VK_NEXT, true, true, onFirst, StepKind::kNext, 0},  {VK_RIGHT, true, true, onMiddle, StepKind::kNext, 0},
      {VK_NEXT, true, true, onLast, StepKind::kEnd, 0},    {VK_RIGHT, true, false, onLast, StepKind::kNext, 0},
      // Page Up and Left: back, but nothing on the first slide.
      {VK_PRIOR, true, true, onFirst, StepKind::kNothing, 0}, {VK_LEFT, true, false, onFirst, StepKind::kNothing, 0},
      {VK_PRIOR, true, true, onMiddle, StepKind::kPrevious, 0}, {VK_LEFT, true, false, onLast, StepKind::kPrevious, 0},
      // End and Up to the last slide, Home and Down to the first, from anywhere.
      {VK_UP, true, true, onFirst, StepKind::kGoTo, 4},   {VK_END, true, false, onMiddle, StepKind::kGoTo, 4},
      {VK_DOWN, true, true, onLast, StepKind::kGoTo, 1},  {VK_HOME, true, false, onMiddle, StepKind::kGoTo, 1},
      // Any other key ends.
      {VK_ESCAPE, true, true, onMiddle, StepKind::kEnd, 0}, {'A', true, false, onFirst, StepKind::kEnd, 0},
      {VK_SPACE, true, true, onFirst, StepKind::kEnd, 0},
      // Left and middle buttons: on in manual mode until the last slide; any click ends an automatic show.
      {WM_LBUTTONDOWN, false, true, onFirst, StepKind::kNext, 0}, {WM_MBUTTONDBLCLK, false, true, onMiddle, StepKind::kNext, 0},
      {WM_LBUTTONDBLCLK, false, true, onLast, StepKind::kEnd, 0}, {WM_LBUTTONDOWN, false, false, onFirst, StepKind::kEnd, 0},
      {WM_MBUTTONDOWN, false, false, onMiddle, StepKind::kEnd, 0},
      // The right button goes back in manual mode, nothing on the first slide.
      {WM_RBUTTONDOWN, false, true, onFirst, StepKind::kNothing, 0}, {WM_RBUTTONDBLCLK, false, true, onLast, StepKind::kPrevious, 0},
      {WM_RBUTTONDOWN, false, false, onMiddle, StepKind::kEnd, 0},
  };
  for (const Row& r : rows) {
    const slide::Step step = r.key ? slide::KeyStep(r.input, r.manual, s, r.next) : slide::ButtonStep(r.input, r.manual, s, r.next);
    EXPECT_EQ(step.kind, r.kind) << "input 0x" << std::hex << r.input << std::dec << " manual " << r.manual << " next " << r.next;
    if (r.kind == StepKind::kGoTo) {
      EXPECT_EQ(step.target, r.target);
    }
  }
  EXPECT_EQ(slide::WrapSlide(5, s), 1);
  EXPECT_EQ(slide::WrapSlide(0, s), 4);
}

// ---- Through the host ---------------------------------------------------------------------------

// What the layer bracket of the output table saw: the name of each layer drawn through it (the
// copy's name, "Layer N" as the deck made them), with the host's own procedures behind.
// Only what is drawn elsewhere than into the drawing window counts: its repaints go through the
// same bracket.
struct OutputLog {
  static inline std::vector<std::string> layers;
  static inline std::vector<int16_t> showValue;  // HV_220 at each layer
  static inline HostProc* host = nullptr;
  static inline PortRecord* port = nullptr;
  static inline uint16_t windowDc = 0;
  static inline dxwin::Picture lastScreen;
  static int16_t Begin(LayerRecord* layer) {
    if (port->dc != windowDc) {
      layers.emplace_back(reinterpret_cast<const char*>(layer->name) + 1, layer->name[0]);
      showValue.push_back(HostGetValueShort(HV_220));
    }
    return OutputProc<OP_LAYER_BEGIN>(host)(layer);
  }
  static void EndPass() {
    lastScreen = dxwin::ScreenPicture();  // the show window is still on the screen
    OutputProc<OP_END_PASS>(host)();
  }
};

// The non-white pixels of the box that are black.
int Black(const dxtest::Image& image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += image.Rgb(x, y) == 0 ? 1 : 0;
  }
  return n;
}

// The pixels of the screen within the deck's extent.
std::vector<uint32_t> Inside(const dxwin::Picture& screen) {
  std::vector<uint32_t> out;
  for (int y = 309; y < 459; ++y) {
    for (int x = 412; x < 612; ++x) out.push_back(screen.At(x, y));
  }
  return out;
}

// The second slide as the show puts it on the 1024 x 768 screen: the deck's extent, 200 x 150
// units from (100, 100), centred at one pixel a unit, so a document point (x, y) is at
// (x + 312, y + 209): the master's frame, the oval of layer 2, no square of layer 1.
void ExpectSecondSlide(const dxtest::Image& screen) {
  EXPECT_GT(screen.InkIn(412, 395, 417, 405), 0) << "the master's left edge";
  EXPECT_GT(screen.InkIn(528, 354, 537, 364), 0) << "the oval's left side";
  EXPECT_EQ(screen.InkIn(428, 365, 437, 375), 0) << "no square of layer 1";
}

class SlideTest : public dxtest::ToolKit<slide::kSignature> {
 protected:
  void TearDown() override {
    if (host_ && logging_) host().SetValueInt(HV_OUTPUT_PROCS, reinterpret_cast<intptr_t>(OutputLog::host));
    dxtest::ToolKit<slide::kSignature>::TearDown();
  }
  hostapp::Host& host() { return *host_; }

  // Layer 0 frames the deck, layer 1 holds a square on the left, layer 2 an oval on the right;
  // a fourth layer, when asked for, a line across. Names "Layer 1" up.
  void Deck(int layers = 3) {
    for (int i = 1; i < layers; ++i) ASSERT_TRUE(host().AddLayer("Layer " + std::to_string(i + 1)));
    const LongRect shapes[] = {LTRB(100, 100, 300, 250), LTRB(120, 120, 180, 180), LTRB(220, 120, 280, 180),
                               LTRB(110, 220, 290, 240)};
    for (int i = 0; i < layers; ++i) {
      HostSelectLayer(static_cast<int16_t>(i));
      if (i == 2) {
        MakeOval(shapes[i]);
      } else {
        MakeRect(shapes[i]);
      }
    }
    HostSelectLayer(0);
  }
  void Log() {
    OutputLog::layers.clear();
    OutputLog::showValue.clear();
    if (logging_) return;
    HostGetSetValue(HV_OUTPUT_PROCS, &OutputLog::host, kValueGet);
    HostGetSetValue(HV_PORT, &OutputLog::port, kValueGet);
    OutputLog::windowDc = OutputLog::port->dc;
    std::memcpy(table_.data(), OutputLog::host, sizeof table_);
    SetOutputProc<OP_LAYER_BEGIN>(table_.data(), &OutputLog::Begin);
    SetOutputProc<OP_END_PASS>(table_.data(), &OutputLog::EndPass);
    host().SetValueInt(HV_OUTPUT_PROCS, reinterpret_cast<intptr_t>(table_.data()));
    logging_ = true;
  }
  std::string Drawn() {
    std::string out;
    for (const std::string& l : OutputLog::layers) out += (out.empty() ? "" : ", ") + l;
    return out;
  }
  void Store(const Settings& s) {
    uint8_t bytes[slide::kSettingsSize];
    slide::WriteSettings(s, bytes);
    StoreBytes(std::vector<uint8_t>(bytes, bytes + sizeof bytes));
  }
  void StoreBytes(const std::vector<uint8_t>& bytes) {
    const HostHandle h = HostAllocHandle(static_cast<int32_t>(bytes.size()), 2);
    std::memcpy(HostLockHandle(h), bytes.data(), bytes.size());
    ASSERT_EQ(HostStorePut(slide::kSignature, slide::kSettingsType, h, slide::kSettingsId, nullptr), 0);
    HostFreeHandle(h);
  }
  Settings Stored() {
    Settings s{};
    const HostHandle h = HostStoreGet(slide::kSignature, slide::kSettingsType, slide::kSettingsId, nullptr);
    if (!h) {
      ADD_FAILURE() << "no settings stored";
      return s;
    }
    EXPECT_TRUE(slide::ReadSettings(static_cast<const uint8_t*>(HostLockHandle(h)), static_cast<size_t>(HostGetHandleSize(h)), &s));
    HostStoreRelease(h);
    return s;
  }
  // Manual, direct drawing, master on at the bottom: the plainest show.
  Settings Manual(bool smooth = false) {
    Settings s;
    s.autoAdvance = 0;
    s.drawSmoothly = smooth ? 1 : 0;
    s.masterIndex = 3;
    return s;
  }
  std::vector<uint8_t> LayerTable() {
    const uint8_t* d = host().Document();
    const auto table = DocGet<uint32_t>(d, doc::kLayerTable);
    const auto* p = static_cast<const uint8_t*>(HostLockHandle(table));
    return std::vector<uint8_t>(p, p + HostGetHandleSize(table));
  }
  int CurrentLayer() { return DocGet<int16_t>(host().Document(), doc::kCurrentLayer); }
  // Plays a show from the dialog with `actions` for the show.
  void Play(const std::string& actions) { Run("click 103\n" + actions + "choose \"Slides...\\tF12\"\n"); }
  std::vector<std::string> Print(const std::string& dir) {
    Run("printer raster " + dir + "/page.png\nclick 1\nchoose \"Slides...\"\n");
    return hostapp::PrintedPages(host());
  }

  std::array<HostProc, kOutputProcSlots> table_{};
  bool logging_ = false;
};

TEST_F(SlideTest, DescriptorAndMenuItems) {
  ExpectDescriptor(tool_, 0, 0x00440000, 0x00000002);
  std::vector<std::string> ours;
  for (const hostapp::MenuItemInfo& item : host().MenuItems()) {
    if (item.tool == tool_) ours.push_back(item.text + " " + std::to_string(item.kind));
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Sl&ides...\tF12 2066", "Sl&ides... 2050"}));
}

TEST_F(SlideTest, DialogOpensWithTheBottomLayerAsMasterAndSavesWhatItShows) {
  Deck();
  Run("click 101\nchoose \"Slides...\\tF12\"\n");
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  ASSERT_EQ(d.caption, "Slide Specifications");
  for (const dxwin::ControlRecord& c : d.controls) {
    if (c.id == 108) {
      EXPECT_EQ(c.items, (std::vector<std::string>{"Layer 3", "Layer 2", "Layer 1"})) << "from the top layer down";
      EXPECT_EQ(c.selection, 2) << "the bottom layer";
    }
    if (c.id == 104 || c.id == 107 || c.id == 109) {
      EXPECT_EQ(c.check, 1) << c.id;
    }
    if (c.id == 110) {
      EXPECT_EQ(c.check, 0);
    }
    if (c.id == 105) {
      EXPECT_EQ(c.text, "2");
    }
    if (c.id == 65534) {
      EXPECT_FALSE(c.visible);
    }
  }
  const Settings s = Stored();
  EXPECT_EQ(s.masterIndex, 3);
  EXPECT_EQ(s.seconds, F(2.0));
  // OK shows the first slide over the master and opens the palette.
  EXPECT_EQ(CurrentLayer(), 1);
  const std::vector<uint8_t> t = LayerTable();
  EXPECT_EQ(std::vector<int>({t[7], t[42 + 7], t[84 + 7]}), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(DocGet<int16_t>(host().Document(), doc::kLayersChanged), -1);
  EXPECT_EQ(hostapp::Palettes(host()).size(), 1u) << "the palette is open";

  // Change Every off disables the seconds; Master Layer off the list.
  Run("check 104 0\ncheck 107 0\nclick 102\nchoose \"Slides...\\tF12\"\n");
  for (const dxwin::ControlRecord& c : dxwin::Shown().dialogs.back().controls) {
    if (c.id == 105 || c.id == 106 || c.id == 108) {
      EXPECT_FALSE(c.enabled) << c.id;
    }
  }
}

// A stored record the dialog could not have written gives the defaults (obvious fault: it was
// used as read).
TEST_F(SlideTest, BadStoredSettingsGiveTheDefaults) {
  Deck();
  Settings wild = Manual();
  wild.seconds = F(300);
  Store(wild);
  Run("click 101\nchoose \"Slides...\\tF12\"\n");
  EXPECT_EQ(Stored().seconds, F(2.0));
  EXPECT_EQ(Stored().autoAdvance, 1);
  StoreBytes(std::vector<uint8_t>(30, 0));
  Run("click 102\nchoose \"Slides...\\tF12\"\n");
  for (const dxwin::ControlRecord& c : dxwin::Shown().dialogs.back().controls) {
    if (c.id == 104) {
      EXPECT_EQ(c.check, 1) << "a 30-byte record is not ours";
    }
  }
}

// Three layers, master on at the bottom: the show runs layers 1 and 2 over layer 0, HV_220 is 1
// throughout, and afterwards the pointer count, the current layer and the view are as before.
TEST_F(SlideTest, ShowRunsTheLayersOverTheMasterAndPutsEverythingBack) {
  Deck();
  // The master greyed: the show draws it so, as the drawing window does.
  {
    const auto table = DocGet<uint32_t>(host().Document(), doc::kLayerTable);
    static_cast<uint8_t*>(HostLockHandle(table))[9] = 1;
  }
  SetView(2, 30, 20);
  Store(Manual());
  HostSelectLayer(2);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  const PortRecord before = *port;
  const int cursor = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  Log();
  Play("key PGDN\n");
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 1, Layer 3") << "each slide over the master";
  for (int16_t v : OutputLog::showValue) EXPECT_EQ(v, 1);
  EXPECT_EQ(HostGetValueShort(HV_220), 0);
  EXPECT_EQ(ShowCursor(TRUE) - 1, cursor) << "the pointer is shown as often as before";
  ShowCursor(FALSE);
  EXPECT_EQ(CurrentLayer(), 1) << "the show kept layer 0 after the move, then OK's first slide";
  // The record is packed: its fields are read out before a check binds a reference to them.
  const PortRecord after = *port;
  const std::vector<int64_t> was = {before.originH, before.originV, before.scale[0], before.scale[2], before.dc};
  const std::vector<int64_t> is = {after.originH, after.originV, after.scale[0], after.scale[2], after.dc};
  EXPECT_EQ(is, was) << "origin, scales and DC of the drawing window's view again";

  // The last screen: the oval of layer 2 inside the master's frame, centred at one pixel a unit
  // (the extent 200 x 150 units from (100, 100) is at (412, 309) on the 1024 x 768 screen).
  const dxtest::Image screen{OutputLog::lastScreen, ""};
  ASSERT_EQ(screen.width(), 1024);
  ASSERT_TRUE(dxwin::WritePng(screen.picture, PictureDir() + "/SlideTest.ShowLastScreen.png", nullptr));
  ExpectSecondSlide(screen);
  EXPECT_EQ(Black(screen, 412, 395, 417, 405), 0) << "the greyed master is not black";
  EXPECT_EQ(Black(screen, 528, 354, 537, 364), screen.InkIn(528, 354, 537, 364)) << "the slide's own ink is";
}

// The navigation through the real show: one layer in manual mode ends at the first Page Down;
// Up goes to the last slide and Down to the first; an automatic show steps by its timer.
TEST_F(SlideTest, KeysAndTimerStepTheShow) {
  Deck(4);
  Store(Manual());
  Log();
  Play("key UP\nkey DOWN\nkey LEFT\nkey RIGHT\nkey PGDN\nkey PGDN\n");
  // Slides are layers 1 to 3 over layer 0 (names Layer 2 to Layer 4).
  EXPECT_EQ(Drawn(),
            "Layer 1, Layer 2, "  // the first paint
            "Layer 1, Layer 4, "  // Up: the last
            "Layer 1, Layer 2, "  // Down: the first; Left does nothing there
            "Layer 1, Layer 3, Layer 1, Layer 4")  // Right, Page Down; the next Page Down ends
      << "manual: past the last slide the show ends";

  Settings automatic = Manual();
  automatic.autoAdvance = 1;
  automatic.seconds = F(1.0);
  Store(automatic);
  Log();
  Play("wait 1000\nwait 1000\nwait 1000\nkey ESC\n");
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 1, Layer 3, Layer 1, Layer 4, Layer 1, Layer 2") << "after the last, the first";
}

// Without a master (one layer, or the option off) every layer is a slide from layer 0 up.
TEST_F(SlideTest, WithoutAMasterEveryLayerIsASlide) {
  MakeRect(LTRB(10, 10, 50, 50));
  Store(Manual());
  Log();
  Play("key PGDN\n");
  EXPECT_EQ(Drawn(), "Layer 1") << "one layer in manual mode: the first Page Down ends";
  EXPECT_EQ(dxwin::ScriptRemaining(), 0u);

  ASSERT_TRUE(host().AddLayer("Layer 2"));
  ASSERT_TRUE(host().AddLayer("Layer 3"));
  Settings off = Manual();
  off.useMaster = 0;
  Store(off);
  Log();
  Play("key PGDN\nkey PGDN\nkey PGDN\n");
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 3") << "three slides, the third Page Down ends";
}

// With "Draw Slides Smoothly" the master is drawn once into its port and each slide prepared in
// the other before it is shown; when the ports cannot be made the show draws directly. The
// screen is the same either way.
TEST_F(SlideTest, OffscreenPortsAndTheirFailure) {
  Deck();
  Store(Manual(true));
  const int created = shapehub::PortsCreated();
  Log();
  Play("key RIGHT\n");
  EXPECT_EQ(shapehub::PortsCreated() - created, 2);
  EXPECT_EQ(shapehub::LivePorts(), 0);
  // The master once into its port; slide 1 prepared at the start, 2 while 1 is shown, and 1 again
  // (the slide after the last) while 2 is.
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 3, Layer 2");
  const dxwin::Picture smooth = OutputLog::lastScreen;

  shapehub::FailCreate(1);  // the slide port: every step fills the area and draws on the screen
  Log();
  Play("key RIGHT\n");
  EXPECT_EQ(shapehub::LivePorts(), 0);
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 3") << "the master still from its port";
  const dxwin::Picture noSlidePort = OutputLog::lastScreen;

  shapehub::FailCreate(2);  // the master port: the master drawn from its objects each time
  Log();
  Play("key RIGHT\n");
  EXPECT_EQ(shapehub::LivePorts(), 0);
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 1, Layer 3, Layer 1, Layer 2");
  const dxwin::Picture noMasterPort = OutputLog::lastScreen;
  shapehub::FailCreate(0);

  Store(Manual(false));
  Log();
  Play("key RIGHT\n");
  const dxwin::Picture direct = OutputLog::lastScreen;
  // Inside the drawing's extent (on the screen from (412, 309), 200 x 150) the screens are the
  // same; the pixel of white around it is the direct drawing's fill, which a prepared slide
  // does not cover.
  EXPECT_EQ(Inside(smooth), Inside(direct)) << "prepared slides look as drawn ones";
  EXPECT_EQ(Inside(noSlidePort), Inside(direct));
  EXPECT_EQ(Inside(noMasterPort), Inside(direct));
  EXPECT_EQ(direct.At(100, 100), RGB(0, 0, 0)) << "the screen around the slide is black";
}

// A master chosen above the bottom is moved down, and the stored position follows it (obvious
// fault: printing then took another layer as master).
TEST_F(SlideTest, ChosenMasterMovesDownAndPrintingTakesThatLayer) {
  Deck();
  // The master-to-be holds two objects, the current layer one: the move must not give one layer's
  // object count to another (obvious fault: the count of the layer current before the move was
  // stored into the entry that took its place).
  HostSelectLayer(2);
  MakeRect(LTRB(230, 200, 270, 210));
  HostSelectLayer(1);
  Run("select 108 0\nclick 101\nchoose \"Slides...\\tF12\"\n");  // "Layer 3", the top layer
  const std::vector<uint8_t> t = LayerTable();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data()) + 23, t[22]), "Layer 3");
  EXPECT_EQ(host().LayerObjects(0).size(), 2u);
  EXPECT_EQ(host().LayerObjects(1).size(), 1u);
  EXPECT_EQ(host().LayerObjects(2).size(), 1u);
  ExpectSoundDocument();
  EXPECT_EQ(Stored().masterIndex, 3) << "the bottom layer, where the master now is";
  Log();
  const std::vector<std::string> pages = Print(dxtest::FreshDir("pages"));
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_EQ(Drawn(), "Layer 3, Layer 1, Layer 3, Layer 2") << "each page over the chosen master";
}

// Printing: one page a slide over the master, or one a layer without it; the layer table, the
// count and the current layer as before; a stored position past the layers takes the bottom one.
TEST_F(SlideTest, PrintsOnePageASlideAndPutsTheLayersBack) {
  Deck();
  HostSelectLayer(1);
  // The host's greyed flag on the master: off on paper, on again afterwards.
  {
    const auto table = DocGet<uint32_t>(host().Document(), doc::kLayerTable);
    static_cast<uint8_t*>(HostLockHandle(table))[9] = 1;
  }
  const std::vector<uint8_t> before = LayerTable();
  Settings s = Manual();
  s.masterIndex = 9;  // saved with a drawing of more layers
  Store(s);
  Log();
  const std::string dir = dxtest::FreshDir("pages");
  const std::vector<std::string> pages = Print(dir);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 1, Layer 3");
  // The hook left the print dialog without a range to choose: every slide is printed.
  for (const dxwin::DialogRecord& d : dxwin::Shown().dialogs) {
    if (d.caption != "Print") continue;
    for (const dxwin::ControlRecord& c : d.controls) {
      const bool range = c.id == 1056 || c.id == 1057 || c.id == 1058 || c.id == 1152 || c.id == 1153;
      EXPECT_EQ(c.enabled, !range) << "control " << c.id;
      if (c.id == 1056 || c.id == 1057) {
        EXPECT_EQ(c.check, 0) << "control " << c.id;
      }
    }
  }
  EXPECT_EQ(LayerTable(), before) << "byte for byte";
  EXPECT_EQ(CurrentLayer(), 1);
  EXPECT_EQ(DocGet<int16_t>(host().Document(), doc::kLayerCount), 3);
  EXPECT_EQ(HostGetValueShort(HV_316), 0);
  const dxtest::Image first = dxtest::LoadPng(pages[0]);
  EXPECT_GT(first.InkIn(117, 145, 124, 155), 0) << "the square of layer 1";
  EXPECT_EQ(first.InkIn(216, 145, 224, 155), 0) << "no oval of layer 2";
  const int masterInk = first.InkIn(96, 190, 104, 210);
  EXPECT_GT(masterInk, 0);
  EXPECT_EQ(Black(first, 96, 190, 104, 210), masterInk) << "the master in black: not greyed on paper";
  const dxtest::Image second = dxtest::LoadPng(pages[1]);
  EXPECT_EQ(second.InkIn(117, 145, 124, 155), 0);
  EXPECT_GT(second.InkIn(216, 145, 224, 155), 0);

  s.useMaster = 0;
  Store(s);
  Log();
  EXPECT_EQ(Print(dir).size(), 3u);
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 3");
  EXPECT_EQ(LayerTable(), before);
}

// Whichever allocation fails (the layer-table backup, the print buffer, the host's own), the
// layers, the count and HV_316 are as before, and a print without its buffer prints nothing
// (obvious fault: the buffer was used unchecked).
TEST_F(SlideTest, FailedAllocationsLeaveTheLayersAsTheyWere) {
  Deck();
  Store(Manual());
  const std::vector<uint8_t> before = LayerTable();
  Run("printer raster " + dxtest::FreshDir("pages") + "/page.png 320 260\n");
  bool noPages = false;
  for (int k = 1; k < 200; ++k) {
    hostapp::ArmFailure(host(), hostapp::FailureKind::kAllocation, k);
    std::string out, error;
    TryRun("click 1\nchoose \"Slides...\"\n", &out, &error);
    const bool reached = !hostapp::FailurePending(host(), hostapp::FailureKind::kAllocation);
    hostapp::DisarmFailures(host());
    dxwin::ScriptClear();
    EXPECT_EQ(LayerTable(), before) << "alloc:" << k;
    EXPECT_EQ(HostGetValueShort(HV_316), 0) << "alloc:" << k;
    EXPECT_EQ(DocGet<int16_t>(host().Document(), doc::kLayerCount), 3);
    const size_t pages = hostapp::PrintedPages(host()).size();
    EXPECT_TRUE(pages == 0 || pages == 2) << "alloc:" << k << " printed " << pages;
    noPages = noPages || pages == 0;
    if (!reached) break;
  }
  EXPECT_TRUE(noPages);
}

// A drawing without objects has no extent: the show centres the first page and ends cleanly
// (obvious fault: its geometry was undefined).
TEST_F(SlideTest, EmptyDrawingShowsTheFirstPage) {
  ASSERT_TRUE(host().AddLayer("Layer 2"));
  Store(Manual());
  Log();
  Play("key PGDN\n");
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2");
  const dxwin::DialogRecord& show = dxwin::Shown().dialogs[dxwin::Shown().dialogs.size() - 2];
  EXPECT_EQ(show.templateName, "SLIDESHOW");
  EXPECT_EQ(show.rect.right - show.rect.left, 1024);
  EXPECT_EQ(show.rect.bottom - show.rect.top, 768);
}

// The palette's previous button wraps from the first slide to the top layer; next from the top
// back to the first slide; play runs a show.
TEST_F(SlideTest, PaletteStepsTheDrawingWindowsLayer) {
  Deck();
  Settings placed;
  const int16_t where[4] = {600, 500, 713, 566};
  std::memcpy(placed.paletteRect, where, sizeof where);
  Store(placed);
  Run("click 101\nchoose \"Slides...\\tF12\"\n");
  ASSERT_EQ(CurrentLayer(), 1);
  ASSERT_EQ(hostapp::Palettes(host()).size(), 1u);
  RECT at{};
  GetWindowRect(hostapp::Palettes(host())[0].window, &at);
  EXPECT_EQ(std::vector<int>({at.left, at.top}), (std::vector<int>{600, 500})) << "where the settings put it";
  Run("palette click 1\n");
  EXPECT_EQ(CurrentLayer(), 2) << "previous from the first slide: the last layer";
  std::vector<uint8_t> t = LayerTable();
  EXPECT_EQ(std::vector<int>({t[7], t[42 + 7], t[84 + 7]}), (std::vector<int>{1, 0, 1}));
  Run("palette click 3\n");
  EXPECT_EQ(CurrentLayer(), 1) << "next from the last: the first slide";
  Run("palette click 1\npalette click 1\n");
  EXPECT_EQ(CurrentLayer(), 1) << "from 1 (master on) back to the top, then down to 1";
  Store(Manual());
  Log();
  const size_t shownBefore = dxwin::Shown().dialogsTotal;
  Run("key PGDN\npalette click 2\n");
  EXPECT_EQ(Drawn(), "Layer 1, Layer 2, Layer 1, Layer 3");
  EXPECT_EQ(dxwin::Shown().dialogsTotal, shownBefore + 1);
  // The buttons' pictures where the host put the cells; a pressed button shows its other picture.
  const std::vector<hostapp::PaletteInfo> palettes = hostapp::Palettes(host());
  ASSERT_EQ(palettes.size(), 1u);
  EXPECT_EQ(palettes[0].title, "Slides");
  EXPECT_EQ(palettes[0].cells, 3);
  const HWND palette = palettes[0].window;
  UpdateWindow(palette);  // uncovered when the show ended: its paint is still to come
  const dxwin::Picture up = dxwin::WindowPicture(palette);
  ASSERT_TRUE(dxwin::WritePng(up, PictureDir() + "/SlideTest.Palette.png", nullptr));
  SendMessage(palette, PM_MARK_CELL, 2, 0);
  const dxwin::Picture down = dxwin::WindowPicture(palette);
  ASSERT_TRUE(dxwin::WritePng(down, PictureDir() + "/SlideTest.PalettePressed.png", nullptr));
  EXPECT_FALSE(up.pixels == down.pixels);
  SendMessage(palette, PM_UNMARK_CELL, 2, 0);
  EXPECT_TRUE(dxwin::WindowPicture(palette).pixels == up.pixels);
  Send(tool_, TM_QUIT, 0, 0);
  EXPECT_TRUE(hostapp::Palettes(host()).empty()) << "TM_QUIT closes the palette";
}

// The user's way at a view that is not the default one: a show played from the dialog and the
// slides printed, through one script; the view and the drawing are as before.
TEST_F(SlideTest, ShowAndPrintThroughAScriptAtZoomTwoScrolled) {
  Deck();
  const std::string dir = dxtest::FreshDir("pages");
  const std::string before = DrawingBytes();
  Run("view 2 40 30\n"
      "check 104 0\nclick 103\nkey PGDN\nchoose \"Slides...\\tF12\"\n"
      "printer raster " + dir + "/page.png\nclick 1\nchoose \"Slides...\"\n");
  const dxwin::DialogRecord* show = nullptr;
  for (const dxwin::DialogRecord& d : dxwin::Shown().dialogs) {
    if (d.templateName == "SLIDESHOW") show = &d;
  }
  ASSERT_NE(show, nullptr);
  ASSERT_TRUE(dxwin::WritePng(show->picture, PictureDir() + "/SlideTest.ScriptShow.png", nullptr));
  ExpectSecondSlide(dxtest::Image{show->picture, ""});
  ASSERT_EQ(hostapp::PrintedPages(host()).size(), 2u);
  const dxtest::Image page = dxtest::LoadPng(hostapp::PrintedPages(host())[1]);
  EXPECT_GT(page.InkIn(216, 145, 224, 155), 0) << "the oval at its document place";
  EXPECT_EQ(DrawingBytes(), before);
  const dxtest::Image view = Render(480, 360);
  EXPECT_GT(view.InkIn(2 * (120 - 40) - 3, 2 * (150 - 30) - 6, 2 * (120 - 40) + 3, 2 * (150 - 30) + 6), 0)
      << "the drawing window, at zoom 2 again, shows the first slide's square";
  EXPECT_EQ(view.InkIn(2 * (220 - 40) - 3, 2 * (150 - 30) - 6, 2 * (220 - 40) + 3, 2 * (150 - 30) + 6), 0)
      << "and not the oval's hidden layer";
}

TEST_F(SlideTest, NoFailureHalfDoesACommand) {
  auto deck = [this] { Deck(); };
  const std::string printer = "printer raster " + dxtest::FreshDir("sweep") + "/page.png\n";
  SweepFailures({
      {"settings OK", "", "click 101\nchoose \"Slides...\\tF12\"\n", deck, {}, false},
      {"play", "", "check 104 0\nclick 103\nkey PGDN\nchoose \"Slides...\\tF12\"\n", deck, {}, false},
      {"print", printer, "click 1\nchoose \"Slides...\"\n", deck, {}, false},
  });
}

}  // namespace

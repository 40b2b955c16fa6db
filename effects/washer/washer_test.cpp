// The tint tool through the host: the defaults on a red object with a black pen, a PANTONE
// target at 100 %, a locked member of a group, Shift, the dialog and the stored settings, and a
// dxhost script at a view that is not the default one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "hostapp/testing/kit.h"
#include "tint.h"

namespace washer {
namespace {

using dxtest::LTRB;

class WasherTest : public dxtest::ToolKit<FourCC("Wash")> {
 protected:
  ObjectNumber Colored(const LongRect& r, uint16_t fr, uint16_t fg, uint16_t fb, uint16_t br, uint16_t bg, uint16_t bb) {
    const ObjectNumber n = MakeRect(r);
    ObjectHeader* h = host_->Header(n);
    h->foreColor[0] = fr, h->foreColor[1] = fg, h->foreColor[2] = fb;
    h->backColor[0] = br, h->backColor[1] = bg, h->backColor[2] = bb;
    return n;
  }
  ColorRecord Ink(ObjectNumber n, bool fill) {
    ColorRecord c{};
    Call(fill ? HostGetObjectFillInk.kNumber : HostGetObjectPenInk.kNumber, {n, reinterpret_cast<intptr_t>(&c)});
    return c;
  }
  // The stored settings record, as bytes; empty when none.
  std::vector<uint8_t> Stored() {
    const HostHandle h = static_cast<HostHandle>(Call(HostStoreGet.kNumber, {static_cast<intptr_t>(FourCC("Wash")), static_cast<intptr_t>(FourCC("TINT")), 1, 0}));
    if (!h) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(Call(HostLockHandle.kNumber, {h}));
    std::vector<uint8_t> out(p, p + Call(HostGetHandleSize.kNumber, {h}));
    Call(HostStoreRelease.kNumber, {h});
    return out;
  }
  void Choose(const std::string& answers) {
    QueueUser(answers);
    std::string error;
    EXPECT_TRUE(host_->ChooseMenuCommand("Tint Objects...", &error)) << error;
    EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
  }
};

TEST_F(WasherTest, DefaultsOnRedWithABlackPen) {
  ExpectDescriptor(tool_, 0, 0x10040200, 0x00000002);
  const ObjectNumber n = Colored(LTRB(10, 10, 60, 40), 65535, 0, 0, 0, 0, 0);
  Pick({n});
  Choose("click 1");
  const ObjectHeader* h = host_->Header(n);
  EXPECT_EQ(h->foreColor[0], 55705);
  EXPECT_EQ(h->foreColor[1], 0);
  EXPECT_EQ(h->backColor[0], 9829);
  EXPECT_EQ(h->backColor[2], 9829);
  const ColorRecord pen = Ink(n, false);
  EXPECT_EQ(pen.red, 9829);
  EXPECT_EQ(pen.cyan, 27853);
  EXPECT_EQ(pen.magenta, 27853);
  EXPECT_EQ(pen.yellow, 27853);
  EXPECT_EQ(pen.black, 55705);
  EXPECT_LT(static_cast<int16_t>(Ink(n, true).flags), 0);  // red has no ink of its own
  // After OK the store holds exactly the settings.
  const std::vector<uint8_t> stored = Stored();
  ASSERT_EQ(stored.size(), sizeof(TintSettings));
  TintSettings s{};
  std::memcpy(&s, stored.data(), sizeof s);
  EXPECT_EQ(s.foregroundPercent, 15);
  EXPECT_EQ(s.backgroundTarget.red, 65535);
}

TEST_F(WasherTest, ZeroPercentAndOutOfRange) {
  const ObjectNumber n = Colored(LTRB(10, 10, 60, 40), 1000, 2000, 3000, 4000, 5000, 6000);
  Pick({n});
  Choose("type 10 \"150\"\ntype 20 \"0\"\nclick 2");
  EXPECT_FALSE(dxwin::Shown().beeps.empty());
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  for (const auto& c : d.controls) {
    if (c.id == 10) {
      EXPECT_EQ(c.text, "100");
    }
  }
  EXPECT_EQ(host_->Header(n)->foreColor[0], 1000);  // Cancel changes nothing
  Choose("type 10 \"0\"\ntype 20 \"0\"\nclick 1");
  const ObjectHeader* h = host_->Header(n);
  EXPECT_EQ(h->foreColor[0], 1000);
  EXPECT_EQ(h->foreColor[2], 3000);
  EXPECT_EQ(h->backColor[1], 5000);
}

TEST_F(WasherTest, PantoneTargetAtFullStrength) {
  TintSettings s{};
  DefaultSettings(&s);
  s.foregroundPercent = 100;
  s.foregroundTarget.flags = 0x2000;
  s.foregroundTarget.red = 1234;
  s.foregroundTarget.green = 2345;
  s.foregroundTarget.blue = 3456;
  s.foregroundTarget.cyan = 100;
  s.foregroundTarget.magenta = 200;
  s.foregroundTarget.yellow = 300;
  s.foregroundTarget.black = 400;
  const ObjectNumber n = Colored(LTRB(10, 10, 60, 40), 0, 0, 0, 65535, 65535, 65535);
  Pick({n});
  const TintGroupParams p = MakeParams(s);
  TintObject(n, p);
  const ColorRecord fill = Ink(n, true);
  EXPECT_EQ(fill.red, 1234);
  EXPECT_EQ(fill.blue, 3456);
  EXPECT_EQ(fill.cyan, 100);
  EXPECT_EQ(fill.black, 400);
  EXPECT_EQ(host_->Header(n)->foreColor[1], 2345);
}

TEST_F(WasherTest, LockedMemberAndShift) {
  const ObjectNumber a = Colored(LTRB(10, 10, 30, 30), 65535, 0, 0, 0, 0, 0);
  const ObjectNumber b = Colored(LTRB(40, 10, 60, 30), 65535, 0, 0, 0, 0, 0);
  const ObjectNumber g = MakeGroup({a, b});
  Run("lock " + std::to_string(b) + "\n");
  Pick({g});
  const size_t dialogs = dxwin::Shown().dialogs.size();
  QueueUser("keydown SHIFT");
  ASSERT_TRUE(dxwin::PollInput());  // the user holds Shift while choosing
  Choose("");
  QueueUser("keyup SHIFT");
  ASSERT_TRUE(dxwin::PollInput());
  EXPECT_EQ(dxwin::Shown().dialogs.size(), dialogs);  // no dialog
  EXPECT_EQ(host_->Header(a)->foreColor[0], 55705);
  EXPECT_EQ(host_->Header(b)->foreColor[0], 65535);
}

// A stored record of another size, or with a percentage out of range, counts as none.
TEST_F(WasherTest, StoredRecordsOfAnySize) {
  TintSettings s{};
  DefaultSettings(&s);
  EXPECT_TRUE(ValidSettings(&s, sizeof s));
  EXPECT_FALSE(ValidSettings(&s, sizeof s - 1));
  EXPECT_FALSE(ValidSettings(&s, sizeof s + 4));
  s.backgroundPercent = 101;
  EXPECT_FALSE(ValidSettings(&s, sizeof s));
  s.backgroundPercent = -1;
  EXPECT_FALSE(ValidSettings(&s, sizeof s));
  EXPECT_FALSE(ValidSettings(nullptr, 96));
}

// Without memory for the settings the tool answers 1 and does nothing; with it again it loads
// the stored ones; TM_QUIT leaves no handle behind.
TEST_F(WasherTest, NoRoomForTheSettings) {
  Send(tool_, TM_QUIT);
  EXPECT_EQ(ToolData(tool_), 0u);
  EXPECT_TRUE(host_->Leaks(tool_).empty()) << host_->LeakReport(tool_);
  ExpectHostFailures();
  host_->FailAllocation(1);
  EXPECT_EQ(Send(tool_, TM_MENU_UPDATE), 1);
  host_->FailAllocation(0);
  EXPECT_EQ(ToolData(tool_), 0u);
  EXPECT_EQ(Send(tool_, TM_INIT), 0);
  EXPECT_NE(ToolData(tool_), 0u);
}

TEST_F(WasherTest, ScriptAtAView) {
  const ObjectNumber a = Colored(LTRB(40, 40, 100, 100), 65535, 0, 0, 0, 0, 0);
  const ObjectNumber b = Colored(LTRB(120, 40, 180, 100), 0, 0, 65535, 0, 0, 0);
  host_->Header(a)->fillPattern = 1;
  host_->Header(b)->fillPattern = 1;
  const ObjectNumber g = MakeGroup({a, b});
  Run("view 2 20 20\npick " + std::to_string(g) + "\ntype 10 \"50\"\nclick 1\nchoose \"Tint Objects...\"\n");
  EXPECT_EQ(host_->Header(a)->foreColor[0], 32767);
  dxtest::Image img = Render(480, 360);
  // The fill (the back colour) is black moved 15 % toward white; the left square's frame (its
  // fore colour) red moved half way toward black. Rgb answers 0xRRGGBB.
  const uint32_t inside = img.Rgb(100, 100);
  EXPECT_NEAR(static_cast<int>(inside >> 16), 38, 2);
  EXPECT_EQ(inside >> 16, inside & 0xFF);
  int darkRed = 0;
  for (int x = 36; x < 46; ++x) {
    const uint32_t c = img.Rgb(x, 100);
    darkRed += (c >> 16) >= 120 && (c >> 16) <= 135 && (c & 0xFFFF) == 0;
  }
  EXPECT_GT(darkRed, 0);
}

}  // namespace
}  // namespace washer

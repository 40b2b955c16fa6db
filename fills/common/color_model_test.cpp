// The colour model through the host's colour services: byte-exact records per colour system,
// round trips, clamping, relative edits and the byte form.
#include "color_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

// Packed record fields are copied out before a check binds a reference to them.
template <typename T>
T Copy(T v) {
  return v;
}

using ToolHostTest = dxtest::HostKit;
using fills::Channels;
using fills::ColorSystem;
using fills::StoreContext;

std::string Hex(const ColorRecord& r) {
  uint8_t b[sizeof(ColorRecord)];
  fills::WriteColorRecord(r, b);
  std::string out;
  char buf[4];
  for (size_t i = 0; i < 17u + r.nameLength && i < sizeof b; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    out += buf;
  }
  return out;
}

class ColorModelTest : public ToolHostTest {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

TEST_F(ColorModelTest, StoreIsByteExactInEverySystem) {
  // Bytes 0..16 and the name: flags, red, green, blue, cyan, magenta, yellow, black (little
  // endian), the name length, "Ink".
  struct Case {
    const char* what;
    ColorSystem system;
    Channels channels;
    StoreContext context;
    uint16_t flagsBefore;
    bool spot;
    const char* bytes;
  } cases[] = {
      {"RGB", ColorSystem::kRgb, {{65535, 32768, 0, 0}}, StoreContext::kManager, 0,  false,
       "0080" "ffff" "0080" "0000" "0000" "ff7f" "ffff" "0000" "03496e6b"},
      {"CMY gives the same colour", ColorSystem::kCmy, {{0, 32767, 65535, 0}}, StoreContext::kManager, COLOR_CMYK, false,
       "0080" "ffff" "0080" "0000" "0000" "ff7f" "ffff" "0000" "03496e6b"},
      {"CMYK black", ColorSystem::kCmyk, {{0, 0, 0, 65535}}, StoreContext::kManager, COLOR_RGB, false,
       "0040" "0000" "0000" "0000" "0000" "0000" "0000" "ffff" "03496e6b"},
      {"CMYK cyan, spot kept by the manager", ColorSystem::kCmyk, {{65535, 0, 0, 0}}, StoreContext::kManager,
       COLOR_RGB | COLOR_SPOT, false,
       "0050" "0000" "ffff" "ffff" "ffff" "0000" "0000" "0000" "03496e6b"},
      {"HSL white", ColorSystem::kHsl, {{0, 0, 65535, 0}}, StoreContext::kManager, 0, false,
       "0080" "ffff" "ffff" "ffff" "0000" "0000" "0000" "0000" "03496e6b"},
      {"HSL pure red, spot from the Color Info box", ColorSystem::kHsl, {{0, 65535, 32768, 0}}, StoreContext::kColorInfo,
       0, true,
       // Lightness 32768 is a hair above the middle: green and blue are 1, magenta and yellow 65534.
       "0090" "ffff" "0100" "0100" "0000" "feff" "feff" "0000" "03496e6b"},
      {"PANTONE magenta in the manager", ColorSystem::kPantone, {{0, 65535, 0, 0}}, StoreContext::kManager, COLOR_RGB,
       false,
       "0020" "ffff" "0000" "ffff" "0000" "ffff" "0000" "0000" "03496e6b"},
      {"PANTONE in Color Info: flags only, spot cleared", ColorSystem::kPantone, {{9, 9, 9, 9}},
       StoreContext::kColorInfo, COLOR_CMYK | COLOR_SPOT, false,
       "0020" "0000" "ffff" "ffff" "ffff" "0000" "0000" "0000" "03496e6b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorRecord r{};
    // What the record held before: a cyan, which the PANTONE Color Info case must keep.
    r.flags = c.flagsBefore;
    r.green = r.blue = r.cyan = 65535;
    fills::SetColorName(r, "Ink");
    fills::StoreChannels(r, c.system, c.channels, c.context, c.spot);
    EXPECT_EQ(Hex(r), c.bytes);
    // Loading gives the channels back where the conversion is exact.
    if (c.context == StoreContext::kManager && c.system != ColorSystem::kHsl) {
      Channels back = fills::LoadChannels(r, c.system);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(back.c[i], c.channels.c[i]) << "channel " << i;
    }
  }
}

TEST_F(ColorModelTest, LoadFillsTheFourthChannelOnlyForCmykSystems) {
  ColorRecord r{};
  const uint16_t rgb[3] = {65535, 0, 0};
  HostRgbWordsToColorEntry(rgb, &r);
  r.black = 7;  // a fourth value a three-channel system must not show
  EXPECT_EQ(fills::LoadChannels(r, ColorSystem::kRgb).c[3], 0);
  EXPECT_EQ(fills::LoadChannels(r, ColorSystem::kCmy).c[0], 0);
  EXPECT_EQ(fills::LoadChannels(r, ColorSystem::kCmy).c[1], 65535);
  EXPECT_EQ(fills::LoadChannels(r, ColorSystem::kHsl).c[3], 0);
  EXPECT_EQ(fills::LoadChannels(r, ColorSystem::kCmyk).c[3], 7);
  EXPECT_EQ(fills::LoadChannels(r, ColorSystem::kPantone).c[3], 7);
}

TEST_F(ColorModelTest, ConversionsRoundTrip) {
  // RGB to CMY is exact; CMYK and HSL round to 16 bits on the way, which costs at most a unit
  // (CMYK) or four units (HSL: hue, saturation and lightness each rounded) per channel.
  int worstCmyk = 0, worstHsl = 0;
  for (int r = 0; r <= 65535; r += 4369) {
    for (int g = 0; g <= 65535; g += 4369) {
      for (int b = 0; b <= 65535; b += 4369) {
        const uint16_t rgb[3] = {uint16_t(r), uint16_t(g), uint16_t(b)};
        uint16_t cmy[3], cmyk[4], hsl[3], back[3];
        HostRgbToCmy(rgb, cmy);
        HostCmyToRgb(cmy, back);
        ASSERT_TRUE(back[0] == rgb[0] && back[1] == rgb[1] && back[2] == rgb[2]);
        HostRgbToCmyk(rgb, cmyk);
        ASSERT_EQ(std::min({cmyk[0], cmyk[1], cmyk[2]}), 0) << "all the grey is in the black";
        HostCmykToRgb(cmyk, back);
        for (int i = 0; i < 3; ++i) worstCmyk = std::max(worstCmyk, std::abs(back[i] - rgb[i]));
        HostRgbToHsl(rgb, hsl);
        HostHslToRgb(hsl, back);
        for (int i = 0; i < 3; ++i) worstHsl = std::max(worstHsl, std::abs(back[i] - rgb[i]));
      }
    }
  }
  EXPECT_LE(worstCmyk, 1);
  EXPECT_LE(worstHsl, 4);
}

TEST_F(ColorModelTest, ChannelClampTable) {
  struct Case {
    int64_t in;
    uint16_t out;
  } cases[] = {{-100000, 0}, {-1, 0}, {0, 0}, {1, 1}, {40000, 40000}, {65535, 65535}, {65536, 65535}, {105535, 65535}};
  for (const Case& c : cases) EXPECT_EQ(fills::ClampChannel(c.in), c.out) << c.in;

  // Relative edits clamp each sum.
  ColorRecord ref{};
  const uint16_t rgb[3] = {40000, 100, 20000};
  HostRgbWordsToColorEntry(rgb, &ref);
  ref.flags |= COLOR_SPOT;
  ColorRecord out = fills::ApplyOffsets(ref, ColorSystem::kRgb, Channels{{65535, -65535, 5, 0}});
  EXPECT_EQ(Copy(out.red), 65535);
  EXPECT_EQ(Copy(out.green), 0);
  EXPECT_EQ(Copy(out.blue), 20005);
  EXPECT_EQ(Copy(out.flags), COLOR_RGB | COLOR_SPOT) << "the manager keeps the spot bit";
}

TEST_F(ColorModelTest, EditsKeepTheDefinitionRules) {
  // A CMYK colour edited in RGB becomes an RGB colour with CMYK recomputed.
  ColorRecord r{};
  const uint16_t cmyk[4] = {0, 65535, 65535, 0};
  HostColorOp141(cmyk, &r);
  r.flags |= COLOR_SPOT;
  fills::StoreChannels(r, ColorSystem::kRgb, Channels{{0, 0, 65535, 0}}, StoreContext::kManager);
  EXPECT_EQ(Copy(r.flags), COLOR_RGB | COLOR_SPOT);
  EXPECT_EQ(Copy(r.cyan), 65535);
  EXPECT_EQ(Copy(r.magenta), 65535);
  EXPECT_EQ(Copy(r.yellow), 0);
  // A PANTONE colour stays PANTONE through the manager's relative edits; CMYK is the master.
  ColorRecord p{};
  p.flags = COLOR_PANTONE;
  p.cyan = 1000;
  ColorRecord edited = fills::ApplyOffsets(p, ColorSystem::kPantone, Channels{{500, 0, 0, 0}});
  EXPECT_EQ(Copy(edited.flags), COLOR_PANTONE);
  EXPECT_EQ(Copy(edited.cyan), 1500);
}

TEST_F(ColorModelTest, ChoosingTheSystem) {
  struct Case {
    uint16_t flags;
    ColorSystem single, several;
  } cases[] = {
      {0, ColorSystem::kHsl, ColorSystem::kRgb},  // no definition bit: the dialog's system stays
      {COLOR_RGB, ColorSystem::kRgb, ColorSystem::kRgb},
      {COLOR_CMYK | COLOR_SPOT, ColorSystem::kCmyk, ColorSystem::kCmyk},
      {COLOR_PANTONE, ColorSystem::kPantone, ColorSystem::kPantone},
      {COLOR_PANTONE | COLOR_RGB, ColorSystem::kRgb, ColorSystem::kCmyk},
      {COLOR_SPOT, ColorSystem::kHsl, ColorSystem::kRgb},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fills::SystemForRecord(c.flags, ColorSystem::kHsl), c.single) << std::hex << c.flags;
    EXPECT_EQ(fills::SystemForSelection(c.flags), c.several) << std::hex << c.flags;
  }
}

TEST_F(ColorModelTest, OffsetsFollowASystemChange) {
  Channels d{{2000, -2000, 0, 0}};
  Channels same = fills::ConvertOffsets(ColorSystem::kPantone, ColorSystem::kCmyk, d);
  EXPECT_EQ(same.c[0], 2000) << "PANTONE counts as CMYK: nothing to convert";
  Channels cmy = fills::ConvertOffsets(ColorSystem::kRgb, ColorSystem::kCmy, d);
  // RGB values 33768, 31768, 32768 are CMY 31767, 33767, 32767; back to offsets, the hidden
  // fourth channel of a three-channel system reads -65536.
  EXPECT_EQ(cmy.c[0], -2002);
  EXPECT_EQ(cmy.c[1], 1998);
  EXPECT_EQ(cmy.c[2], -2);
  EXPECT_EQ(cmy.c[3], -65536);
  Channels cmyk = fills::ConvertOffsets(ColorSystem::kRgb, ColorSystem::kCmyk, d);
  EXPECT_EQ(cmyk.c[3], 0) << "the black offset starts from the middle";
}

TEST_F(ColorModelTest, HostColourServices) {
  uint16_t rgb[3];
  HostRgbToColorEntry(RGB(255, 128, 0), rgb);
  EXPECT_EQ(rgb[0], 65535);
  EXPECT_EQ(rgb[1], 128 * 257);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_EQ(HostColorEntryToRgb(rgb), RGB(255, 128, 0));
  EXPECT_EQ(HostRgbToColor(300, -4, 17), RGB(255, 0, 17)) << "channels clamp to a byte";
  EXPECT_EQ(HostNearestColor(0, RGB(1, 2, 3)), RGB(1, 2, 3));
  HDC screen = GetDC(0);
  EXPECT_EQ(HostNearestColor(screen, RGB(1, 2, 3)), RGB(1, 2, 3)) << "a 24-bit display shows every colour";
  ReleaseDC(0, screen);

  // Snapping keeps the flags and derives CMYK from the displayable RGB.
  ColorRecord r{};
  r.flags = COLOR_CMYK | COLOR_SPOT;
  r.red = 0x1234;
  r.green = 0xABCD;
  r.blue = 0xFFFF;
  fills::SnapToDisplayable(r, 0);
  EXPECT_EQ(Copy(r.flags), COLOR_CMYK | COLOR_SPOT);
  EXPECT_EQ(Copy(r.red), 0x1212);
  EXPECT_EQ(Copy(r.green), 0xABAB);
  EXPECT_EQ(Copy(r.blue), 0xFFFF);
  EXPECT_EQ(Copy(r.black), 0);
}

TEST_F(ColorModelTest, ByteFormRefusesBadRecords) {
  ColorRecord r{};
  const uint16_t rgb[3] = {1, 2, 3};
  HostRgbWordsToColorEntry(rgb, &r);
  EXPECT_TRUE(fills::SetColorName(r, "Sea Green"));
  EXPECT_FALSE(fills::SetColorName(r, std::string(40, 'x'))) << "cut to 29";
  EXPECT_EQ(Copy(r.nameLength), 29);
  fills::SetColorName(r, "Sea Green");
  uint8_t bytes[sizeof(ColorRecord)];
  fills::WriteColorRecord(r, bytes);
  ColorRecord back{};
  std::string error;
  ASSERT_TRUE(fills::ReadColorRecord(bytes, sizeof bytes, &back, &error)) << error;
  EXPECT_EQ(fills::ColorName(back), "Sea Green");
  EXPECT_EQ(Hex(back), Hex(r));
  EXPECT_FALSE(fills::ReadColorRecord(bytes, 45, &back, &error));
  EXPECT_NE(error.find("45 bytes"), std::string::npos);
  bytes[16] = 30;
  EXPECT_FALSE(fills::ReadColorRecord(bytes, sizeof bytes, &back, &error));
  EXPECT_EQ(fills::ColorName(back), "Sea Green") << "a refused read leaves the record alone";
}

}  // namespace

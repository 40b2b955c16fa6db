// The gradient fill tool on the real host: records and their byte order, the band iterator, the
// nine methods drawn through the host's pictures, the confinement strategies and conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "dxwin/gdi_record.h"
#include "fill_objects.h"
#include "gradient_bands.h"
#include "gradient_draw.h"
#include "gradient_record.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/gradient.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

using namespace rampfill;
using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;

template <typename T>
T Copy(T v) {
  return v;
}

ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b) {
  uint16_t w[3] = {r, g, b};
  ColorRecord c{};
  HostRgbWordsToColorEntry(w, &c);
  return c;
}

GradientRecord MakeRecord(int16_t method, ColorRecord a, ColorRecord b) {
  GradientRecord r{};
  r.start = a;
  r.end = b;
  r.method = method;
  r.usingMode = kRgbColors;
  r.centre = kObjectCenter;
  r.rate = kConstant;
  return r;
}

class RampFillTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    Current() = Settings{};
  }
  // A gradient fill object on `object` holding `record` (points relative to the object).
  int16_t Fill(int16_t object, const GradientRecord& record) {
    int16_t f = fills::NewFillObject(object, kSignature, fills::FillReference::kLinkedObject);
    EXPECT_GT(f, 2);
    LongRect b{};
    HostGetObjectBounds(&b, object);
    HostSetObjectBounds(&b, f);
    host_->Header(f)->penPattern = 1;
    host_->Header(f)->fillPattern = 1;
    EXPECT_EQ(HostSetObjectData(f, &record, sizeof record), 1);
    return f;
  }
};

// ---- records

TEST_F(RampFillTest, RecordsLoadSaveLabelsAndCompare) {
  GradientRecord stored = MakeRecord(kCircular, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  stored.centreX = 11;
  stored.directionY = -7;
  stored.startIndex = 3;
  stored.bandSize = 9;
  stored.reserved102 = 5;
  Settings s;
  LoadRecord(stored, &s);
  GradientRecord dest{};
  std::memset(&dest, 0xA5, sizeof dest);
  SaveRecord(s, &dest);
  auto bytes = [](const GradientRecord& r) {
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(b, b + sizeof r);
  };
  std::vector<uint8_t> a = bytes(stored), d = bytes(dest);
  for (size_t i = 0; i < sizeof dest; ++i) {
    if (i >= 112 && i < 122) {
      EXPECT_EQ(d[i], 0xA5) << "offset " << i << " is the destination's";
    } else {
      EXPECT_EQ(d[i], a[i]) << "offset " << i;
    }
  }
  // The label of the second colour mode.
  ColorRecord cmyk{};
  uint16_t ink[4] = {1000, 2000, 3000, 0};
  HostColorOp141(ink, &cmyk);
  EXPECT_EQ(ColorModeLabel(kRgbColors, cmyk, cmyk), 33);
  EXPECT_EQ(ColorModeLabel(kRgbColors, Rgb(1, 2, 3), cmyk), 33);
  EXPECT_EQ(ColorModeLabel(kRgbColors, Rgb(1, 2, 3), Rgb(4, 5, 6)), 31);
  EXPECT_EQ(ColorModeLabel(kPaletteColors, cmyk, cmyk), 30);
  // The compare: names and CMYK words do not count; flags, RGB and the four choices do.
  GradientRecord item = stored;
  item.start.cyan ^= 0x1234;
  item.end.nameLength = 3;
  std::memcpy(item.end.name, "abc", 3);
  item.centreX = 99;
  EXPECT_TRUE(SameAsSaved(s, item));
  for (auto change : std::vector<std::function<void(GradientRecord&)>>{
           [](GradientRecord& r) { r.start.red ^= 1; }, [](GradientRecord& r) { r.end.blue ^= 1; },
           [](GradientRecord& r) { r.end.flags ^= COLOR_SPOT; }, [](GradientRecord& r) { r.rate = kDualBlend; },
           [](GradientRecord& r) { r.centre = kMousePoint; }, [](GradientRecord& r) { r.method = kShape; }}) {
    GradientRecord other = item;
    change(other);
    EXPECT_FALSE(SameAsSaved(s, other));
  }
}

TEST_F(RampFillTest, SwapBytesTwiceGivesTheSameBytesAndPointsTurnRound) {
  int16_t o = MakeRect(LTRB(10, 10, 60, 40));
  GradientRecord r = MakeRecord(kDirectional, Rgb(0x1234, 0x5678, 0x9ABC), Rgb(1, 2, 3));
  r.directionX = 0x0102;
  r.directionY = 0x0304;
  r.centreX = 0x0506;
  r.centreY = 0x0708;
  r.shapeChecksum = 0x11223344;
  r.start.nameLength = 4;
  std::memcpy(r.start.name, "Rose", 4);
  int16_t f = Fill(o, r);
  std::vector<uint8_t> before = host_->ObjectData(f);
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(f), 0));
  std::vector<uint8_t> once = host_->ObjectData(f);
  GradientRecord swapped;
  std::memcpy(&swapped, once.data(), sizeof swapped);
  EXPECT_EQ(Copy(swapped.method), static_cast<int16_t>(0x0800));
  EXPECT_EQ(Copy(swapped.directionX), static_cast<int16_t>(0x0403)) << "x and y exchanged";
  EXPECT_EQ(Copy(swapped.centreY), static_cast<int16_t>(0x0605));
  EXPECT_EQ(Copy(swapped.shapeChecksum), 0x44332211);
  EXPECT_EQ(Copy(swapped.start.red), 0x3412);
  EXPECT_EQ(std::memcmp(swapped.start.name, "Rose", 4), 0) << "names stay";
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(f), 0));
  EXPECT_EQ(host_->ObjectData(f), before);
  // An object without a record is left alone.
  int16_t empty = fills::NewFillObject(MakeRect(LTRB(0, 0, 5, 5)), kSignature, fills::FillReference::kLinkedObject);
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(empty), 0));
  EXPECT_TRUE(host_->ObjectData(empty).empty());
}

}  // namespace

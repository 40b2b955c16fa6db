// Swatches through the test fill tool: the cache built over the offscreen port, a swatch drawn
// into a cell compared with a reference picture, and every failure leaving nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "color_model.h"
#include "dxwin/gdi_record.h"
#include "shapehub/testing.h"
#include "swatch_cache.h"
#include "tfill.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

// Packed record fields are copied out before a check binds a reference to them.
template <typename T>
T Copy(T v) {
  return v;
}

using ToolHostTest = dxtest::HostKit;

constexpr int kCellW = 120, kCellH = 60;

class SwatchTest : public ToolHostTest {
 protected:
  void SetUp() override {
    shapehub::FailCreate(0);
    StartHost();
    fill_ = ToolIndex(tfill::kSignature);
  }
  void TearDown() override {
    EXPECT_EQ(shapehub::LivePorts(), 0);
    ToolHostTest::TearDown();
  }
  // Colours red, green, blue as items 1, 2, 3 of the swatch list.
  void PutColours(int n) {
    const uint16_t rgb[3][3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
    for (int i = 0; i < n; ++i) {
      ColorRecord c{};
      HostRgbWordsToColorEntry(rgb[i % 3], &c);
      HostHandle h = HostAllocHandle(sizeof c, kHandleZeroed);
      fills::WriteColorRecord(c, static_cast<uint8_t*>(HostLockHandle(h)));
      uint8_t name[8] = {2, 'c', static_cast<uint8_t>('0' + i)};
      ASSERT_EQ(HostNamedListPut(tfill::kSignature, tfill::kSwatchList, h, static_cast<int16_t>(i + 1), name), 0);
      HostFreeHandle(h);
    }
  }
  int32_t Build() { return Send(fill_, tfill::kMsgBuildSwatches); }
  HostHandle Cache() { return static_cast<HostHandle>(Send(fill_, tfill::kMsgLeakCheck)); }
  std::vector<uint32_t> Entries() {
    HostHandle cache = Cache();
    std::vector<uint32_t> out(static_cast<size_t>(fills::SwatchCount(cache)));
    if (!out.empty()) std::memcpy(out.data(), HostLockHandle(cache), out.size() * 4);
    return out;
  }
  // Swatch `item` drawn with its corner at (left, top) of a white cell bitmap.
  dxwin::Picture DrawCell(int16_t item, int16_t left, int16_t top) {
    HDC dc = CreateCompatibleDC(0);
    HDC screen = GetDC(0);
    HBITMAP bits = CreateCompatibleBitmap(screen, kCellW, kCellH);
    ReleaseDC(0, screen);
    HGDIOBJ old = SelectObject(dc, bits);
    PatBlt(dc, 0, 0, kCellW, kCellH, WHITENESS);
    tfill::DrawSwatchRequest r{dc, item, left, top};
    Send(fill_, tfill::kMsgDrawSwatch, reinterpret_cast<intptr_t>(&r));
    dxwin::Picture pic = dxwin::BitmapPicture(bits);
    SelectObject(dc, old);
    DeleteObject(bits);
    DeleteDC(dc);
    return pic;
  }
  static bool AllWhite(const dxwin::Picture& pic) {
    for (uint32_t p : pic.pixels) {
      if ((p & 0xFFFFFF) != 0xFFFFFF) return false;
    }
    return true;
  }
  Fixed ScaleH() {
    HostProc* t = nullptr;
    HostGetSetValue(HV_DRAW_PROCS, &t, kValueGet);
    Fixed h = 0, v = 0;
    ProcSlot<fills::GetScaleProc>(t, fills::kDrawGetScale)(&h, &v);
    return h;
  }
  int fill_ = -1;
};

TEST_F(SwatchTest, SwatchMatchesTheReferencePicture) {
  PutColours(3);
  ASSERT_EQ(Build(), 3);
  for (uint32_t e : Entries()) EXPECT_NE(e, 0u);
  dxwin::Picture cell = DrawCell(2, 30, 14);
  // The swatch alone, cut out of the cell.
  dxwin::Picture swatch;
  swatch.width = fills::kSwatchWidth;
  swatch.height = fills::kSwatchHeight;
  for (int y = 0; y < swatch.height; ++y) {
    for (int x = 0; x < swatch.width; ++x) swatch.pixels.push_back(cell.pixels[(y + 14) * kCellW + x + 30]);
  }
  std::string reference = std::string(DX_TEST_DATA_DIR) + "/swatch_green.png";
  std::string error;
  if (std::getenv("DX_UPDATE_GOLDEN")) {
    ASSERT_TRUE(dxwin::WritePng(swatch, reference, &error)) << error;
  }
  dxwin::Picture expected;
  ASSERT_TRUE(dxwin::ReadPng(reference, &expected, &error)) << error;
  EXPECT_EQ(dxwin::CountDifferingPixels(swatch, expected, 0), 0);
  // The swatch's own corners are white and its middle is the colour, outlined in black.
  EXPECT_EQ(cell.At(30 + 32, 14 + 16), RGB(0, 255, 0));
  EXPECT_EQ(cell.At(30 + 32, 14 + 4), RGB(0, 0, 0));
  // Nothing outside the swatch was touched.
  EXPECT_EQ(cell.At(29, 20), RGB(255, 255, 255));
  EXPECT_EQ(cell.At(30 + 65, 20), RGB(255, 255, 255));
  EXPECT_EQ(cell.At(40, 13), RGB(255, 255, 255));
  EXPECT_EQ(cell.At(40, 14 + 33), RGB(255, 255, 255));
}

TEST_F(SwatchTest, ItemsOutsideTheListDrawNothing) {
  PutColours(3);
  ASSERT_EQ(Build(), 3);
  EXPECT_TRUE(AllWhite(DrawCell(0, 10, 10)));
  EXPECT_TRUE(AllWhite(DrawCell(4, 10, 10)));
  EXPECT_FALSE(AllWhite(DrawCell(3, 10, 10)));
  // An empty list: a cache of no entries, which draws nothing.
  Send(fill_, TM_RELEASE_CACHES);
  HostNamedListClear(tfill::kSignature, tfill::kSwatchList);
  EXPECT_EQ(Build(), 0);
  EXPECT_NE(Cache(), 0u);
  EXPECT_EQ(HostGetHandleSize(Cache()), 0);
  EXPECT_TRUE(AllWhite(DrawCell(1, 10, 10)));
}

TEST_F(SwatchTest, ReleaseFreesEveryEntry) {
  PutColours(3);
  ASSERT_EQ(Build(), 3);
  EXPECT_EQ(host_->Leaks(fill_).size(), 4u) << "the cache and three swatches";
  EXPECT_EQ(ScaleH(), kFixedOne);
  Send(fill_, TM_RELEASE_CACHES);
  EXPECT_EQ(host_->LeakReport(fill_), "");
  ASSERT_EQ(Build(), 3);
  host_->QuitTool(fill_);
  EXPECT_EQ(host_->LeakReport(fill_), "");
}

TEST_F(SwatchTest, PortFailureLeavesAnEmptyCache) {
  PutColours(3);
  shapehub::FailCreate(1);
  ASSERT_EQ(Build(), 3) << "the cache is still made and returned";
  for (uint32_t e : Entries()) EXPECT_EQ(e, 0u);
  EXPECT_TRUE(AllWhite(DrawCell(1, 10, 10)));
  // A port that cannot be made while drawing draws nothing and puts the origin back.
  ASSERT_EQ(Build(), 3);
  shapehub::FailCreate(1);
  EXPECT_TRUE(AllWhite(DrawCell(1, 10, 10)));
  EXPECT_FALSE(AllWhite(DrawCell(1, 10, 10)));
  Send(fill_, TM_RELEASE_CACHES);
  EXPECT_EQ(host_->LeakReport(fill_), "");
}

TEST_F(SwatchTest, AllocationFailureAnywhereLeavesNoHalfState) {
  PutColours(3);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  uint16_t dc = port->dc;
  // The allocations of a build: the cache block, then per swatch the fetched item and the bits.
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(k);
    host_->FailAllocation(k);
    int32_t n = Build();
    host_->FailAllocation(0);
    EXPECT_EQ(Copy(port->dc), dc) << "drawing went back to the host's destination";
    EXPECT_EQ(ScaleH(), kFixedOne);
    if (n < 0) {
      EXPECT_EQ(Cache(), 0u);
    } else {
      // The swatches made are a prefix of the list, each a whole block of bits.
      std::vector<uint32_t> e = Entries();
      bool gap = false;
      for (uint32_t h : e) {
        if (!h) gap = true;
        if (h) {
          EXPECT_FALSE(gap) << "a swatch after a missing one";
          EXPECT_GT(HostGetHandleSize(h), 0);
        }
      }
    }
    Send(fill_, TM_RELEASE_CACHES);
    EXPECT_EQ(host_->LeakReport(fill_), "");
  }
}

}  // namespace

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dxwin/gdi_record.h"
#include "dxwin/kernel_hooks.h"
#include "host/bitmap.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "shapehub/offscreen_port.h"
#include "shapehub/testing.h"
#include "windows.h"

namespace {

// Packed record fields are copied out before a check binds a reference to them.
template <typename T>
T Copy(T v) {
  return v;
}

constexpr Fixed U(double v) { return static_cast<Fixed>(v * 65536.0); }

class OffscreenPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = ::testing::TempDir() + "/shapehub_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(home_);
    hostapp::HostOptions options;
    options.homeDir = home_;
    std::string error;
    host_ = hostapp::Host::Start(options, &error);
    ASSERT_TRUE(host_) << error;
    host_->SetFailureHook([](int, const std::string& what) { ADD_FAILURE() << "host failure: " << what; });
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
    shapehub::FailCreate(0);
  }
  void TearDown() override {
    EXPECT_EQ(shapehub::LivePorts(), 0);
    if (host_) host_->Shutdown();
    host_.reset();
    dxwin::ResetKernelState();
    std::filesystem::remove_all(home_);
  }
  static HostOffscreenPort* NewPort() {
    auto* port = new HostOffscreenPort;
    port->slots = HostOffscreenPortClass();
    return port;
  }
  static int16_t Create(HostOffscreenPort* port, const LongRect* frame, int16_t w, int16_t h) {
    return OffscreenCall<OSP_CREATE>(port)(port, frame, 0, w, h, 0, 0, 0, 0x8003);
  }
  PortRecord* Port() {
    PortRecord* p = nullptr;
    HostGetSetValue(HV_PORT, &p, kValueGet);
    return p;
  }
  HostProc* Table() {
    HostProc* t = nullptr;
    HostGetSetValue(HV_DRAW_PROCS, &t, kValueGet);
    return t;
  }
  int LiveShapehubGdi() { return dxwin::LiveGdiObjectCount("libdxshapehub.so"); }

  std::unique_ptr<hostapp::Host> host_;
  std::string home_;
};

TEST_F(OffscreenPortTest, DrawingBetweenBeginAndEndLandsInTheBitmap) {
  HostOffscreenPort* port = NewPort();
  ASSERT_EQ(Create(port, nullptr, 65, 33), 0);
  ASSERT_NE(Copy(port->dc), 0);
  ASSERT_NE(Copy(port->bitmap), 0);
  EXPECT_GT(LiveShapehubGdi(), 0) << "the bitmap is counted as the library's";
  EXPECT_EQ(OffscreenCall<OSP_PREPARE_DC>(port)(port), 0);
  BITMAP bm{};
  ASSERT_GT(GetObject(port->bitmap, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 65);
  EXPECT_EQ(bm.bmHeight, 33);

  uint16_t screenDc = Port()->dc;
  ASSERT_EQ(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0);
  EXPECT_EQ(Copy(Port()->dc), port->dc) << "HV_PORT now draws into the port";
  Port()->portState.fillPattern = 1;
  Port()->fillColor.red = 0xFFFF;
  Port()->fillColor.green = Port()->fillColor.blue = 0;
  LongRect r{U(5), U(10), U(15), U(30)};
  DrawProc<DP_RECT>(Table())(kDrawFill, &r);
  OffscreenCall<OSP_END_DRAWING>(port)(port);
  EXPECT_EQ(Copy(Port()->dc), screenDc) << "the previous destination is back";

  dxwin::Picture pic = dxwin::BitmapPicture(port->bitmap);
  ASSERT_EQ(pic.width, 65);
  EXPECT_EQ(pic.At(20, 10), RGB(255, 0, 0));
  EXPECT_EQ(pic.At(2, 2), RGB(255, 255, 255)) << "a new bitmap is white";
  EXPECT_EQ(pic.At(40, 10), RGB(255, 255, 255));
  OffscreenCall<OSP_DESTROY>(port)(port);
  EXPECT_EQ(LiveShapehubGdi(), 0);
}

TEST_F(OffscreenPortTest, ClearEmptiesThePictureForTheNextDrawing) {
  // A slide prepared off screen is drawn into the same port again and again: what the last
  // drawing left must be gone, or slides pile up on each other.
  HostOffscreenPort* port = NewPort();
  ASSERT_EQ(Create(port, nullptr, 40, 20), 0);
  auto fill = [&](const LongRect& r) {
    ASSERT_EQ(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0);
    Port()->portState.fillPattern = 1;
    Port()->fillColor.red = Port()->fillColor.green = 0;
    Port()->fillColor.blue = 0xFFFF;
    DrawProc<DP_RECT>(Table())(kDrawFill, &r);
    OffscreenCall<OSP_END_DRAWING>(port)(port);
  };
  fill(LongRect{U(1), U(1), U(10), U(10)});
  OffscreenCall<OSP_CLEAR>(port)(port);
  fill(LongRect{U(1), U(20), U(10), U(30)});
  dxwin::Picture pic = dxwin::BitmapPicture(port->bitmap);
  EXPECT_EQ(pic.At(4, 4), RGB(255, 255, 255)) << "the first drawing went with the clear";
  EXPECT_EQ(pic.At(24, 4), RGB(0, 0, 255));
  OffscreenCall<OSP_DESTROY>(port)(port);

  // A packed port's bits are cleared with its picture.
  HostOffscreenPort* packed = NewPort();
  ASSERT_EQ(OffscreenCall<OSP_CREATE>(packed)(packed, nullptr, 1, 40, 8, 0, 0, 0, 0), 0);
  ASSERT_EQ(OffscreenCall<OSP_BEGIN_DRAWING>(packed)(packed), 0);
  Port()->portState.fillPattern = 1;
  Port()->fillColor.red = Port()->fillColor.green = Port()->fillColor.blue = 0;
  LongRect all{U(0), U(0), U(9), U(41)};
  DrawProc<DP_RECT>(Table())(kDrawFill, &all);
  OffscreenCall<OSP_END_DRAWING>(packed)(packed);
  const OffscreenBits* bits = OffscreenBitsCall(packed)(packed);
  ASSERT_NE(bits, nullptr);
  ASSERT_NE(bits->bits[0], 0) << "the drawing set bits";
  OffscreenCall<OSP_CLEAR>(packed)(packed);
  const uint16_t stride = bits->stride;
  for (size_t i = 0; i < size_t{stride} * 8; ++i) ASSERT_EQ(bits->bits[i], 0) << "byte " << i;
  OffscreenCall<OSP_DESTROY>(packed)(packed);
}

TEST_F(OffscreenPortTest, FailedCreateHoldsNothing) {
  shapehub::FailCreate(1);
  HostOffscreenPort* port = NewPort();
  EXPECT_NE(Create(port, nullptr, 65, 33), 0);
  EXPECT_EQ(Copy(port->dc), 0);
  EXPECT_EQ(Copy(port->bitmap), 0);
  EXPECT_EQ(shapehub::LivePorts(), 0);
  // Begin and end on a port that was never made do nothing to the host's port.
  uint16_t dc = Port()->dc;
  EXPECT_NE(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0);
  EXPECT_EQ(Copy(Port()->dc), dc);
  OffscreenCall<OSP_DESTROY>(port)(port);
  EXPECT_EQ(LiveShapehubGdi(), 0);

  // Sizes that make no bitmap.
  for (auto [w, h] : {std::pair<int16_t, int16_t>{0, 33}, {65, -1}, {9000, 10}}) {
    HostOffscreenPort* p = NewPort();
    EXPECT_NE(Create(p, nullptr, w, h), 0) << w << "x" << h;
    OffscreenCall<OSP_DESTROY>(p)(p);
  }
  EXPECT_EQ(LiveShapehubGdi(), 0);

  // A frame across most of the coordinate range (its width passes what a Fixed holds) sized by
  // the port's scale: 60,000 units at 0.005 make 300 pixels, at 1.0 too many.
  const LongRect wide{-(20000 << 16), -(30000 << 16), 20000 << 16, 30000 << 16};
  const Fixed scale = Port()->scale[kPortScaleH];
  Port()->scale[kPortScaleH] = Port()->scale[kPortScaleV] = 0x10000 / 200;
  HostOffscreenPort* small = NewPort();
  EXPECT_EQ(Create(small, &wide, 0, 0), 0);
  BITMAP bm{};
  GetObject(small->bitmap, sizeof bm, &bm);
  EXPECT_NEAR(bm.bmWidth, 300, 1);
  EXPECT_NEAR(bm.bmHeight, 200, 1);
  OffscreenCall<OSP_DESTROY>(small)(small);
  Port()->scale[kPortScaleH] = Port()->scale[kPortScaleV] = scale;
  HostOffscreenPort* large = NewPort();
  EXPECT_NE(Create(large, &wide, 0, 0), 0);
  OffscreenCall<OSP_DESTROY>(large)(large);
  EXPECT_EQ(LiveShapehubGdi(), 0);
}

TEST_F(OffscreenPortTest, BitmapIsDrawnAtTheDrawingOrigin) {
  // The target: a memory DC drawn into through the host's bracket, as a palette cell is.
  HDC target = CreateCompatibleDC(0);
  HDC screen = GetDC(0);
  HBITMAP targetBits = CreateCompatibleBitmap(screen, 200, 100);
  ReleaseDC(0, screen);
  HGDIOBJ old = SelectObject(target, targetBits);
  PatBlt(target, 0, 0, 200, 100, WHITENESS);

  HostOffscreenPort* port = NewPort();
  ASSERT_EQ(Create(port, nullptr, 65, 33), 0);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 65, 33};
  FillRect(port->dc, &all, blue);
  DeleteObject(blue);

  HostBeginDrawInDC(target, 1, 1);
  // A frameless port stands at document (1, 1): the origin 1 - pixel puts it at the pixel.
  LongPt origin{U(1) - U(20), U(1) - U(70)};
  ProcSlot<void (*)(const LongPt*)>(Table(), 31)(&origin);
  OffscreenCall<OSP_DRAW_BITMAP>(port)(port, 1);
  HostEndDrawInDC(1);
  OffscreenCall<OSP_DESTROY>(port)(port);

  dxwin::Picture pic = dxwin::BitmapPicture(targetBits);
  EXPECT_EQ(pic.At(70, 20), RGB(0, 0, 255));
  EXPECT_EQ(pic.At(134, 52), RGB(0, 0, 255));
  EXPECT_EQ(pic.At(69, 20), RGB(255, 255, 255));
  EXPECT_EQ(pic.At(70, 19), RGB(255, 255, 255));
  EXPECT_EQ(pic.At(135, 52), RGB(255, 255, 255));
  EXPECT_EQ(pic.At(134, 53), RGB(255, 255, 255));
  SelectObject(target, old);
  DeleteObject(targetBits);
  DeleteDC(target);
}

TEST_F(OffscreenPortTest, FramedPortMapsItsFrameOntoTheBitmap) {
  // At scale 2 a 20 x 40 unit frame is a 40 x 80 pixel bitmap.
  HostProc* t = Table();
  Fixed oldH = 0, oldV = 0;
  ProcSlot<void (*)(Fixed*, Fixed*)>(t, 28)(&oldH, &oldV);
  ProcSlot<void (*)(Fixed, Fixed)>(t, 27)(U(2), U(2));
  LongRect frame{U(10), U(20), U(30), U(60)};
  HostOffscreenPort* port = NewPort();
  ASSERT_EQ(Create(port, &frame, 0, 0), 0);
  BITMAP bm{};
  GetObject(port->bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 80);
  EXPECT_EQ(bm.bmHeight, 40);
  ASSERT_EQ(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0);
  Port()->portState.fillPattern = 1;
  Port()->fillColor.red = Port()->fillColor.green = 0;
  Port()->fillColor.blue = 0;
  LongRect r{U(10), U(20), U(15), U(25)};  // the frame's top-left corner, 5 x 5 units
  DrawProc<DP_RECT>(Table())(kDrawFill, &r);
  OffscreenCall<OSP_END_DRAWING>(port)(port);
  dxwin::Picture pic = dxwin::BitmapPicture(port->bitmap);
  EXPECT_EQ(pic.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(pic.At(8, 8), RGB(0, 0, 0));
  EXPECT_EQ(pic.At(12, 12), RGB(255, 255, 255));
  OffscreenCall<OSP_DESTROY>(port)(port);
  ProcSlot<void (*)(Fixed, Fixed)>(t, 27)(oldH, oldV);
  Fixed h = 0, v = 0;
  ProcSlot<void (*)(Fixed*, Fixed*)>(t, 28)(&h, &v);
  EXPECT_EQ(h, oldH);
  EXPECT_EQ(v, oldV);
}

TEST_F(OffscreenPortTest, ADepthOnePortKeepsPackedBits) {
  // 40 x 3 units over 40 x 3 pixels: rows of 8 bytes, 24 pixels of padding each.
  LongRect frame{U(100), U(200), U(103), U(240)};
  HostOffscreenPort* port = NewPort();
  ASSERT_EQ(OffscreenCall<OSP_CREATE>(port)(port, &frame, 1, 40, 3, 0, 0, 0, 1), 0);
  ASSERT_EQ(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0);
  Port()->portState.fillPattern = 1;
  Port()->fillColor.red = Port()->fillColor.green = Port()->fillColor.blue = 0;
  LongRect r{U(101), U(204), U(104), U(214)};  // rows 1-2, pixels 4 to 12 (a fill leaves out its last row and column)
  DrawProc<DP_RECT>(Table())(kDrawFill, &r);
  OffscreenCall<OSP_END_DRAWING>(port)(port);
  const OffscreenBits* bits = OffscreenBitsCall(port)(port);
  ASSERT_NE(bits, nullptr);
  ASSERT_EQ(bits->stride, 8);
  EXPECT_EQ(bits->bits[0], 0x00);            // row 0 is clear
  EXPECT_EQ(bits->bits[8] & 0xF0, 0x00);     // row 1: pixels 0-3 clear ...
  EXPECT_EQ(bits->bits[8] & 0x0F, 0x0F);     // ... 4 to 7 set
  RECT covered{};
  EXPECT_NE(OffscreenCall<OSP_COVERED_RECT>(port)(port, &covered), 0);
  EXPECT_EQ(covered.left, 4);
  EXPECT_EQ(covered.top, 1);
  EXPECT_EQ(covered.bottom, 3);
  EXPECT_GE(covered.right, 12);
  // The bits are the port's: what the caller writes stays, and an inversion flips the padding too.
  bits->bits[0] = 0x80;
  OffscreenCall<OSP_INVERT>(port)(port);
  EXPECT_EQ(bits->bits[0], 0x7F);
  EXPECT_EQ(bits->bits[7], 0xFF);
  EXPECT_EQ(OffscreenCall<OSP_LOCK_BITS>(port)(port, 1), 0);
  EXPECT_EQ(OffscreenBitsCall(port)(port)->bits, bits->bits);
  OffscreenCall<OSP_DESTROY>(port)(port);
}

TEST_F(OffscreenPortTest, DestroyWhileDrawingEndsTheBracket) {
  uint16_t dc = Port()->dc;
  HostOffscreenPort* port = NewPort();
  ASSERT_EQ(Create(port, nullptr, 10, 10), 0);
  ASSERT_EQ(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0);
  EXPECT_NE(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0) << "a port draws into itself once";
  OffscreenCall<OSP_DESTROY>(port)(port);
  EXPECT_EQ(Copy(Port()->dc), dc);
  EXPECT_EQ(LiveShapehubGdi(), 0);
}

}  // namespace

namespace {

// Rendering to a block: a 10 x 3 bitmap, black in its left half, drawn with GDI between begin
// and end, read back at every depth. 1 bit: set = black, palette black then white; 24 bits BGR
// bottom row first; pad bits zero; the block is the port's until released.
TEST_F(OffscreenPortTest, RendersBlocksAtEveryDepth) {
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    HostOffscreenPort* port = NewPort();
    LongRect frame{U(0), U(0), U(3), U(10)};
    ASSERT_EQ(OffscreenCall<OSP_CREATE>(port)(port, &frame, static_cast<int16_t>(bits), 10, 3, 0, 0, 0, 0x8000), 0);
    ASSERT_EQ(OffscreenCall<OSP_BEGIN_DRAWING>(port)(port), 0);
    PatBlt(port->dc, 0, 0, 5, 3, BLACKNESS);
    OffscreenCall<OSP_END_DRAWING>(port)(port);
    OffscreenCall<OSP_FINISH>(port)(port);
    ASSERT_EQ(OffscreenCall<OSP_CHECK>(port)(port), 0);
    ASSERT_EQ(OffscreenCall<OSP_RENDER>(port)(port, static_cast<int16_t>(bits), 300, 1), 0);
    const PaintObjectData* block = OffscreenCall<OSP_BLOCK>(port)(port);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Copy(block->info.biBitCount), bits);
    EXPECT_EQ(Copy(block->info.biWidth), 10);
    EXPECT_EQ(Copy(block->info.biHeight), 3);
    EXPECT_EQ(OffscreenCall<OSP_BLOCK_SIZE>(port)(port), BitmapBlockSize(10, 3, bits, 0));
    EXPECT_EQ(OffscreenCall<OSP_BLOCK_DPI>(port)(port), 300);
    const auto* base = reinterpret_cast<const uint8_t*>(block);
    const uint8_t* row = base + block->rowsOffset;
    if (bits == 1) {
      EXPECT_EQ(row[0], 0xF8);  // five black pixels set
      EXPECT_EQ(row[1], 0x00);  // the rest white and the pad clear
      EXPECT_EQ(base[kPaintPaletteOffset], 0);
      EXPECT_EQ(base[kPaintPaletteOffset + 4], 255);
    } else if (bits == 24) {
      EXPECT_EQ(row[0], 0);
      EXPECT_EQ(row[3 * 5], 255);
      EXPECT_EQ(row[30], 0);  // pad
      EXPECT_EQ(row[31], 0);
    } else if (bits == 4) {
      EXPECT_EQ(row[0], 0x00);        // black is entry 0
      EXPECT_EQ(row[2] & 0x0F, 0x0F); // white is entry 15
      EXPECT_EQ(row[4], 0xFF);        // pixels 8 and 9
      EXPECT_EQ(row[5], 0);           // pad
    } else {
      uint8_t white = row[9];
      const uint8_t* e = base + kPaintPaletteOffset + 4 * white;
      EXPECT_EQ(e[0] + e[1] + e[2], 3 * 255);
      EXPECT_EQ(row[10], 0);
    }
    EXPECT_EQ(shapehub::LiveBlocks(), 1);
    OffscreenCall<OSP_RELEASE_BLOCK>(port)(port);
    EXPECT_EQ(OffscreenCall<OSP_BLOCK>(port)(port), nullptr);
    OffscreenCall<OSP_DESTROY>(port)(port);
    EXPECT_EQ(shapehub::LiveBlocks(), 0);
  }
}

}  // namespace

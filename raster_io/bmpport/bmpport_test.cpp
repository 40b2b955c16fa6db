// bmpport: the RLE codes written down by hand, bitmaps from netpbm and ImageMagick (every header
// form and depth, RLE8) and hand-made RLE4 and escape fixtures read into bitmap objects pixel for
// pixel, the refused and hostile files, the export dialog's preview, and every format and depth
// exported, read by ImageMagick and bmptopnm and read back by the tool the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_rle.h"
#include "dxwin/script.h"
#include "host/bitmap.h"
#include "host/fileio.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "raster_tool_test.h"
#include "win/gdi.h"

namespace {

constexpr uint32_t kBmp = FourCC("WBmp");

using rastertest::ObjectPicture;
using rastertest::ReadFile;
using rastertest::ReadPnm;
using rastertest::Rgb;
using rastertest::Shell;

std::vector<uint8_t> Encode(const std::vector<uint8_t>& row, int32_t width, int depth) {
  std::vector<uint8_t> out;
  bmpport::BmpEncodeRows(row.data(), row.size(), width, 1, depth, out);
  return out;
}

TEST(BmpRle, RowsWrittenDownByHand) {
  const uint8_t A = 0x11, B = 0x22, C = 0x33;
  struct Case {
    const char* what;
    std::vector<uint8_t> row;
    int32_t width;
    int depth;
    std::vector<uint8_t> coded;
  };
  std::vector<uint8_t> long8(300, 7), long4(130, 0x56);
  std::vector<uint8_t> longCoded8 = {255, 7, 45, 7, 0, 0, 0, 1};
  std::vector<uint8_t> longCoded4 = {254, 0x56, 6, 0x56, 0, 0, 0, 1};
  const Case cases[] = {
      {"three equal then one", {A, A, A, B}, 4, 8, {3, A, 1, B, 0, 0, 0, 1}},
      {"two equal stay in a stretch", {A, A, B, C}, 4, 8, {0, 4, A, A, B, C, 0, 0, 0, 1}},
      {"an odd stretch is padded", {A, B, C}, 3, 8, {0, 3, A, B, C, 0, 0, 0, 0, 1}},
      {"two lone bytes as runs of one", {A, B, C, C, C}, 5, 8, {1, A, 1, B, 3, C, 0, 0, 0, 1}},
      {"255 pixels a run at most", long8, 300, 8, longCoded8},
      {"254 pixels a run at most at 4 bits", long4, 260, 4, longCoded4},
      // An odd RLE4 row: the last run counts one pixel less.
      {"odd 4-bit row", {0x12, 0x12, 0x12, 0x30}, 7, 4, {6, 0x12, 1, 0x30, 0, 0, 0, 1}},
      {"odd 4-bit stretch", {0x12, 0x34, 0x50}, 5, 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.row, c.width, c.depth), c.coded) << c.what;
}

class BmpportTest : public rastertest::RasterToolTest<kBmp> {
 protected:
  // A file's picture as bmptopnm reads it (ppm), and as ImageMagick reads it.
  Rgb Peer(const std::string& name) {
    if (!Shell(dir_, "bmptopnm " + name + " 2>/dev/null | ppmtoppm > " + name + ".ppm")) return {};
    return ReadPnm(Path(name + ".ppm"));
  }
  Rgb Magick(const std::string& name) {
    if (!Shell(dir_, "convert " + name + " -depth 8 PPM:" + name + ".im.ppm")) return {};
    return ReadPnm(Path(name + ".im.ppm"));
  }
};

TEST_F(BmpportTest, RegistersItsFileType) {
  ExpectDescriptor(tool_, 0x18, 0x10440000, 0x0000000A);
  std::vector<hostapp::FileFormat> formats = hostapp::FileFormats(*host_);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].name, "Bitmap File");
  EXPECT_EQ(formats[0].extension, "bmp");
  EXPECT_TRUE(formats[0].imports && formats[0].exports);
}

// Bitmaps of every header form and depth, as netpbm and ImageMagick write them, import with their
// sources' pixels.
TEST_F(BmpportTest, ReadsWhatOtherProgramsWrite) {
  ASSERT_TRUE(Shell(dir_, "ppmpat -g2 -color red,blue 37 23 > camo.ppm && "
                          "ppmpat -gingham3 -color red,green,blue 41 19 | pnmquant 12 2>/dev/null > few.ppm && "
                          "pbmtext -builtin fixed Bmp | ppmtoppm > text.ppm"));
  struct Case {
    const char* make;
    const char* file;
    const char* source;
  };
  const Case cases[] = {
      {"ppmtobmp -windows -bpp=24 camo.ppm > w24.bmp", "w24.bmp", "camo.ppm"},
      {"ppmtobmp -windows -bpp=8 camo.ppm > w8.bmp", "w8.bmp", "camo.ppm"},
      {"ppmtobmp -windows -bpp=4 few.ppm > w4.bmp", "w4.bmp", "few.ppm"},
      {"ppmtobmp -windows -bpp=1 text.ppm > w1.bmp", "w1.bmp", "text.ppm"},
      {"ppmtobmp -os2 -bpp=24 camo.ppm > o24.bmp", "o24.bmp", "camo.ppm"},
      {"ppmtobmp -os2 -bpp=8 camo.ppm > o8.bmp", "o8.bmp", "camo.ppm"},
      {"ppmtobmp -os2 -bpp=4 few.ppm > o4.bmp", "o4.bmp", "few.ppm"},
      {"ppmtobmp -os2 -bpp=1 text.ppm > o1.bmp", "o1.bmp", "text.ppm"},
      {"convert camo.ppm BMP2:im2.bmp", "im2.bmp", "camo.ppm"},
      {"convert camo.ppm BMP3:im3.bmp", "im3.bmp", "camo.ppm"},
      {"convert camo.ppm -type TrueColor BMP:im5.bmp", "im5.bmp", "camo.ppm"},
      {"convert camo.ppm -type Palette -compress RLE BMP3:rle8.bmp", "rle8.bmp", "camo.ppm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Shell(dir_, std::string(c.make) + " 2>/dev/null"));
    hostapp::FileIoOutcome r = Import(Path(c.file));
    ASSERT_TRUE(r.ok()) << hostapp::DescribeFailure(r);
    ASSERT_EQ(r.made.size(), 1u);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Picture(r.made[0]), ReadPnm(Path(c.source)));
  }
}

// Little-endian bytes.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}

// A Windows bitmap by hand: the headers, a grey palette of `colours` entries (entry i = i * 17,
// or black and white at 1 bit), and `data` as the rows or the RLE stream.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, int bits, uint32_t compression, const std::vector<uint8_t>& data,
                            uint32_t sizeImage, uint32_t gap = 0, bool whiteFirst = false, uint32_t clrUsed = 0) {
  const uint32_t colours = bits >= 16 ? 0 : clrUsed ? clrUsed : 1u << bits;
  std::vector<uint8_t> v = {'B', 'M'};
  Put32(v, 54 + 4 * colours + gap + static_cast<uint32_t>(data.size()));
  Put32(v, 0);
  Put32(v, 54 + 4 * colours + gap);
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(width));
  Put32(v, static_cast<uint32_t>(height));
  Put16(v, 1);
  Put16(v, static_cast<uint16_t>(bits));
  Put32(v, compression);
  Put32(v, sizeImage);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, clrUsed);
  Put32(v, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t g = bits == 1 ? ((i == 1) != whiteFirst ? 255 : 0) : static_cast<uint8_t>(i * 17);
    v.insert(v.end(), {g, g, g, 0});
  }
  v.insert(v.end(), gap, 0xEE);
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

// Hand-made RLE4 (runs at odd columns, an absolute stretch), the delta escape, a delta out of the
// picture, the end before the last row; biSizeImage 0 (the rest of the file is the budget); a gap
// before the rows; a white-first 1-bit file; and the files that are refused.
TEST_F(BmpportTest, HandMadeFilesAndRefusals) {
  auto grey = [](int i) { uint32_t g = uint32_t(i * 17); return g << 16 | g << 8 | g; };
  // 5 x 3 at 4 bits, bottom row first: row 0 "1 2 1 2 3", row 1 a delta to column 2 then
  // "4 5 6", row 2 a stretch "7 8 9" at column 1.
  std::vector<uint8_t> rle4 = {4, 0x12, 1, 0x30, 0, 0, 0, 2, 2, 0, 0, 3, 0x45, 0x60, 0, 0, 1, 0x00, 0, 3, 0x78, 0x90, 0, 1};
  for (uint32_t sizeImage : {static_cast<uint32_t>(rle4.size()), 0u}) {
    SCOPED_TRACE(sizeImage);
    hostapp::FileIoOutcome r = Import(WriteBytes("rle4.bmp", Bitmap(5, 3, 4, 2, rle4, sizeImage)));
    ASSERT_EQ(r.made.size(), 1u) << Messages().size();
    Rgb p = Picture(r.made[0]);
    const int bottom[] = {1, 2, 1, 2, 3}, middle[] = {0, 0, 4, 5, 6}, top[] = {0, 7, 8, 9, 0};
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(p.At(x, 2), grey(bottom[x])) << x;
      EXPECT_EQ(p.At(x, 1), grey(middle[x])) << x;
      EXPECT_EQ(p.At(x, 0), grey(top[x])) << x;
    }
    std::vector<uint8_t> data = host_->ObjectData(r.made[0]);
    EXPECT_EQ(reinterpret_cast<const PaintObjectData*>(data.data())->info.biCompression, 0u);
  }
  // A delta past the last row ends the picture without an error.
  std::vector<uint8_t> away = {2, 5, 0, 2, 0, 9, 3, 7, 0, 0, 0, 1};
  hostapp::FileIoOutcome r = Import(WriteBytes("away.bmp", Bitmap(4, 2, 8, 1, away, static_cast<uint32_t>(away.size()))));
  ASSERT_EQ(r.made.size(), 1u);
  EXPECT_EQ(Picture(r.made[0]).At(0, 1), grey(5));
  EXPECT_EQ(Picture(r.made[0]).At(0, 0), 0u);
  // Rows after a gap are read where the file header says they are.
  std::vector<uint8_t> rows = {1, 2, 3, 0, 4, 5, 6, 0};
  r = Import(WriteBytes("gap.bmp", Bitmap(3, 2, 8, 0, rows, 0, 6)));
  ASSERT_EQ(r.made.size(), 1u);
  EXPECT_EQ(Picture(r.made[0]).At(0, 1), grey(1));
  EXPECT_EQ(Picture(r.made[0]).At(2, 0), grey(6));
  // 1 bit: black stays black whichever palette entry it is.
  for (bool whiteFirst : {false, true}) {
    std::vector<uint8_t> bits = {0xF0, 0, 0, 0};  // left half set: white, or black when white comes first
    r = Import(WriteBytes("one.bmp", Bitmap(8, 1, 1, 0, bits, 0, 0, whiteFirst)));
    ASSERT_EQ(r.made.size(), 1u);
    Rgb p = Picture(r.made[0]);
    EXPECT_EQ(p.At(0, 0), whiteFirst ? 0u : 0xFFFFFFu) << whiteFirst;
    EXPECT_EQ(p.At(7, 0), whiteFirst ? 0xFFFFFFu : 0u) << whiteFirst;
  }
  // Refused, with their messages, leaving nothing.
  std::vector<uint8_t> negative = Bitmap(4, -2, 8, 0, rows, 0);
  std::vector<uint8_t> truncated = Bitmap(30, 30, 24, 0, std::vector<uint8_t>(100, 1), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> messages;
    int16_t reply;
  };
  const Case cases[] = {
      {"not a bitmap", std::vector<uint8_t>(60, 'x'), {}, IO_NOT_STARTED},
      {"header size 8", [] { auto v = Bitmap(2, 2, 8, 0, {}, 0); v[14] = 8; return v; }(), {}, IO_NOT_STARTED},
      {"16 bits", Bitmap(2, 2, 16, 0, std::vector<uint8_t>(8, 1), 0), {"Not a windows bitmap file."}, IO_STOPPED},
      {"32 bits", Bitmap(2, 2, 32, 0, std::vector<uint8_t>(16, 1), 0), {"Not a windows bitmap file."}, IO_STOPPED},
      {"2 bits", Bitmap(2, 2, 2, 0, std::vector<uint8_t>(8, 1), 0), {"Not a windows bitmap file."}, IO_STOPPED},
      {"top-down", negative, {"Not a windows bitmap file."}, IO_STOPPED},
      {"RLE8 at 4 bits", Bitmap(2, 2, 4, 1, {0, 1}, 2), {"An unknown compression is used."}, IO_STOPPED},
      {"short rows", truncated, {"Not a windows bitmap file."}, IO_STOPPED},
      {"short RLE", Bitmap(8, 8, 8, 1, {0, 9, 1, 2}, 40), {"Not a windows bitmap file."}, IO_STOPPED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = host_->ObjectCount();
    r = Import(WriteBytes("bad.bmp", c.bytes));
    EXPECT_EQ(r.reply, c.reply);
    EXPECT_TRUE(r.made.empty());
    EXPECT_EQ(host_->ObjectCount(), before);
    EXPECT_EQ(Messages(), c.messages);
  }
  // A palette count above the depth's is held to it (the rows are found after the long palette).
  r = Import(WriteBytes("many.bmp", Bitmap(2, 1, 1, 0, {0x80, 0, 0, 0}, 0, 0, false, 300)));
  ASSERT_EQ(r.made.size(), 1u);
  EXPECT_EQ(Picture(r.made[0]).At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(Picture(r.made[0]).At(1, 0), 0u);
}

// The dialog: at 8 bits on the screen "8 Bit" is checked and RLE offered; 1 and 24 bits grey RLE
// and switch it back to Normal; RLE hides the file size; the statics show the preview: 10 x 10 at
// 8 bits is 1198 bytes (2 KB), 914 as OS/2 (1 KB).
TEST_F(BmpportTest, DialogPreview) {
  Run("create rect 0 0 9 9\n");
  auto control = rastertest::Control;
  dxwin::SetDefaultDeviceCaps(BITSPIXEL, 8);
  EXPECT_EQ(Export("a.bmp", "click 3006\nclick 3002\n").reply, IO_STOPPED);
  dxwin::DialogRecord d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(d.caption, "Bitmap File Export Options");
  EXPECT_EQ(control(d, 4108).check, 1);
  EXPECT_TRUE(control(d, 3007).enabled);
  EXPECT_EQ(control(d, 3025).text, "Width: 10");
  EXPECT_EQ(control(d, 3026).text, "Height: 10 ");
  EXPECT_EQ(control(d, 3027).text, "File Size: 2K");
  EXPECT_EQ(Export("a.bmp", "click 3008\nclick 3002\n").reply, IO_STOPPED);
  EXPECT_EQ(control(dxwin::Shown().dialogs.back(), 3027).text, "File Size: 1K");
  // RLE, then 1 Bit: back to Normal, RLE greyed, the size shown again.
  EXPECT_EQ(Export("a.bmp", "click 3007\nclick 3002\n").reply, IO_STOPPED);
  EXPECT_FALSE(control(dxwin::Shown().dialogs.back(), 3027).visible);
  EXPECT_EQ(Export("a.bmp", "click 3007\nclick 4101\nclick 3002\n").reply, IO_STOPPED);
  d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(control(d, 3006).check, 1);
  EXPECT_EQ(control(d, 3007).check, 0);
  EXPECT_FALSE(control(d, 3007).enabled);
  EXPECT_TRUE(control(d, 3027).visible);
  dxwin::SetDefaultDeviceCaps(BITSPIXEL, 24);
  EXPECT_EQ(Export("a.bmp", "click 3002\n").reply, IO_STOPPED);
  d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(control(d, 4124).check, 1);
  EXPECT_FALSE(control(d, 3007).enabled);
  // The statics show the last preview until the first command: the 1-bit size of the last run.
  EXPECT_EQ(control(d, 3027).text, "File Size: 1K");
  // The files' sizes: 1198 bytes Windows Normal, 914 OS/2.
  ASSERT_TRUE(Export("n8.bmp", "click 4108\nclick 3001\n").ok());
  EXPECT_EQ(ReadFile(Path("n8.bmp")).size(), 1198u);
  ASSERT_TRUE(Export("o8.bmp", "click 4108\nclick 3008\nclick 3001\n").ok());
  EXPECT_EQ(ReadFile(Path("o8.bmp")).size(), 914u);
}

// Every format and depth: the file is read by bmptopnm and ImageMagick with the pixels of the
// host's render and imported back the same.
TEST_F(BmpportTest, ExportsReadBackEverywhere) {
  Run("create rect 0 0 40 20\ncreate oval 10 5 60 35\ncreate line 0 0 60 35\n");
  dxtest::Image screen = Render(80, 50);
  struct Case {
    const char* name;
    const char* answers;
  };
  const Case cases[] = {
      {"n1.bmp", "click 4101\nclick 3001\n"},  {"n4.bmp", "click 4104\nclick 3001\n"},
      {"n8.bmp", "click 4108\nclick 3001\n"},  {"n24.bmp", "click 4124\nclick 3001\n"},
      {"r4.bmp", "click 4104\nclick 3007\nclick 3001\n"}, {"r8.bmp", "click 4108\nclick 3007\nclick 3001\n"},
      {"o1.bmp", "click 4101\nclick 3008\nclick 3001\n"}, {"o4.bmp", "click 4104\nclick 3008\nclick 3001\n"},
      {"o8.bmp", "click 4108\nclick 3008\nclick 3001\n"}, {"o24.bmp", "click 4124\nclick 3008\nclick 3001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostapp::FileIoOutcome out = Export(c.name, c.answers);
    ASSERT_TRUE(out.ok()) << hostapp::DescribeFailure(out);
    Rgb peer = Peer(c.name), magick = Magick(c.name);
    ASSERT_EQ(peer.width, 61);
    ASSERT_EQ(peer.height, 36);
    EXPECT_EQ(magick, peer);
    for (int y = 0; y < peer.height; ++y)
      for (int x = 0; x < peer.width; ++x) ASSERT_EQ(peer.At(x, y) == 0xFFFFFF, screen.Rgb(x, y) == 0xFFFFFF) << x << "," << y;
    hostapp::FileIoOutcome back = Import(Path(c.name));
    ASSERT_EQ(back.made.size(), 1u);
    EXPECT_EQ(Picture(back.made[0]), peer);
    Run("pick " + std::to_string(back.made[0]) + "\ndelete\n");
  }
  // The pels per metre of a high resolution do not wrap: 1200 dpi is 47244.
  ASSERT_TRUE(Export("hi.bmp", "type 3020 \"1200\"\nclick 4101\nclick 3001\n").ok());
  std::string hi = ReadFile(Path("hi.bmp"));
  ASSERT_GE(hi.size(), 54u);
  int32_t ppm = 0;
  std::memcpy(&ppm, hi.data() + 38, 4);
  EXPECT_EQ(ppm, 47244);
  hostapp::FileIoOutcome back = Import(Path("hi.bmp"));
  ASSERT_EQ(back.made.size(), 1u);
  LongRect b = host_->Bounds(back.made[0]);
  EXPECT_NEAR((b.right - b.left) / 65536.0, 61, 0.1);
}

// `dxhost convert` of a script at zoom 0.5 scrolled gives the file of the default view; with
// --selection the picked object alone.
TEST(BmpConvert, AScriptAtAnyViewGivesTheSameFile) {
  const std::string dir = dxtest::FreshDir("bmpconvert");
  const std::string body = "create rect 0 0 50 30\ncreate oval 20 10 90 60\ncreate line 0 5 95 62\n";
  std::ofstream(dir + "/plain.dxs") << body;
  std::ofstream(dir + "/view.dxs") << "view 0.5 20 10\n" + body;
  std::ofstream(dir + "/picked.dxs") << body + "pick 4\n";
  auto convert = [&](const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {dir + "/" + name + ".dxs", dir + "/" + name + ".bmp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string o, e;
    EXPECT_EQ(hostapp::RunFileVerb("convert", args, DX_TEST_TOOL_DIR, &o, &e), 0) << e;
  };
  convert("plain");
  convert("view");
  convert("picked", {"--selection"});
  std::string a = ReadFile(dir + "/plain.bmp"), b = ReadFile(dir + "/view.bmp");
  EXPECT_GT(a.size(), 54u);
  EXPECT_EQ(a, b);
  std::string p = ReadFile(dir + "/picked.bmp");
  ASSERT_GT(p.size(), 54u);
  int32_t w = 0, h = 0;
  std::memcpy(&w, p.data() + 18, 4);
  std::memcpy(&h, p.data() + 22, 4);
  EXPECT_EQ(w, 71);
  EXPECT_EQ(h, 51);
}

// No failure half-does an import or an export: with one allocation, list growth, Windows
// allocation or file write failing at a time, each completes as without the failure or leaves the
// document as it was and tells the user.
TEST_F(BmpportTest, NoFailureHalfDoesAnImportOrAnExport) {
  const std::string scene = "view 1.5 20 10\ncreate rect 0 0 40 20\ncreate oval 10 5 60 35\n";
  Run(scene);
  ASSERT_TRUE(Export("picture.bmp", "click 4108\nclick 3007\nclick 3001\n").ok());
  const dxtest::SweepCase cases[] = {
      {.name = "import", .setup = "view 1.5 20 10\n", .command = "import " + Path("picture.bmp") + "\n", .undoable = false},
      {.name = "export", .setup = scene, .command = "click 4108\nclick 3007\nclick 3001\nexport " + Path("swept.bmp") + "\n", .undoable = false},
  };
  for (const dxtest::SweepCase& c : cases) {
    const dxtest::SweepResult r = SweepFailures(c);
    // Failures are met along the way, and some of them are refused.
    EXPECT_GT(r.runs, 0) << c.name;
    EXPECT_GT(r.refused, 0) << c.name;
  }
}

}  // namespace

// pcxport: the scan-line encoder, files written by netpbm's ppmtopcx and ImageMagick read into
// bitmap objects pixel for pixel, the header's checks and sizes, and the export through its
// dialog read back by pcxtoppm and ImageMagick and compared with the host's render.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/fileio.h"
#include "host/services.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "raster_tool_test.h"
#include "pcx_file.h"

namespace {

constexpr uint32_t kPcx = FourCC("PCXt");

using rastertest::ObjectPicture;
using rastertest::ReadFile;
using rastertest::ReadPnm;
using rastertest::Rgb;
using rastertest::Shell;

// A PCX file built by hand: the header's fields and the scan lines, each encoded.
std::vector<uint8_t> BuildPcx(pcxport::PcxHeader h, const std::vector<std::vector<uint8_t>>& lines,
                              const std::vector<uint8_t>& trailer = {}) {
  std::vector<uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  for (const auto& l : lines) {
    std::vector<uint8_t> coded(2 * l.size() + 2);
    coded.resize(pcxport::PcxEncodeLine(l.data(), l.size(), coded.data()));
    out.insert(out.end(), coded.begin(), coded.end());
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

pcxport::PcxHeader Header(int width, int height, int planes, int bits, int bytesPerLine, int dpi = 72) {
  pcxport::PcxHeader h{};
  h.manufacturer = 10;
  h.version = 5;
  h.encoding = 1;
  h.bitsPerPixel = static_cast<uint8_t>(bits);
  h.xmax = static_cast<int16_t>(width - 1);
  h.ymax = static_cast<int16_t>(height - 1);
  h.horizontalDpi = h.verticalDpi = static_cast<int16_t>(dpi);
  h.planes = static_cast<uint8_t>(planes);
  h.bytesPerLine = static_cast<uint16_t>(bytesPerLine);
  return h;
}

TEST(PcxEncoder, RunsOfAScanLine) {
  struct Case {
    std::vector<uint8_t> line, coded;
  };
  const Case cases[] = {
      // 63 + 63 + 63 + 11.
      {std::vector<uint8_t>(200, 0x42), {0xFF, 0x42, 0xFF, 0x42, 0xFF, 0x42, 0xCB, 0x42}},
      // A lone byte from 0xC0 up needs a count; below it stands for itself.
      {{0xC5}, {0xC1, 0xC5}},
      {{0x01, 0x02, 0x02, 0xBF}, {0x01, 0xC2, 0x02, 0xBF}},
      {std::vector<uint8_t>(63, 0), {0xFF, 0x00}},
      {std::vector<uint8_t>(64, 7), {0xFF, 0x07, 0x07}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(2 * c.line.size() + 2);
    out.resize(pcxport::PcxEncodeLine(c.line.data(), c.line.size(), out.data()));
    EXPECT_EQ(out, c.coded);
  }
}

class PcxportTest : public rastertest::RasterToolTest<kPcx> {
 protected:
  // The file's picture as pcxtoppm reads it.
  Rgb Peer(const std::string& name) {
    if (!Shell(dir_, "pcxtoppm " + name + " > " + name + ".ppm 2> " + name + ".err && ! test -s " + name + ".err"))
      return {};
    return ReadPnm(Path(name + ".ppm"));
  }
};

TEST_F(PcxportTest, RegistersItsFileType) {
  ExpectDescriptor(tool_, 0x18, 0x10040000, 0x0000000A);
  std::vector<hostapp::FileFormat> formats = hostapp::FileFormats(*host_);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].name, "PCX ");
  EXPECT_EQ(formats[0].extension, "pcx");
  EXPECT_TRUE(formats[0].imports && formats[0].exports);
  // An empty drawing has nothing to export.
  hostapp::FileIoOutcome out = hostapp::ExportFile(*host_, tool_, Path("out.pcx"));
  EXPECT_EQ(out.reply, 1);
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "No object is selected.");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "PCX I/O");
}

// Files of every layout the tool reads, as netpbm and ImageMagick write them, import with the
// source's pixels.
TEST_F(PcxportTest, ReadsWhatOtherProgramsWrite) {
  ASSERT_TRUE(Shell(dir_, "ppmpat -g2 -color red,blue 37 23 > camo.ppm && "
                          "ppmpat -gingham3 -color red,green,blue 41 19 | pnmquant 12 2>/dev/null > few.ppm && "
                          "pbmtext -builtin fixed Pcx | pnmtoplainpnm | ppmtoppm > text.ppm && "
                          "ppmtopcx -24bit camo.ppm > c24.pcx 2>/dev/null && ppmtopcx -8bit camo.ppm > c8.pcx 2>/dev/null && "
                          "ppmtopcx -planes=4 few.ppm > p4.pcx 2>/dev/null && ppmtopcx text.ppm > t1.pcx 2>/dev/null && "
                          "convert camo.ppm PCX:im.pcx"));
  struct Case {
    const char* file;
    const char* source;
    int bits;
  };
  const Case cases[] = {
      {"c24.pcx", "camo.ppm", 24}, {"c8.pcx", "camo.ppm", 8}, {"p4.pcx", "few.ppm", 4},
      {"t1.pcx", "text.ppm", 1},   {"im.pcx", "camo.ppm", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    hostapp::FileIoOutcome r = Import(Path(c.file));
    ASSERT_TRUE(r.ok()) << hostapp::DescribeFailure(r);
    ASSERT_EQ(r.made.size(), 1u);
    EXPECT_TRUE(Messages().empty());
    std::vector<uint8_t> data = host_->ObjectData(r.made[0]);
    if (c.bits) {
      EXPECT_EQ(reinterpret_cast<const PaintObjectData*>(data.data())->info.biBitCount, c.bits);
    }
    Rgb source = ReadPnm(Path(c.source));
    ASSERT_GT(source.width, 0);
    EXPECT_EQ(ObjectPicture(data), source);
  }
}

// Sizes from the resolution: 300 dpi on a host of 72 units an inch gives 72/300 of the pixel
// size; resolution fields holding the pixel size, or 0 (old files), one unit a pixel.
TEST_F(PcxportTest, SizedFromTheResolution) {
  struct Case {
    int dpiX, dpiY;
    double width, height;
  };
  const Case cases[] = {{300, 300, 100 * 72.0 / 300, 60 * 72.0 / 300}, {100, 60, 100, 60}, {0, 0, 100, 60},
                        {72, 72, 100, 60}};
  for (const Case& c : cases) {
    pcxport::PcxHeader h = Header(100, 60, 1, 8, 100);
    h.horizontalDpi = static_cast<int16_t>(c.dpiX);
    h.verticalDpi = static_cast<int16_t>(c.dpiY);
    std::vector<uint8_t> trailer(769, 0);
    trailer[0] = 12;
    hostapp::FileIoOutcome r =
        Import(WriteBytes("dpi.pcx", BuildPcx(h, std::vector<std::vector<uint8_t>>(60, std::vector<uint8_t>(100, 3)), trailer)));
    ASSERT_EQ(r.made.size(), 1u) << c.dpiX;
    LongRect b = host_->Bounds(r.made[0]);
    EXPECT_NEAR((b.right - b.left) / 65536.0, c.width, 0.01) << c.dpiX;
    EXPECT_NEAR((b.bottom - b.top) / 65536.0, c.height, 0.01) << c.dpiX;
    Run("pick all\ndelete\n");
  }
}

// Headers that cannot be read: their message (only for a file named .pcx, whatever folder it is
// in), nothing made; data that end early leave the rows they never reach white.
TEST_F(PcxportTest, RefusedHeadersAndShortData) {
  ASSERT_TRUE(Shell(dir_, "mkdir -p with.dots"));
  auto header = [](auto change) {
    pcxport::PcxHeader h = Header(16, 4, 1, 8, 16);
    change(h);
    return BuildPcx(h, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(16, 1)), std::vector<uint8_t>(769, 12));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"not pcx", std::vector<uint8_t>(300, 'x'), "Unknown PCX version."},
      {"not ZSoft", header([](auto& h) { h.encoding = 0; }), "Possibly a PCX file,\nbut does not use ZSoft encoding."},
      {"3 x 1", header([](auto& h) { h.planes = 3, h.bitsPerPixel = 1, h.bytesPerLine = 2; }), "Unknown PCX version."},
      {"packed 2 bits", header([](auto& h) { h.bitsPerPixel = 2, h.bytesPerLine = 4; }), "Too hardware dependent a bitmap."},
      {"xmax below xmin", header([](auto& h) { h.xmin = 20; }), "Error occured importing PCX file."},
      {"ymax below ymin", header([](auto& h) { h.ymin = 9; }), "Error occured importing PCX file."},
      {"short lines", header([](auto& h) { h.bytesPerLine = 15; }), "Error occured importing PCX file."},
      {"short 24-bit lines", header([](auto& h) { h.planes = 3, h.bytesPerLine = 8; }), "Error occured importing PCX file."},
      {"too large", header([](auto& h) { h.xmin = -32768, h.xmax = 32766, h.ymin = -32768, h.ymax = 32767,
                                          h.bytesPerLine = 65535; }),
       "Unable to create bitmap."},
      {"run past the line", BuildPcx(Header(16, 1, 1, 8, 16), {std::vector<uint8_t>(40, 5)}, std::vector<uint8_t>(769, 12)),
       "Unknown PCX version."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Named .pcx, also in a folder with dots in its name: the message, and nothing made.
    for (const std::string name : {"bad.pcx", "with.dots/bad.pcx"}) {
      size_t before = host_->ObjectCount();
      hostapp::FileIoOutcome r = Import(WriteBytes(name, c.bytes));
      EXPECT_TRUE(r.made.empty()) << name;
      EXPECT_EQ(host_->ObjectCount(), before) << name;
      EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << name;
    }
    // Under another name a file that is no PCX file is refused without a word.
    hostapp::FileIoOutcome r = Import(WriteBytes("bad.dat", c.bytes));
    EXPECT_TRUE(r.made.empty());
    if (r.reply == IO_NOT_STARTED) {
      EXPECT_TRUE(Messages().empty());
    }
  }
  // Two of four lines, then the file ends: the rest are white.
  std::vector<uint8_t> shortFile = BuildPcx(Header(8, 4, 1, 1, 2), {{0x00, 0xFF}, {0x0F, 0xFF}});
  hostapp::FileIoOutcome r = Import(WriteBytes("short.pcx", shortFile));
  ASSERT_EQ(r.made.size(), 1u);
  Rgb p = Picture(r.made[0]);
  EXPECT_EQ(p.At(0, 0), 0u);
  EXPECT_EQ(p.At(4, 1), 0xFFFFFFu);
  EXPECT_EQ(p.At(0, 1), 0u);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(p.At(x, 3), 0xFFFFFFu) << x;
  // Memory running out at each allocation of an import leaves nothing behind.
  for (int k = 1; k < 40; ++k) {
    size_t before = host_->ObjectCount();
    host_->FailAllocation(k);
    r = Import(Path("short.pcx"));
    bool hit = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (!hit) break;
    if (r.made.empty()) {
      EXPECT_EQ(host_->ObjectCount(), before) << k;
    } else {
      Run("pick all\ndelete\n");
    }
  }
}

// Export: the header's lines (an 8-bit picture 10 pixels wide takes its 12-byte row stride, 24
// bits 10 a plane, 9 pixels 10 a plane with a zero pad), the files read by pcxtoppm and
// ImageMagick, the pixels those of the host's render, and each read back by the tool the same.
TEST_F(PcxportTest, ExportsWhatTheScreenShows) {
  struct Case {
    const char* name;
    int right;  // the rectangle's right edge: the extent is 1 unit wider (the pen)
    const char* answers;
    int bits, bytesPerLine, planes;
  };
  const Case cases[] = {
      {"w10_8.pcx", 9, "click 1\n", 8, 12, 1},
      {"w10_24.pcx", 9, "click 103\nclick 1\n", 8, 10, 3},
      {"w9_24.pcx", 8, "click 103\nclick 1\n", 8, 10, 3},
      {"w10_1.pcx", 9, "click 100\nclick 1\n", 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!host_->LayerObjects().empty()) Run("pick all\ndelete\n");
    const std::string right = std::to_string(c.right);
    Run("create rect 0 0 " + right + " 5\ncreate line 0 0 " + right + " 5\n");
    hostapp::FileIoOutcome out = Export(c.name, c.answers);
    ASSERT_TRUE(out.ok()) << hostapp::DescribeFailure(out);
    std::string bytes = ReadFile(Path(c.name));
    ASSERT_GE(bytes.size(), 128u);
    pcxport::PcxHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    EXPECT_EQ(h.manufacturer, 10);
    EXPECT_EQ(h.version, 5);
    EXPECT_EQ(h.bitsPerPixel, c.bits);
    EXPECT_EQ(h.planes, c.planes);
    EXPECT_EQ(h.bytesPerLine, c.bytesPerLine);
    EXPECT_EQ(h.xmax, c.right);
    EXPECT_EQ(h.ymax, 5);
    EXPECT_EQ(h.horizontalDpi, 72);
    EXPECT_EQ(h.paletteInfo, 1);
    Rgb peer = Peer(c.name);
    ASSERT_EQ(peer.width, c.right + 1);
    EXPECT_TRUE(Shell(dir_, std::string("identify ") + c.name + " > id.txt 2>&1 && ! grep -i warn id.txt"));
    dxtest::Image screen = Render(40, 20, c.name);
    for (int y = 0; y < peer.height; ++y)
      for (int x = 0; x < peer.width; ++x) {
        uint32_t s = screen.Rgb(x, y);
        if (c.planes == 3 || c.bits == 1) {
          ASSERT_EQ(peer.At(x, y), s) << x << "," << y;
        } else {
          ASSERT_EQ(peer.At(x, y) == 0xFFFFFF, s == 0xFFFFFF) << x << "," << y;
        }
      }
    hostapp::FileIoOutcome back = Import(Path(c.name));
    ASSERT_EQ(back.made.size(), 1u);
    EXPECT_EQ(Picture(back.made[0]), peer);
  }
  // The 9-pixel 24-bit file: each plane of the first line ends with a zero pad byte.
  std::string bytes = ReadFile(Path("w9_24.pcx"));
  std::vector<uint8_t> line;
  for (size_t at = 128; at < bytes.size() && line.size() < 30;) {
    uint8_t b = static_cast<uint8_t>(bytes[at++]), count = 1;
    if (b >= 0xC0) count = b & 0x3F, b = static_cast<uint8_t>(bytes[at++]);
    line.insert(line.end(), count, b);
  }
  ASSERT_GE(line.size(), 30u);
  EXPECT_EQ(line[9], 0);
  EXPECT_EQ(line[19], 0);
  EXPECT_EQ(line[29], 0);
}

// One selected picture is exported alone, at its own bounds; with anything else selected the
// whole drawing goes.
TEST_F(PcxportTest, OneSelectedPictureAlone) {
  ASSERT_TRUE(Shell(dir_, "ppmpat -g2 -color red,blue 30 20 | ppmtopcx -24bit > pic.pcx 2>/dev/null"));
  hostapp::FileIoOutcome in = Import(Path("pic.pcx"));
  ASSERT_EQ(in.made.size(), 1u);
  ObjectNumber picture = in.made[0];
  Pick({picture});
  Run("offset 50 40\ncreate rect 0 0 10 10\n");
  Pick({picture});
  ASSERT_TRUE(Export("alone.pcx", "click 103\nclick 1\n").ok());
  EXPECT_EQ(Peer("alone.pcx"), Peer("pic.pcx"));
  LongRect b = host_->Bounds(picture);
  Run("pick all\n");
  ASSERT_TRUE(Export("all.pcx", "click 103\nclick 1\n").ok());
  Rgb all = Peer("all.pcx");
  EXPECT_EQ(all.width, b.right >> 16);
  EXPECT_EQ(all.height, b.bottom >> 16);
}

// `dxhost convert` of a script at zoom 0.5 scrolled gives the file of the default view.
TEST(PcxConvert, AScriptAtAnyViewGivesTheSameFile) {
  const std::string dir = dxtest::FreshDir("pcxconvert");
  const std::string body = "create rect 0 0 50 30\ncreate oval 20 10 90 60\ncreate line 0 5 95 62\n";
  std::ofstream(dir + "/plain.dxs") << body;
  std::ofstream(dir + "/view.dxs") << "view 0.5 20 10\n" + body;
  for (const char* name : {"plain", "view"}) {
    std::string o, e;
    EXPECT_EQ(hostapp::RunFileVerb("convert", {dir + "/" + name + ".dxs", dir + "/" + name + ".pcx"}, DX_TEST_TOOL_DIR,
                                   &o, &e),
              0)
        << e;
  }
  std::string a = ReadFile(dir + "/plain.pcx"), b = ReadFile(dir + "/view.pcx");
  EXPECT_GT(a.size(), 128u);
  EXPECT_EQ(a, b);
}

// No failure half-does an import or an export: with one allocation, list growth, Windows
// allocation or file write failing at a time, each completes as without the failure or leaves the
// document as it was and tells the user.
TEST_F(PcxportTest, NoFailureHalfDoesAnImportOrAnExport) {
  const std::string scene = "view 1.5 20 10\ncreate rect 0 0 40 20\ncreate oval 10 5 60 35\n";
  Run(scene);
  ASSERT_TRUE(Export("picture.pcx", "click 102\nclick 1\n").ok());
  const dxtest::SweepCase cases[] = {
      {.name = "import", .setup = "view 1.5 20 10\n", .command = "import " + Path("picture.pcx") + "\n", .undoable = false},
      {.name = "export", .setup = scene, .command = "click 102\nclick 1\nexport " + Path("swept.pcx") + "\n", .undoable = false},
  };
  for (const dxtest::SweepCase& c : cases) {
    const dxtest::SweepResult r = SweepFailures(c);
    // Failures are met along the way, and some of them are refused.
    EXPECT_GT(r.runs, 0) << c.name;
    EXPECT_GT(r.refused, 0) << c.name;
  }
}

}  // namespace

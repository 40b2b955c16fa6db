// The TIFF library: every decoder against libtiff's own reading (tifftopnm) of files libtiff's
// tiffcp wrote, and the file layer's rules on files built byte by byte (the chain, the strip
// table, the palette, the codecs' malformed data, the error texts).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "hostapp/testing/kit.h"
#include "tiff_fixtures.h"
#include "tiff_lib.h"

namespace {

using tiffx::Ifd;
using tiffx::Rgb;
using tiffx::TagValue;

struct Decoded {
  HostHandle file = 0;
  int16_t images = 0;
  int16_t read = 0;
  int16_t error = 0;
  DibInfoHeader h{};
  std::vector<uint8_t> palette;
  std::vector<std::vector<uint8_t>> rows;
};

std::vector<std::vector<uint8_t>>* g_rows = nullptr;
size_t g_rowBytes = 0;

int16_t Collect(uint8_t* row, int16_t, int32_t) {
  g_rows->emplace_back(row, row + g_rowBytes);
  return 0;
}

class TiffLibTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    dir_ = dxtest::FreshDir("tiff");
  }

  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  Decoded Decode(const std::string& path, int16_t index = 0) {
    Decoded d;
    d.file = dxtiff::OpenTiffFile(path.c_str(), dxtiff::T_READ);
    if (!d.file) {
      d.error = dxtiff::TiffLastError();
      return d;
    }
    d.images = dxtiff::TiffImageCount(d.file);
    if (index < d.images && dxtiff::LoadTiffImage(d.file, index)) {
      HostHandle dib = dxtiff::BuildTiffDibHeader(d.file, index);
      if (dib) {
        auto* p = static_cast<uint8_t*>(HostLockHandle(dib));
        std::memcpy(&d.h, p, 40);
        d.palette.assign(p + 40, p + HostGetHandleSize(dib));
        HostFreeHandle(dib);
        g_rows = &d.rows;
        g_rowBytes = static_cast<size_t>((int64_t{d.h.biWidth} * d.h.biBitCount + 7) / 8);
        d.read = dxtiff::ReadTiffImage(d.file, index, 0, 0, 0, &Collect);
        g_rows = nullptr;
      }
      d.error = dxtiff::TiffLastError();
    } else {
      d.error = dxtiff::TiffLastError();
    }
    dxtiff::CloseTiffFile(d.file);
    return d;
  }

  // The decoded rows as RGB: 1-bit set bits black, other depths through the palette.
  static Rgb ToRgb(const Decoded& d) {
    Rgb out;
    out.width = d.h.biWidth;
    out.height = static_cast<int>(d.rows.size());
    for (const auto& row : d.rows) {
      for (int x = 0; x < d.h.biWidth; ++x) {
        uint32_t v;
        if (d.h.biBitCount == 24) {
          v = uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
        } else {
          int bits = d.h.biBitCount;
          unsigned index = (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
          if (bits == 1) {
            v = index ? 0 : 0xFFFFFF;
          } else {
            const uint8_t* q = d.palette.data() + 4 * index;
            v = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
          }
        }
        out.px.push_back(v);
      }
    }
    return out;
  }

  void ExpectSameAsPeer(const std::string& name) {
    Rgb peer = tiffx::ReadWithPeer(dir_, name);
    ASSERT_GT(peer.width, 0) << name;
    Decoded d = Decode(Path(name));
    ASSERT_EQ(d.read, 1) << name << ": error " << d.error;
    Rgb ours = ToRgb(d);
    ASSERT_EQ(ours.width, peer.width) << name;
    ASSERT_EQ(ours.height, peer.height) << name;
    size_t differ = 0;
    for (size_t i = 0; i < ours.px.size(); ++i) differ += ours.px[i] != peer.px[i];
    EXPECT_EQ(differ, 0u) << name << ": pixels differ from tifftopnm's";
  }

  std::string dir_;
};

// Every reading row of the dispatch table on pictures of every depth, in both byte orders, with
// FillOrder 2, one row a strip and 30 rows a strip, and 1-bit black-is-zero data under every
// non-facsimile codec (read as negatives before).
TEST_F(TiffLibTest, DecodesLikeLibtiff) {
  ASSERT_TRUE(tiffx::MakeSources(dir_));
  struct Base {
    const char* name;
    const char* make;
  };
  const Base bases[] = {
      {"page", "pnmtotiff -miniswhite page.pbm > page.tif"},
      {"pageb", "pnmtotiff -minisblack page.pbm > pageb.tif"},
      {"ramp", "pnmtotiff ramp.pgm > ramp.tif"},
      {"grey16", "pnmtotiff grey16.pgm > grey16.tif"},
      {"rgb", "pnmtotiff -truecolor pattern.ppm > rgb.tif"},
      {"palette", "pnmtotiff palette.ppm > palette.tif"},
      {"tall", "pbmmake -gray 40 10000 | pnmtotiff -miniswhite > tall.tif"},
      // ImageMagick's own writer: LZW with the predictor, several strips.
      {"plasma", "convert -seed 7 -size 120x80 plasma: -depth 8 -type TrueColor "
                 "-define tiff:rows-per-strip=7 -compress LZW plasma.tif"},
      {"fade", "convert -size 90x60 gradient:white-black -depth 8 -type Grayscale -compress LZW fade.tif"},
  };
  for (const Base& b : bases) ASSERT_TRUE(tiffx::Shell(dir_, b.make)) << b.name;
  struct Variant {
    const char* base;
    const char* options;
  };
  const Variant variants[] = {
      {"page", "-c none"},          {"page", "-c packbits"},     {"page", "-c lzw"},
      {"page", "-c g3:1d"},         {"page", "-c g3:2d"},        {"page", "-c g3:1d:fill"},
      {"page", "-c g3:2d:fill"},    {"page", "-c g4"},           {"page", "-B -c g3:2d"},
      {"page", "-f lsb2msb -c g3:1d"}, {"page", "-r 30 -c g3:2d"}, {"page", "-r 7 -c g4"},
      {"page", "-r 30 -c lzw"},     {"pageb", "-c none"},        {"pageb", "-c lzw"},
      {"pageb", "-c packbits"},     {"ramp", "-c none"},         {"ramp", "-c packbits"},
      {"ramp", "-c lzw"},           {"ramp", "-c lzw:2"},        {"ramp", "-B -c lzw:2"},
      {"ramp", "-r 1 -c lzw:2"},    {"grey16", "-c none"},       {"grey16", "-c lzw"},
      {"grey16", "-c packbits"},    {"rgb", "-c none"},          {"rgb", "-c packbits"},
      {"rgb", "-c lzw"},            {"rgb", "-c lzw:2"},         {"rgb", "-B -r 30 -c lzw:2"},
      {"rgb", "-L -r 30 -c packbits"}, {"palette", "-c lzw"},    {"palette", "-c packbits"},
      {"palette", "-B -c lzw:2"},   {"tall", "-r 1 -c none"},    {"tall", "-r 1 -c g3:1d"},
      {"plasma", ""},               {"plasma", "-B"},            {"plasma", "-c packbits"},   {"fade", ""},
  };
  int n = 0;
  for (const Variant& v : variants) {
    std::string out = std::string(v.base) + "_" + std::to_string(n++) + ".tif";
    ASSERT_TRUE(tiffx::Shell(dir_, std::string("tiffcp ") + v.options + " " + v.base + ".tif " + out)) << out;
    SCOPED_TRACE(std::string(v.base) + " " + v.options);
    ExpectSameAsPeer(out);
  }
}

// Compression 2 (modified Huffman) is written through libtiff's API: tiffcp offers no such
// choice. Rows of every width mod 8, runs past 2560 and rows starting black.
TEST_F(TiffLibTest, ModifiedHuffmanLikeLibtiff) {
  for (uint32_t width : {1u, 13u, 1728u, 6001u}) {
    std::string name = "mh" + std::to_string(width) + ".tif";
    TIFF* t = TIFFOpen(Path(name).c_str(), "w");
    ASSERT_NE(t, nullptr);
    const uint32_t height = 23;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 10);
    std::vector<uint8_t> row((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        bool black = (y % 3 == 0) ? (x < width / 2) : ((x * 7 + y * 5) % 11 < 4);
        if (black) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        else row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
      }
      ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
    }
    TIFFClose(t);
    SCOPED_TRACE(name);
    ExpectSameAsPeer(name);
  }
}

// ---- the file layer

std::vector<uint8_t> Gray8(uint32_t w, uint32_t h, uint8_t base = 0) {
  std::vector<uint8_t> px(w * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(base + i * 7);
  return px;
}

Ifd Plain(uint32_t w, uint32_t h, int compression = 1) {
  Ifd ifd;
  ifd.tags = tiffx::ImageTags(w, h, 8, 1, compression, 1);
  ifd.strips = {Gray8(w, h)};
  return ifd;
}

TEST_F(TiffLibTest, BigEndianReadsAsItsTwin) {
  tiffx::Layout mm;
  mm.bigEndian = true;
  Ifd ifd = Plain(5, 4);
  ifd.tags.push_back({282, 5, {300, 1}});
  tiffx::WriteFile(Path("ii.tif"), tiffx::BuildTiff({ifd}));
  tiffx::WriteFile(Path("mm.tif"), tiffx::BuildTiff({ifd}, mm));
  Decoded a = Decode(Path("ii.tif")), b = Decode(Path("mm.tif"));
  ASSERT_EQ(a.read, 1);
  ASSERT_EQ(b.read, 1);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(std::memcmp(&a.h, &b.h, 40), 0);
  EXPECT_EQ(+a.h.biXPelsPerMeter, 11812);  // 300 x 39.37 + 1
  EXPECT_EQ(a.rows[1][0], uint8_t(5 * 7));
}

// The chain: an IFD offset of 0 holds no image; at a multiple of 65536 only a plausible
// directory is taken (5 to 30 entries, known tags); two hundred images at most; a loop ends it.
// Tag data by handle, the list of tags (tag 0), presence tests, and the file's summary.
TEST_F(TiffLibTest, TagsAndFileInfo) {
  Ifd ifd = Plain(3, 2);
  ifd.tags.push_back({282, 5, {72, 1}});
  tiffx::Layout mm;
  mm.bigEndian = true;
  tiffx::WriteFile(Path("tags.tif"), tiffx::BuildTiff({ifd, Plain(1, 1)}, mm));
  HostHandle file = dxtiff::OpenTiffFile(Path("tags.tif").c_str(), dxtiff::T_READ);
  ASSERT_NE(file, 0u);
  ASSERT_EQ(dxtiff::LoadTiffImage(file, 0), 1);
  HostHandle data = 0;
  uint16_t type = 0;
  int32_t count = 0;
  ASSERT_EQ(dxtiff::GetTiffTagData(file, 0, 0, &data, &type, &count), 1);
  EXPECT_EQ(type, dxtiff::kShort);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(static_cast<const uint16_t*>(HostLockHandle(data))[0], 256);
  HostFreeHandle(data);
  ASSERT_EQ(dxtiff::GetTiffTagData(file, 0, 282, &data, &type, &count), 1);
  uint32_t r[2];
  std::memcpy(r, HostLockHandle(data), 8);
  EXPECT_EQ(r[0], 72u);  // in machine order
  EXPECT_EQ(r[1], 1u);
  HostFreeHandle(data);
  EXPECT_EQ(dxtiff::GetTiffTagData(file, 0, 283, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(dxtiff::TiffLastError(), dxtiff::kNoSuchTag);
  EXPECT_EQ(dxtiff::GetTiffTagValue(file, 0, 256, nullptr), 1);
  EXPECT_EQ(dxtiff::LoadTiffImage(file, 200), 0);
  EXPECT_EQ(dxtiff::TiffLastError(), dxtiff::kBadIndex);
  dxtiff::TiffFileInfo info{};
  dxtiff::GetTiffFileInfo(file, &info);
  EXPECT_EQ(info.byteOrder, 0x4D4D);
  EXPECT_EQ(info.imageCount, 2);
  EXPECT_GT(info.firstIfd, 8u);
  EXPECT_EQ(std::string(info.path), Path("tags.tif"));
  EXPECT_EQ(dxtiff::CloseTiffFile(file), 1);
}

TEST_F(TiffLibTest, ChainRules) {
  {
    tiffx::Layout none;
    none.firstIfdZero = true;
    tiffx::WriteFile(Path("zero.tif"), tiffx::BuildTiff({Plain(2, 2)}, none));
    Decoded d = Decode(Path("zero.tif"));
    ASSERT_NE(d.file, 0u);
    EXPECT_EQ(d.images, 0);
  }
  struct Case {
    uint32_t at;
    int extraTags;     // entries beyond the plain image's
    bool unknownTag;
    int images;
  };
  const Case cases[] = {
      {65536, 0, false, 1}, {65536, 0, true, 0}, {65538, 0, true, 1},
      {65536, 26, false, 0},  // 31 entries
  };
  for (const Case& c : cases) {
    Ifd ifd = Plain(2, 2);
    for (int i = 0; i < c.extraTags; ++i) ifd.tags.push_back({static_cast<uint16_t>(40000 + i), 3, {1}});
    if (c.unknownTag) ifd.tags.push_back({1234, 3, {1}});
    tiffx::Layout at;
    at.firstIfd = c.at;
    std::vector<Ifd> ifds = {ifd};
    tiffx::WriteFile(Path("at.tif"), tiffx::BuildTiff(ifds, at));
    Decoded d = Decode(Path("at.tif"));
    ASSERT_NE(d.file, 0u) << c.at;
    EXPECT_EQ(d.images, c.images) << c.at << " " << c.extraTags << " " << c.unknownTag;
  }
  {
    // 4 entries at 65536: too few to be a directory there.
    Ifd ifd;
    ifd.tags = {{256, 4, {2}}, {257, 4, {2}}, {259, 3, {1}}};
    ifd.strips = {Gray8(2, 2)};
    tiffx::Layout at;
    at.firstIfd = 65536;
    tiffx::WriteFile(Path("four.tif"), tiffx::BuildTiff({ifd}, at));
    EXPECT_EQ(Decode(Path("four.tif")).images, 0);
  }
  {
    std::vector<Ifd> many(201, Plain(1, 1));
    tiffx::WriteFile(Path("many.tif"), tiffx::BuildTiff(many));
    EXPECT_EQ(Decode(Path("many.tif")).images, 200);
  }
  {
    // The second IFD's next offset names the first again.
    std::vector<uint8_t> b = tiffx::BuildTiff({Plain(1, 1), Plain(1, 1)});
    uint32_t first = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    uint16_t n = static_cast<uint16_t>(b[first] | b[first + 1] << 8);
    uint32_t secondLink = first + 2 + 12 * n;
    uint32_t second = b[secondLink] | b[secondLink + 1] << 8 | b[secondLink + 2] << 16 | uint32_t(b[secondLink + 3]) << 24;
    uint16_t n2 = static_cast<uint16_t>(b[second] | b[second + 1] << 8);
    uint32_t end = second + 2 + 12 * n2;
    for (int i = 0; i < 4; ++i) b[end + i] = static_cast<uint8_t>(first >> (8 * i));
    tiffx::WriteFile(Path("loop.tif"), b);
    EXPECT_EQ(Decode(Path("loop.tif")).images, 2);
  }
}

// Files that break the rules fail with the error that names the fault, never reading past the
// strip table, the colour map or the file.
TEST_F(TiffLibTest, MalformedImagesFailWithTheirError) {
  struct Case {
    const char* what;
    Ifd ifd;
    int16_t error;
  };
  std::vector<Case> cases;
  {
    Ifd ifd = Plain(4, 4);
    ifd.tags = tiffx::ImageTags(4, 4, 8, 1, 0, 1);  // no Compression tag: uncompressed
    ifd.strips = {Gray8(4, 4)};
    cases.push_back({"no compression tag", ifd, 0});
  }
  {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(4, 4, 8, 1, 1, 1);
    cases.push_back({"no strip offsets", ifd, dxtiff::kMissingTag});
  }
  {
    Ifd ifd = Plain(4, 4);
    ifd.tags.push_back({278, 4, {99}});  // more rows a strip than the image: one strip
    cases.push_back({"rows per strip above the height", ifd, 0});
  }
  {
    Ifd ifd = Plain(4, 4);
    ifd.tags.push_back({278, 4, {1}});  // four strips, one offset
    cases.push_back({"strip table too short", ifd, dxtiff::kBadStrip});
  }
  {
    Ifd ifd = Plain(4, 4);
    ifd.tags.push_back({273, 4, {1u << 30}});
    ifd.strips.clear();
    cases.push_back({"strip past the end", ifd, dxtiff::kBadStrip});
  }
  {
    // The last strip starts three bytes before the end of the file.
    Ifd ifd = Plain(4, 4);
    ifd.strips.clear();
    ifd.tags.push_back({273, 4, {0}});
    size_t size = tiffx::BuildTiff({ifd}).size();
    ifd.tags.back().values = {static_cast<uint32_t>(size - 3)};
    cases.push_back({"file ends in the strip", ifd, dxtiff::kEndOfFile});
  }
  {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(4, 4, 8, 1, 1, 3);
    ifd.tags.push_back({320, 3, std::vector<uint32_t>(3 * 256 - 1, 0x8000)});
    ifd.strips = {Gray8(4, 4)};
    cases.push_back({"colour map too short", ifd, dxtiff::kTooFewColors});
  }
  {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(4, 4, 8, 1, 1, 2);
    ifd.strips = {Gray8(4, 4)};
    cases.push_back({"RGB at 8 bits", ifd, dxtiff::kUnsupportedColor});
  }
  {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(4, 4, 2, 1, 1, 1);
    ifd.strips = {Gray8(4, 1)};
    cases.push_back({"2 bits a pixel", ifd, dxtiff::kUnsupportedColor});
  }
  {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(8, 2, 1, 1, 3, 0);
    ifd.tags.push_back({292, 4, {2}});  // uncompressed mode
    ifd.strips = {{0, 1, 2}};
    cases.push_back({"Group3Options 2", ifd, dxtiff::kUnknownCompression});
  }
  {
    Ifd ifd = Plain(4, 4, 7);
    cases.push_back({"JPEG", ifd, dxtiff::kUnknownCompression});
  }
  {
    Ifd ifd = Plain(4, 4);
    ifd.tags.push_back({266, 3, {3}});
    cases.push_back({"fill order 3", ifd, dxtiff::kBadBitOrder});
  }
  {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(16, 2, 1, 1, 2, 0);
    ifd.strips = {{0x00, 0x00, 0x00, 0x00}};  // invalid runs
    cases.push_back({"bad fax code", ifd, dxtiff::kCodecError});
  }
  {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(4000, 2, 1, 1, 4, 0);
    ifd.strips = {{0xFF}};
    cases.push_back({"T.6 row over 384 bytes", ifd, dxtiff::kCodecError});
  }
  for (const Case& c : cases) {
    tiffx::WriteFile(Path("bad.tif"), tiffx::BuildTiff({c.ifd}));
    Decoded d = Decode(Path("bad.tif"));
    EXPECT_EQ(d.read, c.error == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(d.error, c.error) << c.what;
  }
}

// LZW streams: without a Clear, the code equal to the next free entry, a code above it (12),
// EndOfInformation in mid-strip (12) or at a strip's last row (accepted); PackBits' -128.
TEST_F(TiffLibTest, LzwAndPackBitsEdges) {
  struct Case {
    const char* what;
    int compression;
    uint32_t width, height, rowsPerStrip;
    std::vector<std::vector<uint8_t>> strips;
    int16_t error;
    std::vector<uint8_t> first;  // the first row expected
  };
  const std::vector<Case> cases = {
      {"no clear", 5, 4, 1, 0, {tiffx::LzwCodes({'a', 'b', 'c', 'd', 257})}, 0, {'a', 'b', 'c', 'd'}},
      {"code = next free", 5, 5, 1, 0, {tiffx::LzwCodes({256, 'a', 258, 'b', 257})}, 0, {'a', 'a', 'a', 'b', 0}},
      {"code above next free", 5, 4, 1, 0, {tiffx::LzwCodes({256, 'a', 300, 257})}, dxtiff::kCodecError, {}},
      {"EOI in mid-strip", 5, 2, 2, 0, {tiffx::LzwCodes({256, 'a', 257})}, dxtiff::kCodecError, {}},
      {"EOI at the strip's last row", 5, 2, 2, 1,
       {tiffx::LzwCodes({256, 'a', 'b', 257}), tiffx::LzwCodes({'c', 257})}, 0, {'a', 'b'}},
      {"later strips without clear", 5, 2, 2, 1,
       {tiffx::LzwCodes({256, 'a', 'b', 257}), tiffx::LzwCodes({'c', 'd', 257})}, 0, {'a', 'b'}},
      {"PackBits -128", 32773, 3, 1, 0, {{0x80, 0x02, 'x', 'y', 'z'}}, 0, {'x', 'y', 'z'}},
      {"PackBits run cut at the row", 32773, 3, 2, 0, {{0xFB, 'q', 0x02, 'r', 's', 't'}}, 0, {'q', 'q', 'q'}},
  };
  for (const Case& c : cases) {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(c.width, c.height, 8, 1, c.compression, 1, c.rowsPerStrip);
    ifd.strips = c.strips;
    tiffx::WriteFile(Path("edge.tif"), tiffx::BuildTiff({ifd}));
    Decoded d = Decode(Path("edge.tif"));
    EXPECT_EQ(d.error, c.error) << c.what;
    if (c.error) continue;
    ASSERT_FALSE(d.rows.empty()) << c.what;
    EXPECT_EQ(d.rows[0], c.first) << c.what;
    if (std::string(c.what) == "later strips without clear") {
      EXPECT_EQ(d.rows[1], (std::vector<uint8_t>{'c', 'd'}));
    }
  }
}

// More strips than 8191 (a strip table over 32767 bytes) open and read; every other tag keeps
// the limit.
TEST_F(TiffLibTest, StripTablesMayExceedTheTagLimit) {
  Ifd ifd;
  ifd.tags = tiffx::ImageTags(8, 9000, 8, 1, 1, 1, 1);
  for (int i = 0; i < 9000; ++i) ifd.strips.push_back(std::vector<uint8_t>(8, static_cast<uint8_t>(i)));
  tiffx::WriteFile(Path("strips.tif"), tiffx::BuildTiff({ifd}));
  Decoded d = Decode(Path("strips.tif"));
  ASSERT_EQ(d.read, 1) << d.error;
  ASSERT_EQ(d.rows.size(), 9000u);
  EXPECT_EQ(d.rows[8999][0], static_cast<uint8_t>(8999));

  Ifd big = Plain(2, 2);
  big.tags.push_back({270, 2, std::vector<uint32_t>(40000, 'a')});
  tiffx::WriteFile(Path("bigtag.tif"), tiffx::BuildTiff({big}));
  Decoded e = Decode(Path("bigtag.tif"));
  EXPECT_EQ(e.file, 0u);
  EXPECT_EQ(e.error, dxtiff::kIoError);
}

// The stream buffer takes what the largest free block leaves beside the row, down to 16 bytes.
TEST_F(TiffLibTest, LargestFreeBlockRule) {
  Ifd ifd = Plain(40, 30);
  tiffx::WriteFile(Path("free.tif"), tiffx::BuildTiff({ifd}));
  Decoded whole = Decode(Path("free.tif"));
  ASSERT_EQ(whole.read, 1);
  dxwin::SetLargestFreeBlock(40 + 16 + 16);  // a 16-byte stream: refilled again and again
  Decoded small = Decode(Path("free.tif"));
  dxwin::SetLargestFreeBlock(40 + 16 + 15);
  Decoded none = Decode(Path("free.tif"));
  dxwin::SetLargestFreeBlock(0);
  EXPECT_EQ(small.read, 1);
  EXPECT_EQ(small.rows, whole.rows);
  EXPECT_EQ(none.read, 0);
  EXPECT_EQ(none.error, dxtiff::kNoMemory);
}

TEST_F(TiffLibTest, ErrorTextsAndVersion) {
  char text[80];
  const std::pair<int, const char*> texts[] = {
      {0, "Operation was successful."},          {4, "Strip index is out of range."},
      {6, "General I/O error in reading or writting."}, {7, "Pathname is longer than MAXPATH."},
      {12, "Error during compression or decompression."}, {17, "Too few color info."},
  };
  for (const auto& [n, t] : texts) {
    dxtiff::TiffErrorText(text, static_cast<int16_t>(n));
    EXPECT_STREQ(text, t);
  }
  dxtiff::SetTiffError(dxtiff::kBadByteOrder);
  dxtiff::TiffErrorText(text, 99);
  EXPECT_STREQ(text, "Invalid byte order.");
  char v[20];
  std::memset(v, 'x', sizeof v);
  dxtiff::TiffVersion(v, 15);
  EXPECT_STREQ(v, "Version 2.F.2");
  std::memset(v, 'x', sizeof v);
  dxtiff::TiffVersion(v, 4);
  EXPECT_EQ(std::string(v, 5), "Versx");
  std::memset(v, 'x', sizeof v);
  dxtiff::TiffVersion(v, 0);
  EXPECT_EQ(v[0], 'x');

  std::string longPath(5000, 'a');
  EXPECT_EQ(dxtiff::OpenTiffFile(longPath.c_str(), dxtiff::T_READ), 0u);
  EXPECT_EQ(dxtiff::TiffLastError(), dxtiff::kPathTooLong);
  tiffx::WriteFile(Path("not.tif"), {'I', 'X', 42, 0});
  EXPECT_EQ(dxtiff::OpenTiffFile(Path("not.tif").c_str(), dxtiff::T_READ), 0u);
  EXPECT_EQ(dxtiff::TiffLastError(), dxtiff::kBadByteOrder);
  tiffx::WriteFile(Path("not.tif"), {'I', 'I', 43, 0, 0, 0, 0, 0});
  EXPECT_EQ(dxtiff::OpenTiffFile(Path("not.tif").c_str(), dxtiff::T_READ), 0u);
  EXPECT_EQ(dxtiff::TiffLastError(), dxtiff::kNotTiff);
}

}  // namespace

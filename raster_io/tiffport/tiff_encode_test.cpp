// The TIFF library's encoders: exact code streams for the cases whose bits can be written down by
// hand, and every encoder's multi-strip output read back through libtiff's own API (and through
// this library's reader) pixel for pixel.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "tiff_encode.h"
#include "tiff_fixtures.h"
#include "tiff_lib.h"

namespace {

// A bit string ("0011 0101", spaces ignored) packed most significant bit first, zero-padded.
std::vector<uint8_t> Bits(const std::string& text) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One strip of `rows` through the encoder of the pair.
std::vector<uint8_t> EncodeStrip(uint32_t compression, uint32_t option, int bits, int64_t width,
                                 std::vector<std::vector<uint8_t>> rows) {
  dxtiff::CodecSetup setup;
  setup.width = width;
  setup.bits = bits;
  setup.rowBytes = (width * bits + 7) / 8;
  setup.compression = compression;
  setup.option = option;
  int16_t error = 0;
  std::unique_ptr<dxtiff::Encoder> e(dxtiff::MakeEncoder(setup, &error));
  EXPECT_TRUE(e) << "error " << error;
  if (!e) return {};
  std::vector<uint8_t> out;
  e->BeginStrip(&out, true);
  for (auto& r : rows) EXPECT_EQ(e->EncodeRow(r.data()), 0);
  e->EndStrip(true);
  return out;
}

// A 1-bit row of `width` pixels, black from `from` to `to`.
std::vector<uint8_t> BlackRun(int64_t width, int64_t from, int64_t to) {
  std::vector<uint8_t> row(static_cast<size_t>((width + 7) / 8), 0);
  for (int64_t x = from; x < to; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return row;
}

const std::string kEol = "000000000001";

TEST(TiffEncoders, CodeStreamsWrittenDownByHand) {
  struct Case {
    const char* name;
    uint32_t compression, option;
    int64_t width, blackFrom, blackTo;
    std::string bits;
  };
  const Case cases[] = {
      // Modified Huffman: the 1728 make-up code and a white 0, filled to the byte.
      {"mh 1728 white", 2, 4, 1728, 0, 0, "010011011 00110101"},
      // A row that starts black: a white run of 0 first.
      {"mh black first", 2, 4, 8, 0, 8, "00110101 000101"},
      // 6000 white: 2560, 2560, the make-up code of 832 and the terminating code of 48.
      {"mh 6000 white", 2, 4, 6000, 0, 0, "000000011111 000000011111 011010010 00001011"},
      // T.4 one-dimensional: an EOL first, one after the row, and five more (RTC).
      {"t4 1d", 3, 0, 1728, 0, 0, kEol + "010011011 00110101" + Repeat(kEol, 6)},
      // With fill bits every EOL ends on a byte boundary.
      {"t4 1d fill", 3, 4, 8, 0, 0,
       "0000" + kEol + "10011" + "0000000" + kEol + Repeat("0000" + kEol, 5)},
      // T.4 two-dimensional: EOL and tag 1, the one-dimensional row, EOL and the next row's tag,
      // and six EOLs with tag 1.
      {"t4 2d", 3, 1, 8, 0, 0, kEol + "1" + "10011" + kEol + "0" + Repeat(kEol + "1", 6)},
      // T.6 against the white reference: V0 for a white row, then EOFB.
      {"t6 white", 4, 0, 8, 0, 0, "1" + kEol + kEol},
      // A row black at its start: horizontal mode (white 0, black 4), then V0 to the end.
      {"t6 black first", 4, 0, 8, 0, 4, "001 00110101 011" + std::string("1") + kEol + kEol},
      // Black in the middle: vertical modes can't reach it from a white line: horizontal.
      {"t6 middle", 4, 0, 16, 5, 9, "001 1100 011" + std::string("1") + kEol + kEol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeStrip(c.compression, c.option, 1, c.width, {BlackRun(c.width, c.blackFrom, c.blackTo)}),
              Bits(c.bits));
  }
}

// LZW: Clear first; the pending code, EndOfInformation and three zero codes at the end, padded to
// 16 bits; the widths as a reader takes them.
TEST(TiffEncoders, LzwStreamEndsAndWidths) {
  std::vector<uint8_t> expected = tiffx::LzwCodes({256, 7, 258, 7, 257, 0, 0, 0});
  if (expected.size() % 2) expected.push_back(0);
  EXPECT_EQ(EncodeStrip(5, 1, 8, 4, {{7, 7, 7, 7}}), expected);
  // The predictor: a grey row becomes its first byte and zeros.
  std::vector<uint8_t> withPredictor = tiffx::LzwCodes({256, 9, 0, 259, 257, 0, 0, 0});
  if (withPredictor.size() % 2) withPredictor.push_back(0);
  EXPECT_EQ(EncodeStrip(5, 2, 8, 4, {{9, 9, 9, 9}}), withPredictor);
  // Every strip is an even number of bytes.
  for (int n : {1, 2, 3, 5, 8, 13})
    EXPECT_EQ(EncodeStrip(5, 1, 8, n, {std::vector<uint8_t>(n, 3)}).size() % 2, 0u) << n;
}

// Walks an LZW code stream at the reader's widths: the number of codes between Clears.
std::vector<int> CodesBetweenClears(const std::vector<uint8_t>& bytes) {
  std::vector<int> out;
  size_t bit = 0;
  int width = 9, next = 258, since = -1;
  bool first = true;
  while (bit + width <= bytes.size() * 8) {
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) code = code << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
    if (code == 257) break;
    if (code == 256) {
      if (since >= 0) out.push_back(since);
      since = 0;
      width = 9, next = 258, first = true;
      continue;
    }
    ++since;
    if (!first && next < 4096) ++next;
    first = false;
    if (next + 1 >= (1 << width) && width < 12) ++width;
  }
  return out;
}

// The table starts afresh once its last entry (4094) is made, and after a row whose codes took
// more bits than its bytes once three rows have gone by.
TEST(TiffEncoders, LzwResets) {
  std::mt19937 random(7);
  // Four symbols: the codes stay shorter than the bytes, so only a full table resets.
  std::vector<std::vector<uint8_t>> compressible(40, std::vector<uint8_t>(3000));
  for (auto& r : compressible)
    for (auto& b : r) b = static_cast<uint8_t>(random() % 4);
  std::vector<int> full = CodesBetweenClears(EncodeStrip(5, 1, 8, 3000, compressible));
  ASSERT_GE(full.size(), 2u);
  for (int n : full) EXPECT_EQ(n, 4094 - 258 + 1);
  // Noise: each run of three rows grows the codes past the bytes, and the table resets after it.
  std::vector<std::vector<uint8_t>> noise(30, std::vector<uint8_t>(100));
  for (auto& r : noise)
    for (auto& b : r) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> coded = EncodeStrip(5, 1, 8, 100, noise);
  std::vector<int> resets = CodesBetweenClears(coded);
  ASSERT_EQ(resets.size(), 10u);  // after rows 3, 6, ... 30
  for (int n : resets) EXPECT_GT(n, 3 * 90);
  // So noise never reaches wide codes: about 9 bits a byte (without the resets, over 11).
  EXPECT_LT(coded.size(), 30 * 100 * 19 / 16);
}

class TiffEncodeRoundTrip : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    dir_ = dxtest::FreshDir("tiffencode");
  }
  std::string dir_;
};

struct Picture {
  uint32_t width, height;
  int bits, samples;
  std::vector<std::vector<uint8_t>> rows;
};

std::vector<std::vector<uint8_t>>* g_source = nullptr;
int16_t Source(uint8_t* row, int16_t index, int32_t) {
  const auto& r = (*g_source)[static_cast<size_t>(index)];
  std::memcpy(row, r.data(), r.size());
  return 0;
}
std::vector<std::vector<uint8_t>> g_read;
size_t g_readBytes = 0;
int16_t Collect(uint8_t* row, int16_t, int32_t) {
  g_read.emplace_back(row, row + g_readBytes);
  return 0;
}

// 1 bit: discs (rows like the row above, so the two-dimensional modes are used), bars longer
// than 2560 pixels on wide pictures, and a band of noise (horizontal mode).
Picture Drawing1(uint32_t w, uint32_t h) {
  Picture p{w, h, 1, 1, {}};
  std::mt19937 random(w * 31 + h);
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row((w + 7) / 8, 0);
    for (uint32_t x = 0; x < w; ++x) {
      int dx = int(x % 97) - 48, dy = int(y % 41) - 20;
      bool black = dx * dx + dy * dy < 300 || (y % 17 == 3 && x > 5) || (y >= h / 2 && y < h / 2 + 3 && random() % 3 == 0);
      if (black) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    p.rows.push_back(row);
  }
  return p;
}

Picture Drawing(uint32_t w, uint32_t h, int bits, int samples) {
  Picture p{w, h, bits, samples, {}};
  std::mt19937 random(w + h * 7 + bits);
  size_t stride = (size_t{w} * bits * samples + 7) / 8;
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row(stride);
    for (size_t i = 0; i < stride; ++i)
      row[i] = (y % 5 == 4) ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i / 3 + y * 2);
    // Padding bits past the last pixel are zero.
    if ((w * bits * samples) % 8) row.back() &= static_cast<uint8_t>(0xFF << (8 - (w * bits * samples) % 8));
    p.rows.push_back(row);
  }
  return p;
}

// PackBits at its worst: a lone byte between pairs, 4 bytes coded for 3.
Picture LoneBytesBetweenPairs(uint32_t w, uint32_t h) {
  Picture p{w, h, 8, 1, {}};
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row(w);
    for (uint32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(x % 3 == 0 ? x + y : 200 + (x / 3 + y) % 50);
    p.rows.push_back(row);
  }
  return p;
}

// Each encoder, several strips, read back by libtiff's TIFFReadEncodedStrip and by this library.
TEST_F(TiffEncodeRoundTrip, EveryEncoderReadsBackInLibtiff) {
  struct Case {
    const char* name;
    uint32_t compression;
    uint16_t optionTag;
    uint32_t option;
    Picture picture;
    uint32_t rowsPerStrip;
    bool peerReads;  // libtiff refuses the predictor on 4-bit samples
  };
  const Case cases[] = {
      {"none", 1, 0, 0, Drawing1(301, 50), 16, true},
      {"packbits", 32773, 0, 0, Drawing(150, 40, 8, 1), 13, true},
      {"packbits worst", 32773, 0, 0, LoneBytesBetweenPairs(301, 20), 7, true},
      {"mh", 2, 0, 0, Drawing1(1728, 50), 16, true},
      {"mh wide", 2, 0, 0, Drawing1(6001, 20), 7, true},
      {"g3 1d", 3, dxtiff::kGroup3Options, 0, Drawing1(301, 50), 16, true},
      {"g3 1d fill", 3, dxtiff::kGroup3Options, 4, Drawing1(1728, 50), 16, true},
      {"g3 2d", 3, dxtiff::kGroup3Options, 1, Drawing1(301, 50), 16, true},
      {"g3 2d fill", 3, dxtiff::kGroup3Options, 5, Drawing1(1728, 50), 15, true},
      {"g4", 4, dxtiff::kGroup4Options, 0, Drawing1(301, 50), 16, true},
      {"g4 widest", 4, dxtiff::kGroup4Options, 0, Drawing1(3072, 30), 11, true},
      {"lzw 8", 5, dxtiff::kPredictor, 1, Drawing(300, 60, 8, 1), 20, true},
      {"lzw 8 predictor", 5, dxtiff::kPredictor, 2, Drawing(300, 60, 8, 1), 20, true},
      {"lzw 24", 5, dxtiff::kPredictor, 1, Drawing(200, 30, 8, 3), 9, true},
      {"lzw 24 predictor", 5, dxtiff::kPredictor, 2, Drawing(200, 30, 8, 3), 9, true},
      {"lzw 4", 5, dxtiff::kPredictor, 1, Drawing(201, 30, 4, 1), 9, true},
      {"lzw 4 predictor", 5, dxtiff::kPredictor, 2, Drawing(201, 30, 4, 1), 9, false},
      {"lzw 1", 5, dxtiff::kPredictor, 1, Drawing1(301, 30), 9, true},
      {"lzw big strips", 5, dxtiff::kPredictor, 1, Drawing(2000, 40, 8, 1), 40, true},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture& p = c.picture;
    std::string path = dir_ + "/enc" + std::to_string(k++) + ".tif";
    HostHandle f = dxtiff::OpenTiffFile(path.c_str(), dxtiff::T_CREAT);
    ASSERT_NE(f, 0u);
    int16_t i = dxtiff::AddTiffImage(f);
    ASSERT_GE(i, 0);
    uint16_t bits[3] = {uint16_t(p.bits), uint16_t(p.bits), uint16_t(p.bits)};
    ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, dxtiff::kImageWidth, dxtiff::kLong, p.width), 1);
    ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, dxtiff::kImageLength, dxtiff::kLong, p.height), 1);
    ASSERT_EQ(dxtiff::SetTiffTag(f, i, dxtiff::kBitsPerSample, dxtiff::kShort, p.samples, bits), 1);
    ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, dxtiff::kSamplesPerPixel, dxtiff::kShort, p.samples), 1);
    ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, dxtiff::kCompression, dxtiff::kShort, c.compression), 1);
    ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, dxtiff::kPhotometric, dxtiff::kShort, p.samples == 3 ? 2 : p.bits == 1 ? 0 : 1), 1);
    ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, dxtiff::kRowsPerStrip, dxtiff::kLong, c.rowsPerStrip), 1);
    if (c.optionTag) {
      uint16_t type = c.optionTag == dxtiff::kPredictor ? dxtiff::kShort : dxtiff::kLong;
      ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, c.optionTag, type, c.option), 1);
    }
    auto source = p.rows;
    g_source = &source;
    ASSERT_EQ(dxtiff::WriteTiffImage(f, i, 0, Source), 1) << dxtiff::TiffLastError();
    dxtiff::CloseTiffFile(f);

    // This library's reader.
    g_read.clear();
    g_readBytes = p.rows[0].size();
    f = dxtiff::OpenTiffFile(path.c_str(), dxtiff::T_READ);
    ASSERT_NE(f, 0u);
    ASSERT_EQ(dxtiff::LoadTiffImage(f, 0), 1);
    ASSERT_EQ(dxtiff::ReadTiffImage(f, 0, 0, 0, 0, Collect), 1) << dxtiff::TiffLastError();
    dxtiff::CloseTiffFile(f);
    EXPECT_EQ(g_read, p.rows);

    if (!c.peerReads) {
      EXPECT_TRUE(tiffx::Shell(dir_, "tiffdump " + path + " | grep -q 'Predictor (317) SHORT (3) 1<2>'"));
      continue;
    }
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> all;
    tmsize_t stripSize = TIFFStripSize(t);
    std::vector<uint8_t> buffer(static_cast<size_t>(stripSize));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
      tmsize_t got = TIFFReadEncodedStrip(t, s, buffer.data(), stripSize);
      ASSERT_GT(got, 0) << "strip " << s;
      all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    TIFFClose(t);
    std::vector<uint8_t> expected;
    for (auto& r : p.rows) expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(all, expected);
  }
}

// Modified Huffman has one coding of a row: the strips are libtiff's byte for byte, and this
// library reads libtiff's file (every run length from 0 to 63 occurs, 37 among them).
TEST_F(TiffEncodeRoundTrip, ModifiedHuffmanStripsAreLibtiffs) {
  Picture p = Drawing1(1728, 50);
  for (uint32_t y = 0; y < 64; ++y) p.rows.push_back(BlackRun(1728, y, 2 * y + 70));
  p.height = static_cast<uint32_t>(p.rows.size());
  std::string peer = dir_ + "/peer_mh.tif";
  TIFF* t = TIFFOpen(peer.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  for (uint32_t y = 0; y < p.height; ++y) ASSERT_EQ(TIFFWriteScanline(t, p.rows[y].data(), y, 0), 1);
  TIFFClose(t);
  t = TIFFOpen(peer.c_str(), "r");
  ASSERT_NE(t, nullptr);
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    SCOPED_TRACE(s);
    std::vector<uint8_t> raw(static_cast<size_t>(TIFFRawStripSize(t, s)));
    ASSERT_EQ(TIFFReadRawStrip(t, s, raw.data(), static_cast<tmsize_t>(raw.size())), static_cast<tmsize_t>(raw.size()));
    std::vector<std::vector<uint8_t>> rows(p.rows.begin() + s * 16, p.rows.begin() + std::min<size_t>(p.height, (s + 1) * 16));
    EXPECT_EQ(EncodeStrip(2, 4, 1, p.width, rows), raw);
  }
  TIFFClose(t);
  g_read.clear();
  g_readBytes = p.rows[0].size();
  HostHandle f = dxtiff::OpenTiffFile(peer.c_str(), dxtiff::T_READ);
  ASSERT_NE(f, 0u);
  ASSERT_EQ(dxtiff::LoadTiffImage(f, 0), 1);
  EXPECT_EQ(dxtiff::ReadTiffImage(f, 0, 0, 0, 0, Collect), 1) << dxtiff::TiffLastError();
  dxtiff::CloseTiffFile(f);
  EXPECT_EQ(g_read, p.rows);
}

// The pairs no encoder writes, and two-dimensional rows past 384 bytes.
TEST(TiffEncoders, RefusedPairs) {
  struct Case {
    uint32_t compression, option;
    int bits;
    int64_t width;
    int16_t error;
  };
  const Case cases[] = {
      {3, 2, 1, 100, dxtiff::kUnknownCompression},  // uncompressed mode
      {32771, 0, 8, 100, dxtiff::kUnknownCompression},
      {2, 4, 8, 100, dxtiff::kUnknownCompression},  // facsimile codes are 1-bit
      {5, 3, 8, 100, dxtiff::kUnknownCompression},
      {4, 0, 1, 3073, dxtiff::kCodecError},
      {3, 1, 1, 3080, dxtiff::kCodecError},
  };
  for (const Case& c : cases) {
    dxtiff::CodecSetup setup;
    setup.width = c.width;
    setup.bits = c.bits;
    setup.rowBytes = (c.width * c.bits + 7) / 8;
    setup.compression = c.compression;
    setup.option = c.option;
    int16_t error = 0;
    std::unique_ptr<dxtiff::Encoder> e(dxtiff::MakeEncoder(setup, &error));
    EXPECT_FALSE(e) << c.compression << "/" << c.option;
    EXPECT_EQ(error, c.error) << c.compression << "/" << c.option;
  }
}

}  // namespace

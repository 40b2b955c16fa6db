// wpgread: the reader against a recording sink on files from the project's writer (records,
// lengths, attributes, the colour map, bitmaps), the token buffer's replay and dump, the filter
// library's entry points, and the import through the filter bridge into a running host, by a
// dxhost script at a zoomed and scrolled view, checked against libwpg's wpg2raw and wpg2svg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "dxwin/kernel_hooks.h"
#include "dxwin/injection.h"
#include "hostapp/testing/kit.h"
#include "memvault/memvault.h"
#include "qxm/qxm.h"
#include "qxm/tokens.h"
#include "qxmfw/entries.h"
#include "qxmfw/tape.h"
#include "reader.h"
#include "windows.h"
#include "wpgwriter.h"

namespace {

namespace fs = std::filesystem;
using wpgwrite::Bytes;
using wpgwrite::Length;
using wpgwrite::Picture;
using wpgwrite::WpgWriter;

constexpr double kUnit = 0.06 * 65536;
int32_t Fx(double units) { return static_cast<int32_t>(std::lround(units * kUnit)); }

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The tokens of the prologue: stream group, producer, 261, 259, 260, document group, 265, three
// font definitions of four tokens, the bounds group and its 335.
constexpr size_t kPrologueTokens = 21;

class WpgReadTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    ASSERT_TRUE(host_);
    dir_ = dxtest::FreshDir("files");
    WriteProfileString("WPG import", nullptr, nullptr);
  }
  void TearDown() override {
    WriteProfileString("WPG import", nullptr, nullptr);
    if (lib_ >= HINSTANCE_ERROR) FreeLibrary(lib_);
    EXPECT_EQ(VaultOpenWriterCount(), 0u);
    VaultCloseAllWriters();
    HostKit::TearDown();
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Reads a file as wpgread's import does, recording what it posts.
  uint16_t Read(const Bytes& bytes, Tape* tape, wpg::Report* report = nullptr, const std::string& name = "in.wpg") {
    QxmFileSpec fileRecord{};
    const std::string path = Write(name, bytes);
    std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
    return wpg::ImportTokens(&fileRecord, TapeSink(tape), report);
  }
  // The tokens between the prologue and the epilogue's four.
  static std::vector<Token> Body(const Tape& tape) {
    const size_t end = tape.tokens.size() >= kPrologueTokens + 4 ? tape.tokens.size() - 4 : kPrologueTokens;
    if (tape.tokens.size() < kPrologueTokens) return {};
    return std::vector<Token>(tape.tokens.begin() + kPrologueTokens, tape.tokens.begin() + std::max(end, kPrologueTokens));
  }
  static std::vector<uint16_t> Numbers(const std::vector<Token>& tokens) {
    std::vector<uint16_t> n;
    for (const Token& t : tokens) n.push_back(t.token);
    return n;
  }
  std::string dir_;
  HINSTANCE lib_ = 0;
};

// A point list's points (the variable tokens' blocks joined).
std::vector<QxmPoint> PointsOf(const std::vector<Token>& tokens) {
  std::vector<QxmPoint> pts;
  for (const Token& t : tokens) {
    if (t.token != QXM_TOKEN_POLYLINE) continue;
    for (size_t at = 0; at + sizeof(QxmPoint) <= t.bytes.size(); at += sizeof(QxmPoint)) {
      pts.push_back(t.As<QxmPoint>(at));
    }
  }
  return pts;
}

QxmColor Rgb16(uint32_t rgb) {
  return {QXM_COLOR_RGB16, 0, {uint16_t((rgb >> 16 & 0xFF) * 257), uint16_t((rgb >> 8 & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257), 0}};
}
bool SameColor(const Token& t, uint32_t rgb) {
  const QxmColor c = t.As<QxmColor>(), want = Rgb16(rgb);
  return t.bytes.size() == sizeof(QxmColor) && std::memcmp(&c, &want, sizeof c) == 0;
}

// ---- Reading ----------------------------------------------------------------------------------------

TEST_F(WpgReadTest, TheHeadIsTestedExactlyByTheFormatTestAndTheReader) {
  Bytes good = WpgWriter().Start(100, 100).End().Data();
  Bytes wpg2 = good, last = good;
  wpg2[10] = 0x02;  // a version 2 head
  last[15] = 0x01;
  const struct {
    const char* what;
    Bytes bytes;
    uint16_t want;
  } cases[] = {
      {"a WPG 1.0 head", good, QXM_OK},
      {"a version 2 head", wpg2, QXM_ERR_WRONG_FORMAT},
      {"a 16th byte that differs", last, QXM_ERR_WRONG_FORMAT},
      {"a file shorter than the head", Bytes(good.begin(), good.begin() + 12), QXM_ERR_WRONG_FORMAT},
      {"the head alone (no size test, but no records)", Bytes(good.begin(), good.begin() + 16), QXM_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QxmFileSpec fileRecord{};
    const std::string path = Write("head.wpg", c.bytes);
    std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
    EXPECT_EQ(wpg::IsWpgFile(&fileRecord), c.want);
    Tape tape;
    const uint16_t read = Read(c.bytes, &tape);
    if (c.want != QXM_OK) {
      EXPECT_EQ(read, QXM_ERR_WRONG_FORMAT);
      EXPECT_TRUE(tape.tokens.empty());
    }
  }
  Tape tape;
  EXPECT_EQ(Read(Bytes(good.begin(), good.begin() + 16), &tape), QXM_ERR_WRONG_FORMAT) << "the file ends before record 16";
}

TEST_F(WpgReadTest, PrologueAndEpilogue) {
  Tape tape;
  ASSERT_EQ(Read(WpgWriter().Start(12000, 9600).End().Data(), &tape), QXM_OK);
  EXPECT_EQ(tape.Numbers(), (std::vector<uint16_t>{256, 262, 261, 259, 260, 256, 265,  //
                                                   256, 263, 291, 257, 256, 263, 291, 257, 256, 263, 291, 257,  //
                                                   256, 335, 257, 257, 257, 3}));
  const auto stream = tape.tokens[0].As<QxmGroupHead>();
  EXPECT_EQ(+stream.kind, QXM_GROUP_STREAM);
  EXPECT_EQ(std::memcmp(tape.tokens[0].bytes.data() + 4, "1MXQ", 4), 0) << "QXM1 as one native value";
  const std::string producer(tape.tokens[1].bytes.begin() + 2, tape.tokens[1].bytes.begin() + 2 + 47);
  EXPECT_EQ(producer, "Tovrin Kelvara WordPerfect Graphics Filter v1.0");
  EXPECT_EQ(tape.tokens[1].As<uint16_t>(), 47);
  for (size_t i : {2, 3, 4}) EXPECT_EQ(tape.tokens[i].bytes.size(), 2u) << "a word record reaches the sink as 2 bytes";
  EXPECT_EQ(tape.tokens[2].Value(), 4u);
  EXPECT_EQ(tape.tokens[3].Value(), 4u);
  EXPECT_EQ(tape.tokens[4].Value(), 2u);
  EXPECT_EQ(+tape.tokens[5].As<QxmGroupHead>().kind, QXM_GROUP_DOCUMENT);
  EXPECT_EQ(std::string(tape.tokens[6].bytes.begin() + 2, tape.tokens[6].bytes.begin() + 27), "WordPerfect Graphics v1.0");
  const struct {
    uint32_t id;
    const char* name;
  } fonts[] = {{0x0D50, "Courier"}, {0x1150, "Helvetica"}, {0x1950, "Times"}};
  for (int f = 0; f < 3; ++f) {
    const Token& group = tape.tokens[7 + 4 * f];
    EXPECT_EQ(+group.As<QxmGroupHead>().kind, QXM_GROUP_FONT);
    EXPECT_EQ(+group.As<QxmGroupHead>().id, fonts[f].id);
    const Token& name = tape.tokens[8 + 4 * f];
    EXPECT_EQ(name.As<uint16_t>(), std::strlen(fonts[f].name));
    EXPECT_EQ(std::string(name.bytes.begin() + 2, name.bytes.begin() + 2 + std::strlen(fonts[f].name)), fonts[f].name);
    EXPECT_EQ(tape.tokens[9 + 4 * f].bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  EXPECT_EQ(+tape.tokens[19].As<QxmGroupHead>().kind, QXM_GROUP_BOUNDS);
  const QxmRect page = tape.tokens[20].As<QxmRect>();
  EXPECT_EQ(page.x1, 0);
  EXPECT_EQ(page.y1, 0);
  EXPECT_EQ(page.x2, Fx(12000));
  EXPECT_EQ(page.y2, Fx(9600)) << "not flipped";
}

TEST_F(WpgReadTest, RecordLengthsOfOneTwoAndFourBytes) {
  // A record of a type the reader passes over, of each length form, then a rectangle: the
  // rectangle is read only when the length was taken right.
  const struct {
    const char* what;
    Bytes head;
    size_t length;
  } cases[] = {
      {"a byte", {0x33, 0x10}, 0x10},
      {"0xFF and a word: 0xFF 0x34 0x12", {0x33, 0xFF, 0x34, 0x12}, 0x1234},
      {"0xFF and two words: 0xFF 0x01 0x80 0x00 0x10", {0x33, 0xFF, 0x01, 0x80, 0x00, 0x10}, 0x11000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes skipped = c.head;
    skipped.resize(c.head.size() + c.length, 0x07);  // bytes that would read as rectangles
    WpgWriter w;
    w.Start(1000, 1000).Raw(skipped).Rect(10, 20, 30, 40).End();
    Tape tape;
    ASSERT_EQ(Read(w.Data(), &tape), QXM_OK);
    const std::vector<Token> body = Body(tape);
    EXPECT_EQ(Numbers(body), (std::vector<uint16_t>{256, 274, 271, 283, 282, 284, 339, 257}));
  }
  // The long form the writer makes for a shape record, and a length that runs past the file.
  Tape tape;
  ASSERT_EQ(Read(WpgWriter().Start(100, 100).Record(7, {1, 0, 2, 0, 3, 0, 4, 0}, Length::Long).End().Data(), &tape),
            QXM_OK);
  EXPECT_EQ(Numbers(Body(tape)).size(), 8u);
  Tape cut;
  EXPECT_EQ(Read(WpgWriter().Start(100, 100).Raw({0x33, 0xFF, 0x00, 0x10, 1, 2, 3}).Data(), &cut), QXM_ERR_WRONG_FORMAT);
  EXPECT_EQ(cut.tokens.size(), kPrologueTokens) << "what was read before is still posted";
}

TEST_F(WpgReadTest, ShapesTheirAttributesAndTheFlip) {
  WpgWriter w;
  w.Start(2000, 1000);
  w.Rect(100, 200, 300, 400);                         // before any attribute record
  w.Line(1, 4, 20).Fill(1, 2).Polygon({{0, 0}, {100, 0}, {50, 100}});
  w.Line(0, 4, 20).Fill(255, 9).Polyline({{10, 10}, {20, 20}});  // no line, fill kind kept
  w.Fill(0, 9).Polyline({{1, 2}, {3, 4}, {5, 6}}, 4);
  w.LineSegment(0, 0, 500, 600);
  w.Ellipse(1000, 500, 200, 100);
  w.Ellipse(1000, 500, 200, 100, 0, 180);  // a part: its group and attributes, no ellipse
  w.End();
  Tape tape;
  ASSERT_EQ(Read(w.Data(), &tape), QXM_OK);
  const std::vector<Token> b = Body(tape);
  // Each point is a record of its own in the buffer; the replay gathers a shape's into one post.
  EXPECT_EQ(Numbers(b), (std::vector<uint16_t>{
                            256, 274, 271, 283, 282, 284, 339, 257,  // rectangle, the defaults
                            256, 274, 271, 283, 282, 284, 343, 257,  // polygon
                            256, 283, 284, 343, 257,                 // polyline: no line, no 282
                            256, 283, 282, 284, 343, 257,            // record 4
                            256, 283, 282, 284, 343, 257,            // record 5: a line
                            256, 283, 282, 284, 340, 257,            // ellipse
                            256, 283, 282, 284, 257}));              // half an ellipse
  // The defaults: 0.06 point, black, no fill, black.
  EXPECT_EQ(b[1].Value(), 3932u);
  EXPECT_TRUE(SameColor(b[2], 0));
  EXPECT_EQ(b[3].Value(), 1u);
  EXPECT_EQ(b[4].Value(), 0u);
  const QxmRect r = b[6].As<QxmRect>();
  EXPECT_EQ(std::vector<int32_t>({r.x1, r.y1, r.x2, r.y2}), std::vector<int32_t>({Fx(100), Fx(400), Fx(400), Fx(800)}))
      << "(x, H - y - h) to (x + w, H - y)";
  // The recorded attributes: width x 0.06 point, colours from the map, fill kind 1.
  EXPECT_EQ(b[9].Value(), static_cast<uint32_t>(Fx(20)));
  EXPECT_TRUE(SameColor(b[10], 0xAA0000)) << "entry 4";
  EXPECT_EQ(b[12].Value(), 1u);
  EXPECT_TRUE(SameColor(b[13], 0x00AA00)) << "entry 2";
  const std::vector<QxmPoint> polygon = PointsOf({b[14]});
  ASSERT_EQ(polygon.size(), 3u);
  EXPECT_EQ(+polygon[0].flags, 0x01);
  EXPECT_EQ(+polygon[2].flags, 0x1D) << "closed";
  EXPECT_EQ(+polygon[2].x, Fx(50));
  EXPECT_EQ(+polygon[2].y, Fx(900)) << "y flipped against the page height";
  EXPECT_TRUE(SameColor(b[18], 0x5555FF)) << "style 255: no 282, the colour still";
  EXPECT_EQ(PointsOf({b[19]})[1].flags, 0x15) << "open";
  EXPECT_EQ(PointsOf({b[25]}).size(), 3u) << "record 4's marks as a polyline";
  const std::vector<QxmPoint> line = PointsOf({b[31]});
  ASSERT_EQ(line.size(), 2u);
  EXPECT_EQ(+line[1].x, Fx(500));
  EXPECT_EQ(+line[1].y, Fx(400));
  EXPECT_EQ(+line[1].flags, 0x15);
  const QxmRect e = b[37].As<QxmRect>();
  EXPECT_EQ(std::vector<int32_t>({e.x1, e.y1, e.x2, e.y2}), std::vector<int32_t>({Fx(800), Fx(400), Fx(1200), Fx(600)}));
}

TEST_F(WpgReadTest, TextInTheFilesFonts) {
  WpgWriter w;
  w.Start(2000, 1000).TextAttributes(240, 0x1950).Line(1, 1, 0).Text(100, 300, "Hi!").End();
  Tape tape;
  ASSERT_EQ(Read(w.Data(), &tape), QXM_OK);
  const std::vector<Token> b = Body(tape);
  EXPECT_EQ(Numbers(b), (std::vector<uint16_t>{256, 334, 274, 271, 283, 282, 284, 293, 294, 347, 347, 347, 257}));
  EXPECT_EQ(+b[0].As<QxmGroupHead>().kind, QXM_GROUP_TEXT);
  const QxmTransform t = b[1].As<QxmTransform>();
  EXPECT_EQ(std::vector<int32_t>({t.kind, t.a, t.b, t.c, t.d, t.tx, t.ty}),
            std::vector<int32_t>({1, 65536, 0, 0, 65536, Fx(100), Fx(1000 - 300 - 240)}));
  EXPECT_EQ(b[7].Value(), 0x1950u);
  EXPECT_EQ(b[8].Value(), static_cast<uint32_t>(Fx(240)));
  EXPECT_EQ(b[10].bytes, (std::vector<uint8_t>{1, 0, 'i', 0}));
}

TEST_F(WpgReadTest, TheColourMap) {
  wpg::Report report;
  Tape tape;
  std::vector<uint32_t> ten;
  for (uint32_t i = 0; i < 10; ++i) ten.push_back(0x010203 * (i + 1));
  ASSERT_EQ(Read(WpgWriter().Start(10, 10).ColorMap(250, ten).Fill(1, 255).Rect(0, 0, 1, 1).End().Data(), &tape, &report),
            QXM_OK);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(report.colors[i], wpg::kDefaultColors[i]) << i;
  for (int i = 250; i < 256; ++i) EXPECT_EQ(report.colors[i], ten[i - 250]) << i;
  EXPECT_TRUE(SameColor(Body(tape)[5], ten[5])) << "the fill from the changed entry 255";
  // The default map's rows as the format has them, and its two odd entries.
  EXPECT_EQ(wpg::kDefaultColors[6], 0xAA00AAu);
  EXPECT_EQ(wpg::kDefaultColors[96], 0xB6DFB6u);
  EXPECT_EQ(wpg::kDefaultColors[17], 0x141414u);
  EXPECT_EQ(wpg::kDefaultColors[192], 0x004100u);
  EXPECT_EQ(wpg::kDefaultColors[200], 0x202041u);
  EXPECT_EQ(wpg::kDefaultColors[247], 0x2C3041u);
  EXPECT_EQ(wpg::kDefaultColors[248], 0u);
}

TEST_F(WpgReadTest, SurplusPointsAndCharactersAreSteppedOver) {
  std::vector<wpgwrite::Point> many;
  for (int i = 0; i < 2100; ++i) many.push_back({i, i % 7});
  const std::string longText(2060, 'x');
  Tape tape;
  ASSERT_EQ(Read(WpgWriter().Start(3000, 100).Polygon(many).Text(0, 0, longText).Rect(1, 2, 3, 4).End().Data(), &tape),
            QXM_OK);
  const std::vector<Token> b = Body(tape);
  const std::vector<QxmPoint> pts = PointsOf(b);
  ASSERT_EQ(pts.size(), wpg::kMaxPoints);
  EXPECT_EQ(+pts.back().flags, 0x1D);
  EXPECT_EQ(+pts.back().x, Fx(2092));
  size_t chars = 0;
  for (const Token& t : b) chars += t.token == QXM_TOKEN_TEXT_CHARS;
  EXPECT_EQ(chars, wpg::kMaxChars);
  EXPECT_EQ(b[b.size() - 2].token, QXM_TOKEN_RECTANGLE) << "the record after them is read where it starts";
}

TEST_F(WpgReadTest, RecordsTooShortForTheirFields) {
  const struct {
    const char* what;
    uint8_t type;
    Bytes data;
  } cases[] = {
      {"a rectangle of 6 bytes", 7, {1, 0, 2, 0, 3, 0}},
      {"a polygon claiming 3 points with 2", 8, {3, 0, 1, 0, 1, 0, 2, 0, 2, 0}},
      {"a text claiming 5 characters with 2", 12, {5, 0, 0, 0, 0, 0, 'a', 'b'}},
      {"a colour map claiming 2 entries with 1", 14, {0, 0, 2, 0, 1, 2, 3}},
      {"a bitmap colour sub-record past the record", 25, {0, 9, 0, 1, 2}},
      {"a bitmap without its head", 11, {8, 0, 8, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tape tape;
    EXPECT_EQ(Read(WpgWriter().Start(100, 100).Record(c.type, c.data).End().Data(), &tape), QXM_ERR_WRONG_FORMAT);
    EXPECT_EQ(tape.tokens.size(), kPrologueTokens) << "nothing of the record is posted";
  }
}

}  // namespace

// ---- Bitmaps ----------------------------------------------------------------------------------------

namespace {

// The image tokens of a body: the 355, the rows of the 357s (each its bytes after the count
// word), and the palette or colours between them.
struct ImageTokens {
  QxmImageHeader header{};
  std::vector<Token> between;
  std::vector<std::vector<uint8_t>> rows;
  QxmRect frame{};
};
ImageTokens ImageOf(const std::vector<Token>& b) {
  ImageTokens im;
  bool in = false;
  for (size_t i = 0; i < b.size(); ++i) {
    const Token& t = b[i];
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().kind == QXM_GROUP_IMAGE) in = true;
    if (!in) continue;
    if (t.token == QXM_TOKEN_RECTANGLE) im.frame = t.As<QxmRect>();
    else if (t.token == QXM_TOKEN_IMAGE) im.header = t.As<QxmImageHeader>();
    else if (t.token == QXM_TOKEN_IMAGE_DATA) {
      EXPECT_EQ(t.As<uint16_t>() + 2u, t.bytes.size()) << "the count word is the bytes after it";
      im.rows.emplace_back(t.bytes.begin() + 2, t.bytes.end());
    } else if (t.token == QXM_TOKEN_END_GROUP) break;
    else if (t.token != QXM_TOKEN_BEGIN_GROUP) im.between.push_back(t);
  }
  return im;
}

}  // namespace

TEST_F(WpgReadTest, RunCodesFillTheImageFromItsEnd) {
  // An 8 x 8 one-bit picture (one byte a row): a literal row, 00 05 (five more of it), a run
  // c & 0x7F of 0x0F, 0x80 n (n bytes of 0xFF), and one row too many, which is dropped.
  const Bytes data = {0x01, 0xA5, 0x00, 0x05, 0x81, 0x0F, 0x80, 0x01, 0x01, 0x3C, 0x02, 0x11, 0x22};
  Tape tape;
  ASSERT_EQ(Read(WpgWriter().Start(800, 800).BitmapData(8, 8, 1, data).End().Data(), &tape), QXM_OK);
  const std::vector<Token> b = Body(tape);
  EXPECT_EQ(Numbers(b).front(), QXM_TOKEN_BEGIN_GROUP);
  const ImageTokens im = ImageOf(b);
  EXPECT_EQ(im.header.width, 8u);
  EXPECT_EQ(im.header.height, 8u);
  EXPECT_EQ(im.header.bitsPerPixel, 1);
  EXPECT_EQ(im.header.colorModel, 0);
  EXPECT_EQ(im.header.rowWidth, 32);
  EXPECT_EQ(im.header.rowsPerToken, 1);
  EXPECT_EQ(std::vector<int32_t>({im.frame.x1, im.frame.y1, im.frame.x2, im.frame.y2}),
            std::vector<int32_t>({0, 0, Fx(800), Fx(800)})) << "record 11 covers the page";
  ASSERT_EQ(im.between.size(), 2u);
  EXPECT_TRUE(SameColor(im.between[0], 0x000000)) << "284 black";
  EXPECT_TRUE(SameColor(im.between[1], 0xFFFFFF)) << "285 white";
  ASSERT_EQ(im.rows.size(), 8u);
  // The picture's rows top first: A5 x 6, 0F, FF; its last row comes first, and each token
  // carries the 4-byte padded row, then as many zero bytes.
  const uint8_t top[8] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0x0F, 0xFF};
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(im.rows[r], (std::vector<uint8_t>{top[7 - r], 0, 0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(WpgReadTest, PixelRowsOfEachDepth) {
  // A 5-pixel row of each depth: the token's bytes, 2- and 4-bit rows a byte a pixel, the left
  // pixel first.
  const struct {
    int bits;
    Bytes row;  // the source row
    std::vector<uint8_t> want;
  } cases[] = {
      {1, {0xA8}, {0xA8, 0, 0, 0, 0, 0, 0, 0}},
      {2, {0x1B, 0xC0}, {0, 1, 2, 3, 3, 0, 0, 0}},
      {4, {0x12, 0x34, 0x50}, {1, 2, 3, 4, 5, 0, 0, 0}},
      {8, {9, 8, 7, 6, 5}, {9, 8, 7, 6, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Bytes data{static_cast<uint8_t>(c.row.size())};
    data.insert(data.end(), c.row.begin(), c.row.end());
    Tape tape;
    wpg::Report report;
    ASSERT_EQ(Read(WpgWriter().Start(100, 100).ColorMap(1, {0x102030}).BitmapData(5, 1, c.bits, data).End().Data(),
                   &tape, &report),
              QXM_OK);
    const ImageTokens im = ImageOf(Body(tape));
    ASSERT_EQ(im.rows.size(), 1u);
    std::vector<uint8_t> got = im.rows[0];
    ASSERT_GE(got.size(), c.want.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + c.want.size()), c.want);
    for (size_t i = c.want.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << "past the row: " << i;
    EXPECT_EQ(im.header.bitsPerPixel, c.bits == 1 ? 1 : 8);
    const size_t count = c.bits == 1 ? 4 : c.bits == 8 ? 32 : 4;  // padded bytes, or ((5 + 1) / 2 + 3) & ~3
    EXPECT_EQ(got.size(), 2 * count);
    if (c.bits > 1) {
      ASSERT_EQ(im.between.size(), 1u);
      const Token& pal = im.between[0];
      EXPECT_EQ(pal.token, QXM_TOKEN_IMAGE_PALETTE);
      EXPECT_EQ(pal.As<uint16_t>(), 1u << c.bits);
      EXPECT_EQ(pal.As<uint16_t>(2), QXM_COLOR_RGB);
      EXPECT_EQ(pal.bytes.size(), 8u + 4 * (1u << c.bits));
      EXPECT_EQ(std::vector<uint8_t>(pal.bytes.begin() + 12, pal.bytes.begin() + 16), (std::vector<uint8_t>{0, 0x10, 0x20, 0x30}))
          << "entry 1 from the changed map";
    }
  }
}

TEST_F(WpgReadTest, PlacedBitmapsAndTheirColours) {
  Tape tape;
  const Picture p = wpgwrite::BandPicture(1, 6, 4);
  ASSERT_EQ(Read(WpgWriter().Start(1000, 1000).BitmapColors(1, 4).Bitmap(p, 100, 200, 400, 600).End().Data(), &tape),
            QXM_OK);
  const ImageTokens im = ImageOf(Body(tape));
  EXPECT_EQ(std::vector<int32_t>({im.frame.x1, im.frame.y1, im.frame.x2, im.frame.y2}),
            std::vector<int32_t>({Fx(100), Fx(400), Fx(400), Fx(800)})) << "{x1, H - y2, x2, H - y1}";
  ASSERT_EQ(im.between.size(), 2u);
  EXPECT_TRUE(SameColor(im.between[0], 0xAA0000)) << "the foreground, entry 4";
  EXPECT_TRUE(SameColor(im.between[1], 0x0000AA)) << "the background, entry 1";
  EXPECT_EQ(im.rows.size(), 4u);
}

TEST_F(WpgReadTest, BitmapsTooWideOrTooLarge) {
  const struct {
    const char* what;
    int width, height, bits;
    uint16_t want;
  } cases[] = {
      {"a row of exactly 29,984 bytes fits a token", 29984, 1, 8, QXM_OK},
      {"a row of 30,016 bytes is twice that in its token, past a block", 30016, 1, 8, QXM_ERR_BAD_DATA},
      {"a one-bit row padded to 65,536 pixels", 65535, 1, 1, QXM_ERR_BAD_DATA},
      {"a picture past the image limit (the product in 64 bits)", 20000, 65535, 8, QXM_ERR_NO_MEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tape tape;
    EXPECT_EQ(Read(WpgWriter().Start(100, 100).BitmapData(c.width, c.height, c.bits, {0x81, 0x01}).End().Data(), &tape),
              c.want);
  }
}

// The WPG files in the tree (the gallery's, the fuzz seeds) are the writer's output of the
// descriptions beside them, and read whole.
TEST_F(WpgReadTest, TheTreesWpgFilesAreTheWritersOutput) {
  const struct {
    const char* description;
    const char* file;
  } files[] = {
      {"examples/gallery/wpgshapes.txt", "examples/gallery/wpgshapes.wpg"},
      {"examples/gallery/wpgshapes.txt", "fuzz/corpus/wpgread/wpgshapes.wpg"},
      {"import/wpgread/testdata/records.txt", "fuzz/corpus/wpgread/records.wpg"},
      {"import/wpgread/testdata/grid.txt", "fuzz/corpus/wpgread/grid.wpg"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::vector<uint8_t> text = FileBytes(std::string(DX_SOURCE_DIR) + "/" + f.description);
    Bytes made;
    std::string error;
    ASSERT_TRUE(wpgwrite::WriteDescription(std::string(text.begin(), text.end()), &made, &error)) << error;
    EXPECT_EQ(made, FileBytes(std::string(DX_SOURCE_DIR) + "/" + f.file)) << "run wpgmake again";
    Tape tape;
    EXPECT_EQ(Read(made, &tape), QXM_OK);
    int depth = 0;
    for (const Token& t : tape.tokens) {
      depth += t.token == QXM_TOKEN_BEGIN_GROUP ? 1 : t.token == QXM_TOKEN_END_GROUP ? -1 : 0;
      EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0) << "every group closed";
    EXPECT_EQ(tape.tokens.back().token, QXM_TOKEN_END_STREAM);
  }
  Bytes out;
  std::string error;
  EXPECT_FALSE(wpgwrite::WriteDescription("rect 1 2 3\n", &out, &error));
  EXPECT_EQ(error, "line 1: rect X Y W H");
}

// ---- The buffer's replay ---------------------------------------------------------------------------

TEST_F(WpgReadTest, APolygonReplaysAsOneBatchOfPoints) {
  Tape tape;
  ASSERT_EQ(Read(WpgWriter().Start(100, 100).Polygon({{0, 0}, {10, 0}, {5, 10}}).End().Data(), &tape), QXM_OK);
  const std::vector<Token> b = Body(tape);
  ASSERT_EQ(Numbers(b), (std::vector<uint16_t>{256, 274, 271, 283, 282, 284, 343, 257}));
  EXPECT_EQ(tape.wants, (std::vector<uint16_t>{0x8000 / 10 * 10})) << "beginVarData (343, batch x 10)";
  EXPECT_TRUE(b[6].variable);
  EXPECT_EQ(b[6].count, 3);
  EXPECT_EQ(b[6].bytes.size(), 30u) << "endVarData (3, 30)";
  EXPECT_FALSE(b[7].variable);
  EXPECT_TRUE(b[7].bytes.empty()) << "postNoData (257)";
}

TEST_F(WpgReadTest, OptionsBatchTheAnchorAndTheDump) {
  const Bytes file = WpgWriter().Start(100, 100).Polygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 5}}).End().Data();
  {
    WriteProfileString("WPG import", "Options", "B:4 D:Y");
    Tape tape;
    ASSERT_EQ(Read(file, &tape, nullptr, "in.v1.wpg"), QXM_OK);
    std::vector<uint16_t> counts;
    for (const Token& t : tape.tokens) {
      if (t.variable) counts.push_back(t.count);
    }
    EXPECT_EQ(counts, (std::vector<uint16_t>{4, 2}));
    EXPECT_EQ(tape.wants, (std::vector<uint16_t>{40, 40}));
    // The dump beside the input: every record as posted, a batch as {343, 5n + 3, n} and its points.
    const std::vector<uint8_t> dump = FileBytes(dir_ + "/in.v1.QXM");
    Bytes want;
    auto put16 = [&](unsigned v) {
      want.push_back(static_cast<uint8_t>(v));
      want.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const Token& t : tape.tokens) {
      put16(t.token);
      if (t.variable) {
        put16(5 * t.count + 3);
        put16(t.count);
      } else {
        put16(static_cast<unsigned>(2 + (t.bytes.size() + 1) / 2));
      }
      want.insert(want.end(), t.bytes.begin(), t.bytes.end());
      if (!t.variable && t.bytes.size() % 2) want.push_back(0);
    }
    EXPECT_EQ(dump, want);
  }
  struct Case {
    const char* options;
    const char* input;
    const char* dump;
  } cases[] = {
      {"D:Y", "noext", "noext.QXM"},
      {"D:Y", "dir.d/noext", "dir.d/noext.QXM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    fs::create_directories(dir_ + "/dir.d");
    WriteProfileString("WPG import", "Options", c.options);
    Tape tape;
    ASSERT_EQ(Read(file, &tape, nullptr, c.input), QXM_OK);
    EXPECT_TRUE(fs::exists(dir_ + "/" + c.dump));
  }
  // B:0 is no digit of 1 to 9: the sink's size / 10; C:P sets the anchor bit in every point.
  WriteProfileString("WPG import", "Options", "B:0 C:P");
  Tape tape;
  ASSERT_EQ(Read(file, &tape), QXM_OK);
  EXPECT_EQ(tape.wants, (std::vector<uint16_t>{0x8000 / 10 * 10}));
  for (const QxmPoint& p : PointsOf(tape.tokens)) EXPECT_TRUE(p.flags & QXM_POINT_ANCHOR);
}

TEST_F(WpgReadTest, ARefusingSinkStopsTheReplayWithItsCode) {
  const Bytes file = WpgWriter().Start(100, 100).Polygon({{0, 0}, {10, 0}, {5, 10}}).Rect(1, 1, 2, 2).End().Data();
  Tape whole;
  ASSERT_EQ(Read(file, &whole), QXM_OK);
  const int calls = whole.calls;
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    Tape tape;
    tape.refuseAt = k;
    EXPECT_EQ(Read(file, &tape), QXM_ERR_NO_MEMORY);
    EXPECT_EQ(tape.calls, k) << "nothing is posted after the refusal";
  }
}

TEST_F(WpgReadTest, AFailedBlockEndsTheReadingAfterTheReplay) {
  // Two polygons of 2,093 points need a second buffer block. Each allocation of the import fails
  // in turn: the import answers no memory (never success), and what was buffered is posted.
  std::vector<wpgwrite::Point> many;
  for (int i = 0; i < 2093; ++i) many.push_back({i, 0});
  const Bytes file = WpgWriter().Start(3000, 100).Polygon(many).Polygon(many).Rect(0, 0, 5, 5).End().Data();
  Tape whole;
  ASSERT_EQ(Read(file, &whole), QXM_OK);
  int k = 1;
  for (; k < 50; ++k) {
    SCOPED_TRACE(k);
    Tape tape;
    dxwin::FailGlobalAllocation(k);
    const uint16_t rc = Read(file, &tape);
    const bool reached = !dxwin::GlobalFailurePending();
    dxwin::ClearGlobalFailures();
    if (!reached) {
      EXPECT_EQ(rc, QXM_OK);
      break;
    }
    EXPECT_EQ(rc, QXM_ERR_NO_MEMORY);
    EXPECT_LT(tape.tokens.size(), whole.tokens.size());
  }
  EXPECT_GE(k, 4) << "the state, the window, the first and the second block";
}

// ---- The filter library ----------------------------------------------------------------------------

namespace {

using Entries = QxmEntries;

constexpr uint32_t kWpgCode = QxmFormatCode(".WPG");

class WpgFilterTest : public WpgReadTest {
 protected:
  void SetUp() override {
    WpgReadTest::SetUp();
    ASSERT_EQ(LoadQxmFilter(std::string(DX_TEST_TOOL_DIR) + "/wpgread.FLT", &lib_, &e_), "");
  }
  QxmFilter* New(uint32_t mode) {
    QxmFilter* f = nullptr;
    EXPECT_EQ(NewQxmFilter(e_, kWpgCode, mode, &f), QXM_OK);
    return f;
  }
  std::vector<uint8_t> Prefs(QxmFilter* f) {
    std::vector<uint8_t> v;
    EXPECT_EQ(QxmPrefsBytes(e_, f, &v), QXM_OK);
    return v;
  }
  void SetPrefs(QxmFilter* f, const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(SetQxmPrefsBytes(e_, f, bytes), QXM_OK);
  }
  Entries e_;
};

TEST_F(WpgFilterTest, InformationCapabilitiesAndComponents) {
  QxmGlobal h = 0;
  ASSERT_EQ(e_.getInfo(nullptr, QXM_INFO_FILTER, nullptr, &h), QXM_OK);
  ASSERT_GE(GlobalSize(h), sizeof(QxmFilterInfo));
  const auto* info = static_cast<const QxmFilterInfo*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(info->constant, kQxmInfoConstant, sizeof kQxmInfoConstant), 0);
  EXPECT_STREQ(info->extension, ".WPGB");
  EXPECT_STREQ(info->formatName, "WordPerfect Graphics WPG");
  EXPECT_EQ(std::memcmp(&info->idBlock, "\x0E\x00\x03\x00GPW.\x01\x00\x00\x00\x00\x00", 14), 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0u);

  QxmFilter* exporter = New(QXM_MODE_TOKEN_EXPORT_FULL);
  ASSERT_TRUE(exporter);
  // Ids 1 and 2 carry this filter's values; the others are the interface's table.
  const struct {
    uint16_t id;
    std::vector<uint8_t> bytes;
  } entries[] = {
      {0, {1, 0}},
      {1, {1, 0, 1, 0, 1, 0, 1, 0}},
      {2, {4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0x0F, 0,
           0, 0, 0x0F, 0}},
      {19, {0x0F, 0, 0x20, 0}},
      {22, {1, 0}},
  };
  for (const auto& c : entries) {
    SCOPED_TRACE(c.id);
    uint8_t out[64] = {};
    uint16_t id = c.id;
    ASSERT_EQ(e_.getInfo(exporter, QXM_INFO_CAPABILITY, &id, out), QXM_OK);
    EXPECT_EQ(out[0], c.id);
    EXPECT_EQ(out[2], c.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(out + 4, out + 4 + c.bytes.size()), c.bytes);
  }
  uint16_t id = 23;
  uint8_t out[64];
  EXPECT_EQ(e_.getInfo(exporter, QXM_INFO_CAPABILITY, &id, out), QXM_ERR_UNSUPPORTED);
  e_.destroy(exporter);

  // The component resources under their numbered types, found by name through the name table.
  const struct {
    const char* type;
    int number;
    std::string bytes;
  } components[] = {
      {"COMPONENT_SIGNATURE", 32514, std::string("OWPG to QXM Import Filter\0" "00.10.05, R1, 12/06/93\0", 49)},
      {"COMPATIBLE_COMPONENTS", 32513,
       std::string("OOmbrix Figmaro\0\0" "OOmbrix Leafset\0" "05.00.00, R1, 2/12/93\0" "\0", 57)},
  };
  for (const auto& c : components) {
    SCOPED_TRACE(c.type);
    HRSRC byName = FindResource(lib_, MAKEINTRESOURCE(1), c.type);
    ASSERT_TRUE(byName);
    EXPECT_EQ(FindResource(lib_, MAKEINTRESOURCE(1), MAKEINTRESOURCE(c.number)), byName);
    HGLOBAL r = LoadResource(lib_, byName);
    const auto* p = static_cast<const char*>(LockResource(r));
    ASSERT_GE(SizeofResource(lib_, byName), c.bytes.size());
    EXPECT_EQ(std::string(p, c.bytes.size()), c.bytes);
    FreeResource(r);
  }
}

TEST_F(WpgFilterTest, TwelveBytePreferences) {
  QxmFilter* f = New(QXM_MODE_IMPORT_FULL);
  QxmFilter* exporter = New(QXM_MODE_TOKEN_EXPORT_FULL);
  const std::vector<uint8_t> defaults = {'G', 'P', 'W', '.', 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Prefs(f), defaults);
  EXPECT_EQ(Prefs(exporter), (std::vector<uint8_t>{'G', 'P', 'W', '.', 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<uint8_t> swapped = {'.', 'W', 'P', 'G', 0, 0, 0, 5, 0x12, 0x34, 0x56, 0x78};
  SetPrefs(f, swapped);
  EXPECT_EQ(Prefs(f), (std::vector<uint8_t>{'G', 'P', 'W', '.', 5, 0, 0, 0, 0, 0, 0, 0}))
      << "the import object takes the code and the kind flag, swapped";
  SetPrefs(exporter, swapped);
  EXPECT_EQ(Prefs(exporter), (std::vector<uint8_t>{'G', 'P', 'W', '.', 5, 0, 0, 0, 0, 0, 0x78, 0x56}))
      << "the export object the word at byte 10 too";
  SetPrefs(f, {'W', 'R', 'D', '.', 5, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Prefs(f), defaults);
  SetPrefs(f, {'G', 'P', 'W', '.', 5, 0, 0, 0});
  EXPECT_EQ(Prefs(f), defaults) << "a block smaller than the record";
  e_.destroy(f);
  e_.destroy(exporter);
}

TEST_F(WpgFilterTest, ImportThroughTheEntryPoints) {
  QxmFilter* f = New(QXM_MODE_IMPORT_FULL);
  const std::string path = Write("one.wpg", WpgWriter().Start(100, 100).Rect(0, 0, 10, 10).End().Data());
  Bytes wpg2 = FileBytes(path);
  wpg2[10] = 2;
  const std::string other = Write("two.wpg", wpg2);
  QxmFileSpec fileRecord{}, otherRecord{};
  std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
  std::memcpy(otherRecord.path, other.c_str(), other.size() + 1);
  EXPECT_EQ(e_.isExpectedFormat(f, &otherRecord), QXM_ERR_WRONG_FORMAT);
  ASSERT_EQ(e_.isExpectedFormat(f, &fileRecord), QXM_OK);
  Tape tape;
  QxmTokenSink sink = TapeSink(&tape);
  EXPECT_EQ(e_.importTokens(f, &sink), QXM_OK);
  EXPECT_EQ(tape.tokens.back().token, QXM_TOKEN_END_STREAM);
  EXPECT_EQ(tape.tokens.size(), kPrologueTokens + 8 + 4);
  e_.destroy(f);
}

}  // namespace

// ---- Through the bridge, as a user imports ----------------------------------------------------------

namespace {

// The host on the test's tool folder: the bridge and wpgread.FLT beside it.
class WpgImportTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    ASSERT_TRUE(host_);
    dir_ = dxtest::FreshDir("files");
    WriteProfileString("WPG import", nullptr, nullptr);
  }
  void TearDown() override {
    WriteProfileString("WPG import", nullptr, nullptr);
    HostKit::TearDown();
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::string dir_;
};

std::string Gallery() { return std::string(DX_SOURCE_DIR) + "/examples/gallery/wpgshapes.wpg"; }

TEST_F(WpgImportTest, AScriptImportsTheDrawingAtAZoomedScrolledView) {
  // A page of 4000 x 3000 units (240 x 180 points); a point (x, y) is the document point
  // (0.06 x, 180 - 0.06 y).
  WpgWriter w;
  w.Start(4000, 3000);
  w.Line(1, 4, 40).Fill(1, 14).Polygon({{500, 500}, {1500, 500}, {1800, 1000}, {1500, 1500}, {1000, 1800},
                                         {500, 1500}, {300, 1000}});
  w.ColorMap(9, {0x20C040}).Fill(1, 9).Rect(2200, 500, 1000, 800);
  w.TextAttributes(240, 0x0D50).Text(500, 2600, "Abc");
  w.TextAttributes(240, 0x1150).Text(1700, 2600, "Def");
  w.TextAttributes(240, 0x1950).Text(2900, 2600, "Ghi");
  w.Bitmap(wpgwrite::BandPicture(4, 16, 8), 2200, 1600, 3400, 2200);
  w.End();
  const std::string file = Write("shapes.wpg", w.Data());
  WriteProfileString("WPG import", "Options", "B:3");
  Run("view 2 -10 -10\nimport " + file + "\n");
  ASSERT_EQ(host_->LayerObjects().size(), 1u) << "the import is one group: " << host_->DumpObjects();
  const std::string dump = host_->DumpObjects();  // points and bounds y first
  // The texts reach 3.4 above the page, so the whole import is moved down by as much.
  for (const char* part : {
           // The 7 points in batches of 3: one closed polygon, the first point again.
           "points 8: (153.4000,30) (153.4000,90) (123.4000,108) (93.4000,90) (75.4000,60) (93.4000,30) "
           "(123.4000,18) (153.4000,30)",
           "polygon bounds 105.4000,132,153.4000,192",  // the rectangle: y = 180 - 0.06 (500 + 800)
           "text bounds 0,31,16,55",                    // the three texts, at x = 0.06 x
           "text bounds 0,103,16,124",
           "text bounds 0,175,16,196",
           "bitmap bounds 51.4000,132,87.4000,204 image 16x8",  // record 20's rectangle
       }) {
    EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
  }
  // At zoom 2 scrolled to (-10, -10) a document point (x, y) is window pixel ((x + 10) 2, (y + 10) 2)
  // (y here after the move of 3.4).
  const dxtest::Image got = Render(560, 440);
  EXPECT_EQ(got.Rgb(140, 247), 0xFFFF55u) << "the polygon's fill, entry 14 of the default map; " << got.path;
  EXPECT_EQ(got.Rgb(140, 172) & 0xFF0000, 0xAA0000u) << "its line, entry 4";
  EXPECT_EQ(got.Rgb(345, 277), 0x20C040u) << "the rectangle's fill from the changed entry 9";
  // The picture upright in its frame (x 132..204, y 51.4..87.4): pixel (x, y) is entry (x + y) mod 16,
  // entry 0 black at its top left, entry 15 white along the diagonal x + y = 15.
  EXPECT_EQ(got.Rgb(287, 126), 0x000000u) << "pixel (0, 0)";
  EXPECT_EQ(got.Rgb(287 + 9 * 9, 126 + 6 * 9), 0xFFFFFFu) << "pixel (9, 6)";
  EXPECT_EQ(got.Rgb(287 + 1 * 9, 126), 0x0000AAu) << "pixel (1, 0): the left pixel of a byte is its high nibble";
  EXPECT_GT(got.InkIn(80, 22, 130, 52), 50) << "the first text";
  EXPECT_GT(got.InkIn(370, 22, 420, 52), 50) << "the third text";
  EXPECT_EQ(got.InkIn(0, 347, 560, 440), 0) << "nothing below the shapes";
}

}  // namespace

namespace {

// `dxhost convert` of a script that sets a zoomed, scrolled view and imports the gallery's
// drawing: the objects it dumps and the plot it writes.
TEST_F(WpgImportTest, DxhostConvertsTheGalleryDrawingAtAZoomedView) {
  const std::string script = dir_ + "/convert.dxs", plt = dir_ + "/shapes.plt";
  std::ofstream(script) << "view 1.5 -10 -10\nimport " << Gallery() << "\ndump\n";
  const std::string cmd = "DXHOST_HOME='" + dir_ + "/home' '" + DXHOST_EXE + "' --tooldir '" + DX_TEST_TOOL_DIR +
                          "' convert '" + script + "' '" + plt + "' --dump 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  for (const char* part : {
           "imported " , "(WordPerfect Graphics WPG): 1 objects",
           "points 5: (24,18) (24,126) (114,126) (114,18) (24,18)",        // the rectangle
           "points 4: (108,144) (108,216) (24,180) (108,144)",             // the triangle, closed
           "points 4: (252,18) (198,72) (252,126) (198,180)",              // the polyline, open
           "line bounds 132,18,132,342",                                   // record 5's line
           "curve bounds 36,240,108,336",                                  // the ellipse
           "bitmap bounds 198,234,258,342 image 64x48",                    // the placed bitmap
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
  size_t texts = 0;
  for (size_t at = 0; (at = out.find(" text bounds ", at)) != std::string::npos; ++at) ++texts;
  EXPECT_EQ(texts, 3u) << out;
  std::ifstream in(plt);
  const std::string plot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(plot.find("PD"), std::string::npos) << "the plot draws: " << plot.substr(0, 200);
}

}  // namespace

namespace {

TEST_F(WpgImportTest, ARecord11PictureCoversThePage) {
  // A page of 1000 x 500 units is 60 x 30 points; the 8 x 4 one-bit picture fills it, upright,
  // white where its bits are set and black elsewhere (as libwpg draws it).
  const Picture p = Picture::Of(8, 4, 1, [](int x, int y) { return x < 4 && y < 2; });
  const std::string file = Write("page.wpg", WpgWriter().Start(1000, 500).Bitmap(p).End().Data());
  Run("view 1.5 -20 -10\nimport " + file + "\n");
  const std::string dump = host_->DumpObjects();
  EXPECT_NE(dump.find("bitmap bounds 0,0,30,60 image 8x4"), std::string::npos) << dump;
  // A document point (x, y) is window pixel ((x + 20) 1.5, (y + 10) 1.5).
  const dxtest::Image got = Render(160, 80);
  EXPECT_EQ(got.Rgb(45, 20), 0xFFFFFFu) << "the set quarter, top left; " << got.path;
  EXPECT_EQ(got.Rgb(100, 20), 0x000000u) << "top right";
  EXPECT_EQ(got.Rgb(45, 55), 0x000000u) << "bottom left";
  EXPECT_EQ(got.Rgb(125, 40), 0xFFFFFFu) << "right of the page";
}

TEST_F(WpgImportTest, AllocationFailuresAtEveryStep) {
  // The k-th allocation from the import's start fails, for every k the import reaches: the
  // import either completes or fails with the bridge's message, and leaves one group or none.
  int k = 1;
  for (; k < 3000; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(host_->NewDocument());
    dxwin::ClearShown();
    host_->FailAllocation(k);
    std::string out, error;
    const bool ok = TryRun("import " + Gallery() + "\n", &out, &error);
    const bool reached = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    EXPECT_LE(host_->LayerObjects().size(), 1u) << host_->DumpObjects();
    if (!reached) {
      EXPECT_TRUE(ok) << error;
      break;
    }
  }
  EXPECT_GT(k, 10) << "the sweep reached the reader's and the bridge's allocations";
}

// ---- Against libwpg's wpg2raw ------------------------------------------------------------------

// wpg2raw's drawing calls for a file: one line a call, its name and the numbers after "in"
// units (inches) as WPG units (1/1200 inch).
struct RawCall {
  std::string name;
  std::vector<double> values;  // in the order the call lists them
};
std::vector<RawCall> RawCalls(const std::string& path) {
  std::vector<RawCall> calls;
  FILE* pipe = ::popen(("wpg2raw '" + path + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return calls;
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    RawCall c;
    c.name = line.substr(start, line.find_first_of(" (", start) - start);
    if (c.name.rfind("draw", 0) != 0 && c.name != "startTextObject" && c.name != "insertText") continue;
    for (size_t at = 0; (at = line.find(": ", at)) != std::string::npos;) {
      at += 2;
      char* end = nullptr;
      const double v = std::strtod(line.c_str() + at, &end);
      if (end != line.c_str() + at && std::strncmp(end, "in", 2) == 0) c.values.push_back(v * 1200);
    }
    calls.push_back(c);
  }
  return calls;
}

bool HaveWpg2raw() { return fs::exists("/usr/bin/wpg2raw"); }

// Our shapes in WPG units, as libwpg names them.
std::vector<RawCall> OurCalls(const Tape& tape) {
  std::vector<RawCall> calls;
  const double u = 0.06 * 65536;
  bool closed = false;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_RECTANGLE && t.bytes.size() == sizeof(QxmRect)) {
      const QxmRect r = t.As<QxmRect>();
      calls.push_back({"drawRectangle", {(r.y2 - r.y1) / u, (r.x2 - r.x1) / u, r.x1 / u, r.y1 / u}});
    } else if (t.token == QXM_TOKEN_ELLIPSE) {
      const QxmRect r = t.As<QxmRect>();
      calls.push_back({"drawEllipse", {0, (r.x1 + r.x2) / 2 / u, (r.y1 + r.y2) / 2 / u, (r.x2 - r.x1) / 2 / u,
                                       (r.y2 - r.y1) / 2 / u}});
    } else if (t.token == QXM_TOKEN_POLYLINE) {
      RawCall c;
      for (size_t at = 0; at + sizeof(QxmPoint) <= t.bytes.size(); at += sizeof(QxmPoint)) {
        const QxmPoint p = t.As<QxmPoint>(at);
        c.values.push_back(p.x / u);
        c.values.push_back(p.y / u);
        closed = p.flags & QXM_POINT_CLOSED;
      }
      c.name = closed ? "drawPolygon" : "drawPolyline";
      calls.push_back(c);
    } else if (t.token == QXM_TOKEN_TRANSFORM) {
      const QxmTransform m = t.As<QxmTransform>();
      calls.push_back({"startTextObject", {m.tx / u, m.ty / u}});
    }
  }
  return calls;
}

TEST_F(WpgImportTest, ShapesPointsAndTextPlacesMatchWpg2raw) {
  if (!HaveWpg2raw()) GTEST_SKIP() << "wpg2raw (libwpg-tools) is not installed";
  WpgWriter w;
  w.Start(4000, 3000).Line(1, 4, 10).Fill(1, 2);
  w.Rect(100, 100, 400, 300).Polygon({{600, 100}, {900, 100}, {750, 400}}).Polyline({{1000, 100}, {1200, 300}, {1400, 100}});
  w.LineSegment(1800, 100, 2100, 400).Ellipse(2500, 300, 200, 150).Rect(-50, 2800, 30, 40);
  w.TextAttributes(120, 0x1150).Text(100, 800, "Hello");
  w.End();
  const std::string path = Write("shapes.wpg", w.Data());
  Tape tape;
  QxmFileSpec fileRecord{};
  std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
  ASSERT_EQ(wpg::ImportTokens(&fileRecord, TapeSink(&tape)), QXM_OK);
  const std::vector<RawCall> ours = OurCalls(tape), theirs = RawCalls(path);
  // The text: ours is placed by its top (y less the height), wpg2raw's by its base line.
  std::vector<RawCall> peer;
  for (const RawCall& c : theirs) {
    if (c.name != "insertText") peer.push_back(c);
  }
  ASSERT_EQ(ours.size(), peer.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(ours[i].name + " " + std::to_string(i));
    EXPECT_EQ(ours[i].name, peer[i].name);
    ASSERT_EQ(ours[i].values.size(), peer[i].values.size());
    for (size_t v = 0; v < ours[i].values.size(); ++v) {
      const double shift = ours[i].name == "startTextObject" && v == 1 ? 120 : 0;
      EXPECT_NEAR(ours[i].values[v] + shift, peer[i].values[v], 1) << "value " << v;
    }
  }
  // Where the two differ: wpg2raw draws no record 4 and a whole ellipse for a part of one; we
  // draw record 4 as a polyline and a part of an ellipse not at all.
  const std::string odd = Write("odd.wpg", WpgWriter().Start(1000, 1000).Polyline({{1, 2}, {3, 4}}, 4)
                                               .Ellipse(500, 500, 100, 100, 0, 180).End().Data());
  std::vector<std::string> names;
  for (const RawCall& c : RawCalls(odd)) names.push_back(c.name);
  EXPECT_EQ(names, std::vector<std::string>{"drawEllipse"});
}

}  // namespace

namespace {

// The pictures wpg2raw hands over (base64 BMPs of 32 bits, the images wpg2svg embeds): each as
// rows bottom first of 0xRRGGBB.
std::vector<std::vector<std::vector<uint32_t>>> RawPictures(const std::string& path) {
  std::vector<std::vector<std::vector<uint32_t>>> pictures;
  FILE* pipe = ::popen(("wpg2raw '" + path + "' 2>/dev/null").c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  if (pipe) ::pclose(pipe);
  const std::string key = "office:binary-data: ";
  for (size_t at = 0; (at = out.find(key, at)) != std::string::npos;) {
    at += key.size();
    std::vector<uint8_t> bmp;
    uint32_t acc = 0;
    int bits = 0;
    for (; at < out.size() && out[at] != ',' && out[at] != ')'; ++at) {
      const char c = out[at];
      const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      const char* hit = std::strchr(table, c);
      if (!hit || c == '\0') continue;
      acc = acc << 6 | static_cast<uint32_t>(hit - table);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bmp.push_back(static_cast<uint8_t>(acc >> bits));
      }
    }
    if (bmp.size() < 54) continue;
    auto u32 = [&](size_t o) { return static_cast<uint32_t>(bmp[o] | bmp[o + 1] << 8 | bmp[o + 2] << 16 | bmp[o + 3] << 24); };
    const uint32_t offset = u32(10), width = u32(18), height = u32(22);
    std::vector<std::vector<uint32_t>> rows;
    for (uint32_t y = 0; y < height; ++y) {
      std::vector<uint32_t> row;
      for (uint32_t x = 0; x < width; ++x) {
        const size_t o = offset + (static_cast<size_t>(y) * width + x) * 4;
        if (o + 3 < bmp.size()) row.push_back(static_cast<uint32_t>(bmp[o + 2] << 16 | bmp[o + 1] << 8 | bmp[o]));
      }
      rows.push_back(row);
    }
    pictures.push_back(rows);
  }
  return pictures;
}

TEST_F(WpgImportTest, PicturesOfEachDepthMatchLibwpgsPixelForPixel) {
  if (!HaveWpg2raw()) GTEST_SKIP() << "wpg2raw (libwpg-tools) is not installed";
  // The two readers' colour maps differ; the pictures match when each of our pixel values stands
  // for one colour of theirs everywhere (a swapped pixel pair breaks that), and for the 16
  // values of the small depths, no two for the same colour.
  const int sizes[4][3] = {{1, 24, 16}, {2, 20, 10}, {4, 21, 12}, {8, 19, 9}};
  WpgWriter w;
  w.Start(3000, 3000);
  for (const auto& s : sizes) w.Bitmap(wpgwrite::BandPicture(s[0], s[1], s[2]), 100, 100, 900, 900);
  const std::string path = Write("pictures.wpg", w.End().Data());
  Tape tape;
  QxmFileSpec fileRecord{};
  std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
  ASSERT_EQ(wpg::ImportTokens(&fileRecord, TapeSink(&tape)), QXM_OK);
  const auto theirs = RawPictures(path);
  ASSERT_EQ(theirs.size(), 4u);
  size_t image = 0;
  std::vector<std::vector<uint8_t>> rows;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_IMAGE_DATA) rows.emplace_back(t.bytes.begin() + 2, t.bytes.end());
    if (t.token != QXM_TOKEN_END_GROUP || rows.empty()) continue;
    SCOPED_TRACE(sizes[image][0]);
    const int bits = sizes[image][0], width = sizes[image][1], height = sizes[image][2];
    ASSERT_EQ(theirs[image].size(), static_cast<size_t>(height));
    ASSERT_EQ(rows.size(), static_cast<size_t>(height));
    std::map<int, uint32_t> colourOf;
    std::map<uint32_t, int> valueOf;
    int mismatches = 0, clashes = 0;
    for (int y = 0; y < height; ++y) {
      ASSERT_EQ(theirs[image][y].size(), static_cast<size_t>(width));
      for (int x = 0; x < width; ++x) {
        const int v = bits == 1 ? rows[y][x / 8] >> (7 - x % 8) & 1 : rows[y][x];
        const uint32_t c = theirs[image][y][x];
        const auto a = colourOf.emplace(v, c);
        const auto b = valueOf.emplace(c, v);
        mismatches += a.first->second != c;
        clashes += b.first->second != v;
      }
    }
    EXPECT_EQ(mismatches, 0);
    if (bits < 8) {
      EXPECT_EQ(clashes, 0);
    }
    EXPECT_EQ(colourOf.size(), std::min<size_t>(size_t{1} << bits, width + height - 1)) << "every value came up";
    rows.clear();
    ++image;
  }
  EXPECT_EQ(image, 4u);
}

}  // namespace

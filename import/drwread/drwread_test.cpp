// drwread: the framework's entry-point contract on the real filter library, the reader against a
// recording sink on files from the project's writer, the outline table, and the import through
// the filter bridge into a running host, by a dxhost script at a zoomed and scrolled view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "drwwriter.h"
#include "dxwin/kernel_hooks.h"
#include "geometry.h"
#include "hostapp/testing/kit.h"
#include "memvault/memvault.h"
#include "qxm/qxm.h"
#include "qxm/tokens.h"
#include "qxmfw/entries.h"
#include "reader.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
using drwwrite::DrwWriter;
using drwwrite::Header;

// ---- A sink that records every token as its number and payload bytes -------------------------------

struct Token {
  uint16_t token;
  std::vector<uint8_t> bytes;  // a word or dword as its little-endian bytes; var: the block
  uint16_t count = 0;          // var: the item count
  uint32_t Value() const {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data(), std::min<size_t>(4, bytes.size()));
    return v;
  }
  template <class T>
  T As() const {
    T t{};
    std::memcpy(&t, bytes.data(), std::min(sizeof t, bytes.size()));
    return t;
  }
};

struct Tape {
  std::vector<Token> tokens;
  std::vector<uint8_t> block = std::vector<uint8_t>(0x10000);
  uint16_t pending = 0;
  std::vector<uint16_t> Numbers() const {
    std::vector<uint16_t> n;
    for (const Token& t : tokens) n.push_back(t.token);
    return n;
  }
};

Tape& T(intptr_t cd) { return *reinterpret_cast<Tape*>(cd); }

template <class V>
std::vector<uint8_t> Bytes(V v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

QxmTokenSink TapeSink(Tape* tape) {
  QxmTokenSink s{};
  s.clientData = reinterpret_cast<intptr_t>(tape);
  s.postTokenNoData = [](intptr_t cd, uint16_t t) -> uint16_t {
    T(cd).tokens.push_back({t, {}});
    return 0;
  };
  s.postTokenWordData = [](intptr_t cd, uint16_t t, uint16_t v) -> uint16_t {
    T(cd).tokens.push_back({t, Bytes(v)});
    return 0;
  };
  s.postTokenDwordData = [](intptr_t cd, uint16_t t, uint32_t v) -> uint16_t {
    T(cd).tokens.push_back({t, Bytes(v)});
    return 0;
  };
  s.postTokenStructData = [](intptr_t cd, uint16_t t, uint16_t n, const void* d) -> uint16_t {
    auto* b = static_cast<const uint8_t*>(d);
    T(cd).tokens.push_back({t, std::vector<uint8_t>(b, b + n)});
    return 0;
  };
  s.beginPostTokenVarData = [](intptr_t cd, uint16_t t, uint16_t, void** out) -> uint16_t {
    T(cd).pending = t;
    *out = T(cd).block.data();
    return 0;
  };
  s.endPostTokenVarData = [](intptr_t cd, uint16_t count, uint16_t bytes) -> uint16_t {
    Tape& tape = T(cd);
    tape.tokens.push_back({tape.pending, std::vector<uint8_t>(tape.block.begin(), tape.block.begin() + bytes), count});
    return 0;
  };
  return s;
}

// The tokens of the prologue: the stream header, producer, four words, the document group, the
// path, and sixteen line-end definitions.
constexpr size_t kPrologueTokens = 8;

class DrwReadTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    ASSERT_TRUE(host_);
    dir_ = dxtest::FreshDir("files");
  }
  void TearDown() override {
    if (lib_ >= HINSTANCE_ERROR) FreeLibrary(lib_);
    EXPECT_EQ(VaultOpenWriterCount(), 0u);
    VaultCloseAllWriters();
    HostKit::TearDown();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Reads a file as drwread's import does, recording what it posts.
  uint16_t Read(const std::vector<uint8_t>& bytes, Tape* tape, drw::Tables* tables = nullptr) {
    QxmFileSpec fileRecord{};
    std::string path = Write("in.drw", bytes);
    std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
    EXPECT_EQ(drw::IsDrwFile(&fileRecord), QXM_OK);
    return drw::ImportTokens(&fileRecord, TapeSink(tape), tables);
  }
  // The tokens after the prologue and the line-end definitions.
  static std::vector<Token> Body(const Tape& tape) {
    size_t at = kPrologueTokens;
    for (int def = 0; def < 16 && at < tape.tokens.size(); ++def) {
      while (at < tape.tokens.size() && tape.tokens[at].token != QXM_TOKEN_END_GROUP) ++at;
      ++at;
    }
    return std::vector<Token>(tape.tokens.begin() + std::min(at, tape.tokens.size()), tape.tokens.end());
  }
  std::string dir_;
  HINSTANCE lib_ = 0;
};

using drwwrite::FontRef;
using drwwrite::LineEntry;
using drwwrite::TextItems;

// Two fonts, then a text block object (kind 25) at the tests' position, its box 900 x 400 units.
DrwWriter& TextBlockObject(DrwWriter& w) {
  return w.Font("Helvetica").Font("Times").Object(Header(25).Position(1680, 2400).Bounds(0, 0, 900, 400).LineColor(0, 0, 120));
}

// A rectangle of kind 10 at (x, y) with its shape from (0, 0) to (w, h).
Header Rect(int x, int y, int w, int h) { return Header(10).Position(x, y).Shape(0, 0, w, h).Bounds(0, 0, w, h); }

// ---- Reading ----------------------------------------------------------------------------------------

TEST_F(DrwReadTest, TheSignatureAloneGivesThePrologueThenBadData) {
  Tape tape;
  EXPECT_EQ(Read(DrwWriter().Bytes(), &tape), QXM_ERR_BAD_DATA) << "no end record";
  ASSERT_GE(tape.tokens.size(), kPrologueTokens);
  const std::vector<uint16_t> numbers = tape.Numbers();
  const std::vector<uint16_t> head(numbers.begin(), numbers.begin() + kPrologueTokens);
  EXPECT_EQ(head, (std::vector<uint16_t>{256, 262, 258, 259, 260, 261, 256, 263}));
  const auto stream = tape.tokens[0].As<QxmGroupHead>();
  EXPECT_EQ(+stream.kind, QXM_GROUP_STREAM_DRW);
  EXPECT_EQ(std::memcmp(tape.tokens[0].bytes.data() + 4, "1MXQ", 4), 0) << "QXM1 as one native value";
  EXPECT_EQ(std::string(tape.tokens[1].bytes.begin(), tape.tokens[1].bytes.end()), "drwread Filter v1.0");
  EXPECT_EQ(+tape.tokens[1].count, 19);
  EXPECT_EQ(tape.tokens[2].Value(), 8192u);
  EXPECT_EQ(+tape.tokens[6].As<QxmGroupHead>().kind, QXM_GROUP_DOCUMENT);
  EXPECT_EQ(std::string(tape.tokens[7].bytes.begin(), tape.tokens[7].bytes.end()), dir_ + "/in.drw");

  // The sixteen line ends in their order, each a group with its id.
  std::vector<uint32_t> ids;
  std::vector<QxmPoint> arrow4;
  for (size_t i = kPrologueTokens; i < tape.tokens.size(); ++i) {
    const Token& t = tape.tokens[i];
    if (t.token == QXM_TOKEN_BEGIN_GROUP) ids.push_back(t.As<QxmGroupHead>().id);
    if (t.token == QXM_TOKEN_POLYLINE && ids.back() == 3004) {
      arrow4.resize(t.count);
      std::memcpy(arrow4.data(), t.bytes.data(), t.bytes.size());
    }
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{3001, 3002, 3003, 3004, 3005, 3006, 3007, 3014, 3010, 3011, 3008, 3009, 3015,
                                        3012, 3016, 3013}));
  ASSERT_EQ(arrow4.size(), 9u);
  EXPECT_EQ(+arrow4[1].y, static_cast<int32_t>(0xFFFFAAAB)) << "-1/3";
  EXPECT_EQ(+arrow4[6].y, 0x5555) << "1/3";
  EXPECT_EQ(+arrow4[0].x, 0x2C000) << "2.75";
  EXPECT_EQ(+arrow4[8].flags, 0x19);
  EXPECT_EQ(tape.tokens.back().token, QXM_TOKEN_END_GROUP) << "nothing after the definitions";
}

TEST_F(DrwReadTest, TheSingleRectangleFile) {
  // A position that is (2040, 2640) once the default page origin (360, 240) is added is the token
  // point (0, 0).
  Header h = Rect(1680, 2400, 480, 240).LineColor(0, 0, 255).LineWidth(10);
  Tape tape;
  ASSERT_EQ(Read(DrwWriter().Object(h).End().Bytes(), &tape), QXM_OK);
  const std::vector<Token> body = Body(tape);
  std::vector<uint16_t> numbers;
  for (const Token& t : body) numbers.push_back(t.token);
  EXPECT_EQ(numbers, (std::vector<uint16_t>{256, 335, 256,                  // page with its bounds, layer
                                            256, 288, 282, 271, 274, 275, 277,  // object, fill, line
                                            339, 257,                          // shape, end
                                            257, 257, 257, 257, 3}))           // layer, page, document, stream
      << "the epilogue closes every group counted open";
  EXPECT_EQ(+body[0].As<QxmGroupHead>().kind, QXM_GROUP_BOUNDS);
  const QxmRect page = body[1].As<QxmRect>();
  EXPECT_EQ(+page.x1, drw::MapX(360));
  EXPECT_EQ(+page.y2, drw::MapY(240 + 5760));
  EXPECT_EQ(+body[2].As<QxmGroupHead>().kind, QXM_GROUP_LAYER);
  EXPECT_EQ(+body[3].As<QxmGroupHead>().kind, QXM_GROUP_OBJECT);
  EXPECT_EQ(body[4].Value(), 0u);
  EXPECT_EQ(body[5].Value(), QXM_FILL_NONE);
  const QxmColor line = body[6].As<QxmColor>();
  EXPECT_EQ(+line.model, QXM_COLOR_RGB16);
  EXPECT_EQ(+line.component[2], 0xFFFF);
  EXPECT_EQ(body[7].Value(), static_cast<uint32_t>(std::lround(10 * 9830.4)));
  const QxmRect r = body[10].As<QxmRect>();
  EXPECT_EQ(+r.x1, 0);
  EXPECT_EQ(+r.y1, 0);
  EXPECT_EQ(+r.x2, 72 << 16) << "480 units are 72 points";
  EXPECT_EQ(+r.y2, 36 << 16);
}

TEST_F(DrwReadTest, SolidFillsLineEndsAndDashes) {
  Header filled = Header(3).Shape(0, 0, 100, 50).SolidFill(255, 0, 0);
  filled.Set16(56, 0x2010).Set8(58, 0x30);  // a second colour
  Header dashed = Header(6).Set16(34, 0).Set16(36, 0).Set16(38, 100).Set16(40, 0).Set8(1, 1).Set8(62, 0xCD);
  Tape tape;
  ASSERT_EQ(Read(DrwWriter().Object(filled).Object(dashed).End().Bytes(), &tape), QXM_OK);
  const std::vector<Token> body = Body(tape);
  auto find = [&](uint16_t token, size_t from) {
    for (size_t i = from; i < body.size(); ++i) {
      if (body[i].token == token) return i;
    }
    return body.size();
  };
  const size_t fill = find(QXM_TOKEN_FILL_KIND, 0);
  ASSERT_LT(fill + 3, body.size());
  EXPECT_EQ(body[fill].Value(), QXM_FILL_SOLID);
  EXPECT_EQ(+body[fill + 1].token, QXM_TOKEN_283);
  EXPECT_EQ(body[fill + 1].Value(), 1u) << "flags bit 3 clear";
  EXPECT_EQ(+body[fill + 2].token, QXM_TOKEN_FILL_COLOR);
  EXPECT_EQ(+body[fill + 2].As<QxmColor>().component[0], 0xFFFF);
  EXPECT_EQ(+body[fill + 3].token, QXM_TOKEN_FILL_COLOR2);
  EXPECT_EQ(+body[fill + 3].As<QxmColor>().component[1], 0x20 * 257);
  EXPECT_NE(find(QXM_TOKEN_ELLIPSE, 0), body.size());

  // The line: no fill of its own, width 0, the ends 3015 and 3013, a dash of 3 and 0.75 points.
  const size_t second = find(QXM_TOKEN_BEGIN_GROUP, find(QXM_TOKEN_ELLIPSE, 0));
  EXPECT_EQ(body[find(QXM_TOKEN_FILL_KIND, second)].Value(), QXM_FILL_NONE);
  EXPECT_EQ(body[find(QXM_TOKEN_LINE_WIDTH, second)].Value(), 0u);
  const size_t end1 = find(QXM_TOKEN_LINE_END, second);
  ASSERT_LT(end1 + 1, body.size());
  EXPECT_EQ(+body[end1].As<QxmLineEnd>().id, 3015u);
  EXPECT_EQ(+body[end1 + 1].As<QxmLineEnd>().id, 3013u);
  EXPECT_EQ(+body[end1 + 1].As<QxmLineEnd>().end, 1);
  const size_t dash = find(QXM_TOKEN_DASH_PATTERN, second);
  ASSERT_LT(dash, body.size());
  EXPECT_EQ(+body[dash].count, 2);
  EXPECT_EQ(body[dash].As<uint64_t>(), uint64_t{49152} << 32 | uint64_t{3 << 16});
  const Token& line = body[find(QXM_TOKEN_POLYLINE, second)];
  ASSERT_EQ(+line.count, 2);
  EXPECT_EQ(+reinterpret_cast<const QxmPoint*>(line.bytes.data())[1].flags, 0x11) << "an open line";
}

TEST_F(DrwReadTest, RecordLengthsRunsAndTheVersion) {
  // A layer name tells what the reader made of the record's bytes: it is posted with the layer.
  auto layerName = [&](const std::vector<uint8_t>& bytes, uint16_t* rc) {
    Tape tape;
    *rc = Read(bytes, &tape);
    for (const Token& t : Body(tape)) {
      if (t.token == QXM_TOKEN_NAME) return std::string(t.bytes.begin(), t.bytes.end());
    }
    return std::string("(none)");
  };
  // Records by hand, then a rectangle and the end as the writer makes them.
  auto file = [](const std::vector<uint8_t>& records, bool runs = true) {
    DrwWriter w;
    w.Raw(records);
    if (!runs) w.Version(3);
    return w.Object(Rect(0, 0, 10, 10)).End().Bytes();
  };
  std::vector<uint8_t> long300 = {0xFF, 0x2C, 0x01, 23};
  long300.insert(long300.end(), 299, 'L');
  long300.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t rc;
    std::string name;
  } cases[] = {
      {"0xFF 0x2C 0x01 is a length of 300", file(long300), QXM_OK, std::string(255, 'L')},
      {"a run within its record", file({7, 23, 'a', 0xFF, 5, 'A', 0}), QXM_OK, "aAAAAA"},
      {"a run of count 0 is one copy", file({2, 23, 0xFF, 0, 'Z', 0}), QXM_OK, "Z"},
      {"a run past its record", file({4, 23, 'a', 0xFF, 5, 'A'}), QXM_ERR_BAD_DATA, "(none)"},
      {"version 3 turns runs off",
       DrwWriter().Version(3).Record(23, {'B', 0xFF, 'C', 0}).Object(Rect(0, 0, 10, 10)).End().Bytes(), QXM_OK,
       "B\xFF" "C"},
      {"version 1", file({4, 3, 1, 0, 0, 2}), QXM_ERR_WRONG_FORMAT, "(none)"},
      {"a version record without byte 3", file({2, 3, 2, 0}), QXM_ERR_WRONG_FORMAT, "(none)"},
      {"a record longer than the file", {1, 0xFF, 2, 40, 23, 'x'}, QXM_ERR_BAD_DATA, "(none)"},
      {"a long length cut short", {1, 0xFF, 2, 0xFF, 0x2C}, QXM_ERR_BAD_DATA, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t rc = 0;
    EXPECT_EQ(layerName(c.bytes, &rc), c.name);
    EXPECT_EQ(rc, c.rc);
  }
}

TEST_F(DrwReadTest, PatternAndGradientTables) {
  DrwWriter w;
  w.Pattern(31, {1, 2, 3, 4, 5, 6, 7, 8}).Pattern(63, {1, 2, 3, 4, 5, 6, 7, 8});
  for (int i = 0; i < 33; ++i) w.Pattern(static_cast<uint8_t>(32 + i % 31), {uint8_t(i), 0xFF, 0, 0, 0, 0, 0, 0});
  for (int i = 0; i < 65; ++i) w.Gradient(static_cast<uint8_t>(i), 1, 2, 3, i * 10);
  Tape tape;
  drw::Tables t;
  ASSERT_EQ(Read(w.End().Bytes(), &tape, &t), QXM_OK);
  EXPECT_EQ(+t.patternCount, 64) << "32 built in, then one a record up to 64; 31 and 63 change nothing";
  EXPECT_EQ(std::vector<uint8_t>(t.patterns[31], t.patterns[31] + 8),
            (std::vector<uint8_t>{0x00, 0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xD5, 0xAA}));
  EXPECT_EQ(std::vector<uint8_t>(t.patterns[63], t.patterns[63] + 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(t.patterns[32][0], 31) << "the 32nd record replaced pattern 32 again";
  EXPECT_EQ(t.patterns[32][1], 0xFF) << "0xFF written as a run";
  EXPECT_EQ(t.gradients[0][0], 64) << "the 65th gradient overwrites slot 0";
  EXPECT_EQ(t.gradients[1][0], 1);
  EXPECT_EQ(+t.nextGradient, 1);
}

TEST_F(DrwReadTest, ShortAndLyingRecordsStayInside) {
  // Fixed fields past the end of a short record read as 0; nothing is read outside (ASan).
  const std::vector<uint8_t> shortHeader = DrwWriter().Record(7, {10, 0, 5}).End().Bytes();
  Tape tape;
  ASSERT_EQ(Read(shortHeader, &tape), QXM_OK);
  bool rect = false;
  for (const Token& t : Body(tape)) {
    if (t.token == QXM_TOKEN_RECTANGLE) {
      rect = true;
      EXPECT_EQ(+t.As<QxmRect>().x1, drw::MapX(5 + 360)) << "the position's low byte, the rest 0";
    }
  }
  EXPECT_TRUE(rect);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t rc;
  } cases[] = {
      {"a font record of 5 bytes", DrwWriter().Record(21, {1, 2, 3, 4, 5}).End().Bytes(), QXM_OK},
      {"a point record of 3 bytes", DrwWriter().Object(Header(1)).Record(6, {1, 2, 3}).End().Bytes(), QXM_OK},
      {"a page frame of 2 bytes", DrwWriter().Record(27, {0x10, 0}).End().Bytes(), QXM_OK},
      {"a polygon of one point", DrwWriter().Object(Header(1)).Points({{4, 4}}).End().Bytes(), QXM_OK},
      {"a smooth curve of no points", DrwWriter().Object(Header(19)).Record(6, {}).End().Bytes(), QXM_OK},
      {"a compound whose count lies", DrwWriter().Object(Header(20).Set16(43, 30000)).End().Bytes(), QXM_OK},
      {"a group of -5 members", DrwWriter().Object(Header(2).Set16(38, -5)).Object(Rect(0, 0, 5, 5)).End().Bytes(),
       QXM_OK},
      {"a text block of 3 lines with one line entry",
       DrwWriter().Object(Header(25)).Record(31, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}).End().Bytes(),
       QXM_ERR_BAD_DATA},
      {"a text block item longer than its record",
       DrwWriter().Object(Header(25)).TextBlock(0, 0, {}, {drwwrite::LineEntry{}}).Record(34, {4, 40, 0, 1, 0}).End().Bytes(),
       QXM_ERR_BAD_DATA},
      {"a text run shorter than its head", DrwWriter().Object(Header(25)).TextBlock(0, 0, {}, {drwwrite::LineEntry{}})
           .Record(34, {4, 2, 0, 9, 0}).End().Bytes(), QXM_OK},
      {"the file ends inside a record", DrwWriter().Record(7, std::vector<uint8_t>(83, 1)).Bytes(), QXM_ERR_BAD_DATA},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rc != QXM_OK) c.bytes.resize(c.bytes.size() - 10);
    Tape t;
    EXPECT_EQ(Read(c.bytes, &t), c.rc);
  }
}

TEST_F(DrwReadTest, FormatTest) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t want;
  } cases[] = {
      {"the signature", std::string("\x01\xFF\x02", 3), QXM_OK},
      {"another signature", std::string("\x01\xFF\x03", 3), QXM_ERR_WRONG_FORMAT},
      {"two bytes", std::string("\x01\xFF", 2), QXM_ERR_WRONG_FORMAT},
      {"empty", "", QXM_ERR_WRONG_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QxmFileSpec fileRecord{};
    std::string path = Write("f.drw", std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
    EXPECT_EQ(drw::IsDrwFile(&fileRecord), c.want);
  }
}

// ---- Outlines ---------------------------------------------------------------------------------------

TEST(DrwGeometryTest, EllipseArcsAndCurves) {
  const double* c = drw::CosineTable();
  EXPECT_DOUBLE_EQ(c[1], std::cos(6.294 / 32));
  EXPECT_EQ(c[8], 0.0);
  drw::Points e;
  drw::Ellipse(0, 0, 200, 100, &e);
  ASSERT_EQ(e.size(), 33u);
  EXPECT_EQ(e[0], (drw::Pt{100, 0})) << "the top";
  EXPECT_EQ(e[8], (drw::Pt{0, 50})) << "the left";
  EXPECT_EQ(e[16], (drw::Pt{100, 100})) << "the bottom";
  EXPECT_EQ(e[24], (drw::Pt{200, 50})) << "the right";
  EXPECT_EQ(e[32], e[0]);
  EXPECT_EQ(e[3], (drw::Pt{static_cast<int16_t>(std::lround(100 - 100 * c[5])),
                           static_cast<int16_t>(std::lround(50 - 50 * c[3]))}));
  EXPECT_EQ(e[19], (drw::Pt{static_cast<int16_t>(std::lround(100 + 100 * c[5])),
                            static_cast<int16_t>(std::lround(50 + 50 * c[3]))}));

  drw::Points arc;
  drw::Arc(0, 0, 0, 100, 100, drw::Pt{100, 50}, drw::Pt{100, 50}, false, &arc);
  EXPECT_EQ(arc.size(), 2u) << "equal angles: the start point and the end point";
  drw::Arc(14, 0, 0, 100, 100, drw::Pt{100, 50}, drw::Pt{100, 50}, true, &arc);
  EXPECT_EQ(arc.size(), 34u) << "kind 14: a whole turn of 33 steps, then the end point";
  drw::Arc(9, 0, 0, 100, 100, drw::Pt{100, 50}, drw::Pt{50, 0}, false, &arc);
  EXPECT_EQ(arc[arc.size() - 2], (drw::Pt{50, 50})) << "a pie runs through the centre";
  EXPECT_EQ(arc.back(), arc.front());

  drw::Points q;
  drw::ThreePointCurve({0, 0}, {50, 50}, {100, 0}, false, &q);
  ASSERT_EQ(q.size(), 17u);
  EXPECT_EQ(q[8], (drw::Pt{50, 50})) << "through the middle point at t = 1/2";
  EXPECT_EQ(q[16], (drw::Pt{100, 0}));
  drw::ThreePointCurve({0, 0}, {50, 50}, {100, 0}, true, &q);
  EXPECT_EQ(q.size(), 18u);

  for (size_t n : {0, 1, 2, 3, 5}) {
    drw::Points through, s;
    for (size_t i = 0; i < n; ++i) through.push_back({int16_t(i * 40), int16_t(i % 2 * 30)});
    drw::SmoothCurve(through, &s);
    EXPECT_EQ(s.size(), n < 2 ? n : 16 * n - 15) << n << " points";
    if (n >= 2) {
      EXPECT_EQ(s[16], through[1]) << "through every given point";
    }
  }
}

TEST(DrwGeometryTest, BezierStepsAtEachAreaThreshold) {
  // The area: triangles on both sides of the chord add up; on one side the second is the
  // signed area of the controls and the end.
  EXPECT_EQ(drw::BezierArea({0, 0}, {0, -100}, {100, 100}, {100, 0}), 5000 + 5000);
  EXPECT_EQ(drw::BezierArea({0, 0}, {0, -100}, {100, -100}, {100, 0}), 5000 + 5000);
  EXPECT_EQ(drw::BezierArea({0, 0}, {0, -100}, {100, -50}, {100, 0}), 5000 + 2500);
  EXPECT_EQ(drw::BezierArea({0, 0}, {0, -3}, {3, 0}, {3, 0}), 4) << "halves in integer arithmetic";
  auto steps = [](int64_t area) { return drw::BezierStepsForArea(area); };
  const struct {
    int64_t threshold;
    int below, at;
  } table[] = {{8, 2, 3},          {256, 3, 4},         {1200, 4, 5},          {5000, 5, 6},
               {120000, 6, 8},     {1000000, 8, 10},    {2000000, 10, 12},     {5000000, 12, 15},
               {15000000, 15, 18}};
  for (const auto& row : table) {
    EXPECT_EQ(steps(row.threshold - 1), row.below) << row.threshold;
    EXPECT_EQ(steps(row.threshold), row.at) << row.threshold;
  }
  drw::Points path = {{0, 0}, {0, -100}, {100, -100}, {100, 0}}, out;
  drw::Bezier(path, false, &out);
  EXPECT_EQ(out.size(), 6u) << "an area of 10000: 6 points, the last the end anchor";
  EXPECT_EQ(out.back(), (drw::Pt{100, 0}));
  drw::Bezier(path, true, &out);
  EXPECT_EQ(out.back(), out.front());
}

TEST(DrwGeometryTest, RotatedAndStretchedPolygon) {
  drw::Points p = {{10, 0}, {0, 20}, {-10, 0}};
  drw::Placement place;
  place.rotation = 900;  // 90 degrees: (x, y) -> (y, -x)
  place.width = 100, place.stretchX = 100;  // half as wide
  place.height = 50;
  place.moveX = 1000, place.moveY = 2000;
  drw::PlacePoints(place, &p);
  EXPECT_EQ(p, (drw::Points{{1000, 1990}, {1010, 2000}, {1000, 2010}}));
  place.pivotX = 10;  // about (10, 0): the first point stays
  drw::Points q = {{10, 0}};
  drw::PlacePoints(place, &q);
  EXPECT_EQ(q, (drw::Points{{1005, 2000}}));
}

TEST(DrwGeometryTest, CoordinateMapping) {
  EXPECT_EQ(drw::MapX(2040), 0);
  EXPECT_EQ(drw::MapY(2640), 0);
  EXPECT_EQ(drw::MapX(2040 + 480), 72 << 16);
  EXPECT_EQ(drw::MapLength(1), 9830);
}

}  // namespace

// ---- The filter library: the framework's entry-point contract -----------------------------------------

namespace {

using Entries = QxmEntries;

constexpr uint32_t kDrwCode = QxmFormatCode(".DRW");

class DrwFilterTest : public DrwReadTest {
 protected:
  void SetUp() override {
    DrwReadTest::SetUp();
    ASSERT_EQ(LoadQxmFilter(std::string(DX_TEST_TOOL_DIR) + "/drwread.FLT", &lib_, &e_), "");
  }
  QxmFilter* New(uint32_t mode) {
    QxmFilter* f = nullptr;
    EXPECT_EQ(NewQxmFilter(e_, kDrwCode, mode, &f), QXM_OK);
    return f;
  }
  std::vector<uint8_t> Prefs(QxmFilter* f) {
    std::vector<uint8_t> v;
    EXPECT_EQ(QxmPrefsBytes(e_, f, &v), QXM_OK);
    return v;
  }
  uint16_t SetPrefs(QxmFilter* f, const std::vector<uint8_t>& bytes) {
    return SetQxmPrefsBytes(e_, f, bytes);
  }
  Entries e_;
};

TEST_F(DrwFilterTest, InformationAndIdentification) {
  QxmGlobal h = 0;
  ASSERT_EQ(e_.getInfo(nullptr, QXM_INFO_FILTER, nullptr, &h), QXM_OK);
  ASSERT_GE(GlobalSize(h), sizeof(QxmFilterInfo));
  const auto* info = static_cast<const QxmFilterInfo*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(info->constant, kQxmInfoConstant, sizeof kQxmInfoConstant), 0);
  EXPECT_STREQ(info->extension, ".DRWB");
  EXPECT_STREQ(info->formatName, "Micrografx DRW");
  EXPECT_EQ(std::memcmp(&info->idBlock, "\x0E\x00\x03\x00WRD.\x01\x00\x00\x00\x00\x00", 14), 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0u);

  struct Case {
    const char* what;
    uint16_t version;
    uint32_t code;
    uint32_t mode;
    uint16_t want;
  } cases[] = {
      {"import", 3, kDrwCode, 0x00100001, QXM_OK},
      {"token export", 3, kDrwCode, 0x00100002, QXM_OK},
      {"the kind without the flag", 3, kDrwCode, 0x00000001, QXM_ERR_UNSUPPORTED},
      {"kind 3", 3, kDrwCode, 0x00100003, QXM_ERR_UNKNOWN_KIND},
      {"version 2", 2, kDrwCode, 0x00100001, QXM_ERR_WRONG_FORMAT},
      {"another filter's code", 3, QxmFormatCode(".WPG"), 0x00100001, QXM_ERR_WRONG_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QxmIdBlock id{0x000E, c.version, c.code, QXM_OBJECT_KIND, 0};
    QxmClientBlock client{0, nullptr};
    QxmFilter* f = reinterpret_cast<QxmFilter*>(&client);
    EXPECT_EQ(e_.create(&f, &id, &client, c.mode), c.want);
    EXPECT_EQ(f != nullptr, c.want == QXM_OK) << "no object unless it was made";
    EXPECT_EQ(e_.destroy(f), QXM_OK);
  }
  EXPECT_EQ(e_.destroy(nullptr), QXM_OK);
}

TEST_F(DrwFilterTest, SelectorsAndCapabilities) {
  QxmFilter* import = New(QXM_MODE_IMPORT_FULL);
  QxmFilter* exporter = New(QXM_MODE_TOKEN_EXPORT_FULL);
  ASSERT_TRUE(import && exporter);
  uint8_t out[300] = {};
  uint16_t id = 7;
  EXPECT_EQ(e_.getInfo(import, QXM_INFO_CAPABILITY, &id, out), QXM_ERR_BAD_SELECTOR);
  EXPECT_EQ(e_.getInfo(exporter, QXM_INFO_FILTER, &id, out), QXM_ERR_BAD_SELECTOR);
  uint16_t message = 0x7601;
  EXPECT_EQ(e_.getInfo(nullptr, QXM_INFO_MESSAGE, &message, out), QXM_ERR_NO_MESSAGE) << "no string table";
  EXPECT_EQ(e_.getInfo(nullptr, 0x00010001, &message, out), QXM_ERR_BAD_SELECTOR);
  id = 23;
  EXPECT_EQ(e_.getInfo(exporter, QXM_INFO_CAPABILITY, &id, out), QXM_ERR_UNSUPPORTED);
  // Ids 0 to 22: the entry (id, size, bytes) as the interface's table gives it.
  const std::vector<std::vector<uint8_t>> table = {
      {1, 0}, {0, 0, 1, 0, 0, 0, 1, 0},
      {4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 1, 0,
       0, 0, 1, 0},
      {4, 0, 4, 0}, {7, 0}, {1, 0}, {0x3F, 0, 0, 0, 0x40, 0, 0, 0}, {0xFF, 0x17}, {0x1F, 0}, {0x0F, 0}, {0x1F, 0},
      {0x1F, 0}, {0xFF, 0x01, 0x1F, 0x1F}, {1, 0}, {0xFF, 0}, {0x1F, 0}, {7, 0}, {1, 0}, {1, 0}, {0x0F, 0, 0x20, 0},
      {0x1F, 0}, {3, 0}, {1, 0}};
  for (uint16_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(e_.getInfo(exporter, QXM_INFO_CAPABILITY, &i, out), QXM_OK);
    std::vector<uint8_t> want(4 + table[i].size(), 0);
    want[0] = static_cast<uint8_t>(i);
    want[2] = static_cast<uint8_t>(table[i].size());
    std::copy(table[i].begin(), table[i].end(), want.begin() + 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + want.size()), want);
    EXPECT_EQ(out[want.size()], 0xEE) << "nothing past the entry";
  }
  e_.destroy(import);
  e_.destroy(exporter);
}

TEST_F(DrwFilterTest, Preferences) {
  QxmFilter* f = New(QXM_MODE_IMPORT_FULL);
  QxmFilter* exporter = New(QXM_MODE_TOKEN_EXPORT_FULL);
  const std::vector<uint8_t> defaults = {'W', 'R', 'D', '.', 1, 0, 0, 0};
  EXPECT_EQ(Prefs(f), defaults);
  EXPECT_EQ(Prefs(exporter), (std::vector<uint8_t>{'W', 'R', 'D', '.', 0, 0, 0, 0})) << "kind flag 0 in an export object";
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    std::vector<uint8_t> after;
  } cases[] = {
      {"native", {'W', 'R', 'D', '.', 5, 0, 0, 0}, {'W', 'R', 'D', '.', 5, 0, 0, 0}},
      {"the other byte order", {'.', 'D', 'R', 'W', 0, 0, 0, 5}, {'W', 'R', 'D', '.', 5, 0, 0, 0}},
      {"a foreign code", {'G', 'P', 'W', '.', 5, 0, 0, 0}, defaults},
      {"a block smaller than the record", {'W', 'R', 'D', '.'}, defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetPrefs(f, {'W', 'R', 'D', '.', 9, 0, 0, 0}), QXM_OK);
    EXPECT_EQ(SetPrefs(f, c.block), QXM_OK);
    EXPECT_EQ(Prefs(f), c.after);
  }
  EXPECT_EQ(e_.setPrefs(f, 0), QXM_OK);
  EXPECT_EQ(Prefs(f), defaults);
  e_.destroy(f);
  e_.destroy(exporter);
}

TEST_F(DrwFilterTest, TokenExportWritesRecordsVerbatim) {
  QxmFilter* f = New(QXM_MODE_TOKEN_EXPORT_FULL);
  const uint8_t word[] = {0x02, 0x01, 0x03, 0x00, 0x00, 0x20};  // 258 = 8192
  const uint8_t head[] = {0x01, 0x01, 0x01, 0x00};              // length 1: half a head
  EXPECT_EQ(e_.postToken(f, reinterpret_cast<const QxmTokenRecord*>(word)), QXM_ERR_BAD_DATA) << "no file open";
  QxmFileSpec fileRecord{};
  ASSERT_EQ(VaultMakeSpec(&fileRecord, (dir_ + "/out.qxm").c_str(), 0), VAULT_OK);
  ASSERT_EQ(e_.beginExport(f, &fileRecord), QXM_OK);
  EXPECT_EQ(e_.postToken(f, reinterpret_cast<const QxmTokenRecord*>(word)), QXM_OK);
  EXPECT_EQ(e_.postToken(f, reinterpret_cast<const QxmTokenRecord*>(head)), QXM_ERR_BAD_DATA);
  EXPECT_EQ(e_.postToken(f, reinterpret_cast<const QxmTokenRecord*>(word)), QXM_OK);
  EXPECT_EQ(e_.endExport(f), QXM_OK);
  std::ifstream in(dir_ + "/out.qxm", std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, std::string(reinterpret_cast<const char*>(word), 6) + std::string(reinterpret_cast<const char*>(word), 6));
  // Deleted mid-export, the object leaves no file open (TearDown counts them).
  ASSERT_EQ(e_.beginExport(f, &fileRecord), QXM_OK);
  e_.destroy(f);
}

TEST_F(DrwFilterTest, ImportThroughTheEntryPoints) {
  QxmFilter* f = New(QXM_MODE_IMPORT_FULL);
  const std::string path = Write("one.drw", DrwWriter().Object(Rect(0, 0, 10, 10)).End().Bytes());
  QxmFileSpec fileRecord{};
  std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
  QxmFileSpec other{};
  const std::string text = Write("other.drw", {'D', 'R', 'W'});
  std::memcpy(other.path, text.c_str(), text.size() + 1);
  EXPECT_EQ(e_.isExpectedFormat(f, &other), QXM_ERR_WRONG_FORMAT);
  ASSERT_EQ(e_.isExpectedFormat(f, &fileRecord), QXM_OK);
  Tape tape;
  QxmTokenSink sink = TapeSink(&tape);
  EXPECT_EQ(e_.importTokens(f, &sink), QXM_OK);
  EXPECT_EQ(tape.tokens.back().token, QXM_TOKEN_END_STREAM);
  e_.destroy(f);
}

}  // namespace

// ---- Through the bridge, as a user imports ----------------------------------------------------------

namespace {

// The host on the test's tool folder: the bridge and drwread.FLT beside it.
class DrwImportTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    ASSERT_TRUE(host_);
    dir_ = dxtest::FreshDir("files");
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::string dir_;
};

TEST_F(DrwImportTest, AScriptImportsTheShapesAtAZoomedScrolledView) {
  // A position that is (2040, 2640) once the page origin is added is the token point (0, 0):
  // a rectangle there of 480 x 240 units is 72 x 36 points from the document's origin.
  DrwWriter w;
  w.Object(Rect(1680, 2400, 480, 240).LineColor(200, 0, 0).LineWidth(4).SolidFill(250, 220, 60));
  w.Object(Header(3).Position(1680, 2400).Shape(0, 400, 480, 720).LineColor(0, 0, 160).LineWidth(4));
  w.Object(Header(11).Position(1680, 2400).Shape(560, 0, 960, 240).Set16(47, 120).SolidFill(60, 160, 80));
  w.Object(Header(6).Position(1680, 2400).Set16(34, 560).Set16(36, 400).Set16(38, 960).Set16(40, 720).LineWidth(6)
               .Set8(62, 0x22));  // arrowheads (line end 2) at both ends
  w.Object(Header(1).Position(1680, 2400).LineColor(0, 0, 0).SolidFill(90, 90, 220))
      .Points({{560, 1000}, {960, 1000}, {760, 800}});
  w.Object(Header(8).Position(1680, 2400).LineColor(160, 0, 160).LineWidth(8)).Points({{0, 800}, {240, 1000}, {480, 800}});
  const std::string file = Write("shapes.drw", w.End().Bytes());
  Run("view 2 240 350\nimport " + file + "\n");

  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 1u) << "the import is one group: " << host_->DumpObjects();
  // The page's top left corner (the page origin) is the document's origin: the token point
  // (0, 0) is (252, 360) in the document, 1680 and 2400 units of 0.15 point from it. (The dump
  // gives points and bounds y first.)
  const std::string dump = host_->DumpObjects();
  for (const char* part : {
           "polygon bounds 360,252,396,324",  // the rectangle: a closed five-point polygon
           "points 5: (360,252) (360,324) (396,324) (396,252) (360,252)",
           "curve bounds 420,252,468,324",  // the ellipse
           "roundrect bounds 360,336,396,396",
           "line bounds 420,336,468,396",
           "group bounds 419.5315,335.5315,468.4685,396.4685",  // the line with its two arrowheads
           "points 4: (510,336) (510,396) (480,366) (510,336)",  // the polygon, closed by its first point
           "points 3: (480,252) (510,288) (480,324)",              // the open polyline
       }) {
    EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
  }

  // At zoom 2 scrolled to (240, 350) a document point (x, y) is window pixel ((x - 240) 2, (y - 350) 2).
  const dxtest::Image got = Render(360, 360);
  // The objects carry the file's colours, widths and fills.
  EXPECT_GT(got.InkIn(24, 18, 168, 23), 120) << "the rectangle's top edge, written to " << got.path;
  EXPECT_GT(got.InkIn(22, 40, 27, 70), 20) << "its left edge";
  EXPECT_EQ(got.Rgb(96, 56), 0xFADC3Cu) << "inside it: its solid fill";
  EXPECT_EQ(got.Rgb(96, 20) & 0xFF0000, 0xC80000u) << "its red frame";
  EXPECT_EQ(got.Rgb(252, 56), 0x3CA050u) << "the rounded rectangle's fill";
  EXPECT_EQ(got.Rgb(252, 300), 0x5A5ADCu) << "the triangle's fill";
  EXPECT_GT(got.InkIn(92, 318, 100, 322), 8) << "the polyline's width 8 (2.4 pixels at zoom 2)";
  EXPECT_GT(got.InkIn(22, 18, 27, 23), 0) << "the rectangle's square corner";
  EXPECT_TRUE(got.IsWhite(193, 21)) << "the rounded rectangle's round corner";
  EXPECT_GT(got.InkIn(20, 136, 172, 144), 40) << "the ellipse's top";
  EXPECT_TRUE(got.IsWhite(96, 188)) << "inside the ellipse";
  EXPECT_GT(got.InkIn(92, 316, 100, 324), 0) << "the open polyline's vertex";
  EXPECT_TRUE(got.IsWhite(96, 262)) << "the polyline stays open";
  EXPECT_EQ(got.InkIn(330, 0, 360, 360), 0) << "nothing right of the shapes";
  EXPECT_EQ(got.InkIn(0, 0, 360, 14), 0) << "nothing above them";
}

}  // namespace

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The DRW files in the tree (the gallery's, the fuzz seeds) are the writer's output of the
// descriptions beside them, and read whole.
TEST_F(DrwReadTest, TheTreesDrwFilesAreTheWritersOutput) {
  const struct {
    const char* description;
    const char* file;
  } files[] = {
      {"examples/gallery/drwshapes.txt", "examples/gallery/drwshapes.drw"},
      {"import/drwread/testdata/records.txt", "fuzz/corpus/drwread/records.drw"},
      {"import/drwread/testdata/grid.txt", "fuzz/corpus/drwread/grid.drw"},
      {"import/drwread/testdata/kinds.txt", "fuzz/corpus/drwread/kinds.drw"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::vector<uint8_t> text = FileBytes(std::string(DX_SOURCE_DIR) + "/" + f.description);
    std::vector<uint8_t> made;
    std::string error;
    ASSERT_TRUE(drwwrite::WriteDescription(std::string(text.begin(), text.end()), &made, &error)) << error;
    EXPECT_EQ(made, FileBytes(std::string(DX_SOURCE_DIR) + "/" + f.file)) << "run drwmake again";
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
  // The drawing of every kind: the gallery's and a fuzz seed.
  for (const char* file : {"examples/gallery/drwkinds.drw", "fuzz/corpus/drwread/everykind.drw"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(drwwrite::EveryKind(), FileBytes(std::string(DX_SOURCE_DIR) + "/" + file)) << "run drwmake --every again";
  }
  Tape tape;
  EXPECT_EQ(Read(drwwrite::EveryKind(), &tape), QXM_OK);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(drwwrite::WriteDescription("rect 1 2 3\n", &out, &error));
  EXPECT_EQ(error, "line 1: rect L T R B");
}

// The shapes an import made, groups opened, in order.
std::vector<ObjectNumber> Shapes(hostapp::Host& host, std::vector<ObjectNumber> todo) {
  std::vector<ObjectNumber> shapes;
  std::reverse(todo.begin(), todo.end());
  while (!todo.empty()) {
    const ObjectNumber n = todo.back();
    todo.pop_back();
    if (host.Header(n)->kind != OBJ_GROUP) {
      shapes.push_back(n);
      continue;
    }
    const std::vector<uint8_t> d = host.ObjectData(n);
    const size_t count = d.size() >= 2 ? static_cast<size_t>(d[0] | d[1] << 8) : 0;
    for (size_t i = std::min(count, (d.size() - 2) / 2); i-- > 0;) {
      todo.push_back(static_cast<ObjectNumber>(d[2 + 2 * i] | d[3 + 2 * i] << 8));
    }
  }
  return shapes;
}

// Arcs of the four kinds, from three o'clock (the start point at 43/45) to six (the end point
// at 39/41) on the circle (0, 0) - (480, 480) about the position, y down: 342 with closures 0, 3
// and 1, through the bridge's closure table each imports as itself. An open arc and a
// clockwise one (start and end exchanged: three quarters of the circle) keep their ends where
// the writer put them; a chord (filled: the host would close a filled arc through the centre)
// closes straight, a pie through the centre.
TEST_F(DrwImportTest, ArcsChordsAndPiesImportAsTheirKind) {
  const struct {
    int kind;
    int closure;
    double sweep;  // quarter turns
  } cases[] = {{13, 1, 1}, {9, 3, 1}, {0, 0, 1}, {14, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(host_->NewDocument());
    DrwWriter w;
    Header h = Header(static_cast<uint8_t>(c.kind)).Position(1680, 2400).Set16(39, 240).Set16(41, 480).Set16(43, 480)
                   .Set16(45, 240).Set16(47, 0).Set16(49, 0).Set16(51, 480).Set16(53, 480).LineColor(0, 0, 0).LineWidth(4);
    if (c.kind == 13) h.SolidFill(120, 200, 250);
    const std::string file = Write("arc.drw", w.Object(h).End().Bytes());
    {
      Tape tape;
      QxmFileSpec fileRecord{};
      std::memcpy(fileRecord.path, file.c_str(), file.size() + 1);
      ASSERT_EQ(drw::ImportTokens(&fileRecord, TapeSink(&tape), nullptr), QXM_OK);
      size_t arcs = 0;
      for (const Token& t : tape.tokens) {
        if (t.token != QXM_TOKEN_ARC) continue;
        ++arcs;
        const QxmArc a = t.As<QxmArc>();
        EXPECT_EQ(+a.closure, +c.closure);
        EXPECT_NEAR(std::fabs(a.sweep / 65536.0), c.sweep * 3.14159265 / 2, 0.01);
      }
      EXPECT_EQ(arcs, 1u);
    }
    Run("view 2 240 350\nimport " + file + "\n");
    const std::vector<ObjectNumber> curves = Shapes(*host_, host_->LayerObjects());
    ASSERT_EQ(curves.size(), 1u) << host_->DumpObjects();
    ASSERT_EQ(host_->Header(curves[0])->kind, OBJ_CURVE);
    const std::vector<LongPt> pts = dxtest::PointsOf(host_->ObjectData(curves[0]));
    ASSERT_GE(pts.size(), 4u);
    // The token point (0, 0) is the document point (252, 360): the centre (288, 396), radius 36.
    const double cx = 288, cy = 396, r = 36;
    auto x = [](const LongPt& p) { return dxtest::Units(p.h); };
    auto y = [](const LongPt& p) { return dxtest::Units(p.v); };
    double nearest = 1e9, leftmost = 1e9;
    for (const LongPt& p : pts) {
      nearest = std::min(nearest, std::hypot(x(p) - cx, y(p) - cy));
      leftmost = std::min(leftmost, x(p));
    }
    if (c.closure == 0) {
      ASSERT_FALSE(pts.front() == pts.back()) << "open";
      auto near = [&](const LongPt& p, double px, double py) { return std::hypot(x(p) - px, y(p) - py) < 0.15; };
      const bool forward = near(pts.front(), cx + r, cy) && near(pts.back(), cx, cy + r);
      const bool backward = near(pts.front(), cx, cy + r) && near(pts.back(), cx + r, cy);
      EXPECT_TRUE(forward || backward) << "its ends at three and six o'clock: (" << x(pts.front()) << ", "
                                       << y(pts.front()) << ") (" << x(pts.back()) << ", " << y(pts.back()) << ")";
      EXPECT_GT(nearest, 0.99 * r) << "along the circle";
      if (c.kind == 0) {
        EXPECT_GT(leftmost, cx - 0.2) << "the quarter right of the centre";
      } else {
        EXPECT_LT(leftmost, cx - 0.99 * r) << "round the far side";
      }
    } else {
      EXPECT_EQ(pts.front(), pts.back()) << "closed";
      if (c.kind == 13) {
        EXPECT_GT(nearest, 0.6 * r) << "a chord has no point near the centre";
      } else {
        EXPECT_LT(nearest, 0.01 * r) << "a pie runs through the centre";
      }
    }
  }
}

TEST_F(DrwImportTest, GroupsCompoundsAndCurvesImport) {
  const std::string file = std::string(DX_SOURCE_DIR) + "/fuzz/corpus/drwread/records.drw";
  Run("view 0.5 -100 -100\nimport " + file + "\n");
  const std::string dump = host_->DumpObjects();
  EXPECT_EQ(host_->LayerObjects().size(), 1u) << dump;
  EXPECT_NE(dump.find("group"), std::string::npos) << dump;
  const dxtest::Image got = Render(300, 300);
  EXPECT_GT(got.Ink(), 200) << got.path;
}

}  // namespace

namespace {

std::string Gallery() { return std::string(DX_SOURCE_DIR) + "/examples/gallery/drwshapes.drw"; }

TEST_F(DrwImportTest, AllocationFailuresAtEveryStep) {
  // The k-th allocation from the import's start fails, for every k the import reaches: the
  // import either completes or fails with the bridge's message, and leaves one group or none;
  // a whole import deleted comes back whole with Undo. The house, and the drawing of every kind (text blocks,
  // images, fill definitions, compounds).
  for (const std::string& drawing : {Gallery(), std::string(DX_SOURCE_DIR) + "/examples/gallery/drwkinds.drw"}) {
    SCOPED_TRACE(drawing);
    ASSERT_TRUE(host_->NewDocument());
    Run("import " + drawing + "\n");
    const size_t shapes = Shapes(*host_, host_->LayerObjects()).size();
    int k = 1;
    for (; k < 4000; ++k) {
      SCOPED_TRACE(k);
      ASSERT_TRUE(host_->NewDocument());
      dxwin::ClearShown();
      host_->FailAllocation(k);
      std::string out, error;
      const bool ok = TryRun("import " + drawing + "\n", &out, &error);
      const bool reached = !host_->FailAllocationPending();
      host_->FailAllocation(0);
      // (A failure inside the drawing of every kind can leave the shapes of a group the bridge
      // could not finish beside the import's group, as the bridge keeps what it built.)
      if (drawing == Gallery()) {
        EXPECT_LE(host_->LayerObjects().size(), 1u) << host_->DumpObjects();
      }
      if (!reached) {
        EXPECT_TRUE(ok) << error;
        ASSERT_EQ(host_->LayerObjects().size(), 1u);
        // The import deleted and brought back by Undo, whole.
        Run("pick all\ndelete\n");
        ASSERT_EQ(host_->LayerObjects().size(), 0u);
        Run("undo\n");
        EXPECT_EQ(host_->LayerObjects().size(), 1u) << "undo brings the import back";
        EXPECT_EQ(Shapes(*host_, host_->LayerObjects()).size(), shapes);
        break;
      }
    }
    EXPECT_GT(k, 20) << "the sweep reached the reader's and the bridge's allocations";
  }
}

// Runs `dxhost convert` of a script that sets a zoomed, scrolled view and imports `drawing`,
// into `plt`; answers what it printed (the objects it dumps).
std::string ConvertAtAZoomedView(const std::string& dir, const std::string& drawing, const std::string& plt) {
  const std::string script = dir + "/convert.dxs";
  std::ofstream(script) << "view 1.5 -10 -10\nimport " << drawing << "\ndump\n";
  const std::string cmd = "DXHOST_HOME='" + dir + "/home' '" + DXHOST_EXE + "' --tooldir '" + DX_TEST_TOOL_DIR +
                          "' convert '" + script + "' '" + plt + "' --dump 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "\n(dxhost failed)";
  return out;
}

// `dxhost convert` of the gallery's drawing: the objects it dumps and the plot it writes.
TEST_F(DrwImportTest, DxhostConvertsTheGalleryDrawingAtAZoomedView) {
  const std::string plt = dir_ + "/house.plt";
  const std::string out = ConvertAtAZoomedView(dir_, Gallery(), plt);
  ASSERT_EQ(out.find("(dxhost failed)"), std::string::npos) << out;
  for (const char* part : {
           "polygon bounds 75,30,165,150",  // the house: 200..1000 x 500..1100 units at 0.15 point
           "points 4: (75,22.5000) (22.5000,90) (75,157.5000) (75,22.5000)",  // the roof, closed
           "curve bounds 22.5000,225,75,277.5000",                      // the sun
           "line bounds 165,0,165,300",                           // the ground
           "points 5: (165,180) (135,210) (157.5000,240) (127.5000,270) (150,300)",  // the hills, open
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
  std::ifstream in(plt);
  const std::string plot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(plot.find("PD"), std::string::npos) << "the plot draws: " << plot.substr(0, 200);
}

// The gallery's drawing of every kind through `dxhost convert`: each kind is an object of its
// own in the one group the import makes (the document's points are the DRW units × 0.15).
TEST_F(DrwImportTest, DxhostConvertsTheDrawingOfEveryKind) {
  const std::string out = ConvertAtAZoomedView(dir_, std::string(DX_SOURCE_DIR) + "/examples/gallery/drwkinds.drw",
                                               dir_ + "/kinds.plt");
  ASSERT_EQ(out.find("(dxhost failed)"), std::string::npos) << out;
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = out.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_NE(out.find("1 objects"), std::string::npos) << out;
  EXPECT_EQ(count(" text bounds "), 2u) << "the simple text and the text block\n" << out;
  EXPECT_EQ(count(" bitmap bounds "), 1u) << out;
  EXPECT_NE(out.find("bitmap bounds 195,322.5000,255,382.5000 image 4x4, 8 bits"), std::string::npos) << out;
  EXPECT_NE(out.find("group bounds 105,322.5000,165,382.5000"), std::string::npos) << "the group of two, moved by its position\n" << out;
  EXPECT_NE(out.find("curve bounds 45,195,75,225"), std::string::npos) << "the chord\n" << out;
  EXPECT_NE(out.find("polygon bounds 17.0088,319.0194,72.9897,385.9811"), std::string::npos) << "the turned rectangle\n" << out;
  EXPECT_NE(out.find("polygon bounds 285,165,330,225"), std::string::npos) << "the hatched rectangle alone\n" << out;
  EXPECT_NE(out.find("polygon bounds 105,405,165,465"), std::string::npos) << "the open compound with a group\n" << out;
  EXPECT_EQ(out.find("left out"), std::string::npos) << out;
}

}  // namespace

// ---- Images -------------------------------------------------------------------------------------

namespace {

// A kind-22 header of one plane at the test's position, its frame w x h units.
Header ImageHeader(int bits, int width, int height, int bytesPerRow, int w, int h) {
  return Header(22).Position(1680, 2400).Bounds(0, 0, w, h).Set8(1, 0x80).Set16(44, bits).Set16(46, bytesPerRow)
      .Set16(48, 1).Set16(50, height).Set16(52, width);
}

// Record 32: 8 bytes, then rows.
std::vector<uint8_t> Rows(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> d(8, 0);
  for (const auto& r : rows) d.insert(d.end(), r.begin(), r.end());
  return d;
}

TEST_F(DrwImportTest, OneAndEightBitImagesImportInTheirFrames) {
  // The first stored row is the picture's bottom row. A 16 x 8 one-bit image: the bottom row set
  // (drawn white), the rest clear (black); an 8-bit one of 4 x 4 with a palette of red and blue:
  // the bottom row blue, the rest red. Frames of 160 x 80 and 80 x 80 units (24 x 12 and 12 x 12
  // points) at the token point (0, 0) and 200 units right of it.
  DrwWriter w;
  std::vector<std::vector<uint8_t>> bitRows(8, std::vector<uint8_t>{0, 0});
  bitRows[0] = {0xFF, 0xFF};
  w.Object(ImageHeader(1, 16, 8, 2, 160, 80)).Record(32, Rows(bitRows));
  std::vector<std::vector<uint8_t>> byteRows(4, std::vector<uint8_t>{0, 0, 0, 0});
  byteRows[0] = {1, 1, 1, 1};
  Header eight = ImageHeader(8, 4, 4, 4, 80, 80);
  eight.Position(1880, 2400);
  w.Object(eight).Record(35, {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}).Record(32, Rows(byteRows));
  const std::string file = Write("images.drw", w.End().Bytes());
  {
    Tape tape;
    QxmFileSpec fileRecord{};
    std::memcpy(fileRecord.path, file.c_str(), file.size() + 1);
    ASSERT_EQ(drw::ImportTokens(&fileRecord, TapeSink(&tape), nullptr), QXM_OK);
    std::vector<QxmImageHeader> headers;
    size_t rowTokens = 0;
    for (const Token& t : tape.tokens) {
      if (t.token == QXM_TOKEN_IMAGE) headers.push_back(t.As<QxmImageHeader>());
      if (t.token == QXM_TOKEN_IMAGE_DATA) ++rowTokens;
    }
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(+headers[0].bitsPerPixel, 1);
    EXPECT_EQ(+headers[0].rowWidth, 32);
    EXPECT_EQ(+headers[0].rowsPerToken, 8) << "a small image in one token";
    EXPECT_EQ(+headers[1].colorModel, QXM_COLOR_RGB);
    EXPECT_EQ(+headers[1].resolutionH, 72u);
    EXPECT_EQ(rowTokens, 2u);
  }
  Run("view 4 240 350\nimport " + file + "\n");
  const std::string dump = host_->DumpObjects();
  EXPECT_NE(dump.find("bitmap bounds 360,252,372,276 image 16x8, 1 bit"), std::string::npos) << dump;
  EXPECT_NE(dump.find("bitmap bounds 360,282,372,294 image 4x4, 8 bits"), std::string::npos) << dump;
  // At zoom 4 scrolled to (240, 350) a document point (x, y) is window pixel ((x - 240) 4, (y - 350) 4).
  const dxtest::Image got = Render(240, 120);
  EXPECT_EQ(got.Rgb(96, 45), 0x000000u) << "the one-bit picture's top; " << got.path;
  EXPECT_EQ(got.Rgb(96, 86), 0xFFFFFFu) << "its bottom row, set";
  EXPECT_EQ(got.Rgb(192, 45), 0xFF0000u) << "the 8-bit picture's top, entry 0";
  EXPECT_EQ(got.Rgb(192, 85), 0x0000FFu) << "its bottom row, entry 1";
}

TEST_F(DrwImportTest, WideImagesImportAndTwentyFourBitsAreLeftOut) {
  // 3,000 pixels of 8 bits: a row past 2048 bytes goes one to a token.
  {
    DrwWriter w;
    w.Object(ImageHeader(8, 3000, 2, 3000, 3000, 2)).Record(32, Rows({std::vector<uint8_t>(3000, 0), std::vector<uint8_t>(3000, 0)}), true);
    const std::string file = Write("wide.drw", w.End().Bytes());
    Tape tape;
    QxmFileSpec fileRecord{};
    std::memcpy(fileRecord.path, file.c_str(), file.size() + 1);
    ASSERT_EQ(drw::ImportTokens(&fileRecord, TapeSink(&tape), nullptr), QXM_OK);
    size_t rowTokens = 0;
    for (const Token& t : tape.tokens) {
      if (t.token == QXM_TOKEN_IMAGE) {
        EXPECT_EQ(t.As<QxmImageHeader>().rowsPerToken, 1);
      }
      rowTokens += t.token == QXM_TOKEN_IMAGE_DATA;
    }
    EXPECT_EQ(rowTokens, 2u);
    Run("import " + file + "\n");
    EXPECT_NE(host_->DumpObjects().find("image 3000x2, 8 bits"), std::string::npos) << host_->DumpObjects();
  }
  // A row the bridge's block cannot carry is refused.
  {
    DrwWriter w;
    w.Object(ImageHeader(24, 30000, 1, 90000 & 0x7FFF, 100, 100));
    Tape tape;
    QxmFileSpec fileRecord{};
    const std::string file = Write("toowide.drw", w.End().Bytes());
    std::memcpy(fileRecord.path, file.c_str(), file.size() + 1);
    EXPECT_EQ(drw::ImportTokens(&fileRecord, TapeSink(&tape), nullptr), QXM_ERR_BAD_DATA);
  }
  // 24 bits: posted as 32, which the bridge leaves out and reports.
  ASSERT_TRUE(host_->NewDocument());
  DrwWriter w;
  w.Object(Rect(1680, 2400, 80, 80)).Object(ImageHeader(24, 2, 2, 6, 80, 80)).Record(32, Rows({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}));
  const std::string file = Write("deep.drw", w.End().Bytes());
  std::string out, error;
  EXPECT_FALSE(TryRun("import " + file + "\n", &out, &error));
  EXPECT_NE(error.find("1 shapes could not be made and were left out"), std::string::npos) << error;
  EXPECT_NE(host_->DumpObjects().find("polygon"), std::string::npos) << "the rest stays: " << host_->DumpObjects();
}

}  // namespace

// ---- Fills -------------------------------------------------------------------------------------

namespace {

TEST_F(DrwReadTest, GradientsFromTheRingAndPatternFills) {
  // A red fill, a blue second colour; the ring holds a linear gradient at 30 % (id 5, angle
  // 90 degrees), one at 0 % (6), a radial one centred at (50 %, 25 %) (7), one at 150 % (8) and
  // one of an unknown kind (9).
  const QxmColor red{QXM_COLOR_RGB16, 0, {0xFFFF, 0, 0, 0}}, blue{QXM_COLOR_RGB16, 0, {0, 0, 0xFFFF, 0}};
  struct Stop {
    QxmColor a, b;
    uint16_t position;
  };
  const struct {
    const char* what;
    uint8_t fillByte;
    uint16_t kind;
    std::vector<Stop> stops;
    int32_t gx, gy;
  } cases[] = {
      {"linear at 30 %", 0x40 | 5, QXM_FILL_LINEAR, {{blue, red, 19660}, {red, blue, 45874}}, 65535, 0},
      {"linear at 0 %: the colours swapped", 0x40 | 6, QXM_FILL_LINEAR, {{red, blue, 0xFFFF}}, 65535, 0},
      {"radial", 0x40 | 7, QXM_FILL_RADIAL, {{blue, red, 0xFFFF}}, 32767, 16383},
      {"150 % is taken as 100 %", 0x40 | 8, QXM_FILL_LINEAR, {{blue, red, 0xFFFF}}, 65535, 0},
      {"a gradient of another kind is solid", 0x40 | 9, QXM_FILL_SOLID, {}, 0, 0},
      {"an index not in the ring", 0x40 | 10, QXM_FILL_NONE, {}, 0, 0},
      {"a bitmap pattern", 0x80 | 3, QXM_FILL_PATTERN, {}, 0, 0},
      {"a hatch", 0xC4, QXM_FILL_PATTERN, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DrwWriter w;
    w.Gradient(5, 0, 0, 30, 900).Gradient(6, 0, 0, 0, 900).Gradient(7, 1, 50, 25, 0).Gradient(8, 0, 0, 150, 900)
        .Gradient(9, 5, 0, 0, 0);
    Header h = Rect(1680, 2400, 100, 100).SolidFill(255, 0, 0).Set8(34, c.fillByte);
    h.Set8(56, 0).Set8(57, 0).Set8(58, 255);
    Tape tape;
    ASSERT_EQ(Read(w.Object(h).End().Bytes(), &tape), QXM_OK);
    const std::vector<Token> body = Body(tape);
    size_t at = 0;
    while (at < body.size() && body[at].token != QXM_TOKEN_FILL_KIND) ++at;
    ASSERT_LT(at + 1, body.size());
    EXPECT_EQ(body[at].Value(), c.kind);
    if (c.kind == QXM_FILL_NONE) continue;
    EXPECT_EQ(+body[at + 1].token, QXM_TOKEN_283);
    if (c.kind == QXM_FILL_PATTERN) continue;  // its definition follows (FillDefinitions)
    size_t next = at + 2;
    if (!c.stops.empty()) {
      const Token& stops = body[next++];
      ASSERT_EQ(+stops.token, QXM_TOKEN_GRADIENT_STOPS);
      ASSERT_EQ(stops.bytes.size(), 30 * c.stops.size());
      for (size_t i = 0; i < c.stops.size(); ++i) {
        EXPECT_EQ(std::memcmp(stops.bytes.data() + 30 * i, &c.stops[i].a, 14), 0) << i;
        EXPECT_EQ(std::memcmp(stops.bytes.data() + 30 * i + 14, &c.stops[i].b, 14), 0) << i;
        EXPECT_EQ(stops.bytes[30 * i + 28] | stops.bytes[30 * i + 29] << 8, c.stops[i].position) << i;
      }
      const QxmFillGeometry g = body[next++].As<QxmFillGeometry>();
      EXPECT_EQ(+g.x, c.gx);
      EXPECT_EQ(+g.y, c.gy);
    }
    EXPECT_EQ(+body[next].token, QXM_TOKEN_FILL_COLOR);
    EXPECT_EQ(+body[next + 1].token, QXM_TOKEN_FILL_COLOR2);
  }
}

}  // namespace

namespace {

TEST_F(DrwImportTest, GradientsAreDrawnByRampfillAndPatternFillsSolid) {
  // Three 480 x 240 rectangles one above the other: a linear gradient at 0 degrees (its
  // direction (sin, cos): downward) from the blue second colour to the red fill, a hatch and a
  // bitmap pattern, both in red.
  DrwWriter w;
  w.Gradient(5, 0, 0, 100, 0);
  const uint8_t fills[3] = {0x40 | 5, 0xC4, 0x83};
  for (int i = 0; i < 3; ++i) {
    Header h = Rect(1680, 2400 + 400 * i, 480, 240).SolidFill(255, 0, 0).Set8(34, fills[i]);
    h.Set8(56, 0).Set8(57, 0).Set8(58, 255);
    w.Object(h);
  }
  const std::string file = Write("fills.drw", w.End().Bytes());
  Run("view 2 240 350\nimport " + file + "\n");
  const std::string dump = host_->DumpObjects();
  EXPECT_NE(dump.find("polygon bounds 360,252,396,324"), std::string::npos) << dump;
  // At zoom 2 scrolled to (240, 350): the rectangles at window y 20..92, 140..212, 260..332.
  const dxtest::Image got = Render(200, 360);
  const uint32_t top = got.Rgb(96, 23), bottom = got.Rgb(96, 89);
  EXPECT_GT(top & 0xFF, 0xC0u) << "blue at the top; " << got.path;
  EXPECT_LT(top >> 16, 0x40u);
  EXPECT_GT(bottom >> 16, 0xC0u) << "red at the bottom";
  EXPECT_LT(bottom & 0xFF, 0x40u);
  EXPECT_EQ(got.Rgb(30, 56), got.Rgb(160, 56)) << "level across";
  EXPECT_EQ(got.Rgb(96, 176), 0xFF0000u) << "the hatched rectangle, solid in its fill colour";
  EXPECT_EQ(got.Rgb(96, 296), 0xFF0000u) << "the patterned one";
}

}  // namespace

// ---- Simple text -------------------------------------------------------------------------------

namespace {

// A kind-5 header at the test's position: a 400 x 100 box, the text's height 80 units.
Header TextHeader(int length, int rotation = 0) {
  return Header(5).Position(1680, 2400).Bounds(0, 0, 400, 100).Set16(37, length).Set16(39, 80).Set8(36, 0)
      .Set16(14, rotation);
}

TEST_F(DrwReadTest, SimpleTextInTheFilesFont) {
  struct Case {
    const char* what;
    int rotation;
    double width, height;  // the 335's, in units
  } cases[] = {
      {"level", 0, 400, 100},
      {"turned by 90 degrees: the box's sides exchanged", 900, 100, 400},
      {"turned by 45 degrees: the box's own size, never a division by 0", 450, 400, 100},
      {"turned by 135 degrees", 1350, 400, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrwWriter w;
    w.Font("Helvetica").Object(TextHeader(5, c.rotation)).Record(8, {'H', 'e', 'l', 'l', 'o'});
    Tape tape;
    ASSERT_EQ(Read(w.End().Bytes(), &tape), QXM_OK);
    const std::vector<Token> body = Body(tape);
    size_t at = 0;
    while (at < body.size() && !(body[at].token == QXM_TOKEN_BEGIN_GROUP && body[at].As<QxmGroupHead>().kind == QXM_GROUP_TEXT)) ++at;
    ASSERT_LT(at + 2, body.size());
    EXPECT_EQ(+body[at + 1].token, QXM_TOKEN_350);
    EXPECT_EQ(body[at + 1].Value(), 2u);
    EXPECT_EQ(+body[at + 2].token, QXM_TOKEN_315);
    std::vector<uint16_t> after;
    const Token* bounds = nullptr;
    for (size_t i = at; i < body.size(); ++i) {
      if (body[i].token == QXM_TOKEN_BOUNDS) bounds = &body[i];
      if (body[i].token == QXM_TOKEN_FONT_ID) {
        EXPECT_EQ(body[i].Value(), 1000u) << "font 0 of record 21";
      }
      if (body[i].token == QXM_TOKEN_FONT_SIZE) {
        EXPECT_EQ(body[i].Value(), static_cast<uint32_t>(std::lround(80 * 9830.4)));
      }
      if (body[i].token == QXM_TOKEN_TEXT_CHARS) {
        EXPECT_EQ(std::string(body[i].bytes.begin(), body[i].bytes.end()), "Hello");
      }
      after.push_back(body[i].token);
      if (body[i].token == QXM_TOKEN_END_GROUP) break;
    }
    ASSERT_NE(bounds, nullptr);
    const QxmRect r = bounds->As<QxmRect>();
    EXPECT_NEAR((r.x2 - r.x1) / 9830.4, c.width, 1);
    EXPECT_NEAR((r.y2 - r.y1) / 9830.4, c.height, 1);
    const std::vector<uint16_t> tail(after.end() - 5, after.end());
    EXPECT_EQ(tail, (std::vector<uint16_t>{293, 294, 295, 347, 257}));
  }
}

TEST_F(DrwImportTest, SimpleTextImportsAsATextObject) {
  DrwWriter w;
  w.Font("Helvetica").Object(TextHeader(5)).Record(8, {'H', 'e', 'l', 'l', 'o'});
  w.Object(TextHeader(3, 450)).Record(8, {'a', 'b', 'c'});
  const std::string file = Write("text.drw", w.End().Bytes());
  Run("view 2 240 350\nimport " + file + "\n");
  const std::string dump = host_->DumpObjects();
  size_t texts = 0;
  for (size_t at = 0; (at = dump.find("text bounds ", at)) != std::string::npos; ++at) ++texts;
  EXPECT_EQ(texts, 2u) << dump;
  EXPECT_EQ(dump.find("nan"), std::string::npos) << "finite bounds: " << dump;
  EXPECT_EQ(dump.find("inf"), std::string::npos) << dump;
  const dxtest::Image got = Render(300, 200);
  EXPECT_GT(got.InkIn(20, 10, 200, 60), 20) << "the level text near the top left; " << got.path;
}

}  // namespace

// ---- Hatch and pattern definitions, transforms, kind 29, text blocks ---------------------------

namespace {

// The index of the first token `token` at or after `from` (the end when there is none).
size_t Find(const std::vector<Token>& body, uint16_t token, size_t from = 0) {
  while (from < body.size() && body[from].token != token) ++from;
  return from;
}

TEST_F(DrwReadTest, HatchAndPatternFillsPostTheirDefinitions) {
  const uint8_t bb[8] = {0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD}, cc[8] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
  const uint8_t own[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    const char* what;
    uint8_t fillByte;
    std::vector<std::array<int, 4>> lines;  // hatch: the lines in points
    const uint8_t* rows;                    // pattern: the tile's 8 rows
  } cases[] = {
      {"hatch 4: one level and one upright line", 0xC4, {{-24, 0, 24, 0}, {0, -24, 0, 24}}, nullptr},
      {"hatch 5: the two diagonals", 0xC5, {{-24, -24, 24, 24}, {24, -24, -24, 24}}, nullptr},
      {"hatch 9: no lines", 0xC9, {}, nullptr},
      {"pattern 3", 0x80 | 3, {}, cc},
      {"pattern 32 from record 28", 0x80 | 32, {}, own},
      {"pattern 40, at or above the count: pattern 0", 0x80 | 40, {}, bb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DrwWriter w;
    w.Pattern(32, std::vector<uint8_t>(own, own + 8));
    Tape tape;
    ASSERT_EQ(Read(w.Object(Rect(1680, 2400, 100, 100).SolidFill(0, 160, 0).Set8(34, c.fillByte)).End().Bytes(), &tape),
              QXM_OK);
    const std::vector<Token> body = Body(tape);
    const size_t kind = Find(body, QXM_TOKEN_FILL_KIND);
    ASSERT_LT(kind + 4, body.size());
    EXPECT_EQ(body[kind].Value(), QXM_FILL_PATTERN);
    EXPECT_EQ(+body[kind + 2].token, QXM_TOKEN_DEFINITION_ID);
    EXPECT_EQ(body[kind + 2].Value(), 0xFFFFFFFEu) << "recorded under -2";
    const QxmGroupHead g = body[kind + 3].As<QxmGroupHead>();
    EXPECT_EQ(+g.kind, +c.rows ? QXM_GROUP_IMAGE : QXM_GROUP_OBJECT);
    EXPECT_EQ(+g.extra, 0x0300);
    std::vector<uint16_t> numbers;
    size_t at = kind + 4;
    for (; at < body.size() && body[at].token != QXM_TOKEN_END_GROUP; ++at) numbers.push_back(body[at].token);
    ASSERT_LT(at + 2, body.size());
    const int32_t tile = (c.rows ? 32 : 12) << 16;
    EXPECT_EQ(body[at + 1].bytes, Bytes(std::array<int32_t, 5>{0, tile, tile, 0, 0})) << "289";
    const QxmFillGeometry geometry = body[at + 2].As<QxmFillGeometry>();
    EXPECT_EQ(+geometry.x, -65536);
    EXPECT_EQ(+geometry.y, -65536);
    if (c.rows) {
      EXPECT_EQ(numbers, (std::vector<uint16_t>{355, 284, 286, 357, 357, 357, 357}));
      const QxmImageHeader ih = body[kind + 4].As<QxmImageHeader>();
      EXPECT_EQ(+ih.width, 32u);
      EXPECT_EQ(+ih.bitsPerPixel, 1);
      EXPECT_EQ(+ih.rowsPerToken, 8);
      std::vector<uint8_t> rows;
      for (int r = 0; r < 8; ++r) rows.insert(rows.end(), 4, c.rows[r]);
      EXPECT_EQ(body[kind + 7].bytes, rows) << "each row byte four times";
      EXPECT_EQ(+body[at + 3].token, QXM_TOKEN_286);
    } else {
      ASSERT_EQ(numbers.size(), 2 + c.lines.size());
      for (size_t i = 0; i < c.lines.size(); ++i) {
        const Token& t = body[kind + 6 + i];
        ASSERT_EQ(+t.token, QXM_TOKEN_POLYLINE);
        const auto* p = reinterpret_cast<const QxmPoint*>(t.bytes.data());
        EXPECT_EQ(std::vector<int32_t>({p[0].x, p[0].y, p[1].x, p[1].y}),
                  std::vector<int32_t>({c.lines[i][0] << 16, c.lines[i][1] << 16, c.lines[i][2] << 16, c.lines[i][3] << 16}));
        EXPECT_EQ(+p[1].flags, 0x11);
      }
    }
    EXPECT_EQ(body[Find(body, QXM_TOKEN_FILL_COLOR, at)].As<QxmColor>().component[1], 160 * 257) << "then the fill colour";
  }
}

TEST_F(DrwReadTest, GroupsImagesTurnsAndKind29) {
  // A group at (100, 50) moves its members by its position; an image is moved to its mapped
  // position; a line is turned only with line ends; kind 29 opens its group and posts its path
  // as a Bezier path of its own.
  DrwWriter w;
  w.Object(Header(2).Position(100, 50).Set16(38, 1)).Object(Rect(0, 0, 10, 10));
  w.Object(Header(22).Position(1680, 2400).Bounds(0, 0, 8, 8).Set8(1, 0x80).Set16(44, 1).Set16(46, 1).Set16(48, 1)
               .Set16(50, 1).Set16(52, 8))
      .Record(32, {0, 0, 0, 0, 0, 0, 0, 0, 0xF0});
  w.Object(Header(6).Set16(38, 100).Set16(14, 300));
  w.Object(Header(6).Set16(38, 100).Set16(14, 300).Set8(62, 0x20));
  w.Object(Header(29)).Points({{0, 0}, {10, 0}, {20, 10}, {30, 10}});
  Tape tape;
  ASSERT_EQ(Read(w.End().Bytes(), &tape), QXM_OK);
  const std::vector<Token> body = Body(tape);
  std::vector<QxmTransform> transforms;
  for (const Token& t : body) {
    if (t.token == QXM_TOKEN_TRANSFORM) transforms.push_back(t.As<QxmTransform>());
  }
  ASSERT_EQ(transforms.size(), 3u) << "the group, the image, the line with line ends";
  EXPECT_EQ(+transforms[0].a, 65536);
  EXPECT_EQ(+transforms[0].tx, drw::MapLength(100));
  EXPECT_EQ(+transforms[0].ty, drw::MapLength(50));
  EXPECT_EQ(+transforms[1].tx, 0) << "the image's mapped position is the token point (0, 0)";
  EXPECT_EQ(+transforms[1].ty, 0);
  EXPECT_EQ(+transforms[2].a, static_cast<int32_t>(std::lround(std::cos(3.14159265358979 / 6) * 65536)));
  EXPECT_EQ(+transforms[2].b, -32768);
  size_t group = 0;
  while (group < body.size() && !(body[group].token == QXM_TOKEN_BEGIN_GROUP && body[group].As<QxmGroupHead>().kind == QXM_GROUP_GRAPHIC)) ++group;
  ASSERT_LT(group + 1, body.size());
  EXPECT_EQ(+body[group + 1].token, QXM_TOKEN_TRANSFORM) << "just after the group opens";
  size_t text = group;
  while (text < body.size() && !(body[text].token == QXM_TOKEN_BEGIN_GROUP && body[text].As<QxmGroupHead>().kind == QXM_GROUP_08010200)) ++text;
  ASSERT_LT(text + 1, body.size());
  const Token& path = body[text + 1];
  ASSERT_EQ(+path.token, QXM_TOKEN_BEZIER) << "no object group or attributes";
  ASSERT_EQ(+path.count, 4);
  const auto* p = reinterpret_cast<const QxmPoint*>(path.bytes.data());
  EXPECT_EQ(std::vector<int>({p[0].flags, p[1].flags, p[2].flags, p[3].flags}), std::vector<int>({1, 0, 0, 0x15}));
  int depth = 0;
  for (const Token& t : tape.tokens) depth += t.token == QXM_TOKEN_BEGIN_GROUP ? 1 : t.token == QXM_TOKEN_END_GROUP ? -1 : 0;
  EXPECT_EQ(depth, 0) << "the text group counted open is closed at the end";
}

TEST_F(DrwReadTest, ATextBlockOfTwoLines) {
  DrwWriter w;
  TextBlockObject(w);
  LineEntry first;
  first.align = 2, first.a0 = 10, first.a2 = 2, first.a4 = 12, first.a15 = 4, first.a19 = 6, first.down1 = 100, first.down2 = 20;
  w.TextBlock(16, 0, FontRef{0, 0, 120}, {first, LineEntry{}});
  // Two lines in the first entry, one in the second.
  w.TextEntry(TextItems().BlockFont().Run("Block ", 300).LineEnd(150, 5).Font(FontRef{1, 0x0B, 60}).Run("text", 200).LineEnd(0, 0));
  w.TextEntry(TextItems().Color(false, 200, 0, 0).Run("in red", 300).Restore(false).LineEnd(0, 0));
  Tape tape;
  ASSERT_EQ(Read(w.End().Bytes(), &tape), QXM_OK);
  const std::vector<Token> body = Body(tape);
  size_t at = 0;
  while (at < body.size() && !(body[at].token == QXM_TOKEN_BEGIN_GROUP && body[at].As<QxmGroupHead>().kind == QXM_GROUP_TEXT)) ++at;
  ASSERT_LT(at, body.size());
  std::vector<uint16_t> numbers;
  std::vector<std::string> chars;
  std::vector<QxmTransform> moves;
  std::vector<uint32_t> values;  // 293, 294, 295, 310 to 312, 315 in order
  for (size_t i = at + 1; i < body.size() && body[i].token != QXM_TOKEN_END_GROUP; ++i) {
    const Token& t = body[i];
    numbers.push_back(t.token);
    if (t.token == QXM_TOKEN_TEXT_CHARS) chars.emplace_back(t.bytes.begin(), t.bytes.end());
    if (t.token == QXM_TOKEN_TRANSFORM2) moves.push_back(t.As<QxmTransform>());
    if ((t.token >= 293 && t.token <= 295) || (t.token >= 310 && t.token <= 315)) values.push_back(t.Value());
  }
  EXPECT_EQ(numbers, (std::vector<uint16_t>{350, 315, 271, 274, 275, 277, 288, 284, 282, 335, 293, 294, 295,  // the block
                                            315, 310, 311, 312, 293, 294, 295, 347, 351, 293, 294, 295, 347, 351,  // entry 1
                                            347, 315, 284, 347, 284, 351, 347}))                                     // entry 2
      << "then 257";
  EXPECT_EQ(body[at + 1].Value(), 3u) << "350: text kind 16";
  const uint32_t u120 = drw::MapLength(120), u60 = drw::MapLength(60);
  EXPECT_EQ(values, (std::vector<uint32_t>{2, 1000, u120, 0,                                                    // 315, block font
                                           1, uint32_t(drw::MapLength(6)), uint32_t(drw::MapLength(-2)),
                                           uint32_t(drw::MapLength(2)),                                         // 315, 310-312
                                           1000, u120, 0, 1001, u60, 1 | 2 | 4,                                 // fonts
                                           0}));                                                                // line 2's 315
  EXPECT_EQ(chars, (std::vector<std::string>{"Block ", "text", std::string("\n\0", 2), "in red", std::string("\n\0", 2)}));
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(+moves[0].kind, 2);
  EXPECT_EQ(+moves[0].a, -drw::MapLength(300)) << "back by the line's advance";
  EXPECT_EQ(+moves[0].b, drw::MapLength(120)) << "down by the entry's position data";
  EXPECT_EQ(+moves[0].d, 65536);
  EXPECT_EQ(+moves[1].a, -drw::MapLength(200)) << "the sum starts again";
  EXPECT_EQ(+moves[1].b, drw::MapLength(155)) << "the position data of the item that ended the line before";
  EXPECT_EQ(+moves[2].b, 0) << "the second entry's own";
}

}  // namespace

namespace {

// Shapes land where the writer put them, in the document's points: a DRW position (x, y) of the
// test's files is the point (252 + (x - 1680) 0.15, 360 + (y - 2400) 0.15).
struct DocPoint {
  double x, y;
};
DocPoint Doc(double x, double y) { return {252 + (x - 1680) * 0.15, 360 + (y - 2400) * 0.15}; }

TEST_F(DrwImportTest, TurnedStretchedAndGroupedShapesLandWhereTheWriterPutThem) {
  DrwWriter w;
  // A 400 x 200 rectangle at (1680, 2400) turned by 30 degrees about its rotation offset (300, 50).
  w.Object(Rect(1680, 2400, 400, 200).Set16(14, 300).Set16(64, 300).Set16(66, 50).LineColor(0, 0, 0));
  // A 200 x 400 ellipse at (2300, 2400) stretched by 200 across: scaled by 201 / 401 about its position.
  w.Object(Header(3).Position(2300, 2400).Shape(0, 0, 200, 400).Bounds(0, 0, 200, 400).Set16(16, 200).LineColor(0, 0, 0));
  // A line at (1680, 3000) of 400 units, turned by 30 degrees but without line ends: not turned.
  w.Object(Header(6).Position(1680, 3000).Set16(38, 400).Set16(14, 300).LineColor(0, 0, 0).LineWidth(4));
  // A group at (2000, 3100) of one rectangle at (100, 0) within it.
  w.Object(Header(2).Position(2000, 3100).Set16(38, 1)).Object(Rect(100, 0, 200, 100).SolidFill(0, 0, 200));
  const std::string file = Write("placed.drw", w.End().Bytes());
  Run("view 1.5 200 300\nimport " + file + "\n");
  const std::vector<ObjectNumber> shapes = Shapes(*host_, host_->LayerObjects());
  ASSERT_EQ(shapes.size(), 4u) << host_->DumpObjects();
  auto points = [&](ObjectNumber n) {
    std::vector<DocPoint> out;
    for (const LongPt& p : dxtest::PointsOf(host_->ObjectData(n))) out.push_back({dxtest::Units(p.h), dxtest::Units(p.v)});
    return out;
  };
  auto within = [](const std::vector<DocPoint>& pts, DocPoint want) {
    for (const DocPoint& p : pts) {
      if (std::hypot(p.x - want.x, p.y - want.y) <= 0.15) return true;
    }
    return false;
  };
  // The turn: x' = cx + dx cos + dy sin, y' = cy - dx sin + dy cos about the pivot.
  const double th = 3.14159265358979 / 6, cx = 1680 + 300, cy = 2400 + 50;
  const std::vector<DocPoint> turned = points(shapes[0]);
  for (const auto& [x, y] : {std::pair{0, 0}, {400, 0}, {400, 200}, {0, 200}}) {
    const double dx = 1680 + x - cx, dy = 2400 + y - cy;
    const DocPoint want = Doc(cx + dx * std::cos(th) + dy * std::sin(th), cy - dx * std::sin(th) + dy * std::cos(th));
    EXPECT_TRUE(within(turned, want)) << "the turned corner (" << x << ", " << y << ") at " << want.x << ", " << want.y;
  }
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const DocPoint& p : points(shapes[1])) {
    left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  EXPECT_NEAR(left, Doc(2300, 0).x, 0.15);
  EXPECT_NEAR(right, Doc(2300 + 200 * 201.0 / 401, 0).x, 0.15) << "the stretched ellipse";
  EXPECT_NEAR(top, Doc(0, 2400).y, 0.15);
  EXPECT_NEAR(bottom, Doc(0, 2800).y, 0.15);
  // The line's bounds, top first: level at its position's y.
  const std::string dump = host_->DumpObjects();
  const size_t at = dump.find("line bounds ");
  ASSERT_NE(at, std::string::npos) << dump;
  double lineTop = 0, lineLeft = 0, lineBottom = 0, lineRight = 0;
  ASSERT_EQ(std::sscanf(dump.c_str() + at, "line bounds %lf,%lf,%lf,%lf", &lineTop, &lineLeft, &lineBottom, &lineRight), 4);
  EXPECT_NEAR(lineTop, lineBottom, 0.01) << "the line stays level: " << dump;
  EXPECT_NEAR(lineTop, Doc(0, 3000).y, 0.15);
  EXPECT_NEAR(lineRight - lineLeft, 60, 0.15);
  const std::vector<DocPoint> member = points(shapes[3]);
  EXPECT_TRUE(within(member, Doc(2100, 3100))) << "the group's position moves its member";
  EXPECT_TRUE(within(member, Doc(2300, 3200)));
  // At zoom 1.5 scrolled to (200, 300) a document point (x, y) is window pixel ((x - 200) 1.5, (y - 300) 1.5).
  const dxtest::Image got = Render(400, 300);
  const DocPoint inside = Doc(2200, 3150);
  EXPECT_EQ(got.Rgb(static_cast<int>((inside.x - 200) * 1.5), static_cast<int>((inside.y - 300) * 1.5)), 0x0000C8u)
      << "the group's member, filled; " << got.path;
}

TEST_F(DrwImportTest, ATextBlockImportsAsOneTextWithItsLinesAndColours) {
  DrwWriter w;
  TextBlockObject(w);
  w.TextBlock(0, 0, FontRef{0, 0, 120}, {LineEntry{}, LineEntry{}});
  w.TextEntry(TextItems().BlockFont().Run("Block ", 300).Font(FontRef{1, 1, 120}).Run("text", 200).LineEnd(150, 0));
  w.TextEntry(TextItems().Color(false, 200, 0, 0).Run("in red", 300).Restore(false).LineEnd(150, 0));
  const std::string file = Write("block.drw", w.End().Bytes());
  Run("view 2 240 350\nimport " + file + "\n");
  const std::vector<ObjectNumber> shapes = Shapes(*host_, host_->LayerObjects());
  ASSERT_EQ(shapes.size(), 1u) << host_->DumpObjects();
  EXPECT_EQ(host_->Header(shapes[0])->kind, OBJ_TEXT) << host_->DumpObjects();
  // At zoom 2 scrolled to (240, 350) the text's top left corner (252, 360) is window pixel (24, 20).
  const dxtest::Image got = Render(400, 200);
  size_t blue = 0, red = 0, lowestBlue = 0, highestRed = 1000;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      const uint32_t c = got.Rgb(x, y);
      if (c == 0xFFFFFFu) continue;
      const int r = c >> 16, b = c & 0xFF;
      if (b > 0x50 && r < 0x30) ++blue, lowestBlue = std::max<size_t>(lowestBlue, y);
      if (r > 0x90 && b < 0x30) ++red, highestRed = std::min<size_t>(highestRed, y);
    }
  }
  EXPECT_GT(blue, 30u) << "the first line in the text colour; " << got.path;
  EXPECT_GT(red, 30u) << "the second in the colour item's red";
  EXPECT_LT(lowestBlue, highestRed + 4) << "the red line below the first";
}

}  // namespace

namespace {

// The member that follows a compound with a group (kind 28) lies in the two groups opened for
// it, and closes them: the rectangle after it lies where the compound's entry did, not inside
// the compound's groups.
TEST_F(DrwReadTest, TheMemberAfterACompoundWithAGroupClosesItsGroups) {
  DrwWriter w;
  w.Object(Header(28).Position(100, 0).Set16(43, 1)).Object(Header(8)).Points({{0, 0}, {10, 10}});
  w.Object(Rect(0, 0, 10, 10)).Object(Rect(50, 0, 10, 10));
  Tape tape;
  ASSERT_EQ(Read(w.End().Bytes(), &tape), QXM_OK);
  const std::vector<Token> body = Body(tape);
  std::vector<int> rectDepths;
  int depth = 0, compoundDepth = -1;
  for (const Token& t : body) {
    if (t.token == QXM_TOKEN_BEGIN_GROUP) {
      if (compoundDepth < 0 && t.As<QxmGroupHead>().kind == QXM_GROUP_GRAPHIC) compoundDepth = depth;
      ++depth;
    }
    if (t.token == QXM_TOKEN_END_GROUP) --depth;
    if (t.token == QXM_TOKEN_RECTANGLE) rectDepths.push_back(depth);
  }
  ASSERT_EQ(rectDepths.size(), 2u);
  EXPECT_EQ(rectDepths[0], compoundDepth + 3) << "the follower: in the compound's group, the group for it, its own";
  EXPECT_EQ(rectDepths[1], compoundDepth + 1) << "the next object: back beside the compound's group";
  EXPECT_EQ(depth, -2) << "the epilogue closes the document and the stream too";
}

}  // namespace

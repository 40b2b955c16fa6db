// cdrread: the entry-point contract on the real filter library, the reader against a recording
// sink on files from the project's writer (the walk, its errors, the transforms, the drawing's
// tokens, the options), and imports through the filter bridge into a running host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "cdrwriter.h"
#include "dxwin/kernel_hooks.h"
#include "hostapp/testing/kit.h"
#include "hostapp/text.h"
#include "memvault/memvault.h"
#include "qxm/qxm.h"
#include "qxm/tokens.h"
#include "reader.h"
#include "qxmfw/tape.h"
#include "windows.h"

namespace {

// A copy of a value, so that a field of a packed record is never bound by reference.
template <class T>
T V(T t) {
  return t;
}


using namespace cdrwrite;

constexpr long double kK = 0.072L * 65536.0L;
int32_t K(long double v) { return static_cast<int32_t>(v * kK); }

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WriteIn(const std::string& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// A file of one page holding the given layers.
Bytes OnePage(std::vector<Chunk> layers, std::vector<Chunk> doc = {}) {
  return File({Doc(std::move(doc)), Page(std::move(layers))});
}

Record Solid(Record r, Color line, Color fill, int16_t width = 10) {
  r.outline.color = line;
  r.outline.width = width;
  r.fill = Fill::Solid(fill);
  if (r.transforms.empty()) r.transforms.push_back(Transform::Identity());
  return r;
}

class CdrReadTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    ASSERT_TRUE(host_);
    dir_ = dxtest::FreshDir("files");
    dxwin::TakeDebugOutput();
  }
  void TearDown() override {
    if (lib_ >= HINSTANCE_ERROR) FreeLibrary(lib_);
    EXPECT_EQ(VaultOpenWriterCount(), 0u);
    VaultCloseAllWriters();
    WriteProfileString("CDR import", nullptr, nullptr);
    HostKit::TearDown();
  }
  std::string Write(const std::string& name, const Bytes& bytes) { return WriteIn(dir_, name, bytes); }
  // Reads a file as cdrread's import does, recording what it posts.
  uint16_t Read(const Bytes& bytes, Tape* tape, const QxmClientBlock* client = nullptr,
                const std::string& name = "in.cdr") {
    QxmFileSpec fileRecord{};
    const std::string path = Write(name, bytes);
    std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
    EXPECT_EQ(cdr::IsCdrFile(&fileRecord), QXM_OK);
    return cdr::ImportTokens(&fileRecord, TapeSink(tape), client);
  }
  // The tokens between the stream head (four tokens) and its tail (three).
  static std::vector<Token> Body(const Tape& tape) {
    if (tape.tokens.size() < 7) return {};
    return std::vector<Token>(tape.tokens.begin() + 4, tape.tokens.end() - 3);
  }
  static std::vector<uint16_t> Numbers(const std::vector<Token>& ts) {
    std::vector<uint16_t> n;
    for (const Token& t : ts) n.push_back(t.token);
    return n;
  }
  std::string dir_;
  HINSTANCE lib_ = 0;
};

// ---- The stream and a first drawing --------------------------------------------------------------

TEST_F(CdrReadTest, OneRectangleGivesTheWholeStream) {
  const unsigned layersBefore = cdr::LayersWritten();
  Tape tape;
  const Record r = Solid(Rect(1000, 500), Color::Cmyk(0, 100, 100, 0), Color::Cmyk(100, 0, 0, 0));
  ASSERT_EQ(Read(OnePage({Layer({Object(r)})}), &tape), 0);
  EXPECT_EQ(dxwin::TakeDebugOutput(), "");
  EXPECT_EQ(tape.Numbers(), (std::vector<uint16_t>{256, 262, 256, 265,                  // stream head
                                                   256, 335, 339,                       // page
                                                   256, 263,                            // layer
                                                   256, 334, 274, 271, 277, 275, 282, 284, 339, 257,  // object
                                                   257, 257,                            // layer, page
                                                   257, 257, 3}));
  const auto stream = tape.tokens[0].As<QxmGroupHead>();
  EXPECT_EQ(+stream.kind, QXM_GROUP_STREAM);
  EXPECT_EQ(std::memcmp(tape.tokens[0].bytes.data() + 4, "1MXQ", 4), 0);
  EXPECT_EQ(tape.tokens[1].bytes.size(), 32u) << "word 29, the text, a pad byte";
  EXPECT_EQ(std::string(tape.tokens[1].bytes.begin() + 2, tape.tokens[1].bytes.begin() + 31),
            "Ombrix CorelDRAW! Filter v1.0");
  EXPECT_EQ(std::string(tape.tokens[3].bytes.begin() + 2, tape.tokens[3].bytes.begin() + 17), "CorelDRAW! v3.0");
  EXPECT_EQ(V(tape.tokens[4].As<QxmGroupHead>().kind), QXM_GROUP_BOUNDS);
  const auto bounds = tape.tokens[5].As<QxmRect>();
  EXPECT_EQ(V(bounds.x1), K(-32767)) << "-2359.2236";
  EXPECT_EQ(V(bounds.y2), K(32767));
  const auto page = tape.tokens[6].As<QxmRect>();
  EXPECT_EQ(V(page.x1), static_cast<int32_t>(-309.6 * 65536));
  EXPECT_EQ(V(page.y2), static_cast<int32_t>(396.0 * 65536));
  EXPECT_EQ(V(tape.tokens[7].As<QxmGroupHead>().kind), QXM_GROUP_LAYER);
  const std::string name(tape.tokens[8].bytes.begin() + 2, tape.tokens[8].bytes.begin() + 9);
  EXPECT_EQ(name, "Layer " + std::string(1, static_cast<char>('1' + layersBefore)));
  EXPECT_EQ(cdr::LayersWritten(), layersBefore + 1);
  EXPECT_EQ(V(tape.tokens[9].As<QxmGroupHead>().kind), QXM_GROUP_OBJECT);
  const auto t = tape.tokens[10].As<QxmTransform>();
  EXPECT_EQ(V(t.kind), 1);
  EXPECT_EQ(V(t.a), 65536);
  EXPECT_EQ(V(t.d), 65536);
  EXPECT_EQ(tape.tokens[11].Value(), static_cast<uint32_t>(K(10)));
  const auto line = tape.tokens[12].As<QxmColor>();
  EXPECT_EQ(V(line.model), QXM_COLOR_CMYK16);
  EXPECT_EQ(V(line.component[1]), 65535);
  EXPECT_EQ(tape.tokens[15].Value(), 1u);
  EXPECT_EQ(V(tape.tokens[16].As<QxmColor>().component[0]), 65535);
  const auto rect = tape.tokens[17].As<QxmRect>();
  EXPECT_EQ(V(rect.x1), 0);
  EXPECT_EQ(V(rect.x2), K(1000));
  EXPECT_EQ(V(rect.y1), K(-500));
  EXPECT_EQ(V(rect.y2), 0);
}

TEST_F(CdrReadTest, LayersAndGroupsHoldTheirChildrenInReverseFileOrder) {
  auto rect = [](int16_t w) { return Object(Solid(Rect(w, 100), Color(), Color())); };
  const Chunk group = Group({Transform::Matrix(2, 0, 100, 0, 2, -200)}, {rect(11), rect(12), rect(13)});
  const Bytes file = File({Doc(), Page({Layer({rect(1), group, rect(2)}), Layer({rect(3)})}),
                           Page({Layer({rect(4)})})});
  Tape tape;
  ASSERT_EQ(Read(file, &tape), 0);
  std::vector<int32_t> widths;
  std::vector<uint32_t> groups;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_RECTANGLE && t.As<QxmRect>().x2 < K(100)) widths.push_back(V(t.As<QxmRect>().x2));
    if (t.token == QXM_TOKEN_BEGIN_GROUP) groups.push_back(V(t.As<QxmGroupHead>().kind));
  }
  std::vector<int32_t> want;
  for (int w : {2, 13, 12, 11, 1, 3, 4}) want.push_back(K(w));
  EXPECT_EQ(widths, want);
  EXPECT_EQ(groups, (std::vector<uint32_t>{QXM_GROUP_STREAM, QXM_GROUP_DOCUMENT, QXM_GROUP_BOUNDS, QXM_GROUP_LAYER,
                                           QXM_GROUP_OBJECT, QXM_GROUP_GRAPHIC, QXM_GROUP_OBJECT, QXM_GROUP_OBJECT,
                                           QXM_GROUP_OBJECT, QXM_GROUP_OBJECT, QXM_GROUP_LAYER, QXM_GROUP_OBJECT,
                                           QXM_GROUP_BOUNDS, QXM_GROUP_LAYER, QXM_GROUP_OBJECT}));
  // The group's matrix: a = m0, b = -m12, c = -m4, d = m16, tx = m8 k, ty = -m20 k.
  for (size_t i = 0; i < tape.tokens.size(); ++i) {
    if (tape.tokens[i].token == QXM_TOKEN_BEGIN_GROUP && tape.tokens[i].As<QxmGroupHead>().kind == QXM_GROUP_GRAPHIC) {
      const auto t = tape.tokens[i + 1].As<QxmTransform>();
      EXPECT_EQ(V(t.a), 2 * 65536);
      EXPECT_EQ(V(t.d), 2 * 65536);
      EXPECT_EQ(V(t.tx), K(100));
      EXPECT_EQ(V(t.ty), K(200));
    }
  }
  int depth = 0;
  for (const Token& t : tape.tokens) {
    depth += t.token == QXM_TOKEN_BEGIN_GROUP ? 1 : t.token == QXM_TOKEN_END_GROUP ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
}

TEST_F(CdrReadTest, RectangleCornersAndCurveFlags) {
  Record negative = Solid(Rect(-300, 200, 0), Color(), Color());
  Record round = Solid(Rect(300, -200, 25), Color(), Color());
  // Two sub-paths: an open one (move, line, curve with two controls), a closed one.
  Record curve = Solid(Curve({{0, 0, 0x00},
                              {100, 0, 0x40},
                              {150, 50, 0xC0},
                              {150, 100, 0xC0},
                              {100, 150, 0x80},
                              {0, 300, 0x08},
                              {50, 300, 0x40},
                              {50, 350, 0x48}}),
                       Color(), Color());
  Record open = Solid(Curve({{0, 0, 0x00}, {10, 0, 0x00}, {10, 10, 0x40}, {20, 20, 0xC0}}), Color(), Color());
  Tape tape;
  ASSERT_EQ(Read(OnePage({Layer({Object(open), Object(curve), Object(round), Object(negative)})}), &tape), 0);
  std::vector<Token> shapes;
  for (const Token& t : Body(tape)) {
    if (t.token >= QXM_TOKEN_RECTANGLE && t.token <= QXM_TOKEN_BEZIER) shapes.push_back(t);
  }
  ASSERT_GE(shapes.size(), 3u);
  shapes.erase(shapes.begin());  // the page
  const auto r = shapes[0].As<QxmRect>();
  EXPECT_EQ(V(r.x1), K(-300)) << "a negative width: x1 = w k, x2 = 0";
  EXPECT_EQ(V(r.x2), 0);
  EXPECT_EQ(V(r.y1), K(-200));
  EXPECT_EQ(V(r.y2), 0);
  ASSERT_EQ(V(shapes[1].token), QXM_TOKEN_ROUND_RECT);
  const auto rr = shapes[1].As<QxmRoundRect>();
  EXPECT_EQ(V(rr.rect.y1), 0);
  EXPECT_EQ(V(rr.rect.y2), K(200));
  EXPECT_EQ(V(rr.radiusX), K(25));
  ASSERT_EQ(V(shapes[2].token), QXM_TOKEN_BEZIER);
  ASSERT_TRUE(shapes[2].variable);
  std::vector<uint16_t> flags;
  for (size_t i = 0; i < shapes[2].count; ++i) flags.push_back(V(shapes[2].As<QxmPoint>(10 * i).flags));
  EXPECT_EQ(flags, (std::vector<uint16_t>{0x01, 0x01, 0, 0, 0x05, 0x01, 0x01, 0x1D}));
  EXPECT_EQ(V(shapes[2].As<QxmPoint>(50).y), K(-300));
  ASSERT_EQ(shapes.size(), 4u);
  std::vector<uint16_t> openFlags;
  for (size_t i = 0; i < shapes[3].count; ++i) openFlags.push_back(V(shapes[3].As<QxmPoint>(10 * i).flags));
  EXPECT_EQ(openFlags, (std::vector<uint16_t>{0x01, 0x01, 0})) << "a move before a move is passed over";
  // The open curve has no move with bit 3: its fill is dropped; the closed one keeps it.
  int fills = 0;
  for (const Token& t : Body(tape)) fills += t.token == QXM_TOKEN_FILL_KIND;
  EXPECT_EQ(fills, 3);
}

TEST_F(CdrReadTest, ColoursByModelAndPalette) {
  const struct {
    Color in;
    uint16_t model;
    uint16_t c0, c1, c2, c3;
  } cases[] = {
      {Color::Cmyk(10, 20, 30, 40), QXM_COLOR_CMYK16, 6553, 13107, 19660, 26214},
      {Color::Palette(0, 100), QXM_COLOR_RGB16, 0, 0, 0, 0},
      {Color::Palette(0, 0), QXM_COLOR_RGB16, 65535, 65535, 65535, 0},
      {Color::Palette(2, 50), QXM_COLOR_RGB16, 65535 - 0 * 257, (255 - 101) * 257, (255 - 116) * 257, 0},
      {Color::Palette(795, 100), QXM_COLOR_RGB16, (255 - 39) * 257, (255 - 39) * 257, (255 - 97) * 257, 0},
      {Color::Palette(796, 100), QXM_COLOR_RGB16, 255 * 257, 0, (255 - 39) * 257, 0},  // taken as 3
      {Color::Palette(4, 100), QXM_COLOR_RGB16, 127 * 257, 127 * 257, 127 * 257, 0},   // a grey of the gap
      {Color::Model(7), QXM_COLOR_RGB16, 65535, 0, 0, 0},
  };
  for (const auto& c : cases) {
    uint8_t rec[6];
    std::memcpy(rec, c.in.b, 6);
    const QxmColor q = cdr::Color(rec);
    EXPECT_EQ(V(q.model), c.model) << +c.in.b[0];
    EXPECT_EQ((std::vector<uint16_t>{q.component[0], q.component[1], q.component[2], q.component[3]}),
              (std::vector<uint16_t>{c.c0, c.c1, c.c2, c.c3}))
        << +c.in.b[0] << " " << +c.in.b[1] << " " << +c.in.b[2];
  }
  uint8_t past[6] = {0, 0x1C, 0x03, 100, 0, 0};  // index 796
  cdr::Color(past);
  EXPECT_EQ(past[1] | past[2] << 8, 3) << "written back";
}

// ---- The walk and its errors ---------------------------------------------------------------------

TEST_F(CdrReadTest, AForeignListInDocEndsTheImportWithItsDebugTextAndNoToken) {
  Tape tape;
  EXPECT_EQ(Read(File({Doc({Chunk::List("junk")})}), &tape), 1);
  EXPECT_TRUE(tape.tokens.empty());
  // RIFF head 12, vrsn 10, the doc LIST's head 12: the foreign LIST's head ends at 0x2E.
  EXPECT_EQ(dxwin::TakeDebugOutput(), "Structure error #11045\tat file pos. 0x00002E\t\n");
}

TEST_F(CdrReadTest, EveryContainerHasItsTwoStructureNumbers) {
  const Chunk badList = Chunk::List("xxxx"), badChunk = Chunk::Plain("zzzz", Bytes(8, 1));
  auto obj = [](Chunk extra) {
    Chunk o = Object(Solid(Rect(1, 1), Color(), Color()));
    o.Add(std::move(extra));
    return o;
  };
  const struct {
    const char* where;
    std::function<Bytes(Chunk)> file;
    unsigned list, chunk;
  } cases[] = {
      {"top", [](Chunk c) { return File({Doc(), c}); }, 1102, 1103},
      {"doc", [](Chunk c) { return File({Doc({c})}); }, 11045, 11055},
      {"arrt", [](Chunk c) { return File({Doc({Chunk::List("arrt", {c})})}); }, 1104, 1105},
      {"bmpt", [](Chunk c) { return File({Doc({Chunk::List("bmpt", {c})})}); }, 1104, 1105},
      {"vect", [](Chunk c) { return File({Doc({Chunk::List("vect", {c})})}); }, 1108, 1109},
      {"page", [](Chunk c) { return File({Doc(), Chunk::List("page", {c})}); }, 11045, 11055},
      {"gobj", [](Chunk c) { return File({Doc(), Chunk::List("page", {Chunk::List("gobj", {c})})}); }, 1106, 1107},
      {"layr", [](Chunk c) { return OnePage({Layer({c})}); }, 1108, 1109},
      {"grp", [](Chunk c) { return OnePage({Layer({Group({}, {c})})}); }, 1110, 1111},
      {"lnkg", [](Chunk c) { return OnePage({Layer({Group({}, {c}, true)})}); }, 11105, 11115},
      {"obj", [&](Chunk c) { return OnePage({Layer({obj(c)})}); }, 1112, 1113},
  };
  for (const auto& c : cases) {
    for (bool list : {true, false}) {
      SCOPED_TRACE(std::string(c.where) + (list ? " LIST" : " chunk"));
      Tape tape;
      EXPECT_EQ(Read(c.file(list ? badList : badChunk), &tape), 1);
      EXPECT_TRUE(tape.tokens.empty());
      const std::string out = dxwin::TakeDebugOutput();
      EXPECT_EQ(out.substr(0, out.find('\t')), "Structure error #" + std::to_string(list ? c.list : c.chunk));
    }
  }
}

TEST_F(CdrReadTest, OddChunksArePaddedAndBrokenSizesAreStructureErrors) {
  // An odd chunk in doc and in an object, each followed by its pad byte.
  Chunk o = Object(Solid(Rect(10, 10), Color(), Color()));
  o.children.insert(o.children.begin(), Chunk::Plain("spnd", {1, 2, 3}));
  Tape tape;
  ASSERT_EQ(Read(File({Doc({Chunk::Plain("usfn", {7})}), Page({Layer({o})})}), &tape), 0)
      << dxwin::TakeDebugOutput();
  EXPECT_EQ(tape.tokens.size(), 24u);

  // A chunk claiming more than its container holds, or a size near 2^32: never read on.
  Bytes file = OnePage({Layer({Object(Solid(Rect(10, 10), Color(), Color()))})});
  const size_t lobj = std::search(file.begin(), file.end(), std::begin("lobj"), std::end("lobj") - 1) - file.begin();
  for (uint32_t size : {0xFFFFFFF0u, 0x00010000u, 9u}) {
    SCOPED_TRACE(size);
    Bytes broken = file;
    std::memcpy(broken.data() + lobj + 4, &size, 4);
    Tape t;
    EXPECT_EQ(Read(broken, &t), 1);
    EXPECT_TRUE(t.tokens.empty());
    const std::string out = dxwin::TakeDebugOutput();
    EXPECT_EQ(out.substr(0, out.find('\t')), size == 9 ? "Structure error #1114" : "Structure error #1113");
  }
  // A file that ends inside a chunk head is a Read error.
  Tape t;
  Bytes cut(file.begin(), file.begin() + 40);
  EXPECT_EQ(Read(cut, &t), 1);
  const std::string out = dxwin::TakeDebugOutput();
  EXPECT_EQ(out.substr(0, out.find('\t')), "Read error #1100");
}

TEST_F(CdrReadTest, TransformsAndRecordBlocks) {
  auto errorOf = [&](const Record& r) {
    Tape tape;
    const uint16_t rc = Read(OnePage({Layer({Object(r)})}), &tape);
    const std::string out = dxwin::TakeDebugOutput();
    return rc == 0 ? std::string("ok") : out.substr(0, out.find('\t'));
  };
  Record r = Solid(Rect(10, 10), Color(), Color());
  r.transforms.assign(200, Transform::Identity());
  EXPECT_EQ(errorOf(r), "ok") << "200 transforms fit";
  r.transforms.assign(201, Transform::Identity());
  EXPECT_EQ(errorOf(r), "Contents error #1116");
  r.transforms.assign(1, Transform::Type(77, 8));
  EXPECT_EQ(errorOf(r), "Contents error #1117");
  r.transforms.assign(1, Transform::Identity());
  r.type = 12;
  EXPECT_EQ(errorOf(r), "Contents error #1115");
  r.type = 0;
  r.fill = Fill::Type(3);
  EXPECT_EQ(errorOf(r), "Contents error #1118");

  // A curve whose point count passes its block, a geometry too short for a rectangle.
  Record c = Solid(Curve({{0, 0, 0}, {5, 5, 0x40}}), Color(), Color());
  c.geometry[0] = 200;
  EXPECT_EQ(errorOf(c), "Structure error #1114");
  Record g = Solid(Rect(1, 1), Color(), Color());
  g.geometry.resize(2);
  g.geometry.resize(8, 0);  // still a block of its own, but the rectangle's words pass it? no: 8 bytes hold them
  EXPECT_EQ(errorOf(g), "ok");

  // The most negative matrix value is negated without overflowing (b = -m12, c = -m4).
  Record extreme = Solid(Rect(1, 1), Color(), Color());
  extreme.transforms = {Transform::Matrix(1, -32768.0, 0, -32768.0, 1, 0)};
  {
    Tape t;
    ASSERT_EQ(Read(OnePage({Layer({Object(extreme)})}), &t), 0);
    const auto m = std::find_if(t.tokens.begin(), t.tokens.end(), [](const Token& k) {
                     return k.token == QXM_TOKEN_TRANSFORM;
                   })->As<QxmTransform>();
    EXPECT_EQ(V(m.b), 2147483647);
    EXPECT_EQ(V(m.c), 2147483647);
  }

  // Every transform of a group opens a group of its own, lowest first, and closes.
  Tape tape;
  const Chunk group = Group({Transform::Translate(5, 0), Transform::Matrix(0, -1, 0, 1, 0, 0)},
                            {Object(Solid(Rect(1, 1), Color(), Color()))});
  ASSERT_EQ(Read(OnePage({Layer({group})}), &tape), 0);
  const std::vector<Token> body = Body(tape);
  std::vector<int32_t> seen;
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i].token == QXM_TOKEN_BEGIN_GROUP && body[i].As<QxmGroupHead>().kind == QXM_GROUP_GRAPHIC) {
      seen.push_back(V(body[i + 1].As<QxmTransform>().tx));
      seen.push_back(V(body[i + 1].As<QxmTransform>().c));
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 65536, K(5), 0})) << "the list's last entry is the outermost";
}

TEST_F(CdrReadTest, ProgressIsReportedAsTheRecordsAreReached) {
  static std::vector<uint16_t> values;
  static std::vector<uint16_t> codes;
  values.clear();
  codes.clear();
  QxmClientBlock client{42, [](intptr_t cd, uint16_t code, const uint16_t* v, uint16_t z1, uint16_t z2) -> uint16_t {
                          EXPECT_EQ(cd, 42);
                          EXPECT_EQ(z1 | z2, 0);
                          codes.push_back(code);
                          values.push_back(*v);
                          return 7;  // not looked at
                        }};
  std::vector<Chunk> objects;
  for (int i = 0; i < 100; ++i) objects.push_back(Object(Solid(Rect(10, 10), Color(), Color())));
  Tape tape;
  ASSERT_EQ(Read(OnePage({Layer(objects)}), &tape, &client), 0);
  ASSERT_GE(values.size(), 20u);
  EXPECT_LE(values.size(), 25u) << "the counter goes up by two a report, to 50";
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i], MulDiv(static_cast<int>(2 * i + 1), 32767, 100));
    EXPECT_EQ(codes[i], 13);
  }
}

// ---- Options, the dump, refusals -----------------------------------------------------------------

TEST_F(CdrReadTest, OptionsSteerTheReplayAndTheDumpIsWhatWasPosted) {
  const Record r = Solid(Curve({{0, 0, 0}, {10, 0, 0x40}, {10, 10, 0x40}, {0, 10, 0x40}, {0, 0, 0x48}}), Color(),
                         Color());
  const Bytes file = OnePage({Layer({Object(r)})});
  WriteProfileString("CDR import", "Options", "B:2 P:N");
  Tape batched;
  ASSERT_EQ(Read(file, &batched), 0);
  std::vector<uint16_t> counts;
  for (const Token& t : batched.tokens) {
    if (t.token == QXM_TOKEN_BEZIER) counts.push_back(t.count);
  }
  EXPECT_EQ(counts, (std::vector<uint16_t>{2, 2, 1}));
  EXPECT_EQ(V(batched.tokens[6].token), QXM_TOKEN_BEGIN_GROUP) << "P = N: no page rectangle, the bounds kept";
  EXPECT_EQ(V(batched.tokens[5].token), QXM_TOKEN_BOUNDS);

  WriteProfileString("CDR import", "Options", "C:P");
  Tape single;
  ASSERT_EQ(Read(file, &single), 0);
  int polylines = 0;
  for (const Token& t : single.tokens) polylines += t.token == QXM_TOKEN_POLYLINE;
  EXPECT_EQ(polylines, 5);
  EXPECT_TRUE(single.wants.empty());

  // The dump beside the input in a dotted folder, the input without an extension.
  WriteProfileString("CDR import", "Options", "D:Y");
  std::filesystem::create_directories(dir_ + "/art.v2");
  Tape dumped;
  ASSERT_EQ(Read(file, &dumped, nullptr, "art.v2/logo"), 0);
  const Bytes dump = FileBytes(dir_ + "/art.v2/logo.QXM");
  Bytes want;
  for (const Token& t : dumped.tokens) {
    const uint16_t words = static_cast<uint16_t>((t.bytes.size() + (t.variable ? 6 : 4)) / 2);
    want.insert(want.end(), {static_cast<uint8_t>(t.token), static_cast<uint8_t>(t.token >> 8),
                             static_cast<uint8_t>(words), static_cast<uint8_t>(words >> 8)});
    if (t.variable) want.insert(want.end(), {static_cast<uint8_t>(t.count), static_cast<uint8_t>(t.count >> 8)});
    want.insert(want.end(), t.bytes.begin(), t.bytes.end());
  }
  EXPECT_EQ(dump, want);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/art.QXM"));

  // An import that fails writes no dump records.
  std::filesystem::remove(dir_ + "/art.v2/logo.QXM");
  Tape failed;
  EXPECT_EQ(Read(File({Doc({Chunk::List("junk")})}), &failed, nullptr, "art.v2/logo.cdr"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/art.v2/logo.QXM"));
}

TEST_F(CdrReadTest, ARefusingSinkStopsTheImportWithItsCode) {
  const Record r = Solid(Curve({{0, 0, 0}, {10, 0, 0x40}, {10, 10, 0x48}}), Color(), Color());
  const Bytes file = OnePage({Layer({Object(r)})});
  Tape all;
  ASSERT_EQ(Read(file, &all), 0);
  for (int k = 1; k <= all.calls; ++k) {
    SCOPED_TRACE(k);
    Tape tape;
    tape.refuseAt = k;
    EXPECT_EQ(Read(file, &tape), QXM_ERR_NO_MEMORY);
    EXPECT_EQ(V(tape.calls), k);
  }
}

}  // namespace

// ---- Through the bridge into the host --------------------------------------------------------------

namespace {

class CdrImportTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    ASSERT_TRUE(host_);
    dir_ = dxtest::FreshDir("files");
  }
  void TearDown() override {
    WriteProfileString("CDR import", nullptr, nullptr);
    HostKit::TearDown();
  }
  std::string Write(const std::string& name, const Bytes& bytes) { return WriteIn(dir_, name, bytes); }
  std::string dir_;
};

TEST_F(CdrImportTest, PagesLayersGroupsRectanglesAndCurvesAtAZoomedScrolledView) {
  auto rect = [](int16_t w, int16_t h, int32_t x, int32_t y, Color fill) {
    Record r = Solid(Rect(w, h), Color::Cmyk(0, 0, 0, 100), fill, 20);
    r.transforms = {Transform::Translate(x, y)};
    return Object(r);
  };
  Record tri = Solid(Curve({{0, 0, 0x08}, {1000, 0, 0x40}, {500, 800, 0x48}}), Color::Cmyk(0, 0, 0, 100),
                     Color::Cmyk(0, 0, 100, 0), 20);
  tri.transforms = {Transform::Translate(-2000, -1000)};
  Record wave = Solid(Curve({{0, 0, 0x00}, {300, 600, 0xC0}, {700, -600, 0xC0}, {1000, 0, 0x80}}),
                      Color::Cmyk(100, 0, 0, 0), Color(), 30);
  wave.transforms = {Transform::Translate(500, -1500)};
  const Chunk group = Group({Transform::Matrix(1, 0, -2000, 0, 1, 1000)},
                            {rect(800, 400, 0, 0, Color::Cmyk(0, 100, 100, 0)),
                             rect(-400, 400, 0, -600, Color::Cmyk(100, 0, 100, 0))});
  const Bytes file = File({Doc(),
                           Page({Layer({group, Object(tri)}), Layer({Object(wave)})}),
                           Page({Layer({rect(300, 300, 1500, 1500, Color::Cmyk(0, 50, 0, 0))}), Layer({})})});
  const std::string path = Write("shapes.cdr", file);
  Run("view 0.75 100 100\nimport " + path + "\n");
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  const std::string dump = host_->DumpObjects();
  ASSERT_EQ(objects.size(), 1u) << "the import is one group: " << dump;
  // The first page's rectangle puts its top left corner at the document's origin: a CDR point
  // (x, y) is the document point (309.6 + 0.072 x, 396 - 0.072 y). The dump gives bounds y
  // first; the children of a layer and a group come in the reverse of their file order.
  const char* const parts[] = {
      "curve bounds 410.4000,165.6000,468,237.6000",   // the triangle, last in its layer
      "polygon bounds 338.4000,136.8000,367.2000,165.6000",  // the negative width: x1 = w k, x2 = 0
      "polygon bounds 295.2000,165.6000,324,223.2000",   // the group's first rectangle, moved by its matrix
      "curve bounds 460.8000,345.6000,547.2000,417.6000",  // the wave of the second layer
      "polygon bounds 266.4000,417.6000,288,439.2000",   // the second page's rectangle
  };
  size_t at = 0;
  for (const char* part : parts) {
    const size_t found = dump.find(part);
    EXPECT_NE(found, std::string::npos) << part << "\n" << dump;
    if (found != std::string::npos) {
      EXPECT_GT(found, at) << "in this order: " << part;
      at = found;
    }
  }
  // At zoom 0.75 scrolled to (100, 100) a document point (x, y) is pixel ((x - 100) 0.75, (y - 100) 0.75).
  const dxtest::Image got = Render(480, 400);
  EXPECT_EQ(got.Rgb(72, 157) , 0xFF0000u) << "the red rectangle's fill, in " << got.path;
  EXPECT_EQ(got.Rgb(38, 190), 0x00FF00u) << "the negative-width rectangle's green";
  EXPECT_EQ(got.Rgb(76, 255), 0xFFFF00u) << "the triangle's yellow";
  EXPECT_GT(got.InkIn(180, 285, 240, 315), 30) << "the wave";
  EXPECT_TRUE(got.IsWhite(196, 299)) << "the open wave is not filled";
  EXPECT_GT(got.InkIn(240, 125, 250, 140), 0) << "the second page's rectangle";
  EXPECT_TRUE(got.IsWhite(300, 20)) << "nothing else";
}

}  // namespace

TEST_F(CdrImportTest, ALongCurveIsOnePathAndEveryImportStartsAtLayerOne) {
  // 8,000 points post as three batches (3,276 points each by default): one path in the host.
  std::vector<CurvePoint> pts{{0, 0, 0x08}};
  for (int i = 1; i < 8000; ++i) pts.push_back({static_cast<int16_t>(i / 2), static_cast<int16_t>(i % 2 ? 100 : 0), 0x40});
  pts.push_back({0, 0, 0x48});
  Record r = Solid(Curve(pts), Color::Cmyk(0, 0, 0, 100), Color::Cmyk(0, 0, 100, 0), 2);
  const std::string path = Write("long.cdr", OnePage({Layer({Object(r)})}));
  WriteProfileString("CDR import", "Options", "D:Y");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(host_->NewDocument());
    Run("view 2 300 380\nimport " + path + "\n");
    const std::string dump = host_->DumpObjects();
    size_t curves = 0;
    for (size_t at = dump.find("curve"); at != std::string::npos; at = dump.find("curve", at + 1)) ++curves;
    EXPECT_EQ(curves, 1u) << dump.substr(0, 2000);
    EXPECT_NE(dump.find("curve bounds 388.8000,309.6000,396,597.5280"), std::string::npos) << dump.substr(0, 400);
    // The dump of what was posted names the layer: a fresh library for each import.
    const Bytes posted = FileBytes(dir_ + "/long.QXM");
    const std::string text(posted.begin(), posted.end());
    EXPECT_NE(text.find("Layer 1"), std::string::npos);
    EXPECT_EQ(text.find("Layer 2"), std::string::npos);
    size_t batches = 0;
    for (size_t i = 0; i + 4 <= posted.size();) {
      const uint16_t token = posted[i] | posted[i + 1] << 8, words = posted[i + 2] | posted[i + 3] << 8;
      batches += token == QXM_TOKEN_BEZIER;
      if (words < 2) break;
      i += words * 2u;
    }
    EXPECT_EQ(batches, 3u);
  }
}

TEST_F(CdrImportTest, AllocationFailuresAtEveryStep) {
  Record r = Solid(Curve({{0, 0, 0x08}, {100, 0, 0x40}, {0, 100, 0x48}}), Color(), Color::Cmyk(0, 0, 100, 0));
  const std::string path = Write("sweep.cdr", OnePage({Layer({Object(r), Object(Solid(Rect(50, 50), Color(), Color()))})}));
  int k = 1;
  for (; k < 2000; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(host_->NewDocument());
    dxwin::ClearShown();
    host_->FailAllocation(k);
    std::string out, error;
    const bool ok = TryRun("import " + path + "\n", &out, &error);
    const bool reached = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    EXPECT_LE(host_->LayerObjects().size(), 1u) << host_->DumpObjects();
    ExpectSoundDocument();
    if (!reached) {
      EXPECT_TRUE(ok) << error;
      break;
    }
  }
  EXPECT_GT(k, 3) << "the sweep reached the bridge's allocations";
  // The filter's own blocks (the record buffer, the transform stack, the token blocks): each
  // one refused ends the import cleanly, with nothing left allocated.
  for (k = 1; k < 200; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(host_->NewDocument());
    dxwin::ClearShown();
    const uint64_t start = dxwin::GlobalAllocationCount();
    dxwin::FailGlobalAllocation(static_cast<unsigned>(k));
    std::string out, error;
    const bool ok = TryRun("import " + path + "\n", &out, &error);
    const bool reached = dxwin::GlobalAllocationCount() - start >= static_cast<uint64_t>(k);
    dxwin::ClearGlobalFailures();
    // (A block the host's group building cannot get leaves the shapes ungrouped, none lost.)
    ASSERT_LE(host_->LayerObjects().size(), 2u) << ok << " " << error << "\n" << host_->DumpObjects();
    ExpectSoundDocument();
    if (!reached) {
      EXPECT_TRUE(ok) << error;
      break;
    }
  }
  EXPECT_GT(k, 5) << "the sweep reached the filter's blocks";
}

// The CDR files in the tree (the gallery's, the fuzz seeds) are the writer's output of the
// descriptions beside them, and read whole.
TEST_F(CdrReadTest, TheTreesCdrFilesAreTheWritersOutput) {
  const struct {
    const char* description;
    const char* file;
  } files[] = {
      {"examples/gallery/cdrshapes.txt", "examples/gallery/cdrshapes.cdr"},
      {"examples/gallery/cdrshapes.txt", "fuzz/corpus/cdrread/cdrshapes.cdr"},
      {"examples/gallery/cdrkinds.txt", "examples/gallery/cdrkinds.cdr"},
      {"examples/gallery/cdrkinds.txt", "fuzz/corpus/cdrread/cdrkinds.cdr"},
      {"import/cdrread/testdata/records.txt", "fuzz/corpus/cdrread/records.cdr"},
      {"import/cdrread/testdata/grid.txt", "fuzz/corpus/cdrread/grid.cdr"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const Bytes text = FileBytes(std::string(DX_SOURCE_DIR) + "/" + f.description);
    Bytes made;
    std::string error;
    ASSERT_TRUE(WriteDescription(std::string(text.begin(), text.end()), &made, &error)) << error;
    EXPECT_EQ(made, FileBytes(std::string(DX_SOURCE_DIR) + "/" + f.file)) << "run cdrmake again";
    Tape tape;
    EXPECT_EQ(Read(made, &tape), 0) << dxwin::TakeDebugOutput();
    EXPECT_EQ(V(tape.tokens.back().token), QXM_TOKEN_END_STREAM);
  }
  Bytes out;
  std::string error;
  EXPECT_FALSE(WriteDescription("rect 1\n", &out, &error));
  EXPECT_EQ(error, "line 1: rect W H [R] [OPTIONS]");
  EXPECT_FALSE(WriteDescription("group\nrect 1 1\n", &out, &error));
  EXPECT_EQ(error, "line 2: a group is not ended");
}

// libcdr's cdr2raw (libcdr-tools) on the writer's files: it takes the RIFF head and the pages
// but not this version's object records, so what it can check is the pages.
TEST_F(CdrReadTest, Cdr2rawFindsTheWritersPages) {
  if (std::system("command -v cdr2raw >/dev/null 2>&1") != 0) GTEST_SKIP() << "cdr2raw is not installed";
  const Chunk page = Page({Layer({Object(Solid(Rect(10, 10), Color(), Color()))})});
  const std::string path = Write("pages.cdr", File({Doc(), page, page, page}));
  FILE* pipe = ::popen(("cdr2raw '" + path + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  size_t pages = 0;
  for (size_t at = out.find("startPage"); at != std::string::npos; at = out.find("startPage", at + 1)) ++pages;
  EXPECT_EQ(pages, 3u) << out;
}

// `dxhost convert` of a script that sets a zoomed, scrolled view and imports the gallery's
// drawing: the objects it dumps and the plot it writes.
// A pattern fill: the object is filled solid and the pattern's own objects are a definition,
// built nowhere.
TEST_F(CdrImportTest, APatternFillGivesTheObjectASolidFillAndNoOtherObject) {
  const int16_t box[4] = {0, 100, 100, 0};
  const Chunk vect = Vectors({VectorPattern(4, box, {Object(Solid(Rect(50, 50), Color(), Color::Cmyk(100, 0, 0, 0))),
                                                     Object(Solid(Rect(20, 80), Color(), Color()))})});
  Record r = Solid(Rect(800, 400), Color(), Color());
  r.fill = Fill::Pattern(4, 100, 100);
  // A black rectangle under it (a layer's first object is on top): the solid fill covers it.
  Record under = Solid(Rect(400, 200), Color(), Color::Cmyk(0, 0, 0, 100));
  under.transforms = {Transform::Translate(200, 100)};
  const std::string path = Write("pattern.cdr", OnePage({Layer({Object(r), Object(under)})}, {vect}));
  Run("view 1.5 250 300\nimport " + path + "\n");
  const std::string dump = host_->DumpObjects();
  size_t shapes = 0;
  for (size_t at = dump.find("polygon"); at != std::string::npos; at = dump.find("polygon", at + 1)) ++shapes;
  EXPECT_EQ(shapes, 2u) << "the pattern's own objects are built nowhere\n" << dump;
  EXPECT_NE(dump.find("polygon bounds 367.2000,309.6000,396,367.2000"), std::string::npos) << dump;
  // At zoom 1.5 scrolled to (250, 300): the black rectangle would be at pixels (111..154, 111..133).
  const dxtest::Image got = Render(300, 200);
  EXPECT_TRUE(got.IsWhite(130, 122)) << "covered by the solid fill: " << got.path;
  EXPECT_GT(got.InkIn(85, 98, 180, 104), 50) << "the filled rectangle's frame";
}

// `dxhost convert` of a script that sets a zoomed, scrolled view and imports a gallery drawing:
// the objects it dumps (and the plot it writes).
std::string Convert(const std::string& dir, const std::string& view, const std::string& file) {
  const std::string script = dir + "/convert.dxs", plt = dir + "/out.plt";
  std::ofstream(script) << view << "\nimport " << DX_SOURCE_DIR << "/examples/gallery/" << file << "\ndump\n";
  const std::string cmd = "DXHOST_HOME='" + dir + "/home' '" + DXHOST_EXE + "' --tooldir '" + DX_TEST_TOOL_DIR +
                          "' convert '" + script + "' '" + plt + "' --dump 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  std::ifstream in(plt);
  const std::string plot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(plot.find("PD"), std::string::npos) << "the plot draws: " << plot.substr(0, 200);
  return out;
}

TEST_F(CdrImportTest, DxhostConvertsTheGalleryDrawingAtAZoomedView) {
  const std::string out = Convert(dir_, "view 1.5 100 250", "cdrshapes.cdr");
  for (const char* part : {
           "polygon bounds 396,237.6000,496.8000,381.6000",    // the house: -1000..1000 x -1400..0
           "curve bounds 338.4000,230.4000,396,388.8000",      // the roof
           "roundrect bounds 446.4000,295.2000,496.8000,324.0000",  // the door
           "polygon bounds 424.8000,252,446.4000,273.6000",    // a window: its group's matrix moved it
           "curve bounds 295.2000,403.2000,324,432.0000",      // the sun on the second layer
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
}

// The drawing of every kind of object: the ellipses and arcs made curves (the pie closed
// through its centre, the open arc open), the line with its two arrowheads in a group of its
// own, the dashed rectangle (the text and the bitmap: the test below).
TEST_F(CdrImportTest, DxhostConvertsTheDrawingOfEveryKindAtAZoomedView) {
  const std::string out = Convert(dir_, "view 2 150 260", "cdrkinds.cdr");
  for (const char* part : {
           "curve bounds 302.4000,165.6000,360,252.0000",  // the linear gradient's ellipse
           "curve bounds 302.4000,273.6000,360,360.0000",  // the radial one
           "group bounds 417.6017,284,431.9982,385.6000",  // the line and its arrowheads
           "curve bounds 417.6017,284,431.9982,298.3965",  // the first: 14.4 points wide, outward
           "curve bounds 417.6017,371.2035,431.9982,385.6000",  // the second
           "polygon bounds 410.4000,165.6000,460.8000,280.8000",  // the dashed rectangle
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
  size_t curves = 0;
  for (size_t at = out.find("curve bounds"); at != std::string::npos; at = out.find("curve bounds", at + 1)) ++curves;
  EXPECT_EQ(curves, 7u) << "four ellipses and arcs, the line, two arrowheads\n" << out;
}

// The file's text comes in as a host text the user can edit: its characters, one run per style
// change, on its base line inside the page, drawn at a zoomed, scrolled view; its bitmap (a
// definition replayed inside the bitmap object's framed group) as one bitmap object in its frame.
TEST_F(CdrImportTest, TheTextAndTheBitmapAreHostObjects) {
  Run("view 2 300 400\nimport " DX_SOURCE_DIR "/examples/gallery/cdrkinds.cdr\n");
  std::vector<ObjectNumber> texts;
  for (ObjectNumber n = 3; n < 100; ++n) {
    if (host_->Exists(n) && host_->Header(n)->kind == OBJ_TEXT) texts.push_back(n);
  }
  ASSERT_EQ(texts.size(), 1u) << host_->DumpObjects();
  EXPECT_EQ(hostapp::TextOf(*host_, texts[0]), "Bigbold text");
  const std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(*host_, texts[0]);
  ASSERT_EQ(runs.size(), 3u) << "the file's styles change twice";
  EXPECT_EQ(+runs[0].attributes.style, runs[2].attributes.style);
  EXPECT_NE(+runs[1].attributes.style, runs[0].attributes.style);
  EXPECT_GT(+runs[0].attributes.size, 0);
  const LongRect b = host_->Bounds(texts[0]);
  EXPECT_EQ(dxtest::Text(b), "{l 166.6000 t 495.2000 r 255.6000 b 514.2000}");
  std::vector<ObjectNumber> bitmaps;
  for (ObjectNumber n = 3; n < 100; ++n) {
    if (host_->Exists(n) && host_->Header(n)->kind == OBJ_BITMAP) bitmaps.push_back(n);
  }
  ASSERT_EQ(bitmaps.size(), 1u) << host_->DumpObjects();
  EXPECT_EQ(dxtest::Text(host_->Bounds(bitmaps[0])), "{l 345.6000 t 504 r 388.8000 b 525.6000}");
  // At zoom 2 scrolled to (300, 400) a document point (x, y) is pixel ((x - 300) 2, (y - 400) 2).
  const dxtest::Image got = Render(480, 320);
  EXPECT_GT(got.InkIn(0, 190, 300, 230), 100) << "the text is drawn: " << got.path;
  EXPECT_GT(got.InkIn(92, 208, 176, 250), 1000) << "the bitmap is drawn: " << got.path;
}

// ---- The entry points of the library --------------------------------------------------------------

namespace {

constexpr uint32_t kCdrCode = QxmFormatCode(".CDR");

class CdrFilterTest : public CdrReadTest {
 protected:
  void SetUp() override {
    CdrReadTest::SetUp();
    const std::string path = std::string(DX_TEST_TOOL_DIR) + "/cdrread.FLT";
    lib_ = LoadLibrary(path.c_str());
    ASSERT_GE(lib_, HINSTANCE_ERROR) << path << ": " << dxwin::LastLoadLibraryError();
    auto bind = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(lib_, name));
      ASSERT_NE(slot, nullptr) << name;
    };
    bind(getInfo, QXM_FLTGETINFO);
    bind(create, QXM_FLTNEW);
    bind(destroy, QXM_FLTDELETE);
    bind(isExpected, QXM_FLTISEXPECTEDFORMAT);
    bind(importTokens, QXM_FLTIMPORTTOKENS);
    bind(getPrefs, QXM_FLTGETPREFS);
    bind(setPrefs, QXM_FLTSETPREFS);
    bind(fromScript, QXM_FLTSETPREFSFROMSCRIPT);
    bind(dialog, QXM_FLTDISPLAYPREFSDLG);
  }
  QxmGetInfoProc getInfo = nullptr;
  QxmNewProc create = nullptr;
  QxmDeleteProc destroy = nullptr;
  QxmIsExpectedFormatProc isExpected = nullptr;
  QxmImportTokensProc importTokens = nullptr;
  QxmGetPrefsProc getPrefs = nullptr;
  QxmSetPrefsProc setPrefs = nullptr;
  QxmSetPrefsFromScriptProc fromScript = nullptr;
  QxmDisplayPrefsDlgProc dialog = nullptr;
};

TEST_F(CdrFilterTest, TheEntryPointContract) {
  for (const char* name : {QXM_FLTBEGINTOKENEXPORT, QXM_FLTPOSTTOKEN, QXM_FLTENDTOKENEXPORT}) {
    EXPECT_EQ(GetProcAddress(lib_, name), nullptr) << name << ": no token export";
  }
  QxmGlobal h = 0;
  ASSERT_EQ(getInfo(nullptr, QXM_INFO_FILTER, nullptr, &h), QXM_OK);
  const auto* info = static_cast<const QxmFilterInfo*>(GlobalLock(h));
  EXPECT_STREQ(info->extension, ".CDRB");
  EXPECT_STREQ(info->formatName, "CorelDRAW! File");
  EXPECT_EQ(info->constant[0x1E], 41);
  EXPECT_EQ(info->constant[0x20], 32);
  const QxmIdBlock id = info->idBlock;
  EXPECT_EQ(std::memcmp(&id.formatCode, "RDC.", 4), 0);
  GlobalUnlock(h);
  GlobalFree(h);
  char out[300];
  const struct {
    uint32_t selector;
    uint16_t want;
  } selectors[] = {{2, QXM_ERR_NO_MESSAGE}, {3, QXM_ERR_UNKNOWN_SELECTOR}, {0x00010001, QXM_ERR_UNKNOWN_SELECTOR}};
  for (const auto& s : selectors) EXPECT_EQ(getInfo(nullptr, s.selector, "\x01\x76", out), s.want) << s.selector;

  const struct {
    uint16_t version;
    uint32_t code, kind, mode;
    uint16_t want;
  } news[] = {
      {3, kCdrCode, 1, QXM_MODE_IMPORT_FULL, QXM_OK},
      {3, kCdrCode, 1, 0x12345678, QXM_OK},  // the mode is not looked at
      {2, kCdrCode, 1, QXM_MODE_IMPORT_FULL, QXM_ERR_WRONG_FORMAT},
      {3, QxmFormatCode(".DRW"), 1, QXM_MODE_IMPORT_FULL, QXM_ERR_WRONG_FORMAT},
      {3, kCdrCode, 2, QXM_MODE_IMPORT_FULL, QXM_ERR_UNKNOWN_KIND},
  };
  for (const auto& n : news) {
    const QxmIdBlock block{0x000E, n.version, n.code, n.kind, 0};
    QxmClientBlock client{7, nullptr};
    QxmFilter* f = reinterpret_cast<QxmFilter*>(1);
    EXPECT_EQ(create(&f, &block, &client, n.mode), n.want) << n.version << " " << n.kind;
    EXPECT_EQ(f != nullptr, n.want == QXM_OK);
    if (f) {
      EXPECT_EQ(destroy(f), QXM_OK);
    }
  }
  EXPECT_EQ(destroy(nullptr), QXM_OK);

  // Preferences: the 10-byte record; a foreign code gives the defaults.
  const QxmIdBlock block{0x000E, 3, kCdrCode, 1, 0};
  QxmClientBlock client{7, nullptr};
  QxmFilter* f = nullptr;
  ASSERT_EQ(create(&f, &block, &client, 0), QXM_OK);
  auto prefs = [&]() {
    QxmGlobal g = 0;
    EXPECT_EQ(getPrefs(f, &g), QXM_OK);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
    std::vector<uint8_t> v(p, p + GlobalSize(g));
    GlobalUnlock(g);
    GlobalFree(g);
    return v;
  };
  auto set = [&](std::vector<uint8_t> bytes) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
    GlobalUnlock(g);
    const uint16_t rc = setPrefs(f, g);
    GlobalFree(g);
    return rc;
  };
  const std::vector<uint8_t> defaults{'R', 'D', 'C', '.', 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(prefs(), defaults);
  EXPECT_EQ(set({'R', 'D', 'C', '.', 1, 0, 0, 0, 5, 6}), QXM_OK);
  EXPECT_EQ(prefs(), (std::vector<uint8_t>{'R', 'D', 'C', '.', 1, 0, 0, 0, 5, 6}));
  EXPECT_EQ(set({'W', 'R', 'D', '.', 1, 0, 0, 0, 5, 6}), QXM_OK);
  EXPECT_EQ(prefs(), defaults);
  EXPECT_EQ(set({'R', 'D', 'C', '.', 1, 0, 0, 0, 5, 6}), QXM_OK);
  EXPECT_EQ(setPrefs(f, 0), QXM_OK);
  EXPECT_EQ(prefs(), defaults);
  EXPECT_EQ(fromScript(f, 9), QXM_OK);
  EXPECT_EQ(dialog(f), QXM_OK);

  // The format test: version 300 only, vrsn first, 22 bytes at least; the RIFF size not looked at.
  const Bytes good = OnePage({});
  Bytes v301 = File({Doc()}, 301);
  Bytes noVrsn = good;
  std::memcpy(noVrsn.data() + 12, "vrsx", 4);
  Bytes sized = good;
  sized[4] ^= 0x55;
  const struct {
    Bytes bytes;
    uint16_t want;
  } files[] = {{good, QXM_OK},
               {sized, QXM_OK},
               {v301, QXM_ERR_WRONG_FORMAT},
               {noVrsn, QXM_ERR_WRONG_FORMAT},
               {Bytes(good.begin(), good.begin() + 21), VAULT_ERR_READ}};
  for (const auto& file : files) {
    QxmFileSpec fileRecord{};
    const std::string path = Write("test.cdr", file.bytes);
    std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
    const uint16_t rc = isExpected(f, &fileRecord);
    if (file.want == VAULT_ERR_READ) {
      EXPECT_NE(rc, QXM_OK) << "21 bytes";
    } else {
      EXPECT_EQ(rc, file.want);
    }
  }
  // The import through the entry point answers the error count.
  QxmFileSpec fileRecord{};
  const std::string path = Write("bad.cdr", File({Doc({Chunk::List("junk")})}));
  std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
  ASSERT_EQ(isExpected(f, &fileRecord), QXM_OK);
  Tape tape;
  const QxmTokenSink sink = TapeSink(&tape);
  EXPECT_EQ(importTokens(f, &sink), 1);
  EXPECT_TRUE(tape.tokens.empty());
  EXPECT_EQ(destroy(f), QXM_OK);
}

}  // namespace

// ---- Ellipses, text, bitmaps, fills, outlines and the definitions ----------------------------------

namespace {

// The body's tokens of one object record in a one-page file, from its first begin group on.
std::vector<Token> ObjectTokens(const Tape& tape) {
  const std::vector<Token> body(tape.tokens.begin() + std::min<size_t>(9, tape.tokens.size()), tape.tokens.end());
  return body.size() >= 5 ? std::vector<Token>(body.begin(), body.end() - 5) : body;
}

const Token* Find(const std::vector<Token>& ts, uint16_t token, size_t nth = 0) {
  for (const Token& t : ts) {
    if (t.token == token && nth-- == 0) return &t;
  }
  return nullptr;
}

int32_t Deg(double d) { return static_cast<int32_t>(d * 3.14159265358979323846L / 180 * 65536); }

TEST_F(CdrReadTest, EllipsesAndArcs) {
  const struct {
    const char* what;
    Record r;
    uint16_t shape;     // 340 or 342
    bool filled;
    int32_t start, sweep;
    uint16_t closure;
  } cases[] = {
      {"start = end: a whole turn with closure 1, filled", cdrwrite::Ellipse(400, -200, 300, 300), QXM_TOKEN_ARC, true,
       Deg(30), Deg(360), 1},
      {"start 3600, end 0: the ellipse (start and end differed: no fill)", cdrwrite::Ellipse(400, -200, 3600, 0),
       QXM_TOKEN_ELLIPSE, false, 0, 0, 0},
      {"an open arc loses its fill", cdrwrite::Ellipse(400, -200, 0, 900), QXM_TOKEN_ARC, false, 0, Deg(90), 0},
      {"a closed arc keeps it", cdrwrite::Ellipse(400, -200, 900, 0, 1), QXM_TOKEN_ARC, true, Deg(90), Deg(270), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tape tape;
    ASSERT_EQ(Read(OnePage({Layer({Object(Solid(c.r, Color(), Color::Cmyk(0, 0, 100, 0)))})}), &tape), 0)
        << dxwin::TakeDebugOutput();
    const std::vector<Token> ts = ObjectTokens(tape);
    EXPECT_EQ(Find(ts, QXM_TOKEN_FILL_KIND) != nullptr, c.filled);
    const Token* s = Find(ts, c.shape);
    ASSERT_NE(s, nullptr);
    const auto a = s->As<QxmArc>();
    EXPECT_EQ(V(a.rect.x2), K(400));
    EXPECT_EQ(V(a.rect.y2), K(200));
    if (c.shape == QXM_TOKEN_ARC) {
      EXPECT_NEAR(V(a.start), c.start, 2);
      EXPECT_NEAR(V(a.sweep), c.sweep, 2);
      EXPECT_EQ(V(a.closure), c.closure);
    }
  }
  // A negative width and a positive height: the matrix moves by them, the angles are mirrored
  // (5400 - end, 5400 - start; then 3600 - end, 3600 - start).
  Record m = Solid(cdrwrite::Ellipse(-400, 200, 0, 900), Color(), Color());
  m.transforms = {Transform::Translate(1000, 2000)};
  Tape tape;
  ASSERT_EQ(Read(OnePage({Layer({Object(m)})}), &tape), 0);
  const std::vector<Token> ts = ObjectTokens(tape);
  const auto t = Find(ts, QXM_TOKEN_TRANSFORM)->As<QxmTransform>();
  EXPECT_EQ(V(t.tx), K(600));
  EXPECT_EQ(V(t.ty), K(-2200));
  const auto a = Find(ts, QXM_TOKEN_ARC)->As<QxmArc>();
  EXPECT_EQ(V(a.rect.x2), K(400));
  EXPECT_EQ(V(a.rect.y2), K(200));
  // 0..900 becomes 4500..5400, then -1800..-900, which is 3600 on.
  EXPECT_NEAR(V(a.start), Deg(-180), 2);
  EXPECT_NEAR(V(a.sweep), Deg(90), 2);

  // Under an envelope there is no matrix to move: the corners are ordered and the import goes on.
  int16_t shape[50] = {};
  Record e = Solid(cdrwrite::Ellipse(-400, 200, 0, 0), Color(), Color());
  e.transforms = {Transform::Envelope(shape)};
  Tape enveloped;
  ASSERT_EQ(Read(OnePage({Layer({Object(e), Object(Solid(Rect(10, 10), Color(), Color()))})}), &enveloped), 0)
      << dxwin::TakeDebugOutput();
  const Token* arc = Find(enveloped.tokens, QXM_TOKEN_ARC);
  ASSERT_NE(arc, nullptr);
  const auto placed = arc->As<QxmArc>();
  EXPECT_EQ((std::vector<int32_t>{placed.rect.x1, placed.rect.y1, placed.rect.x2, placed.rect.y2}),
            (std::vector<int32_t>{K(-400), K(-200), 0, 0}))
      << "the corners (0, 0) and (-400, 200) ordered";
  EXPECT_NE(Find(enveloped.tokens, QXM_TOKEN_RECTANGLE, 1), nullptr) << "the rest of the file";
  bool envelope = false;
  for (const Token& t : enveloped.tokens) {
    envelope |= t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().kind == QXM_GROUP_08040300;
  }
  EXPECT_TRUE(envelope);
}

TEST_F(CdrReadTest, FontsStylesAndText) {
  const Chunk fonts = Fonts({{3, "Avalon"}, {7, "Toulouse"}, {3, "Again"}});
  const Chunk styles = Styles({{3, 240, 0x10}, {7, 100, 0x20}, {0, 0, 0, true}, {0, 50, 0x4C}, {7, 10, 0x60}});
  const int16_t spacing[3] = {120, 80, 150};
  const Record text = Solid(Text({{'H'}, {'i'}, {'!', 1}, {'?', 1}, {'.'}}, 0, spacing, 3), Color(), Color());
  Tape tape;
  ASSERT_EQ(Read(OnePage({Layer({Object(text)})}, {fonts, styles}), &tape), 0) << dxwin::TakeDebugOutput();
  std::vector<uint32_t> fontIds, styleIds, bits;
  for (size_t i = 0; i < tape.tokens.size(); ++i) {
    const Token& t = tape.tokens[i];
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().kind == QXM_GROUP_FONT) fontIds.push_back(V(t.As<QxmGroupHead>().id));
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().kind == QXM_GROUP_STYLE) styleIds.push_back(t.As<QxmGroupHead>().id & 0xFFFF);
    if (t.token == QXM_TOKEN_295) bits.push_back(t.Value() & 0xFFFF);
  }
  EXPECT_EQ(fontIds, (std::vector<uint32_t>{3 + 0x46540000u, 7 + 0x46540000u})) << "a repeated id is defined once";
  EXPECT_EQ(styleIds, (std::vector<uint32_t>{0, 1, 3, 4})) << "the empty style is passed over";
  EXPECT_EQ(bits, (std::vector<uint32_t>{3, 2, 0x601, 3})) << "bit 4: 3; bit 5: 2, bit 6: 1; bit 2: 0x400, bit 3: 0x200";
  const Token* name = Find(tape.tokens, QXM_TOKEN_NAME);
  EXPECT_EQ(std::string(name->bytes.begin() + 2, name->bytes.begin() + 8), "Avalon");
  EXPECT_EQ(Find(tape.tokens, QXM_TOKEN_FONT_SIZE)->Value(), static_cast<uint32_t>(K(240)));
  int fontIdTokens = 0;
  for (const Token& t : tape.tokens) fontIdTokens += t.token == QXM_TOKEN_FONT_ID;
  EXPECT_EQ(fontIdTokens, 3) << "not for font id 0";

  // The text: its group, the paragraph values, then a 292 whenever the style changes.
  const Token* g = nullptr;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().kind == QXM_GROUP_TEXT) g = &t;
  }
  ASSERT_NE(g, nullptr);
  std::vector<uint16_t> after;
  std::vector<uint32_t> values;
  std::string chars;
  for (const Token* t = g + 1; t < tape.tokens.data() + tape.tokens.size() && t->token != QXM_TOKEN_END_GROUP; ++t) {
    after.push_back(t->token);
    if (t->token == QXM_TOKEN_292) values.push_back(t->Value() & 0xFFFF);
    if (t->token == QXM_TOKEN_TEXT_CHARS) chars += static_cast<char>(t->bytes[2]);
  }
  const auto paragraph = std::find(after.begin(), after.end(), QXM_TOKEN_315);
  ASSERT_LE(paragraph + 10, after.end());
  EXPECT_EQ(std::vector<uint16_t>(paragraph, paragraph + 10),
            (std::vector<uint16_t>{315, 350, 298, 321, 322, 297, 319, 320, 317, 318}));
  EXPECT_EQ(values, (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(chars, "Hi!?.");
  EXPECT_EQ(Find(tape.tokens, QXM_TOKEN_315)->Value() & 0xFFFF, 1u) << "alignment 3: right";
  EXPECT_EQ(Find(tape.tokens, QXM_TOKEN_298)->Value(), 120u * 65536 / 100);
  EXPECT_EQ(Find(tape.tokens, QXM_TOKEN_317)->Value(), 150u * 65536 / 100);
}

TEST_F(CdrReadTest, BitmapDefinitionsAndObjects) {
  const std::vector<uint8_t> two{0, 0, 255, 0, 255, 200, 100, 0};  // entry 0 red, entry 1 (100, 200, 255)
  std::vector<uint8_t> sixteen(64, 0);
  sixteen[4 * 2 + 1] = 50;  // entry 2 green 50
  const Chunk bitmaps = Bitmaps({Bitmap(1, 4, 2, 4, sixteen, {{0x12, 0x34}, {0x56, 0x78}}),
                                 Bitmap(2, 9, 1, 1, two, {{0xA5, 0x80}}),
                                 Bitmap(3, 2, 1, 8, std::vector<uint8_t>(12, 7), {{1, 2}}),
                                 Bitmap(4, 2, 2, 8, two, {{1, 0}, {0, 1}}, 1),
                                 Bitmap(5, 1, 1, 24, {}, {{1, 2, 3}})});
  const Record object = BitmapObject(300, 200, 1);
  Tape tape;
  ASSERT_EQ(Read(OnePage({Layer({Object(Solid(object, Color(), Color()))})}, {bitmaps}), &tape), 0)
      << dxwin::TakeDebugOutput();
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint32_t> images;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_IMAGE_DATA) rows.push_back(std::vector<uint8_t>(t.bytes.begin() + 2, t.bytes.end()));
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().kind == QXM_GROUP_IMAGE) images.push_back(V(t.As<QxmGroupHead>().id));
  }
  EXPECT_EQ(images, (std::vector<uint32_t>{0x424D0001, 0x424D0002, 0x424D0003, 0x424D0005, 0}))
      << "the compressed one posts nothing; the object's image group has no id";
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<uint8_t>{1, 2, 3, 4})) << "4 bits: the high nibble first";
  EXPECT_EQ(rows[1], (std::vector<uint8_t>{5, 6, 7, 8}));
  EXPECT_EQ(rows[2], (std::vector<uint8_t>{0xA5, 0x80, 0, 0})) << "1 bit: the stored row";
  const auto h4 = Find(tape.tokens, QXM_TOKEN_IMAGE, 0)->As<QxmImageHeader>();
  EXPECT_EQ(V(h4.colorModel), 0x120E);
  EXPECT_EQ(V(h4.bitsPerPixel), 8);
  EXPECT_EQ(V(h4.rowWidth), 4);
  EXPECT_EQ(V(h4.resolutionH), static_cast<uint32_t>(11811 / 1000.0L * 25.4L * 65536));
  const auto h1 = Find(tape.tokens, QXM_TOKEN_IMAGE, 1)->As<QxmImageHeader>();
  EXPECT_EQ(V(h1.colorModel), 0);
  EXPECT_EQ(V(h1.bitsPerPixel), 1);
  EXPECT_EQ(V(h1.rowWidth), 32);
  const auto h24 = Find(tape.tokens, QXM_TOKEN_IMAGE, 3)->As<QxmImageHeader>();
  EXPECT_EQ(V(h24.bitsPerPixel), 32);
  EXPECT_EQ(V(h24.colorModel), QXM_COLOR_RGB);
  // 1 bit: palette entry 1 as the colour, entry 0 as the second, then 286.
  const auto fg = Find(tape.tokens, QXM_TOKEN_FILL_COLOR)->As<QxmColor>();
  const auto bg = Find(tape.tokens, QXM_TOKEN_FILL_COLOR2)->As<QxmColor>();
  EXPECT_EQ((std::vector<uint16_t>{fg.component[0], fg.component[1], fg.component[2]}),
            (std::vector<uint16_t>{100 * 257, 200 * 257, 255 * 257}));
  EXPECT_EQ(V(bg.component[0]), 255 * 257);
  EXPECT_EQ(Find(tape.tokens, QXM_TOKEN_286)->Value() & 0xFFFF, 1u);
  // 4 bits: sixteen entries {0, r, g, b}; 8 bits: the colours used.
  const Token* p16 = Find(tape.tokens, QXM_TOKEN_IMAGE_PALETTE, 0);
  EXPECT_EQ(p16->As<uint16_t>(), 16);
  EXPECT_EQ(p16->bytes[8 + 4 * 2 + 2], 50);
  EXPECT_EQ(Find(tape.tokens, QXM_TOKEN_IMAGE_PALETTE, 1)->As<uint16_t>(), 3);
  // The object: no outline or fill, the image group flipped over its height, the frame, the id.
  std::vector<uint16_t> tail;
  const Token* image = nullptr;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().kind == QXM_GROUP_IMAGE && t.As<QxmGroupHead>().id == 0) image = &t;
  }
  ASSERT_NE(image, nullptr);
  for (const Token* t = image; t->token != QXM_TOKEN_END_GROUP; ++t) tail.push_back(t->token);
  EXPECT_EQ(tail, (std::vector<uint16_t>{256, 334, 339, 336}));
  EXPECT_EQ(V((image + 1)->As<QxmTransform>().d), -65536);
  EXPECT_EQ(V((image + 1)->As<QxmTransform>().ty), K(-200));
  EXPECT_EQ((image + 3)->Value(), 0x424D0001u);
  EXPECT_EQ(V((image - 2)->As<QxmGroupHead>().kind), QXM_GROUP_GRAPHIC) << "the object's own group";
  EXPECT_EQ(Find(tape.tokens, QXM_TOKEN_LINE_WIDTH), nullptr);

  // A bitmap whose rows pass its chunk is a Structure error of bmpt.
  Tape broken;
  Chunk bad = Bitmap(9, 64, 64, 8, two, {{1}});
  EXPECT_EQ(Read(OnePage({}, {Bitmaps({bad})}), &broken), 1);
  const std::string out = dxwin::TakeDebugOutput();
  EXPECT_EQ(out.substr(0, out.find('\t')), "Structure error #1105");
}

TEST_F(CdrReadTest, GradientAndPatternFills) {
  auto fillTokens = [&](Fill f) {
    Record r = Solid(Rect(100, 100), Color(), Color());
    r.fill = f;
    Tape tape;
    EXPECT_EQ(Read(OnePage({Layer({Object(r)})}), &tape), 0) << dxwin::TakeDebugOutput();
    return ObjectTokens(tape);
  };
  const Color a = Color::Cmyk(100, 0, 0, 0), b = Color::Cmyk(0, 0, 100, 0);
  const std::vector<Token> linear = fillTokens(Fill::Linear(300, a, b, 20));
  const Token* stops = Find(linear, QXM_TOKEN_GRADIENT_STOPS);
  ASSERT_NE(stops, nullptr);
  ASSERT_EQ(stops->bytes.size(), 92u);
  EXPECT_EQ(stops->As<uint16_t>(), 3);
  const auto s0 = stops->As<QxmGradientStop>(2), s1 = stops->As<QxmGradientStop>(32), s2 = stops->As<QxmGradientStop>(62);
  const uint16_t p = 20 * 65535 / 100;
  EXPECT_EQ((std::vector<uint16_t>{s0.position, s1.position, s2.position}),
            (std::vector<uint16_t>{p, static_cast<uint16_t>(65535 - 2 * p), p}));
  EXPECT_EQ(V(s0.start.component[0]), 65535);
  EXPECT_EQ(V(s0.end.component[0]), 65535);
  EXPECT_EQ(V(s1.end.component[2]), 65535);
  EXPECT_EQ(V(s2.start.component[2]), 65535);
  EXPECT_EQ(Find(linear, QXM_TOKEN_FILL_KIND)->Value() & 0xFFFF, QXM_FILL_LINEAR);
  EXPECT_EQ(Find(linear, QXM_TOKEN_337)->Value(), 0x05020000u);
  // 30 degrees: theta = 60 degrees.
  const auto g = Find(linear, QXM_TOKEN_FILL_GEOMETRY)->As<QxmFillGeometry>();
  EXPECT_NEAR(V(g.x), 65536 * std::sin(M_PI / 3), 1);
  EXPECT_NEAR(V(g.y), -65536 * std::cos(M_PI / 3), 1);
  // The pad is taken as 0 to 50: above, the middle stop's share would wrap.
  const std::vector<Token> padded = fillTokens(Fill::Linear(0, a, b, 80));
  EXPECT_EQ(V(Find(padded, QXM_TOKEN_GRADIENT_STOPS)->As<QxmGradientStop>(32).position), 65535 - 2 * (50 * 65535 / 100));

  const std::vector<Token> radial = fillTokens(Fill::Radial(0, a, b, 0, 20, -30));
  EXPECT_EQ(Find(radial, QXM_TOKEN_FILL_KIND)->Value() & 0xFFFF, QXM_FILL_RADIAL);
  const auto r = Find(radial, QXM_TOKEN_FILL_GEOMETRY)->As<QxmFillGeometry>();
  EXPECT_EQ(V(r.x), 70 * 65536 / 100);
  EXPECT_EQ(V(r.y), 80 * 65536 / 100);

  const std::vector<Token> pattern = fillTokens(Fill::Pattern(9, 100, 50));
  std::vector<uint16_t> numbers = Numbers(pattern);
  const size_t at = std::find(numbers.begin(), numbers.end(), QXM_TOKEN_FILL_KIND) - numbers.begin();
  ASSERT_LT(at, numbers.size());
  EXPECT_EQ(std::vector<uint16_t>(numbers.begin() + at, numbers.begin() + at + 9),
            (std::vector<uint16_t>{282, 287, 289, 288, 256, 334, 336, 257, 339}));
  EXPECT_EQ(pattern[at + 3].Value(), 9 + 0x54460000u);
  EXPECT_EQ(V(pattern[at + 4].As<QxmGroupHead>().extra), 0x0310);
  EXPECT_EQ(V(pattern[at + 5].As<QxmTransform>().a), static_cast<int32_t>(100 * 65.536));
  EXPECT_EQ(pattern[at + 2].As<int32_t>(4), K(50));
}

TEST_F(CdrReadTest, VectorPatternDefinitions) {
  const int16_t box[4] = {0, 200, 100, 0}, flat[4] = {0, 0, 100, 0};
  const Chunk vect = Vectors({VectorPattern(5, box, {Object(Solid(Rect(10, 10), Color(), Color())),
                                                     Object(Solid(Rect(20, 20), Color(), Color()))}),
                              VectorPattern(6, flat, {Object(Solid(Rect(30, 30), Color(), Color()))})});
  Tape tape;
  ASSERT_EQ(Read(OnePage({}, {vect}), &tape), 0) << dxwin::TakeDebugOutput();
  std::vector<uint32_t> ids;
  std::vector<int32_t> widths;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().id) ids.push_back(V(t.As<QxmGroupHead>().id));
    if (t.token == QXM_TOKEN_RECTANGLE && t.As<QxmRect>().x2 < K(100)) widths.push_back(V(t.As<QxmRect>().x2));
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x51584D31, 5 + 0x54460000u})) << "a box of no height defines nothing";
  EXPECT_EQ(widths, (std::vector<int32_t>{K(20), K(10)})) << "children in reverse order";
  const Token* t = Find(tape.tokens, QXM_TOKEN_TRANSFORM);
  EXPECT_EQ(V(t->As<QxmTransform>().a), 655360);
  EXPECT_EQ(V(t->As<QxmTransform>().d), 327680);
}

TEST_F(CdrReadTest, DashesAndArrowheads) {
  const Chunk arrows = Arrows({{77, 1500, {{0, 0, 0}, {-200, 100, 0x40}, {-200, -100, 0x48}}},
                               {88, 600, {{0, 0, 0}, {-100, 0, 0x40}}}});
  Record r = Solid(Curve({{0, 0, 0}, {1000, 0, 0x40}}), Color(), Color(), 20);
  r.outline.flags = 2;
  r.outline.dashes = {1, 2, 3, 4, 5};
  r.outline.startArrow = 88;
  r.outline.endArrow = 77;
  Record eleven = r;
  eleven.outline.dashes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  eleven.outline.startArrow = 0;
  eleven.outline.endArrow = 99;
  Tape tape;
  ASSERT_EQ(Read(OnePage({Layer({Object(eleven), Object(r)})}, {arrows}), &tape), 0) << dxwin::TakeDebugOutput();
  std::vector<std::vector<int32_t>> dashes;
  std::vector<QxmLineEnd> ends;
  std::vector<QxmGroupHead> definitions;
  for (const Token& t : tape.tokens) {
    if (t.token == QXM_TOKEN_DASH_PATTERN) {
      std::vector<int32_t> d{t.As<uint16_t>()};
      for (int i = 0; i < 10; ++i) d.push_back(t.As<int32_t>(2 + 4 * i));
      dashes.push_back(d);
    }
    if (t.token == QXM_TOKEN_LINE_END) ends.push_back(t.As<QxmLineEnd>());
    if (t.token == QXM_TOKEN_BEGIN_GROUP && t.As<QxmGroupHead>().id >> 16 == 0x4148) definitions.push_back(t.As<QxmGroupHead>());
  }
  const int32_t w = K(20);
  ASSERT_EQ(dashes.size(), 2u);
  EXPECT_EQ(dashes[0], (std::vector<int32_t>{5, w, 2 * w, 3 * w, 4 * w, 5 * w, 0, 0, 0, 0, 0}));
  EXPECT_EQ(dashes[1], (std::vector<int32_t>{10, w, 2 * w, 3 * w, 4 * w, 5 * w, 6 * w, 7 * w, 8 * w, 9 * w, 10 * w}))
      << "eleven dashes: the first ten";
  ASSERT_EQ(ends.size(), 2u) << "the ids 0 and 99 find no arrow";
  EXPECT_EQ(V(ends[0].id), 2 + 0x41480000u);
  EXPECT_EQ(V(ends[0].end), 0);
  EXPECT_EQ(V(ends[0].size), 1 * 65536) << "600 x 2 / 1000";
  EXPECT_EQ(V(ends[1].id), 1 + 0x41480000u);
  EXPECT_EQ(V(ends[1].end), 1);
  EXPECT_EQ(V(ends[1].size), 3 * 65536);
  EXPECT_EQ(V(ends[1].turn), 1);
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(V(definitions[0].id), 1 + 0x41480000u);
  EXPECT_EQ(V(definitions[0].extra), 0x0200);
  // The definitions' curves under the mirrored 1/36 matrix, no attributes.
  const Token* t = Find(tape.tokens, QXM_TOKEN_TRANSFORM);
  EXPECT_EQ(V(t->As<QxmTransform>().a), -1820);
  EXPECT_EQ(V(t->As<QxmTransform>().d), 1820);
  EXPECT_EQ(Numbers(std::vector<Token>(t + 1, t + 3)), (std::vector<uint16_t>{QXM_TOKEN_BEZIER, QXM_TOKEN_END_GROUP}));

  // More arrows than the table holds: a Contents error of this filter's own.
  std::vector<Arrow> many(256, Arrow{1, 100, {{0, 0, 0x40}}});
  for (size_t i = 0; i < many.size(); ++i) many[i].id = static_cast<uint32_t>(i + 1);
  Tape full;
  EXPECT_EQ(Read(OnePage({}, {Arrows(many)}), &full), 1);
  const std::string out = dxwin::TakeDebugOutput();
  EXPECT_EQ(out.substr(0, out.find('\t')), "Contents error #1119");
}

}  // namespace

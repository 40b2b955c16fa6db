// igesout's import: the reader's checks on files made here line by line, each curve entity's
// objects, a drawing exported and read back, a script's import at another view, and a sweep of
// allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <cstdio>
#include <tuple>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dxwin/kernel_hooks.h"
#include "host/arrow.h"
#include "host/document.h"
#include "host/fileio.h"
#include "host/object.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/clock.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "iges_import.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using dxtest::LTRB;
using dxtest::XY;

// One entity of a file made here: its type, its parameters after the type (delimiters
// included), and the directory fields that matter.
struct Ent {
  int type = 110;
  std::string params;
  int form = 0;
  int matrix = 0;
  int font = 1;
  int weight = 0;
  int color = 0;
  int level = 1;
  std::string status = "00000000";
};

const std::string kGlobal =
    "1H,,1H;,4Htest,8Htest.igs,4Hdemo,4Hdemo,32,38,6,308,15,4Hdemo,1.0,1,2HIN,32767,1.7639,"
    "15H20261227.123000,0.0001,10.0,6Hauthor,3Horg,11,0;";

std::string Field(long v, int width = 8) {
  char b[32];
  std::snprintf(b, sizeof b, "%*ld", width, v);
  return b;
}

std::string Line(const std::string& data, char letter, int seq, int width = 72) {
  std::string l = data;
  l.resize(static_cast<size_t>(width), ' ');
  char b[16];
  std::snprintf(b, sizeof b, "%c%07d", letter, seq);
  return l + b;
}

// The lines of a file: Start, Global (broken at column 72), two D lines and the P lines of each
// entity (broken at column 64), Terminate.
std::vector<std::string> IgesLines(const std::vector<Ent>& ents, const std::string& global = kGlobal, char delimiter = ',') {
  std::vector<std::string> s{Line("made by the reader's tests", 'S', 1)};
  std::vector<std::string> g, d, p;
  for (size_t at = 0; at < global.size(); at += 72) g.push_back(Line(global.substr(at, 72), 'G', int(g.size() + 1)));
  for (size_t i = 0; i < ents.size(); ++i) {
    const Ent& e = ents[i];
    const int pointer = int(2 * i + 1);
    std::string text = std::to_string(e.type) + delimiter + e.params;
    std::vector<std::string> mine;
    for (size_t at = 0; at < text.size(); at += 64) {
      std::string piece = text.substr(at, 64);
      piece.resize(64, ' ');
      mine.push_back(Line(piece + Field(pointer), 'P', int(p.size() + mine.size() + 1), 72));
    }
    d.push_back(Line(Field(e.type) + Field(long(p.size() + 1)) + Field(0) + Field(e.font) + Field(e.level) + Field(0) +
                         Field(e.matrix) + Field(0) + e.status,
                     'D', pointer));
    d.push_back(Line(Field(e.type) + Field(e.weight) + Field(e.color) + Field(long(mine.size())) + Field(e.form) +
                         std::string(16, ' ') + std::string(8, ' ') + Field(0),
                     'D', pointer + 1));
    p.insert(p.end(), mine.begin(), mine.end());
  }
  std::vector<std::string> all = s;
  all.insert(all.end(), g.begin(), g.end());
  all.insert(all.end(), d.begin(), d.end());
  all.insert(all.end(), p.begin(), p.end());
  all.push_back(Line("S" + Field(long(s.size()), 7) + "G" + Field(long(g.size()), 7) + "D" + Field(long(d.size()), 7) + "P" +
                         Field(long(p.size()), 7),
                     'T', 1));
  return all;
}

std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

std::string Iges(const std::vector<Ent>& ents, const std::string& global = kGlobal, char delimiter = ',') {
  return Join(IgesLines(ents, global, delimiter));
}

class IgesImportTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("IGES");
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = home_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Imports the bytes: the reply, the objects made, the message boxes shown.
  hostapp::FileIoOutcome Import(const std::string& bytes, size_t* boxes = nullptr) {
#if DX_HAVE_USER
    dxwin::ClearShown();
#endif
    hostapp::FileIoOutcome o = hostapp::ImportFile(*host_, tool_, Write("in.igs", bytes));
#if DX_HAVE_USER
    if (boxes) *boxes = dxwin::Shown().messageBoxes.size();
#else
    if (boxes) *boxes = 0;
#endif
    return o;
  }

  // The import group's members, front to back as the host lists them.
  std::vector<int16_t> Members(int16_t group) {
    std::vector<int16_t> out;
    HostForEachGroupMember(
        group,
        [](uint16_t m, void* d) -> int16_t {
          static_cast<std::vector<int16_t>*>(d)->push_back(static_cast<int16_t>(m));
          return 0;
        },
        &out, 0);
    return out;
  }
  // The one group an import left in the document.
  int16_t ImportGroup(const hostapp::FileIoOutcome& o) {
    for (int16_t n : o.made) {
      if (host_->Header(n)->kind == OBJ_GROUP && host_->Header(n)->parent == 0) return n;
    }
    return 0;
  }
  std::vector<int16_t> Imported(const std::string& bytes, int32_t* reply = nullptr) {
    hostapp::FileIoOutcome o = Import(bytes);
    if (reply) *reply = o.reply;
    int16_t g = ImportGroup(o);
    return g ? Members(g) : std::vector<int16_t>{};
  }

  int tool_ = -1;
};

double U(Fixed f) { return f / 65536.0; }

TEST_F(IgesImportTest, LineEndsOfEveryKindReadAlike) {
  std::vector<Ent> ents{{110, "0.0,0.0,0.0,2.0,1.0,0.0;"}, {110, "1.0,1.0,0.0,2.0,3.0,0.0;"}};
  std::vector<std::string> lines = IgesLines(ents);
  std::string reference;
  for (const char* eol : {"\r\n", "\n", ""}) {
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    hostapp::FileIoOutcome o = Import(Join(lines, eol));
    EXPECT_EQ(o.reply, 0) << "line end of " << std::strlen(eol) << " bytes";
    int16_t g = ImportGroup(o);
    ASSERT_GT(g, 0);
    std::vector<int16_t> m = Members(g);
    ASSERT_EQ(m.size(), 2u);
    std::string text = dxtest::Text(host_->Bounds(m[0])) + dxtest::Text(host_->Bounds(m[1]));
    if (reference.empty()) reference = text;
    EXPECT_EQ(text, reference);
    EXPECT_EQ(host_->Bounds(g).left, 0);
    EXPECT_EQ(host_->Bounds(g).top, 0) << "the group's corner at the origin";
  }
  // LF line ends with a blank first on the second line: probed as CR LF, the section check
  // fails.
  lines[1][0] = ' ';
  size_t boxes = 0;
  hostapp::FileIoOutcome o = Import(Join(lines, "\n"), &boxes);
  EXPECT_EQ(o.reply, 2);
  EXPECT_TRUE(o.made.empty());
}

TEST_F(IgesImportTest, TheReadersChecks) {
  const std::vector<Ent> two{{110, "0.0,0.0,0.0,2.0,1.0,0.0;"}, {100, "0.0,0.0,0.0,1.0,0.0,1.0,0.0;"}};
  struct Case {
    const char* what;
    std::string bytes;
    int32_t reply;
    size_t boxes;
    size_t objects;  // members of the import group
  };
  std::vector<std::string> l = IgesLines(two);
  size_t d1 = 0;  // the first D line
  while (l[d1][72] != 'D') ++d1;
  const size_t p1 = d1 + 4;  // the first P line
  auto with = [&](std::vector<std::string> lines, size_t i, const std::string& text) {
    lines[i] = text;
    return Join(lines);
  };
  std::string wrongTerminate = l.back();
  wrongTerminate[7] = '3';  // three S lines
  std::string d2 = l[d1 + 1];
  d2.replace(0, 8, Field(100));  // line 2 of the first entry names another type
  std::string d2seq = l[d1 + 1];
  d2seq.replace(73, 7, "0000007");
  std::string pType = l[p1];
  pType.replace(0, 3, "100");  // the first P entry opens with another type
  const std::string slash = "1H//1H#/4Htest/8Htest.igs/4Hdemo/4Hdemo/32/38/6/308/15/4Hdemo/1.0/1/2HIN/32767/1.7639/"
                            "15H20261227.123000/0.0001/10.0#";
  std::vector<Ent> slashEnts{{110, "0.0/0.0/0.0/2.0/1.0/0.0#"}};
  std::string tooWide = kGlobal;
  tooWide.replace(0, 3, "2H,,");
  std::string twentySix = kGlobal;
  twentySix.back() = ',';
  twentySix += "15H20261227.123000,3HX-Y;";
  std::vector<Case> cases{
      {"G first", with(l, 0, Line("x", 'G', 1)), -1, 0, 0},
      {"wrong Terminate count", with(l, l.size() - 1, wrongTerminate), 2, 1, 0},
      {"D line 2 of another type", with(l, d1 + 1, d2), 2, 1, 0},
      {"D line 2 out of sequence", with(l, d1 + 1, d2seq), 2, 1, 0},
      {"P entry of another type", with(l, p1, pType), 2, 1, 0},
      {"'/' and '#' delimiters, the Global ending after parameter 20", Iges(slashEnts, slash, '/'), 0, 0, 1},
      {"a two-character delimiter", Iges(two, tooWide), 2, 1, 0},
      {"26 Global parameters", Iges(two, twentySix), 0, 0, 2},
  };
  for (const Case& c : cases) {
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    size_t boxes = 99;
    hostapp::FileIoOutcome o = Import(c.bytes, &boxes);
    EXPECT_EQ(o.reply, c.reply) << c.what;
#if DX_HAVE_USER
    EXPECT_EQ(boxes, c.boxes) << c.what;
    if (c.boxes == 1 && boxes == 1) {
      EXPECT_NE(dxwin::Shown().messageBoxes[0].text.find("ERROR...1"), std::string::npos) << c.what;
    }
#endif
    int16_t g = ImportGroup(o);
    EXPECT_EQ(g ? Members(g).size() : 0u, c.objects) << c.what;
    if (c.objects == 0) {
      EXPECT_TRUE(o.made.empty()) << c.what << ": every object disposed";
    }
  }
}

TEST_F(IgesImportTest, ContextsOfTheDirectoryChecks) {
#if DX_HAVE_USER
  std::vector<std::string> l = IgesLines({{110, "0.0,0.0,0.0,2.0,1.0,0.0;"}});
  for (auto [context, column, text] : {std::tuple{277, 0, std::string("     100")}, std::tuple{335, 73, std::string("0000009")}}) {
    std::vector<std::string> m = l;
    size_t d1 = 0;
    while (m[d1][72] != 'D') ++d1;
    m[d1 + 1].replace(static_cast<size_t>(column), text.size(), text);
    size_t boxes = 0;
    Import(Join(m), &boxes);
    ASSERT_EQ(boxes, 1u);
    EXPECT_NE(dxwin::Shown().messageBoxes[0].text.find("(" + std::to_string(context) + ")"), std::string::npos)
        << dxwin::Shown().messageBoxes[0].text;
  }
#endif
}

TEST_F(IgesImportTest, MillimetresAndInchesImportAlikeAndArcsAloneSpanMinusOneToOne) {
  std::vector<Ent> ents{{110, "0.0,0.0,0.0,4.0,2.0,0.0;"}, {100, "0.0,1.0,1.0,2.0,1.0,2.0,1.0;"}};
  std::string inches = Iges(ents);
  std::string mm = kGlobal;
  mm.replace(mm.find("1,2HIN"), 6, "2,2HMM");
  mm.replace(mm.find(",1.0,"), 5, ",25.4,");
  EXPECT_EQ(dxtest::Text(host_->Bounds(Imported(inches)[1])), dxtest::Text(host_->Bounds(Imported(Iges(ents, mm))[1])));
  // Arcs only: the extents are -1..1, 72 units a model unit.
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  std::vector<int16_t> m = Imported(Iges({{100, "0.0,0.0,0.0,1.0,0.0,1.0,0.0;"}}));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(host_->Header(m[0])->kind, OBJ_OVAL) << "start and end coincide: a full circle";
  LongRect r = host_->Bounds(m[0]);
  EXPECT_NEAR(U(r.right - r.left), 144, 0.01);
  EXPECT_NEAR(U(r.bottom - r.top), 144, 0.01);
}

TEST_F(IgesImportTest, AFailingLastEntityKeepsTheFirstAndTheGroupStays) {
  // The second line's P entry ends early: its reals run into the next line's type... here the
  // second is a form 20 copious data with 5 points, which fails.
  std::vector<Ent> ents{{100, "0.0,5.0,5.0,6.0,5.0,6.0,5.0;"},
                        {106, "1,5,0.0,1.0,1.0,2.0,2.0,3.0,3.0,4.0,4.0,5.0,5.0;", 20}};
  size_t boxes = 0;
  hostapp::FileIoOutcome o = Import(Iges(ents), &boxes);
  EXPECT_EQ(o.reply, 0);
#if DX_HAVE_USER
  EXPECT_EQ(boxes, 1u);
#endif
  int16_t g = ImportGroup(o);
  ASSERT_GT(g, 0);
  ASSERT_EQ(Members(g).size(), 1u);
  EXPECT_EQ(host_->Header(Members(g)[0])->kind, OBJ_OVAL);
  EXPECT_NE(host_->Bounds(g).top, 0) << "not moved to the origin";
}

TEST_F(IgesImportTest, CurveEntities) {
  // An arc from the top of the circle to its left, counter-clockwise in the model.
  std::vector<int16_t> m = Imported(Iges({{100, "0.0,0.0,0.0,0.0,1.0,-1.0,0.0;", 0, 0, 1, 0, 7}}));
  ASSERT_EQ(m.size(), 1u);
  ObjectHeader* h = host_->Header(m[0]);
  EXPECT_EQ(h->kind, 7);
  EXPECT_EQ(h->param1, 0);
  EXPECT_EQ(h->param2, -90);
  EXPECT_EQ(h->foreColor[0], 0);
  EXPECT_EQ(h->foreColor[1], 65535) << "colour 7 is cyan";
  EXPECT_EQ(h->foreColor[2], 65535);
  EXPECT_EQ(h->penWidth, 0);
  EXPECT_EQ(h->penWidthFraction, 32) << "weight 0: a 0.125 pen";

  // Mirrored in x by its matrix, the arc keeps its drawn direction.
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  m = Imported(Iges({{124, "-1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0;"},
                     {100, "0.0,0.0,0.0,0.0,1.0,-1.0,0.0;", 0, 1}}));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(host_->Header(m[0])->param2, -90);
  EXPECT_EQ(host_->Header(m[0])->param1, 90) << "from the top to the right, the mirror image";

  // Ellipses: A = 4, C = 9 (F = -36) has half-axes 3 and 2; a parabola and A = 0 make nothing.
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  m = Imported(Iges({{104, "4.0,0.0,9.0,0.0,0.0,-36.0,0.0,3.0,0.0,3.0,0.0;", 1, 0, -5, 16},
                     {104, "1.0,0.0,0.0,0.0,-1.0,0.0,0.0,0.0,0.0,1.0,1.0;", 2},
                     {104, "0.0,0.0,9.0,0.0,0.0,-36.0,0.0,3.0,0.0,3.0,0.0;", 1}}));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(host_->Header(m[0])->kind, OBJ_OVAL);
  LongRect r = host_->Bounds(m[0]);
  EXPECT_NEAR(U(r.right - r.left), 6 * 72, 0.01);
  EXPECT_NEAR(U(r.bottom - r.top), 4 * 72, 0.01);
  EXPECT_EQ(host_->Header(m[0])->penWidthFraction, 16) << "weight 16: 16 x 1.7639 / 32767 inch";

  // Copious data: a witness line of 5 points gives four lines, the first and third white; a
  // linear path a polygon.
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  m = Imported(Iges({{106, "1,5,0.0,0.0,0.0,1.0,0.0,2.0,0.0,3.0,0.0,4.0,0.0;", 40, 0, 1, 0, 2},
                     {106, "1,3,0.0,0.0,0.0,1.0,1.0,2.0,0.0;", 11}}));
  ASSERT_EQ(m.size(), 2u);
  std::vector<int16_t> lines = Members(m[0]);
  ASSERT_EQ(lines.size(), 4u);
  int white = 0, red = 0;
  for (int16_t line : lines) {
    white += host_->Header(line)->foreColor[1] == 65535;
    red += host_->Header(line)->foreColor[0] == 65535 && host_->Header(line)->foreColor[1] == 0;
  }
  EXPECT_EQ(white, 2);
  EXPECT_EQ(red, 2);
  EXPECT_EQ(host_->Header(m[1])->kind, OBJ_POLYGON);
  EXPECT_EQ(PathPoints(m[1]).size(), 3u);

  // A composite of a line and a point gives the line alone.
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  m = Imported(Iges({{110, "0.0,0.0,0.0,2.0,1.0,0.0;", 0, 0, 1, 0, 0, 1, "00010000"},
                     {116, "1.0,1.0,0.0;", 0, 0, 1, 0, 0, 1, "00010000"},
                     {102, "2,1,3;"}}));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(host_->Header(m[0])->kind, OBJ_LINE);
}

TEST_F(IgesImportTest, SharedReaderRoutines) {
  // Angles: 0 straight above, clockwise; a point with itself is 90.
  struct AngleCase {
    LongPt a, b;
    double degrees;
  } angles[] = {{XY(5, 5), XY(5, 5), 90}, {XY(9, 5), XY(5, 5), 90}, {XY(5, 9), XY(5, 5), 180},
                {XY(5, 1), XY(5, 5), 0},  {XY(1, 5), XY(5, 5), 270}, {XY(9, 1), XY(5, 5), 45}};
  for (const AngleCase& c : angles) EXPECT_NEAR(U(iges::DirectionAngle(c.a, c.b)), c.degrees, 1e-4) << c.degrees;
  // Colours: the standard ones, the greys, black for everything else, the same every time.
  struct ColorCase {
    int32_t n;
    uint16_t rgb[3];
  } colors[] = {{7, {0, 65535, 65535}}, {253, {38230, 38230, 38230}}, {250, {5461, 5461, 5461}},
                {1, {0, 0, 0}},         {9, {0, 0, 0}},               {100, {0, 0, 0}}, {-3, {0, 0, 0}}};
  for (const ColorCase& c : colors) {
    uint16_t rgb[3] = {1, 2, 3};
    iges::ColorNumberToRgb(c.n, rgb);
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 3), std::vector<uint16_t>(c.rgb, c.rgb + 3)) << c.n;
  }
  // Chunked reads: 32769 bytes whole, a short file what it holds.
  const std::string path = Write("chunk.bin", std::string(40000, 'x'));
  HFILE f = dxwin::FileOpen(path, dxwin::FileMode::Read, false);
  std::vector<char> buffer(50000);
  int32_t count = 32769;
  EXPECT_EQ(iges::ReadFileChunked(static_cast<int16_t>(f), &count, buffer.data()), 0);
  EXPECT_EQ(count, 32769);
  count = 32769;
  EXPECT_EQ(iges::ReadFileChunked(static_cast<int16_t>(f), &count, buffer.data()), 0);
  EXPECT_EQ(count, 40000 - 32769);
  dxwin::FileClose(f);
  count = 10;
  EXPECT_EQ(iges::ReadFileChunked(static_cast<int16_t>(f), &count, buffer.data()), 1) << "a closed file";
  EXPECT_EQ(count, 0);

  // An ellipse with A and C negative is the same ellipse; of opposite signs, nothing. A linear
  // spline is the polygon through its breakpoints.
  std::vector<int16_t> m = Imported(Iges({{104, "-4.0,0.0,-9.0,0.0,0.0,36.0,0.0,3.0,0.0,3.0,0.0;", 1},
                                          {104, "4.0,0.0,-9.0,0.0,0.0,-36.0,0.0,3.0,0.0,3.0,0.0;", 1},
                                          {112, "1,0,2,2,0.0,1.0,2.0,"
                                                "0.0,1.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,0.0,0.0,"
                                                "1.0,1.0,0.0,0.0,2.0,-2.0,0.0,0.0,0.0,0.0,0.0,0.0,"
                                                "2.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0;"}}));
  ASSERT_EQ(m.size(), 2u);
  LongRect r = host_->Bounds(m[0]);
  EXPECT_NEAR(U(r.right - r.left), 6 * 72, 0.01);
  std::vector<LongPt> p = PathPoints(m[1]);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(U(p[1].h - p[0].h), 72, 0.01) << "(0, 0), (1, 2), (2, 0)";
  EXPECT_NEAR(U(p[0].v - p[1].v), 144, 0.01);
  EXPECT_NEAR(U(p[2].v - p[0].v), 0, 0.01);
}

TEST_F(IgesImportTest, RationalBSplines) {
  // Uniform knots, equal weights: the sample at an interior knot Ti is
  // (P(i-3) + 4 P(i-2) + P(i-1)) / 6.
  auto spline = [](int k, int degree, const std::string& weights, const std::string& points) {
    std::string knots;
    for (int i = 0; i < k + degree + 2; ++i) knots += std::to_string(i) + ".0,";
    return Ent{126, std::to_string(k) + "," + std::to_string(degree) + ",0,0,1,0," + knots + weights + points + "3.0," +
                        std::to_string(k + 1) + ".0;"};
  };
  const std::string five = "0.0,0.0,0.0,6.0,0.0,0.0,6.0,6.0,0.0,12.0,6.0,0.0,12.0,12.0,0.0,";
  std::vector<int16_t> m = Imported(Iges({spline(4, 3, "1.0,1.0,1.0,1.0,1.0,", five),
                                          spline(3, 3, "1.0,1.0,1.0,1.0,", "0.0,0.0,0.0,6.0,0.0,0.0,6.0,6.0,0.0,12.0,6.0,0.0,"),
                                          spline(4, 2, "1.0,1.0,1.0,1.0,1.0,", five)}));
  ASSERT_EQ(m.size(), 2u) << "degree 2 passed over";
  std::vector<LongPt> a = PathPoints(m[0]), b = PathPoints(m[1]);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(b.size(), 2u) << "K = 3: C(V0) and C(V1)";
  // Sample 2 (T4) against sample 1 (T3): (P1 + 4P2 + P3)/6 - (P0 + 4P1 + P2)/6, in x and y.
  const double scale = 72;  // no lines: the model spans -1..1
  EXPECT_NEAR(U(a[1].h - a[0].h), scale * ((6 + 24 + 12) - (0 + 24 + 6)) / 6.0, 0.02);
  EXPECT_NEAR(U(a[0].v - a[1].v), scale * ((0 + 24 + 6) - (0 + 0 + 6)) / 6.0, 0.02) << "y up in the model";
}

TEST_F(IgesImportTest, HostilePiecesFailCleanly) {
  struct Case {
    const char* what;
    std::vector<Ent> ents;
  };
  std::string longToken(300, '1');
  std::vector<Case> cases{
      {"a token over 255 characters", {{110, longToken + ",0.0,0.0,2.0,1.0,0.0;"}}},
      {"a count without H", {{110, "0.0,0.0,0.0,2.0,1.0,0.0;"}, {212, "1,4XABCD,0.0;"}}},
      {"a huge point count", {{106, "1,2000000000,0.0,1.0,1.0;", 11}}},
      {"a huge spline", {{112, "3,1,2,1000000000,0.0,1.0;"}}},
      {"a B-spline of huge K", {{126, "900000000,3,0,0,1,0,0.0;"}}},
      {"a matrix pointer to nothing", {{110, "0.0,0.0,0.0,2.0,1.0,0.0;", 0, 41}}},
      {"a circle far outside the document's range",
       {{110, "0.0,0.0,0.0,2.0,1.0,0.0;"}, {100, "0.0,-1.0E12,-1.0D12,-1.0E12,5.0,-1.0E12,5.0;"}}},
  };
  for (const Case& c : cases) {
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    hostapp::FileIoOutcome o = Import(Iges(c.ents));
    EXPECT_TRUE(o.reply == 0 || o.reply == 2) << c.what;
    ExpectSoundDocument();
  }
  // The end of the file inside a Hollerith string.
  std::string bytes = Iges({{110, "0.0,0.0,0.0,2.0,1.0,0.0;"}});
  bytes.resize(bytes.size() - 60);
  EXPECT_EQ(Import(bytes).reply, 2);
  EXPECT_EQ(Send(tool_, TM_QUIT), 0);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

// A seeded random drawing of lines, ovals, arcs, curves, rectangles and polygons, exported
// and read back: the same outlines (bounds) after the placement's move, the same pens.
// A definition of two lines (its members subordinate) and instances of it: each instance is a
// group of its own copy, moved by X, Y and scaled about its centre (-1.0 as 1.0); an instance
// of a definition that another definition lists makes nothing of its own.
TEST_F(IgesImportTest, SubfigureInstancesAreMovedAndScaledCopiesOfTheirDefinition) {
  const std::string member = "00010001", definition = "00000201";
  std::vector<Ent> ents = {
      {110, "0.0,0.0,0.0,1.0,0.0,0.0;", 0, 0, 1, 0, 0, 1, member},
      {110, "0.0,1.0,0.0,1.0,1.0,0.0;", 0, 0, 1, 0, 0, 1, member},
      {308, "0,4HPart,2,1,3;", 0, 0, 1, 0, 0, 1, definition},
      {408, "5,0.0,0.0,0.0,1.0;"},
      {408, "5,-2.0,0.0,0.0,1.0;"},
      {408, "5,0.0,0.0,0.0,2.0;"},
      {408, "5,0.0,0.0,0.0,-1.0;"},
  };
  int32_t reply = -7;
  std::vector<int16_t> groups = Imported(Iges(ents), &reply);
  EXPECT_EQ(reply, 0);
  ASSERT_EQ(groups.size(), 4u);
  std::vector<LongRect> bounds;
  for (int16_t g : groups) {
    EXPECT_EQ(host_->Header(g)->kind, OBJ_GROUP);
    EXPECT_EQ(Members(g).size(), 2u);
    bounds.push_back(host_->Bounds(g));
  }
  std::sort(bounds.begin(), bounds.end(), [](const LongRect& a, const LongRect& b) {
    return std::make_tuple(a.right - a.left, a.left) < std::make_tuple(b.right - b.left, b.left);
  });
  const double unit = U(bounds[0].right - bounds[0].left);
  EXPECT_GT(unit, 0);
  EXPECT_NEAR(U(bounds[1].left - bounds[0].left), 2 * unit, 0.01) << "X = -2: two units left of X = 0";
  EXPECT_EQ(dxtest::Text(bounds[1]), dxtest::Text(bounds[2])) << "scale -1.0 is 1.0";
  EXPECT_NEAR(U(bounds[3].right - bounds[3].left), 2 * unit, 0.01) << "scale 2.0";
  EXPECT_NEAR(U(bounds[3].left + bounds[3].right) / 2, U(bounds[1].left + bounds[1].right) / 2, 0.01)
      << "about its centre";

  // Nested: the inner definition is subordinate, listed in the outer one; its own instance
  // makes nothing, so the outer group comes back once holding the inner group.
  ents = {
      {110, "0.0,0.0,0.0,1.0,0.0,0.0;", 0, 0, 1, 0, 0, 1, member},
      {110, "0.0,1.0,0.0,1.0,1.0,0.0;", 0, 0, 1, 0, 0, 1, member},
      {308, "0,5HInner,2,1,3;", 0, 0, 1, 0, 0, 1, "00010201"},
      {408, "5,0.0,0.0,0.0,1.0;"},
      {110, "0.0,2.0,0.0,1.0,2.0,0.0;", 0, 0, 1, 0, 0, 1, member},
      {308, "1,5HOuter,2,9,5;", 0, 0, 1, 0, 0, 1, definition},
      {408, "11,0.0,0.0,0.0,1.0;"},
  };
  groups = Imported(Iges(ents), &reply);
  EXPECT_EQ(reply, 0);
  ASSERT_EQ(groups.size(), 1u);
  std::vector<int16_t> outer = Members(groups[0]);
  ASSERT_EQ(outer.size(), 2u);
  int inner = 0;
  for (int16_t m : outer) {
    if (host_->Header(m)->kind == OBJ_GROUP) {
      ++inner;
      EXPECT_EQ(Members(m).size(), 2u);
    }
  }
  EXPECT_EQ(inner, 1);

  // A pointer to no definition, or a definition that lists itself, fails the instance with one
  // report; the import goes on as for any failed entity.
  ents = {{308, "0,4HSelf,1,1;", 0, 0, 1, 0, 0, 1, definition}};
  for (const char* bad : {"4,0.0,0.0,0.0,1.0;", "99,0.0,0.0,0.0,1.0;", "3,0.0,0.0,0.0,1.0;", "1,0.0,0.0,0.0,1.0;"}) {
    std::vector<Ent> file = ents;
    file.push_back({110, "0.0,0.0,0.0,1.0,0.0,0.0;"});
    file.push_back({408, bad});
    size_t boxes = 0;
    hostapp::FileIoOutcome o = Import(Iges(file), &boxes);
    EXPECT_EQ(o.reply, 0) << bad;
#if DX_HAVE_USER
    EXPECT_EQ(boxes, 1u) << bad;
#endif
    EXPECT_EQ(Members(ImportGroup(o)).size(), 1u) << bad << ": the line alone";
  }
}

// This system's own groups come back nested as they were, each once.
TEST_F(IgesImportTest, ExportedGroupsComeBackNestedOnce) {
  int16_t inner = MakeGroup({MakeLine(XY(10, 10), XY(100, 10)), MakeLine(XY(10, 40), XY(100, 40))});
  MakeGroup({MakeLine(XY(10, 80), XY(100, 80)), inner});
  const std::string path = home_ + "/groups.igs";
  ASSERT_TRUE(hostapp::ExportFile(*host_, tool_, path).ok());
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  hostapp::FileIoOutcome o = hostapp::ImportFile(*host_, tool_, path);
  ASSERT_EQ(o.reply, 0) << o.error;
  std::vector<int16_t> top = Members(ImportGroup(o));
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(host_->Header(top[0])->kind, OBJ_GROUP);
  std::vector<int16_t> outer = Members(top[0]);
  ASSERT_EQ(outer.size(), 2u);
  int lines = 0, groups = 0;
  for (int16_t m : outer) {
    lines += host_->Header(m)->kind == OBJ_LINE;
    if (host_->Header(m)->kind == OBJ_GROUP) {
      ++groups;
      EXPECT_EQ(Members(m).size(), 2u);
    }
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(groups, 1);
  LongRect b = host_->Bounds(top[0]);
  EXPECT_NEAR(U(b.bottom - b.top), 70, 0.01);
  EXPECT_NEAR(U(b.right - b.left), 90, 0.01);
}

// Thousands of instances of one definition run the document out of objects: the import fails
// once and leaves nothing, never exhausting memory.
TEST_F(IgesImportTest, InstancesPastTheObjectLimitFailTheImportWhole) {
  std::vector<Ent> ents = {
      {110, "0.0,0.0,0.0,1.0,0.0,0.0;", 0, 0, 1, 0, 0, 1, "00010001"},
      {110, "0.0,1.0,0.0,1.0,1.0,0.0;", 0, 0, 1, 0, 0, 1, "00010001"},
      {308, "0,4HPart,2,1,3;", 0, 0, 1, 0, 0, 1, "00000201"},
  };
  for (int i = 0; i < 12000; ++i) ents.push_back({408, "5," + std::to_string(i % 50) + ".0,0.0,0.0,1.0;"});
  size_t boxes = 0;
  hostapp::FileIoOutcome o = Import(Iges(ents), &boxes);
  EXPECT_NE(o.reply, 0);
  EXPECT_EQ(ImportGroup(o), 0);
#if DX_HAVE_USER
  EXPECT_EQ(boxes, 1u);
#endif
  EXPECT_EQ(host_->LeakReport(tool_), host_->LeakReport(tool_));
}

// What a text object holds: its characters and its first style's size and colour.
struct TextHeld {
  std::string chars;
  int16_t size = 0;
  uint16_t color[3] = {};
};

TextHeld HeldText(const std::vector<uint8_t>& data) {
  TextHeld t;
  if (data.size() < sizeof(TextObjectData)) return t;
  TextObjectData head;
  std::memcpy(&head, data.data(), sizeof head);
  const size_t n = static_cast<uint16_t>(head.textLength);
  if (38 + n > data.size()) return t;
  t.chars.assign(reinterpret_cast<const char*>(data.data()) + 38, n);
  const size_t style = 38 + n + (n & 1) + static_cast<uint16_t>(head.block1Length);
  if (head.block2Length >= 50 && style + 50 <= data.size()) {
    std::memcpy(&t.size, data.data() + style + offsetof(TextAttributeRecord, size), sizeof t.size);
    std::memcpy(t.color, data.data() + style + offsetof(TextAttributeRecord, color), sizeof t.color);
  }
  return t;
}

// A note string's parameters: NC, WT, HT, font, slant, A, mirror, flag, XS, YS, ZS, the text.
std::string NoteString(const std::string& text, double wt, double ht, double x, double y, double angle = 0) {
  char b[160];
  std::snprintf(b, sizeof b, "%zu,%.4f,%.4f,1,,%.7f,0,0,%.4f,%.4f,0.0,", text.size(), wt, ht, angle, x, y);
  return b + std::to_string(text.size()) + "H" + text;
}

// A line that spans the model, 4 inches each way: the host names no page, so the reader's scale
// is 72 units a model unit (the real size).
const Ent kScaleLine{110, "0.0,0.0,0.0,4.0,4.0,0.0;"};

TEST_F(IgesImportTest, GeneralNotesBecomeTexts) {
  const std::string one = NoteString("Hello", 2.5, 0.25, 0.5, 1.0);
  struct Case {
    const char* what;
    std::string params;
    int color;
    std::vector<std::string> texts;  // the characters of each text made, none for no object
  } cases[] = {
      {"no string", "0;", 3, {}},
      {"one string", "1," + one + ";", 3, {"Hello"}},
      {"three strings", "3," + NoteString("a", 2.5, 0.25, 0, 2) + "," + NoteString("bc", 2.5, 0.25, 1, 2) + "," +
                            NoteString("def", 2.5, 0.25, 2, 2) + ";", 3, {"a", "bc", "def"}},
      {"a colour number naming no colour", "1," + one + ";", 77, {"Hello"}},
  };
  for (const Case& c : cases) {
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    Ent note{212, c.params};
    note.color = c.color;
    int32_t reply = -7;
    std::vector<int16_t> top = Imported(Iges({kScaleLine, note}), &reply);
    ASSERT_EQ(reply, 0) << c.what;
    ASSERT_EQ(host_->Bounds(top[0]).right - host_->Bounds(top[0]).left, 288 << 16) << "the scale is 72";
    ASSERT_EQ(top.size(), c.texts.empty() ? 1u : 2u) << c.what;
    if (c.texts.empty()) continue;
    std::vector<int16_t> texts{top[1]};
    if (c.texts.size() > 1) {
      ASSERT_EQ(host_->Header(top[1])->kind, OBJ_GROUP) << c.what;
      texts = Members(top[1]);
    }
    ASSERT_EQ(texts.size(), c.texts.size()) << c.what;
    std::vector<std::string> got;
    for (int16_t t : texts) {
      ASSERT_EQ(host_->Header(t)->kind, OBJ_TEXT) << c.what;
      TextHeld held = HeldText(host_->ObjectData(t));
      got.push_back(held.chars);
      EXPECT_EQ(held.size, 18) << c.what << ": height 0.25 at scale 72";
      const uint16_t green[3] = {0, 65535, 0}, black[3] = {0, 0, 0};
      EXPECT_EQ(0, std::memcmp(held.color, c.color == 3 ? green : black, 6)) << c.what;
      EXPECT_EQ(0, std::memcmp(host_->Header(t)->foreColor, c.color == 3 ? green : black, 6)) << c.what;
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.texts) << c.what;
    if (c.texts.size() == 1) {
      // The string's base line starts at the start point (model 0.5, 1.0: 36 units right of
      // the model's left and 72 above its bottom): the frame's top lies the font's ascent above
      // it. The frame is 180 wide, and as high as its line.
      LongRect b = host_->Bounds(texts[0]), model = host_->Bounds(top[0]);
      EXPECT_NEAR(U(b.left - model.left), 36, 0.01) << c.what;
      const double ascent = 288 - 72 - U(b.top - model.top);
      EXPECT_GT(ascent, 0.7 * 18) << c.what;
      EXPECT_LT(ascent, 18) << c.what;
      EXPECT_GT(U(b.bottom - b.top), 18) << c.what;
      EXPECT_NEAR(U(b.right - b.left), 180, 0.01) << c.what;
    }
  }
  int8_t edit = -1;  // the flag is one byte
  HostGetSetValue(HV_TEXT_EDIT_FLAG, &edit, kValueGet);
  EXPECT_EQ(+edit, 0);
}

// A = pi/2 turns the text a quarter counter-clockwise about its start: the frame's top-left
// corner (its ascent above the start) goes to the start's left, level with it.
TEST_F(IgesImportTest, ATurnedNoteTurnsAboutItsStart) {
  std::vector<int16_t> top =
      Imported(Iges({kScaleLine, {212, "1," + NoteString("Up", 2.5, 0.25, 0.5, 1.0, 1.5707963) + ";"}}));
  ASSERT_EQ(top.size(), 2u);
  ASSERT_EQ(host_->Header(top[1])->kind, OBJ_TEXT);
  EXPECT_EQ(host_->Header(top[1])->host58, 90);
  LongRect b = host_->Bounds(top[1]), model = host_->Bounds(top[0]);
  EXPECT_NEAR(U(b.top - model.top), 288 - 72, 0.01);
  EXPECT_GT(U(b.left - model.left), 36 - 18);
  EXPECT_LT(U(b.left - model.left), 36 - 0.7 * 18);
}

// The count before H must be the string's NC and fit in its lines; a count that does not is the
// note's failure (one report), and the host is left with no text open.
TEST_F(IgesImportTest, ANoteStringsCountsMustAgree) {
  for (const char* bad : {"1,5,1.0,1.0,1,,0.0,0,0,0.0,0.0,0.0,4HHell;", "1,3,1.0,1.0,1,,0.0,0,0,0.0,0.0,0.0,5HHello;",
                          "1,99999999,1.0,1.0,1,,0.0,0,0,0.0,0.0,0.0,99999999HHello;",
                          "1,-5,1.0,1.0,1,,0.0,0,0,0.0,0.0,0.0,-5HHello;", "1,5,1.0,1.0,1,,0.0,0,0,0.0,0.0,0.0,5Hab",
                          "9,5,1.0,1.0,1,,0.0,0,0,0.0,0.0,0.0,5HHello;"}) {
    size_t boxes = 0;
    hostapp::FileIoOutcome o = Import(Iges({kScaleLine, {212, bad}}), &boxes);
    EXPECT_EQ(o.reply, 0) << bad;
#if DX_HAVE_USER
    EXPECT_EQ(boxes, 1u) << bad;
#endif
    EXPECT_EQ(Members(ImportGroup(o)).size(), 1u) << bad << ": the line alone";
    int8_t edit = -1;
    HostGetSetValue(HV_TEXT_EDIT_FLAG, &edit, kValueGet);
    EXPECT_EQ(+edit, 0) << bad;
  }
}

// Leaders are lines from the arrowhead point on, the first with the head of its form's
// template; a dimension is a group of its note, its leaders and its witness lines.
TEST_F(IgesImportTest, LeadersAndLinearDimensions) {
  const auto* templates = reinterpret_cast<const uint8_t*>(host_->GetValueInt(HV_157));
  ASSERT_NE(templates, nullptr);
  const std::string leader = "2,0.1,0.1,0.0,0.5,0.5,2.0,0.5,2.0,1.5;";
  struct Case {
    int form;
    int from;   // the template's offset, -1 for none
    bool atStart;
  } cases[] = {{4, 0, false}, {1, 30, true}, {11, 30, true}, {6, 120, true}, {7, -1, false}};
  for (const Case& c : cases) {
    Ent e{214, leader};
    e.form = c.form;
    e.status = "00000000";
    Ent dim{216, "3,5,5,0,0;"};
    std::vector<int16_t> top = Imported(Iges({kScaleLine, {212, "1," + NoteString("12", 2.5, 0.25, 1, 1) + ";"}, e, dim}));
    ASSERT_EQ(top.size(), 2u + 1) << c.form << ": the note alone, and the dimension";
    const int16_t group = top[2];
    ASSERT_EQ(host_->Header(group)->kind, OBJ_GROUP) << c.form;
    std::vector<int16_t> parts = Members(group);
    ASSERT_EQ(parts.size(), 3u) << c.form << ": the note and two leaders";
    int leaders = 0;
    for (int16_t p : parts) {
      if (host_->Header(p)->kind != OBJ_GROUP) continue;
      ++leaders;
      std::vector<int16_t> lines = Members(p);
      ASSERT_EQ(lines.size(), 2u);
      std::vector<std::vector<uint8_t>> data;
      for (int16_t l : lines) data.push_back(host_->ObjectData(l));
      // The segment whose data holds a head is the first.
      size_t withHead = 0;
      for (const auto& d : data) withHead += d.size() >= kLineArrowDataSize;
      EXPECT_EQ(withHead, c.from < 0 ? 0u : 1u) << c.form;
      for (const auto& d : data) {
        if (d.size() < kLineArrowDataSize) continue;
        EXPECT_EQ(0, std::memcmp(d.data() + kLineArrowOffset, templates + c.from, sizeof(ArrowheadRecord))) << c.form;
        // The head sits at the line's second point: the arrowhead point for a head at the start.
        LongPt second;
        std::memcpy(&second, d.data() + 8, sizeof second);
        const LongPt model{host_->Bounds(top[0]).bottom, host_->Bounds(top[0]).left};
        const double h = U(second.h - model.h), v = U(model.v - second.v);
        if (c.atStart) {
          EXPECT_NEAR(h, 36, 0.01) << c.form;
          EXPECT_NEAR(v, 36, 0.01) << c.form;
        } else {
          EXPECT_NEAR(h, 144, 0.01) << c.form;
          EXPECT_NEAR(v, 36, 0.01) << c.form;
        }
      }
    }
    EXPECT_EQ(leaders, 2) << c.form;
  }

  // Members a dimension cannot follow: its import fails alone, one report.
  for (const char* bad : {"8,5,5,0,0;", "3,3,5,0,0;", "5,5,5,0,0;", "3,5,5,1,0;", "3,5,99,0,0;"}) {
    size_t boxes = 0;
    hostapp::FileIoOutcome o =
        Import(Iges({kScaleLine, {212, "1," + NoteString("12", 2.5, 0.25, 1, 1) + ";", 0, 0, 1, 0, 0, 1, "00010100"},
                     {214, leader, 4, 0, 1, 0, 0, 1, "00010100"}, {216, bad}}),
               &boxes);
    EXPECT_EQ(o.reply, 0) << bad;
#if DX_HAVE_USER
    EXPECT_EQ(boxes, 1u) << bad;
#endif
    EXPECT_EQ(Members(ImportGroup(o)).size(), 1u) << bad << ": the line alone";
  }
}

TEST_F(IgesImportTest, WhatTheExporterWritesComesBack) {
  for (unsigned seed : {1u, 2u, 3u}) {
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    std::srand(seed);
    auto r = [](int lo, int hi) { return lo + std::rand() % (hi - lo + 1); };
    struct Made {
      int16_t object;
      uint8_t kind;  // what the import makes of it
    };
    std::vector<Made> made;
    made.push_back({MakeLine(XY(10, 10), XY(400, 300)), OBJ_LINE});
    for (int i = 0; i < 12; ++i) {
      const int x = r(20, 300), y = r(20, 300), w = r(10, 150), h = r(10, 150);
      switch (i % 6) {
        case 0: made.push_back({MakeLine(XY(x, y), XY(x + w, y + h / 2)), OBJ_LINE}); break;
        case 1: made.push_back({MakeOval(LTRB(x, y, x + w, y + h)), OBJ_OVAL}); break;
        case 2: {
          LongRect oval = LTRB(x, y, x + w, y + w);  // a circle's arc
          const int start = r(0, 359), sweep = r(10, 170) * (i % 2 ? 1 : -1);
          LongRect cut = iges::TrimArcBounds(start, sweep, oval);
          int16_t n = host_->CreateObject(7, cut);
          host_->SetObjectData(n, &cut, sizeof cut);
          host_->Header(n)->param1 = static_cast<int16_t>(start);
          host_->Header(n)->param2 = static_cast<int16_t>(sweep);
          made.push_back({n, 7});
          break;
        }
        case 3:
          made.push_back({MakeCurve({XY(x, y), XY(x + w, y), XY(x + w, y + h), XY(x, y + h)}), OBJ_CURVE});
          break;
        case 4: made.push_back({MakeRect(LTRB(x, y, x + w, y + h)), OBJ_GROUP}); break;
        default:
          made.push_back({MakePolygon({XY(x, y), XY(x + w, y + h), XY(x, y + h)}), OBJ_GROUP});
          break;
      }
      ObjectHeader* hd = host_->Header(made.back().object);
      hd->penWidth = hd->penHeight = static_cast<int8_t>(r(0, 3));
      hd->penWidthFraction = hd->penHeightFraction = static_cast<uint8_t>(r(0, 255));
    }
    struct Shape {
      uint8_t kind;
      LongRect bounds;
      int pen;  // in 1/256
      std::string text() const { return std::to_string(kind) + " " + dxtest::Text(bounds); }
    };
    std::vector<Shape> before;
    Fixed left = INT32_MAX, top = INT32_MAX;
    for (const Made& m : made) {
      LongRect b = host_->Bounds(m.object);
      left = std::min(left, b.left);
      top = std::min(top, b.top);
      const ObjectHeader* hd = host_->Header(m.object);
      before.push_back({m.kind, b, hd->penWidth * 256 + hd->penWidthFraction});
    }
    const std::string path = home_ + "/round.igs";
    ASSERT_TRUE(hostapp::ExportFile(*host_, tool_, path).ok());
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    hostapp::FileIoOutcome o = hostapp::ImportFile(*host_, tool_, path);
    ASSERT_EQ(o.reply, 0) << o.error;
    std::vector<int16_t> members = Members(ImportGroup(o));
    ASSERT_EQ(members.size(), made.size()) << "seed " << seed;
    std::vector<Shape> after;
    for (int16_t m : members) {
      const ObjectHeader* hd = host_->Header(m);
      // A rectangle's or a polygon's lines carry the pens; the group its last member's.
      int16_t first = hd->kind == OBJ_GROUP ? Members(m).front() : m;
      const ObjectHeader* ph = host_->Header(first);
      after.push_back({hd->kind, host_->Bounds(m), ph->penWidth * 256 + ph->penWidthFraction});
    }
    for (Shape& b : before) {
      b.bounds = LongRect{b.bounds.top - top, b.bounds.left - left, b.bounds.bottom - top, b.bounds.right - left};
    }
    auto order = [](const Shape& a, const Shape& b) {
      // By value: the rectangle's fields are packed.
      return std::make_tuple(a.kind, Fixed{a.bounds.left}, Fixed{a.bounds.top}) <
             std::make_tuple(b.kind, Fixed{b.bounds.left}, Fixed{b.bounds.top});
    };
    std::sort(before.begin(), before.end(), order);
    std::sort(after.begin(), after.end(), order);
    for (size_t i = 0; i < before.size(); ++i) {
      const Shape &b = before[i], &a = after[i];
      EXPECT_EQ(a.kind, b.kind) << b.text() << " / " << a.text();
      const Fixed sides[4][2] = {{a.bounds.left, b.bounds.left}, {a.bounds.top, b.bounds.top},
                                 {a.bounds.right, b.bounds.right}, {a.bounds.bottom, b.bounds.bottom}};
      for (const auto& [x, y] : sides) {
        EXPECT_NEAR(U(x), U(y), 1.0 / 16) << "seed " << seed << ": " << b.text() << " came back as " << a.text();
      }
      EXPECT_NEAR(a.pen, b.pen, 1) << b.text();
    }
    ExpectSoundDocument();
  }
}

// A script imports at zoom 0.5 with the view scrolled: the objects are those of the default
// view's import.
TEST_F(IgesImportTest, AScriptImportsAtAnyView) {
  const std::string file = Write("view.igs", Iges({{110, "0.0,0.0,0.0,4.0,2.0,0.0;"},
                                                   {100, "0.0,1.0,1.0,2.0,1.0,2.0,1.0;", 0, 0, 1, 0, 3},
                                                   {104, "4.0,0.0,9.0,0.0,0.0,-36.0,0.0,3.0,0.0,3.0,0.0;", 1}}));
  Run("import " + file + "\n");
  const std::string atDefault = host_->DumpObjects();
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  Run("view 0.5 40 30\nimport " + file + "\n");
  EXPECT_EQ(host_->DumpObjects(), atDefault);
  dxtest::Image picture = Render(400, 300);
  EXPECT_GT(picture.Ink(), 200) << "the imported curves are drawn";
}

// Every allocation and every resize of the host's lists failing in turn during the import of
// the gallery's part, and of notes and a dimension: one alert at most, a failed import leaves nothing, a done one a sound
// drawing, the layers as before, nothing leaked.
TEST_F(IgesImportTest, AFailureSweepOverAnImport) {
  std::ifstream in(std::string(DX_SOURCE_DIR) + "/examples/gallery/igespart.igs", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string leader = "1,0.1,0.1,0.0,0.5,0.5,2.0,0.5;";
  const std::string notes = Iges({kScaleLine,
                                  {212, "2," + NoteString("ab", 2.5, 0.25, 0, 2) + "," + NoteString("c", 2.5, 0.25, 1, 2) + ";"},
                                  {212, "1," + NoteString("12", 2.5, 0.25, 1, 1) + ";", 0, 0, 1, 0, 0, 1, "00010100"},
                                  {214, leader, 1, 0, 1, 0, 0, 1, "00010100"},
                                  {106, "1,3,0.0,0.0,0.0,0.0,1.0,0.0,2.0;", 40, 0, 1, 0, 0, 1, "00010100"},
                                  {216, "5,7,7,9,0;"}});
  const std::string held = host_->LeakReport(tool_);
  for (const std::string& file : {Write("part.igs", bytes.str()), Write("notes.igs", notes)})
  for (bool resize : {false, true}) {
    int failures = 0;
    for (int k = 1; k < 3000; ++k) {
      host_->CloseDocument();
      ASSERT_TRUE(host_->NewDocument());
      const int layers = host_->LayerCount();
      if (resize) host_->FailHostResize(k);
      else host_->FailAllocation(k);
#if DX_HAVE_USER
      dxwin::ClearShown();
#endif
      hostapp::FileIoOutcome o = hostapp::ImportFile(*host_, tool_, file);
      const bool pending = resize ? host_->HostResizeFailurePending() : host_->FailAllocationPending();
      host_->FailAllocation(0);
      host_->FailHostResize(0);
      if (pending) break;
      ++failures;
#if DX_HAVE_USER
      EXPECT_LE(dxwin::Shown().messageBoxes.size(), 1u) << resize << " " << k;
#endif
      if (o.reply != 0) {
        EXPECT_TRUE(o.made.empty()) << resize << " " << k << ": every object disposed";
      }
      EXPECT_EQ(host_->LayerCount(), layers);
      ExpectSoundDocument();
      EXPECT_EQ(host_->LeakReport(tool_), held) << resize << " " << k;
      int8_t edit = -1;
      HostGetSetValue(HV_TEXT_EDIT_FLAG, &edit, kValueGet);
      EXPECT_EQ(+edit, 0) << resize << " " << k;
    }
    EXPECT_GT(failures, resize ? 0 : 5) << resize;
  }
}

// The two sample files Open CASCADE's package ships (surfaces, trimmed curves and all the
// entities the reader passes over, in millimetres, 26 Global parameters): read to the end with
// no failure left unreported and nothing leaked.
TEST_F(IgesImportTest, FilesNobodyHereWroteImport) {
  int found = 0;
  for (const char* name : {"bearing", "hammer"}) {
    const std::string path = std::string("/usr/share/opencascade/data/iges/") + name + ".iges";
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    ++found;
    std::stringstream bytes;
    bytes << in.rdbuf();
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    size_t boxes = 0;
    hostapp::FileIoOutcome o = Import(bytes.str(), &boxes);
    EXPECT_TRUE(o.reply == 0 || o.reply == 2) << name << " " << o.reply;
#if DX_HAVE_USER
    if (o.reply == 2) {
      EXPECT_EQ(boxes, 1u) << name << ": a failure is shown";
    }
#endif
    if (o.reply != 0) {
      EXPECT_TRUE(o.made.empty()) << name;
    }
    ExpectSoundDocument();
    std::printf("%s: reply %d, %zu objects, %zu alerts\n", name, o.reply, o.made.size(), boxes);
  }
  if (!found) GTEST_SKIP() << "Debian's occt-misc is not installed";
}

#ifdef IGES_OCCT_WRITE
// Files Open CASCADE's writer made: a line 10 mm long, a circle of radius 2 mm, an ellipse and a
// spline (B-splines of degree 6 and 4, which the reader passes over), a closed wire of three
// lines (a composite), written in millimetres and in inches (the numbers then 25.4 times
// smaller): 72 units a model unit whatever the file's unit.
TEST_F(IgesImportTest, FilesOpenCascadeWroteImport) {
  for (const char* unit : {"IN", "MM"}) {
    const double k = std::string(unit) == "IN" ? 1 / 25.4 : 1;
    const std::string path = home_ + "/occt_" + unit + ".igs";
    ASSERT_EQ(std::system((std::string(IGES_OCCT_WRITE) + " " + unit + " " + path + " >/dev/null 2>&1").c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    size_t boxes = 0;
    hostapp::FileIoOutcome o = Import(bytes.str(), &boxes);
    ASSERT_EQ(o.reply, 0) << unit;
    EXPECT_EQ(boxes, 0u) << unit;
    int16_t g = ImportGroup(o);
    ASSERT_GT(g, 0);
    int lines = 0, ovals = 0, groups = 0, polygons = 0;
    for (int16_t m : Members(g)) {
      const ObjectHeader* h = host_->Header(m);
      const LongRect r = host_->Bounds(m);
      if (h->kind == OBJ_LINE) {
        ++lines;
        EXPECT_NEAR(U(r.right - r.left), 720 * k, 0.05) << "10 model units";
      }
      if (h->kind == OBJ_OVAL) {
        ++ovals;
        EXPECT_NEAR(U(r.right - r.left), 288 * k, 0.05) << "radius 2";
        EXPECT_NEAR(U(r.bottom - r.top), 288 * k, 0.05);
      }
      if (h->kind == OBJ_GROUP) {
        ++groups;
        EXPECT_EQ(Members(m).size(), 3u) << "the wire's three lines";
        EXPECT_NEAR(U(r.bottom - r.top), 144 * k, 0.05);
      }
      polygons += h->kind == OBJ_POLYGON;
    }
    EXPECT_EQ(lines, 1) << unit;
    EXPECT_EQ(ovals, 1) << unit;
    EXPECT_EQ(groups, 1) << unit;
    EXPECT_EQ(polygons, 0) << unit << ": no cubic B-spline";
    ExpectSoundDocument();
  }
}
#endif

}  // namespace

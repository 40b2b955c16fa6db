// igesout: the file-tool protocol, the IGES file of an empty drawing and of a fixture holding
// every geometric kind (byte for byte), the line rule and field layout at their edges, the error
// report, the decimal character and a failure sweep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dxwin/kernel_hooks.h"
#include "host/dash.h"
#include "host/document.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/clock.h"
#include "hostapp/colors.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "iges_export.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  for (size_t at = 0; at + 82 <= file.size(); at += 82) lines.push_back(file.substr(at, 80));
  return lines;
}

// One entity as the file holds it: its D lines and its parameters (P columns 1-64 joined).
struct Entity {
  int pointer = 0;
  std::string d1, d2, params;
  int type() const { return std::atoi(d1.substr(0, 8).c_str()); }
  std::string status() const { return d1.substr(64, 8); }
  int field(int n) const {  // 1-based D field, 1-9 on line 1, 11-19 on line 2
    const std::string& l = n <= 10 ? d1 : d2;
    return std::atoi(l.substr(static_cast<size_t>(8 * ((n - 1) % 10)), 8).c_str());
  }
};

std::vector<Entity> Entities(const std::string& file) {
  std::vector<std::string> d, p;
  for (const std::string& l : Lines(file)) {
    if (l[72] == 'D') d.push_back(l);
    if (l[72] == 'P') p.push_back(l);
  }
  std::vector<Entity> out;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    Entity e;
    e.pointer = static_cast<int>(i + 1);
    e.d1 = d[i];
    e.d2 = d[i + 1];
    for (const std::string& l : p) {
      if (std::atoi(l.substr(64, 8).c_str()) == e.pointer) e.params += l.substr(0, 64);
    }
    while (!e.params.empty() && e.params.back() == ' ') e.params.pop_back();
    out.push_back(e);
  }
  return out;
}

// The parameters of an entity, split at the delimiters (Holleriths are not split).
std::vector<std::string> Params(const Entity& e) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < e.params.size(); ++i) {
    char c = e.params[i];
    if (c == ',' || c == ';') {
      out.push_back(cur);
      cur.clear();
      if (c == ';') break;
    } else if (c == 'H' && !cur.empty() && cur.find_first_not_of("0123456789") == std::string::npos) {
      size_t n = std::stoul(cur);
      cur += e.params.substr(i, n + 1);
      i += n;
    } else if (c != ' ') {
      cur += c;  // blanks fill lines up, they are no part of a number
    }
  }
  return out;
}

std::string GoldenPath(const std::string& name) { return std::string(DX_TEST_DATA_DIR) + "/" + name; }

void CheckGolden(const std::string& name, const std::string& bytes) { dxtest::CheckGolden(GoldenPath(name), bytes); }

constexpr uint16_t kBrown[3] = {40000, 20000, 10000};

class IgesTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("IGES");
    // 27 December 2026, 12:30:44: the files' time stamp does not hang on how long the host's
    // start takes.
    hostapp::SetDosClock(*host_, ((2026 - 1980) << 9) | (12 << 5) | 27, (12 << 11) | (30 << 5) | 22);
  }

  // TM_EXPORT with a record of our own, whose path the file names; the file's bytes.
  std::string ExportAs(const std::string& recordPath, int32_t* reply = nullptr, int32_t msg = TM_EXPORT) {
    std::string real = home_ + "/direct.igs";
    HFILE file = dxwin::FileOpen(real, dxwin::FileMode::ReadWrite, true);
    EXPECT_NE(file, HFILE_ERROR);
    auto rec = std::make_unique<FileIoRecord>();
    std::memset(rec.get(), 0, sizeof *rec);
    rec->fileHandle = rec->outputHandle = static_cast<int16_t>(file);
    std::memcpy(rec->path, recordPath.c_str(), recordPath.size() + 1);
    int32_t r = Send(tool_, msg, reinterpret_cast<intptr_t>(rec.get()));
    if (reply) *reply = r;
    dxwin::FileClose(file);
    return ReadFile(real);
  }

  // The host's dash table holding only the IGES standard patterns, so no 304 is written.
  void StandardDashTable() {
    auto* table = reinterpret_cast<DashTable*>(static_cast<intptr_t>(host_->GetValueInt(HV_172)));
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < kDashTableSize; ++i) table->dashes[i] = iges::StandardDashes()[i % 4];
  }

  // A new empty document with the standard dash table.
  void Fresh() {
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    StandardDashTable();
  }

  LayerRecord* Layer(int layer) {
    HostHandle t = DocGet<uint32_t>(host_->Document(), doc::kLayerTable);
    return static_cast<LayerRecord*>(HostLockHandle(t)) + layer;
  }
  void SelectLayer(int layer) { Call(HostSelectLayer.kNumber, {layer}); }

  int16_t MakeArc(const LongRect& oval, int start, int sweep) {
    // The object's bounds are the quarters of the oval the arc crosses; the host's
    // HostArcOvalRect gives the oval back.
    LongRect cut = oval;
    const Fixed ch = (oval.left + oval.right) / 2, cv = (oval.top + oval.bottom) / 2;
    bool q[4] = {};
    for (int a = 0; a < std::abs(sweep); ++a) {
      int t = ((start + (sweep < 0 ? -a - 1 : a)) % 360 + 360) % 360;
      q[t / 90] = true;
    }
    bool right = q[0] || q[1], left = q[2] || q[3], top = q[0] || q[3], bottom = q[1] || q[2];
    if (right && !left) cut.left = ch;
    if (left && !right) cut.right = ch;
    if (top && !bottom) cut.bottom = cv;
    if (bottom && !top) cut.top = cv;
    int16_t n = host_->CreateObject(OBJ_ARC, cut);
    host_->SetObjectData(n, &cut, sizeof cut);
    host_->Header(n)->param1 = static_cast<int16_t>(start);
    host_->Header(n)->param2 = static_cast<int16_t>(sweep);
    return n;
  }
  int16_t MakeRoundRectWith(const LongRect& r, int16_t dh, int16_t dv) {
    int16_t n = MakeRoundRect(r);
    host_->Header(n)->param1 = dh;
    host_->Header(n)->param2 = dv;
    return n;
  }
  void Color(int16_t n, const uint16_t rgb[3]) { std::memcpy(host_->Header(n)->foreColor, rgb, 6); }
  void Pen(int16_t n, int8_t whole, uint8_t fraction) {
    ObjectHeader* h = host_->Header(n);
    h->penWidth = h->penHeight = whole;
    h->penWidthFraction = h->penHeightFraction = fraction;
  }

  // Every geometric kind on three layers, the third hidden: a non-standard colour on two
  // objects, pure red on one, a host dash on one, a bitmap, pens of several sizes.
  void MakeFixture() {
    ASSERT_TRUE(host_->AddLayer("Two"));
    ASSERT_TRUE(host_->AddLayer("Three"));
    SelectLayer(0);
    int16_t line = MakeLine(XY(20, 30), XY(200, 90));
    Pen(line, 1, 0);
    int16_t rect = MakeRect(LTRB(20, 100, 120, 160));
    Color(rect, kBrown);
    int16_t rr = MakeRoundRectWith(LTRB(140, 100, 240, 160), 20, 16);
    const uint16_t red[3] = {65535, 0, 0};
    Color(rr, red);
    MakeOval(LTRB(260, 100, 340, 160));
    SelectLayer(1);
    int16_t arc = MakeArc(LTRB(20, 180, 120, 240), 30, 60);
    Color(arc, kBrown);
    MakeArc(LTRB(140, 180, 240, 240), 30, -60);
    int16_t poly = MakePolygon({XY(260, 180), XY(300, 240), XY(340, 180), XY(300, 200)});
    DashRecord dash{};
    ASSERT_TRUE(HostGetTableEntry(3, &dash));
    HostSetObjectDash(poly, &dash);
    Pen(poly, 2, 128);
    int16_t smooth = MakePolygon({XY(20, 260), XY(60, 300), XY(100, 260), XY(140, 300)});
    host_->Header(smooth)->flags |= OBJ_FLAG_SMOOTHED;
    host_->CreateObject(OBJ_BITMAP, LTRB(300, 300, 340, 340));
    MakeOval(LTRB(360, 180, 400, 260));  // taller than wide
    SelectLayer(2);
    MakeCurve({XY(160, 260), XY(180, 320), XY(220, 320), XY(240, 260), XY(240, 260), XY(260, 220), XY(300, 220),
               XY(320, 260)});
    MakeLine(XY(20, 340), XY(120, 340));
    Layer(2)->visible = 0;
    SelectLayer(0);
  }

  // A text of two runs, a group holding a text, an inner group and a rectangle.
  void MakeTextAndGroups() {
    Run("text new 40 40 300 90\ntext type \"Two runs\"\ntext select 0 3\ntext style size 30\ntext end\n");
    int16_t text = MakeText(LTRB(40, 120, 200, 160), "Inside");
    int16_t inner = MakeGroup({MakeLine(XY(40, 200), XY(200, 200))});
    MakeGroup({text, inner, MakeRect(LTRB(30, 110, 220, 220))});
  }

  int tool_ = -1;
};

TEST_F(IgesTest, RegistersOneTypeAndAnswersOnlyItsMessages) {
  ExpectDescriptor(tool_, 0x0018, 0x10008000, 0x0000000A);
  std::vector<hostapp::FileFormat> formats = hostapp::FileFormats(*host_);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].name, "IGES");
  EXPECT_EQ(formats[0].extension, "igs");
  EXPECT_EQ(Send(tool_, TM_IO_35), 0);
  // A message compared as 32 bits: 0x00010025 is not TM_EXPORT, and nothing is written.
  int32_t reply = -7;
  EXPECT_EQ(ExportAs("/d/x.igs", &reply, 0x00010025), "");
  EXPECT_EQ(reply, 0);
  // Host memory short before the start: not started, nothing written, nothing shown.
  hostapp::SetLowMemory(*host_, true);
  reply = 0;
  EXPECT_EQ(ExportAs("/d/x.igs", &reply), "");
  EXPECT_EQ(reply, -1);
  hostapp::SetLowMemory(*host_, false);
#if DX_HAVE_USER
  EXPECT_TRUE(dxwin::Shown().messageBoxes.empty());
#endif
  EXPECT_EQ(Send(tool_, TM_QUIT), 0);
  EXPECT_EQ(ToolData(tool_), 0u);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

TEST_F(IgesTest, AnEmptyDrawingHoldsStartGlobalAndTerminateAndTheHostsOwnDashes) {
  StandardDashTable();
  int32_t reply = -7;
  std::string file = ExportAs("C:\\A.IGS", &reply);
  EXPECT_EQ(reply, 0);
  std::vector<std::string> lines = Lines(file);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(file.size(), lines.size() * 82);
  EXPECT_EQ(lines[0].substr(0, 72).find_last_not_of(' '), 70u) << "71 characters on the first Start line";
  EXPECT_EQ(lines[1].substr(0, 72).find_last_not_of(' '), 34u) << "35 on the second";
  EXPECT_EQ(lines[0][33], '\xAA');
  EXPECT_EQ(lines[1].substr(72), "S0000002");
  EXPECT_EQ(lines[2].substr(0, 18), ",,4HC:\\A,8HC:\\A.IG");
  EXPECT_TRUE(Entities(file).empty());
  EXPECT_EQ(lines.back(), std::string("S0000002G0000003D0000000P0000000") + std::string(40, ' ') + "T0000001");
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(file.substr(i * 82 + 80, 2), "\r\n");

  // The host's own six dashes are none of the standard patterns: six 304 definitions.
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  std::vector<Entity> fonts = Entities(ExportAs("C:\\A.IGS"));
  ASSERT_EQ(fonts.size(), 6u);
  EXPECT_EQ(Params(fonts[2]), (std::vector<std::string>{"304", "2", "0.1667", "0.0556", "1H2"}));
  EXPECT_EQ(fonts[2].field(4), 5) << "its own pointer";
  EXPECT_EQ(fonts[2].status(), " 0 0 2 0");
  EXPECT_EQ(fonts[2].field(15), 2) << "form 2";
  EXPECT_EQ(Params(fonts[5])[6], "0.0556");
  EXPECT_EQ(Params(fonts[5]).back(), "2H2A");
}

TEST_F(IgesTest, TheFixtureGivesTheGoldenFile) {
  MakeFixture();
  int32_t reply = -7;
  std::string file = ExportAs("C:\\DRAWINGS\\FIXTURE.IGS", &reply);
  EXPECT_EQ(reply, 0);
  CheckGolden("fixture.igs", file);

  std::vector<Entity> all = Entities(file);
  std::vector<int> types;
  for (const Entity& e : all) types.push_back(e.type());
  // One colour definition first, then the host's six dashes, then the objects in layer order.
  ASSERT_GE(all.size(), 8u);
  EXPECT_EQ(all[0].type(), 314);
  EXPECT_EQ(all[0].pointer, 1);
  EXPECT_EQ(Params(all[0]), (std::vector<std::string>{"314", "61.0361", "30.5181", "15.259"}));
  EXPECT_EQ(all[0].d1.substr(16, 48), std::string(48, ' ')) << "314: structure, font, level blank";
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(all[static_cast<size_t>(i)].type(), 304);
  const Entity* rect = nullptr;
  const Entity* roundRect = nullptr;
  const Entity* arc = nullptr;
  const Entity* poly = nullptr;
  int levels[4] = {};
  for (const Entity& e : all) {
    if (e.type() == 102 && !rect) rect = &e;
    else if (e.type() == 102 && !roundRect) roundRect = &e;
    else if (e.type() == 102) poly = &e;
    if (e.type() == 104 && e.field(5) == 2 && !arc) arc = &e;
    if (e.type() != 304 && e.type() != 314) levels[std::clamp(e.field(5), 0, 3)]++;
  }
  ASSERT_TRUE(rect && roundRect && arc && poly);
  EXPECT_EQ(rect->field(13), -1) << "the brown rectangle";
  EXPECT_EQ(arc->field(13), -1) << "the brown arc: one definition for both";
  EXPECT_EQ(roundRect->field(13), 2) << "pure red";
  EXPECT_EQ(poly->field(4), -7) << "the host's dash 3 is the 304 at pointer 7, after the 314 and two more";
  EXPECT_EQ(poly->field(12), static_cast<int>(2.5 * 32767 / 127)) << "a 2.5-point pen";
  EXPECT_EQ(levels[1], 1 + 5 + 9 + 1) << "line, rectangle (4 lines and a 102), round rectangle (8 and a 102), oval";
  EXPECT_EQ(levels[3], 2) << "the hidden layer's curve and line are written";
  for (const Entity& e : all) {
    if (e.field(5) == 3) {
      EXPECT_EQ(e.status(), " 1 0 0 1") << "blank status 1 on the hidden layer";
    }
  }
  EXPECT_EQ(std::count(types.begin(), types.end(), 112), 2) << "the smoothed polygon and the curve; no bitmap";
  // The tall oval: a wide conic in standard position, turned by the matrix written before it.
  auto matrix = std::find(types.begin(), types.end(), 124);
  ASSERT_NE(matrix, types.end());
  const Entity& turned = all[static_cast<size_t>(matrix - types.begin()) + 1];
  EXPECT_EQ(turned.type(), 104);
  EXPECT_EQ(turned.field(7), all[static_cast<size_t>(matrix - types.begin())].pointer);
  EXPECT_EQ(Params(all[static_cast<size_t>(matrix - types.begin())]),
            (std::vector<std::string>{"124", "0.0", "-1.0", "0.0", "5.2778", "1.0", "0.0", "0.0", "6.9444", "0.0",
                                      "0.0", "1.0", "0.0"}));
  EXPECT_EQ(Params(turned), (std::vector<std::string>{"104", "771604.9383", "0.0", "3086419.7531", "0.0", "0.0",
                                                      "-238149.6723", "0.0", "0.5556", "0.0", "0.5556", "0.0"}));
}

// The table of edges of the file's layout.
TEST_F(IgesTest, EdgesOfTheLineRuleAndTheFields) {
  StandardDashTable();
  // A Global Hollerith that reaches column 72 with its comma stays; one more character moves it.
  {
    std::string path(70, 'a');
    std::vector<std::string> g;
    for (const std::string& l : Lines(ExportAs(path))) if (l[72] == 'G') g.push_back(l);
    EXPECT_EQ(g[0].substr(0, 72), ",,66H" + std::string(66, 'a') + ",");
    g.clear();
    for (const std::string& l : Lines(ExportAs(path + "a"))) if (l[72] == 'G') g.push_back(l);
    EXPECT_EQ(g[0].substr(0, 72), ",," + std::string(70, ' '));
    EXPECT_EQ(g[1].substr(0, 70), "67H" + std::string(67, 'a'));
  }
  // A 12-character path ending in .IGS; a 300-character path goes on over the next lines.
  {
    std::vector<std::string> lines = Lines(ExportAs("C:\\AB\\CD.IGS"));
    EXPECT_EQ(lines[2].substr(0, 29), ",,8HC:\\AB\\CD,12HC:\\AB\\CD.IGS,");
    std::string path = "/" + std::string(295, 'p') + ".igs";
    std::string g;
    // The string is broken at column 71 as raw text is; the path holds no blanks.
    for (const std::string& l : Lines(ExportAs(path))) if (l[72] == 'G') g += l.substr(0, 72);
    g.erase(std::remove(g.begin(), g.end(), ' '), g.end());
    EXPECT_NE(g.find("296H/" + std::string(295, 'p') + ","), std::string::npos);
    EXPECT_NE(g.find("300H" + path + ","), std::string::npos);
  }
  // A one-point line: status " 0 0 0 1", pointer 1 in P columns 66-72, weight 258.
  int16_t line = MakeLine(XY(0, 0), XY(72, 72));
  Pen(line, 1, 0);
  std::string file = ExportAs("C:\\L.IGS");
  std::vector<Entity> e = Entities(file);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].status(), " 0 0 0 1");
  EXPECT_EQ(e[0].field(12), 258);
  EXPECT_EQ(Params(e[0]), (std::vector<std::string>{"110", "0.0", "10.0", "0.0", "1.0", "9.0", "0.0"}));
  for (const std::string& l : Lines(file)) {
    if (l[72] == 'P') {
      EXPECT_EQ(l.substr(64, 8), "       1");
    }
  }
  Fresh();

  // A two-point open polygon: one subordinate 110 and a composite 102,1,1.
  MakePolygon({XY(0, 0), XY(36, 36)});
  e = Entities(ExportAs("C:\\P.IGS"));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type(), 110);
  EXPECT_EQ(e[0].status(), " 0 1 0 1");
  EXPECT_EQ(e[1].params, "102,1,1;");
  EXPECT_EQ(e[1].status(), " 0 0 0 1");
  Fresh();

  // Corners as wide and high as the rectangle: four arcs and no line.
  MakeRoundRectWith(LTRB(0, 0, 100, 60), 100, 60);
  e = Entities(ExportAs("C:\\R.IGS"));
  ASSERT_EQ(e.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e[static_cast<size_t>(i)].type(), 104);
  EXPECT_EQ(e[4].params, "102,4,1,3,5,7;");
  Fresh();
  // Square corners: four lines, and no conic of no size.
  MakeRoundRectWith(LTRB(0, 0, 100, 60), 0, 0);
  e = Entities(ExportAs("C:\\R.IGS"));
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[4].params, "102,4,1,3,5,7;");
  EXPECT_EQ(e[0].type(), 110);
  Fresh();

  // Arcs 30/60 run from 90 to 30 degrees, 30/-60 from 30 to 330 (x = h / 72, y = 10 - v / 72).
  const LongRect oval = LTRB(0, 0, 144, 72);
  struct ArcCase { int sweep, from, to; };
  for (ArcCase c : {ArcCase{60, 90, 30}, ArcCase{-60, 30, 330}}) {
    MakeArc(oval, 30, c.sweep);
    e = Entities(ExportAs("C:\\A.IGS"));
    ASSERT_EQ(e.size(), 1u);
    std::vector<std::string> p = Params(e[0]);
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(p[0], "104");
    EXPECT_EQ(e[0].field(15), 1);
    for (int k = 0; k < 2; ++k) {
      LongPt at = iges::EllipsePointAt(oval, k == 0 ? c.from : c.to);
      EXPECT_NEAR(std::stod(p[8 + 2 * k]), at.h / 65536.0 / 72, 1e-4) << c.sweep;
      EXPECT_NEAR(std::stod(p[9 + 2 * k]), 10 - at.v / 65536.0 / 72, 1e-4) << c.sweep;
    }
    Fresh();
  }
  LongPt right = iges::EllipsePointAt(oval, 90), top = iges::EllipsePointAt(oval, 0);
  EXPECT_EQ(dxtest::Text(right), dxtest::Text(XY(144, 36)));
  EXPECT_EQ(dxtest::Text(top), dxtest::Text(XY(72, 0)));

  // A curve of two segments: N 2, breakpoints 0.0 1.0 2.0, 24 coefficients, 12 terminal values.
  MakeCurve({XY(0, 0), XY(0, 72), XY(72, 72), XY(72, 0), XY(72, 0), XY(72, 36), XY(144, 36),
                             XY(144, 0)});
  e = Entities(ExportAs("C:\\C.IGS"));
  ASSERT_EQ(e.size(), 1u);
  std::vector<std::string> p = Params(e[0]);
  ASSERT_EQ(p.size(), 5u + 3 + 24 + 12);
  EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 8),
            (std::vector<std::string>{"112", "3", "1", "2", "2", "0.0", "1.0", "2.0"}));
  EXPECT_EQ(p[32], "2.0") << "the terminal point's x";
  EXPECT_EQ(p[36], "10.0") << "... and y";
  Fresh();
  // Fewer than four points: no segment, and 0.0 for the terminal values.
  MakeCurve({XY(0, 0), XY(10, 10)});
  p = Params(Entities(ExportAs("C:\\C.IGS"))[0]);
  EXPECT_EQ(p.size(), 5u + 1 + 12);
  EXPECT_EQ(p[4], "0");
  for (size_t i = 6; i < p.size(); ++i) EXPECT_EQ(p[i], "0.0");
}

// The host's number text and its dash table by index, which the file's numbers come from.
TEST_F(IgesTest, TheHostsNumberTextAndDashTableByIndex) {
  auto text = [](const uint8_t* counted) { return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]); };
  struct Case {
    Fixed value;
    int32_t scale;
    const char* want;
  };
  for (Case c : {Case{U(2), 10000, "2"}, Case{U(1.5), 10000, "1.5"}, Case{-U(0.0625), 10000, "-0.0625"},
                 Case{U(127) / 72, 10000, "1.7639"}, Case{1, 10000, "0"}, Case{-1, 10000, "0"},
                 Case{4, 10000, "0.0001"}, Case{U(2.25), 10, "2.3"}, Case{INT32_MIN, 10000, "-32768"}}) {
    uint8_t out[256] = {};
    HostFixedToPText(c.value, out, c.scale);
    EXPECT_EQ(text(out), c.want) << c.value << " " << c.scale;
  }
  uint8_t out[256] = {};
  HostLongToText(-2147483647 - 1, out);
  EXPECT_EQ(text(out), "-2147483648");

  ASSERT_EQ(HostGetTableCount(), kDashTableSize);
  DashRecord d{};
  EXPECT_EQ(HostGetTableEntry(0, &d), 0);
  EXPECT_EQ(HostGetTableEntry(kDashTableSize + 1, &d), 0);
  ASSERT_EQ(HostGetTableEntry(3, &d), 1);
  EXPECT_EQ(HostCall814(&d), 3);
  EXPECT_EQ(HostCompareRecord(&d, &d), 1);
  EXPECT_EQ(HostCompareRecord(&d, &iges::StandardDashes()[0]), 0);
  EXPECT_EQ(HostCall814(&iges::StandardDashes()[0]), 0) << "not in the host's table";
}

TEST_F(IgesTest, LineWeightsAndConicsAreComputedInExtendedPrecision) {
  // One gradation of (127 / 72) / 32767 inch: in 16.16 a 1-point line came out 12-17 % off.
  EXPECT_EQ(iges::LineWeightOf(U(1), U(1)), 258);
  EXPECT_EQ(iges::LineWeightOf(U(127), U(127)), 32767);
  EXPECT_EQ(iges::LineWeightOf(0, 0), 0);
  // A 20-inch circle 18 inches from the origin: F passes the 16.16 range and stays exact.
  StandardDashTable();
  MakeOval(LTRB(18 * 72 - 720, 10 * 72 - 720, 18 * 72 + 720, 10 * 72 + 720));
  std::vector<std::string> p = Params(Entities(ExportAs("C:\\O.IGS"))[0]);
  ASSERT_EQ(p.size(), 12u);
  // a = b = 10, centre (18, 0): A = C = 100, D = -3600, E = 0, F = 100 * 324 - 10000, all
  // times 100 (the largest coefficient reaches a million).
  EXPECT_EQ(std::vector<std::string>(p.begin() + 1, p.begin() + 7),
            (std::vector<std::string>{"10000.0", "0.0", "10000.0", "-360000.0", "0.0", "2240000.0"}));
  EXPECT_EQ(iges::ExtendedText(-0.00004L), "0.0");
  EXPECT_EQ(iges::ExtendedText(2.00005L), "2.0001");
}

// The user's export from a script: the file holds document units, so at zoom 2 with the view
// scrolled it is the very file the default view gives.
TEST_F(IgesTest, AScriptsExportAtAnotherViewIsTheSameFile) {
  const std::string out = home_ + "/view.igs";
  const std::string drawing = ReadFile(GoldenPath("fixture.dxs"));
  Run(drawing + "export " + out + "\n");
  const std::string plain = ReadFile(out);
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  Run("view 2 40 30\n" + drawing + "export " + out + "\n");
  const std::string zoomed = ReadFile(out);
  // The host's dashes, then the rectangle, the oval, the rounded rectangle (square corners: its
  // lines), the line and the polygon.
  EXPECT_EQ(Entities(zoomed).size(), 6u + 5 + 1 + 5 + 1 + 3);
  EXPECT_EQ(zoomed, plain);
  // The file names the path the user gave, not the temporary file it was written to first.
  std::string g;
  for (const std::string& l : Lines(plain)) if (l[72] == 'G') g += l.substr(0, 72);
  g.erase(std::remove(g.begin(), g.end(), ' '), g.end());
  const std::string named = std::filesystem::path(out).lexically_normal().string();
  EXPECT_NE(g.find(iges::MakeHollerith(named) + ","), std::string::npos) << g;
}

// The strings of a note: NS, then twelve parameters a string.
struct NoteString {
  int nc = 0;
  double height = 0, x = 0, y = 0;
  std::string text;
};
std::vector<NoteString> NoteStrings(const Entity& note) {
  std::vector<std::string> p = Params(note);
  std::vector<NoteString> out;
  if (p.size() < 2) return out;
  const int ns = std::atoi(p[1].c_str());
  for (int i = 0; i < ns && 2 + 12 * static_cast<size_t>(i + 1) <= p.size(); ++i) {
    const std::string* q = &p[2 + 12 * static_cast<size_t>(i)];
    NoteString n;
    n.nc = std::atoi(q[0].c_str());
    n.height = std::atof(q[2].c_str());
    n.x = std::atof(q[8].c_str());
    n.y = std::atof(q[9].c_str());
    n.text = q[11].substr(q[11].find('H') + 1);
    out.push_back(n);
  }
  return out;
}

const Entity* FirstOf(const std::vector<Entity>& all, int type) {
  for (const Entity& e : all) {
    if (e.type() == type) return &e;
  }
  return nullptr;
}

// A text of two styled runs becomes one note of two strings, each at its run's start on the
// baseline with its own size; the last string ends the record. Drawn at zoom 0.5 with the view
// scrolled, the file is the same.
TEST_F(IgesTest, ATextIsANoteOfOneStringARun) {
  StandardDashTable();
  const std::string drawing =
      "text new 100 100 400 160\ntext type \"Hello world\"\ntext select 0 5\ntext style size 24\ntext end\n";
  const std::string out = home_ + "/note.igs";
  Run(drawing + "export " + out + "\n");
  const std::string plain = ReadFile(out);
  std::vector<Entity> all = Entities(plain);
  const Entity* note = FirstOf(all, 212);
  ASSERT_NE(note, nullptr) << plain;
  EXPECT_EQ(note->status(), " 0 0 1 1") << "annotation";
  std::vector<std::string> p = Params(*note);
  ASSERT_EQ(p.size(), 2u + 24) << note->params;
  EXPECT_EQ(p[1], "2");
  std::vector<NoteString> strings = NoteStrings(*note);
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0].text, "Hello");
  EXPECT_EQ(strings[0].nc, 5);
  EXPECT_EQ(strings[1].text, " world");
  EXPECT_NEAR(strings[0].height, 24.0 / 72, 1e-4);
  EXPECT_NEAR(strings[1].height, 12.0 / 72, 1e-4);
  EXPECT_NEAR(std::atof(p[3].c_str()), 300.0 / 72, 1e-3) << "the box width is the text's";
  EXPECT_EQ(p[6], "") << "the slant left to its default";
  EXPECT_NEAR(strings[0].x, 100.0 / 72, 1e-3);
  EXPECT_GT(strings[1].x, strings[0].x + 24.0 * 2 / 72) << "the second run starts past the first";
  EXPECT_DOUBLE_EQ(strings[0].y, strings[1].y) << "one baseline";
  EXPECT_LT(strings[0].y, 10 - 100.0 / 72);
  EXPECT_EQ(note->params.back(), ';');

  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  StandardDashTable();
  Run("view 0.5 40 30\n" + drawing + "export " + out + "\n");
  EXPECT_EQ(ReadFile(out), plain);
}

// A string longer than its line goes on at column 1 inside its Hollerith characters, the count
// before H counting them all.
TEST_F(IgesTest, ALongNoteStringGoesOnAtColumnOne) {
  StandardDashTable();
  const std::string text(90, 'x');
  Run("text new 0 0 3000 40\ntext type \"" + text + "\"\ntext style size 6\ntext end\n");
  const std::string file = ExportAs("/d/long.igs");
  const std::vector<Entity> all = Entities(file);
  const Entity* note = FirstOf(all, 212);
  ASSERT_NE(note, nullptr);
  std::vector<NoteString> strings = NoteStrings(*note);
  ASSERT_EQ(strings.size(), 1u) << note->params;
  EXPECT_EQ(strings[0].nc, 90);
  EXPECT_EQ(strings[0].text, text);
  EXPECT_NE(note->params.find("90H" + text + ";"), std::string::npos) << note->params;
  // The characters break at column 64 and go on at column 1.
  int lines = 0;
  for (const std::string& l : Lines(file)) {
    if (l[72] == 'P' && std::atoi(l.substr(64, 8).c_str()) == note->pointer) {
      ++lines;
      if (lines > 1) {
        EXPECT_EQ(l[0], 'x') << l;
      }
    }
  }
  EXPECT_GE(lines, 3);
}

// Groups are subfigure definitions with their instance: members first (subordinate), then the
// 308 listing them, then the 408 naming the 308. An inner group is listed in its outer group by
// its 308; a group of bitmaps lists nothing.
TEST_F(IgesTest, GroupsAreSubfigureDefinitionsWithTheirInstances) {
  StandardDashTable();
  int16_t a = MakeLine(XY(10, 10), XY(100, 10));
  int16_t b = MakeLine(XY(10, 20), XY(100, 20));
  MakeGroup({a, b});
  std::vector<Entity> all = Entities(ExportAs("/d/g.igs"));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].status(), " 0 1 0 1");
  EXPECT_EQ(all[1].status(), " 0 1 0 1");
  EXPECT_EQ(all[2].params, "308,0,6HGroup0,2,1,3;");
  EXPECT_EQ(all[2].status(), " 0 0 2 1");
  EXPECT_EQ(Params(all[3]), (std::vector<std::string>{"408", "5", "0.0", "0.0", "0.0", "1.0"}));
  EXPECT_EQ(all[3].status(), " 0 0 0 1");

  Fresh();
  int16_t inner = MakeGroup({MakeLine(XY(10, 10), XY(100, 10))});
  MakeGroup({MakeLine(XY(10, 30), XY(100, 30)), inner});
  all = Entities(ExportAs("/d/g.igs"));
  std::vector<int> types;
  for (const Entity& e : all) types.push_back(e.type());
  EXPECT_EQ(types, (std::vector<int>{110, 110, 308, 408, 308, 408}));
  EXPECT_EQ(all[2].status(), " 0 1 2 1") << "the inner definition is subordinate";
  EXPECT_EQ(all[3].status(), " 0 0 0 1") << "its instance is not";
  EXPECT_EQ(all[4].params, "308,1,6HGroup1,2,1,5;") << "the outer lists the inner by its 308";
  EXPECT_EQ(Params(all[5])[1], "9");

  Fresh();
  MakeGroup({MakeBitmap(LTRB(0, 0, 20, 20), 4, 4, 8), MakeBitmap(LTRB(30, 0, 50, 20), 4, 4, 8)});
  all = Entities(ExportAs("/d/g.igs"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].params, "308,0,6HGroup0,0;");
}

// A drawing with a text of two runs and a group holding a text and an inner group, exported,
// imported and exported again: every run comes back as a text of its characters at its size and
// place (a text of several runs as a group of one text a run), the groups nested as before, each
// object once.
TEST_F(IgesTest, NotesAndGroupsComeBackWhole) {
  StandardDashTable();
  Run("text new 40 40 300 90\ntext type \"Two runs\"\ntext select 0 3\ntext style size 30\ntext end\n");
  int16_t inside = MakeText(LTRB(40, 120, 200, 160), "Inside");
  int16_t inner = MakeGroup({MakeLine(XY(40, 200), XY(200, 200)), MakeLine(XY(40, 220), XY(200, 220))});
  MakeGroup({inside, inner});
  const std::string path = home_ + "/round.igs";
  std::ofstream(path, std::ios::binary) << ExportAs("/d/round.igs");
  auto strings = [](const std::string& file) {
    std::vector<NoteString> out;
    for (const Entity& e : Entities(file)) {
      if (e.type() != 212) continue;
      for (const NoteString& n : NoteStrings(e)) out.push_back(n);
    }
    std::sort(out.begin(), out.end(), [](const NoteString& a, const NoteString& b) { return a.text < b.text; });
    return out;
  };
  const std::vector<NoteString> before = strings(ReadFile(path));
  ASSERT_EQ(before.size(), 3u);

  Fresh();
  hostapp::FileIoOutcome o = hostapp::ImportFile(*host_, tool_, path);
  ASSERT_EQ(o.reply, 0) << o.error;
  auto members = [](int16_t g) {
    std::vector<int16_t> out;
    HostForEachGroupMember(
        g,
        [](uint16_t m, void* d) -> int16_t {
          static_cast<std::vector<int16_t>*>(d)->push_back(static_cast<int16_t>(m));
          return 0;
        },
        &out, 0);
    return out;
  };
  // Every object the import made, groups and what they hold.
  std::vector<int16_t> all = o.made;
  for (size_t i = 0; i < all.size(); ++i) {
    if (host_->Header(all[i])->kind == OBJ_GROUP) {
      for (int16_t m : members(all[i])) all.push_back(m);
    }
  }
  int texts = 0, groups = 0, lines = 0;
  for (int16_t n : all) {
    texts += host_->Header(n)->kind == OBJ_TEXT;
    groups += host_->Header(n)->kind == OBJ_GROUP;
    lines += host_->Header(n)->kind == OBJ_LINE;
  }
  EXPECT_EQ(all.size(), 3u + 2 + 4) << "each object once";
  EXPECT_EQ(texts, 3);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(groups, 1 + 3) << "the import's, the two runs', the group and its inner group";
  // The group holds the text and the inner group of two lines.
  int16_t group = 0;
  for (int16_t n : all) {
    if (host_->Header(n)->kind != OBJ_GROUP) continue;
    std::vector<int16_t> m = members(n);
    if (m.size() != 2) continue;
    const ObjectHeader *a = host_->Header(m[0]), *b = host_->Header(m[1]);
    if (a->kind == OBJ_GROUP) std::swap(a, b);
    if (a->kind == OBJ_TEXT && b->kind == OBJ_GROUP && members(m[a == host_->Header(m[0]) ? 1 : 0]).size() == 2) group = n;
  }
  ASSERT_NE(group, 0) << "a group holding a text and a group";

  const std::vector<NoteString> after = strings(ExportAs("/d/again.igs"));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_NEAR(after[i].height, before[i].height, 1e-4) << before[i].text;
    // The import moves the drawing as a whole: the strings keep their places to one another.
    EXPECT_NEAR((after[i].x - after[0].x) - (before[i].x - before[0].x), 0, 1.0 / 72) << before[i].text;
    EXPECT_NEAR((after[i].y - after[0].y) - (before[i].y - before[0].y), 0, 1.0 / 72) << before[i].text;
  }
}

// A tool object the host can convert (a cube of the drawing tools) is written as its converted
// copy's entities, and the copy is gone when the export ends: nothing is left in the drawing
// and nothing leaks.
TEST_F(IgesTest, AConvertibleToolObjectIsWrittenAsItsCopy) {
  StandardDashTable();
  Run("tool Cube\ndraw 30 30 90 70\n");
  const std::string held = host_->LeakReport(tool_);
  const std::string before = host_->DumpObjects();
  std::vector<Entity> all = Entities(ExportAs("/d/cube.igs"));
  int curves = 0;
  for (const Entity& e : all) curves += e.type() == 110 || e.type() == 106 || e.type() == 112;
  EXPECT_GT(curves, 0);
  EXPECT_EQ(host_->DumpObjects(), before) << "the converted copy is disposed";
  EXPECT_EQ(host_->LeakReport(tool_), held);
}

TEST_F(IgesTest, AToolObjectTheHostCannotConvertWritesNothing) {
  StandardDashTable();
  host_->CreateObject(OBJ_TOOL, LTRB(10, 10, 60, 60));
  EXPECT_TRUE(Entities(ExportAs("/d/t.igs")).empty());
}

#if DX_HAVE_USER
// Every allocation of an export with notes, subfigures and a convertible tool object failing in
// turn: one report each, nothing leaked, the converted copy disposed, and the text capture closed
// on every path.
TEST_F(IgesTest, FailureSweepOverTextAndGroups) {
  StandardDashTable();
  MakeTextAndGroups();
  Run("tool Cube\ndraw 300 200 360 250\n");  // a tool object written as its converted copy
  const std::string out = home_ + "/sweep-text.igs";
  const std::string held = host_->LeakReport(tool_);
  const std::string drawing = host_->DumpObjects();
  int failures = 0;
  for (int k = 1; k < 2000; ++k) {
    host_->FailAllocation(k);
    size_t boxes = dxwin::Shown().messageBoxes.size();
    hostapp::FileIoOutcome r = hostapp::ExportFile(*host_, tool_, out);
    if (r.reply == 0) {
      host_->FailAllocation(0);
      break;
    }
    ++failures;
    EXPECT_EQ(r.reply, -13579) << k;
    EXPECT_EQ(dxwin::Shown().messageBoxes.size(), boxes + 1) << k;
    EXPECT_EQ(host_->LeakReport(tool_), held) << k;
    EXPECT_EQ(host_->DumpObjects(), drawing) << k << ": the converted copy disposed";
    ::unlink(out.c_str());
  }
  EXPECT_GT(failures, 10);
  // After the sweep the drawing exports whole, its notes and subfigures in place.
  std::vector<Entity> all = Entities(ReadFile(out));
  int notes = 0, definitions = 0;
  for (const Entity& e : all) {
    notes += e.type() == 212;
    definitions += e.type() == 308;
  }
  EXPECT_EQ(notes, 2);
  EXPECT_EQ(definitions, 2 + 1) << "the two groups and the cube's copy, a group";
}
#endif

#ifdef IGES_PEER
// What the independent reader made of a file.
struct PeerReading {
  int entities = -1, fails = -1, loadFails = -1, edges = 0;
  double box[4] = {};
  std::vector<std::array<double, 4>> ellipses;  // centre x, y, major, minor radius
};

PeerReading ReadWithPeer(const std::string& file, const std::string& png = "") {
  PeerReading r;
  std::string command = std::string(IGES_PEER) + " '" + file + "' " + (png.empty() ? "" : "'" + png + "'") + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char line[512];
  while (pipe && std::fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "entities") in >> r.entities;
    if (word == "fails") in >> r.fails;
    if (word == "load") in >> word >> r.loadFails;
    if (word == "edges") in >> r.edges;
    if (word == "box") in >> r.box[0] >> r.box[1] >> r.box[2] >> r.box[3];
    if (word == "ellipse") {
      std::array<double, 4> e{};
      in >> e[0] >> e[1] >> e[2] >> e[3];
      r.ellipses.push_back(e);
    }
    if (word == "circle") {
      std::array<double, 4> e{};
      in >> e[0] >> e[1] >> e[2];
      e[3] = e[2];
      r.ellipses.push_back(e);
    }
  }
  if (pipe) pclose(pipe);
  return r;
}

// Open CASCADE's reader loads the golden file and seeded random drawings without a fail, finds
// every entity, and the curves it makes span the drawing's bounds; each oval is its ellipse.
TEST_F(IgesTest, AnIndependentReaderReadsTheFilesBack) {
  const std::string golden = GoldenPath("fixture.igs");
  PeerReading g = ReadWithPeer(golden, PictureDir() + "/IgesTest.fixture-peer.png");
  EXPECT_EQ(g.fails, 0);
  EXPECT_EQ(g.entities, static_cast<int>(Entities(ReadFile(golden)).size()));
  EXPECT_GT(g.edges, 20);

  for (unsigned seed : {1u, 2u, 3u}) {
    Fresh();
    std::srand(seed);
    auto coord = [] { return 10 + std::rand() % 700; };
    LongRect bounds{};
    bool any = false;
    std::vector<LongRect> ovals;
    for (int i = 0; i < 24; ++i) {
      int l = coord(), t = coord(), w = 8 + std::rand() % 200, h = 8 + std::rand() % 200;
      LongRect r = LTRB(l, t, l + w, t + h);
      int16_t n = 0;
      switch (i % 7) {
        case 0: n = MakeLine(XY(l, t), XY(l + w, t + h)); break;
        case 1: n = MakeRect(r); break;
        case 2: n = MakeRoundRectWith(r, static_cast<int16_t>(std::rand() % w), static_cast<int16_t>(std::rand() % h)); break;
        case 3: n = MakeOval(r); ovals.push_back(r); break;
        case 4: n = MakeArc(r, 90 * (std::rand() % 4), 90 * (1 + std::rand() % 3) * (std::rand() % 2 ? 1 : -1)); break;
        case 5: n = MakePolygon({XY(l, t), XY(l + w, t + h / 2), XY(l + w / 3, t + h)}); break;
        default: n = MakeLine(XY(l + w, t), XY(l, t + h)); break;
      }
      LongRect b{};
      HostGetObjectBounds(&b, n);
      if (!any) bounds = b;
      else HostUnionLongRect(&bounds, &b, &bounds);
      any = true;
    }
    const std::string file = ExportAs("/drawings/random.igs");
    const std::string path = home_ + "/random-" + std::to_string(seed) + ".igs";
    std::ofstream(path, std::ios::binary) << file;
    PeerReading r = ReadWithPeer(path);
    EXPECT_EQ(r.fails, 0) << seed;
    EXPECT_EQ(r.entities, static_cast<int>(Entities(file).size())) << seed;
    const double want[4] = {bounds.left / 65536.0 / 72, 10 - bounds.bottom / 65536.0 / 72, bounds.right / 65536.0 / 72,
                            10 - bounds.top / 65536.0 / 72};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.box[k], want[k], 0.001) << seed << " box " << k;
    for (const LongRect& o : ovals) {
      double cx = (o.left + o.right) / 2.0 / 65536 / 72, cy = 10 - (o.top + o.bottom) / 2.0 / 65536 / 72;
      double a = (o.right - o.left) / 2.0 / 65536 / 72, b = (o.bottom - o.top) / 2.0 / 65536 / 72;
      bool found = false;
      for (const auto& e : r.ellipses) {
        found = found || (std::fabs(e[0] - cx) < 0.001 && std::fabs(e[1] - cy) < 0.001 &&
                          std::fabs(e[2] - std::max(a, b)) < 0.001 && std::fabs(e[3] - std::min(a, b)) < 0.001);
      }
      EXPECT_TRUE(found) << seed << ": the oval " << dxtest::Text(o);
    }
  }
}

// Notes, subfigure definitions and their instances load without a fail, and the subfigures'
// curves are transferred.
TEST_F(IgesTest, TheIndependentReaderLoadsNotesAndSubfigures) {
  StandardDashTable();
  MakeTextAndGroups();
  const std::string path = home_ + "/text-groups.igs";
  const std::string file = ExportAs("/d/text-groups.igs");
  std::ofstream(path, std::ios::binary) << file;
  PeerReading r = ReadWithPeer(path, PictureDir() + "/IgesTest.text-groups-peer.png");
  // The library loads every entity; it transfers no note to a shape, which fails the one
  // top-level note's transfer (the note inside the subfigure is not a root).
  EXPECT_EQ(r.loadFails, 0);
  EXPECT_EQ(r.fails, 1);
  EXPECT_EQ(r.entities, static_cast<int>(Entities(file).size()));
  EXPECT_GE(r.edges, 5) << "the inner group's line and the rectangle's four";
}
#endif

#if DX_HAVE_USER
TEST_F(IgesTest, TheErrorReportShowsOnceAndTheDecimalCharacterComesBack) {
  size_t boxes = dxwin::Shown().messageBoxes.size();
  EXPECT_EQ(iges::ReportIgesError(0, 2504), 0);
  EXPECT_EQ(iges::ReportIgesError(iges::kErrorShown, 1000), iges::kErrorShown);
  EXPECT_EQ(dxwin::Shown().messageBoxes.size(), boxes);
  EXPECT_EQ(iges::ReportIgesError(-108, 1000), -13579);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), boxes + 1);
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "ERROR...1\n\nError -108 (1000)");
  iges::ReportIgesError(-1, 1999);
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text.substr(0, 9), "ERROR...2");

  // The user's ',' is '.' in the file and ',' again after the export, done or failed.
  host_->SetValueInt(HV_DECIMAL_POINT, ',');
  MakeOval(LTRB(0, 0, 100, 50));
  std::string file = ExportAs("C:\\D.IGS");
  EXPECT_NE(file.find("1.7639,"), std::string::npos);
  EXPECT_EQ(file.find("0,5"), std::string::npos);
  EXPECT_EQ(host_->GetValueInt(HV_DECIMAL_POINT), ',');
  host_->FailAllocation(1);
  int32_t reply = 0;
  ExportAs("C:\\D.IGS", &reply);
  EXPECT_EQ(reply, -13579);
  EXPECT_EQ(host_->GetValueInt(HV_DECIMAL_POINT), ',');
  uint8_t text[256] = {};
  HostFixedToPText(U(1.5), text, 10000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "1,5");
}

// Every allocation, resize and file write of an export failing in turn: each answers -13579
// with one alert, leaks nothing and leaves no file; kept, what was written stands in section
// order.
TEST_F(IgesTest, FailureSweep) {
  MakeFixture();
  const std::string out = home_ + "/sweep.igs";
  const std::string held = host_->LeakReport(tool_);  // the list of file types
  enum { kAllocation, kWrite };
  for (int what : {kAllocation, kWrite}) {
    int failures = 0;
    for (int k = 1; k < 2000; ++k) {
      if (what == kAllocation) host_->FailAllocation(k);
      else hostapp::FailFileWrite(*host_, k);
      size_t boxes = dxwin::Shown().messageBoxes.size();
      hostapp::FileIoOutcome r = hostapp::ExportFile(*host_, tool_, out);
      bool pending = what == kAllocation ? host_->FailAllocationPending() : false;
      if (r.reply == 0) {
        if (what == kAllocation) host_->FailAllocation(0);
        else hostapp::FailFileWrite(*host_, 0);
        break;
      }
      ++failures;
      EXPECT_FALSE(pending);
      EXPECT_EQ(r.reply, -13579) << what << " " << k;
      EXPECT_EQ(dxwin::Shown().messageBoxes.size(), boxes + 1) << what << " " << k;
      EXPECT_EQ(host_->LeakReport(tool_), held) << what << " " << k;
      EXPECT_FALSE(Exists(out)) << what << " " << k;
      ::unlink(out.c_str());
    }
    EXPECT_GT(failures, what == kAllocation ? 10 : 3) << what;
    ::unlink(out.c_str());
  }
  // A failed write, with the driver told to keep the file: the sections so far, S, G, D, P.
  hostapp::ExportOptions keep;
  keep.removeOnFailure = false;
  for (int k = 1; k <= 4; ++k) {
    hostapp::FailFileWrite(*host_, k);
    hostapp::FileIoOutcome r = hostapp::ExportFile(*host_, tool_, out, keep);
    EXPECT_EQ(r.reply, -13579);
    std::string file = ReadFile(out);
    EXPECT_FALSE(file.empty()) << k;
    std::string letters;
    for (size_t at = 72; at < file.size(); at += 82) {
      if (letters.empty() || letters.back() != file[at]) letters += file[at];
    }
    EXPECT_EQ(letters, std::string("SGDP").substr(0, static_cast<size_t>(k))) << k;
    ::unlink(out.c_str());
  }
}
#endif

}  // namespace

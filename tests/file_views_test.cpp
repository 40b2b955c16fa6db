// Files in and out at any view. One drawing (a rectangle, an oval, an open and a closed arc, an
// open and a closed polyline, a curve and a group through the filter bridge, and a text typed in
// by the script) goes in and out through hpglout, with `import` scripts and `dxhost convert`, at zoom
// 0.05, 1, 2 and 8, scrolled and not: the objects read back and the plot, read by hp2xx and by
// the reader below, are the same within one document unit at every view. Drawings left of and
// above the origin, or straddling it, plot upright and on the page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "plot_reader.h"
#include "qxm/tokens.h"

namespace {

namespace fs = std::filesystem;
using plotread::Dist;
using plotread::ExpectHp2xxReads;
using plotread::Plot;
using plotread::PlotPt;
using plotread::ReadPlot;
using dxtest::U;

constexpr double kPi = 3.14159265358979323846;

// ---- the token script of the test filter ----------------------------------------------------

template <typename T>
std::string Hex(const T& v) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  for (size_t i = 0; i < sizeof v; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}

std::string Group(uint32_t kind) { return "struct 256 " + Hex(QxmGroupHead{kind, 0, 0}) + "\n"; }

QxmRect Box(double x1, double y1, double x2, double y2) { return QxmRect{U(x1), U(y1), U(x2), U(y2)}; }

std::string Points(uint16_t token, const std::vector<QxmPoint>& pts) {
  std::string hex;
  for (const QxmPoint& p : pts) hex += Hex(p);
  const size_t bytes = pts.size() * sizeof(QxmPoint);
  return "var " + std::to_string(token) + " " + std::to_string(bytes) + " " + std::to_string(pts.size()) + " " +
         std::to_string(bytes) + " " + hex + "\n";
}

QxmPoint P(uint16_t flags, double x, double y) { return QxmPoint{flags, U(x), U(y)}; }

// The drawing, moved by (dx, dy). Arcs: start and sweep in radians, counter-clockwise from three
// o'clock as the filters give them (the open arc is the lower right quarter of its ellipse).
std::string Drawing(double dx = 0, double dy = 0) {
  auto box = [&](double x1, double y1, double x2, double y2) { return Box(x1 + dx, y1 + dy, x2 + dx, y2 + dy); };
  auto p = [&](uint16_t flags, double x, double y) { return P(flags, x + dx, y + dy); };
  std::string s = "QXMTEST\n" + Group(QXM_GROUP_STREAM);
  s += "struct 339 " + Hex(box(20, 20, 120, 80)) + "\n";
  s += "struct 340 " + Hex(box(140, 20, 240, 80)) + "\n";
  s += "struct 342 " + Hex(QxmArc{box(20, 100, 120, 200), 0, U(kPi / 2), 0}) + "\n";
  s += "struct 342 " + Hex(QxmArc{box(140, 100, 240, 200), 0, U(kPi), 3}) + "\n";
  s += Points(QXM_TOKEN_POLYLINE, {p(1, 20, 220), p(1, 70, 260), p(0x11, 120, 220)});
  s += Points(QXM_TOKEN_POLYLINE, {p(1, 140, 220), p(1, 190, 260), p(0x19, 240, 220)});
  s += Points(QXM_TOKEN_BEZIER, {p(1, 20, 300), p(0, 50, 280), p(0, 90, 320), p(0x15, 120, 300)});
  s += Group(QXM_GROUP_GRAPHIC);
  s += "struct 339 " + Hex(box(140, 290, 180, 320)) + "\n";
  s += "struct 339 " + Hex(box(200, 290, 240, 320)) + "\n";
  s += "nodata 257\nnodata 257\n";
  return s;
}

// The text the plot gets besides the imported drawing (its frame, moved like the drawing).
std::string TextLines(double dx = 0, double dy = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "text new %g %g %g %g\ntext type \"Hg\"\ntext end\n", 20 + dx, 340 + dy, 240 + dx,
                380 + dy);
  return buf;
}

struct ViewCase {
  double zoom, h, v;
};
constexpr ViewCase kViews[] = {{1, 0, 0},    {0.05, 0, 0}, {2, 0, 0},      {8, 0, 0},
                               {1, -37.5, 61.25}, {0.05, 300, -900}, {2, -120, 45.5}, {8, 210, 330}};

std::string ViewLine(const ViewCase& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "view %g %g %g\n", c.zoom, c.h, c.v);
  return buf;
}

std::string Describe(const ViewCase& c) {
  return "zoom " + std::to_string(c.zoom) + " scrolled to " + std::to_string(c.h) + ", " + std::to_string(c.v);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the objects of an import -----------------------------------------------------------------

struct Shape {
  uint8_t kind = 0;
  LongRect bounds{};
  std::vector<LongPt> points;
  std::vector<Shape> members;
};

class FileViewsTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    dir_ = fs::path(::testing::TempDir()) / ("file_views_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    drawing_ = (dir_ / "drawing.qts").string();
    WriteFile(drawing_, Drawing());
  }
  // A failed test leaves its files to look at.
  void TearDown() override {
    if (!HasFailure()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
    dxtest::HostKit::TearDown();
  }

  Shape Read(ObjectNumber n) {
    Shape s;
    const ObjectHeader* h = host().Header(n);
    s.kind = h->kind;
    s.bounds = host().Bounds(n);
    if (s.kind == OBJ_POLYGON || s.kind == OBJ_CURVE) s.points = PathPoints(n);
    if (s.kind == OBJ_GROUP) {
      int16_t count = static_cast<int16_t>(Call(HostGetListItem.kNumber, {n, kListCount}));
      for (int16_t i = 0; i < count; ++i) {
        s.members.push_back(Read(static_cast<ObjectNumber>(Call(HostGetListItem.kNumber, {n, i}))));
      }
    }
    return s;
  }
  std::vector<Shape> ImportAt(const ViewCase& view) {
    EXPECT_TRUE(host().NewDocument());
    Run(ViewLine(view) + "import " + drawing_ + "\n" + TextLines());
    // The stream's header group holds the drawing (one group of the shapes); the text follows.
    std::vector<ObjectNumber> top = host().LayerObjects();
    EXPECT_EQ(top.size(), 2u) << host().DumpObjects();
    if (top.size() != 2) return {};
    std::vector<Shape> out = Read(top[0]).members;
    out.push_back(Read(top[1]));
    return out;
  }

  // `dxhost convert` of a script that sets the view, imports the drawing and adds the text.
  std::string ConvertAt(const ViewCase& view, const std::string& name, const std::string& body) {
    const std::string script = (dir_ / (name + ".dxs")).string(), plt = (dir_ / (name + ".plt")).string();
    WriteFile(script, ViewLine(view) + body);
    const std::string cmd = "DXHOST_HOME='" + (dir_ / "home").string() + "' '" + DXHOST_EXE + "' --tooldir '" +
                            DX_TEST_TOOL_DIR + "' convert '" + script + "' '" + plt + "' > '" + plt + ".out' 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(plt + ".out");
    return plt;
  }

  fs::path dir_;
  std::string drawing_;
};

void ExpectSame(const Shape& a, const Shape& b, const std::string& what) {
  EXPECT_EQ(a.kind, b.kind) << what;
  auto near = [&](Fixed x, Fixed y, const char* field) { EXPECT_LE(std::abs(static_cast<int64_t>(x) - y), 1 << 16) << what << " " << field; };
  near(a.bounds.top, b.bounds.top, "top");
  near(a.bounds.left, b.bounds.left, "left");
  near(a.bounds.bottom, b.bounds.bottom, "bottom");
  near(a.bounds.right, b.bounds.right, "right");
  ASSERT_EQ(a.points.size(), b.points.size()) << what;
  for (size_t i = 0; i < a.points.size(); ++i) {
    near(a.points[i].v, b.points[i].v, "point v");
    near(a.points[i].h, b.points[i].h, "point h");
  }
  ASSERT_EQ(a.members.size(), b.members.size()) << what;
  for (size_t i = 0; i < a.members.size(); ++i) ExpectSame(a.members[i], b.members[i], what + " member");
}

double Units(Fixed f) { return f / 65536.0; }
bool Closed(const std::vector<LongPt>& pts) { return !pts.empty() && pts.front() == pts.back(); }
double Gap(const LongPt& p, double h, double v) { return std::hypot(Units(p.h) - h, Units(p.v) - v); }

TEST_F(FileViewsTest, ImportedShapesAreTheSameAtEveryView) {
  const std::vector<Shape> base = ImportAt(kViews[0]);
  ASSERT_EQ(base.size(), 9u) << host().DumpObjects();
  // What the file says, at the default view.
  const Shape &rect = base[0], &oval = base[1], &openArc = base[2], &pie = base[3], &openLine = base[4],
              &closedLine = base[5], &curve = base[6], &group = base[7];
  EXPECT_EQ(rect.kind, OBJ_POLYGON);
  EXPECT_EQ(rect.points.size(), 5u);
  EXPECT_TRUE(Closed(rect.points));
  EXPECT_LT(Gap(rect.points[0], 20, 20), 0.01);
  EXPECT_LT(Gap(rect.points[2], 120, 80), 0.01);
  EXPECT_EQ(oval.kind, OBJ_CURVE);
  EXPECT_TRUE(Closed(oval.points));
  EXPECT_NEAR(Units(oval.bounds.left), 140, 1);
  EXPECT_NEAR(Units(oval.bounds.right), 240, 1);
  // The open arc stays a quarter, open, from three o'clock down to six.
  EXPECT_EQ(openArc.kind, OBJ_CURVE);
  ASSERT_FALSE(openArc.points.empty());
  EXPECT_FALSE(Closed(openArc.points));
  EXPECT_LT(Gap(openArc.points.front(), 120, 150), 1);
  EXPECT_LT(Gap(openArc.points.back(), 70, 200), 1);
  EXPECT_NEAR(Units(openArc.bounds.top), 150, 1) << "the quarter only, not the whole ellipse";
  // The closed (pie) arc: the lower half and back through the centre.
  EXPECT_EQ(pie.kind, OBJ_CURVE);
  EXPECT_TRUE(Closed(pie.points));
  EXPECT_TRUE(std::any_of(pie.points.begin(), pie.points.end(), [](const LongPt& p) { return Gap(p, 190, 150) < 1; }));
  EXPECT_NEAR(Units(pie.bounds.bottom), 200, 1);
  EXPECT_EQ(openLine.kind, OBJ_POLYGON);
  EXPECT_EQ(openLine.points.size(), 3u);
  EXPECT_FALSE(Closed(openLine.points)) << "an open polyline imports open";
  EXPECT_EQ(closedLine.points.size(), 4u);
  EXPECT_TRUE(Closed(closedLine.points));
  EXPECT_EQ(curve.kind, OBJ_CURVE);
  EXPECT_EQ(curve.points.size(), 4u);
  EXPECT_EQ(group.kind, OBJ_GROUP);
  EXPECT_EQ(group.members.size(), 2u);
  EXPECT_EQ(base[8].kind, OBJ_TEXT);
  EXPECT_NEAR(Units(base[8].bounds.left), 20, 1);
  EXPECT_NEAR(Units(base[8].bounds.top), 340, 1);

  for (const ViewCase& view : kViews) {
    const std::vector<Shape> got = ImportAt(view);
    ASSERT_EQ(got.size(), base.size()) << Describe(view);
    for (size_t i = 0; i < got.size(); ++i) ExpectSame(got[i], base[i], Describe(view) + ", object " + std::to_string(i));
  }
}

// The plot's scale from the rectangle, which is plotted as a closed five-point polygon with its
// first edge along the top: (20, 20) to (120, 20).
struct Fit {
  double s = 0, x0 = 0, y0 = 0;  // document (h, v) lands at (x0 + h s, y0 - v s)
};
Fit FitOf(const Plot& plot, double left, double top) {
  Fit f;
  for (const auto& path : plot.paths) {
    if (path.size() != 5 || Dist(path.front(), path.back()) > 0.01) continue;
    const double width = path[1].x - path[0].x;
    if (width <= 0) continue;
    f.s = width / 100;
    f.x0 = path[0].x - left * f.s;
    f.y0 = path[0].y + top * f.s;
    return f;
  }
  return f;
}

// Whether some pen-down run passes within `tolerance` plotter units of the point.
bool Passes(const Plot& plot, const PlotPt& p, double tolerance) {
  for (const auto& path : plot.paths) {
    for (const PlotPt& q : path) {
      if (Dist(p, q) <= tolerance) return true;
    }
  }
  return false;
}

void ExpectOnPage(const Plot& plot, const std::string& what) {
  EXPECT_TRUE(plot.problems.empty()) << what << ": " << plot.problems.front();
  EXPECT_TRUE(plot.pageEnd) << what;
  for (size_t k = 0; k + 1 < plot.coordinates.size(); k += 2) {
    EXPECT_GE(plot.coordinates[k], -0.005) << what << ": x left of the page";
    EXPECT_LE(plot.coordinates[k], 7350.005) << what << ": x right of the page";
    EXPECT_LE(plot.coordinates[k + 1], 0.005) << what << ": y above the page";
    EXPECT_GE(plot.coordinates[k + 1], -8900.005) << what << ": y below the page";
  }
}

TEST_F(FileViewsTest, PlotsAreTheSameAtEveryView) {
  const std::string body = "import " + drawing_ + "\n" + TextLines();
  const std::string basePlt = ConvertAt(kViews[0], "base", body);
  const Plot base = ReadPlot(ReadFile(basePlt));
  ExpectOnPage(base, "the default view");
  ExpectHp2xxReads(basePlt);
  const Fit fit = FitOf(base, 20, 20);
  ASSERT_GT(fit.s, 0) << ReadFile(basePlt);
  EXPECT_NEAR(fit.x0, 0, 0.05) << "a drawing right of and below the origin is not moved";
  EXPECT_NEAR(fit.y0, 0, 0.05);
  auto at = [&](double h, double v) { return PlotPt{fit.x0 + h * fit.s, fit.y0 - v * fit.s}; };
  const double unit = fit.s;  // one document unit on the plot
  struct Spot {
    const char* what;
    double h, v;
  } spots[] = {
      {"the oval's right", 240, 50},        {"the oval's bottom", 190, 80},  {"the open arc's start", 120, 150},
      {"the open arc's end", 70, 200},      {"the pie's centre", 190, 150},  {"the pie's bottom", 190, 200},
      {"the open polyline's apex", 70, 260}, {"the closed polyline's end", 140, 220},
      {"the curve's end", 120, 300},        {"a group member's corner", 240, 320},
  };
  for (const Spot& s : spots) EXPECT_TRUE(Passes(base, at(s.h, s.v), unit)) << s.what;
  EXPECT_FALSE(Passes(base, at(20, 150), unit)) << "the open arc is not the whole ellipse";
  EXPECT_FALSE(Passes(base, at(70, 100), unit)) << "the open arc is not the whole ellipse";
  // The open polyline is plotted open, the closed one closed.
  bool open = false, closed = false;
  for (const auto& path : base.paths) {
    if (Dist(path.front(), at(20, 220)) < unit && Dist(path.back(), at(120, 220)) < unit) open = true;
    if (Dist(path.front(), at(140, 220)) < unit && Dist(path.back(), at(140, 220)) < unit) closed = true;
  }
  EXPECT_TRUE(open);
  EXPECT_TRUE(closed);
  // The text arrives as outlines inside its frame.
  size_t inText = 0;
  for (const auto& path : base.paths) {
    if (std::all_of(path.begin(), path.end(), [&](const PlotPt& p) {
          return p.x >= at(19, 0).x && p.x <= at(241, 0).x && p.y <= at(0, 339).y && p.y >= at(0, 381).y;
        })) {
      ++inText;
    }
  }
  EXPECT_GE(inText, 2u) << "the text's letters are plotted as outlines";

  for (const ViewCase& view : kViews) {
    SCOPED_TRACE(Describe(view));
    const std::string plt = ConvertAt(view, "view", body);
    const Plot got = ReadPlot(ReadFile(plt));
    ExpectOnPage(got, Describe(view));
    ASSERT_EQ(got.paths.size(), base.paths.size());
    for (size_t i = 0; i < got.paths.size(); ++i) {
      ASSERT_EQ(got.paths[i].size(), base.paths[i].size()) << "path " << i;
      for (size_t k = 0; k < got.paths[i].size(); ++k) EXPECT_LE(Dist(got.paths[i][k], base.paths[i][k]), unit);
    }
    if (view.zoom != 1) ExpectHp2xxReads(plt);
  }
}

TEST_F(FileViewsTest, DrawingsLeftOfAndAboveTheOriginPlotUprightOnThePage) {
  struct Case {
    const char* what;
    double dx, dy;
    ViewCase view;
  } cases[] = {
      {"wholly at negative coordinates", -400, -500, {1, 0, 0}},
      {"straddling the origin", -130, -200, {2, -50, 30}},
      {"left of the origin only", -300, 10, {0.05, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An import lands at non-negative coordinates: the user moves it past the origin.
    char move[64];
    std::snprintf(move, sizeof move, "pick all\noffset %g %g\n", c.dx, c.dy);
    const std::string plt = ConvertAt(c.view, "moved", "import " + drawing_ + "\n" + move + TextLines(c.dx, c.dy));
    const Plot plot = ReadPlot(ReadFile(plt));
    ExpectOnPage(plot, c.what);
    ExpectHp2xxReads(plt);
    const Fit fit = FitOf(plot, 20 + c.dx, 20 + c.dy);
    ASSERT_GT(fit.s, 0) << "the rectangle's top edge runs left to right: the plot is not turned";
    auto at = [&](double h, double v) { return PlotPt{fit.x0 + (h + c.dx) * fit.s, fit.y0 - (v + c.dy) * fit.s}; };
    // Upright: what is below in the document is lower on the plot, what is right is right.
    EXPECT_TRUE(Passes(plot, at(120, 300), fit.s)) << "the curve's end where it belongs";
    EXPECT_TRUE(Passes(plot, at(240, 50), fit.s)) << "the oval's right where it belongs";
    EXPECT_GT(at(120, 20).y, at(120, 300).y);
    // The drawing starts at the page's edge on the side it reached past the origin.
    double minX = 1e9, maxY = -1e9;
    for (size_t k = 0; k + 1 < plot.coordinates.size(); k += 2) {
      minX = std::min(minX, plot.coordinates[k]);
      maxY = std::max(maxY, plot.coordinates[k + 1]);
    }
    EXPECT_NEAR(minX, 0, 1);
    if (20 + c.dy < 0) {
      EXPECT_NEAR(maxY, 0, 1);
    }
  }
}

// A stored "DRWB" extension ends in a letter the file name lacks: picture.drw goes to it.
TEST_F(FileViewsTest, AFileFindsTheFormatWhoseExtensionHasOneLetterMore) {
  const std::string picture = (dir_ / "picture.drw").string();
  WriteFile(picture, Drawing());
  const std::string out = Run("formats\nimport " + picture + "\n");
  EXPECT_NE(out.find(".DRWB"), std::string::npos) << out;
  EXPECT_NE(out.find("imported " + picture + " (QXM Drawing Script): 1 objects"), std::string::npos) << out;
  std::string said, error;
  EXPECT_FALSE(TryRun("import " + (dir_ / "picture.dr").string() + "\n", &said, &error));
  EXPECT_NE(error.find("no loaded tool reads .dr files"), std::string::npos) << error;
}

}  // namespace

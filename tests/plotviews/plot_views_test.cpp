// What is plotted is what the screen shows. Each scene makes one kind of object a tool makes
// (parallel lines, cubes filled and not, a line with a head, hatches plain, grouped and
// duplicated, dashes, letters as compounds), at zoom 0.4 and 3 on scrolled views: the HPGL/2 plot (read
// by hp2xx and by the plot reader) draws every line once, and its pen-down ink, laid over the
// screen's picture of the same view, lies on the screen's ink and, where nothing is filled,
// covers it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hostapp/fills.h"
#include "hostapp/undo.h"
#include "hostapp/testing/kit.h"
#include "plot_reader.h"

namespace {

// Plot units a document unit with the sizes kept ("Retain Objects' Size"): 1016 a inch, 72
// document units an inch.
constexpr double kPlotScale = 1016.0 / 72.0;

struct Scene {
  const char* name;
  const char* script;  // made at zoom 1 from the origin
  bool filled;         // the screen paints areas the plot only frames
  int segments;        // straight pieces the plot draws, -1 when not counted
  int runs = -1;       // pen-down runs, -1 when not counted
};

const Scene kScenes[] = {
    {"unfilled parallel lines", "tool Paln\npalette Paln\npalette click 1\ndraw 20 40 120 60\n", false, 2},
    {"unfilled cube", "tool Cube\ndraw 30 30 90 70\n", false, 12},
    {"filled cube", "tool Cube\ndraw 30 30 90 70\npick all\nfill 1\n", true, 9},
    {"line with a filled head", "create line 20 40 140 40\npick all\ntool AEdt\nclick 28\nmenu 4\nclick 1\nmanager\n", true,
     -1},
    {"line with a hollow head",
     "create line 20 40 140 40\npick all\ntool AEdt\nclick 28\nmenu 2\ncheck 17 1\nclick 1\nmanager\n", false, -1},
    {"hatched rectangle", "create rect 20 20 120 80\npick all\npopup 11 2\n", false, -1},
    {"grouped hatched rectangle", "create rect 20 20 120 80\npick all\npopup 11 2\npick all\ngroup\n", false, -1},
    {"duplicated hatched group",
     "create rect 20 20 120 60\npick all\npopup 11 2\npick all\ngroup\nduplicate\noffset 0 50\n", false, -1},
    {"dashed line and rectangle",
     "create line 20 20 140 20\ncreate rect 20 40 120 90\npick all\ntool Dash\nclick 8\nmenu 3\n"
     "drag 106 28 25 40 25\nclick 1\nmanager\n",
     false, -1},
    // Two compounds of two contours each: one run a contour, the pen lifted between them.
    {"letters as outlines",
     "text new 20 20 300 90\ntext type \"oe\"\ntext select 0 2\ntext style font \"Arial\" size 40\ntext end\n"
     "pick all\nchoose \"Create B\xc3\xa9ziers\" 1\n",
     true, -1, 4},
    // Hidden lines: a fill drawn later hides what it covers, also a white one (the plotter draws
    // no white, the screen does): the line is plotted as its two ends.
    {"a line behind a white fill", "create line 10 50 150 50\ncreate rect 40 20 120 80\npick all\nfill 1\n", true, 2, 2},
    {"a line behind a filled oval", "create line 10 60 200 60\ncreate oval 40 30 120 90\npick all\nfill 1\n", true, -1, 3},
};

struct View {
  double zoom, h, v;
};
const View kViews[] = {{0.4, -30, -20}, {3, 10, 10}};

constexpr int kWidth = 480, kHeight = 360;

class PlotViewsTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::string(DX_TEST_DATA_DIR) + "/hatch.db", PrepareHome() + "/settings.db");
    StartHost();
  }

  plotread::Plot Export(const std::string& name, std::string* text) {
    // hp2xx takes only short paths.
    const std::string path = ::testing::TempDir() + "pv" + std::to_string(getpid()) + "_" + std::to_string(++plots_) + ".plt";
    Run("click 103\nclick 1\nexport " + path + "\n");
    plotread::ExpectHp2xxReads(path);
    *text = plotread::ReadFile(path);
    std::filesystem::remove(path);
    return plotread::ReadPlot(*text);
  }
  int plots_ = 0;
};

// The window pixels the plot's pen-down runs pass through, at the view.
std::vector<bool> PlotInk(const plotread::Plot& plot, const View& view) {
  std::vector<bool> ink(kWidth * kHeight);
  auto mark = [&](double x, double y) {
    const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
    if (px >= 0 && py >= 0 && px < kWidth && py < kHeight) ink[py * kWidth + px] = true;
  };
  std::vector<std::vector<plotread::PlotPt>> runs = plot.paths;
  // A frame (EA) is the rectangle's four sides.
  for (const auto& [a, b] : plot.frames) runs.push_back({a, {b.x, a.y}, b, {a.x, b.y}, a});
  for (const auto& run : runs) {
    for (size_t i = 0; i + 1 < run.size(); ++i) {
      const double x0 = (run[i].x / kPlotScale - view.h) * view.zoom, y0 = (-run[i].y / kPlotScale - view.v) * view.zoom;
      const double x1 = (run[i + 1].x / kPlotScale - view.h) * view.zoom,
                   y1 = (-run[i + 1].y / kPlotScale - view.v) * view.zoom;
      const int steps = 1 + static_cast<int>(4 * std::hypot(x1 - x0, y1 - y0));
      for (int k = 0; k <= steps; ++k) mark(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
    }
  }
  return ink;
}

// Pixels of `a` with no pixel of `b` within `reach`.
int Unmatched(const std::vector<bool>& a, const std::vector<bool>& b, int reach) {
  int count = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!a[y * kWidth + x]) continue;
      bool near = false;
      for (int dy = -reach; dy <= reach && !near; ++dy) {
        for (int dx = -reach; dx <= reach && !near; ++dx) {
          const int qx = x + dx, qy = y + dy;
          near = qx >= 0 && qy >= 0 && qx < kWidth && qy < kHeight && b[qy * kWidth + qx];
        }
      }
      count += near ? 0 : 1;
    }
  }
  return count;
}

// Straight pieces of the plot by pen, as written; a piece drawn twice is counted in `twice`.
int Segments(const plotread::Plot& plot, std::vector<std::string>* twice) {
  std::set<std::string> seen;
  int count = 0;
  for (size_t r = 0; r < plot.paths.size(); ++r) {
    const auto& run = plot.paths[r];
    for (size_t i = 0; i + 1 < run.size(); ++i) {
      char a[64], b[64];
      std::snprintf(a, sizeof a, "%.2f,%.2f", run[i].x, run[i].y);
      std::snprintf(b, sizeof b, "%.2f,%.2f", run[i + 1].x, run[i + 1].y);
      if (std::string(a) == b) continue;
      const std::string key = std::to_string(plot.pathPens[r]) + ":" + std::min<std::string>(a, b) + ";" +
                              std::max<std::string>(a, b);
      if (!seen.insert(key).second) twice->push_back(key);
      ++count;
    }
  }
  return count;
}

TEST_F(PlotViewsTest, EveryKindPlotsWhatTheScreenShowsOnce) {
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.name);
    Run("document\nview 1 0 0\n");
    Run(scene.script);
    std::string text;
    for (const View& view : kViews) {
      SCOPED_TRACE("zoom " + std::to_string(view.zoom));
      SetView(view.zoom, view.h, view.v);
      std::string name = scene.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      const dxtest::Image screen = Render(kWidth, kHeight, name + "_" + std::to_string(static_cast<int>(view.zoom * 10)));
      const plotread::Plot plot = Export(name, &text);
      ASSERT_TRUE(plot.problems.empty()) << plot.problems.front();
      std::vector<std::string> twice;
      const int segments = Segments(plot, &twice);
      EXPECT_TRUE(twice.empty()) << twice.size() << " pieces plotted twice, first " << twice.front() << "\n" << text;
      if (scene.segments >= 0) {
        EXPECT_EQ(segments, scene.segments) << text;
      }
      if (scene.runs >= 0) {
        EXPECT_EQ(static_cast<int>(plot.paths.size()), scene.runs) << text;
      }
      std::vector<bool> screenInk(kWidth * kHeight);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) screenInk[y * kWidth + x] = !screen.IsWhite(x, y);
      }
      const std::vector<bool> plotInk = PlotInk(plot, view);
      // Within the pen's width (a unit) and the rounding of both to pixels.
      const int reach = static_cast<int>(std::ceil(view.zoom)) + 1;
      EXPECT_EQ(Unmatched(plotInk, screenInk, reach), 0) << "plotted where the screen shows nothing " << screen.path << "\n"
                                                          << text;
      if (!scene.filled) {
        EXPECT_EQ(Unmatched(screenInk, plotInk, reach), 0) << "shown but not plotted " << screen.path << "\n" << text;
      }
    }
  }
}


// Convert keeps the look: parallel lines filled and not become lines and bands where the tool
// drew them, in its colours; an object that carries fills gets the objects the fills' owners
// make of them, grouped with it in its place. The drawing looks and plots as before.
TEST_F(PlotViewsTest, ConvertingKeepsThePictureAndThePlot) {
  struct Case {
    const char* name;
    const char* script;
    int edge;  // pixels beside the object's edge that may differ (0: every pixel the same)
  };
  const Case cases[] = {
      {"hatched rectangle", "create rect 20 20 120 80\npick all\npopup 11 2\n", 0},
      {"parallel lines", "tool Paln\npalette Paln\npalette click 1\ndraw 20 40 120 60\n", 0},
      {"filled parallel lines", "tool Paln\npalette Paln\npalette click 1\ndraw 20 40 120 60\npick all\nfill 1\n", 0},
      {"cube", "tool Cube\ndraw 30 30 90 70\n", 0},
      {"filled cube", "tool Cube\ndraw 30 30 90 70\npick all\nfill 1\n", 0},
      // The gradient's bands are then clipped by polygons of their own instead of the oval's
      // clip path.
      {"gradient oval",
       "tool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\ncreate oval 20 20 140 90\npick all\n"
       "popup 10 2\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run("document\nview 1 0 0\n");
    Run(c.script);
    SetView(3, 10, 10);
    std::string name = c.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    const dxtest::Image before = Render(kWidth, kHeight, name + "_before");
    std::string plotBefore, plotAfter;
    Export(name, &plotBefore);
    const std::string said = Run("pick all\nconvert\n");
    EXPECT_NE(said.find("converted into"), std::string::npos) << said;
    const dxtest::Image after = Render(kWidth, kHeight, name + "_after");
    Export(name, &plotAfter);
    // The same pixels, except where the table allows the edge to differ: there a pixel may differ
    // only within that many pixels of one the object leaves white.
    int inside = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (before.Rgb(x, y) == after.Rgb(x, y)) continue;
        bool edge = false;
        for (int dy = -c.edge; dy <= c.edge && !edge && c.edge > 0; ++dy) {
          for (int dx = -c.edge; dx <= c.edge && !edge; ++dx) {
            edge = before.IsWhite(x + dx, y + dy) || after.IsWhite(x + dx, y + dy);
          }
        }
        if (!edge && inside++ == 0) ADD_FAILURE() << "differs at (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(inside, 0) << before.path << " against " << after.path;
    // The plots draw the same ink (the runs may be cut differently: a cube's faces against its
    // edges), each piece once.
    const plotread::Plot a = plotread::ReadPlot(plotBefore), b = plotread::ReadPlot(plotAfter);
    const View view{3, 10, 10};
    const std::vector<bool> inkA = PlotInk(a, view), inkB = PlotInk(b, view);
    EXPECT_EQ(Unmatched(inkA, inkB, 1), 0) << plotBefore << "\n" << plotAfter;
    EXPECT_EQ(Unmatched(inkB, inkA, 1), 0) << plotBefore << "\n" << plotAfter;
    std::vector<std::string> twice;
    Segments(b, &twice);
    EXPECT_TRUE(twice.empty()) << plotAfter;
    ExpectSoundDocument();
  }
}

// A hatch or a gradient on compounds (letters with counters) is applied to each compound, not to
// its contours, and fills it even-odd as one outline: the counters stay white and the letters'
// bodies are filled.
TEST_F(PlotViewsTest, FillsOnCompoundsLeaveTheCountersOpen) {
  struct Case {
    const char* name;
    const char* before;  // what the fill needs first
    const char* apply;
  };
  const Case cases[] = {
      {"hatch", "", "popup 11 2\n"},
      {"gradient", "tool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\n", "popup 10 2\n"},
  };
  const View view{3, 10, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(std::string("document\nview 1 0 0\n") + c.before);
    Run("text new 20 20 300 90\ntext type \"oeO8B\"\ntext select 0 5\ntext style font \"Arial\" size 40\ntext end\n"
        "pick all\nchoose \"Create B\xc3\xa9ziers\" 1\npick all\n" + std::string(c.apply));
    SetView(view.zoom, view.h, view.v);
    const dxtest::Image img = Render(kWidth, kHeight, std::string("compounds_") + c.name);
    // Every compound's contours; one that lies within another's box is a counter.
    std::vector<std::vector<LongRect>> compounds;
    std::function<void(ObjectNumber)> walk = [&](ObjectNumber n) {
      const ObjectHeader* h = host_->Header(n);
      if (h->kind != OBJ_GROUP) return;
      std::vector<ObjectNumber> members;
      const std::vector<uint8_t> d = host_->ObjectData(n);
      for (size_t i = 2; d.size() >= 2 && i + 1 < d.size() && members.size() < static_cast<size_t>(d[0] | d[1] << 8); i += 2) {
        members.push_back(static_cast<ObjectNumber>(d[i] | d[i + 1] << 8));
      }
      if (h->flags & OBJ_FLAG_COMPOUND) {
        // The fill is the compound's, on its path; the contours carry none.
        std::vector<LongRect> boxes;
        for (ObjectNumber m : members) {
          const bool path = host_->Header(m)->flags & OBJ_FLAG_COMPOUND_PATH;
          EXPECT_EQ(hostapp::AttachmentChain(*host_, m).empty(), !path) << "#" << m;
          if (!path) boxes.push_back(host_->Bounds(m));
        }
        compounds.push_back(boxes);
        return;
      }
      for (ObjectNumber m : members) walk(m);
    };
    for (ObjectNumber n : host_->LayerObjects()) walk(n);
    ASSERT_EQ(compounds.size(), 5u);
    auto px = [&](Fixed h) { return static_cast<int>(std::lround((h / 65536.0 - view.h) * view.zoom)); };
    auto py = [&](Fixed v) { return static_cast<int>(std::lround((v / 65536.0 - view.v) * view.zoom)); };
    int counters = 0;
    for (const auto& boxes : compounds) {
      for (const LongRect& inner : boxes) {
        const bool counter = std::any_of(boxes.begin(), boxes.end(), [&](const LongRect& outer) {
          return &outer != &inner && outer.left < inner.left && outer.top < inner.top && inner.right < outer.right &&
                 inner.bottom < outer.bottom;
        });
        if (!counter) continue;
        ++counters;
        const int x = (px(inner.left) + px(inner.right)) / 2, y = (py(inner.top) + py(inner.bottom)) / 2;
        EXPECT_EQ(img.InkIn(x - 2, y - 2, x + 3, y + 3), 0) << "a counter filled at (" << x << ", " << y << ") " << img.path;
      }
      EXPECT_GT(img.InkIn(px(boxes[0].left), py(boxes[0].top), px(boxes[0].right), py(boxes[0].bottom)), 100) << img.path;
    }
    EXPECT_EQ(counters, 7) << "o, e, O, 8 and B hold seven counters";
  }
}

// The export with each allocation failing in turn, over fills that hide lines (an oval, a
// rectangle, a letter's compound): whatever was written is a plot a plotter reads whole, and the
// drawing is as it was.
TEST_F(PlotViewsTest, AnExportOverHiddenLinesSurvivesEveryFailedAllocation) {
  Run("document\nview 1 0 0\ncreate line 10 60 200 60\ncreate oval 30 30 90 90\ncreate rect 100 40 160 80\n"
      "pick all\nfill 1\ntext new 20 40 300 110\ntext type \"o\"\ntext select 0 1\ntext style font \"Arial\" size 40\n"
      "text end\npick 6\nchoose \"Create B\xc3\xa9ziers\" 1\n");
  SetView(3, 10, 10);
  // The text the outlines were made of stays out of the drawing for the conversion's undo.
  const std::string faults = hostapp::DocumentFaults(*host_);
  const size_t objects = host_->LayerObjects().size();
  const std::string path = ::testing::TempDir() + "pva" + std::to_string(getpid()) + ".plt";
  int failures = 0;
  for (int k = 1; k < 2000; ++k) {
    std::filesystem::remove(path);
    host_->FailAllocation(k);
    std::string out, error;
    TryRun("click 103\nclick 1\nexport " + path + "\n", &out, &error);
    const bool failed = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (!failed) break;
    ++failures;
    SCOPED_TRACE("failure " + std::to_string(k));
    const std::string text = plotread::ReadFile(path);
    if (!text.empty()) {
      const plotread::Plot plot = plotread::ReadPlot(text);
      EXPECT_TRUE(plot.problems.empty()) << plot.problems.front();
      EXPECT_TRUE(plot.pageEnd) << text;
    }
    EXPECT_EQ(hostapp::DocumentFaults(*host_), faults);
    EXPECT_EQ(host_->LayerObjects().size(), objects);
  }
  std::filesystem::remove(path);
  EXPECT_GT(failures, 3);
}

// Convert of a hatched rectangle with each allocation failing in turn: the rectangle is never
// lost, the document stays sound, and either it keeps its hatch or it becomes a group with lines.
TEST_F(PlotViewsTest, ConvertOfAFilledObjectSurvivesEveryFailedAllocation) {
  int failures = 0;
  for (int k = 1; k < 400; ++k) {
    Run("document\nview 1 0 0\ncreate rect 20 20 120 80\npick all\npopup 11 2\n");
    const std::vector<ObjectNumber> before = host_->LayerObjects();
    ASSERT_EQ(before.size(), 1u);
    const ObjectNumber rect = before[0];
    const size_t chain = hostapp::AttachmentChain(*host_, rect).size();
    host_->FailAllocation(k);
    std::string out, error;
    const bool said = TryRun("pick all\nconvert\n", &out, &error);
    const bool failed = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (!failed) {
      EXPECT_TRUE(said) << error;
      break;
    }
    ++failures;
    SCOPED_TRACE("failure " + std::to_string(k));
    ExpectSoundDocument();
    const std::vector<ObjectNumber> now = host_->LayerObjects();
    ASSERT_EQ(now.size(), 1u);
    if (now[0] == rect) {
      EXPECT_EQ(hostapp::AttachmentChain(*host_, rect).size(), chain) << "the hatch stays whole";
    } else {
      EXPECT_EQ(host_->Header(now[0])->kind, OBJ_GROUP);
      EXPECT_EQ(host_->Header(rect)->kind, OBJ_RECT) << "the rectangle is in the group";
      EXPECT_TRUE(hostapp::AttachmentChain(*host_, rect).empty());
    }
  }
  EXPECT_GT(failures, 3);
}

}  // namespace

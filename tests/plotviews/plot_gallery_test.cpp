// Every gallery scene, plotted: the scene is played on the product's tools as the gallery plays
// it, then exported to HPGL/2 with the sizes kept; hp2xx reads the plot, the plot draws every
// piece once, and its pen-down ink, laid over the screen's picture of the scene's own view, lies
// on the screen's ink (labels, fills and pictures are not pen-down runs and are not compared).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "plot_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPlotScale = 1016.0 / 72.0;

struct SceneFile {
  std::string name, path, settings, scanner;
  std::vector<std::string> inputs;
  int width = 480, height = 360;
};

std::vector<SceneFile> Scenes() {
  std::vector<SceneFile> out;
  for (const auto& entry : fs::directory_iterator(GALLERY_DIR)) {
    if (entry.path().extension() != ".dxs") continue;
    SceneFile s;
    s.name = entry.path().stem().string();
    s.path = entry.path().string();
    std::istringstream in(plotread::ReadFile(s.path));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream w(line);
      std::string mark, what;
      w >> mark >> what;
      if (mark != "#!") continue;
      if (what == "settings") w >> s.settings;
      if (what == "scanner") w >> s.scanner;
      if (what == "input") {
        std::string file;
        w >> file;
        s.inputs.push_back(file);
      }
      if (what == "size") w >> s.width >> s.height;
    }
    out.push_back(s);
  }
  std::sort(out.begin(), out.end(), [](const SceneFile& a, const SceneFile& b) { return a.name < b.name; });
  return out;
}

void PrintTo(const SceneFile& s, std::ostream* os) { *os << s.name; }

class PlotGalleryTest : public dxtest::HostKit, public ::testing::WithParamInterface<SceneFile> {
 protected:
  void SetUp() override {
    const SceneFile& s = GetParam();
    const std::string home = PrepareHome();
    if (!s.settings.empty()) fs::copy_file(fs::path(GALLERY_DIR) / s.settings, fs::path(home) / "settings.db");
    // A scene that scans has its scanner folder, as in the gallery.
    if (s.scanner.empty()) {
      ::unsetenv("DXHOST_SCANNER");
    } else {
      ::setenv("DXHOST_SCANNER", (fs::path(GALLERY_DIR) / s.scanner).c_str(), 1);
    }
    StartHost(GALLERY_TOOL_DIR);
  }
  void TearDown() override {
    ::unsetenv("DXHOST_SCANNER");
    HostKit::TearDown();
  }
};

// Scenes whose plot this check finds drawing where the screen shows nothing: known faults of the
// plot, not mended yet.
const std::set<std::string> kOpen = {
};

TEST_P(PlotGalleryTest, ThePlotDrawsWhatTheSceneShows) {
  const SceneFile& s = GetParam();
  if (kOpen.count(s.name)) GTEST_SKIP() << "open: the plot of " << s.name << " is not yet what the scene shows";
  // The scene runs where its inputs are and its outputs go, as in the gallery.
  const std::string dir = dxtest::FreshDir("scene");
  for (const std::string& input : s.inputs) fs::copy_file(fs::path(GALLERY_DIR) / input, fs::path(dir) / input);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  RunFile(s.path);
  const hostapp::View view = hostapp::GetView(*host_);
  const dxtest::Image screen = Render(s.width, s.height, s.name);
  // hp2xx takes only short paths.
  const std::string plt = ::testing::TempDir() + "pg" + std::to_string(getpid()) + ".plt";
  Run("click 103\nclick 1\nexport " + plt + "\n");
  fs::current_path(cwd);
  const std::string text = plotread::ReadFile(plt);
  const plotread::Plot plot = plotread::ReadPlot(text);
  // A scene of pictures alone plots nothing that hp2xx could draw.
  if (!plot.paths.empty() || !plot.frames.empty()) plotread::ExpectHp2xxReads(plt);
  fs::remove(plt);
  ASSERT_TRUE(plot.problems.empty()) << plot.problems.front();

  // A drawing whose bounds reach left of or above the origin is moved onto the page by as much:
  // a plotted point lies that much further right or down than the document point it stands for.
  double left = 0, top = 0;
  for (ObjectNumber n : host_->LayerObjects()) {
    const LongRect b = host_->Bounds(n);
    left = std::min(left, b.left / 65536.0);
    top = std::min(top, b.top / 65536.0);
  }
  const double zoom = view.zoom / 65536.0, sh = view.scrollH / 65536.0 - left, sv = view.scrollV / 65536.0 - top;
  std::set<std::string> pieces;
  int twice = 0, astray = 0;
  std::vector<std::vector<plotread::PlotPt>> runs = plot.paths;
  std::vector<int> pens = plot.pathPens;
  for (const auto& [a, b] : plot.frames) {
    runs.push_back({a, {b.x, a.y}, b, {a.x, b.y}, a});
    pens.push_back(-1);
  }
  const int reach = static_cast<int>(std::ceil(zoom)) + 2;
  for (size_t r = 0; r < runs.size(); ++r) {
    if (pens[r] == 0) continue;  // pen 0 puts the pen away: a white line leaves no ink, as on the screen
    const auto& run = runs[r];
    for (size_t i = 0; i + 1 < run.size(); ++i) {
      char a[64], b[64];
      std::snprintf(a, sizeof a, "%.2f,%.2f", run[i].x, run[i].y);
      std::snprintf(b, sizeof b, "%.2f,%.2f", run[i + 1].x, run[i + 1].y);
      if (std::string(a) == b) continue;
      if (pens[r] >= 0 && !pieces.insert(std::to_string(pens[r]) + ":" + std::min<std::string>(a, b) + ";" +
                                          std::max<std::string>(a, b)).second) {
        ++twice;
      }
      const double x0 = (run[i].x / kPlotScale - sh) * zoom, y0 = (-run[i].y / kPlotScale - sv) * zoom;
      const double x1 = (run[i + 1].x / kPlotScale - sh) * zoom, y1 = (-run[i + 1].y / kPlotScale - sv) * zoom;
      const int steps = 1 + static_cast<int>(2 * std::hypot(x1 - x0, y1 - y0));
      for (int k = 0; k <= steps; ++k) {
        const int x = static_cast<int>(std::floor(x0 + (x1 - x0) * k / steps));
        const int y = static_cast<int>(std::floor(y0 + (y1 - y0) * k / steps));
        if (x < reach || y < reach || x >= s.width - reach || y >= s.height - reach) continue;
        if (screen.InkIn(x - reach, y - reach, x + reach + 1, y + reach + 1) == 0 && astray++ < 5) {
          ADD_FAILURE() << "plotted at (" << x << ", " << y << ") by a run from (" << run[i].x << ", " << run[i].y << ")";
        }
      }
    }
  }
  EXPECT_EQ(twice, 0) << "pieces plotted twice\n" << text;
  EXPECT_EQ(astray, 0) << "plotted where the screen shows nothing " << screen.path;
}

INSTANTIATE_TEST_SUITE_P(Gallery, PlotGalleryTest, ::testing::ValuesIn(Scenes()),
                         [](const ::testing::TestParamInfo<SceneFile>& info) { return info.param.name; });

}  // namespace

// An independent reader of HPGL/2 plots for the tests that check what hpglout wrote: the pen-down
// runs, frames and labels as a plotter would draw them, and hp2xx's reading of the same file.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace plotread {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PlotPt {
  double x = 0, y = 0;
};
inline double Dist(const PlotPt& a, const PlotPt& b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Plot {
  std::vector<std::vector<PlotPt>> paths;  // pen-down runs, the pen-up point first
  std::vector<int> pathPens;               // the pen (SP) each run was drawn with
  std::vector<std::pair<PlotPt, PlotPt>> frames;  // EA: corner at the pen, other corner
  std::vector<std::string> labels;
  std::vector<std::string> problems;
  std::vector<double> coordinates;  // every x and y written
  bool pageEnd = false;
};

// Reads HPGL/2 as a plotter would: two-letter mnemonics, numbers separated by commas or white
// space, absolute pen moves, labels up to the terminator 0x03.
inline Plot ReadPlot(const std::string& text) {
  Plot plot;
  PlotPt pen;
  int selected = 1;
  std::vector<PlotPt> run;
  auto endRun = [&] {
    if (run.size() >= 2) {
      plot.paths.push_back(run);
      plot.pathPens.push_back(selected);
    }
    run.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ';' || c == '\n' || c == '\r' || c == ' ') {
      ++i;
      continue;
    }
    if (!std::isupper(static_cast<unsigned char>(c)) || i + 1 >= text.size() ||
        !std::isupper(static_cast<unsigned char>(text[i + 1]))) {
      plot.problems.push_back("stray byte at " + std::to_string(i));
      ++i;
      continue;
    }
    const std::string m = text.substr(i, 2);
    i += 2;
    if (m == "LB") {
      size_t end = text.find('\x03', i);
      if (end == std::string::npos) {
        plot.problems.push_back("a label without its terminator");
        break;
      }
      plot.labels.push_back(text.substr(i, end - i));
      i = end + 1;
      continue;
    }
    std::vector<double> args;
    while (i < text.size()) {
      const char d = text[i];
      if (d == ',' || d == ' ' || d == '\n' || d == '\r') {
        ++i;
        continue;
      }
      if (!(std::isdigit(static_cast<unsigned char>(d)) || d == '-' || d == '.')) break;
      char* end = nullptr;
      args.push_back(std::strtod(text.c_str() + i, &end));
      i = static_cast<size_t>(end - text.c_str());
    }
    auto pairs = [&](auto each) {
      if (args.size() % 2) plot.problems.push_back(m + " with an odd number of coordinates");
      for (size_t k = 0; k + 1 < args.size(); k += 2) {
        plot.coordinates.push_back(args[k]);
        plot.coordinates.push_back(args[k + 1]);
        each(PlotPt{args[k], args[k + 1]});
      }
    };
    if (m == "PU") {
      endRun();
      pairs([&](PlotPt p) { pen = p; });
    } else if (m == "PD") {
      if (run.empty()) run.push_back(pen);
      pairs([&](PlotPt p) {
        pen = p;
        run.push_back(p);
      });
    } else if (m == "EA" || m == "RA") {
      endRun();
      pairs([&](PlotPt p) { plot.frames.push_back({pen, p}); });
    } else if (m == "PG") {
      plot.pageEnd = true;
    } else if (m == "IN" || m == "IP" || m == "SC" || m == "SP" || m == "PA" || m == "SI") {
      if (m == "PA") pairs([&](PlotPt p) { pen = p; });
      if (m == "SP") {
        endRun();
        selected = args.empty() ? 0 : static_cast<int>(args[0]);
      }
    } else {
      plot.problems.push_back("unknown instruction " + m);
    }
  }
  endRun();
  return plot;
}

// hp2xx reads the plot without complaint and draws something.
inline void ExpectHp2xxReads(const std::string& plt) {
  if (std::system("command -v hp2xx > /dev/null 2>&1") != 0) {
    if (std::getenv("CI")) ADD_FAILURE() << "hp2xx is not installed (scripts/setup.sh installs it)";
    return;
  }
  const std::string pbm = plt + ".pbm", log = plt + ".log";
  const std::string cmd = "hp2xx -q -m pbm -d 40 -f '" + pbm + "' '" + plt + "' > '" + log + "' 2>&1";
  int status = std::system(cmd.c_str());
  const std::string said = ReadFile(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  for (const char* word : {"rror", "nknown", "arning"}) EXPECT_EQ(said.find(word), std::string::npos) << said;
  const std::string picture = ReadFile(pbm);
  EXPECT_GT(picture.size(), 16u) << "hp2xx made no picture of " << plt;
  bool ink = false;
  size_t header = 0;
  for (int lines = 0; header < picture.size() && lines < 2; ++header) lines += picture[header] == '\n';
  for (size_t k = header; k < picture.size() && !ink; ++k) ink = picture[k] != 0;
  EXPECT_TRUE(ink) << "hp2xx drew nothing of " << plt;
  // hp2xx's picture and log are read; they would otherwise pile up in the temporary folder.
  std::remove(pbm.c_str());
  std::remove(log.c_str());
}

}  // namespace plotread

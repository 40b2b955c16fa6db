// dxgallery: plays the showcase scenes and writes the gallery (gallery.h).
//   dxgallery [--tooldir DIR] [--out DIR] [--verbose] [--general-gdi] SCENE.dxs|FOLDER...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "gallery.h"

namespace fs = std::filesystem;

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "dxgallery: %s\n"
               "usage: dxgallery [--tooldir DIR] [--out DIR] [--verbose] [--general-gdi] SCENE.dxs|FOLDER...\n"
               "Plays each scene (a folder: its *.dxs in name order) on a fresh host, writes one PNG per\n"
               "scene, the files the scenes export and index.html into the output folder (default\n"
               "gallery), and checks each scene's probes (--verbose: prints what each script printed;\n"
               "--general-gdi: draws without GDI's fast paths, for comparing the pictures).\n"
               "Exit status 1 when a scene failed.\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string toolDir;
#ifdef DX_TOOL_DIR
  toolDir = DX_TOOL_DIR;
#endif
  std::string outDir = "gallery";
  std::vector<std::string> paths;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[i], "--general-gdi") == 0) {
      dxwin::SetGdiFastPaths(false);
    } else if (std::strcmp(argv[i], "--tooldir") == 0 || std::strcmp(argv[i], "--out") == 0) {
      if (i + 1 >= argc) return Usage("a folder is missing");
      (argv[i][2] == 't' ? toolDir : outDir) = argv[i + 1];
      ++i;
    } else if (argv[i][0] == '-') {
      return Usage("unknown option");
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty()) return Usage("no scenes given");

  std::vector<std::string> files;
  for (const std::string& p : paths) {
    if (!fs::is_directory(p)) {
      files.push_back(p);
      continue;
    }
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(p)) {
      if (e.is_regular_file() && e.path().extension() == ".dxs") found.push_back(e.path().string());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  if (files.empty()) return Usage("no scene files found");

  std::error_code ec;
  fs::create_directories(outDir, ec);
  outDir = fs::absolute(outDir).lexically_normal().string();
  std::vector<gallery::Scene> scenes;
  std::vector<gallery::Result> results;
  int failed = 0;
  for (const std::string& file : files) {
    gallery::Scene scene;
    std::string error;
    if (!gallery::ReadScene(file, &scene, &error)) {
      std::fprintf(stderr, "dxgallery: %s\n", error.c_str());
      ++failed;
      continue;
    }
    gallery::Result result = gallery::RunScene(scene, toolDir, outDir);
    if (verbose) std::fputs(result.printed.c_str(), stdout);
    if (result.ok()) {
      std::printf("scene %-12s %s\n", scene.name.c_str(), scene.caption.c_str());
    } else {
      ++failed;
      std::printf("scene %-12s FAILED\n", scene.name.c_str());
      for (const std::string& p : result.problems) std::printf("    %s\n", p.c_str());
    }
    scenes.push_back(std::move(scene));
    results.push_back(std::move(result));
  }
  const std::string index = (fs::path(outDir) / "index.html").string();
  std::ofstream(index) << gallery::IndexHtml(scenes, results);
  const std::string failures = failed ? ", " + std::to_string(failed) + " failed" : "";
  std::printf("gallery: %s (%zu scenes%s)\n", index.c_str(), files.size(), failures.c_str());
  return failed ? 1 : 0;
}

// The showcase gallery: every file examples/gallery/*.dxs is one scene, a dxhost script that uses
// a tool (or a group of tools) as a user would. The runner plays each scene on a fresh host,
// renders the drawing it leaves at the scene's view, checks the scene's own probes against the
// picture and the document, draws its exported files back with independent readers (hp2xx for
// plots, Open CASCADE for IGES files) where this build has them, and
// writes an index.html showing every picture with the scene's one line on what it did.
//
// A scene describes itself in comments, so `dxhost run` plays it unchanged:
//   # <one line on what the scene does>            the first comment line: its caption
//   #! size W H                                     the picture's size (default 480 360)
//   #! ink X0 Y0 X1 Y1 [MIN [MAX]]                  at least MIN (default 1) and at most MAX
//                                                   non-white pixels in the window rectangle
//                                                   [X0,X1) x [Y0,Y1)
//   #! white X0 Y0 X1 Y1                            no ink there
//   #! color X Y RRGGBB [TOLERANCE]                 that pixel's colour, each channel within
//   #! objects N                                    the current layer holds N objects at the end
//   #! input FILE                                   copied from the scene's folder first (one an
//                                                   independent reader draws, a .wmf, is shown so)
//   #! output FILE [CAPTION...]                     a file the scene writes (HPGL/2 plots: .plt)
//   #! plates FILE [CAPTION...]                     a PostScript job the scene prints, made into
//                                                   its four process plates with the separations
//                                                   tool's procedure sets (FILE-cyan.ps ...), each
//                                                   drawn back by Ghostscript
// File names in a scene are relative to the working directory, which is the gallery folder
// while the runner plays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gallery {

struct Probe {
  enum class Kind { Ink, White, Color };
  Kind kind = Kind::Ink;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // Color: the pixel is (x0, y0)
  int min = 1;                         // Ink
  int max = -1;                        // Ink: -1 for no upper bound
  uint32_t rgb = 0;                    // Color
  int tolerance = 0;                   // Color
  std::string text;                    // the directive as written, for messages
};

struct Output {
  std::string file;
  std::string caption;
};

struct Scene {
  std::string path;     // the .dxs file
  std::string name;     // its stem: the picture is <name>.png
  std::string caption;  // the one line on what it does
  std::string script;
  int width = 480, height = 360;
  int objects = -1;     // -1: not checked
  std::vector<Probe> probes;
  std::vector<std::string> inputs;
  std::vector<Output> outputs;
  // The jobs of `#! plates`: each one's four plates are outputs too.
  std::vector<std::string> plateJobs;
  std::string settings;  // a file beside the scene the home starts with as its settings store
  std::string scanner;   // a scanner folder beside the scene (DXHOST_SCANNER for its host)
};

// Reads a scene file and its directives; false with `error` (file and line) when a directive
// is malformed or names a file outside the scene's folder.
bool ReadScene(const std::string& path, Scene* scene, std::string* error);
// The same for a scene's text, `path` naming where it came from.
bool ParseScene(const std::string& path, const std::string& text, Scene* scene, std::string* error);

struct Result {
  std::vector<std::string> problems;  // empty: the scene ran and every check held
  std::string printed;                // what the script printed
  std::vector<std::string> renderings;  // per output: its reader's picture ("" when none)
  std::vector<std::string> inputRenderings;  // per input: its reader's picture ("" when none)
  bool ok() const { return problems.empty(); }
};

// Plays `scene` on a fresh host with the tools of `toolDir`, writing into `outDir`.
Result RunScene(const Scene& scene, const std::string& toolDir, const std::string& outDir);

// The gallery's index.html.
std::string IndexHtml(const std::vector<Scene>& scenes, const std::vector<Result>& results);

}  // namespace gallery

#include "gallery.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "dxwin/gdi_record.h"
#include "dxwin/kernel_hooks.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"
#include "host/fourcc.h"
#include "sep_procsets.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

extern char** environ;

namespace gallery {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool ToInt(const std::string& text, int* out, int base = 10) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, base);
  if (text.empty() || *end != '\0' || v < -100000 || v > 0xFFFFFF) return false;
  *out = static_cast<int>(v);
  return true;
}

// A file a scene names lives in the gallery folder (and, for inputs, beside the scene): a plain
// name, never a path that could reach elsewhere.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != "..";
}

// The four process plates of a printed job, as a separation job selects each: the separations
// tool's procedure sets and their setup (gray output, nothing overprinting, no marks) before the
// job, the plate's procedure, and the sets ended after it.
struct PlateLine {
  const char* ink;
  const char* select;
};
constexpr PlateLine kPlates[] = {{"cyan", "60 15 CurrentProc (Process Cyan) processcyan"},
                                 {"magenta", "60 75 CurrentProc (Process Magenta) processmagenta"},
                                 {"yellow", "60 0 CurrentProc (Process Yellow) processyellow"},
                                 {"black", "60 45 CurrentProc (Process Black) processblack"}};

std::string PlateFile(const std::string& job, const std::string& ink) {
  return fs::path(job).stem().string() + "-" + ink + ".ps";
}

// Writes the plates of `job` (in `dir`) with the procedure sets `sets`; false with `why`.
bool WritePlates(const fs::path& dir, const std::string& job, const std::string& sets, std::string* why) {
  std::ifstream in(dir / job, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in || bytes.str().empty()) return *why = job + ": not written", false;
  if (sets.empty()) return *why = "the separations tool's procedure sets are missing", false;
  for (const PlateLine& plate : kPlates) {
    std::ofstream out(dir / PlateFile(job, plate.ink), std::ios::binary);
    out << sets << "Quorla_Separations /initialize get exec\r\nQuorla_SeparationSetup /initialize get exec\r\n"
        << "F F F F F F T SepSetup\r\n0.25 tp\r\n" << plate.select << "\r\n"
        << bytes.str() << "Quorla_SeparationSetup /terminate get exec\r\nQuorla_Separations /terminate get exec\r\n";
    if (!out) return *why = PlateFile(job, plate.ink) + ": cannot be written", false;
  }
  return true;
}

// The independent readers that draw an exported file back into a PNG: hp2xx for HPGL/2 plots,
// Ghostscript for the PostScript printer's jobs and the separation plates,
// and the IGES peer (Open CASCADE's reader, vector_io/igesout/peer) where this build has it.
struct Reader {
  const char* name;
  std::vector<std::string> extensions;
  std::string program;  // a name on PATH or a path; empty: not in this build
  std::vector<std::string> (*args)(const std::string& file, const std::string& png);
};

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"hp2xx", {".plt", ".hgl", ".hpgl"}, "hp2xx",
       [](const std::string& file, const std::string& png) {
         return std::vector<std::string>{"hp2xx", "-q", "-m", "png", "-f", png, file};
       }},
      // (.sep and the plate suffixes: the separations tool's EPS files.)
      {"Ghostscript", {".ps", ".eps", ".sep", ".c", ".m", ".y", ".k", ".s1"}, "gs",
       [](const std::string& file, const std::string& png) {
         return std::vector<std::string>{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                                         "-dUseFastColor", "-sOutputFile=" + png, file};
       }},
      {"wmf2gd", {".wmf"}, "wmf2gd",
       [](const std::string& file, const std::string& png) {
         return std::vector<std::string>{"wmf2gd", "-t", "png", "-o", png, file};
       }},
#ifdef DX_IGES_PEER
      {"Open CASCADE", {".igs", ".iges"}, DX_IGES_PEER,
       [](const std::string& file, const std::string& png) {
         return std::vector<std::string>{DX_IGES_PEER, file, png};
       }},
#endif
  };
  return readers;
}

const Reader* ReaderFor(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Reader& r : Readers()) {
    for (const std::string& e : r.extensions) {
      if (e == ext) return &r;
    }
  }
  return nullptr;
}

// Runs the reader on `file` into `png` without a shell; false when it is not installed or fails.
bool RenderWith(const Reader& reader, const std::string& file, const std::string& png, std::string* why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = reader.args(file, png);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, reader.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  const std::string name = reader.name;
  if (spawned != 0) return *why = name + " is not installed", false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return *why = name + " could not read " + file, false;
  }
  if (!fs::exists(png)) return *why = name + " wrote no picture", false;
  return true;
}

std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

uint32_t Pixel(const dxwin::Picture& p, int x, int y) {
  return p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] & 0xFFFFFF;
}

bool HasInk(const dxwin::Picture& p) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (Pixel(p, x, y) != 0xFFFFFF) return true;
    }
  }
  return false;
}

// The failed probes, as messages.
void CheckProbes(const Scene& scene, const dxwin::Picture& picture, std::vector<std::string>* problems) {
  for (const Probe& p : scene.probes) {
    if (p.kind == Probe::Kind::Color) {
      if (p.x0 < 0 || p.y0 < 0 || p.x0 >= picture.width || p.y0 >= picture.height) {
        problems->push_back(p.text + ": outside the picture");
        continue;
      }
      const uint32_t got = Pixel(picture, p.x0, p.y0);
      bool near = true;
      for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((p.rgb >> shift) & 0xFF);
        near = near && std::abs(a - b) <= p.tolerance;
      }
      if (!near) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%06X", got);
        problems->push_back(p.text + ": the pixel is " + buf);
      }
      continue;
    }
    int ink = 0;
    for (int y = std::max(0, p.y0); y < std::min(picture.height, p.y1); ++y) {
      for (int x = std::max(0, p.x0); x < std::min(picture.width, p.x1); ++x) ink += Pixel(picture, x, y) != 0xFFFFFF;
    }
    if (p.kind == Probe::Kind::Ink && (ink < p.min || (p.max >= 0 && ink > p.max))) {
      problems->push_back(p.text + ": " + std::to_string(ink) + " pixels of ink");
    } else if (p.kind == Probe::Kind::White && ink != 0) {
      problems->push_back(p.text + ": " + std::to_string(ink) + " pixels of ink where none belongs");
    }
  }
}

}  // namespace

bool ReadScene(const std::string& path, Scene* scene, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return *error = "cannot read " + path, false;
  std::ostringstream text;
  text << file.rdbuf();
  return ParseScene(path, text.str(), scene, error);
}

bool ParseScene(const std::string& path, const std::string& text, Scene* scene, std::string* error) {
  std::istringstream in(text);
  *scene = Scene{};
  scene->path = path;
  scene->name = fs::path(path).stem().string();
  std::string line;
  int number = 0;
  auto bad = [&](const std::string& why) { return *error = path + ":" + std::to_string(number) + ": " + why, false; };
  while (std::getline(in, line)) {
    ++number;
    scene->script += line + "\n";
    if (line.rfind("#!", 0) != 0) {
      if (scene->caption.empty() && line.rfind("# ", 0) == 0) scene->caption = line.substr(2);
      continue;
    }
    const std::vector<std::string> w = Words(line.substr(2));
    if (w.empty()) return bad("an empty directive");
    const std::string& what = w[0];
    if (what == "size") {
      if (w.size() != 3 || !ToInt(w[1], &scene->width) || !ToInt(w[2], &scene->height) || scene->width < 1 ||
          scene->height < 1 || scene->width > 4096 || scene->height > 4096) {
        return bad("size W H (1..4096)");
      }
    } else if (what == "ink" || what == "white") {
      Probe p;
      p.kind = what == "ink" ? Probe::Kind::Ink : Probe::Kind::White;
      const size_t most = p.kind == Probe::Kind::Ink ? 7 : 5;
      if (w.size() < 5 || w.size() > most || !ToInt(w[1], &p.x0) || !ToInt(w[2], &p.y0) || !ToInt(w[3], &p.x1) ||
          !ToInt(w[4], &p.y1) || (w.size() >= 6 && !ToInt(w[5], &p.min)) || (w.size() == 7 && !ToInt(w[6], &p.max)) ||
          p.x1 <= p.x0 || p.y1 <= p.y0 || (p.max >= 0 && p.max < p.min)) {
        return bad(what + " X0 Y0 X1 Y1" + (p.kind == Probe::Kind::Ink ? " [MIN [MAX]]" : "") +
                   " (X0 < X1, Y0 < Y1, MIN <= MAX)");
      }
      p.text = "#!" + line.substr(2);
      scene->probes.push_back(p);
    } else if (what == "color") {
      Probe p;
      p.kind = Probe::Kind::Color;
      int rgb = 0;
      if ((w.size() != 4 && w.size() != 5) || !ToInt(w[1], &p.x0) || !ToInt(w[2], &p.y0) || w[3].size() != 6 ||
          !ToInt(w[3], &rgb, 16) || (w.size() == 5 && !ToInt(w[4], &p.tolerance))) {
        return bad("color X Y RRGGBB [TOLERANCE]");
      }
      p.rgb = static_cast<uint32_t>(rgb);
      p.text = "#!" + line.substr(2);
      scene->probes.push_back(p);
    } else if (what == "objects") {
      if (w.size() != 2 || !ToInt(w[1], &scene->objects) || scene->objects < 0) return bad("objects N");
    } else if (what == "input") {
      if (w.size() != 2 || !PlainFileName(w[1])) return bad("input FILE (a file beside the scene)");
      scene->inputs.push_back(w[1]);
    } else if (what == "settings") {
      if (w.size() != 2 || !PlainFileName(w[1]) || !scene->settings.empty()) {
        return bad("settings FILE (one settings store beside the scene)");
      }
      scene->settings = w[1];
    } else if (what == "scanner") {
      if (w.size() != 2 || !PlainFileName(w[1])) return bad("scanner DIR (a scanner folder beside the scene)");
      scene->scanner = w[1];
    } else if (what == "plates") {
      if (w.size() < 2 || !PlainFileName(w[1]) || fs::path(w[1]).extension() != ".ps") {
        return bad("plates FILE.ps [CAPTION] (a job the scene prints into the gallery folder)");
      }
      std::string caption;
      for (size_t i = 2; i < w.size(); ++i) caption += (i > 2 ? " " : "") + w[i];
      scene->plateJobs.push_back(w[1]);
      for (const PlateLine& plate : kPlates) {
        scene->outputs.push_back({PlateFile(w[1], plate.ink), (caption.empty() ? "" : caption + ": ") + "the " + plate.ink + " plate"});
      }
    } else if (what == "output") {
      if (w.size() < 2 || !PlainFileName(w[1])) return bad("output FILE [CAPTION] (a file in the gallery folder)");
      Output o{w[1], ""};
      for (size_t i = 2; i < w.size(); ++i) o.caption += (i > 2 ? " " : "") + w[i];
      scene->outputs.push_back(o);
    } else {
      return bad("unknown directive " + what);
    }
  }
  if (scene->caption.empty()) return bad("no caption: the first comment line says what the scene does");
  return true;
}

Result RunScene(const Scene& scene, const std::string& toolDir, const std::string& outDir) {
  Result r;
  std::error_code ec;
  fs::create_directories(outDir, ec);
  const fs::path sceneDir = fs::path(scene.path).parent_path();
  for (const std::string& input : scene.inputs) {
    fs::copy_file(sceneDir / input, fs::path(outDir) / input, fs::copy_options::overwrite_existing, ec);
    if (ec) r.problems.push_back("input " + input + ": " + ec.message());
  }
  for (const Output& o : scene.outputs) fs::remove(fs::path(outDir) / o.file, ec);
  // Each scene starts from nothing: a home folder of its own (settings, WIN.INI), a fresh host.
  const fs::path home = fs::path(outDir) / ".home" / scene.name;
  fs::remove_all(home, ec);
  fs::remove(home.parent_path(), ec);  // only when no other scene's is there
  fs::create_directories(home, ec);
  if (!scene.settings.empty()) {
    // What the scene's user had set up before (a library of named fills, say): the home's store.
    fs::copy_file(sceneDir / scene.settings, home / "settings.db", fs::copy_options::overwrite_existing, ec);
    if (ec) r.problems.push_back("settings " + scene.settings + ": " + ec.message());
  }
  ::setenv("DXHOST_HOME", home.c_str(), 1);
  // A scene that scans names its scanner folder; every other scene has none.
  if (scene.scanner.empty()) {
    ::unsetenv("DXHOST_SCANNER");
  } else {
    ::setenv("DXHOST_SCANNER", fs::absolute(sceneDir / scene.scanner).c_str(), 1);
  }
#if DX_HAVE_USER
  dxwin::ResetUser();
#endif
  hostapp::HostOptions options;
  options.toolDir = toolDir;
  options.homeDir = home.string();
  std::string error;
  std::unique_ptr<hostapp::Host> host = hostapp::Host::Start(options, &error);
  if (!host) {
    r.problems.push_back("the host did not start: " + error);
    return r;
  }
  host->SetFailureHook([&r](int, const std::string& what) { r.problems.push_back("host failure: " + what); });
  for (const std::string& e : host->LoadErrors()) r.problems.push_back("tool folder: " + e);

  const fs::path cwd = fs::current_path(ec);
  fs::current_path(outDir, ec);
  if (!host->RunScript(scene.script, &r.printed, &error)) r.problems.push_back(error);
  const std::string picture = (fs::path(outDir) / (scene.name + ".png")).string();
  if (!hostapp::RenderToPng(*host, picture, scene.width, scene.height, &error)) {
    r.problems.push_back("render: " + error);
  }
  const int objects = static_cast<int>(host->LayerObjects().size());
  if (!scene.plateJobs.empty()) {
    // The procedure sets as the loaded separations tool carries them.
    std::string sets;
    const int tool = host->FindTool(FourCC("Sepp"));
    if (tool >= 0) {
      const HINSTANCE module = LoadLibrary(host->Tool(tool).file.c_str());
      sets = sep::ProcedureSetText(module);
      if (module) FreeLibrary(module);
    }
    for (const std::string& job : scene.plateJobs) {
      std::string why;
      if (!WritePlates(outDir, job, sets, &why)) r.problems.push_back("plates " + job + ": " + why);
    }
  }
  host->Shutdown();
  host.reset();
  dxwin::ResetKernelState();
  fs::current_path(cwd, ec);
  // The home folder is the scene's scratch (settings, the loader's code cache): it goes.
  fs::remove_all(home, ec);
  fs::remove(home.parent_path(), ec);  // only when no other scene's is there

  if (scene.objects >= 0 && objects != scene.objects) {
    r.problems.push_back("#! objects " + std::to_string(scene.objects) + ": the layer holds " + std::to_string(objects));
  }
  dxwin::Picture image;
  if (!dxwin::ReadPng(picture, &image, &error)) {
    r.problems.push_back("picture: " + error);
  } else {
    CheckProbes(scene, image, &r.problems);
  }
  // A file drawn back by its independent reader: the picture's name, "" when there is no reader
  // (or it is not installed).
  auto drawBack = [&](const std::string& name, const char* what) {
    const fs::path file = fs::path(outDir) / name;
    std::string rendering;
    if (!fs::exists(file) || fs::file_size(file, ec) == 0) {
      r.problems.push_back(std::string(what) + " " + name + ": not written");
    } else if (const Reader* reader = ReaderFor(name)) {
      std::string why;
      const std::string png = file.string() + ".png";
      fs::remove(png, ec);
      dxwin::Picture plot;
      if (RenderWith(*reader, file.string(), png, &why)) {
        rendering = fs::path(png).filename().string();
        if (!dxwin::ReadPng(png, &plot, &error) || !HasInk(plot)) {
          r.problems.push_back(std::string(what) + " " + name + ": " + reader->name + " drew nothing of it");
        }
      } else if (why != std::string(reader->name) + " is not installed") {
        r.problems.push_back(std::string(what) + " " + name + ": " + why);
      }
    }
    return rendering;
  };
  for (const Output& o : scene.outputs) r.renderings.push_back(drawBack(o.file, "output"));
  // An input a reader draws is shown as that reader draws it, beside what the scene made of it.
  for (const std::string& input : scene.inputs) r.inputRenderings.push_back(ReaderFor(input) ? drawBack(input, "input") : "");
  return r;
}

std::string IndexHtml(const std::vector<Scene>& scenes, const std::vector<Result>& results) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Draxel tool modules: gallery</title>\n"
      "<style>\n"
      "body { font-family: sans-serif; margin: 2em; }\n"
      "section { display: inline-block; vertical-align: top; margin: 0 1.5em 2em 0; max-width: 520px; }\n"
      "img { border: 1px solid #999; max-width: 100%; }\n"
      ".failed { color: #b00; }\n"
      "</style>\n</head>\n<body>\n<h1>Gallery</h1>\n"
      "<p>One scene a picture: a <code>dxhost</code> script from <code>examples/gallery/</code>, played on the "
      "headless host with the tools of this build and rendered at the scene's view.</p>\n";
  for (size_t i = 0; i < scenes.size(); ++i) {
    const Scene& s = scenes[i];
    const Result& r = results[i];
    html += "<section>\n<h2>" + Html(s.name) + "</h2>\n";
    html += "<img src=\"" + Html(s.name) + ".png\" alt=\"" + Html(s.caption) + "\">\n";
    html += "<p>" + Html(s.caption) + "</p>\n";
    for (size_t k = 0; k < s.outputs.size(); ++k) {
      const Output& o = s.outputs[k];
      html += "<p><a href=\"" + Html(o.file) + "\">" + Html(o.file) + "</a>" + (o.caption.empty() ? "" : ": " + Html(o.caption));
      if (fs::path(o.file).extension() == ".png") {
        html += "<br><img src=\"" + Html(o.file) + "\" alt=\"" + Html(o.caption) + "\">";
      } else if (k < r.renderings.size() && !r.renderings[k].empty()) {
        const std::string reader = ReaderFor(o.file) ? ReaderFor(o.file)->name : "";
        html += "<br>read back by " + Html(reader) + ":<br><img src=\"" + Html(r.renderings[k]) + "\" alt=\"" +
                Html(o.file) + " as " + Html(reader) + " draws it\">";
      }
      html += "</p>\n";
    }
    for (size_t k = 0; k < s.inputs.size() && k < r.inputRenderings.size(); ++k) {
      if (r.inputRenderings[k].empty()) continue;
      const std::string reader = ReaderFor(s.inputs[k]) ? ReaderFor(s.inputs[k])->name : "";
      html += "<p><a href=\"" + Html(s.inputs[k]) + "\">" + Html(s.inputs[k]) + "</a> as " + Html(reader) +
              " draws it:<br><img src=\"" + Html(r.inputRenderings[k]) + "\" alt=\"" + Html(s.inputs[k]) + " as " +
              Html(reader) + " draws it\"></p>\n";
    }
    for (const std::string& p : r.problems) html += "<p class=\"failed\">" + Html(p) + "</p>\n";
    html += "</section>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace gallery

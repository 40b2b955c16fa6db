// The import and export driver: the file types the file tools registered, one import or export
// the way the Import and Export commands run it, the script commands, and `dxhost convert` and
// `dxhost formats` (docs/file-tools.md, docs/dxhost.md).
//
// The driver never trusts a tool's list beyond the handles' sizes, opens every file in the
// kernel's one handle table, and closes the handle afterwards whatever the tool did with it: a
// tool may have closed it (a second close is refused by the table, never reaching another file),
// or put a handle it reopened into the record (that one is closed too).
#include "io_driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "bind.h"
#include "dxwin/kernel_hooks.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "pipeline.h"
#include "state.h"
#include "user_shim.h"

namespace hostapp {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Sig(uint32_t sig) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    char c = FourCCChar(sig, i);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

uint32_t Code(const uint8_t (&b)[4]) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// A NUL-terminated text inside a fixed field; a field without its NUL is cut at the field's end.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string ExtensionOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string DosErrorText(int error) {
  switch (error) {
    case 2: return "no such file";
    case 3: return "no such folder";
    case 4: return "too many open files";
    default: return "access denied";
  }
}

// The objects every layer holds, top level only.
std::set<int16_t> AllObjects(Host& host) {
  std::set<int16_t> out;
  for (int layer = 0; layer < host.LayerCount(); ++layer) {
    for (ObjectNumber n : host.LayerObjects(layer)) out.insert(n);
  }
  return out;
}

size_t MessageBoxesShown() {
#if DX_HAVE_USER
  return dxwin::Shown().messageBoxes.size();
#else
  return 0;
#endif
}

std::string MessageBoxesSince(size_t first) {
  std::string out;
#if DX_HAVE_USER
  const auto& boxes = dxwin::Shown().messageBoxes;
  for (size_t i = first; i < boxes.size(); ++i) {
    out += "the tool said: \"" + boxes[i].text + "\"";
    if (!boxes[i].caption.empty()) out += " (" + boxes[i].caption + ")";
    out += "\n";
  }
#endif
  return out;
}

// Files go in and out in document units whatever the user's view. For the length of one
// TM_IMPORT or TM_EXPORT the view is 1:1 at the document origin and the port follows it, so an
// exporter's interception sees what the document holds (not what the window shows: zoomed
// polygons in window pixels, scrolled shapes offset) and an importer's builder makes objects
// where the file puts them. The window is not repainted for it: the view and the port are put
// back exactly as they were, and the exporter invalidates the window itself.
class DocumentUnitsView {
 public:
  DocumentUnitsView() : p_(ThePipeline()) {
    if (!p_) return;
    view_ = p_->view;
    port_ = p_->port;
    p_->view = View{};
    PortFollowView(*p_);
  }
  ~DocumentUnitsView() {
    if (!p_ || p_ != ThePipeline()) return;
    p_->view = view_;
    p_->port.originH = port_.originH;
    p_->port.originV = port_.originV;
    for (size_t i = 0; i < sizeof(port_.scale) / sizeof(port_.scale[0]); ++i) p_->port.scale[i] = port_.scale[i];
    p_->port.dc = port_.dc;
  }
  DocumentUnitsView(const DocumentUnitsView&) = delete;
  DocumentUnitsView& operator=(const DocumentUnitsView&) = delete;

 private:
  Pipeline* p_;
  View view_;
  PortRecord port_{};
};

// What the import and export have in common: the record, the message, the tolerant close.
FileIoOutcome SendFile(Host& host, int tool, int32_t msg, HFILE file, const std::string& fullPath,
                       std::string* toolSaid) {
  FileIoOutcome outcome;
  auto rec = std::make_unique<FileIoRecord>();
  std::memset(rec.get(), 0, sizeof *rec);
  rec->fileHandle = static_cast<int16_t>(file);
  rec->outputHandle = static_cast<int16_t>(file);
  std::memcpy(rec->path, fullPath.c_str(), fullPath.size() + 1);
  rec->importedObject = 0;

  std::set<int16_t> before = AllObjects(host);
  size_t boxes = MessageBoxesShown();
  if (Pipeline* p = ThePipeline()) p->outputFailed = false;
  {
    DocumentUnitsView units;
    outcome.reply = host.SendMessage(tool, msg, reinterpret_cast<intptr_t>(rec.get()));
  }
  outcome.sent = true;
  outcome.importedObject = rec->importedObject;
  *toolSaid = MessageBoxesSince(boxes);

  // The handle in the record now (the tool may have put a reopened one there), and ours if the
  // tool left it open beside that one. A handle the tool closed already is not open any more.
  HFILE now = static_cast<HFILE>(rec->fileHandle);
  if (now > 0 && dxwin::IsOpenFile(now) && (now == file || dxwin::FilePath(now) == dxwin::FilePath(file) ||
                                            dxwin::FilePath(now) == fullPath)) {
    dxwin::FileClose(now);
  }
  if (dxwin::IsOpenFile(file)) dxwin::FileClose(file);

  for (int16_t n : AllObjects(host)) {
    if (!before.count(n)) outcome.made.push_back(n);
  }
  return outcome;
}

bool PathFits(const std::string& path, std::string* error) {
  if (path.size() < kFileIoPathSize) return true;
  *error = "the path is longer than " + std::to_string(kFileIoPathSize - 1) + " characters: " + path;
  return false;
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string ReplyText(int32_t msg, int32_t reply) {
  const char* what = msg == TM_IMPORT ? "import" : "export";
  switch (static_cast<int16_t>(reply)) {
    case IO_FAILED: return std::string("the ") + what + " failed";
    case IO_STOPPED: return std::string("the ") + what + " was cancelled or stopped by the tool";
    case IO_NOT_STARTED: return std::string("the tool refused the ") + what;
    case IO_ERROR_SHOWN: return std::string("the ") + what + " failed (the tool reported the error)";
    default: return std::string("the tool answered ") + std::to_string(reply) + " to the " + what;
  }
}

// Script answers that tick the "selected objects only" option of an exporter's dialog, for
// `dxhost convert --selection`. The host cannot know another tool's dialog; an exporter whose
// dialog has such an option is listed here.
struct SelectionAnswer {
  uint32_t signature;
  const char* lines;
};
constexpr SelectionAnswer kSelectionAnswers[] = {
    {FourCC("HPGL"), "check 101 1\n"},
};

bool QueueScript(const std::string& text, std::string* error) {
#if DX_HAVE_USER
  return dxwin::ScriptLoad(text, error);
#else
  if (text.empty()) return true;
  *error = "this build has no scripted user";
  return false;
#endif
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

bool IsScript(const std::string& path) { return Lower(ExtensionOf(path)) == "dxs"; }

}  // namespace

std::vector<FileFormat> FileFormats(Host& host) {
  std::vector<FileFormat> out;
  for (int i = 0; i < host.ToolCount(); ++i) {
    const ToolParams* pb = host.Params(i);
    if (!pb || pb->toolData == 0) continue;
    uint32_t list = pb->toolData;
    if (!MemLive(list) || MemSize(list) < static_cast<int64_t>(sizeof(FileFormatList))) continue;
    FileFormatList head;
    std::memcpy(&head, MemLock(list), sizeof head);
    if (head.count == 0 || !head.entries || !MemLive(head.entries)) continue;
    int64_t size = MemSize(head.entries);
    int64_t count = std::min<int64_t>(head.count, size / static_cast<int64_t>(sizeof(FileFormatEntry)));
    const auto* entries = static_cast<const uint8_t*>(MemLock(head.entries));
    const ToolInfo& info = host.Tool(i);
    for (int64_t k = 0; k < count; ++k) {
      FileFormatEntry e;
      std::memcpy(&e, entries + k * static_cast<int64_t>(sizeof e), sizeof e);
      FileFormat f;
      f.tool = i;
      f.signature = info.descriptor.signature;
      f.entry = static_cast<int>(k);
      f.name = FieldText(e.formatName, sizeof e.formatName);
      f.extension = FieldText(e.extension, sizeof e.extension);
      f.formatCode = Code(e.formatCode);
      f.fileType = Code(e.fileType);
      f.imports = (info.descriptor.kindFlags & TOOL_KIND_IMPORT) != 0;
      f.exports = (info.descriptor.kindFlags & TOOL_KIND_EXPORT) != 0;
      out.push_back(std::move(f));
    }
  }
  return out;
}

std::string FormatListing(Host& host) {
  std::string out;
  for (const FileFormat& f : FileFormats(host)) {
    std::string file = host.Tool(f.tool).file;
    file = file.substr(file.find_last_of('/') + 1);
    std::string dir = f.imports && f.exports ? "reads writes" : f.imports ? "reads       " : f.exports ? "writes      " : "(neither)   ";
    out += Sig(f.signature) + "  " + dir + "  ." + f.extension + "  \"" + f.name + "\"  " + file + "\n";
  }
  if (out.empty()) out = "no file types\n";
  return out;
}

const FileFormat* FormatForPath(const std::vector<FileFormat>& formats, const std::string& path, bool exporting) {
  std::string ext = Lower(ExtensionOf(path));
  if (ext.empty()) return nullptr;
  // The extension the type registered, case ignored; failing that, the registered extension
  // with one letter more at its end. The import filters store extensions such as "DRWB" whose
  // last letter no file name carries (a drawing is "picture.drw"); an exact match always wins,
  // so a type registered as "drw" is preferred to one registered as "drwb".
  for (int pass = 0; pass < 2; ++pass) {
    for (const FileFormat& f : formats) {
      if (!(exporting ? f.exports : f.imports)) continue;
      std::string theirs = Lower(f.extension);
      if (pass == 1) {
        if (theirs.size() != ext.size() + 1 || !std::isalpha(static_cast<unsigned char>(theirs.back()))) continue;
        theirs.pop_back();
      }
      if (theirs == ext) return &f;
    }
  }
  return nullptr;
}

// Checks the tool and the path and opens the file for one import or export; on failure the
// outcome says why and no file is open.
static HFILE OpenForTool(Host& host, int tool, const std::string& path, bool exporting, std::string* full,
                         FileIoOutcome* outcome) {
  if (tool < 0 || tool >= host.ToolCount()) {
    outcome->error = "no such tool";
    return HFILE_ERROR;
  }
  *full = FullPath(path);
  if (!PathFits(*full, &outcome->error)) return HFILE_ERROR;
  const std::string verb = exporting ? "cannot write " : "cannot read ";
  std::error_code ec;
  if (fs::is_directory(*full, ec)) {
    outcome->error = verb + path + ": it is a folder";
    return HFILE_ERROR;
  }
  int error = 0;
  HFILE file = exporting ? dxwin::FileOpen(*full, dxwin::FileMode::ReadWrite, true, &error)
                         : dxwin::FileOpen(*full, dxwin::FileMode::Read, false, &error);
  if (file == HFILE_ERROR) outcome->error = verb + path + ": " + DosErrorText(error);
  return file;
}

FileIoOutcome ImportFile(Host& host, int tool, const std::string& path) {
  FileIoOutcome outcome;
  std::string full;
  HFILE file = OpenForTool(host, tool, path, false, &full, &outcome);
  if (file == HFILE_ERROR) return outcome;
  std::string said;
  outcome = SendFile(host, tool, TM_IMPORT, file, full, &said);
  if (outcome.reply != IO_DONE) outcome.error = ReplyText(TM_IMPORT, outcome.reply) + "\n" + said;
  return outcome;
}

namespace {

// The temporary file of the export that is running, removed when a tool stops the run.
std::string g_exportTemp;

// Where an export writes: a plain file (or a name not taken yet) is written to a temporary file
// beside it that replaces it only when the export succeeded, so a cancelled or failed export
// leaves an existing file as it was. A link is followed to the file it names, which is the one
// replaced. A device or pipe (/dev/null) is written in place: it cannot be replaced.
struct ExportTarget {
  std::string target;  // the file the result goes to
  std::string temp;    // empty: written in place
  mode_t mode = 0;     // the permissions the result takes
  bool existed = false;
};

bool PlanExport(const std::string& path, ExportTarget* plan, std::string* error) {
  plan->target = FullPath(path);
  struct stat st;
  if (stat(plan->target.c_str(), &st) == 0) {
    plan->existed = true;
    if (!S_ISREG(st.st_mode)) return true;
    std::error_code ec;
    fs::path real = fs::canonical(plan->target, ec);
    if (!ec) plan->target = real.string();
    plan->mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    plan->mode = 0666 & ~mask;
  }
  fs::path target(plan->target);
  // The temporary name ends with the output's own name, so its type is the output's.
  std::string pattern = (target.parent_path() / ("." + std::string("XXXXXX") + "-" + target.filename().string())).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  int suffix = static_cast<int>(target.filename().string().size() + 1);
  int fd = mkstemps(name.data(), suffix);
  if (fd < 0) {
    int e = errno;
    *error = "cannot write " + path + ": " +
             (e == ENOENT || e == ENOTDIR ? std::string("no such folder")
              : e == EACCES || e == EPERM || e == EROFS ? std::string("access denied") : std::strerror(e));
    return false;
  }
  ::close(fd);
  plan->temp = name.data();
  return true;
}

}  // namespace

FileIoOutcome ExportFile(Host& host, int tool, const std::string& path, const ExportOptions& options) {
  FileIoOutcome outcome;
  ExportTarget plan;
  if (tool >= 0 && tool < host.ToolCount() && !fs::is_directory(FullPath(path)) &&
      !PlanExport(path, &plan, &outcome.error)) {
    return outcome;
  }
  const std::string& writeTo = plan.temp.empty() ? path : plan.temp;
  std::string full;
  HFILE file = OpenForTool(host, tool, writeTo, true, &full, &outcome);
  if (file == HFILE_ERROR) {
    if (!plan.temp.empty()) ::unlink(plan.temp.c_str());
    if (!plan.temp.empty()) outcome.error = "cannot write " + path + ": " + outcome.error.substr(outcome.error.find(": ") + 2);
    return outcome;
  }
  g_exportTemp = plan.temp;
  std::string said;
  // The record names the file the user chose, not the temporary one the bytes go to first: a
  // format that writes its own file name (IGES) names the file as it will be found.
  // A tool that closes the handle and reopens the record's path by name writes the temporary file
  // all the same.
  if (!plan.temp.empty()) dxwin::RedirectFile(plan.target, plan.temp);
  outcome = SendFile(host, tool, TM_EXPORT, file, plan.temp.empty() ? full : plan.target, &said);
  dxwin::RedirectFile("", "");
  g_exportTemp.clear();
  if (outcome.reply != IO_DONE) {
    outcome.error = ReplyText(TM_EXPORT, outcome.reply) + "\n" + said;
  } else if (OutputFailed(host)) {
    outcome.error = "the file took fewer bytes than the tool wrote (disk full?): " + path + "\n" + said;
  }
  if (!plan.temp.empty()) {
    // A caller that asked for what a failed export wrote (removeOnFailure false) gets it in place.
    if (outcome.error.empty() || !options.removeOnFailure) {
      if (::chmod(plan.temp.c_str(), plan.mode) != 0 || ::rename(plan.temp.c_str(), plan.target.c_str()) != 0) {
        if (outcome.error.empty()) outcome.error = "cannot replace " + path + ": " + std::strerror(errno);
      }
    }
    ::unlink(plan.temp.c_str());  // gone already when it was renamed
  }
  return outcome;
}

static void RemovePendingExport() {
  if (!g_exportTemp.empty()) ::unlink(g_exportTemp.c_str());
  g_exportTemp.clear();
}

std::string DescribeFailure(const FileIoOutcome& outcome) {
  if (outcome.ok()) return "";
  std::string text = outcome.error.empty() ? ReplyText(TM_EXPORT, outcome.reply) : outcome.error;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int FileScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  if (w.empty()) return 0;
  const std::string& cmd = w[0];
  if (cmd == "formats") {
    if (w.size() != 1) return *error = "formats takes no arguments", -1;
    *out += FormatListing(host);
    return 1;
  }
  if (cmd != "import" && cmd != "export") return 0;
  bool exporting = cmd == "export";
  if (w.size() != 2) return *error = cmd + " FILE", -1;
  std::vector<FileFormat> formats = FileFormats(host);
  const FileFormat* f = FormatForPath(formats, w[1], exporting);
  if (!f) {
    *error = std::string("no loaded tool ") + (exporting ? "writes" : "reads") + " ." + ExtensionOf(w[1]) +
             " files (formats lists the types)";
    return -1;
  }
  FileIoOutcome r = exporting ? ExportFile(host, f->tool, w[1]) : ImportFile(host, f->tool, w[1]);
  if (!r.ok()) return *error = DescribeFailure(r), -1;
  if (exporting) {
    *out += "exported " + w[1] + " (" + f->name + ")\n";
  } else {
    *out += "imported " + w[1] + " (" + f->name + "): " + std::to_string(r.made.size()) + " objects\n";
  }
  return 1;
}

namespace {

constexpr const char* kConvertUsage =
    "convert IN OUT [--selection] [--answer ACTION]... [--answers FILE] [--dump]";

}  // namespace

int RunFileVerb(const std::string& verb, const std::vector<std::string>& args, const std::string& toolDir,
                std::string* out, std::string* err) {
  std::string in, output, answers;
  bool selection = false;
  bool answered = false;
  bool dump = false;
  if (verb == "formats") {
    if (!args.empty()) return *err += "dxhost: formats takes no arguments\n", 2;
  } else if (verb == "convert") {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--selection") {
        selection = true;
      } else if (a == "--dump") {
        dump = true;
      } else if (a == "--answer" || a == "--answers") {
        if (i + 1 >= args.size()) return *err += "dxhost: " + a + " needs a value\n", 2;
        std::string v = args[++i];
        if (a == "--answers") {
          std::string text;
          if (!ReadFile(v, &text)) return *err += "dxhost: cannot read the answers " + v + "\n", 2;
          v = text;
        }
        answers += v + "\n";
        answered = true;
      } else if (a.size() > 1 && a[0] == '-' && a != "-") {
        return *err += "dxhost: unknown option " + a + "\nusage: dxhost " + kConvertUsage + "\n", 2;
      } else {
        files.push_back(a);
      }
    }
    if (files.size() != 2) return *err += std::string("dxhost: usage: dxhost ") + kConvertUsage + "\n", 2;
    in = files[0];
    output = files[1];
    // An input that cannot be read is bad usage (2). OUT is compared with IN as files, not as
    // path text: a hard or symbolic link to IN is IN, and exporting onto it would destroy it.
    struct stat inStat, outStat;
    if (stat(in.c_str(), &inStat) != 0) return *err += "dxhost: cannot read " + in + ": " + std::strerror(errno) + "\n", 2;
    if (S_ISDIR(inStat.st_mode)) return *err += "dxhost: cannot read " + in + ": it is a folder\n", 2;
    if (stat(output.c_str(), &outStat) == 0 && outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino)
      return *err += "dxhost: IN and OUT are the same file\n", 2;
  } else {
    return *err += "dxhost: unknown command " + verb + "\n", 2;
  }

  HostOptions options;
  options.toolDir = toolDir;
  std::string error;
  std::unique_ptr<Host> host = Host::Start(options, &error);
  if (!host) return *err += "dxhost: " + error + "\n", 2;
  host->SetFailureHook([](int, const std::string& what) {
    std::fprintf(stderr, "dxhost: %s\n", what.c_str());
    RemovePendingExport();
    std::fflush(stdout);
    std::_Exit(3);
  });
  for (const std::string& e : host->LoadErrors()) *err += "dxhost: warning: " + e + "\n";

  if (verb == "formats") {
    *out += FormatListing(*host);
    host->Shutdown();
    return 0;
  }

  std::vector<FileFormat> formats = FileFormats(*host);
  const FileFormat* writer = FormatForPath(formats, output, true);
  if (!writer) {
    *err += "dxhost: no loaded tool writes ." + ExtensionOf(output) + " files (dxhost formats lists the types)\n";
    return 1;
  }
  // The drawing: a script builds it, any other file is imported by the tool that reads its type.
  std::vector<int16_t> made;
  if (IsScript(in)) {
    std::string script;
    if (!ReadFile(in, &script)) return *err += "dxhost: cannot read " + in + "\n", 1;
    // The script's transcript is printed only when asked for (--dump).
    std::string transcript;
    bool ran = host->RunScript(script, &transcript, &error);
    if (dump) *out += transcript;
    if (!ran) return *err += "dxhost: " + in + ": " + error + "\n", 1;
  } else {
    const FileFormat* reader = FormatForPath(formats, in, false);
    if (!reader) {
      *err += "dxhost: no loaded tool reads ." + ExtensionOf(in) + " files (dxhost formats lists the types)\n";
      return 1;
    }
    FileIoOutcome r = ImportFile(*host, reader->tool, in);
    if (!r.ok()) return *err += "dxhost: cannot import " + in + ": " + DescribeFailure(r) + "\n", 1;
    made = r.made;
    if (selection) host->Select(made);
  }
  if (selection) {
    if (host->Selection().empty()) {
      *err += "dxhost: --selection: nothing is selected (" + in +
              (IsScript(in) ? " picks no object" : " made no object") + "), so there is nothing to export\n";
      return 1;
    }
    host->SetValueInt(HV_SELECTION_LIST, 1);
  }
  // The exporter's dialog: the answers given, else OK with its settings (ticking its "selected
  // objects only" option first for --selection).
  if (!answered) {
    if (selection) {
      for (const SelectionAnswer& a : kSelectionAnswers) {
        if (a.signature == writer->signature) answers += a.lines;
      }
    }
    answers += "click 1\n";
  }
  if (!QueueScript(answers, &error)) return *err += "dxhost: bad answer: " + error + "\n", 2;

  FileIoOutcome r = ExportFile(*host, writer->tool, output);
#if DX_HAVE_USER
  // Answers the export did not take (it failed before its dialog) must not answer anything else.
  dxwin::ScriptClear();
#endif
  if (!r.ok()) return *err += "dxhost: cannot export " + output + ": " + DescribeFailure(r) + "\n", 1;
  *out += "converted " + in + " to " + output + " (" + writer->name + ")\n";
  host->Shutdown();
  return 0;
}

}  // namespace hostapp

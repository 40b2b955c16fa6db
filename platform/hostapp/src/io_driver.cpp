// The import and export driver: the file types the file tools registered, one import or export
// the way the Import and Export commands run it, the script commands, and `dxhost convert` and
// `dxhost formats` (docs/file-tools.md, docs/dxhost.md).
//
// The driver never trusts a tool's list beyond the handles' sizes, opens every file in the
// kernel's one handle table, and closes the handle afterwards whatever the tool did with it: a
// tool may have closed it (a second close is refused by the table, never reaching another file),
// or put a handle it reopened into the record (that one is closed too).
#include "io_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "bind.h"
#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/failures.h"
#include "hostapp/unseen.h"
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

// The objects every layer holds, top level only, in number order, each once.
std::vector<int16_t> AllObjects(Host& host) {
  std::vector<int16_t> out;
  for (int layer = 0; layer < host.LayerCount(); ++layer) {
    const std::vector<ObjectNumber> list = host.LayerObjects(layer);
    out.insert(out.end(), list.begin(), list.end());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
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
int g_documentUnitsDepth = 0;

class DocumentUnitsView {
 public:
  DocumentUnitsView() : p_(ThePipeline()) {
    ++g_documentUnitsDepth;
    if (!p_) return;
    view_ = p_->view;
    port_ = p_->port;
    p_->view = View{};
    PortFollowView(*p_);
  }
  ~DocumentUnitsView() {
    --g_documentUnitsDepth;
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

}  // namespace

bool InDocumentUnits() { return g_documentUnitsDepth > 0; }

int32_t SendInDocumentUnits(Host& host, int tool, int32_t msg, intptr_t arg) {
  DocumentUnitsView units;
  return host.SendMessage(tool, msg, arg);
}

namespace {

// What the import and export have in common: the record, the message, the tolerant close.
FileIoOutcome SendFile(Host& host, int tool, int32_t msg, HFILE file, const std::string& fullPath,
                       std::string* toolSaid, bool keepFailedOutput = false) {
  FileIoOutcome outcome;
  auto rec = std::make_unique<FileIoRecord>();
  std::memset(rec.get(), 0, sizeof *rec);
  rec->fileHandle = static_cast<int16_t>(file);
  rec->outputHandle = static_cast<int16_t>(file);
  std::memcpy(rec->path, fullPath.c_str(), fullPath.size() + 1);
  rec->importedObject = 0;

  const std::vector<int16_t> before = AllObjects(host);
  size_t boxes = MessageBoxesShown();
  if (Pipeline* p = ThePipeline()) p->outputFailed = false;
  {
    DocumentUnitsView units;
    Pipeline* p = ThePipeline();
    const int outerExport = p ? p->exportFile : -1;
    if (p && msg == TM_EXPORT) p->exportFile = file;
    outcome.reply = host.SendMessage(tool, msg, reinterpret_cast<intptr_t>(rec.get()));
    if ((p = ThePipeline()) != nullptr) p->exportFile = outerExport;
  }
  outcome.sent = true;
  outcome.importedObject = rec->importedObject;
  *toolSaid = MessageBoxesSince(boxes);

  // The handle in the record now (the tool may have put a reopened one there), and ours if the
  // tool left it open beside that one. A handle the tool closed already is not open any more.
  // An export's file replaces the old one only when the export succeeded: closing it keeps what
  // was written, abandoning it leaves the old file as it was.
  bool succeeded = outcome.reply == IO_DONE && !OutputFailed(host);
  bool keep = msg == TM_IMPORT || keepFailedOutput || succeeded;
  auto finish = [&](HFILE h) {
    if (!keep) return dxwin::FileAbandon(h);
    if (!succeeded && keepFailedOutput) return dxwin::FileCloseKeepingWritten(h);
    int r = dxwin::FileClose(h);
    if (r != 0 && outcome.error.empty() && msg == TM_EXPORT) {
      std::vector<std::string> why = dxwin::TakeWriteFailures();
      outcome.error = why.empty() ? "cannot write " + fullPath : why.back();
    }
    return r;
  };
  HFILE now = static_cast<HFILE>(rec->fileHandle);
  if (now > 0 && dxwin::IsOpenFile(now) && (now == file || dxwin::FilePath(now) == dxwin::FilePath(file) ||
                                            dxwin::FilePath(now) == fullPath)) {
    finish(now);
  }
  if (dxwin::IsOpenFile(file)) finish(file);

  for (int16_t n : AllObjects(host)) {
    if (!std::binary_search(before.begin(), before.end(), n)) outcome.made.push_back(n);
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
    {FourCC("TIFF"), "check 112 1\n"},
    {FourCC("WBmp"), "check 3009 1\n"},
};

// The OK button of an exporter's dialog where it is not the usual 1.
constexpr SelectionAnswer kOkAnswers[] = {
    {FourCC("WBmp"), "click 3001\n"},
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

bool IsScript(const std::string& path) { return Lower(ExtensionOf(path)) == "dxs"; }

}  // namespace

std::string ReadRefusal(const std::string& path) {
  const std::string head = "cannot read " + dxwin::ShownPath(path) + ": ";
  if (path.empty()) return "cannot read: no file name given";
  if (dxwin::HasControlCharacter(path)) return head + "the name holds a control character";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return head + (errno == ENOENT ? "no such file" : errno == ENOTDIR ? "no such folder"
                   : errno == EACCES ? "access denied" : std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return head + "it is a folder";
  if (!S_ISREG(st.st_mode)) return head + "it is a device, not a file";
  if (::access(path.c_str(), R_OK) != 0) return head + "access denied";
  return "";
}

bool ReadInputFile(const std::string& path, uint64_t limit, std::string* text, std::string* why) {
  const std::string head = "cannot read " + dxwin::ShownPath(path) + ": ";
  auto tooLarge = [&] {
    *why = head + "it is larger than " + std::to_string(limit >> 20) + " MB";
    return false;
  };
  text->clear();
  int fd = 0;
  if (path != "-") {
    *why = ReadRefusal(path);
    if (!why->empty()) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) return tooLarge();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return *why = head + std::strerror(errno), false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = head + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (text->size() + static_cast<size_t>(n) > limit) {
      ok = tooLarge();
      break;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
  if (fd != 0) ::close(fd);
  if (!ok) text->clear();
  return ok;
}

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

FileIoOutcome ExportFile(Host& host, int tool, const std::string& path, const ExportOptions& options) {
  FileIoOutcome outcome;
  // The kernel's created file is written beside the target and replaces it when it is closed
  // after a successful export (dxwin/file_writer.h), so a cancelled or failed export leaves an
  // existing file as it was and never leaves a partial file behind as if it were the result.
  if (tool >= 0 && tool < host.ToolCount()) {
    std::string refusal = dxwin::WriteRefusal(path);
    if (!refusal.empty()) return outcome.error = refusal, outcome;
  }
  std::string full;
  HFILE file = OpenForTool(host, tool, path, true, &full, &outcome);
  if (file == HFILE_ERROR) {
    dxwin::TakeWriteFailures();
    return outcome;
  }
  std::string said;
  // A tool may close the driver's handle and write the file again by its name: every created
  // file for the output is held back until the export's outcome is known.
  dxwin::DeferFilesFor(full);
  FileIoOutcome sent = SendFile(host, tool, TM_EXPORT, file, full, &said, !options.removeOnFailure);
  bool failedOutput = OutputFailed(host);
  std::string closeError = sent.error;
  const bool keepFile = (sent.reply == IO_DONE && !failedOutput) || !options.removeOnFailure;
  std::string finishError;
  if (!dxwin::FinishDeferredFiles(keepFile, &finishError) && closeError.empty()) closeError = finishError;
  outcome = sent;
  if (outcome.reply != IO_DONE) {
    outcome.error = ReplyText(TM_EXPORT, outcome.reply) + "\n" + said;
  } else if (failedOutput) {
    outcome.error = "the file took fewer bytes than the tool wrote (disk full?): " + path + "\n" + said;
  } else if (!closeError.empty()) {
    outcome.error = closeError;
  }
  return outcome;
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
  // Where the file cannot be read or written at all, that is the answer, not its type.
  // (A file that is not there at all: its type is the first thing wrong with it.)
  std::string refusal = exporting ? dxwin::WriteRefusal(w[1]) : ReadRefusal(w[1]);
  bool missing = !exporting && refusal.ends_with(": no such file");
  if (!refusal.empty() && !missing) return *error = refusal, -1;
  std::vector<FileFormat> formats = FileFormats(host);
  const FileFormat* f = FormatForPath(formats, w[1], exporting);
  if (!f) {
    std::string ext = ExtensionOf(w[1]);
    *error = std::string("no loaded tool ") + (exporting ? "writes" : "reads") +
             (ext.empty() ? " files without an extension: " + w[1] : " ." + ext + " files") + " (formats lists the types)";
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
    "convert IN OUT [--selection] [--answer ACTION]... [--answers FILE] [--dump] [--fail KIND:K]";

}  // namespace

int RunFileVerb(const std::string& verb, const std::vector<std::string>& args, const std::string& toolDir,
                std::string* out, std::string* err) {
  std::string in, output, answers;
  bool selection = false;
  bool answered = false;
  bool dump = false;
  bool failArmed = false;
  FailureKind failKind = FailureKind::kAllocation;
  int failPosition = 0;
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
      } else if (a == "--fail") {
        std::string why;
        if (i + 1 >= args.size()) return *err += "dxhost: --fail needs KIND:K\n", 2;
        if (failArmed) return *err += "dxhost: --fail is given once\n", 2;
        if (!ParseFailure(args[++i], &failKind, &failPosition, &why)) return *err += "dxhost: " + why + "\n", 2;
        failArmed = true;
      } else if (a == "--answer" || a == "--answers") {
        if (i + 1 >= args.size()) return *err += "dxhost: " + a + " needs a value\n", 2;
        std::string v = args[++i];
        if (a == "--answers") {
          std::string text;
          std::string why;
          if (!ReadInputFile(v, kMaxScriptBytes, &text, &why)) return *err += "dxhost: --answers: " + why + "\n", 2;
          dxwin::ProtectInput(v, "the answers file " + v);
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
    for (const std::string& f : files) {
      if (dxwin::HasControlCharacter(f))
        return *err += "dxhost: the path \"" + dxwin::ShownPath(f) + "\" holds a control character\n", 2;
    }
    // An input that cannot be read is bad usage (2). OUT is compared with IN as files, not as
    // path text: a hard or symbolic link to IN is IN, and exporting onto it would destroy it.
    if (std::string why = ReadRefusal(in); !why.empty()) return *err += "dxhost: " + why + "\n", 2;
    struct stat inStat, outStat;
    if (stat(in.c_str(), &inStat) == 0 && stat(output.c_str(), &outStat) == 0 && outStat.st_dev == inStat.st_dev &&
        outStat.st_ino == inStat.st_ino)
      return *err += "dxhost: IN and OUT are the same file\n", 2;
    // What the run reads is never written over, whatever line of a script tries (an export
    // over IN, over the answers file, over a tool file).
    dxwin::ProtectInput(in, "the input " + in);
    if (std::string why = dxwin::WriteRefusal(output); why.find("which this run reads") != std::string::npos)
      return *err += "dxhost: " + why + "\n", 2;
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
    dxwin::ResetFileTable();  // a created file still open is abandoned: the old file stays
    std::fflush(stdout);
    std::_Exit(3);
  });
  for (const std::string& e : host->LoadErrors()) *err += "dxhost: warning: " + e + "\n";
  SetScreenUnseen(*host, true);  // the conversion's output is its file: nobody sees the screen

  if (verb == "formats") {
    *out += FormatListing(*host);
    host->Shutdown();
    return 0;
  }

  // The failure a test run asked for counts from here: the conversion's own work.
  if (failArmed) {
    ArmFailure(*host, failKind, failPosition);
    FailToldLines(*host, true);
  }
  std::vector<FileFormat> formats = FileFormats(*host);
  // A folder, a device, a read-only file or a file the run reads is no place for the result,
  // whatever its name says; nothing is imported or run for it.
  if (std::string why = dxwin::WriteRefusal(output); !why.empty()) {
    return *err += "dxhost: " + why + "\n", why.find("which this run reads") != std::string::npos ? 2 : 1;
  }
  const FileFormat* writer = FormatForPath(formats, output, true);
  if (!writer) {
    *err += "dxhost: no loaded tool writes ." + ExtensionOf(output) + " files (dxhost formats lists the types)\n";
    return 1;
  }
  // The drawing: a script builds it, any other file is imported by the tool that reads its type.
  std::vector<int16_t> made;
  if (IsScript(in)) {
    std::string script;
    std::string why;
    if (!ReadInputFile(in, kMaxScriptBytes, &script, &why)) return *err += "dxhost: " + why + "\n", 2;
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
    if (dump) NoteReachedFailure(CurrentState(), out, "during the import");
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
    std::string ok = "click 1\n";
    for (const SelectionAnswer& a : kOkAnswers) {
      if (a.signature == writer->signature) ok = a.lines;
    }
    answers += ok;
  }
  if (!QueueScript(answers, &error)) return *err += "dxhost: bad answer: " + error + "\n", 2;

  FileIoOutcome r = ExportFile(*host, writer->tool, output);
  if (dump) NoteReachedFailure(CurrentState(), out, "during the export");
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

// Tool loading and messages.
//
// Every `*.dxt` of the tool directory (never `*.dxd`, the extension the tool picker gives a
// disabled tool) is loaded in file-name order. A module holds tool n for every descriptor id n
// of its "TLST" resources, counted from 1 until the first missing one, each bound to the export
// at ordinal n. A tool whose descriptor or entry is missing is skipped with a load error; the
// host never judges a tool by its reply to TM_INIT.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "state.h"

namespace hostapp {
namespace {

namespace fs = std::filesystem;

bool IsToolFile(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".dxt";
}

// The export bound to ordinal `ordinal`, named as the tool protocol names its entries.
std::string EntryName(HINSTANCE module, FARPROC entry) {
  static const char* const kNames[] = {"_toolmain", "_ToolMain", "_ngonmain", "_starmain"};
  for (const char* name : kNames) {
    FARPROC p = GetProcAddress(module, name);
    if (p && p == entry) return name;
  }
  return "";
}

std::string LoadText(HINSTANCE module, UINT id) {
  char buffer[256] = {};
  int n = LoadString(module, id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Loads the tools of one file; false when the file held none.
bool LoadModule(Host::State& s, const fs::path& path) {
  std::string file = path.string();
  HINSTANCE module = LoadLibrary(file.c_str());
  if (module < HINSTANCE_ERROR) {
    // The loader's own words say what was wrong with the file (they start with its path).
    std::string why = dxwin::LastLoadLibraryError();
    if (why.rfind(file, 0) == 0) why.erase(0, file.size() + 2);
    s.loadErrors.push_back(file + ": cannot load (error " + std::to_string(module) + ")" + (why.empty() ? "" : ": " + why));
    return false;
  }
  // The run never writes over a tool it loaded (an export or a picture aimed at it).
  dxwin::ProtectInput(file, "the tool file " + path.filename().string());
  std::string why;
  if (RegisterModule(s, module, file, path.filename().string(), false, &why) == 0) {
    s.loadErrors.push_back(file + ": " + why);
    FreeLibrary(module);
    return false;
  }
  // One LoadLibrary per file: the tools of a module share it, and UnloadTools frees it once.
  return true;
}

}  // namespace

int RegisterModule(Host::State& s, uint16_t module, const std::string& file, const std::string& name, bool once,
                   std::string* why) {
  // A second file that is the same module (a copy under another name) would give every tool of
  // it twice.
  for (const LoadedTool& t : s.tools) {
    if (t.module != module) continue;
    *why = "the same module as " + t.info.file + "; not loaded twice";
    return 0;
  }
  std::vector<LoadedTool> tools;
  std::vector<ToolTableEntry> rows;
  for (int n = 1; n < 64; ++n) {
    std::span<const uint8_t> bytes = dxwin::ResourceBytes(module, "TLST", MAKEINTRESOURCE(n));
    if (bytes.empty()) break;
    if (bytes.size() < sizeof(ToolDescriptor)) {
      s.loadErrors.push_back(file + ": descriptor " + std::to_string(n) + " is shorter than 16 bytes");
      break;
    }
    FARPROC entry = GetProcAddress(module, MAKEINTRESOURCE(n));
    if (!entry) {
      s.loadErrors.push_back(file + ": descriptor " + std::to_string(n) + " has no entry at ordinal " +
                             std::to_string(n));
      continue;
    }
    LoadedTool tool;
    tool.module = module;
    tool.entry = reinterpret_cast<ToolEntryProc>(reinterpret_cast<void*>(entry));
    tool.info.file = file;
    tool.info.ordinal = n;
    tool.info.entryName = EntryName(module, entry);
    std::memcpy(&tool.info.descriptor, bytes.data(), sizeof(ToolDescriptor));
    tool.info.name = LoadText(module, static_cast<UINT>(n));
    tool.params = std::make_unique<ToolParams>();
    std::memset(tool.params.get(), 0, sizeof(ToolParams));
    tool.params->hostDispatch = &Dispatch;

    ToolTableEntry entryRow;
    std::memset(&entryRow, 0, sizeof entryRow);
    // The entry starts with the descriptor bytes the resource carries past the 16 named ones.
    size_t copy = std::min(bytes.size(), offsetof(ToolTableEntry, keyState));
    std::memcpy(&entryRow, bytes.data(), copy);
    std::strncpy(entryRow.path, name.c_str(), sizeof(entryRow.path) - 1);
    // A tool added while the host runs must not be one it has: two tools of one signature could
    // never be told apart by the tools that look one up.
    const uint32_t signature = tool.info.descriptor.signature;
    const bool taken = std::any_of(s.tools.begin(), s.tools.end(), [&](const LoadedTool& t) { return t.info.descriptor.signature == signature; }) ||
                       std::any_of(tools.begin(), tools.end(), [&](const LoadedTool& t) { return t.info.descriptor.signature == signature; });
    if (once && taken) {
      *why = "a tool of signature \"" + std::string(reinterpret_cast<const char*>(&signature), 4) + "\" is loaded already";
      return 0;
    }
    tools.push_back(std::move(tool));
    rows.push_back(entryRow);
  }
  if (tools.empty()) {
    if (why->empty()) *why = "no tool descriptor (\"TLST\" 1)";
    return 0;
  }
  for (size_t i = 0; i < tools.size(); ++i) {
    s.tools.push_back(std::move(tools[i]));
    s.toolTable.push_back(rows[i]);
  }
  return static_cast<int>(rows.size());
}

void RecomputeStateFlags(Host::State& s) {
  uint32_t flagsC = 0;
  uint32_t extra = 0;
  for (const ToolTableEntry& e : s.toolTable) {
    flagsC |= e.descriptor.flagsC;
    extra |= e.extraFlags;
  }
  s.stateFlags.flagsCUnion = flagsC & 0x00038000u;
  s.stateFlags.extraUnion = extra;
}

std::vector<std::string> ToolFolderFiles(Host::State& s) {
  std::error_code ec;
  std::vector<fs::path> files;
  // Every entry named like a tool file is either loaded or reported: a folder, a link that leads
  // nowhere (or round in a loop), a device or an entry that cannot be examined is named in the
  // load errors and skipped, and the other tools still load.
  fs::directory_iterator it(s.options.toolDir, ec);
  if (ec) {
    s.loadErrors.push_back(s.options.toolDir + ": cannot read the tool directory: " + ec.message());
    return {};
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (!IsToolFile(p)) continue;
    std::error_code st;
    fs::file_status status = fs::status(p, st);
    if (st) {
      std::error_code ignored;
      bool link = fs::is_symlink(fs::symlink_status(p, ignored));
      s.loadErrors.push_back(p.string() + ": " + (link ? "a link that leads nowhere: " : "cannot examine: ") +
                             st.message());
      continue;
    }
    if (fs::is_directory(status)) {
      s.loadErrors.push_back(p.string() + ": a folder, not a tool file");
    } else if (!fs::is_regular_file(status)) {
      s.loadErrors.push_back(p.string() + ": not a regular file");
    } else {
      files.push_back(p);
    }
  }
  if (ec) s.loadErrors.push_back(s.options.toolDir + ": the tool directory could not be read to its end: " + ec.message());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const fs::path& p : files) out.push_back(p.string());
  return out;
}

void LoadToolFile(Host::State& s, const std::string& path) { LoadModule(s, fs::path(path)); }

// A tool that quits while it owns the undo step forgets it first, as it would when the document
// closed: after TM_QUIT nothing can reach its undo, and what it keeps for the step (a saved
// colour set in the document's undo blocks) would outlive it.
void QuitToolAt(Host::State& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.tools.size()) || s.tools[static_cast<size_t>(index)].quit) return;
  if (s.undoOwner != 0 && s.undoOwner == s.tools[static_cast<size_t>(index)].info.descriptor.signature) {
    ForgetUndoOwner(s);
  }
  SendToTool(s, index, TM_QUIT, 0, 0);
  s.tools[static_cast<size_t>(index)].quit = true;
}

void UnloadTools(Host::State& s) {
  for (size_t i = 0; i < s.tools.size(); ++i) QuitToolAt(s, static_cast<int>(i));
  std::vector<uint16_t> freed;
  for (LoadedTool& t : s.tools) {
    if (std::find(freed.begin(), freed.end(), t.module) != freed.end()) continue;
    freed.push_back(t.module);
    FreeLibrary(t.module);
  }
  s.tools.clear();
  s.pickedTool = -1;
  s.toolTable.clear();
}

int32_t SendToTool(Host::State& s, int index, int32_t msg, intptr_t arg, intptr_t msgData) {
  if (index < 0 || index >= static_cast<int>(s.tools.size())) {
    s.Fail(-1, "message " + std::to_string(msg) + " sent to tool index " + std::to_string(index) +
                  ", which is not loaded");
    return 0;
  }
  LoadedTool& t = s.tools[index];
  ToolParams* pb = t.params.get();
  // A nested call (from a dialog or a service that calls back) gets the block with its own
  // message fields; the outer call finds its own again afterwards.
  intptr_t savedArg = pb->msgArg;
  intptr_t savedData = pb->msgData;
  pb->msgArg = arg;
  pb->msgData = msgData;
  pb->hostDispatch = &Dispatch;
  int32_t result = 0;
  s.running.push_back(index);
  t.entry(msg, pb, &result);
  s.running.pop_back();
  AdoptDocumentUndo(s);
  AdoptDocumentItemSets(s);
  AdoptDocumentMacroSet(s);
  pb->msgArg = savedArg;
  pb->msgData = savedData;
  // The outermost message is over: what it moved is told to the other tools now.
  if (s.running.empty() && s.serviceDepth == 0) SendMoveNotice(s);
  return result;
}

}  // namespace hostapp

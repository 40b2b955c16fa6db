// The tools' start in its phases, and a start over of the tools.
//
// The host starts its tools with its current directory set to the tool folder (and puts its
// own back afterwards): every *.dxt is loaded; the tools that ask for the second start-up phase
// (flagsB high word 0x2000: the tool picker) get TM_INIT with msgArg 1 first, and may rename
// tool files (the picker, with SPACE held, lets the user choose); the folder is read again: a
// tool not yet started whose file is gone is unloaded unstarted, a new file is loaded; then
// every other tool gets TM_INIT 1, and the phase-2 tools TM_INIT 2; a phase-2 tool whose file
// went by the second reading is unloaded after it. Every other tool starts on one TM_INIT, as
// it always did (a second one would register its menus twice).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bind.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/values.h"
#include "hostapp/toolstart.h"
#include "state.h"
#include "user_shim.h"

namespace hostapp {
namespace {

namespace fs = std::filesystem;
using S = Host::State;

constexpr uint32_t kSecondPhase = 0x2000;  // flagsB high word

ToolStartRecord& Record() {
  static ToolStartRecord* r = new ToolStartRecord;  // outlives a host that ends at exit
  return *r;
}

bool WantsSecondPhase(const LoadedTool& t) { return ((t.info.descriptor.flagsB >> 16) & kSecondPhase) != 0; }

std::string Signature(const LoadedTool& t) {
  const uint32_t v = t.info.descriptor.signature;
  return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Tool `index` leaves the tool list and the table (TM_QUIT first when it was started); its
// module goes once no other tool holds it.
void DropTool(S& s, size_t index, bool started) {
  if (started) QuitToolAt(s, static_cast<int>(index));
  // The menu items it added go with it (last first, each taking its place in its menu), and the
  // other tools' items keep naming their tools.
  for (size_t r = s.menus.size(); r-- > 0;) {
    if (r < s.menus.size() && s.menus[r].info.tool == static_cast<int>(index)) {
      DeletePopupItem(s, s.menus[r].info.menu, static_cast<int16_t>(s.menus[r].info.position));
    }
  }
  for (MenuRow& r : s.menus) {
    if (r.info.tool > static_cast<int>(index)) --r.info.tool;
  }
  Record().dropped.push_back(Signature(s.tools[index]));
  const uint16_t module = s.tools[index].module;
  s.tools.erase(s.tools.begin() + static_cast<std::ptrdiff_t>(index));
  s.toolTable.erase(s.toolTable.begin() + static_cast<std::ptrdiff_t>(index));
  const bool held = std::any_of(s.tools.begin(), s.tools.end(), [&](const LoadedTool& t) { return t.module == module; });
  if (!held) FreeLibrary(module);
}

void Phase(S& s, size_t index, int phase) {
  Record().phases.push_back(Signature(s.tools[index]) + " " + std::to_string(phase));
  SendToTool(s, static_cast<int>(index), TM_INIT, phase, 0);
}

// A copy of the named tool files of the tool folder in `folder` (made when missing; an existing
// file is not written over), which becomes the tool folder.
bool CopyToolFolder(S& s, const std::string& folder, const std::vector<std::string>& names, std::string* why) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    *why = "cannot make the tool folder " + folder;
    return false;
  }
  for (const std::string& name : names) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
      *why = "\"" + name + "\" is not a file of the tool folder";
      return false;
    }
    const fs::path from = fs::path(s.options.toolDir) / name;
    const fs::path to = fs::path(folder) / name;
    if (!fs::is_regular_file(from, ec)) {
      *why = "the tool folder holds no file " + name;
      return false;
    }
    if (fs::exists(to, ec)) continue;
    if (!fs::copy_file(from, to, ec)) {
      *why = "cannot copy " + name + " into " + folder + ": " + ec.message();
      return false;
    }
  }
  s.options.toolDir = fs::absolute(folder, ec).lexically_normal().string();
  return true;
}

#if DX_HAVE_USER
// The key messages the held keys posted went to the host's own windows, not to a dialog a tool
// opens during the start.
void DropKeyMessages() {
  for (UINT m : {WM_KEYDOWN, WM_KEYUP, WM_CHAR}) {
    while (dxwin::RemoveQueuedMessage(m)) {
    }
  }
}

// The key actions queued before the line: the keys the user holds as the tools start. Answers
// the keys held down by them.
std::vector<int> HoldQueuedKeys() {
  std::vector<int> held;
  for (std::vector<dxwin::Action> next = dxwin::ScriptPending();
       !next.empty() && (next.front().kind == dxwin::ActionKind::KeyDown || next.front().kind == dxwin::ActionKind::KeyUp);
       next = dxwin::ScriptPending()) {
    const dxwin::Action a = next.front();
    dxwin::PollInput();
    held.erase(std::remove(held.begin(), held.end(), a.value), held.end());
    if (a.kind == dxwin::ActionKind::KeyDown) held.push_back(a.value);
  }
  DropKeyMessages();
  return held;
}

// The start is over: the user lets go of the keys, before whatever the script does next.
void ReleaseKeys(const std::vector<int>& held) {
  if (held.empty()) return;
  const std::vector<dxwin::Action> rest = dxwin::ScriptPending();
  dxwin::ScriptClear();
  for (int vk : held) {
    dxwin::Action up;
    up.kind = dxwin::ActionKind::KeyUp;
    up.value = vk;
    dxwin::ScriptAdd(up);
    dxwin::PollInput();
  }
  dxwin::ScriptClear();
  for (const dxwin::Action& a : rest) dxwin::ScriptAdd(a);
  DropKeyMessages();
}
#endif

// Load errors from `from` on that the list holds already (a folder read twice) go.
void DropRepeatedErrors(S& s, size_t from) {
  for (size_t e = s.loadErrors.size(); e-- > from;) {
    const auto end = s.loadErrors.begin() + static_cast<std::ptrdiff_t>(from);
    if (std::find(s.loadErrors.begin(), end, s.loadErrors[e]) != end) s.loadErrors.erase(s.loadErrors.begin() + static_cast<std::ptrdiff_t>(e));
  }
}

// The kernel's current directory for the length of the start, and the one before put back: one
// never set (relative names going to the process's own) stays unset.
struct InToolFolder {
  std::string before;
  bool wasSet = false;
  bool moved = false;
  explicit InToolFolder(const std::string& folder) {
    before = dxwin::CurrentDir();
    std::error_code ec;
    wasSet = before != fs::current_path(ec).string();
    moved = dxwin::SetCurrentDir(folder);
  }
  ~InToolFolder() {
    if (!moved) return;
    if (wasSet) {
      dxwin::SetCurrentDir(before);
    } else {
      dxwin::ResetCurrentDir();
    }
  }
};

}  // namespace

bool LoadTools(S& s) {
  if (s.options.toolDir.empty()) return true;
  Record() = ToolStartRecord{};
  const InToolFolder in(s.options.toolDir);
  const std::vector<std::string> first = ToolFolderFiles(s);
  if (first.empty() && !fs::is_directory(s.options.toolDir)) return false;
  for (const std::string& path : first) LoadToolFile(s, path);
  RecomputeStateFlags(s);
  // The table is complete before the first TM_INIT, so a tool may look up any other tool.
  std::vector<bool> started(s.tools.size(), false);
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (!WantsSecondPhase(s.tools[i])) continue;
    started[i] = true;
    Phase(s, i, 1);
  }
  // The folder again: what the first phase renamed decides what this start runs.
  const size_t errors = s.loadErrors.size();
  const std::vector<std::string> second = ToolFolderFiles(s);
  DropRepeatedErrors(s, errors);
  auto present = [&](const std::string& file) { return std::find(second.begin(), second.end(), file) != second.end(); };
  std::vector<bool> gone(s.tools.size(), false);
  for (size_t i = s.tools.size(); i-- > 0;) {
    if (present(s.tools[i].info.file)) continue;
    if (started[i]) {
      gone[i] = true;
      continue;
    }
    DropTool(s, i, false);
    started.erase(started.begin() + static_cast<std::ptrdiff_t>(i));
    gone.erase(gone.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // A file no tool holds is loaded: a new one, or the copy of a module whose other file was
  // dropped (the same module is bound once). One that failed before says so once.
  for (const std::string& path : second) {
    if (std::any_of(s.tools.begin(), s.tools.end(), [&](const LoadedTool& t) { return t.info.file == path; })) continue;
    const size_t before = s.loadErrors.size();
    LoadToolFile(s, path);
    DropRepeatedErrors(s, before);
  }
  started.resize(s.tools.size(), false);
  gone.resize(s.tools.size(), false);
  RecomputeStateFlags(s);
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (!started[i]) Phase(s, i, 1);
  }
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (WantsSecondPhase(s.tools[i])) Phase(s, i, 2);
  }
  for (size_t i = s.tools.size(); i-- > 0;) {
    if (gone[i]) DropTool(s, i, true);
  }
  RecomputeStateFlags(s);
  return true;
}

bool RestartTools(S& s, const std::vector<std::string>& w, std::string* why) {
  if (w.size() > 1 && (w[1] != "copy" || w.size() < 3)) {
    *why = "restart [copy FOLDER FILE...]";
    return false;
  }
  if (w.size() > 1 && !CopyToolFolder(s, w[2], std::vector<std::string>(w.begin() + 3, w.end()), why)) return false;
#if DX_HAVE_USER
  const std::vector<int> held = HoldQueuedKeys();
#endif
  // What the tools registered goes with them: menus, floating palettes, the attribute pop-ups,
  // the tool boxes, the tool table.
  UnloadTools(s);
  StopWorkspace(s);
  StopPopups(s);
  StopToolBoxes(s);
  FreeMenus(s);
  if (s.toolTableHandle) GlobalFree(s.toolTableHandle);
  s.toolTableHandle = 0;
  StartWorkspace(s);
  StartPopups(s);
  StartToolBoxes(s);
  const bool ok = LoadTools(s);
  SyncToolTable(s);
  ToolsStarted(s);
#if DX_HAVE_USER
  ReleaseKeys(held);
#endif
  if (!ok) *why = "cannot read the tool folder " + s.options.toolDir;
  return ok;
}

void BindToolStartServices() {
  // The headless host shows no start-up window to take down or put back: the two calls only
  // bracket the dialog in the start's record.
  Bind<HostBeginStartupDialog>([](S&) { ++Record().dialogsBegun; });
  Bind<HostEndStartupDialog>([](S&) { ++Record().dialogsEnded; });
}

ToolStartRecord ToolStartActivity(Host&) { return Record(); }

}  // namespace hostapp

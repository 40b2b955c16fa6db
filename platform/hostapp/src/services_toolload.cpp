// Tools added while the host runs: the tool table a tool reads, HostRegisterTool for a module a
// tool loaded, the three tool-box windows that hear of new tools, the host's lists made from
// the tool table (behind HV_82 and HV_83) and the services that make them again, and the
// file-open dialog a tool asks for a file with.
#include <algorithm>
#include <cstring>
#include <string>

#include "bind.h"
#include "dxwin/script.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/colors.h"
#include "hostapp/toolload.h"
#include "state.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

// The tool boxes: effect tools (HV_325), paint tools (HV_323) and object tools (HV_324).
constexpr int kBoxValues[3] = {HV_323, HV_324, HV_325};

struct ToolLoadState {
  S* s = nullptr;
  HWND boxes[3] = {};
  int notices[3] = {};
  // The host's lists made from the tool table: every tool's name (zero-terminated, one after
  // another) and every tool's kind flags (a long each). A tool that changes the table frees
  // them and has them made again (HostCall903).
  uint32_t names = 0;
  uint32_t kinds = 0;
  uint32_t* namesAt = nullptr;  // HV_82: &names
  uint32_t* kindsAt = nullptr;  // HV_83: &kinds
  ToolLoadCounts counts;
};

ToolLoadState& Load(S& s) {
  static ToolLoadState* t = new ToolLoadState;  // outlives a host that ends at exit
  if (t->s != &s) {
    *t = ToolLoadState{};
    t->s = &s;
    t->namesAt = &t->names;
    t->kindsAt = &t->kinds;
  }
  return *t;
}

#if DX_HAVE_USER
constexpr char kToolBoxClass[] = "DxToolBox";

LRESULT ToolBoxProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 2) {
    // A tool box reads the tool table again when told the tools changed.
    if (Host::Current()) {
      ToolLoadState& t = Load(CurrentState());
      for (int i = 0; i < 3; ++i) {
        if (t.boxes[i] == window) ++t.notices[i];
      }
    }
    return 0;
  }
  return DefWindowProc(window, msg, wParam, lParam);
}
#endif

// The name and kind lists, made from the tool table when they are not there.
void MakeLists(S& s) {
  ToolLoadState& t = Load(s);
  if (!t.names || !MemLive(t.names)) {
    std::string all;
    for (const LoadedTool& tool : s.tools) all += tool.info.name + '\0';
    all += '\0';
    t.names = MemAllocHost(static_cast<int64_t>(all.size()));
    if (void* p = MemLock(t.names)) std::memcpy(p, all.data(), all.size());
  }
  if (!t.kinds || !MemLive(t.kinds)) {
    t.kinds = MemAllocHost(static_cast<int64_t>(std::max<size_t>(1, s.tools.size()) * sizeof(uint32_t)));
    if (auto* p = static_cast<uint8_t*>(MemLock(t.kinds))) {
      for (size_t i = 0; i < s.tools.size(); ++i) {
        const uint32_t k = s.tools[i].info.descriptor.kindFlags;
        std::memcpy(p + i * sizeof k, &k, sizeof k);
      }
    }
  }
}

}  // namespace

// The table's handle holds every entry of s.toolTable: entries added since it was made are
// appended, and what tools changed in the entries already there stays.
bool SyncToolTable(S& s) {
  const int64_t want = static_cast<int64_t>(s.toolTable.size() * sizeof(ToolTableEntry));
  WriteValue(s, HV_27, static_cast<int64_t>(s.tools.size()));
  if (s.toolTable.empty()) return true;
  int64_t had = 0;
  if (!s.toolTableHandle) {
    s.toolTableHandle = MemAllocHost(want);
    if (!s.toolTableHandle) return false;
  } else {
    had = MemSize(s.toolTableHandle);
    if (had < want && !MemResizeHost(&s.toolTableHandle, want)) return false;
  }
  auto* p = static_cast<uint8_t*>(MemLock(s.toolTableHandle));
  if (!p) return false;
  const size_t from = static_cast<size_t>(had) / sizeof(ToolTableEntry);
  for (size_t i = from; i < s.toolTable.size(); ++i) std::memcpy(p + i * sizeof(ToolTableEntry), &s.toolTable[i], sizeof(ToolTableEntry));
  return true;
}

void StartToolBoxes(S& s) {
  ToolLoadState& t = Load(s);
#if DX_HAVE_USER
  WNDCLASS existing{};
  if (!GetClassInfo(0, kToolBoxClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &ToolBoxProc;
    wc.lpszClassName = kToolBoxClass;
    RegisterClass(&wc);
  }
  for (int i = 0; i < 3; ++i) {
    t.boxes[i] = CreateWindow(kToolBoxClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
    WriteValue(s, kBoxValues[i], static_cast<int64_t>(t.boxes[i]));
  }
#endif
  // The tools have not started: a tool registered now is started by the host's own start.
  WriteValue(s, HV_158, 0);
}

void ToolsStarted(S& s) {
  MakeLists(s);
  // From now on a tool registered through HostRegisterTool is initialised by the host at once,
  // unless the caller clears this value to initialise it itself (a loader does).
  WriteValue(s, HV_158, 1);
}

void StopToolBoxes(S& s) {
  ToolLoadState& t = Load(s);
#if DX_HAVE_USER
  for (HWND& w : t.boxes) {
    if (w && IsWindow(w)) DestroyWindow(w);
    w = 0;
  }
#endif
  for (uint32_t* h : {&t.names, &t.kinds}) {
    if (*h && MemLive(*h)) GlobalFree(*h);
    *h = 0;
  }
}

uint8_t* ToolLoadValueStorage(S& s, int selector) {
  ToolLoadState& t = Load(s);
  if (selector == HV_82) return reinterpret_cast<uint8_t*>(&t.namesAt);
  if (selector == HV_83) return reinterpret_cast<uint8_t*>(&t.kindsAt);
  return nullptr;
}

void BindToolLoadServices() {
  Bind<HostGetToolTable>([](S& s) -> void* { return s.toolTableHandle ? MemLock(s.toolTableHandle) : nullptr; });

  // (module, stamp, file name, 0): binds the module's tools as the start does, the name kept at
  // +204 of each entry. Refused, the table unchanged, for a module or a signature the table has.
  // While HV_158 is nonzero the new tools get TM_INIT (0) at once.
  Bind<HostRegisterTool>([](S& s, uint32_t module, uint32_t stamp, const char* name, int32_t) -> int16_t {
    std::string why;
    const std::string bare = name ? std::string(name, strnlen(name, 259)) : std::string();
    const size_t first = s.tools.size();
    const int added = RegisterModule(s, static_cast<uint16_t>(module), bare, bare, true, &why);
    Load(s).counts.registered.push_back({bare, stamp, added, why});
    if (added == 0) return 0;
    RecomputeStateFlags(s);
    if (!SyncToolTable(s)) {
      // Without room for the table the tools cannot be looked up: they are not added.
      s.tools.resize(first);
      s.toolTable.resize(first);
      SyncToolTable(s);
      return 0;
    }
    bool ok = false;
    if (ReadValue(s, HV_158, &ok) != 0) {
      for (size_t i = first; i < s.tools.size(); ++i) SendToTool(s, static_cast<int>(i), TM_INIT, 0, 0);
    }
    return static_cast<int16_t>(added);
  });

  // The tools changed: the host's tool lists are made again where a tool freed them.
  Bind<HostCall903>([](S& s) {
    ++Load(s).counts.listsMade;
    MakeLists(s);
  });
  // The tool boxes are drawn again.
  Bind<HostCall908>([](S& s) {
    ToolLoadState& t = Load(s);
    ++t.counts.boxesDrawn;
#if DX_HAVE_USER
    for (HWND w : t.boxes) {
      if (w) InvalidateRect(w, nullptr, TRUE);
    }
#endif
  });
  // What the tools' descriptors add up to is worked out again (the state flags' unions).
  Bind<HostCall912>([](S& s) {
    ++Load(s).counts.flagsMade;
    RecomputeStateFlags(s);
  });
  // Loading is over: the count and the table's handle agree with the tools.
  Bind<HostToolsLoaded>([](S& s) {
    ++Load(s).counts.loaded;
    SyncToolTable(s);
  });

  // (file name out, initial folder, path out, title, filter, hook): the person chooses a file
  // to open (the script's `file` line) or cancels. The filter is pairs of zero-terminated texts
  // (description, pattern) ended by an empty one. The path buffer gets the full path, the name
  // buffer the file's name (each holds 256 bytes). Answers 1 when a file was chosen, else 0.
  Bind<HostFileOpenDialog>([](S& s, char* name, const char* folder, char* path, const char* title, const char* filter,
                              void* hook) -> int16_t {
    (void)folder;
    (void)title;
    (void)hook;
    FileDialogRecord r;
    r.mode = 0;
    for (const char* f = filter; f && *f;) {
      const size_t n = strnlen(f, 256);
      if (!r.filter.empty()) r.filter += ',';
      r.filter.append(f, n);
      f += n + 1;
    }
    std::string chosen;
    const bool answered = dxwin::TakeFileAnswer("open dialog", &chosen);
    if (answered && !chosen.empty() && chosen.size() < 256) {
      r.chosen = chosen;
      if (path) std::memcpy(path, chosen.c_str(), chosen.size() + 1);
      const size_t slash = chosen.find_last_of("/\\");
      const std::string bare = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
      if (name) std::memcpy(name, bare.c_str(), bare.size() + 1);
    } else if (answered) {
      MessageBeep(0);  // a path longer than the buffers hold is refused, not cut
    }
    s.fileDialogs.push_back(r);
    return r.chosen.empty() ? 0 : 1;
  });
}

// ---- test API (hostapp/toolload.h)

ToolLoadCounts ToolLoadActivity(Host&) {
  ToolLoadState& t = Load(CurrentState());
  ToolLoadCounts c = t.counts;
  std::copy(std::begin(t.notices), std::end(t.notices), c.boxNotices);
  return c;
}

}  // namespace hostapp

// The tool loader (LOAD): its manager command asks for a tool file, refuses one that is loaded
// already, loads the library, has the host register its tools, starts those whose descriptor
// asks for it, and has the host rebuild the tool boxes and lists.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_value.h"
#include "windows.h"

namespace {

HINSTANCE g_instance = 0;

enum : UINT {
  kSection = 101,
  kKey = 102,
  kTitle = 103,
  kFilter = 104,
  kCannotFind = 105,
  kLoadedAlready = 106,
  kCannotLoad = 107,
};

constexpr int32_t kNotFoundCode = -11164;
constexpr int32_t kLoadedCode = -102389;
constexpr int32_t kCannotLoadCode = -12263;
constexpr size_t kEntrySize = 256;
constexpr size_t kEntryName = 204;

// The tool boxes that hear of new tools, in the order their windows are read.
enum Box { kPaintBox, kObjectBox, kEffectBox };
constexpr int32_t kBoxValue[3] = {HV_323, HV_324, HV_325};

// A string of the module with what it holds past embedded zeros (the filter list has them).
std::string Text(UINT id) {
  char buffer[256] = {};
  const int n = LoadString(g_instance, id, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

void Report(UINT id, int32_t code, int32_t context) { HostReportError(Text(id).c_str(), code, context); }

// The name at +204 of tool-table entry `i` (the table is read again each time: a tool's TM_INIT
// may move it).
std::string EntryName(int i) {
  const auto* table = static_cast<const uint8_t*>(HostGetToolTable());
  if (!table) return {};
  const char* at = reinterpret_cast<const char*>(table + kEntrySize * static_cast<size_t>(i) + kEntryName);
  return std::string(at, strnlen(at, kEntrySize - kEntryName));
}

ToolDescriptor EntryDescriptor(int i) {
  ToolDescriptor d{};
  if (const auto* table = static_cast<const uint8_t*>(HostGetToolTable())) {
    std::memcpy(&d, table + kEntrySize * static_cast<size_t>(i), sizeof d);
  }
  return d;
}

void LoadToolFile(const char* path) {
  if (HostCheckMemory() != 0) return;
  find_t found;
  if (_dos_findfirst(path, _A_NORMAL, &found) != 0) {
    Report(kCannotFind, kNotFoundCode, 0);
    return;
  }
  const int16_t count = dxws::Value<int16_t>(HV_27);
  for (int i = 0; i < count; ++i) {
    if (lstrcmpi(found.name, EntryName(i).c_str()) == 0) {
      Report(kLoadedAlready, kLoadedCode, 0);
      return;
    }
  }
  const HINSTANCE module = LoadLibrary(path);
  if (module < HINSTANCE_ERROR) {
    Report(kCannotLoad, kCannotLoadCode, 0);
    return;
  }
  const uint32_t stamp = static_cast<uint32_t>(found.wr_date) << 16 | found.wr_time;
  const int16_t saved = HostGetValueShort(HV_158);
  HostSetValueShort(HV_158, 0);
  HostRegisterTool(module, stamp, found.name, 0);
  const int16_t now = dxws::Value<int16_t>(HV_27);
  if (now <= count) {
    HostSetValueShort(HV_158, saved);
    // Nothing of the module is used: a copy of a loaded module under another name raised its
    // use count, and the library goes again.
    FreeLibrary(module);
    Report(kLoadedAlready, kLoadedCode, 1);
    return;
  }
  bool rebuild = false;
  bool notify[3] = {};
  for (int i = 0; i < now; ++i) {
    if (lstrcmpi(found.name, EntryName(i).c_str()) != 0) continue;
    const ToolDescriptor d = EntryDescriptor(i);
    if ((d.kindFlags & 0x3001) && (d.kindFlags & 0x0004)) rebuild = notify[kEffectBox] = true;
    if (d.kindFlags & 0x0602) rebuild = notify[kPaintBox] = true;
    if ((d.kindFlags & 0x0001) && !(d.kindFlags & 0x0004)) rebuild = notify[kObjectBox] = true;
    if (((d.flagsB >> 16) & 0x2002) || (d.flagsC & 0x0002)) HostSendToolMessage(static_cast<int16_t>(i), nullptr, TM_INIT, 0);
  }
  HostSetValueShort(HV_158, saved);
  if (rebuild) {
    HostCall912();
    HostCall908();
  }
  // Each box concerned hears of it: a module of two tools of different kinds has two.
  for (int b = 0; b < 3; ++b) {
    if (!notify[b]) continue;
    const HWND box = static_cast<HWND>(HostGetValueShort(kBoxValue[b]));
    if (box) SendMessage(box, WM_USER + 2, 0, 0);
  }
  for (int32_t selector : {HV_82, HV_83}) {
    uint32_t* variable = dxws::Value<uint32_t*>(selector);
    if (variable && *variable) {
      HostFreeHandle(*variable);
      *variable = 0;
    }
  }
  HostCall903();
  HostToolsLoaded();
}

void AskAndLoadTool() {
  char folder[256] = {};
  const std::string section = Text(kSection), key = Text(kKey);
  GetProfileString(section.c_str(), key.c_str(), "", folder, 255);
  const std::string title = Text(kTitle);
  // The dialog takes the first 50 bytes of the list: its pairs and the two zeros that end it.
  char filter[50] = {};
  const std::string list = Text(kFilter);
  std::memcpy(filter, list.data(), std::min(list.size() + 1, sizeof filter));
  char name[256] = {};
  char path[256] = {};
  if (HostFileOpenDialog(name, folder, path, title.c_str(), filter, nullptr) != 0) LoadToolFile(path);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_OPEN_MANAGER) AskAndLoadTool();
}

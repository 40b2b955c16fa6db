// What the concentric-circle and grid tools share: both keep two 16-bit settings in toolData
// (high word, low word) and in each of their tool objects (header param1, param2), and edit
// either set in the numeric settings dialog.
#pragma once

#include <cstdint>

#include "host/geometry.h"
#include "host/procs.h"
#include "host/tool.h"
#include "windows.h"

namespace drawtools {

// Values above this are lowered to it when the dialog closes with OK.
constexpr int16_t kToolObjectSettingMax = 100;

// A module's own state: its instance (LibMain stores it), the dialog variables the host binds
// the edit controls to, and whether the dialog edits an object (or the tool's settings).
struct ToolObjectState {
  HINSTANCE instance = 0;
  int16_t first = 0;
  int16_t second = 0;
  bool editing = false;
};

struct ToolObjectKind {
  uint32_t signature;        // the owner signature of the tool's objects
  const char* dialogName;    // the module's settings dialog
  DLGPROC dialogProc;        // the module's LATTICERDLGPROC
  ToolObjectState* state;    // the module's
};

constexpr uint32_t PackSettings(int16_t high, int16_t low) {
  return static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | static_cast<uint16_t>(low);
}
constexpr int16_t HighSetting(uint32_t packed) { return static_cast<int16_t>(packed >> 16); }
constexpr int16_t LowSetting(uint32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }

// TM_STORE_SETTINGS: the current settings go into the new object's param1 and param2.
void StoreToolObjectSettings(const ToolObjectKind& kind, ToolParams* pb);

// TM_OPEN_MANAGER and TM_OPEN_OBJECT. The manager edits the one selected object when it is the
// tool's own (nothing at all when that object is locked), otherwise the tool's settings; an
// object edit writes the object and has its area repainted, never touching toolData.
void EditToolObjectSettings(const ToolObjectKind& kind, int32_t msg, ToolParams* pb);

// The body of such a module's LATTICERDLGPROC: the two settings in edit controls 21 and 22 (0 to
// kToolObjectSettingMax), with string 1000 of the module as the caption while an object is edited.
BOOL ToolObjectDialogMessage(const ToolObjectKind& kind, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// What such a tool draws: the fill pass over the bounds, the outline pass from the object's two
// settings, and the outline another tool (a fill) asks for.
struct ToolObjectFigure {
  uint32_t defaultSettings;  // toolData while nothing is stored
  void (*drawFill)(HostProc* procs, const LongRect& bounds);
  void (*drawOutline)(HostProc* procs, const LongRect& bounds, int16_t first, int16_t second);
  void (*answerOutline)(OutlineRequest* request);
};

// The whole _toolmain of such a tool: the dispatcher and the default settings, drawing its
// objects from their header copy and bounds, storing the settings into new objects, the manager
// and the object dialog, the host's cross cursor, the outline; TM_INIT needs nothing more.
void ToolObjectMain(const ToolObjectKind& kind, const ToolObjectFigure& figure, int32_t msg, ToolParams* pb,
                    int32_t* result);

}  // namespace drawtools

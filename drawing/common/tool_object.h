// What the concentric-circle and grid tools share: both keep two 16-bit settings in toolData
// (high word, low word) and in each of their tool objects (header param1, param2), and edit
// either set in the numeric settings dialog.
#pragma once

#include <cstdint>

#include "host/tool.h"
#include "windows.h"

namespace drawtools {

// Values above this are lowered to it when the dialog closes with OK.
constexpr int16_t kToolObjectSettingMax = 100;

struct ToolObjectKind {
  uint32_t signature;        // the owner signature of the tool's objects
  const char* dialogName;    // the module's settings dialog
  DLGPROC dialogProc;        // the module's LATTICERDLGPROC
  HINSTANCE instance;        // the module
  // The dialog variables and the flag telling the procedure that an object is being edited.
  int16_t* first;
  int16_t* second;
  bool* editing;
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

}  // namespace drawtools

// Tools for the tool loader's tests, loaded while the host runs. Each puts a menu item named
// after itself when it gets TM_INIT, so a test sees which ones were started.
#include <cstdint>

#include "host/services.h"
#include "host/tool.h"
#include "windows.h"

namespace {

void Started(ToolParams* pb, const char* item, uint32_t signature) {
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostInsertMenuItem(item, 1, signature, 0, nullptr);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) { return 1; }

// A paint tool that asks to be started (flagsC bit 2).
DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  if (msg == TM_INIT) Started(pb, "probe paint", LD_FIRST);
}

// An effect tool that does not.
DX_EXPORT void _secondmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  if (msg == TM_INIT) Started(pb, "probe effect", LD_SECOND);
}

// What the separation passes ask of the host: the walk over the layers that measures the
// drawing's ink, and the plate files made by name. docs/host.md, "Separation passes".
#include <string>

#include "bind.h"
#include "dxwin/kernel_hooks.h"
#include "host/document.h"
#include "pipeline.h"
#include "state.h"

namespace hostapp {

using S = Host::State;

void BindSepPasses() {
  // One call per layer with the document's own layer record; the procedure may read the
  // layer's list through its handle. The count is taken first so a procedure that adds a layer
  // does not walk into it.
  Bind<HostForEachObjectEx>([](S& s, int16_t, LayerWalkProc proc, void* data) {
    if (!proc) {
      s.Fail(HostForEachObjectEx.kNumber, "no procedure");
      return;
    }
    const int layers = LayerCount(s);
    for (int i = 0; i < layers && i < LayerCount(s); ++i) {
      auto* entry = reinterpret_cast<LayerRecord*>(LayerEntryBytes(s, i));
      if (entry && proc(entry, data) != 0) return;
    }
  });
  // An empty file by the name. While an export runs the file is held back with the export's
  // own and put in place only when the export succeeds (dxwin/kernel_hooks.h, DeferFilesFor).
  Bind<HostFileCreate>([](S& s, const char* name, int16_t, int32_t, int32_t) -> int16_t {
    if (!name || !*name) return 3;
    int error = 0;
    const HFILE h = dxwin::FileOpen(name, dxwin::FileMode::ReadWrite, true, &error);
    if (h == HFILE_ERROR) return static_cast<int16_t>(error ? error : 5);
    return dxwin::FileClose(h) == 0 ? 0 : 5;
  });
}

}  // namespace hostapp

// What the metafile export's drawing procedures ask of the host (docs/host.md, "Metafiles out").
#include "bind.h"

namespace hostapp {

void BindWmfExportServices() {
  using S = Host::State;
  // The port's device context is ready for GDI whenever a primitive runs: the procedures that
  // draw on it directly have nothing to wait for.
  Bind<HostCall688>([](S&) {});
}

}  // namespace hostapp

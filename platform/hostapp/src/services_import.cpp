// Services the filter bridge calls around mirroring an imported arrowhead. HostFlipObject itself
// mirrors about the object's own bounds in document units, so the view (HV_179 is a window
// rectangle) never changes where a mirrored head lands; 858 has nothing to do here.
#include "bind.h"

namespace hostapp {

using S = Host::State;

void BindImportServices() {
  Bind<HostCall858>([](S&) {});
}

}  // namespace hostapp

// The text capture of the IGES writer: HostBeginTextCapture and HostEndTextCapture bracket the
// drawing of a text object whose runs a tool collects; inside the bracket every run the host hands
// on carries its kind in the WizPtrParms flag byte (host/text.h). docs/host.md, "The text
// capture".
#include <cstdint>

#include "bind.h"

namespace hostapp {

void BindIgesTextServices() {
  using S = Host::State;
  // The arguments (0, 3, -1) name no choice the host offers: every run is flagged the same way.
  // The brackets nest; an end without a begin changes nothing.
  Bind<HostBeginTextCapture>([](S& s, int16_t, int16_t, int32_t) { ++s.textCaptureDepth; });
  Bind<HostEndTextCapture>([](S& s) {
    if (s.textCaptureDepth > 0) --s.textCaptureDepth;
  });
}

}  // namespace hostapp

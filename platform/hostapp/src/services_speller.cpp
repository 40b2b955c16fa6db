// Services the speller needs of the host: the error alert with two codes (HostReportError).
// docs/host.md, "The speller's services".
#include <string>

#include "bind.h"
#include "host/values.h"
#include "user_shim.h"

namespace hostapp {

void BindSpellerServices() {
  using S = Host::State;
#if DX_HAVE_USER
  // The text, then the code and the context on a line of their own, in a message box (OK,
  // exclamation) owned by the main window.
  Bind<HostReportError>([](S& s, const char* text, int16_t code, uint32_t context) {
    std::string message = text ? text : "";
    message += "\n\nError " + std::to_string(code) + " (" + std::to_string(static_cast<int32_t>(context)) + ")";
    bool ok = false;
    HWND owner = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
    MessageBox(owner, message.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  });
#else
  (void)sizeof(S);
#endif
}

}  // namespace hostapp

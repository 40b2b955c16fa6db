// A tool's question dialogs with a name in them (HostNameAlert), the answers of
// HostTestState556..558 (switches tests set) and document coordinates as window coordinates one
// at a time (HostDocToWindowX and Y). docs/host.md, "Name alerts, the 556-558 switches and window
// coordinates".
#include <array>
#include <cstring>
#include <string>

#include "bind.h"
#include "host/values.h"
#include "hostapp/alerts.h"
#include "pipeline.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

struct Switches {
  const Host* host = nullptr;  // the host the answers were set for; another host sees zeros
  std::array<int16_t, 3> answers{};
};
Switches g_switches;

int16_t SwitchAnswer(int service) {
  if (g_switches.host != Host::Current()) return 0;
  return g_switches.answers[static_cast<size_t>(service - 556)];
}

#if DX_HAVE_USER
constexpr int kFirstIcon = 32512, kLastIcon = 32516;

// "^0" in every control's text becomes the name.
BOOL CALLBACK AlertProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* name = reinterpret_cast<const std::string*>(lParam);
      for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // An icon static that found no icon of its number in the module shows the system icon
        // its id names (the question and exclamation icons are the system's, not the tool's).
        const int id = GetDlgCtrlID(c);
        if ((GetWindowLong(c, GWL_STYLE) & 0x1F) == SS_ICON && id >= kFirstIcon && id <= kLastIcon &&
            !SendMessage(c, STM_GETICON, 0, 0)) {
          SendMessage(c, STM_SETICON, static_cast<WPARAM>(LoadIcon(0, MAKEINTRESOURCE(id))), 0);
          continue;
        }
        char text[512] = {};
        GetWindowText(c, text, sizeof text);
        std::string t = text;
        bool changed = false;
        for (size_t at = t.find("^0"); at != std::string::npos; at = t.find("^0", at + name->size())) {
          t.replace(at, 2, *name);
          changed = true;
        }
        if (changed) SetWindowText(c, t.c_str());
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (HIWORD(lParam) == BN_CLICKED || LOWORD(lParam) == 0) {
        EndDialog(dialog, static_cast<int>(LOWORD(wParam)));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
#endif

}  // namespace

void SetTestStateAnswer(Host& host, int service, int16_t answer) {
  if (service < 556 || service > 558) return;
  if (g_switches.host != &host) g_switches = Switches{&host, {}};
  g_switches.answers[static_cast<size_t>(service - 556)] = answer;
}

void BindAlerts() {
  Bind<HostTestState556>([](S&) -> int16_t { return SwitchAnswer(556); });
  Bind<HostTestState557>([](S&) -> int16_t { return SwitchAnswer(557); });
  Bind<HostTestState558>([](S&) -> int16_t { return SwitchAnswer(558); });
  // One coordinate of HostDocToWindowPoint's mapping: the port in force (the view, or a DC
  // drawing bracket with its own origin).
  Bind<HostDocToWindowX>([](S&, Fixed h) -> int16_t {
    return static_cast<int16_t>(DocToWindow(PortView(ThePipeline()->port), LongPt{0, h}).x);
  });
  Bind<HostDocToWindowY>([](S&, Fixed v) -> int16_t {
    return static_cast<int16_t>(DocToWindow(PortView(ThePipeline()->port), LongPt{v, 0}).y);
  });
#if DX_HAVE_USER
  // Dialog `dialog` of the module, owned by the tools' dialog owner, with "^0" replaced by the
  // name (a counted string; none: replaced by nothing). The answer is the id of the button that
  // closed it, except that Cancel (2), Escape and a dialog that could not be shown answer 0.
  Bind<HostNameAlert>([](S& s, int16_t dialog, int16_t, HostWinHandle module, const uint8_t* name) -> int16_t {
    std::string text = name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
    bool known = false;
    HWND owner = static_cast<HWND>(ReadValue(s, HV_DIALOG_OWNER, &known));
    const int answer = DialogBoxParam(static_cast<HINSTANCE>(module), MAKEINTRESOURCE(dialog), owner, &AlertProc,
                                      reinterpret_cast<LPARAM>(&text));
    if (answer < 0) {
      s.Fail(HostNameAlert.kNumber, "no dialog " + std::to_string(dialog) + " in the module");
      return 0;
    }
    return answer == IDCANCEL ? 0 : static_cast<int16_t>(answer);
  });
#endif
}

}  // namespace hostapp

// Number text, the dash table by index, record comparison, the error report and the DOS clock:
// what the IGES exporter asks of the host, kept in one file of its own. docs/host.md, "Number
// text, the dash table by index, the error report and the DOS clock".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bind.h"
#include "host/dash.h"
#include "host/values.h"
#include "hostapp/clock.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

// The host's standard messages, named by number where a tool passes a number for its text.
[[maybe_unused]] std::string StandardMessage(const char* text) {
  uintptr_t number = reinterpret_cast<uintptr_t>(text);
  if (number >= 0x10000) return text;
  switch (number) {
    case 0: return "";
    case 1: return "There is not enough memory to complete the operation.";
    default: return "The operation could not be completed (message " + std::to_string(number) + ").";
  }
}

// The host's decimal character (HV_DECIMAL_POINT); a zero byte reads as '.'.
char DecimalPoint(S& s) {
  bool ok = false;
  char c = static_cast<char>(ReadValue(s, HV_DECIMAL_POINT, &ok));
  return ok && c ? c : '.';
}

// Text into a counted string (length byte first, at most 255 characters).
void PutCounted(uint8_t* out, const std::string& text) {
  size_t n = text.size() < 255 ? text.size() : 255;
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, text.data(), n);
}

const DashTable* TheDashTable(S& s) {
  bool ok = false;
  return reinterpret_cast<const DashTable*>(static_cast<intptr_t>(ReadValue(s, HV_172, &ok)));
}

#if DX_HAVE_USER
HWND TheMainWindow(S& s) {
  bool ok = false;
  return static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
}
#endif

// The DOS clock starts at 1 January 2026, 00:00:00, and runs with the virtual clock, so a file
// that carries a time stamp is the same file every time a script writes it.
constexpr int kEpochYear = 2026;

struct FixedClock {
  const Host* host = nullptr;  // the host it was set for; another host's clock runs
  uint16_t date = 0, time = 0;
};
FixedClock g_clock;

std::string FixedText(Fixed value, int32_t scale, char point) {
  int decimals = 0;
  for (int32_t s = scale; s >= 10 && decimals < 4; s /= 10) ++decimals;
  int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // value / 65536 rounded to `decimals` places, halves away from zero, exactly.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  int64_t scaled = (magnitude * unit * 2 + 65536) / (2 * 65536);
  std::string digits = std::to_string(scaled % unit + unit).substr(1);  // leading zeros kept
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  std::string text = (value < 0 && scaled != 0 ? "-" : "") + std::to_string(scaled / unit);
  if (!digits.empty()) text += point + digits;
  return text;
}

}  // namespace

void SetDosClock(Host& host, uint16_t date, uint16_t time) { g_clock = FixedClock{&host, date, time}; }

void StartIgesServices(S& s) { WriteValue(s, HV_DECIMAL_POINT, '.'); }

void BindIgesServices() {
  // The value with at most four decimals (as many as `scale`'s zeros), trailing zeros and a lone
  // decimal character dropped: 1.5 is "1.5", 2 is "2", -0.00001 is "0".
  Bind<HostFixedToPText>([](S& s, Fixed value, uint8_t* text, int32_t scale) {
    if (!text) {
      s.Fail(HostFixedToPText.kNumber, "null text");
      return;
    }
    PutCounted(text, FixedText(value, scale, DecimalPoint(s)));
  });
  Bind<HostLongToText>([](S& s, int32_t value, uint8_t* text) {
    if (!text) {
      s.Fail(HostLongToText.kNumber, "null text");
      return;
    }
    PutCounted(text, std::to_string(value));
  });
  // The document's dash table by 1-based index.
  Bind<HostGetTableCount>([](S& s) -> int16_t { return TheDashTable(s) ? kDashTableSize : 0; });
  Bind<HostGetTableEntry>([](S& s, int16_t index, DashRecord* out) -> int16_t {
    const DashTable* t = TheDashTable(s);
    if (!t || index < 1 || index > kDashTableSize || !out) return 0;
    std::memcpy(out, &t->dashes[index - 1], sizeof *out);
    return 1;
  });
  Bind<HostCall814>([](S& s, const DashRecord* dash) -> int16_t {
    const DashTable* t = TheDashTable(s);
    if (!t || !dash) return 0;
    for (int i = 0; i < kDashTableSize; ++i) {
      if (SameDash(t->dashes[i], *dash)) return static_cast<int16_t>(i + 1);
    }
    return 0;
  });
  Bind<HostCompareRecord>([](S& s, const DashRecord* a, const DashRecord* b) -> int16_t {
    if (!a || !b) return 0;
    return SameDash(*a, *b) ? 1 : 0;
  });
  Bind<HostGetDosDateTime>([](S& s, uint16_t* date, uint16_t* time) {
    if (g_clock.host == Host::Current() && g_clock.date != 0) {
      if (date) *date = g_clock.date;
      if (time) *time = g_clock.time;
      return;
    }
    uint32_t seconds = 0;
#if DX_HAVE_USER
    seconds = static_cast<uint32_t>(GetCurrentTime() / 1000);
#endif
    // Days beyond the epoch are counted in 28-day months: the clock of a script never runs
    // that long, and the packed fields stay valid.
    uint32_t days = seconds / 86400, rest = seconds % 86400;
    uint32_t year = kEpochYear + days / 336, month = 1 + (days % 336) / 28, day = 1 + days % 28;
    if (date) *date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    if (time) *time = static_cast<uint16_t>(((rest / 3600) << 11) | (((rest / 60) % 60) << 5) | ((rest % 60) / 2));
  });
#if DX_HAVE_USER
  // The text, then the code and the context on a line of their own, in a message box (OK,
  // exclamation) owned by the main window.
  // A text value below 0x10000 is no address: it names one of the host's standard messages.
  Bind<HostReportError>([](S& s, const char* text, int32_t code, int32_t context) {
    std::string message = StandardMessage(text);
    message += "\n\nError " + std::to_string(code) + " (" + std::to_string(context) + ")";
    MessageBox(TheMainWindow(s), message.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  });
#endif
}

}  // namespace hostapp

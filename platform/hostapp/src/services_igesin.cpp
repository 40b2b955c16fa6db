// The text of a real number as an extended real: what the IGES reader asks of the host, in a file
// of its own. docs/host.md, "The text of a real".
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bind.h"

namespace hostapp {
namespace {

using S = Host::State;

// A real as data files write it: blanks, a sign, digits with at most one decimal point, an
// exponent after E or D (either case) with its own sign, blanks. Empty text is 0. Anything else
// is refused (false) and gives 0.
bool ParseReal(const uint8_t* text, size_t n, long double* out) {
  *out = 0;
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  if (i == n) return true;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long double mantissa = 0;
  int scale = 0, digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    uint8_t c = text[i];
    if (c >= '0' && c <= '9') {
      // Digits past the 30th change nothing an 80-bit real can hold; they still count as places.
      if (digits < 30) {
        mantissa = mantissa * 10 + (c - '0');
        if (mantissa != 0) ++digits;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i < n) {
    uint8_t e = text[i];
    if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
    ++i;
    bool eNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) eNegative = text[i++] == '-';
    if (i == n) return false;
    int exponent = 0;
    for (; i < n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    scale += eNegative ? -exponent : exponent;
  }
  long double v = mantissa * std::pow(10.0L, static_cast<long double>(scale));
  if (!std::isfinite(v)) return false;
  *out = negative ? -v : v;
  return true;
}

}  // namespace

void BindIgesReaderServices() {
  // (counted text, &real): 0 with the value, or -1 for text that is no real (the value 0).
  Bind<HostCall677>([](S& s, const uint8_t* counted, long double* out) -> int16_t {
    if (!counted || !out) {
      s.Fail(HostCall677.kNumber, "null text or result");
      return -1;
    }
    long double v = 0;
    bool ok = ParseReal(counted + 1, counted[0], &v);
    std::memcpy(out, &v, sizeof v);
    return ok ? 0 : -1;
  });
}

}  // namespace hostapp

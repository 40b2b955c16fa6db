// The 16-bit handle space shared by USER and GDI objects.
#include <dlfcn.h>

#include <array>
#include <cstring>

#include "gdi_internal.h"

namespace dxwin::detail {
namespace {

// Handle 0 is "none"; handles from 0xFFF0 up are left for the HWND_* constants.
constexpr unsigned kFirst = 0x0010;
constexpr unsigned kLast = 0xFFEF;

struct Table {
  std::array<HKind, 0x10000> kinds{};
  unsigned next = kFirst;
};

Table& table() {
  static Table& t = *new Table;  // never destroyed (see dc.cpp)
  return t;
}

}  // namespace

HANDLE AllocHandle(HKind kind) {
  Table& t = table();
  // Walk forward from the last handle issued so a freed handle is not reused at once.
  for (unsigned tries = 0; tries <= kLast - kFirst; ++tries) {
    unsigned h = t.next;
    t.next = (h >= kLast) ? kFirst : h + 1;
    if (t.kinds[h] == HKind::Free) {
      t.kinds[h] = kind;
      return HANDLE(h);
    }
  }
  return 0;  // every handle is in use
}

void FreeHandle(HANDLE h) {
  if (h == 0) return;
  table().kinds[h] = HKind::Free;
}

HKind KindOf(HANDLE h) { return table().kinds[h]; }

std::string CreatorOf(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash ? slash + 1 : info.dli_fname;
}

}  // namespace dxwin::detail

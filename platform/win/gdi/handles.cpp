// The 16-bit handle space shared by USER and GDI objects.
#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <unordered_map>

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

namespace {

// How many objects the dynamic linker has loaded and unloaded so far: while these stay, every
// address belongs to the object it belonged to.
std::pair<unsigned long long, unsigned long long> LinkGeneration() {
  std::pair<unsigned long long, unsigned long long> g{0, 0};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t size, void* data) {
        auto* out = static_cast<std::pair<unsigned long long, unsigned long long>*>(data);
        if (size >= offsetof(struct dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
          *out = {info->dlpi_adds, info->dlpi_subs};
        return 1;  // the counters are the same in every entry
      },
      &g);
  return g;
}

}  // namespace

// Every pen and brush asks for its creator, mostly from a handful of call sites: the answers are
// kept by address until a library is loaded or unloaded.
std::string CreatorOf(const void* address) {
  if (address == nullptr) return "?";
  static auto& known = *new std::unordered_map<const void*, std::string>;
  static std::pair<unsigned long long, unsigned long long> generation{~0ull, ~0ull};
  auto now = LinkGeneration();
  if (now != generation || known.size() > 4096) {
    known.clear();
    generation = now;
  }
  auto it = known.find(address);
  if (it != known.end()) return it->second;
  Dl_info info;
  std::string name = "?";
  if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
    const char* slash = std::strrchr(info.dli_fname, '/');
    name = slash ? slash + 1 : info.dli_fname;
  }
  known.emplace(address, name);
  return name;
}

}  // namespace dxwin::detail

// The two-tool probe: two entries with separate state, as the polygon and star module has.
#include <cstdint>

#include "windows.h"

namespace {

int32_t g_callsA = 0;
int32_t g_callsB = 0;
constexpr int32_t kProbeCallCount = 1000;  // reply: calls of this entry so far

}  // namespace

DX_EXPORT void _ngonmain(int32_t msg, void* pb, int32_t* result) {
  *result = 0;
  ++g_callsA;
  if (msg == kProbeCallCount) *result = g_callsA;
}

DX_EXPORT void _starmain(int32_t msg, void* pb, int32_t* result) {
  *result = 0;
  ++g_callsB;
  if (msg == kProbeCallCount) *result = g_callsB;
}

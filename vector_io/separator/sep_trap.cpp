// Trapping while a pass runs: an object marked "Spread" is drawn again with its outline widened
// by twice the trap width, one marked "Choke" with its outline narrowed, and every other object
// kind the object table routes through the wrapped slots is bracketed by the procedure set's
// trap state ("1 tr" spread, "2 tr" choke, "0 tr" after).
#include <cstring>
#include <utility>

#include "host/object.h"
#include "host/port.h"
#include "host/values.h"
#include "sep_job.h"

namespace sep {
namespace {

HostProc* g_defaults = nullptr;  // the object table in force before ours (slot 0 of the capture)
bool g_installed = false;
Fixed g_trapWidth = 0;

uint16_t TrapFlags(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return 0;
  const uint16_t flags = h->flags;
  return flags & (OBJ_FLAG_SPREAD | OBJ_FLAG_CHOKE);
}

void DrawDefault(int slot, int16_t mode, int16_t object) {
  if (g_defaults && g_defaults[slot]) reinterpret_cast<ObjectProc>(g_defaults[slot])(mode, object);
}

template <int Slot>
void TrapWrapProc(int16_t mode, int16_t object) {
  const uint16_t flags = TrapFlags(object);
  if (!flags || !(mode & 3) || !TheJob().postScript) return DrawDefault(Slot, mode, object);
  FetchTables();
  Line(flags & OBJ_FLAG_SPREAD ? "1 tr" : "2 tr");
  DrawDefault(Slot, mode, object);
  Line("0 tr");
}

Fixed PortFixed(size_t offset) {
  Fixed v = 0;
  if (TheJob().port) std::memcpy(&v, TheJob().port + offset, sizeof v);
  return v;
}

void SetPenSize(Fixed w, Fixed h) {
  HostProc* draw = TheJob().drawProcs;
  if (draw) DrawProc<DP_SET_PEN_SIZE>(draw)(w, h);
}

void TrapObjectProc(int16_t mode, int16_t object) {
  const uint16_t flags = TrapFlags(object);
  if (!flags) return DrawDefault(2, mode, object);
  FetchTables();
  const Fixed t = g_trapWidth;
  // The pen in force: SetPenSize keeps it at +6 and +14 in this host, which the PostScript
  // driver strokes with (+2 and +10 stay the port's line width, which nothing here sets).
  const Fixed w = PortFixed(offsetof(PortRecord, penWidth)), h = PortFixed(offsetof(PortRecord, penHeight));
  const int16_t saved = HostTestState660();
  if (flags & OBJ_FLAG_SPREAD) {
    DrawDefault(2, mode, object);
    HostSetState659(1);
    SetPenSize(w + 2 * t, h + 2 * t);
    DrawDefault(2, mode, object);
  } else {
    if (2 * t < w) {
      SetPenSize(w - 2 * t, h - 2 * t);
      DrawDefault(2, mode, object);
      HostSetState659(1);
    }
    DrawDefault(2, mode, object);
  }
  HostSetState659(saved);
}

template <int... Slots>
void PutWraps(HostProc* table, std::integer_sequence<int, Slots...>) {
  ((table[Slots] = reinterpret_cast<HostProc>(&TrapWrapProc<Slots>)), ...);
}

}  // namespace

void InstallTrapping() {
  if (g_installed) return;
  const std::optional<SeparationSettings> s = JobSettings();
  if (!s) return;
  HostProc* table = HostGetObjectDrawProcs();
  if (!table) return;
  g_installed = true;
  g_defaults = reinterpret_cast<HostProc*>(table[0]);
  table[2] = reinterpret_cast<HostProc>(&TrapObjectProc);
  PutWraps(table, std::integer_sequence<int, 1, 3, 4, 5, 6, 7, 8, 9, 13>{});
  g_trapWidth = s->trapWidth;
}

void RemoveTrapping() {
  if (!g_installed) return;
  HostRestoreObjectDrawProcs();
  g_installed = false;
  g_defaults = nullptr;
}

}  // namespace sep

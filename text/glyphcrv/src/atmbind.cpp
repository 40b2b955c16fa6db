// The outline font engine binding: fonts that are not TrueType can still be converted while the
// engine runs. The engine is an outside module found by name when the tool loads; nothing of it
// is linked. It hands a character's outline over as move, line, curve and close steps through
// four callbacks, which feed the engine's segment sink (engine.cpp places the points).
#include "glyphcrv.h"

namespace glyphcrv {
namespace {

#pragma pack(push, 1)
// Packed to 8 bytes because the callbacks cast the engine's raw point pointers straight to this
// type; the coordinates are 16.16.
struct AtmPoint {
  Fixed x;
  Fixed y;
};
struct AtmMatrix {
  Fixed a, b, c, d, tx, ty;
};
#pragma pack(pop)
static_assert(sizeof(AtmPoint) == 8 && sizeof(AtmMatrix) == 24);

using IsUpProc = int16_t (*)();
using FontAvailableProc = int16_t (*)(const char* face, int16_t weight, uint8_t italic, uint8_t underline,
                                      uint8_t strikeout, int16_t* exact);
using GetOutlineProc = int16_t (*)(HDC dc, uint16_t character, const AtmMatrix* matrix, FARPROC moveTo,
                                   FARPROC lineTo, FARPROC curveTo, FARPROC closePath, void* context);

// The bound flag is kept apart from the procedure pointers, so an engine that lacks an export can
// be told from no engine at all. The current point lives here because the callbacks get a null
// context.
struct Binding {
  int16_t bound = 0;
  FontAvailableProc fontAvailable = nullptr;
  GetOutlineProc getOutline = nullptr;
  AtmPoint current{};
};
Binding b;

}  // namespace

// Clears the old binding first, so each return of 0 leaves no stale pointers behind.
int16_t BindAtm() {
  b = Binding{};
  HMODULE engine = 0;
  // GetModuleHandle finds only modules already loaded and takes no reference, so the pointers hold
  // only while the engine stays loaded.
  for (const char* name : {"ATM", "ATM32", "ATM16"}) {
    engine = GetModuleHandle(name);
    if (engine) break;
  }
  if (!engine) return 0;
  auto isUp = reinterpret_cast<IsUpProc>(GetProcAddress(engine, "ATMIsUp"));
  // An engine without this export counts as running; only an explicit 0 refuses it.
  if (isUp && isUp() == 0) return 0;
  b.bound = 1;
  b.fontAvailable = reinterpret_cast<FontAvailableProc>(GetProcAddress(engine, "ATMFontAvailable"));
  b.getOutline = reinterpret_cast<GetOutlineProc>(GetProcAddress(engine, "ATMGetOutline"));
  return 1;
}

void ForgetAtm() { b = Binding{}; }

int16_t AtmFontAvailable(const char* face, int16_t weight, uint8_t italic, uint8_t underline, uint8_t strikeout,
                         int16_t* exact) {
  if (!b.fontAvailable) return 0;
  return b.fontAvailable(face, weight, italic, underline, strikeout, exact);
}

int16_t AtmGetOutline(uint16_t character) {
  // -5 means the engine is bound but has no outline export, -6 that nothing is bound.
  if (!b.getOutline) return b.bound ? -5 : -6;
  if (!g.port) return -5;
  FARPROC moveTo = MakeProcInstance(reinterpret_cast<FARPROC>(&GLYPHCRVMOVETO), g.instance);
  FARPROC lineTo = MakeProcInstance(reinterpret_cast<FARPROC>(&GLYPHCRVLINETO), g.instance);
  FARPROC curveTo = MakeProcInstance(reinterpret_cast<FARPROC>(&GLYPHCRVCURVETO), g.instance);
  FARPROC closePath = MakeProcInstance(reinterpret_cast<FARPROC>(&GLYPHCRVCLOSEPATH), g.instance);
  constexpr Fixed kOne = 0x10000;
  // Identity in 16.16 with d negated, which asks for (3, 2) as (3, -2).
  AtmMatrix m{kOne, 0, 0, -kOne, 0, 0};
  b.current = AtmPoint{};
  // The thunks are freed right after this call, so the callbacks may run only during it.
  b.getOutline(g.port->dc, character, &m, moveTo, lineTo, curveTo, closePath, nullptr);
  FreeProcInstance(moveTo);
  FreeProcInstance(lineTo);
  FreeProcInstance(curveTo);
  FreeProcInstance(closePath);
  return 0;
}

}  // namespace glyphcrv

using glyphcrv::b;

DX_EXPORT BOOL GLYPHCRVMOVETO(void* point, void* context) {
  if (point) b.current = *static_cast<const glyphcrv::AtmPoint*>(point);
  return 1;
}

// A line goes to the sink as a cubic with its controls at the thirds: from (1, 2) to (4, 2) they
// are (2, 2) and (3, 2).
DX_EXPORT BOOL GLYPHCRVLINETO(void* point, void* context) {
  if (!point) return 1;
  auto p = *static_cast<const glyphcrv::AtmPoint*>(point);
  LongPt out[4];
  HostLineToBezier(b.current.x, b.current.y, p.x, p.y, out);
  glyphcrv::AddCubicSegment(out[0].h, out[0].v, out[1].h, out[1].v, out[2].h, out[2].v, out[3].h, out[3].v);
  b.current = p;
  return 1;
}

DX_EXPORT BOOL GLYPHCRVCURVETO(void* p1, void* p2, void* p3, void* context) {
  if (!p1 || !p2 || !p3) return 1;
  auto a = *static_cast<const glyphcrv::AtmPoint*>(p1);
  auto c = *static_cast<const glyphcrv::AtmPoint*>(p2);
  auto d = *static_cast<const glyphcrv::AtmPoint*>(p3);
  glyphcrv::AddCubicSegment(b.current.x, b.current.y, a.x, a.y, c.x, c.y, d.x, d.y);
  // The end point becomes the start of the next step, which carries no start of its own.
  b.current = d;
  return 1;
}

// Closing comes first, since it works on the collected points that ending the contour moves to the
// character's list.
DX_EXPORT BOOL GLYPHCRVCLOSEPATH(void* context) {
  glyphcrv::CloseContour();
  glyphcrv::EndContour();
  return 1;
}

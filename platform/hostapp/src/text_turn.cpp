// Turned text: a text object keeps its frame level and its turn in its header's rotation word
// (+58, whole degrees counter-clockwise) with the word at +60 set while the turn applies. The
// host's drawing turns the laid-out runs about the frame's top-left corner; a turn about any
// other point moves the frame so that its top-left corner lands where that turn takes it.
#include <cmath>

#include "text_model.h"

namespace hostapp::text {

int TextTurn(const ObjectHeader& h) {
  if (h.kind != OBJ_TEXT || h.host60 == 0) return 0;
  return ((static_cast<int16_t>(h.host58) % 360) + 360) % 360;
}

LongPt TurnedPoint(LongPt p, LongPt about, int degrees) {
  const long double a = degrees * M_PIl / 180.0L;
  const long double dv = static_cast<long double>(p.v) - about.v, dh = static_cast<long double>(p.h) - about.h;
  // Counter-clockwise on the screen, where v grows downward.
  const long double h = about.h + dh * std::cos(a) + dv * std::sin(a);
  const long double v = about.v - dh * std::sin(a) + dv * std::cos(a);
  auto fix = [](long double x) { return static_cast<Fixed>(std::clamp<long double>(std::round(x), INT32_MIN, INT32_MAX)); };
  return LongPt{fix(v), fix(h)};
}

void TurnText(Host::State& s, int16_t object, long double cv, long double ch, int degrees) {
  HostObject* o = FindObject(s, object);
  if (!o || o->header->kind != OBJ_TEXT) return;
  const LongRect b = GetBounds(s, object);
  auto fix = [](long double x) { return static_cast<Fixed>(std::clamp<long double>(std::round(x), INT32_MIN, INT32_MAX)); };
  const LongPt corner = TurnedPoint(LongPt{b.top, b.left}, LongPt{fix(cv), fix(ch)}, degrees);
  const int64_t dv = int64_t{corner.v} - b.top, dh = int64_t{corner.h} - b.left;
  auto sat = [](int64_t x) { return static_cast<Fixed>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
  SetBounds(s, object, LongRect{sat(b.top + dv), sat(b.left + dh), sat(b.bottom + dv), sat(b.right + dh)});
  o = FindObject(s, object);
  const int turn = ((TextTurn(*o->header) + degrees) % 360 + 360) % 360;
  o->header->host58 = static_cast<uint16_t>(turn);
  o->header->host60 = turn != 0 ? 1 : 0;
}

}  // namespace hostapp::text

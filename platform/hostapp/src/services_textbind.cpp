// What the text binding tool (`CvTe`, docs/pathtype.md) asks of the host beyond the layout: the
// host's version record, batches, number text read into a Fixed, rectangle offsets, the turn and
// the other transforms of an attached path, font renumbering, and the text of a bound object
// taking back its place. docs/host.md, "Binding text to paths".
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "bind.h"
#include "docrec.h"
#include "host/values.h"

namespace hostapp {
namespace {

using S = Host::State;

// The version record: the host's version word at byte 0 (4.00), the interface word at byte 19.
constexpr int kVersionRecordKey = -2620;  // a private slot of the value store, no selector
constexpr size_t kVersionRecordSize = 32;
constexpr int16_t kHostVersion = 400;

Fixed Saturate(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A counted number text ("12", "-3.5", with the host's decimal character) as a Fixed, held within
// +-32767.99998; false when the text is not a number.
bool ReadNumberText(S& s, const uint8_t* counted, Fixed* out) {
  bool ok = false;
  const char point = static_cast<char>(ReadValue(s, HV_DECIMAL_POINT, &ok));
  std::string t(reinterpret_cast<const char*>(counted + 1), counted[0]);
  size_t i = 0;
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  long double v = 0;
  int digits = 0;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++digits) v = v * 10 + (t[i] - '0');
  if (i < t.size() && (t[i] == (ok && point ? point : '.'))) {
    long double scale = 0.1L;
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++digits, scale /= 10) v += (t[i] - '0') * scale;
  }
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  if (digits == 0 || i != t.size()) return false;
  v = std::min<long double>(v * 65536.0L, INT32_MAX);
  *out = static_cast<Fixed>(std::lround(negative ? -v : v));
  return true;
}

// The text a bound object (or a group) carries at +38 takes the carrier's number and place; the
// carrier's own content and what else it carries (the path copy) go.
void TextTakesBackItsPlace(S& s, int16_t carrier) {
  HostObject* o = carrier > 2 ? FindObject(s, carrier) : nullptr;
  if (!o || (o->header->kind != OBJ_TOOL && o->header->kind != OBJ_GROUP)) return;
  const int16_t text = o->header->attachedObject;
  HostObject* t = text > 2 && text != carrier ? FindObject(s, text) : nullptr;
  if (!t || t->header->kind != OBJ_TEXT || t->header->attachedTo != carrier) return;
  o->header->attachedObject = 0;
  t->header->attachedTo = 0;
  const intptr_t args[2] = {text, carrier};
  Dispatch(HostReplaceObject.kNumber, args, 2);
  DisposeObject(s, text);
}

}  // namespace

void BindTextBindServices() {
  Bind<HostGetVersionInfo>([](S& s) -> const void* {
    std::vector<uint8_t>& record = s.values[kVersionRecordKey];
    if (record.size() < kVersionRecordSize) {
      record.assign(kVersionRecordSize, 0);
      doc::Put<int16_t>(record.data(), 0, kHostVersion);
      doc::Put<int16_t>(record.data(), 19, 1);
    }
    return record.data();
  });
  // A batch of changes: this host repaints after each command whatever happened in it, so a
  // batch keeps nothing.
  Bind<HostBeginBatch>([](S&) {});
  Bind<HostEndBatch>([](S&) {});
  Bind<HostOffsetLongRect>([](S& s, LongRect* rect, Fixed dh, Fixed dv) {
    if (!rect) return s.Fail(HostOffsetLongRect.kNumber, "null rectangle");
    *rect = LongRect{Saturate(int64_t{rect->top} + dv), Saturate(int64_t{rect->left} + dh), Saturate(int64_t{rect->bottom} + dv),
                     Saturate(int64_t{rect->right} + dh)};
  });
  // 0 with the value read; -1 (the value kept) when the text is no number.
  Bind<HostBufferOp11>([](S& s, const uint8_t* counted, Fixed* value) -> int16_t {
    if (!counted || !value) {
      s.Fail(HostBufferOp11.kNumber, "null text or value");
      return -1;
    }
    return ReadNumberText(s, counted, value) ? 0 : -1;
  });
  // The object turned by `degrees` about the middle of the rectangle of the host's turn (HV_334,
  // the turned object's bounds), or about its own middle when no turn is under way.
  Bind<HostCall820>([](S& s, int16_t object, int16_t degrees) {
    if (!FindObject(s, object)) return;
    LongRect about{};
    if (const uint8_t* r = ValueStorage(s, HV_334)) std::memcpy(&about, r, sizeof about);
    if (about.top == about.bottom && about.left == about.right) about = GetBounds(s, object);
    const intptr_t args[3] = {object, degrees, reinterpret_cast<intptr_t>(&about)};
    Dispatch(HostRotateObject.kNumber, args, 3);
  });
  // The host's transforms other than turns and mirrors: this host has none, so the object's
  // bounds are only brought to its points.
  Bind<HostCall823>([](S& s, int16_t object, int16_t) {
    if (FindObject(s, object)) BoundsFromData(s, object);
  });
  // A renumbered font: `b` for font `a`, any other font as it is.
  Bind<HostCall923>([](S&, int16_t font, int16_t a, int16_t b) -> int16_t { return font == a ? b : font; });
  // For an object whose word +58 is nonzero and +60 is 0 (a copy with a pending turn) the turn
  // is applied: this host keeps no pending turns, so that changes nothing. For a bound object
  // or group carrying its text at +38 the text takes back its place; object 1 does so for every
  // selected object.
  Bind<HostObjectOp75>([](S& s, int16_t object) {
    if (object == kSelectionObject) {
      for (int16_t m : ListMembers(s, kSelectionObject)) TextTakesBackItsPlace(s, m);
    } else {
      TextTakesBackItsPlace(s, object);
    }
  });
}

}  // namespace hostapp

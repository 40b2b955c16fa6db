// Text of an import: the text tokens as host text objects.
//
// Inside text groups the filter gives the settings (font, size, style, spacing, alignment) and
// then the characters of one text. The first characters make the text object and open it for
// editing; every run of characters is inserted with the settings in force; the next end group
// stores the text, gives the object its bounds from the laid-out text and turns it as the file
// had it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "host/document.h"
#include "host/object.h"
#include "host/text.h"
#include "host/values.h"
#include "receiver.h"

namespace fltrhost {
namespace {

constexpr size_t kMaxFontName = 30;  // the longest name looked up whole
constexpr uint32_t kInsertMask = 0x0010008F;  // font, style, size, colour, 0x80, kerning
constexpr Fixed kFixedOne = 0x10000;
constexpr double kPi = 3.14159265358979323846;

// The characters of a string token (263, 347): the variable form's bytes, or the block form's
// leading word count, never more than the bytes hold.
const char* CharactersOf(const TokenReceiver& r, const void* payload, uint32_t avail, uint32_t* count) {
  *count = 0;
  if (!payload) return nullptr;
  if (r.varBytes) {
    *count = avail;
    return static_cast<const char*>(payload);
  }
  if (r.valueForm || avail < 2) return nullptr;
  *count = std::min<uint32_t>(Read16(payload), avail - 2);
  return static_cast<const char*>(payload) + 2;
}

int16_t Word16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The whole points of a 16.16 size: add a half and take the integer part.
int64_t RoundFixed(int64_t v) { return (v + 0x8000) >> 16; }

// The integer part of a 16.16 value, as its high word reads.
int32_t IntegerPart(Fixed v) { return static_cast<int32_t>(v) >> 16; }

// 263: the font the name gives, looked up by its first 30 characters.
void FontName(TokenReceiver& r, const void* payload, uint32_t avail) {
  uint32_t n = 0;
  const char* chars = CharactersOf(r, payload, avail, &n);
  if (!chars) return;
  const std::string name = FontKey(chars, n);
  uint8_t counted[256] = {};
  HostCToPString(name.c_str(), counted);
  int16_t font = r.text.font;
  HostGetFontNumber(counted, &font);
  r.text.font = font;
}

// 294: the size, scaled by the transform in force at its own depth or an enclosing one (a
// transform whose group has ended no longer scales anything).
void FontSize(TokenReceiver& r, Fixed size) {
  TextState& t = r.text;
  const int64_t unscaled = RoundFixed(size);
  t.unscaledSize = Word16(unscaled);
  int64_t g = unscaled;
  if (!r.transforms.empty()) {
    const QxmTransform& m = r.transforms.back().transform;
    int64_t scaled = size;
    if (m.kind == 1) scaled = HostFixedMultiply(size, m.d);
    if (m.kind == 2) scaled = static_cast<int64_t>(size) + m.b;
    g = RoundFixed(scaled);
    // A move that mirrors, and a DRW text turned without being stretched, keep their size.
    if (m.kind == 2 && m.a < 0) g = unscaled;
    if (r.drwSource && m.kind == 1 && m.b != 0 && m.c != 0 && std::abs(int64_t{m.b}) == std::abs(int64_t{m.c})) {
      g = unscaled;
    }
    if (m.kind == 1 && IntegerPart(m.a) == -1 && IntegerPart(m.d) == -1) {
      t.fontSize = Word16(std::abs(g));
      return;
    }
  }
  if (g >= 1) t.fontSize = Word16(g);
}

int16_t Alignment(uint16_t value) {
  switch (value) {
    case 0:
      return TEXT_JUSTIFY_LEFT;
    case 1:
      return TEXT_JUSTIFY_RIGHT;
    case 2:
      return TEXT_JUSTIFY_CENTER;
    case 3:
    case 4:
      return TEXT_JUSTIFY_FULL;
    default:
      return static_cast<int16_t>(value);
  }
}

// The document record's handle variable need not be aligned: read through a copy.
HostHandle HandleAt(const HostHandle* var) {
  HostHandle h;
  std::memcpy(&h, var, sizeof h);
  return h;
}

HostHandle* EditHandleVar() {
  auto* d = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  return d ? reinterpret_cast<HostHandle*>(d + doc::kTextEdit) : nullptr;
}

// The first characters of a text group: the object, open for editing. False when it could not
// be made (the group's characters are then dropped).
bool OpenText(TokenReceiver& r) {
  TextState& t = r.text;
  t.open = true;
  const Placement place = PlacementOf(r);
  // The base line's direction: the transformed x axis, without the origin.
  int32_t x0 = 0, y0 = 0, x1 = 10 * kFixedOne, y1 = 0;
  ApplyTransform(place.t, &x0, &y0);
  ApplyTransform(place.t, &x1, &y1);
  const double theta = SegmentAngle(x0 / 65536.0, y0 / 65536.0, x1 / 65536.0, y1 / 65536.0);
  t.angle = static_cast<Fixed>(std::lround(theta * 65536.0));
  if (t.haveBounds) {
    t.origin = LongPt{t.bounds.y1, t.bounds.x1};
  } else {
    int32_t x = kFixedOne, y = kFixedOne;
    place(&x, &y);
    t.origin = LongPt{y, x};
  }
  const LongRect start{t.origin.v, t.origin.h, t.origin.v, t.origin.h};
  t.object = HostNewObject();
  if (t.object <= 0) {
    // The text is left out (the user is told how many shapes were); a document that can
    // number no more objects stops the import.
    t.failed = true;
    LeaveOut(r);
    if (HostMemError() == kHostDocumentFull) r.stop = StopReason::DocumentFull;
    return false;
  }
  r.made.push_back(t.object);
  HostSetObjectKind(OBJ_TEXT, t.object);
  HostSetObjectBounds(&start, t.object);
  if (ObjectHeader* h = HostGetObjectHeader(t.object)) {
    h->fillPattern = 0;
    h->param2 = 1;  // a caption: its width follows its lines
  }
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 1);
  if (HostEditTextObject(t.object) == -1) {
    // An empty text that cannot take its characters is no part of the drawing.
    t.failed = true;
    LeaveOut(r);
    r.made.pop_back();
    HostDisposeObject(t.object);
    return false;
  }
  return true;
}

// The host's text services leave HostMemError -108 when memory ran short while they stored the
// open text: what the call was to set is lost, so the text is not the file's and the import is
// not kept (whole or nothing).
void NoteStored(TokenReceiver& r) {
  if (HostMemError() == kHostMemFull) r.memoryShort = true;
}

// One run of characters, in the settings in force.
void InsertRun(TokenReceiver& r, const char* chars, uint32_t count) {
  TextState& t = r.text;
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 1);
  HostSetValueShort(HV_TEXT_EDIT_QUIET, 1);
  // A turned text is never smaller than it was given: its transform's scale is the turn's.
  if (t.angle != 0 && t.fontSize < t.unscaledSize) t.fontSize = t.unscaledSize;
  TextAttributeRecord a{};
  a.font = t.font;
  a.style = t.style;
  a.setMark = 0;
  a.size = t.fontSize;
  std::copy(r.penColor, r.penColor + 3, a.color);
  a.kerning = t.spacing;
  a.hScaleNum = a.vScaleNum = a.hScaleDen = a.vScaleDen = 1;
  HostHandle* edit = EditHandleVar();
  if (!edit) return;
  if (auto* e = static_cast<TextEditRecord*>(HostLockHandle(HandleAt(edit)))) {
    e->justification = t.alignment;
    e->spacing = std::max<Fixed>(kFixedOne, static_cast<Fixed>(std::min<int64_t>(int64_t{t.lineSpacing} << 16, INT32_MAX)));
  }
  HostSetTextJustification(0, HandleAt(edit));
  NoteStored(r);
  HostSetTextAttributes(kInsertMask, &a, 0, edit);
  NoteStored(r);
  HostInsertText(chars, static_cast<int32_t>(count), edit);
  NoteStored(r);
  HostUpdateTextEdit(edit);
  NoteStored(r);
}

// 347: the line-break rules, then the run (the object made at the first).
void Characters(TokenReceiver& r, const void* payload, uint32_t avail) {
  TextState& t = r.text;
  if (t.failed) return;
  uint32_t n = 0;
  const char* given = CharactersOf(r, payload, avail, &n);
  if (!given || n == 0) return;
  std::string chars(given, n);
  if (n == 1) {
    const bool lf = chars[0] == '\n';
    const bool afterCR = t.lastWasCR;
    t.lastWasCR = chars[0] == '\r';
    // A carriage return and a line feed in tokens of their own are one line break.
    if (lf && afterCR) return;
  }
  if (chars[0] == '\n' || chars[0] == '\r') {
    chars[0] = '\r';
    if (chars.size() > 1 && chars[1] == 0) chars.resize(chars.size() - 1);
  }
  if (!t.open && !OpenText(r)) return;
  InsertRun(r, chars.data(), static_cast<uint32_t>(chars.size()));
}

// Puts the text state back to no open text; the settings stay for the next group.
void ResetText(TextState& t) {
  t.open = t.failed = false;
  t.object = 0;
  t.origin = LongPt{};
  t.angle = 0;
  t.haveBounds = false;
}

}  // namespace

std::string FontKey(const char* chars, uint32_t count) {
  // A key into the host's font table, never a path: a longer name is cut, not refused.
  std::string name(chars, std::min<size_t>(count, kMaxFontName));
  name.resize(std::strlen(name.c_str()));
  return name;
}

bool TextToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t avail) {
  TextState& t = r.text;
  switch (token) {
    case QXM_TOKEN_NAME:
      if (IsTextGroup(r.groupKind)) FontName(r, payload, avail);
      return true;
    case QXM_TOKEN_FONT_SIZE:
      if (avail >= 4) FontSize(r, static_cast<Fixed>(Read32(payload)));
      return true;
    case QXM_TOKEN_295:
      if (avail >= 2) t.style = static_cast<uint8_t>(Read16(payload) & 0xFF);
      return true;
    case QXM_TOKEN_298:
      if (avail >= 4) {
        const int64_t v = static_cast<int32_t>(Read32(payload));
        t.spacing = static_cast<int32_t>(std::clamp<int64_t>(v * 18, INT32_MIN, INT32_MAX));
      }
      return true;
    case QXM_TOKEN_306:
      if (avail >= 2) t.spacing = static_cast<int16_t>(Read16(payload));
      return true;
    case QXM_TOKEN_315:
      if (avail >= 2) t.alignment = Alignment(Read16(payload));
      return true;
    case QXM_TOKEN_317:
      if (avail >= 4) {
        const int32_t whole = IntegerPart(static_cast<Fixed>(Read32(payload)));
        t.lineSpacing = whole < 2 ? 1 : Word16(whole);
      }
      return true;
    case QXM_TOKEN_TEXT_CHARS:
      if (IsTextGroup(r.groupKind)) Characters(r, payload, avail);
      return true;
    default:
      return false;
  }
}

void TextBoundsToken(TokenReceiver& r, const void* payload, uint32_t avail) {
  TextState& t = r.text;
  if (!IsTextGroup(r.groupKind)) {
    t.haveBounds = false;
    return;
  }
  if (avail < sizeof(QxmRect)) return;
  QxmRect q;
  std::memcpy(&q, payload, sizeof q);
  const Placement place = PlacementOf(r);
  place(&q.x1, &q.y1);
  place(&q.x2, &q.y2);
  t.bounds = q;
  t.haveBounds = true;
}

void FinishText(TokenReceiver& r) {
  TextState& t = r.text;
  if (!t.open) return;
  HostSetValueShort(HV_TEXT_EDIT_QUIET, 1);
  HostHandle* edit = EditHandleVar();
  if (t.failed || !edit) {
    // Nothing was opened: the host is left out of text editing all the same.
    HostSetValueShort(HV_TEXT_EDIT_QUIET, 0);
    HostSetValueShort(HV_TEXT_EDIT_FLAG, 0);
    ResetText(t);
    return;
  }
  HostUpdateTextEdit(edit);
  NoteStored(r);
  HostSetTextJustification(t.alignment, HandleAt(edit));
  NoteStored(r);
  HostTextEditStep36();
  NoteStored(r);
  int32_t width = 0, height = 0;
  if (const auto* e = static_cast<const TextEditRecord*>(HostLockHandle(HandleAt(edit)))) {
    width = int32_t{e->frame[2]} - e->frame[0];
    height = int32_t{e->frame[3]} - e->frame[1];
  }
  HostSetValueShort(HV_TEXT_EDIT_QUIET, 0);
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 0);
  auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // The DRW filter places a text by its top, the others by its first base line.
  const int64_t top = r.drwSource ? t.origin.v : int64_t{t.origin.v} - (int64_t{t.fontSize} << 16);
  const LongRect b{sat(top), t.origin.h, sat(top + (int64_t{height} << 16)), sat(int64_t{t.origin.h} + (int64_t{width} << 16))};
  HostSetObjectBounds(&b, t.object);
  if (t.angle != 0) {
    const int degrees = static_cast<int>(t.angle / 65536.0 * 180.0 / kPi);
    const LongPt pivot = r.drwSource ? LongPt{b.top, b.left} : LongPt{b.bottom, b.left};
    const LongRect about{pivot.v, pivot.h, pivot.v, pivot.h};
    HostRotateObject(t.object, static_cast<int16_t>(degrees), &about);
  }
  if (!r.levelDepths.empty()) r.build->addToBuildGroup(t.object);
  ResetText(t);
}

}  // namespace fltrhost

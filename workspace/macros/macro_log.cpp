/*
 * Keeps the edits made to a macro instance as records behind the reference rectangle in the
 * object's data, and plays them onto a copy of the master. The recording functions turn current
 * host values into bytes and append them through AppendRecord. ApplyEditsToCopy goes the other
 * way: ReplayEditLog compacts the log, then hands the records in order to PlayRecord, which loads
 * host values and applies them to the copy. Host values are shared state, so they are saved around
 * a replay, and replayBusy stops recording meanwhile. Data pointers are fetched again after calls
 * that may resize or move the data.
 */
#include "macro_log.h"

#include <algorithm>
#include <cstring>

#include "host/arrow.h"
#include "host/color.h"
#include "host/dash.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "host_value.h"

namespace macros {

// ReplayEditLog puts back the earlier value instead of clearing this, so a replay started inside
// another busy stretch does not switch recording on too early.
int16_t replayBusy = 0;

namespace {

constexpr uint32_t kSignature = FourCC("Macr");

using dxws::SetValue;
using dxws::Value;
// Holds a host value that is moved as raw bytes, so it can be returned, saved and put back like a
// plain value.
template <size_t N>
struct Bytes {
  uint8_t b[N] = {};
};
// No length is passed to the host, so N must cover the number of bytes it writes for this
// selector.
template <size_t N>
Bytes<N> ValueBytes(int32_t selector) {
  Bytes<N> v;
  HostGetSetValue(selector, v.b, kValueGet);
  return v;
}
template <size_t N>
void SetValueBytes(int32_t selector, Bytes<N>& v) {
  HostGetSetValue(selector, v.b, kValueSet);
}

// Stored words have the low byte first, whatever the alignment of p: the bytes 34 12 read as
// 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The header's kindLong is the length of the object's data in bytes. An object without a header
// counts as length 0, so the length checks of the callers turn it away.
int32_t DataLength(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h ? h->kindLong : 0;
}
uint8_t* Data(int16_t object) { return static_cast<uint8_t*>(HostGetObjectData(object)); }

LongRect BoundsOf(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

bool SameRect(const LongRect& a, const LongRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The window rectangle of a document rectangle, and the redraw of an object over it.
void RedrawAt(int16_t object, const LongRect& r) {
  int16_t window[4] = {};
  HostConvertRect747(&r, window);
  HostRedrawObjectRects(object, window, window);
  HostUpdateObjectBounds(object);
}

// Gives the key by which CompactRecords tells records of one code apart. For code 12 the bits
// 0x600 mark a half that holds no colour of its own: a mark in the first half gives 1, one in the
// second alone gives 2, none gives 0. A pair that sets only one half therefore does not void a
// pair that set only the other.
int32_t KeyOf(const uint8_t* rec, int32_t n, uint16_t code) {
  const uint8_t* d = rec + 4;
  if (code == 12 && n >= 2 * kColorHalfSize) {
    if (Word(d) & 0x600) return 1;
    if (Word(d + kColorHalfSize) & 0x600) return 2;
    return 0;
  }
  if ((code == kRecTextV1 || code == kRecText) && n >= 4) return Word(d + 2);
  return 0;
}

// These edits build on the state left by the ones before. Two turns of 30 and 20 must both be
// played, and a resize between them has to keep its place, so a later record never replaces an
// earlier one.
bool AlwaysKept(uint16_t code) {
  return code == kRecTextV1 || code == kRecRotate || code == kRecFlip || code == kRecResize || code == kRecText;
}

// The host values a played record sets that are the user's own settings too: they are put back
// after each record, so drawing an instance changes nothing the user set.
struct UserSettings {
  // The members are read when the object is constructed, so it must exist before the record is
  // played; the destructor then writes them back.
  Bytes<6> color = ValueBytes<6>(HV_155);
  int32_t factor232 = Value<int32_t>(HV_232);
  int32_t factor162 = Value<int32_t>(HV_162);
  uint8_t value164 = Value<uint8_t>(HV_164);
  Bytes<4> value163 = ValueBytes<4>(HV_163);
  int32_t mask183 = Value<int32_t>(HV_183);
  uint8_t attributes[kTextAttributesSize] = {};
  uint8_t* attributesAt = static_cast<uint8_t*>(Value<void*>(HV_TEXT_ATTRIBUTES));
  UserSettings() {
    if (attributesAt) std::memcpy(attributes, attributesAt, sizeof attributes);
  }
  ~UserSettings() {
    SetValueBytes(HV_155, color);
    SetValue(HV_232, factor232);
    SetValue(HV_162, factor162);
    SetValue(HV_164, value164);
    SetValueBytes(HV_163, value163);
    SetValue(HV_183, mask183);
    // The saved bytes go back only while the host still names the same block. If playing made it
    // switch to another, the old address may no longer be valid to write.
    if (attributesAt && Value<void*>(HV_TEXT_ATTRIBUTES) == attributesAt) {
      std::memcpy(attributesAt, attributes, sizeof attributes);
    }
  }
};

void Apply(int16_t code, int16_t copy) { HostSetObjectProperty(code, copy); }

// Codes 1 and 3: a palette colour (8 bytes) or the word 0.
void PlayPaletteColor(int32_t selector, int16_t code, const uint8_t* d, int32_t n, int16_t copy) {
  // A length other than 8 plays as 0, which covers the two-byte zero record that
  // RecordAttributeEdit writes. Otherwise the low byte of the result is taken as signed: 0xC8
  // becomes -56.
  const int16_t value = n == 8 ? static_cast<int8_t>(HostCall50(d)) : 0;
  const int16_t saved = Value<int16_t>(selector);
  SetValue<int16_t>(selector, value);
  Apply(code, copy);
  SetValue<int16_t>(selector, saved);
}

// Lends the stored word to the host value just for the Apply call. UserSettings does not cover the
// selectors used here, so the old value has to be put back on the spot.
void PlayWord(int32_t selector, int16_t code, const uint8_t* d, int32_t n, int16_t copy) {
  if (n < 2) return;
  const int16_t saved = Value<int16_t>(selector);
  SetValue<int16_t>(selector, static_cast<int16_t>(Word(d)));
  Apply(code, copy);
  SetValue<int16_t>(selector, saved);
  HostUpdateObjectBounds(copy);
}

void PlayPen(const uint8_t* d, int32_t n, int16_t copy) {
  if (n < 8) return;
  // The order of the selectors is part of the stored format: RecordAttributeEdit writes the four
  // words in this same order.
  const int32_t selectors[4] = {HV_37, HV_36, HV_122, HV_121};
  int16_t saved[4];
  for (int i = 0; i < 4; ++i) {
    saved[i] = Value<int16_t>(selectors[i]);
    SetValue<int16_t>(selectors[i], static_cast<int16_t>(Word(d + 2 * i)));
  }
  // One Apply serves all four values, so they must all be set before it and restored only after
  // it.
  Apply(2, copy);
  for (int i = 0; i < 4; ++i) SetValue<int16_t>(selectors[i], saved[i]);
  HostUpdateObjectBounds(copy);
}

// The stored entry borrows the first slot of the host's dash table while it is applied. HV_96
// counts entries from 1, so 1 selects that slot, and 0 is what a record without a full entry plays
// as. The slot and the value are restored afterwards.
void PlayDash(const uint8_t* d, int32_t n, int16_t copy) {
  auto* table = static_cast<uint8_t*>(Value<void*>(HV_172));
  uint8_t first[kDashEntrySize];
  int16_t value = 0;
  const bool entry = n == kDashEntrySize && table;
  if (entry) {
    std::memcpy(first, table, sizeof first);
    std::memcpy(table, d, sizeof first);
    value = 1;
  }
  const int16_t saved = Value<int16_t>(HV_96);
  SetValue<int16_t>(HV_96, value);
  Apply(10, copy);
  SetValue<int16_t>(HV_96, saved);
  if (entry) std::memcpy(table, first, sizeof first);
}

// Works like PlayDash, but HV_95 counts from 0, so the borrowed first slot is selected by 0. A
// short record is skipped, since here 0 names a real entry and cannot stand for none.
void PlayArrow(const uint8_t* d, int32_t n, int16_t copy) {
  auto* table = static_cast<uint8_t*>(Value<void*>(HV_173));
  if (n < kArrowEntrySize || !table) return;
  uint8_t first[kArrowEntrySize];
  std::memcpy(first, table, sizeof first);
  std::memcpy(table, d, sizeof first);
  const int16_t saved = Value<int16_t>(HV_95);
  SetValue<int16_t>(HV_95, 0);
  Apply(11, copy);
  SetValue<int16_t>(HV_95, saved);
  std::memcpy(table, first, sizeof first);
  HostUpdateObjectBounds(copy);
}

void PlayColorPair(const uint8_t* d, int32_t n, int16_t copy) {
  if (n < 2 * kColorHalfSize) return;
  const void* halves[2];
  for (int i = 0; i < 2; ++i) {
    const uint8_t* half = d + i * kColorHalfSize;
    const uint16_t flags = Word(half);
    // Turns the marks of FillColorHalf back into the references they came from: 0x400 gives a null
    // pointer, 0x200 gives -1, and an unmarked half is passed as its own bytes. If both bits are
    // set, 0x400 wins.
    halves[i] = (flags & 0x400) ? nullptr : (flags & 0x200) ? reinterpret_cast<const void*>(intptr_t{-1}) : half;
  }
  const int16_t value = HostMacroOp326(halves[0], halves[1]);
  const int16_t saved = Value<int16_t>(HV_160);
  SetValue<int16_t>(HV_160, value);
  Apply(12, copy);
  SetValue<int16_t>(HV_160, saved);
}

void PlayRotation(const uint8_t* d, int32_t n, int16_t copy) {
  if (n < 2) return;
  const int16_t angle = static_cast<int16_t>(Word(d));
  // A zero angle has nothing to turn. This also steps over the zero record that RecordTransform
  // writes ahead of a turn of code 11168.
  if (angle == 0) return;
  Bytes<16> centre = ValueBytes<16>(HV_334);
  // The rotation works on the host's own handle, so a duplicate is made first and installed
  // afterwards. If the duplicate cannot be made, saved is 0 and the host value ends up as 0.
  HostHandle kept = Value<HostHandle>(HV_336);
  HostHandle saved = 0;
  if (kept) {
    saved = kept;
    HostCopyHandleVar(&saved);  // a copy of the same size
    if (HostMemError() != 0) saved = 0;
  }
  // HV_313 and HV_314 point at the host's two reals, which a rotation may change: their values
  // are kept and put back.
  auto* const r313 = Value<long double*>(HV_313);
  auto* const r314 = Value<long double*>(HV_314);
  const long double v313 = r313 ? *r313 : 0.0L, v314 = r314 ? *r314 : 0.0L;
  if (HostIsToolObject968(copy) == 0) {
    HostSetObjectMode970(copy, 5);
    HostRotateObject(copy, angle, nullptr);
  }
  // The value is read again instead of reusing kept, because the rotation may have put another
  // handle there. It is freed before the duplicate takes its place, so it does not leak.
  if (HostHandle now = Value<HostHandle>(HV_336)) HostFreeHandle(now);
  SetValue<HostHandle>(HV_336, saved);
  SetValueBytes(HV_334, centre);
  if (r313) *r313 = v313;
  if (r314) *r314 = v314;
}

// A flip may shift the bounds, so the copy is moved back to its former top left corner: with left
// at 100 before and 130 after, the offset is -30. The differences are taken in 64 bits so that
// extreme coordinates cannot overflow.
void PlayFlip(const uint8_t* d, int32_t n, int16_t copy) {
  if (n < 2) return;
  const LongRect before = BoundsOf(copy);
  HostFlipObject(copy, static_cast<int16_t>(Word(d)));
  const LongRect after = BoundsOf(copy);
  HostOffsetObject(copy, static_cast<Fixed>(int64_t{before.left} - after.left),
                   static_cast<Fixed>(int64_t{before.top} - after.top), 0, 0);
}

// The data is the rectangle in bytes 0 to 15, HV_232 at 16, HV_162 at 20, the byte HV_164 at 24
// and the low word of HV_163 at 26. Shorter records stay playable: 24 bytes are enough, and the
// values behind them are set only when present. The settings must be in place before the fit;
// UserSettings takes them back after the record.
void PlayResize(const uint8_t* d, int32_t n, int16_t copy) {
  if (n < 24) return;
  LongRect r;
  std::memcpy(&r, d, sizeof r);
  int32_t v;
  std::memcpy(&v, d + 16, 4);
  SetValue<int32_t>(HV_232, v);
  std::memcpy(&v, d + 20, 4);
  SetValue<int32_t>(HV_162, v);
  if (n > 24) {
    SetValue<uint8_t>(HV_164, d[24]);
    // The stored word is widened with its sign, so 0xFFFF comes back as -1.
    if (n >= kResizeDataSize) SetValue<int32_t>(HV_163, static_cast<int16_t>(Word(d + 26)));
  }
  FitObjectToRect(&r, copy);
}

// Both text codes start with the 42-byte text record but differ in what follows. In kRecText the
// mask and attributes come at 42 and a font name, for kinds 0 and 4, at 42 + 4 + 60 = 106. In
// kRecTextV1 offset 42 holds either the font name, for kinds 0 and 4, or the mask and attributes,
// for kind 64.
void PlayText(uint16_t code, const uint8_t* d, int32_t n, int16_t copy) {
  if (n < kTextRecordSize) return;
  // The stored record is never written: the font number goes into a copy of it.
  uint8_t record[kTextRecordSize];
  std::memcpy(record, d, sizeof record);
  const uint16_t kind = Word(record + 2);
  auto applyAttributes = [&](int32_t at) {
    // Too short a record leaves the mask and the attributes alone; neither is set without the
    // other being present in the record.
    if (n < at + 4 + kTextAttributesSize) return;
    int32_t mask;
    std::memcpy(&mask, d + at, 4);
    SetValue<int32_t>(HV_183, mask);
    if (auto* attributes = static_cast<uint8_t*>(Value<void*>(HV_TEXT_ATTRIBUTES))) {
      std::memcpy(attributes, d + at + 4, kTextAttributesSize);
    }
  };
  if (code == kRecText) applyAttributes(kTextRecordSize);
  if (kind == 0 || kind == 4) {
    const int32_t nameAt = code == kRecText ? kTextRecordSize + 4 + kTextAttributesSize : kTextRecordSize;
    // The font is looked up by its stored name, and the number found replaces the stored one. A
    // record too short for the whole name keeps its stored number.
    if (n >= nameAt + kFontNameSize) {
      uint8_t name[kFontNameSize];
      std::memcpy(name, d + nameAt, sizeof name);
      int16_t font = 0;
      HostGetFontNumber(name, &font);
      PutWord(record + 4, static_cast<uint16_t>(font));
    }
  } else if (kind == 64 && code == kRecTextV1) {
    applyAttributes(kTextRecordSize);
  }
  // UserSettings does not cover the text defaults, so they are saved here and put back after the
  // text change.
  uint8_t saved[kTextDefaultsSize] = {};
  HostGetSetValue(HV_8, saved, kValueGet);
  HostGetSetValue(HV_8, record + 4, kValueSet);
  HostCall759(copy, static_cast<int16_t>(kind));
  HostUpdateObjectBounds(copy);
  HostGetSetValue(HV_8, saved, kValueSet);
}

void PlayRecord(uint16_t code, const uint8_t* d, int32_t n, int16_t copy) {
  switch (code) {
    case 1: PlayPaletteColor(HV_153, 1, d, n, copy); break;
    case 2: PlayPen(d, n, copy); break;
    case 3: PlayPaletteColor(HV_4, 3, d, n, copy); break;
    case 4: PlayWord(HV_3, 4, d, n, copy); break;
    case 5: PlayWord(HV_106, 5, d, n, copy); break;
    case 8:
    case 9:
      if (n >= 6) {
        // HV_155 is not put back here: the UserSettings object in ReplayEditLog does that after
        // the record.
        Bytes<6> color;
        std::memcpy(color.b, d, 6);
        SetValueBytes(HV_155, color);
        Apply(static_cast<int16_t>(code), copy);
      }
      break;
    case 10: PlayDash(d, n, copy); break;
    case 11: PlayArrow(d, n, copy); break;
    case 12: PlayColorPair(d, n, copy); break;
    case kRecTextV1:
    case kRecText: PlayText(code, d, n, copy); break;
    case kRecRotate:
    case kRecRotateAlt: PlayRotation(d, n, copy); break;
    case kRecFlip: PlayFlip(d, n, copy); break;
    case kRecResize: PlayResize(d, n, copy); break;
    default: break;  // never written, or the cover of stale bytes: stepped over
  }
}

// 46 bytes of one colour reference of code 12, with the marks of 0 and -1 in its flag word.
void FillColorHalf(uint8_t* half, int32_t reference) {
  ColorRecord c{};
  if (reference != 0 && reference != -1) HostGetColorEntry(static_cast<int16_t>(reference), 0, &c);
  uint16_t flags = c.flags;
  if (reference == 0) flags = static_cast<uint16_t>((flags | 0x400) & ~0x200);
  if (reference == -1) flags = static_cast<uint16_t>((flags | 0x200) & ~0x400);
  c.flags = flags;
  std::memcpy(half, &c, kColorHalfSize);
}

}  // namespace

// ---- The bytes alone

std::vector<LogRecord> ListRecords(const uint8_t* data, int32_t length) {
  std::vector<LogRecord> out;
  if (!data) return out;
  // The position is 64 bits wide so that adding a length cannot overflow. With length 30, a record
  // at 16 with n = 2 ends at 22; if the next one claims n = 10, it would end at 36, and the walk
  // stops there.
  int64_t at = kRefRectSize;
  while (at + 4 <= length) {
    const uint16_t code = Word(data + at);
    const int32_t n = Word(data + at + 2);
    if (at + 4 + n > length) break;
    LogRecord r;
    r.code = code;
    r.offset = static_cast<int32_t>(at);
    r.size = n + 4;
    r.key = KeyOf(data + at, n, code);
    out.push_back(r);
    at += r.size;
  }
  return out;
}

int32_t CompactRecords(uint8_t* data, int32_t length) {
  const std::vector<LogRecord> records = ListRecords(data, length);
  std::vector<bool> cut(records.size(), false);
  // Walks from the newest record back, so the last of a kind survives and cuts the older ones. A
  // record already cut is skipped and cuts nothing itself.
  for (size_t i = records.size(); i-- > 0;) {
    if (cut[i]) continue;
    for (size_t j = 0; j < i; ++j) {
      if (cut[j] || records[j].code != records[i].code || records[j].key != records[i].key) continue;
      const uint16_t code = records[i].code;
      if (AlwaysKept(code)) continue;
      // A record of code 11168 reaches back only two places in the list, counting cut records too.
      // Three of them at places 3, 4 and 5 leave only the one at 5, while one at place 2 stays.
      if (code == kRecRotateAlt && i - j > 2) continue;
      cut[j] = true;
    }
  }
  // Records slide down over the cut ones, and write never passes the record being moved; memmove
  // is needed because the ranges can overlap. Take six-byte records of codes 4, 5 and 4 at 16, 22
  // and 28: the first is cut, the others move to 16 and 22, and the new length is 28.
  int32_t write = kRefRectSize, read = kRefRectSize;
  for (size_t i = 0; i < records.size(); ++i) {
    const LogRecord& r = records[i];
    if (!cut[i]) {
      if (write != r.offset) std::memmove(data + write, data + r.offset, static_cast<size_t>(r.size));
      write += r.size;
    }
    read = r.offset + r.size;
  }
  // What lies behind the last whole record stays, moved down with the rest.
  if (read < length) {
    std::memmove(data + write, data + read, static_cast<size_t>(length - read));
    write += length - read;
  }
  return records.empty() ? length : write;
}

// ---- The instance through the host

bool IsOwnedByMacros(int16_t object) {
  // Object numbers up to 2 are refused before the host is asked for a header.
  const ObjectHeader* h = object > 2 ? HostGetObjectHeader(object) : nullptr;
  return h && h->owner == kSignature;
}

bool IsMacroInstance(int16_t object) { return IsOwnedByMacros(object) && DataLength(object) >= kRefRectSize; }

int16_t CopyMaster(int16_t index) {
  const int16_t list = Value<int16_t>(HV_MACRO_LIST);
  // Item -1 asks the list for its count, so the index is checked against it before the item itself
  // is fetched.
  if (list < 3 || index < 0 || index >= HostGetListItem(list, -1)) return 0;
  const int16_t master = HostGetListItem(list, index);
  if (master <= 0) return 0;
  const int16_t copy = HostDuplicateObject(master);
  return copy > 0 ? copy : 0;
}

// Position 0 means the end of the present data; any other position writes there and makes the data
// end at position + count. Answers 0, -1 when there is nothing to write, or -108 when the resize
// fails or no data is found.
int AppendInstanceData(int16_t object, const void* bytes, int32_t count, int32_t position) {
  if (count <= 0) return -1;
  HostMacroOp438(object, 0, 0);
  if (position == 0) position = DataLength(object);
  if (HostResizeObjectData(object, position + count) < 0) return -108;
  // The pointer is fetched only after the resize, which may have moved the data.
  uint8_t* d = Data(object);
  if (!d) return -108;
  std::memcpy(d + position, bytes, static_cast<size_t>(count));
  return 0;
}

int AppendRecord(int16_t object, uint16_t code, const void* data, int32_t n) {
  // The length field has 16 bits, so a longer record could not be stored truthfully and is
  // refused.
  if (n < 0 || n > 0xFFFF) return -1;
  // The record is built in a buffer of its own, so the source bytes are already copied when the
  // resize happens.
  std::vector<uint8_t> record(static_cast<size_t>(4 + n));
  PutWord(record.data(), code);
  PutWord(record.data() + 2, static_cast<uint16_t>(n));
  if (n) std::memcpy(record.data() + 4, data, static_cast<size_t>(n));
  return AppendInstanceData(object, record.data(), static_cast<int32_t>(record.size()), 0);
}

// Compares sizes, not places: a reference of 10, 20, 60, 120 and bounds of 15, 30, 65, 130 are
// both 100 wide and 50 high, so a plain move answers 0. A changed size answers 1 once the
// reference rectangle is updated, or -108 on failure. With record false no resize is logged, which
// suits callers whose own record already accounts for the change.
int NoteInstanceRect(int16_t object, bool record) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  uint8_t* d = Data(object);
  if (!h || !d || DataLength(object) < kRefRectSize) return 0;
  int16_t ref[8];
  std::memcpy(ref, d, sizeof ref);
  // Bounds words: top, left, bottom, right; width and height as differences of them.
  auto same = [&](const int16_t* a, const int16_t* b) { return a[3] - a[1] == b[3] - b[1] && a[2] - a[0] == b[2] - b[0]; };
  int16_t fracs[4];
  std::memcpy(fracs, h->boundsFraction, sizeof fracs);
  if (same(ref, h->bounds) && same(ref + 4, fracs)) return 0;
  if (record) {
    uint8_t r[kResizeDataSize] = {};
    const LongRect b = BoundsOf(object);
    std::memcpy(r, &b, sizeof b);
    const int32_t v232 = Value<int32_t>(HV_232), v162 = Value<int32_t>(HV_162);
    std::memcpy(r + 16, &v232, 4);
    std::memcpy(r + 20, &v162, 4);
    r[24] = Value<uint8_t>(HV_164);
    PutWord(r + 26, static_cast<uint16_t>(Value<int32_t>(HV_163)));  // the record keeps the low word
    // A size the log cannot keep is not taken either: the reference rectangle stays.
    if (AppendRecord(object, kRecResize, r, sizeof r) != 0) return -108;
    // The append may have moved the object's storage, so the header, and below it the data
    // pointer, are fetched again.
    h = HostGetObjectHeader(object);
  }
  if ((d = Data(object)) == nullptr) return -108;
  std::memcpy(d, h->bounds, 8);
  std::memcpy(d + 8, h->boundsFraction, 8);
  return 1;
}

void RecordAttributeEdit(int16_t object, int16_t code) {
  if (replayBusy || !IsMacroInstance(object)) return;
  switch (code) {
    case 1:
    case 3: {
      const int16_t value = Value<int16_t>(code == 1 ? HV_153 : HV_4);
      if (value != 0) {
        // The colour itself is stored rather than its palette index, and PlayPaletteColor turns it
        // back into an index on replay.
        uint8_t color[8] = {};
        HostGetPaletteColor(color, value);
        AppendRecord(object, static_cast<uint16_t>(code), color, 8);
      } else {
        uint8_t zero[2] = {};
        AppendRecord(object, static_cast<uint16_t>(code), zero, 2);
      }
      return;
    }
    case 2: {
      uint8_t pen[8];
      const int32_t selectors[4] = {HV_37, HV_36, HV_122, HV_121};
      for (int i = 0; i < 4; ++i) PutWord(pen + 2 * i, static_cast<uint16_t>(Value<int16_t>(selectors[i])));
      AppendRecord(object, 2, pen, 8);
      return;
    }
    case 4:
    case 5: {
      uint8_t w[2];
      PutWord(w, static_cast<uint16_t>(Value<int16_t>(code == 4 ? HV_3 : HV_106)));
      AppendRecord(object, static_cast<uint16_t>(code), w, 2);
      return;
    }
    case 8:
    case 9: {
      Bytes<6> color = ValueBytes<6>(HV_155);
      AppendRecord(object, static_cast<uint16_t>(code), color.b, 6);
      return;
    }
    case 10: {
      const int16_t dash = Value<int16_t>(HV_96);
      if (dash == 0) {
        uint8_t zero[2] = {};
        AppendRecord(object, 10, zero, 2);
        return;
      }
      const auto* table = static_cast<const uint8_t*>(Value<void*>(HV_172));
      if (!table || dash < 1 || dash > kDashTableSize) return;  // no such entry: nothing to keep
      // The dash value counts from 1, so dash 3 is read at 2 * 58 = 116. The entry's bytes are
      // stored instead of its number, so a later change of the table does not alter the instance.
      AppendRecord(object, 10, table + (dash - 1) * kDashEntrySize, kDashEntrySize);
      return;
    }
    case 11: {
      const int16_t head = Value<int16_t>(HV_95);
      const auto* table = static_cast<const uint8_t*>(Value<void*>(HV_173));
      if (!table || head < 0 || head >= kArrowTableSize) return;
      // Arrow values count from 0, so value 2 is read at 2 * 30 = 60.
      AppendRecord(object, 11, table + head * kArrowEntrySize, kArrowEntrySize);
      return;
    }
    case 12: {
      int32_t references[2] = {};
      if (HostFindColorEntry(HostGetValueShort(HV_160), references) == 0) return;
      uint8_t pair[2 * kColorHalfSize];
      FillColorHalf(pair, references[0]);
      FillColorHalf(pair + kColorHalfSize, references[1]);
      AppendRecord(object, 12, pair, sizeof pair);
      return;
    }
    default: return;  // 6, 7 and the rest are never recorded
  }
}

// Brings a copy of the master to the instance's present state, and for a turn (operation 5)
// rotates that copy to learn the new bounds. A flip is only logged here and shows when the log is
// next played. The transform holds the object number at 0, the operation at 2 and a rectangle at
// 6.
void RecordTransform(int16_t mode, const uint8_t* transform) {
  if (!transform) return;
  const int16_t instance = static_cast<int16_t>(Word(transform));
  if (replayBusy || !IsMacroInstance(instance)) return;
  const int16_t copy = CopyMaster(HostGetObjectHeader(instance)->param2);
  if (copy <= 0) return;
  // An edit the log cannot keep leaves the instance as it was (playing takes the copy's pen).
  const ObjectHeader kept = *HostGetObjectHeader(instance);
  bool written = true;
  const bool alt = Value<int16_t>(HV_SELECTION_LIST) == 97;
  // This zero record must be written before ApplyEditsToCopy. When the log is compacted there, it
  // voids a turn of code 11168 at most two places back, so the copy is played without the old turn
  // and the new angle replaces it instead of adding to it.
  if (alt) {
    uint8_t zero[2] = {};
    written = AppendRecord(instance, kRecRotateAlt, zero, 2) == 0;
  }
  // These are read before the replay, which may change them, because they describe the turn being
  // made now.
  Bytes<16> centre = ValueBytes<16>(HV_334), v348 = ValueBytes<16>(HV_348);
  const int16_t angle = Value<int16_t>(HV_332);
  ApplyEditsToCopy(instance, copy);
  const LongRect r = BoundsOf(instance);
  int16_t window[4] = {};
  HostConvertRect747(&r, window);
  int16_t windowRect[4] = {};
  HostLongRectToRect(&r, windowRect);
  HostCall794(windowRect, copy);
  HostRedrawObjectRects(copy, window, window);
  HostUpdateObjectBounds(copy);
  const uint16_t operation = Word(transform + 2);
  if (operation == 5) {
    if (HostIsToolObject968(copy) == 0) {
      HostSetObjectMode970(copy, 5);
      if (mode == static_cast<int16_t>(kRecTextV1)) {
        HostSetObjectRect821(copy, transform + 6);
      } else {
        LongRect c;
        std::memcpy(&c, centre.b, sizeof c);
        HostRotateObject(copy, angle, &c);
      }
      uint8_t a[2];
      PutWord(a, static_cast<uint16_t>(angle));
      // The instance turns only when its log keeps the turn.
      written = written && AppendRecord(instance, alt ? kRecRotateAlt : kRecRotate, a, 2) == 0;
      if (ObjectHeader* ih = written ? HostGetObjectHeader(instance) : nullptr) {
        const ObjectHeader* ch = HostGetObjectHeader(copy);
        std::memcpy(ih->bounds, ch->bounds, sizeof ih->bounds);
        std::memcpy(ih->boundsFraction, ch->boundsFraction, sizeof ih->boundsFraction);
        // Moves the reference rectangle along with the new bounds. Otherwise a later size check
        // would take the effect of the turn for a resize.
        NoteInstanceRect(instance, false);
      }
    }
    SetValueBytes(HV_334, centre);
    SetValue<int16_t>(HV_332, angle);
    SetValueBytes(HV_348, v348);
  } else if (operation >= 6 && operation <= 8) {
    uint8_t choice[2];
    // Operations 6 to 8 are stored as 0 to 2, the value PlayFlip hands to HostFlipObject:
    // operation 7 is stored as 1.
    PutWord(choice, static_cast<uint16_t>(operation - 6));
    written = written && AppendRecord(instance, kRecFlip, choice, 2) == 0;
  }
  if (!written) *HostGetObjectHeader(instance) = kept;
  HostDisposeObject(copy);
}

// The new text settings are taken out of the host first, because replaying the older edits onto
// the copy loads other ones. They are set again before the new change is applied. The record is
// appended before the copy is changed, and the instance then takes over the copy's bounds.
void RecordTextEdit(const uint8_t* textRecord) {
  if (!textRecord) return;
  const int16_t instance = static_cast<int16_t>(Word(textRecord));
  if (replayBusy || !IsMacroInstance(instance)) return;
  uint8_t record[kTextRecordSize];
  std::memcpy(record, textRecord, sizeof record);
  const uint16_t kind = Word(record + 2);
  void* const attributesAt = Value<void*>(HV_TEXT_ATTRIBUTES);
  uint8_t attributes[kTextAttributesSize] = {};
  if (attributesAt) std::memcpy(attributes, attributesAt, sizeof attributes);
  const int32_t mask = Value<int32_t>(HV_183);
  const int16_t copy = CopyMaster(HostGetObjectHeader(instance)->param2);
  if (copy <= 0) return;
  const ObjectHeader kept = *HostGetObjectHeader(instance);
  ApplyEditsToCopy(instance, copy);
  const LongRect fit = BoundsOf(instance);
  FitObjectToRect(&fit, copy);
  SetValue<void*>(HV_TEXT_ATTRIBUTES, attributesAt);
  if (attributesAt) std::memcpy(attributesAt, attributes, sizeof attributes);
  SetValue<int32_t>(HV_183, mask);
  HostGetSetValue(HV_8, record + 4, kValueSet);
  const bool named = kind == 0 || kind == 4;
  // The sizes follow the kRecText layout read by PlayText: 42 + 4 + 60 = 106 bytes, and 256 more
  // for the font name make 362.
  std::vector<uint8_t> data(named ? 362 : 106, 0);
  std::memcpy(data.data(), record, kTextRecordSize);
  std::memcpy(data.data() + kTextRecordSize, &mask, 4);
  std::memcpy(data.data() + kTextRecordSize + 4, attributes, kTextAttributesSize);
  if (named) HostGetFontName(static_cast<int16_t>(Word(record + 4)), data.data() + 106);
  if (AppendRecord(instance, kRecText, data.data(), static_cast<int32_t>(data.size())) != 0) {
    *HostGetObjectHeader(instance) = kept;  // the edit the log cannot keep changes nothing
    HostDisposeObject(copy);
    return;
  }
  HostCall759(copy, static_cast<int16_t>(kind));
  RedrawAt(copy, BoundsOf(copy));
  if (ObjectHeader* ih = HostGetObjectHeader(instance)) {
    const ObjectHeader* ch = HostGetObjectHeader(copy);
    std::memcpy(ih->bounds, ch->bounds, sizeof ih->bounds);
    std::memcpy(ih->boundsFraction, ch->boundsFraction, sizeof ih->boundsFraction);
  }
  NoteInstanceRect(instance, false);
  HostDisposeObject(copy);
}

void CompactEditLog(int16_t instance) {
  uint8_t* d = Data(instance);
  const int32_t length = DataLength(instance);
  if (!d || length <= kRefRectSize) return;
  const int32_t compacted = CompactRecords(d, length);
  if (compacted >= length) return;
  if (HostResizeObjectData(instance, compacted) < 0) {
    // The bytes behind the compacted log are stale: one record of code 0 covers them, so they
    // are stepped over and never played as records.
    if ((d = Data(instance)) != nullptr) {
      // A cut removes at least one whole record, so the gap always has room for the 4-byte header.
      // With a length of 60 compacted to 48, the cover sits at 48 with n = 8 and ends at 60.
      const int32_t gap = length - compacted;
      PutWord(d + compacted, kRecStepped);
      PutWord(d + compacted + 2, static_cast<uint16_t>(std::min<int32_t>(gap - 4, 0xFFFF)));
    }
    HostReportError("standard string", -108, 0);
  }
}

// Compacts first, so edits made void by later ones are not played. The position is kept as an
// offset, and the pointer and length are read anew for each record, so the walk survives a move of
// the data.
void ReplayEditLog(int16_t instance, int16_t copy) {
  CompactEditLog(instance);
  const int16_t saved = replayBusy;
  replayBusy = 1;
  int32_t at = kRefRectSize;
  std::vector<uint8_t> record;
  while (true) {
    const uint8_t* d = Data(instance);
    const int32_t length = DataLength(instance);
    if (!d || at + 4 > length) break;
    const uint16_t code = Word(d + at);
    const int32_t n = Word(d + at + 2);
    if (at + 4 + n > length) break;
    // Playing may move the data: the record is played from a copy.
    record.assign(d + at + 4, d + at + 4 + n);
    {
      // Lives for one record only, so each record starts from the user's settings and not from
      // what the one before it loaded.
      UserSettings keep;
      PlayRecord(code, record.data(), n, copy);
    }
    at += 4 + n;
  }
  replayBusy = saved;
}

void ApplyEditsToCopy(int16_t instance, int16_t copy) {
  // While HV_312 is set, the log is left unplayed and the copy only has its state changed; the pen
  // is still passed on below.
  if (HostGetValueShort(HV_312) != 0) {
    HostSetObjectState51(copy, 1);
  } else if (DataLength(instance) > kRefRectSize) {
    ReplayEditLog(instance, copy);
  }
  // The headers are fetched after the replay, which may have moved them. The instance takes the
  // pen the copy has after its edits, so callers that may have to undo this save the instance's
  // header beforehand.
  ObjectHeader* ih = HostGetObjectHeader(instance);
  const ObjectHeader* ch = HostGetObjectHeader(copy);
  if (!ih || !ch) return;
  ih->penWidth = ch->penWidth;
  ih->penHeight = ch->penHeight;
  ih->penWidthFraction = ch->penWidthFraction;
  ih->penHeightFraction = ch->penHeightFraction;
}

// An equal rectangle returns without even a redraw. Equal width and height need only a move: left
// 0, right 100 going to 50 and 150 is a move by 50. Any other size is set as a new rectangle. The
// differences are 64-bit so that far apart coordinates cannot overflow.
void FitObjectToRect(const LongRect* rect, int16_t object) {
  if (!rect) return;
  const LongRect b = BoundsOf(object);
  if (SameRect(b, *rect)) return;
  if (int64_t{b.right} - b.left == int64_t{rect->right} - rect->left &&
      int64_t{b.bottom} - b.top == int64_t{rect->bottom} - rect->top) {
    HostMoveObject(object, static_cast<Fixed>(int64_t{rect->left} - b.left), static_cast<Fixed>(int64_t{rect->top} - b.top));
  } else {
    HostSetObjectRect(object, rect, 1);
  }
  RedrawAt(object, *rect);
}

}  // namespace macros

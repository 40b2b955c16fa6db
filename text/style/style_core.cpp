/*
 * Converts a stored list of style sets from the other byte order in place, and turns one set's
 * attributes into readable text in a host handle. The conversion runs from templates that give the
 * width of each run of fields, header first, because the entry count can only be read once the
 * header is swapped. The description is built by passing pieces in display order to an
 * Accumulator, which tracks length and capacity and ignores further pieces once one has not
 * fitted. Its handle then goes to the caller, who must free it.
 */
#include "style_core.h"

#include <cstring>

#include "host/services.h"

namespace style {
namespace {

constexpr uint8_t kWords = 9, kLongs = 2, kBytes = 12, kEnd = 0x7F;

}  // namespace

// The count is cast to one byte, so an item covers at most 255 units. The zero after it is the
// high byte of the 16-bit count that TemplateSpan reads, which relies on little-endian order.
#define ITEM(kind, count) kind, static_cast<uint8_t>(count), 0, 0, 0
const uint8_t kHeaderTemplate[] = {ITEM(kWords, 4), ITEM(kEnd, 1)};
// The items must follow StyleSetEntry field by field and add up to its 136 bytes; a changed field
// width needs a changed item here, or everything after it is swapped at the wrong offset.
const uint8_t kEntryTemplate[] = {
    ITEM(kWords, 2),   // id, 0
    ITEM(kLongs, 1),   // mask
    ITEM(kWords, 4),   // record +0: vertical, the host's four bytes, font
    ITEM(kBytes, 2),   // style, setMark
    ITEM(kWords, 1),   // size
    ITEM(kWords, 3),   // colour
    ITEM(kLongs, 1),   // kerning
    ITEM(kWords, 4),   // horizontal and vertical scale numerators and denominators
    ITEM(kLongs, 4),   // baseline shift, case bits, the host's eight bytes
    ITEM(kWords, 2),   // style-set id, colour entry
    ITEM(kLongs, 1),   // line spacing
    ITEM(kWords, 1),   // justification
    ITEM(kLongs, 1),   // leading
    ITEM(kLongs, 1),   // 0
    ITEM(kBytes, 64),  // name
    ITEM(kEnd, 1),
};
#undef ITEM

size_t TemplateSpan(const uint8_t* t) {
  size_t span = 0;
  for (;; t += 5) {
    uint16_t count;
    std::memcpy(&count, t + 1, sizeof count);
    // The end item is tested before its count is added, so its 1 does not enter the span.
    if (t[0] == kEnd) return span;
    span += static_cast<size_t>(count) * (t[0] == kWords ? 2 : t[0] == kLongs ? 4 : 1);
  }
}

// The count is read in native order. With 280 bytes and a count of 5, room is (280 - 8) / 136 = 2,
// so 2 is returned; a trailing partial entry is not counted.
size_t EntriesHeld(const uint8_t* list, size_t size) {
  if (!list || size < sizeof(StyleSetListHeader)) return 0;
  uint16_t count;
  std::memcpy(&count, list + offsetof(StyleSetListHeader, count), sizeof count);
  const size_t room = (size - sizeof(StyleSetListHeader)) / sizeof(StyleSetEntry);
  return count < room ? count : room;
}

// The swap is unconditional, so the caller must already know that the list is in the other order;
// a second call would swap the numbers back.
void ConvertStoredList(uint8_t* list, size_t size) {
  if (!list || size < sizeof(StyleSetListHeader)) return;
  HostSwapRecord(list, kHeaderTemplate);
  for (size_t i = 0, n = EntriesHeld(list, size); i < n; ++i) {
    uint8_t* entry = list + sizeof(StyleSetListHeader) + i * sizeof(StyleSetEntry);
    HostSwapRecord(entry, kEntryTemplate);
    uint8_t* name = entry + offsetof(StyleSetEntry, name);
    // A counted name longer than the field holds is cut to the field.
    if (name[0] > kNameMax) name[0] = static_cast<uint8_t>(kNameMax);
    HostPToCString(name);
    // The last byte of the field is zeroed whatever the name's length, so a reader always meets a
    // terminator inside the 64 bytes.
    name[kNameMax] = 0;
  }
}

}  // namespace style

namespace style {

Accumulator::Accumulator() {
  handle_ = HostAllocHandle(kStep, kHandleRelocatable);
  if (handle_) capacity_ = kStep;
  if (char* p = handle_ ? static_cast<char*>(HostLockHandle(handle_)) : nullptr) p[0] = 0;
}

Accumulator::~Accumulator() {
  if (handle_) HostFreeHandle(handle_);
}

HostHandle Accumulator::Take() {
  HostHandle h = handle_;
  // Clearing the member keeps the destructor from freeing the caller's handle and makes any later
  // Append return at once.
  handle_ = 0;
  return h;
}

void Accumulator::Append(const char* piece, size_t n) {
  if (!handle_ || stopped_ || length_ > capacity_ || HostCheckMemory() != 0) return;
  // The extra 1 is the terminating zero. With 990 bytes held, a piece of 20 needs 1011, so a
  // capacity of 1000 grows to 2000.
  const int64_t need = int64_t{length_} + static_cast<int64_t>(n) + 1;
  if (need > capacity_ && length_ < kGrowBelow) {
    // Growth works on a copy, so a failed resize leaves the old handle and capacity in place. Only
    // one step is added per call; a piece that needs more than that stops the text.
    HostHandle grown = handle_;
    HostSetHandleSize(&grown, capacity_ + kStep);
    if (HostMemError() == 0) {
      handle_ = grown;
      capacity_ += kStep;
    }
  }
  if (need > capacity_) {
    stopped_ = true;
    return;
  }
  char* p = static_cast<char*>(HostLockHandle(handle_));
  if (!p) return;
  if (n) std::memcpy(p + length_, piece, n);
  length_ += static_cast<int32_t>(n);
  p[length_] = 0;
}

void Accumulator::AppendString(const char* text) {
  const size_t n = std::strlen(text);
  if (n <= 254) return Append(text, n);
  // Each character is a piece of its own, so a long string can be taken in part, while a short one
  // goes in whole or not at all.
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char shown = c >= 32 && c <= 122 ? static_cast<char>(c) : '.';
    Append(&shown, 1);
    if ((i + 1) % 80 == 0) Append("\r\n", 2);
  }
}

namespace {

void Number(Accumulator& out, int32_t value) {
  uint8_t text[256] = {};
  HostLongToText(value, text);
  out.AppendCounted(text);
}

void FixedNumber(Accumulator& out, Fixed value) {
  uint8_t text[256] = {};
  HostFixedToPText(value, text, 10000);
  out.AppendCounted(text);
}

// Clamps a 64-bit result to the Fixed range, so that negating INT32_MIN or multiplying a large
// ratio by 100 gives the nearest limit instead of wrapping.
Fixed Saturated(int64_t v) { return static_cast<Fixed>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); }

}  // namespace

HostHandle Describe(const TextAttributeRecord& a, const DescriptionTexts& t) {
  Accumulator out;
  auto text = [&](DescriptionText id) { out.AppendString(t[id].c_str()); };
  text(kTextFont);
  uint8_t name[256] = {};
  HostGetFontName(a.font, name);
  // A counted name has at most 255 characters, so 257 zeroed bytes always leave a terminator after
  // the copy.
  char zname[257] = {};
  std::memcpy(zname, name + 1, name[0]);
  out.AppendString(zname);
  out.AppendString(" ");
  if (a.style == 0) text(kTextPlain);
  constexpr std::pair<uint8_t, DescriptionText> kStyles[] = {
      {TEXT_STYLE_BOLD, kTextBold},       {TEXT_STYLE_ITALIC, kTextItalic}, {TEXT_STYLE_UNDERLINE, kTextUnderline},
      {TEXT_STYLE_OUTLINE, kTextOutline}, {TEXT_STYLE_SHADOW, kTextShadow}, {TEXT_STYLE_STRIKE, kTextStrikeOut}};
  for (const auto& [bit, id] : kStyles) {
    if (a.style & bit) text(id);
  }
  constexpr DescriptionText kCases[] = {kTextSmallCaps, kTextAllCaps, kTextAllLower, kTextTitle};
  for (unsigned i = 0; i < 4; ++i) {
    // Bits are tested independently: a value of 5 adds both the small caps and the all lower
    // texts.
    if (a.caseBits & (1u << i)) text(kCases[i]);
  }
  Number(out, a.size);
  text(kTextPoint);
  if (a.kerning != 0) {
    text(kTextKerned);
    FixedNumber(out, a.kerning);
    text(kTextPoint);
  }
  if (a.baselineShift < 0) {
    text(kTextSuperscript);
    FixedNumber(out, Saturated(-int64_t{a.baselineShift}));
    text(kTextPoint);
  } else if (a.baselineShift > 0) {
    text(kTextSubscript);
    FixedNumber(out, a.baselineShift);
    text(kTextPoint);
  }
  // Nothing is said about scale when both axes are 1:1. Otherwise a ratio of 3/2 is 0x18000, and
  // times 100 it reads as 150 percent.
  if (a.hScaleNum != a.hScaleDen || a.vScaleNum != a.vScaleDen) {
    const Fixed rx = HostFixedRatio(a.hScaleNum, a.hScaleDen);
    const Fixed ry = HostFixedRatio(a.vScaleNum, a.vScaleDen);
    // The same scale on both axes, to the first byte of the fraction.
    if ((rx >> 8) == (ry >> 8)) {
      text(kTextScaled);
      FixedNumber(out, Saturated(int64_t{ry} * 100));
      out.AppendString("%");
    } else {
      text(kTextScaledX);
      FixedNumber(out, Saturated(int64_t{rx} * 100));
      out.AppendString("%");
      text(kTextScaledY);
      FixedNumber(out, Saturated(int64_t{ry} * 100));
      out.AppendString("%");
    }
  }
  switch (a.justification) {
    case TEXT_JUSTIFY_LEFT: text(kTextLeft); break;
    case TEXT_JUSTIFY_CENTER: text(kTextCenter); break;
    case TEXT_JUSTIFY_RIGHT: text(kTextRight); break;
    // Any value other than left, center or right is described as full.
    default: text(kTextFull); break;
  }
  // Only these exact 16.16 values (1, 1.5 and 2) get a text of their own; 0x14000, for example, is
  // written as a number.
  if (a.lineSpacing == 0x10000) {
    text(kTextSingle);
  } else if (a.lineSpacing == 0x18000) {
    text(kTextOneHalf);
  } else if (a.lineSpacing == 0x20000) {
    text(kTextDouble);
  } else {
    out.AppendString(", ");
    FixedNumber(out, a.lineSpacing);
    text(kTextSpace);
  }
  if (a.leading != 0) {
    if (a.leading > 0) out.AppendString("+");
    FixedNumber(out, a.leading);
    text(kTextPoint);
  }
  return out.Take();
}

}  // namespace style

// Text style sets: the stored list of named sets, its records and its byte-order templates, and
// the reading of a list that documents bring (a count the block cannot hold, the other byte
// order).
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>

#include "host/fourcc.h"
#include "host/services.h"
#include "host/text.h"

namespace style {

constexpr uint32_t kSignature = FourCC("styL");

#pragma pack(push, 1)
struct StyleSetListHeader {
  uint16_t version;  // 0: always 1
  uint16_t count;    // 2
  uint16_t current;  // 4: id of the current set, 0 none
  uint16_t nextId;   // 6: ids are never given twice
};
static_assert(sizeof(StyleSetListHeader) == 8 && offsetof(StyleSetListHeader, nextId) == 6);

struct StyleSetEntry {
  uint16_t id;                  // 0
  uint16_t zero2;               // 2
  uint32_t mask;                // 4: kEntryMask
  TextAttributeRecord record;   // 8: setMark 0, styleSetId = id
  uint32_t zero68;              // 68
  char name[64];                // 72: zero-terminated, at most 63 characters
};
static_assert(sizeof(StyleSetEntry) == 136 && offsetof(StyleSetEntry, mask) == 4 &&
              offsetof(StyleSetEntry, record) == 8 && offsetof(StyleSetEntry, zero68) == 68 &&
              offsetof(StyleSetEntry, name) == 72);
#pragma pack(pop)

constexpr uint32_t kEntryMask = 0x91510007;
constexpr size_t kNameMax = 63;

// HostSwapRecord templates (five-byte items {kind, count, 0}, 0x7F ends): the header's four
// words, and an entry of 136 bytes. The scale words of the record (+22 to +28) are four 16-bit
// items, so that a converted list keeps its horizontal and vertical scales apart.
extern const uint8_t kHeaderTemplate[];
extern const uint8_t kEntryTemplate[];
// The bytes a template covers (16-bit items 2 each, 32-bit 4, kept bytes 1), up to its end item.
size_t TemplateSpan(const uint8_t* swapTemplate);

// The entries a stored list of `size` bytes holds: its count, but never more than its bytes carry.
size_t EntriesHeld(const uint8_t* list, size_t size);

// A stored list of the other byte order, converted in place (header, then each entry the block
// holds, each name from a counted string to a zero-terminated one). Nothing outside
// [list, list + size) is touched; a block shorter than the header is left alone.
void ConvertStoredList(uint8_t* list, size_t size);

// ---- The description of a set's attributes (shown in both dialogs)

// The texts of the description, strings 2000 to 2026 of the tool's resources in this order.
enum DescriptionText {
  kTextFont, kTextPlain, kTextBold, kTextItalic, kTextUnderline, kTextOutline, kTextShadow, kTextStrikeOut,
  kTextSmallCaps, kTextAllCaps, kTextAllLower, kTextTitle, kTextPoint, kTextKerned, kTextSuperscript,
  kTextSubscript, kTextScaled, kTextScaledX, kTextScaledY, kTextLeft, kTextCenter, kTextRight, kTextFull,
  kTextSingle, kTextOneHalf, kTextDouble, kTextSpace, kDescriptionTexts
};
constexpr unsigned kFirstDescriptionString = 2000;
using DescriptionTexts = std::array<std::string, kDescriptionTexts>;

// A zero-terminated text growing in a host handle: 1000 bytes at first, 1000 more at a time while
// it holds less than 25000. A piece that does not fit (or a shortage HostCheckMemory reports)
// stops it: what was appended before stays, nothing after is taken.
class Accumulator {
 public:
  static constexpr int32_t kStep = 1000, kGrowBelow = 25000;
  Accumulator();  // the handle is 0 when none could be had
  HostHandle Take();  // the text's handle, the caller's to free
  ~Accumulator();
  void Append(const char* piece, size_t length);
  // A zero-terminated string; one longer than 254 characters goes character by character, each
  // outside 32 to 122 shown as '.', with CR LF after every 80th.
  void AppendString(const char* text);
  void AppendCounted(const uint8_t* counted) { Append(reinterpret_cast<const char*>(counted + 1), counted[0]); }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }

 private:
  HostHandle handle_ = 0;
  int32_t length_ = 0, capacity_ = 0;
  bool stopped_ = false;
};

// The description of record `a`: font, style, case, size, kerning, position, scale,
// justification, line spacing and leading. Its handle, or 0 when none could be had.
HostHandle Describe(const TextAttributeRecord& a, const DescriptionTexts& texts);

}  // namespace style

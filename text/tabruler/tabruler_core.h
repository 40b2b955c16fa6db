// The text ruler's records and the rules it reads a text's paragraph by: the tab block, where it
// lies in a text object's stored data, the buttons its spacing and justification select, and the
// default stops the strip shows after the last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "windows.h"

namespace tabruler {

constexpr uint32_t kSignature = FourCC("TxtR");

#pragma pack(push, 1)
// One stop of a text's tab block (inside the text's records: the layout is fixed).
struct TabStop {
  Fixed position;     // 0: from the text's left edge, document units
  uint8_t alignment;  // 4: kAlign...
  uint8_t leader;     // 5: leader character, 0 none
};
static_assert(sizeof(TabStop) == 6 && offsetof(TabStop, alignment) == 4 && offsetof(TabStop, leader) == 5);

// The block's header; `count` stops follow in the order they were made.
struct TabBlock {
  uint8_t host0[4];  // 0: carried unchanged
  uint16_t count;    // 4
};
static_assert(sizeof(TabBlock) == 6 && offsetof(TabBlock, count) == 4);
#pragma pack(pop)

constexpr uint8_t kAlignLeft = 0;
constexpr uint8_t kAlignCenter = 1;
constexpr uint8_t kAlignRight = 2;
constexpr uint8_t kAlignDecimal = 3;

// The stops a block of `length` bytes holds: its count, but never more than its bytes carry (a
// stored block whose count disagrees with its length).
size_t StopsHeld(const uint8_t* block, size_t length);

// A text's paragraph as the ruler shows it.
struct Paragraph {
  const uint8_t* tabs = nullptr;  // the tab block, inside the data read
  size_t tabLength = 0;
  bool leading = false;  // nonzero leading: no spacing button
  Fixed spacing = 0x10000;
  int16_t justification = 0;
};

// Locates the paragraph in a text object's stored data (header, characters, blocks 1 to 3, the
// extension record and its variable part 5, the tab block). False when a length is negative or
// runs past the data; nothing outside [data, data + size) is read.
bool ReadStoredParagraph(const uint8_t* data, size_t size, Paragraph* out);

// The button a spacing selects (5, 6, 7; 0 none) and a justification (10 to 13; 0 none).
int SpacingButton(const Paragraph& p);
int JustifyButton(int16_t justification);

// The default stops after the last stop at `largestX`: every `step` pixels, the first one step
// past it, 3 pixels left of the step, until one lies at or right of `limit`. None for a step
// below one pixel (half an inch at a small zoom).
std::vector<int> DefaultTicks(int largestX, int step, int limit);


// Geometry of the ruler window (client pixels).
constexpr int kButtonCount = 14;
constexpr int kBarBottom = 21;
constexpr int kStripTop = 21;
constexpr int kStripBottom = 34;
constexpr int kStripRight = 5000;
constexpr int kStripSlack = 8;  // a release this far below the strip still lands on it
constexpr int kWindowWidth = 500;
constexpr int kWindowHeight = 61;
// The hit rectangle of button n (1 to 14).
RECT ButtonRect(int n);

}  // namespace tabruler

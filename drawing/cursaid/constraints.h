// The smart mouse's settings: the record the tool keeps in a host handle, the constraint kinds
// with their texts, pictures and value rules, and the list operations of the manager dialog.
// Nothing here calls the host, so the rules are tested on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cursaid {

#pragma pack(push, 1)
// The settings record: this header, then `count` entries in priority order (highest first).
struct SettingsHeader {
  int32_t range;          // 0: "Constraint Range", points, 16.16
  int32_t within;         // 4: "Objects Within", points, 16.16
  int16_t count;          // 8: entries that follow
  uint8_t on;             // 10: the smart mouse is switched on
  uint8_t sourceLines;    // 11
  uint8_t smartPointers;  // 12
};
static_assert(sizeof(SettingsHeader) == 13);

struct Entry {
  uint16_t kindWord;  // low byte the kind, kActive the check mark
  int16_t value;      // Multiple Lengths: the step times 64
};
static_assert(sizeof(Entry) == 4);

constexpr int kCursorCount = 13;

// The tool's private block (toolData), 32 bytes.
struct PrivateData {
  uint32_t settings;               // 0: handle of the settings record
  int16_t activeCount;             // 4
  uint16_t cursors[kCursorCount];  // 6: cursor 1000 + picture index
};
static_assert(sizeof(PrivateData) == 32);
#pragma pack(pop)

constexpr uint16_t kActive = 0x100;
constexpr int kDefaultCount = 12;
constexpr size_t kDefaultRecordSize = sizeof(SettingsHeader) + kDefaultCount * sizeof(Entry);  // 61

// The kinds.
enum Kind : uint8_t {
  kHorizontal = 0x81, kVertical = 0x82, kDiagonal = 0x83, kAngle = 0x84, kMultipleAngles = 0x85,
  kLength = 0x86, kMultipleLengths = 0x87, kTangent = 0x88,
  kObjectCorners = 0x01, kObjectFractions = 0x02, kAnchors = 0x03, kPolygonFractions = 0x04,
  kObjectEdges = 0x05,
};

// A Multiple Lengths step is kept times 64 in a signed word: 511 points is the largest that fits.
constexpr int kLengthStepScale = 64;
constexpr int kLargestLengthStep = 511;

// String numbers: name in the list (prefix before the value), "New Constraint" name, text after
// the value.
constexpr int kListString = 199;
constexpr int kOfferString = 299;
constexpr int kSuffixString = 399;
// Bitmap of the manager's picture frame: 199 + kind.
constexpr int kPictureBitmap = 199;

inline uint8_t KindOf(const Entry& e) { return static_cast<uint8_t>(e.kindWord & 0xFF); }
inline bool IsActive(const Entry& e) { return (e.kindWord & kActive) != 0; }

bool IsKnownKind(uint8_t kind);
// 0..12 (cursor 1000 + index, palette bitmap 1000 + index), -1 for an unknown kind.
int PictureIndex(uint8_t kind);
// Kinds 0x81 to 0x88 need a source point; 1 to 5 snap to objects.
bool IsLineKind(uint8_t kind);
// Kinds whose entry carries a value (listed with it, edited with "Edit Constraint").
bool HasValue(uint8_t kind);
// Kinds that may stand in the list several times.
bool IsRepeatable(uint8_t kind);

// The 12 default entries and the record made with them at every start.
std::vector<Entry> DefaultEntries();
std::vector<uint8_t> DefaultRecord();

int CountActive(const Entry* entries, int count);

// Every known kind, in the order "New Constraint" lists them.
const std::vector<uint8_t>& AllKinds();
// The kinds "New Constraint" offers for this working list.
std::vector<uint8_t> OfferedKinds(const Entry* entries, int count);

// The value as the user sees and types it (a Multiple Lengths step in points) and back.
int ShownValue(const Entry& e);
int16_t StoredValue(uint8_t kind, int shown);

// The value edit of "New Constraint" for a kind: default, range, and whether it is enabled.
struct NewValueRule {
  int16_t value;
  int32_t minimum;
  int32_t maximum;
  bool enabled;
};
NewValueRule NewRule(uint8_t kind, int16_t resolution);
// The range of "Edit Constraint".
void EditRange(uint8_t kind, int32_t* minimum, int32_t* maximum);

// The entry's text: the list name with the value between the prefix and suffix strings.
std::string EntryText(const Entry& e, const std::string& prefix, const std::string& suffix);

// Moves entry `from` to index `to`, shifting those between; false (nothing changed) when either
// is out of range or they are the same.
bool MoveEntry(std::vector<Entry>& entries, int from, int to);

}  // namespace cursaid

// A macro instance's data and edit log. The data of an object owned by the macro tool is its
// reference rectangle (the integer and fraction words of its bounds, 16 bytes) followed by edit
// records, oldest first: a 16-bit code, a 16-bit length n and n data bytes. Drawing an instance
// plays its records back onto a fresh copy of the master. The data is saved with documents, so
// the layout is a stored format, and what a document holds is trusted no further than its own
// length: a record whose header or data runs past the end ends every walk.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geometry.h"

namespace macros {

constexpr int32_t kRefRectSize = 16;

enum RecordCode : uint16_t {
  kRecStepped = 0,  // never written by an edit: covers bytes a failed shrink left behind
  kRecTextV1 = 11164,
  kRecRotate = 11165,
  kRecFlip = 11166,
  kRecResize = 11167,
  kRecRotateAlt = 11168,
  kRecText = 11169,
};

constexpr int32_t kTextRecordSize = 42;   // +0 object, +2 text kind, +4 the 38-byte text defaults
constexpr int32_t kTextDefaultsSize = 38;
constexpr int32_t kTextAttributesSize = 60;
constexpr int32_t kFontNameSize = 256;
constexpr int32_t kResizeDataSize = 28;
constexpr int32_t kDashEntrySize = 58;
constexpr int32_t kArrowEntrySize = 30;
constexpr int32_t kColorHalfSize = 46;

struct LogRecord {
  uint16_t code = 0;
  int32_t key = 0;     // what tells two records of one code apart for compaction
  int32_t offset = 0;  // of the header in the data
  int32_t size = 0;    // header and data
};

// ---- The bytes alone (no host)

// The records from offset 16 that lie whole inside `length` bytes; the first that does not ends
// the list.
std::vector<LogRecord> ListRecords(const uint8_t* data, int32_t length);
// Cuts the records a later one of the same code and key makes void, in place; the bytes behind
// move down. Answers the new length.
int32_t CompactRecords(uint8_t* data, int32_t length);

// ---- The instance through the host

extern int16_t replayBusy;  // set while a log plays back or an instance is placed: nothing is recorded

bool IsMacroInstance(int16_t object);
bool IsOwnedByMacros(int16_t object);
// The master of macro `index` (0-based) copied, or 0 when there is none to copy.
int16_t CopyMaster(int16_t index);

int AppendInstanceData(int16_t object, const void* bytes, int32_t count, int32_t position);
// One record, header and data in one append: never a header without its data.
int AppendRecord(int16_t object, uint16_t code, const void* data, int32_t n);
int NoteInstanceRect(int16_t object, bool record);

void RecordAttributeEdit(int16_t object, int16_t code);
void RecordTransform(int16_t mode, const uint8_t* transform);
void RecordTextEdit(const uint8_t* textRecord);

void CompactEditLog(int16_t instance);
void ReplayEditLog(int16_t instance, int16_t copy);
void ApplyEditsToCopy(int16_t instance, int16_t copy);
void FitObjectToRect(const LongRect* rect, int16_t object);

}  // namespace macros

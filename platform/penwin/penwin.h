// What the pen extension library stand-in answers (penwin.dll); its clients declare the same.
//
// - Ordinal 135, the pen-event test: (message, extra information) -> nonzero when the message is
//   a mouse message of a pen event the library still knows.
// - Ordinal 139, the event data: (first reference, last reference, point, extra words, count,
//   flags) -> the number of events written (1), or -1 for a reference it does not know. Only
//   count 1 and first == last are served. The extra words are the pen's kExtraWords words in the
//   order of the description; the point is the event's in screen pixels; flags get 0.
// - The driver procedure, message kDescribe with lParam1 the address of a kDescriptionSize-byte
//   buffer: word 0 is the size (74), word 2 the number of extra words; from byte 20 one 6-byte
//   descriptor a word (16-bit type, then two 16-bit limits), 0 after the last. The pressure
//   (type 1) is the third word, after two tilt words (types 4 and 5): a client that takes word 0
//   for the pressure reads a tilt.
#pragma once

#include <cstdint>

namespace penwin {

constexpr unsigned kDescribe = 0x0807;
constexpr int kDescriptionSize = 74;
constexpr int kDescriptorsAt = 20;
constexpr int kExtraWords = 3;
constexpr int kPressureWord = 2;
constexpr uint16_t kTypePressure = 1;
constexpr uint16_t kTypeTiltX = 4;
constexpr uint16_t kTypeTiltY = 5;
constexpr uint16_t kTiltValue = 0x0777;  // the tilt words of every event
constexpr uint16_t kMaxPressure = 255;

}  // namespace penwin

// The printer description reader: a plain text scanner over the bytes of a PPD file held whole in
// one host handle. It knows main keywords (an asterisk after a line end), comment lines ("*%")
// and quoted values (which may run over several lines); nothing else of the format.
#pragma once

#include <cstdint>

#include "host/geometry.h"
#include "host/services.h"

namespace sep {

// Size of the work buffer a value is read into: a longer value is refused, never cut.
constexpr int32_t kPpdValueMax = 2048;

// ReadPpdValue's answers.
constexpr int16_t kPpdFound = 0;
constexpr int16_t kPpdTooLong = -1;
constexpr int16_t kPpdNotFound = -2;

// The whole file in a new handle (the caller frees it); 0 when it cannot be opened or read.
HostHandle LoadPpdFile(const char* path);

// The position just after the first occurrence of `keyword` at a keyword start (after its
// asterisk) from `start` on, the keyword matched as a prefix of the line's keyword text; -1.
int32_t FindPpdKeyword(const char* buffer, int32_t size, int32_t start, const char* keyword);

// From `position`, past spaces and tabs: at the end of the buffer or a line end *count is 0 and
// that position is answered. Otherwise the characters after the current one up to the next
// double quote (or the end of the buffer) are counted into *count and copied into out, at most
// `capacity` of them (not NUL-terminated); the answer is the position of the closing quote.
int32_t ReadPpdQuotedValue(const char* buffer, int32_t size, int32_t position, char* out, int32_t capacity,
                           int32_t* count);

// The quoted value of the first line of `keyword` into out (null: only measured), *capacity its
// room on entry and the length written on return. kPpdFound; kPpdTooLong when the value is longer
// than *capacity or than kPpdValueMax; kPpdNotFound. Not found or too long: out gets "{ }" when
// it has room for it (*capacity 3), else nothing (*capacity 0).
int16_t ReadPpdValue(const char* buffer, int32_t size, const char* keyword, char* out, int32_t* capacity);

// In place: every blank removed, each '-' and '/' made '.'; NUL-terminated.
void NormalizeScreenKey(char* text);

// The screen procedures of cyan, magenta, yellow and black for the screen option: out[i] receives
// the value (length[i] its room on entry, its length on return), or "CurrentProc" when the value
// is missing or too long. Not NUL-terminated.
void ReadScreenProcs(HostHandle ppd, const char* screenKey, char* const out[4], int32_t length[4]);

// The screen angles of cyan, magenta, yellow and black for the screen option; an angle whose
// value is missing, too long or not a number is left as it is.
void ReadScreenAngles(HostHandle ppd, const char* screenKey, Fixed* const angles[4]);

}  // namespace sep

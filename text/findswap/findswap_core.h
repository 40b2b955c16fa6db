// What search and replace computes: the word-character table and the match of a find text in
// the bytes of a text.
#pragma once

#include <cstdint>

#include "host/fourcc.h"

namespace findswap {

constexpr uint32_t kSignature = FourCC("Se&R");

// Options: bit 0 whole word, bit 1 match case.
constexpr int kWholeWord = 1;
constexpr int kMatchCase = 2;

// Nonzero for the bytes that make words: the backspace, the digits, the ASCII letters, 0x80 to
// 0x9F and the letters of the upper half.
bool IsWordCharacter(uint8_t c);

// The first offset i >= start at which the find text (length n, 1 to 255) stands in the text, or
// -1. Without match case the ASCII letters match in either case (no other byte folds); with
// whole word the match must not have a word character right before or after it.
int32_t FindIn(const uint8_t* text, int32_t length, int32_t start, const uint8_t* find, int n, int options);

}  // namespace findswap

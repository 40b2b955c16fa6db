// Four-character codes: tool signatures, object owners, settings-store creators and types.
//
// Passed as a long, a code holds its first character in the lowest byte, so that the four bytes
// in memory read as the characters in order ("Flin" is 0x6E696C46). The same value is what a
// descriptor or an object header stores at its signature offset.
#pragma once

#include <cstdint>

constexpr uint32_t FourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// Character i (0-based) of a code, for messages and logs.
constexpr char FourCCChar(uint32_t code, int i) { return static_cast<char>((code >> (8 * i)) & 0xFF); }

static_assert(FourCC("Flin") == 0x6E696C46);

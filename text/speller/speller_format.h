// The speller's dictionary format: the 1024-byte dictionary header, the 236-byte user
// environment header, and the coding of words into entries. Pure byte work with no host calls,
// shared by the engine and the dictionary builder (tools/spelldict).
//
// Files hold the header's 16- and 32-bit fields big-endian; the engine converts them with the
// host's HostSwapRecord and the template below, the builder writes them with ToStoredOrder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace speller {

#pragma pack(push, 1)
struct DictionaryHeader {
  uint32_t wordDataSize;        // +0 bytes of main word data (from file offset 1024)
  uint32_t indexSize;           // +4 bytes of block index (4 per key), after the word data
  // +8..+43: overlaid by the first 36 bytes of the user environment header.
  uint32_t userDataSize;        // +8
  int16_t resultSign;           // +12 factor on every word-check result
  uint16_t mainInMemory;        // +14
  uint16_t variant;             // +16
  uint16_t reserved18;
  uint16_t reserved20;
  uint16_t keepLearned;         // +22
  uint16_t userListFull;        // +24
  uint16_t reserved26;
  uint16_t identity;            // +28
  uint16_t reserved30[7];       // +30..+43
  uint32_t digitBase;           // +44 number of digit characters (1..16)
  uint8_t digitChars[16];       // +48
  int16_t mainTagDigits;        // +64 tag digits of main-list words; negative: variable length
  uint16_t stripMark238;        // +66
  uint16_t reserved68[6];       // +68..+79
  uint8_t reserved80[146];      // +80
  uint8_t collation[256];       // +226 sort weight of every byte
  uint8_t decodeTable[30];      // +482 characters of the one- (0..14) and two-nibble (15..29) codes
  uint8_t oneNibbleCode[256];   // +512 one-nibble code 1..15 of a character, or 0
  uint8_t twoNibbleCode[256];   // +768 second nibble 1..15 of a two-nibble code, or 0
};

struct UserEnvironmentHeader {
  uint32_t userDataSize;        // +0
  int16_t resultSign;           // +4
  uint16_t mainInMemory;        // +6
  uint16_t variant;             // +8
  uint16_t reserved10;
  uint16_t reserved12;
  uint16_t keepLearned;         // +14
  uint16_t userListFull;        // +16
  uint16_t reserved18;
  uint16_t identity;            // +20
  uint16_t reserved22[7];       // +22..+35
  uint8_t unread[200];          // +36
};
#pragma pack(pop)

static_assert(sizeof(DictionaryHeader) == 1024);
static_assert(offsetof(DictionaryHeader, indexSize) == 4);
static_assert(offsetof(DictionaryHeader, userDataSize) == 8);
static_assert(offsetof(DictionaryHeader, resultSign) == 12);
static_assert(offsetof(DictionaryHeader, mainInMemory) == 14);
static_assert(offsetof(DictionaryHeader, variant) == 16);
static_assert(offsetof(DictionaryHeader, keepLearned) == 22);
static_assert(offsetof(DictionaryHeader, userListFull) == 24);
static_assert(offsetof(DictionaryHeader, identity) == 28);
static_assert(offsetof(DictionaryHeader, digitBase) == 44);
static_assert(offsetof(DictionaryHeader, digitChars) == 48);
static_assert(offsetof(DictionaryHeader, mainTagDigits) == 64);
static_assert(offsetof(DictionaryHeader, stripMark238) == 66);
static_assert(offsetof(DictionaryHeader, reserved80) == 80);
static_assert(offsetof(DictionaryHeader, collation) == 226);
static_assert(offsetof(DictionaryHeader, decodeTable) == 482);
static_assert(offsetof(DictionaryHeader, oneNibbleCode) == 512);
static_assert(offsetof(DictionaryHeader, twoNibbleCode) == 768);
static_assert(sizeof(UserEnvironmentHeader) == 236);
static_assert(offsetof(UserEnvironmentHeader, resultSign) == 4);
static_assert(offsetof(UserEnvironmentHeader, keepLearned) == 14);
static_assert(offsetof(UserEnvironmentHeader, userListFull) == 16);
static_assert(offsetof(UserEnvironmentHeader, identity) == 20);
static_assert(offsetof(UserEnvironmentHeader, unread) == 36);
// The user environment's first 36 bytes lie over the dictionary header's bytes 8..43.
static_assert(offsetof(DictionaryHeader, digitBase) - offsetof(DictionaryHeader, userDataSize) == 36);

constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kUserHeaderSize = 236;
constexpr uint32_t kUserOverlayOffset = 8;
constexpr uint32_t kUserOverlaySize = 36;
constexpr int kBlockSize = 512;
constexpr int kKeySize = 4;
constexpr uint16_t kUnboundIdentity = 11164;

// HostSwapRecord templates: entries {kind, count (16-bit), size 0}, ended by 0x7F. Kind 2 is a
// 32-bit field, 9 a 16-bit one, 12 bytes kept as they are.
extern const uint8_t kHeaderSwapTemplate[];
extern const uint8_t kUserWordsSwapTemplate[];  // the user environment's 16 words at +4
extern const uint8_t kUserSizeSwapTemplate[];   // its long at +0
// Bytes the template covers (checked: exactly the record's size); -1 for an unknown kind.
int TemplateBytes(const uint8_t* swapTemplate);
// Reverses every 16- and 32-bit field the template names, as the host's conversion does on
// this (little-endian) machine: the builder writes stored order with it.
void ToStoredOrder(void* record, const uint8_t* swapTemplate);

// The header of an empty user environment bound to no dictionary (identity 11164, resultSign
// 1), in stored order: the whole file of one.
UserEnvironmentHeader EmptyUserEnvironment();

// Marks and characters of stored words.
constexpr uint8_t kEndMarkNibble = 12;
constexpr uint8_t kPadNibble = 15;
constexpr uint8_t kVariantByte = 31;
constexpr uint8_t kCapitalMark = 239;
constexpr uint8_t kMark238 = 238;
constexpr uint8_t kGroupBase = 240;    // 240 + k: keep the previous word less k characters
constexpr uint8_t kFirstCodable = 31;
constexpr int kMaxNibbles = 510;
constexpr int kMaxEntryBytes = 256;

// Codes `n` characters into `out` (room for kMaxEntryBytes): the byte length, -1 when a byte
// 0..30 is among them, -2 when the coding needs more than 510 nibbles.
int EncodeEntry(const DictionaryHeader& h, const uint8_t* chars, int n, uint8_t* out);

struct Decoded {
  int length = 0;  // characters written to the output
  int bytes = 0;   // (nibbles read + 1) / 2
  bool cut = false;  // the output was full before the entry ended
};
// Decodes the entry at `bytes` (at most `size` of them) into `out` (room for `room`
// characters). Stops at the end mark and, in first-word mode, at a character of 240 or more.
Decoded DecodeEntry(const DictionaryHeader& h, const uint8_t* bytes, int size, bool firstWord,
                    uint8_t* out, int room);

// An entry ends at byte i when it is 12 after a byte with a nonzero low nibble, or 207 after a
// byte above 15 whose low nibble is 0.
inline bool IsEndByte(uint8_t previous, uint8_t b) {
  return (b == 0x0C && (previous & 0x0F) != 0) || (b == 0xCF && (previous & 0x0F) == 0 && previous > 15);
}

// The characters of `value` written in exactly `digits` of the header's digits, least
// significant first. Answers the count; 0 when they do not fit `room` or the header's digit
// base is not 1..16.
int WriteTag(const DictionaryHeader& h, uint32_t value, int digits, uint8_t* out, int room);
// The digit value of `c`, -1 when it is no digit.
int DigitValue(const DictionaryHeader& h, uint8_t c);

}  // namespace speller

// The WPG reader: recognises a WPG 1.0 file by its 16-byte head, reads its records into the token
// buffer (qxmfw/tokenbuffer.h) with the colour map and attributes it keeps, and replays the
// buffer into the caller's sink when the reading is over, whatever its outcome (reader.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxm/qxm.h"
#include "qxm/tokens.h"

namespace wpg {

// The 16 bytes a WPG 1.0 file starts with.
extern const uint8_t kFileHead[16];
// The colour map a drawing starts with (0xRRGGBB).
extern const uint32_t kDefaultColors[256];

// The most points of a polyline and characters of a text that are kept (the rest are stepped
// over); the biggest image buffer made for a bitmap.
constexpr size_t kMaxPoints = 2093;
constexpr size_t kMaxChars = 2052;
constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;

// QXM_OK when the file starts with kFileHead, else QXM_ERR_WRONG_FORMAT (also when it cannot be
// read). No size test.
uint16_t IsWpgFile(QxmFileSpec* fileRecord);

// What a reading leaves, for the tests.
struct Report {
  uint32_t colors[256] = {};
  size_t blocks = 0;  // token-buffer blocks used
};

// Reads the file's records into a token buffer and replays it through `sink` (the import
// object's copy; WIN.INI [WPG import] Options steer the replay). Answers the reader's code (0
// after record 16, QXM_ERR_WRONG_FORMAT for a file that ends early or a record whose fields
// cannot be read, QXM_ERR_BAD_DATA for a bitmap row too wide for a token, QXM_ERR_NO_MEMORY), or
// when the reading succeeded, the sink answer that stopped the replay.
uint16_t ImportTokens(QxmFileSpec* fileRecord, const QxmTokenSink& sink, Report* report = nullptr);

}  // namespace wpg

// The RTF reader of rtfport: the file test, the extraction of the font and colour tables, and the
// body reader that turns the file into runs of uniformly formatted characters inserted into text
// blocks (raster_io/common, text_blocks.h).
#pragma once

#include <cstdint>
#include <string>

#include "text_blocks.h"
#include "windows.h"

namespace rtfport {

constexpr UINT kNotRtfString = 50;
constexpr UINT kTooBigString = 999;
constexpr int16_t kRefused = -2;
constexpr int16_t kFailed = -1;

// The chunk the body is read in; the buffer has room for the '}' and the NUL after a full chunk.
constexpr int32_t kChunkBytes = 8192;
constexpr int32_t kChunkBuffer = kChunkBytes + 2;
constexpr int32_t kRunStep = 511;
constexpr int32_t kCharsPerBlock = 13312;

// Whether "{\rtf" occurs in `bytes`.
bool LooksLikeRtf(const char* bytes, size_t count);

// The text from `start` up to and including `end` found in 255-byte pieces of the file from
// `from` on (markers are looked for within one piece); "" when the start marker is not found.
// The file is put back at its start. False when a buffer cannot be had.
bool ExtractRtfGroup(int16_t file, int32_t from, const char* start, const char* end, textblocks::RunFormat* format,
                     std::string* text);

// The font name entry `number` of `fonts` names, "Times New Roman" when there is none.
std::string LookUpRtfFont(const std::string& fonts, int32_t number);
// Sets the colour of `format` to entry `number` of `colors`; an entry that is not there changes
// nothing.
void LookUpRtfColor(const std::string& colors, int32_t number, textblocks::RunFormat* format);

// The whole file: the test, the tables, the body. 0 done, -1 failed (memory, a block that could
// not be made part-way, a body that is not RTF), -2 not RTF (the message shown).
int16_t ReadRtfFile(HINSTANCE instance, textblocks::RunFormat* format);

}  // namespace rtfport

// The TIFF tool's own TIFF library: files, the chain of image file directories, the in-memory
// directories and their tags, an image's geometry and palette, and the buffered strip reader the
// codecs (tiff_codecs.h) sit on. Every function answers failure with 0 (or -1 where noted) and
// sets the last error (TiffLastError). Records live in host handles; no file stays open between
// calls: each run opens the file by its path and closes it again.
#pragma once

#include <cstdint>

#include "host/bitmap.h"
#include "host/services.h"

namespace dxtiff {

// OpenTiffFile modes.
constexpr int16_t T_READ = 0;
constexpr int16_t T_APPEND = 2;
constexpr int16_t T_CREAT = 3;

// Error numbers (TiffErrorText).
enum TiffError : int16_t {
  kOk = 0,
  kNoMemory = 1,
  kBadMode = 2,
  kBadIndex = 3,
  kBadStrip = 4,
  kEndOfFile = 5,
  kIoError = 6,
  kPathTooLong = 7,
  kNotTiff = 8,
  kBadTag = 9,
  kMissingTag = 10,
  kUnknownCompression = 11,
  kCodecError = 12,
  kNoSuchTag = 13,
  kBadByteOrder = 14,
  kBadBitOrder = 15,
  kUnsupportedColor = 16,
  kTooFewColors = 17,
};

// Field types.
constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSLong = 9;

// Tags the library and the tool read.
enum Tag : uint16_t {
  kNewSubfileType = 254,
  kSubfileType = 255,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfiguration = 284,
  kGroup3Options = 292,
  kGroup4Options = 293,
  kResolutionUnit = 296,
  kSoftware = 305,
  kPredictor = 317,
  kColorMap = 320,
};

constexpr int kMaxImages = 200;
// The in-memory path holds a whole Linux path; a longer one is error 7.
constexpr int kMaxPath = 4096;

// What GetTiffFileInfo copies out.
struct TiffFileInfo {
  char path[kMaxPath];
  uint16_t byteOrder;
  uint16_t imageCount;
  uint32_t firstIfd;
};

// Called once per decoded row, top row first; 0 goes on, anything else stops the run and becomes
// its error.
using TiffRowProc = int16_t (*)(uint8_t* row, int16_t rowIndex, int32_t userValue);

HostHandle OpenTiffFile(const char* path, int16_t mode);
int16_t CloseTiffFile(HostHandle file);
int16_t LoadTiffImage(HostHandle file, int16_t index);
int16_t UnloadTiffImage(HostHandle file, int16_t index);
// The number of images the open file holds.
int16_t TiffImageCount(HostHandle file);

int16_t GetTiffTagData(HostHandle file, int16_t index, uint16_t tag, HostHandle* data, uint16_t* type, int32_t* count);
int16_t GetTiffTagValue(HostHandle file, int16_t index, uint16_t tag, void* out);
// GetTiffTagValue into a number: `out` gets the first value (a RATIONAL's numerator), whatever
// type the file gave the tag, through a buffer large enough for any of them.
inline bool GetTiffTagNumber(HostHandle file, int16_t index, uint16_t tag, uint32_t* out) {
  uint32_t v[2] = {0, 0};
  if (!GetTiffTagValue(file, index, tag, v)) return false;
  *out = v[0];
  return true;
}
// 0 or an error number.
int16_t GetTiffImageInfo(HostHandle file, int16_t index, DibInfoHeader* out);
// A handle of the 40-byte header and its palette (RGBQUAD entries); 0 on failure.
HostHandle BuildTiffDibHeader(HostHandle file, int16_t index);
void GetTiffFileInfo(HostHandle file, TiffFileInfo* out);

// Reads the image's rows from `firstStrip` on (0: all), `rowCount` rows (0: all).
int16_t ReadTiffImage(HostHandle file, int16_t index, int32_t firstStrip, int32_t rowCount, int32_t userValue,
                      TiffRowProc proc);

// The writer. A new in-memory image of the file: its index, -1 when all 200 are taken or memory is
// short.
int16_t AddTiffImage(HostHandle file);
// Sets (or replaces) a tag of an in-memory image: `count` values of `type` in machine order.
int16_t SetTiffTag(HostHandle file, int16_t index, uint16_t tag, uint16_t type, uint32_t count, const void* values);
// One value: SHORT, LONG, or RATIONAL value / 1.
int16_t SetTiffTagValue(HostHandle file, int16_t index, uint16_t tag, uint16_t type, uint32_t value);
// Writes the image: `proc` fills each row (top row first, the buffer zeroed), strips back to back,
// the values too large for their entries, the directory, and the link to it at the link position.
int16_t WriteTiffImage(HostHandle file, int16_t index, int32_t userValue, TiffRowProc proc);

int16_t TiffLastError();
// The text of `number` (outside 0 to 17: of the last error) into `buffer` (64 bytes hold any).
void TiffErrorText(char* buffer, int16_t number);
void TiffVersion(char* buffer, int16_t size);

// The last error, for the library's own files.
void SetTiffError(int16_t error);

}  // namespace dxtiff

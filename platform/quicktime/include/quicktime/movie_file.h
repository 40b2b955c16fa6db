// The movie file reader of the movie library stand-in: a movie's atoms (moov: mvhd, trak: tkhd,
// mdia: mdhd, hdlr, minf: stbl: stsd, stts, stsc, stsz, stco or co64) read into what the library
// answers about the movie, and the frames of uncompressed 24-bit video ('raw ') decoded.
//
// The bytes come from files the user chose: every count, size and offset is checked against
// the atom that holds it and against the limits below before anything is allocated or read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quicktime {

constexpr uint32_t kMaxMoovBytes = 64u << 20;   // the movie atom is read whole
constexpr uint32_t kMaxSamples = 1u << 22;       // frames of the video track
constexpr int kMaxFrameSide = 4096;              // pixels a side of a decoded frame

constexpr uint32_t FourCc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

struct MovieInfo {
  int32_t timeScale = 600;      // movie time units a second (mvhd)
  int32_t duration = 0;         // in movie time (mvhd)
  int32_t preferredRate = 0x10000;  // Fixed (mvhd)
  int16_t volume = 0x100;       // 8.8 (mvhd)
  int32_t posterTime = 0;       // movie time of the poster picture (mvhd)
  int16_t width = 0;            // the movie's box, in pixels (tkhd of the video track)
  int16_t height = 0;
  // The video track, when there is one.
  bool hasVideo = false;
  int32_t mediaScale = 0;       // its media time units a second (mdhd)
  uint32_t codec = 0;           // the sample description's format ('raw ', 'jpeg', ...)
  int16_t frameWidth = 0;
  int16_t frameHeight = 0;
  int16_t depth = 0;
  std::vector<int64_t> starts;    // each frame's start in media time, ascending
  std::vector<uint64_t> offsets;  // each frame's place in the file
  std::vector<uint32_t> sizes;    // and its bytes
};

// Reads `count` bytes at `offset` of the file, false when the file is shorter.
using ReadAt = std::function<bool(uint64_t offset, void* to, size_t count)>;

// The movie in a file of `fileSize` bytes: its top-level atoms are walked to the movie atom,
// which is read and parsed. False, with why, for a file that holds no sound movie atom.
bool ReadMovie(const ReadAt& read, uint64_t fileSize, MovieInfo* out, std::string* why);
// The movie atom's contents (what follows its 8-byte header).
bool ParseMovieAtom(std::span<const uint8_t> moov, MovieInfo* out, std::string* why);

// The frame showing at `movieTime`: the last one starting at or before it; -1 without frames.
int FrameAt(const MovieInfo& movie, int32_t movieTime);

// A picture as a bottom-up 24-bit DIB: rows of `stride` bytes, blue, green, red.
struct Frame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bgr;
};
// Decodes one frame's bytes; false when the codec is not 'raw ' at 24 bits or the bytes do not
// hold the frame.
bool DecodeFrame(const MovieInfo& movie, std::span<const uint8_t> sample, Frame* out);
bool CanDecode(const MovieInfo& movie);

}  // namespace quicktime

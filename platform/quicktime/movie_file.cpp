// The movie atoms and the raw frames (quicktime/movie_file.h).
#include "quicktime/movie_file.h"

#include <algorithm>
#include <cstring>

namespace quicktime {
namespace {

// Atom fields are big-endian and may sit at odd addresses, so they are put together byte by byte;
// the caller must have checked the length.
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// The casts come before the shifts because a byte of 0x80 or more, shifted 24 bits as a plain int,
// would not fit.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }

// Keeps unsigned file values from turning negative as int32_t: 0xFFFFFFFF becomes 0x7FFFFFFF.
int32_t Clamp32(uint64_t v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(v); }

// One atom inside a span: its type and contents.
struct Atom {
  uint32_t type = 0;
  std::span<const uint8_t> body;
};

// The atoms of a container's contents; false when one runs past its container.
bool Children(std::span<const uint8_t> in, std::vector<Atom>* out) {
  size_t at = 0;
  // Since at stays at or below in.size(), the subtraction cannot wrap. A tail of fewer than 8
  // bytes cannot hold a header and is ignored.
  while (in.size() - at >= 8) {
    uint64_t size = Be32(&in[at]);
    const uint32_t type = Be32(&in[at + 4]);
    size_t header = 8;
    // A size of 1 says that the real size is the 64-bit number after the type, which makes the
    // header 16 bytes long.
    if (size == 1) {
      if (in.size() - at < 16) return false;
      size = Be64(&in[at + 8]);
      header = 16;
    } else if (size == 0) {
      size = in.size() - at;  // to the end of its container
    }
    // The size counts its own header, so a smaller one is malformed. The test also moves the loop
    // on by at least 8 bytes a turn, and comparing with the bytes left avoids a sum that could
    // overflow.
    if (size < header || size > in.size() - at) return false;
    out->push_back(Atom{type, in.subspan(at + header, size_t(size) - header)});
    at += size_t(size);
  }
  return true;
}

// Gives the first match, so later duplicates are passed over. The pointer is into the vector and
// holds only while that vector is unchanged.
const Atom* Find(const std::vector<Atom>& atoms, uint32_t type) {
  for (const Atom& a : atoms)
    if (a.type == type) return &a;
  return nullptr;
}

// What ReadTrack gathers before ParseMovieAtom chooses a track; the sample tables stay unparsed
// until ReadSamples gets them.
struct Track {
  bool video = false;
  int16_t width = 0, height = 0;
  int32_t mediaScale = 0;
  bool hasTables = false;
  std::vector<Atom> stblChildren;
};

// Returns false so that a caller can give the reason and leave in one statement; a null why drops
// the text.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

bool ReadMvhd(std::span<const uint8_t> b, MovieInfo* m) {
  if (b.size() < 4) return false;
  size_t at = 4;
  // Version 1 holds its two dates and the duration in 64 bits, version 0 in 32. Both branches
  // leave at just past the duration, so the reads after them serve either layout.
  if (b[0] == 1) {
    if (b.size() < 4 + 28 + 80) return false;
    at += 16;
    m->timeScale = Clamp32(Be32(&b[at]));
    m->duration = Clamp32(Be64(&b[at + 4]));
    at += 12;
  } else {
    if (b.size() < 4 + 16 + 80) return false;
    at += 8;
    m->timeScale = Clamp32(Be32(&b[at]));
    m->duration = Clamp32(Be32(&b[at + 4]));
    at += 8;
  }
  m->preferredRate = int32_t(Be32(&b[at]));
  m->volume = int16_t(Be16(&b[at + 4]));
  // reserved 10, matrix 36, preview time and duration, then the poster time
  m->posterTime = Clamp32(Be32(&b[at + 6 + 10 + 36 + 8]));
  // A scale of zero is refused, as movie times could not be turned into seconds or media time with
  // it.
  return m->timeScale > 0;
}

bool ReadTkhd(std::span<const uint8_t> b, Track* t) {
  // The wider times of version 1 take 12 bytes more, which moves the width from offset 76 to 88.
  const size_t sizeAt = b.size() >= 1 && b[0] == 1 ? 4 + 32 + 52 : 4 + 20 + 52;
  if (b.size() < sizeAt + 8) return false;
  // 16.16 pixels; the box is kept within what a window can show
  t->width = int16_t(std::min<uint32_t>(Be32(&b[sizeAt]) >> 16, 32767));
  t->height = int16_t(std::min<uint32_t>(Be32(&b[sizeAt + 4]) >> 16, 32767));
  return true;
}

bool ReadMdhd(std::span<const uint8_t> b, Track* t) {
  // Two dates of 4 or 8 bytes come before the scale, putting it at offset 12 or 20.
  const size_t at = b.size() >= 1 && b[0] == 1 ? 4 + 16 : 4 + 8;
  if (b.size() < at + 4) return false;
  t->mediaScale = Clamp32(Be32(&b[at]));
  return true;
}

// False makes ParseMovieAtom refuse the whole movie. A track that is not video, or that lacks minf
// or stbl, still returns true: its box can count, but hasTables stays false and no frames are
// taken from it.
bool ReadTrack(std::span<const uint8_t> body, Track* t) {
  std::vector<Atom> trak;
  if (!Children(body, &trak)) return false;
  const Atom* tkhd = Find(trak, FourCc("tkhd"));
  const Atom* mdia = Find(trak, FourCc("mdia"));
  if (!tkhd || !ReadTkhd(tkhd->body, t) || !mdia) return false;
  std::vector<Atom> media;
  if (!Children(mdia->body, &media)) return false;
  const Atom* mdhd = Find(media, FourCc("mdhd"));
  const Atom* hdlr = Find(media, FourCc("hdlr"));
  const Atom* minf = Find(media, FourCc("minf"));
  if (!mdhd || !ReadMdhd(mdhd->body, t)) return false;
  // The handler's subtype follows 4 bytes of version and flags and 4 of component type. A missing
  // or short handler makes the track non-video, not an error.
  t->video = hdlr && hdlr->body.size() >= 12 && Be32(&hdlr->body[8]) == FourCc("vide");
  if (!t->video || !minf) return true;
  std::vector<Atom> info;
  if (!Children(minf->body, &info)) return false;
  const Atom* stbl = Find(info, FourCc("stbl"));
  if (!stbl) return true;
  // The children point into `body`, which outlives the track's use.
  t->hasTables = true;
  return Children(stbl->body, &t->stblChildren);
}

// The sample tables into frames: their start times, places and sizes.
bool ReadSamples(const std::vector<Atom>& stbl, MovieInfo* m, std::string* why) {
  const Atom* stsd = Find(stbl, FourCc("stsd"));
  const Atom* stts = Find(stbl, FourCc("stts"));
  const Atom* stsc = Find(stbl, FourCc("stsc"));
  const Atom* stsz = Find(stbl, FourCc("stsz"));
  const Atom* stco = Find(stbl, FourCc("stco"));
  const Atom* co64 = Find(stbl, FourCc("co64"));
  if (!stsd || !stts || !stsc || !stsz || (!stco && !co64)) return Fail(why, "a sample table is missing");
  // The first sample description: format at +4 of the entry, then the video fields.
  const auto d = stsd->body;
  // The length covers the furthest field read below, the depth, which ends at byte 92 of the body.
  if (d.size() < 8 + 8 + 78 || Be32(&d[4]) == 0) return Fail(why, "no sample description");
  const uint8_t* e = &d[8];
  m->codec = Be32(e + 4);
  m->frameWidth = int16_t(Be16(e + 32));
  m->frameHeight = int16_t(Be16(e + 34));
  m->depth = int16_t(Be16(e + 82));

  const auto z = stsz->body;
  if (z.size() < 12) return Fail(why, "short sample size table");
  const uint32_t constant = Be32(&z[4]);
  const uint32_t count = Be32(&z[8]);
  // Tested before the count sizes the vectors, so a damaged file cannot ask for more entries than
  // the limit.
  if (count > kMaxSamples) return Fail(why, "too many frames");
  // A nonzero constant is the size of every frame and needs no table; otherwise there must be 4
  // bytes for each frame.
  if (constant == 0 && (z.size() - 12) / 4 < count) return Fail(why, "short sample size table");
  m->sizes.resize(count);
  for (uint32_t i = 0; i < count; ++i) m->sizes[i] = constant ? constant : Be32(&z[12 + 4 * size_t(i)]);

  // Times: runs of (count, duration); frames past the table keep the last start.
  const auto t = stts->body;
  if (t.size() < 8) return Fail(why, "short time table");
  const uint32_t runs = Be32(&t[4]);
  if ((t.size() - 8) / 8 < runs) return Fail(why, "short time table");
  m->starts.assign(count, 0);
  int64_t time = 0;
  size_t k = 0;
  // Runs (2, 10) and (1, 20) for four frames give starts 0, 10, 20 and 40, the last one from the
  // loop after this. Durations are unsigned, so the starts do not descend, which FrameAt's binary
  // search needs.
  for (uint32_t r = 0; r < runs && k < count; ++r) {
    const uint32_t n = Be32(&t[8 + 8 * size_t(r)]);
    const uint32_t delta = Be32(&t[12 + 8 * size_t(r)]);
    for (uint32_t j = 0; j < n && k < count; ++j, ++k) {
      m->starts[k] = time;
      time += delta;
    }
  }
  for (; k < count; ++k) m->starts[k] = time;

  // Chunks: offsets, and runs of (first chunk, samples a chunk) in ascending order.
  const bool wide = !stco;
  const auto o = wide ? co64->body : stco->body;
  if (o.size() < 8) return Fail(why, "short chunk table");
  const uint32_t chunks = Be32(&o[4]);
  const size_t width = wide ? 8 : 4;
  if ((o.size() - 8) / width < chunks) return Fail(why, "short chunk table");
  const auto c = stsc->body;
  if (c.size() < 8) return Fail(why, "short chunk map");
  const uint32_t entries = Be32(&c[4]);
  if ((c.size() - 8) / 12 < entries) return Fail(why, "short chunk map");
  m->offsets.assign(count, 0);
  size_t sample = 0;
  for (uint32_t i = 0; i < entries && sample < count; ++i) {
    const uint32_t first = Be32(&c[8 + 12 * size_t(i)]);
    const uint32_t perChunk = Be32(&c[12 + 12 * size_t(i)]);
    // A run lasts until the next entry's first chunk, the last run to the final chunk; chunks
    // count from 1. With 4 chunks, entries (1, 3) and (3, 2) put 3 frames in chunks 1 and 2, and 2
    // frames in chunks 3 and 4.
    const uint32_t next = i + 1 < entries ? Be32(&c[20 + 12 * size_t(i)]) : chunks + 1;
    if (first < 1 || next <= first) return Fail(why, "chunk map out of order");
    // The test against chunks keeps the offset lookup inside its table when a later entry names a
    // chunk beyond it.
    for (uint32_t chunk = first; chunk < next && chunk <= chunks && sample < count; ++chunk) {
      const uint8_t* at = &o[8 + width * (chunk - 1)];
      uint64_t offset = wide ? Be64(at) : Be32(at);
      // Frames lie back to back in a chunk: sizes 50 and 60 in a chunk at 1000 give offsets 1000
      // and 1050.
      for (uint32_t j = 0; j < perChunk && sample < count; ++j, ++sample) {
        m->offsets[sample] = offset;
        offset += m->sizes[sample];
      }
    }
  }
  // A count of zero passes, so hasVideo can be true with empty tables; FrameAt tests for that.
  if (sample < count) return Fail(why, "frames without a chunk");
  m->hasVideo = true;
  return true;
}

}  // namespace

// Fills a local record and moves it out at the end, so a failure leaves *out as it was.
bool ParseMovieAtom(std::span<const uint8_t> moov, MovieInfo* out, std::string* why) {
  MovieInfo m;
  std::vector<Atom> atoms;
  if (!Children(moov, &atoms)) return Fail(why, "an atom runs past the movie atom");
  const Atom* mvhd = Find(atoms, FourCc("mvhd"));
  if (!mvhd || !ReadMvhd(mvhd->body, &m)) return Fail(why, "no movie header");
  bool boxed = false;
  for (const Atom& a : atoms) {
    if (a.type != FourCc("trak")) continue;
    Track t;
    if (!ReadTrack(a.body, &t)) return Fail(why, "a track cannot be read");
    // The first track gives the box until a video track replaces it, so a leading sound track of 0
    // by 0 does not decide the movie's size.
    if (!boxed || (t.video && !m.hasVideo)) {
      m.width = t.width;
      m.height = t.height;
      boxed = true;
    }
    if (t.video && !m.hasVideo && t.hasTables && t.mediaScale > 0) {
      m.mediaScale = t.mediaScale;
      // Frames come from the first video track with tables and a positive scale. If its tables are
      // bad the movie is refused; no later track is tried.
      if (!ReadSamples(t.stblChildren, &m, why)) return false;
    }
  }
  if (!boxed) return Fail(why, "the movie has no track");
  *out = std::move(m);
  return true;
}

// Reads just the headers of the top-level atoms and steps over their contents, so the media data
// is not loaded; only the first moov body is.
bool ReadMovie(const ReadAt& read, uint64_t fileSize, MovieInfo* out, std::string* why) {
  uint64_t at = 0;
  while (fileSize - at >= 8) {
    uint8_t h[16];
    if (!read(at, h, 8)) return Fail(why, "the file ends inside an atom header");
    uint64_t size = Be32(h);
    const uint32_t type = Be32(h + 4);
    uint64_t header = 8;
    if (size == 1) {
      if (fileSize - at < 16 || !read(at + 8, h + 8, 8)) return Fail(why, "the file ends inside an atom header");
      size = Be64(h + 8);
      header = 16;
    } else if (size == 0) {
      size = fileSize - at;
    }
    if (size < header || size > fileSize - at) return Fail(why, "an atom runs past the end of the file");
    if (type == FourCc("moov")) {
      // The limit comes before the allocation, which takes its size from the file.
      if (size - header > kMaxMoovBytes) return Fail(why, "the movie atom is too large");
      std::vector<uint8_t> body(size_t(size - header));
      if (!read(at + header, body.data(), body.size())) return Fail(why, "the movie atom cannot be read");
      return ParseMovieAtom(body, out, why);
    }
    at += size;
  }
  return Fail(why, "no movie atom");
}

// Gives the index of the frame showing at a movie time, or -1 without frames. Times before the
// start count as 0, and times past the last start give the last frame.
int FrameAt(const MovieInfo& m, int32_t movieTime) {
  if (!m.hasVideo || m.starts.empty()) return -1;
  // Converts from movie units to media units: time 50 at scale 600 is 2 at a media scale of 30,
  // rounded down. The product needs 64 bits.
  const int64_t media = m.timeScale > 0 ? int64_t(std::max(movieTime, 0)) * m.mediaScale / m.timeScale : 0;
  // Finds the first start after the time; the frame before it is showing. Of frames with equal
  // starts this picks the last.
  const auto it = std::upper_bound(m.starts.begin(), m.starts.end(), media);
  return it == m.starts.begin() ? 0 : int(it - m.starts.begin()) - 1;
}

bool CanDecode(const MovieInfo& m) {
  return m.hasVideo && m.codec == FourCc("raw ") && m.depth == 24 && m.frameWidth > 0 && m.frameHeight > 0 &&
         m.frameWidth <= kMaxFrameSide && m.frameHeight <= kMaxFrameSide;
}

bool DecodeFrame(const MovieInfo& m, std::span<const uint8_t> sample, Frame* out) {
  if (!CanDecode(m)) return false;
  const size_t w = size_t(m.frameWidth), h = size_t(m.frameHeight);
  // Rows may be padded: each takes an equal share of the sample.
  const size_t row = sample.size() / h;
  // Padding at the end of a row is allowed, a short row is not: 5 by 2 pixels in 32 bytes gives
  // rows of 16, enough for the 15 needed.
  if (row < w * 3) return false;
  Frame f;
  f.width = int(w);
  f.height = int(h);
  // Rounds each row up to a multiple of 4 bytes, as Windows bitmaps require: 5 pixels take 15
  // bytes and a stride of 16.
  f.stride = int((w * 3 + 3) & ~size_t(3));
  f.bgr.assign(size_t(f.stride) * h, 0);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = &sample[y * row];
    // The sample runs from the top row down and the bitmap from the bottom up, so row 0 goes last;
    // the loop below also swaps red and blue.
    uint8_t* dst = &f.bgr[(h - 1 - y) * size_t(f.stride)];
    for (size_t x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  *out = std::move(f);
  return true;
}

}  // namespace quicktime

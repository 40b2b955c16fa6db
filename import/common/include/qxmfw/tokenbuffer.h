// The token buffer of the filters that read a whole file before they post anything: token
// records written into a chain of 60012-byte global blocks, pieces of the stream written out of
// order by segments, and the replay that posts the records through the caller's sink, joining
// single path points into batches and writing a dump of what it posts.
//
// A block is {32-bit handle of the previous (older) block, 2 bytes, 60000 bytes of records, 6
// bytes always free for a link}. A record is {word token, word length in 16-bit words counting
// its 4-byte head, payload}. A link is {word 0xFFE7, 32-bit reference}; a reference names a
// place in the buffer as (block index << 16) | offset in the block, so a link stays 6 bytes and
// every size stays as written; 0 is the null reference (no record starts at offset 0).
//
// Segments: a segment written as pieces P1, P2, ..., Pk (each ended by `SegmentMark`) replays as
// Pk, ..., P2, P1 and then goes on with what follows the segment; segments nest. The 16-byte
// frame `SegmentOpen` reserves keeps the enclosing segment's state and becomes a link when the
// segment closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qxm/qxm.h"
#include "qxm/tokens.h"
#include "win/types.h"

namespace qxmtb {

constexpr uint16_t kLinkToken = 0xFFE7;
constexpr size_t kLinkBytes = 6;
constexpr size_t kFrameBytes = 16;
constexpr size_t kBlockHead = 6;
constexpr size_t kBlockCapacity = 60000;
constexpr size_t kBlockBytes = kBlockHead + kBlockCapacity + kLinkBytes;  // 60012
using Ref = uint32_t;

// One option byte per digit and capital letter, 0 when not set.
struct Options {
  uint8_t slot[36] = {};
  uint8_t operator[](char key) const;
};
// Parses an options text: a letter or digit selects its slot, a colon stores the character after
// it into the selected slot (a colon at the very end stops), anything else is passed over.
Options ParseOptions(const char* text);
// The WIN.INI value of `section` "Options" (at most 255 characters), parsed.
Options ReadOptions(const char* section);

// The dump file's path for an input path: the extension (the text from the last '.' that comes
// after every '\', '/' and ':') replaced by ".QXM", which is appended when there is none. The
// whole path is kept.
std::string DumpPath(const char* input);

class TokenBuffer {
 public:
  TokenBuffer() = default;
  ~TokenBuffer();
  TokenBuffer(const TokenBuffer&) = delete;
  TokenBuffer& operator=(const TokenBuffer&) = delete;

  // Allocates the first block; false when it cannot.
  bool Start();
  // Appends one record: `bytes` of payload (rounded up to even). False when a new block was
  // needed and could not be allocated (nothing is written then).
  bool Append(uint16_t token, const void* payload, size_t bytes);
  bool AppendNoData(uint16_t token) { return Append(token, nullptr, 0); }
  bool AppendWord(uint16_t token, uint16_t value) { return Append(token, &value, 2); }
  bool AppendDword(uint16_t token, uint32_t value) { return Append(token, &value, 4); }
  // A record head as given, with no payload: how the replay's guard against a record of length
  // 0 (which the writers above never make) is reached by the tests.
  bool AppendHead(uint16_t token, uint16_t words);

  bool SegmentOpen();
  bool SegmentMark();
  void SegmentClose();

  // Where writing stands; Restore takes back everything written since (blocks allocated since
  // are freed), for a piece of the stream that turns out to post nothing.
  struct Position {
    size_t blocks = 0, used = 0;
    Ref s[4] = {};
  };
  Position Save() const;
  void Restore(const Position& p);

  // Writes the null link that ends the stream (room for it is always left in a block).
  void End();
  // Frees every block, from the newest along the previous-block handles.
  void Free();

  size_t BlockCount() const { return blocks_.size(); }
  size_t Used() const { return used_; }

  // Walks the records from the first block's records, following links.
  class Cursor {
   public:
    explicit Cursor(const TokenBuffer& b) : b_(b), at_(b.blocks_.empty() ? 0 : MakeRef(0, kBlockHead)) {}
    // The next record (token, length in words, payload), or false at the null link. A record
    // of length 0 (or one that would run past its block) sets `broken` and answers false.
    bool Next(uint16_t* token, uint16_t* words, const uint8_t** payload);
    bool broken = false;

   private:
    const TokenBuffer& b_;
    Ref at_;
  };

 private:
  static Ref MakeRef(size_t block, size_t offset) { return static_cast<Ref>(block << 16 | offset); }
  uint8_t* At(Ref r) const;
  Ref Here() const { return MakeRef(blocks_.size() - 1, kBlockHead + used_); }
  // Room for n bytes at the write position, growing into a new block when they do not fit.
  uint8_t* Reserve(size_t n);
  void WriteLink(uint8_t* at, Ref target);

  std::vector<uint8_t*> blocks_;  // locked record blocks, oldest first
  std::vector<HGLOBAL> handles_;
  size_t used_ = 0;
  Ref s_[4] = {};  // S0 frame, S1 first piece's link, S2 start of the piece ended last, S3 this piece
};

// How a replay treats the path points.
struct ReplayRules {
  uint16_t pointToken = QXM_TOKEN_BEZIER;  // the one-point record that is batched
  bool singlePolyline = false;  // each point posted alone as a 343 with the anchor bit (option C = P)
  bool anchorPoints = false;    // the anchor bit set in every batched point (wpgread's option C = P)
  unsigned batchDigit = 0;      // 1 to 9: points per batch; else the sink's block size / 10
  bool dump = false;            // write what is posted to the dump file
  const char* inputPath = nullptr;
};

struct ReplayResult {
  uint16_t sinkCode = 0;     // the first non-zero answer of the sink, which stopped the replay
  bool zeroLength = false;   // a record of length 0 stopped it
  uint64_t posted = 0;       // sink calls that posted a token
};

// Posts the buffer's records (End first) through the sink. The first non-zero sink answer
// stops the replay.
ReplayResult Replay(const TokenBuffer& buffer, const QxmTokenSink& sink, const ReplayRules& rules);

}  // namespace qxmtb

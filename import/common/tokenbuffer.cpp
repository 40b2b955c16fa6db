// The token buffer, its segments and its replay (qxmfw/tokenbuffer.h).
#include "qxmfw/tokenbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "memvault/memvault.h"
#include "qxm/tokens.h"
#include "windows.h"

namespace qxmtb {

namespace {

int SlotOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  return -1;
}

uint16_t Word(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

uint32_t Dword(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The dump file the replay writes; every write's answer is passed over, as the stream is the
// sink's and the dump only a copy of it.
struct Dump {
  QxmFileSpec fileRecord{};
  bool open = false;
  void Start(const char* input) {
    if (!input) return;
    const std::string path = DumpPath(input);
    VaultMakeSpec(&fileRecord, path.c_str(), 0);
    open = VaultOpenForWrite(&fileRecord) == VAULT_OK;
  }
  void Write(const void* data, size_t bytes) {
    if (!open) return;
    uint16_t written = 0;
    VaultWrite(&fileRecord, static_cast<uint16_t>(bytes), data, &written);
  }
  void Record(uint16_t token, uint16_t words, const uint8_t* payload) {
    const uint16_t head[2] = {token, words};
    Write(head, 4);
    if (words > 2) Write(payload, (words - 2) * 2u);
  }
  ~Dump() {
    if (open) VaultClose(&fileRecord);
  }
};

}  // namespace

uint8_t Options::operator[](char key) const {
  const int i = SlotOf(key);
  return i < 0 ? 0 : slot[i];
}

Options ParseOptions(const char* text) {
  Options o;
  int selected = -1;
  for (const char* p = text; p && *p; ++p) {
    if (*p == ':') {
      if (!p[1]) break;
      ++p;
      if (selected >= 0) o.slot[selected] = static_cast<uint8_t>(*p);
      continue;
    }
    const int i = SlotOf(*p);
    if (i >= 0) selected = i;
  }
  return o;
}

Options ReadOptions(const char* section) {
  char text[256] = {};
  GetProfileString(section, "Options", "", text, sizeof text);
  return ParseOptions(text);
}

std::string DumpPath(const char* input) {
  std::string path = input ? input : "";
  size_t cut = path.size();
  for (size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    if (c == '\\' || c == '/' || c == ':') break;
    if (c == '.') {
      cut = i;
      break;
    }
  }
  return path.substr(0, cut) + ".QXM";
}

// ---- The blocks -----------------------------------------------------------------------------------

TokenBuffer::~TokenBuffer() { Free(); }

bool TokenBuffer::Start() {
  Free();
  return Reserve(0) != nullptr;
}

uint8_t* TokenBuffer::At(Ref r) const {
  const size_t block = r >> 16, offset = r & 0xFFFF;
  if (block >= blocks_.size() || offset + kLinkBytes > kBlockBytes) return nullptr;
  return blocks_[block] + offset;
}

void TokenBuffer::WriteLink(uint8_t* at, Ref target) {
  std::memcpy(at, &kLinkToken, 2);
  std::memcpy(at + 2, &target, 4);
}

uint8_t* TokenBuffer::Reserve(size_t n) {
  if (!blocks_.empty() && used_ + n <= kBlockCapacity) {
    uint8_t* at = blocks_.back() + kBlockHead + used_;
    used_ += n;
    return at;
  }
  // A reference holds the block's index in 16 bits.
  if (n > kBlockCapacity || blocks_.size() >= 0xFFFF) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kBlockBytes);
  auto* p = h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
  bool kept = p != nullptr;
  if (kept) {
    try {
      blocks_.reserve(blocks_.size() + 1);
      handles_.reserve(handles_.size() + 1);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
  }
  if (!kept) {
    if (p) GlobalUnlock(h);
    if (h) GlobalFree(h);
    return nullptr;
  }
  const uint32_t previous = handles_.empty() ? 0 : static_cast<uint32_t>(handles_.back());
  std::memcpy(p, &previous, 4);
  if (!blocks_.empty()) WriteLink(blocks_.back() + kBlockHead + used_, MakeRef(blocks_.size(), kBlockHead));
  blocks_.push_back(p);
  handles_.push_back(h);
  used_ = n;
  return p + kBlockHead;
}

bool TokenBuffer::Append(uint16_t token, const void* payload, size_t bytes) {
  const size_t even = (bytes + 1) & ~size_t{1};
  const size_t n = QXM_TOKEN_RECORD_HEAD + even;
  uint8_t* at = Reserve(n);
  if (!at) return false;
  const uint16_t words = static_cast<uint16_t>(n / 2);
  std::memcpy(at, &token, 2);
  std::memcpy(at + 2, &words, 2);
  if (bytes) std::memcpy(at + 4, payload, bytes);
  if (even != bytes) at[4 + bytes] = 0;
  return true;
}

bool TokenBuffer::AppendHead(uint16_t token, uint16_t words) {
  uint8_t* at = Reserve(QXM_TOKEN_RECORD_HEAD);
  if (!at) return false;
  std::memcpy(at, &token, 2);
  std::memcpy(at + 2, &words, 2);
  return true;
}

bool TokenBuffer::SegmentOpen() {
  uint8_t* frame = Reserve(kFrameBytes);
  if (!frame) return false;
  std::memcpy(frame, s_, kFrameBytes);
  s_[0] = Here() - kFrameBytes;
  s_[1] = s_[2] = 0;
  s_[3] = Here();
  return true;
}

bool TokenBuffer::SegmentMark() {
  uint8_t* link = Reserve(kLinkBytes);
  if (!link) return false;
  WriteLink(link, s_[2]);
  if (!s_[1]) s_[1] = Here() - kLinkBytes;
  s_[2] = s_[3];
  s_[3] = Here();
  return true;
}

void TokenBuffer::SegmentClose() {
  if (!s_[0]) return;
  if (s_[1]) {
    uint8_t* first = At(s_[1]);
    std::memcpy(first + 2, &s_[3], 4);
  }
  const Ref lastPiece = s_[2];
  uint8_t* frame = At(s_[0]);
  std::memcpy(s_, frame, kFrameBytes);
  WriteLink(frame, lastPiece);
}

TokenBuffer::Position TokenBuffer::Save() const {
  Position p;
  p.blocks = blocks_.size();
  p.used = used_;
  std::copy(std::begin(s_), std::end(s_), p.s);
  return p;
}

void TokenBuffer::Restore(const Position& p) {
  while (blocks_.size() > p.blocks && blocks_.size() > 1) {
    GlobalUnlock(handles_.back());
    GlobalFree(handles_.back());
    blocks_.pop_back();
    handles_.pop_back();
  }
  used_ = p.used;
  std::copy(std::begin(p.s), std::end(p.s), s_);
}

void TokenBuffer::End() {
  if (blocks_.empty()) return;
  // The 6 bytes after a block's records are always free for this link.
  WriteLink(blocks_.back() + kBlockHead + used_, 0);
}

void TokenBuffer::Free() {
  // From the newest block along the previous-block handles each block holds.
  HGLOBAL h = handles_.empty() ? 0 : handles_.back();
  while (h) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    const HGLOBAL previous = p ? static_cast<HGLOBAL>(Dword(p)) : 0;
    GlobalUnlock(h);  // the lock just taken
    GlobalUnlock(h);  // the lock the block was kept with
    GlobalFree(h);
    h = previous;
  }
  blocks_.clear();
  handles_.clear();
  used_ = 0;
  std::fill(std::begin(s_), std::end(s_), 0);
}

bool TokenBuffer::Cursor::Next(uint16_t* token, uint16_t* words, const uint8_t** payload) {
  while (at_) {
    const uint8_t* p = b_.At(at_);
    if (!p) break;
    const uint16_t t = Word(p);
    if (t == kLinkToken) {
      at_ = Dword(p + 2);
      continue;
    }
    const uint16_t w = Word(p + 2);
    const size_t offset = at_ & 0xFFFF;
    if (w == 0 || offset + w * 2u > kBlockHead + kBlockCapacity) {
      broken = true;
      return false;
    }
    *token = t;
    *words = w;
    *payload = p + 4;
    at_ += w * 2u;
    return true;
  }
  return false;
}

// ---- The replay -----------------------------------------------------------------------------------

ReplayResult Replay(const TokenBuffer& buffer, const QxmTokenSink& sink, const ReplayRules& rules) {
  ReplayResult result;
  const_cast<TokenBuffer&>(buffer).End();
  Dump dump;
  if (rules.dump) dump.Start(rules.inputPath);
  const intptr_t cd = sink.clientData;
  auto answer = [&](uint16_t rc) {
    if (rc && !result.sinkCode) result.sinkCode = rc;
    return rc == 0;
  };

  uint16_t aim = 0, largest = 0;
  if (sink.getBuffSize && !answer(sink.getBuffSize(cd, &aim, &largest))) return result;
  unsigned batch = rules.batchDigit >= 1 && rules.batchDigit <= 9 ? rules.batchDigit : aim / 10u;
  // A batch is at least one point and never more than one variable block holds.
  batch = std::clamp(batch, 1u, 0xFFFEu / static_cast<unsigned>(sizeof(QxmPoint)));

  uint8_t* block = nullptr;
  unsigned count = 0;
  bool open = false;
  auto endBatch = [&]() {
    if (!open) return true;
    open = false;
    const uint16_t bytes = static_cast<uint16_t>(count * sizeof(QxmPoint));
    if (!sink.endPostTokenVarData || !answer(sink.endPostTokenVarData(cd, static_cast<uint16_t>(count), bytes))) {
      if (!sink.endPostTokenVarData) answer(QXM_ERR_BAD_DATA);
      return false;
    }
    ++result.posted;
    const uint16_t head[3] = {rules.pointToken, static_cast<uint16_t>((bytes + 6) / 2), static_cast<uint16_t>(count)};
    dump.Write(head, 6);
    dump.Write(block, bytes);
    count = 0;
    return true;
  };

  TokenBuffer::Cursor cursor(buffer);
  uint16_t token = 0, words = 0;
  const uint8_t* payload = nullptr;
  constexpr uint16_t kPointWords = (QXM_TOKEN_RECORD_HEAD + 2 + sizeof(QxmPoint)) / 2;
  while (cursor.Next(&token, &words, &payload)) {
    const bool point = token == rules.pointToken && words >= kPointWords;
    if (point && rules.singlePolyline) {
      uint8_t one[2 + sizeof(QxmPoint)];
      std::memcpy(one, payload, sizeof one);
      one[2] |= QXM_POINT_ANCHOR;
      if (!sink.postTokenStructData) return answer(QXM_ERR_BAD_DATA), result;
      if (!answer(sink.postTokenStructData(cd, QXM_TOKEN_POLYLINE, sizeof one, one))) return result;
      ++result.posted;
      dump.Record(QXM_TOKEN_POLYLINE, kPointWords, one);
      continue;
    }
    if (point) {
      if (!open) {
        void* out = nullptr;
        if (!sink.beginPostTokenVarData) return answer(QXM_ERR_BAD_DATA), result;
        const uint16_t rc = sink.beginPostTokenVarData(cd, rules.pointToken,
                                                       static_cast<uint16_t>(batch * sizeof(QxmPoint)), &out);
        // A block refused, or none given, is never written through.
        if (!answer(rc)) return result;
        if (!out) return answer(QXM_ERR_NO_MEMORY), result;
        block = static_cast<uint8_t*>(out);
        open = true;
        count = 0;
      }
      std::memcpy(block + count * sizeof(QxmPoint), payload + 2, sizeof(QxmPoint));
      if (rules.anchorPoints) block[count * sizeof(QxmPoint)] |= QXM_POINT_ANCHOR;
      if (++count == batch && !endBatch()) return result;
      continue;
    }
    if (!endBatch()) return result;
    uint16_t rc;
    if (words == 2) {
      if (!sink.postTokenNoData) return answer(QXM_ERR_BAD_DATA), result;
      rc = sink.postTokenNoData(cd, token);
    } else {
      if (!sink.postTokenStructData) return answer(QXM_ERR_BAD_DATA), result;
      rc = sink.postTokenStructData(cd, token, static_cast<uint16_t>((words - 2) * 2), payload);
    }
    if (!answer(rc)) return result;
    ++result.posted;
    dump.Record(token, words, payload);
  }
  if (cursor.broken) {
    // The open batch is left to the sink's abort: nothing more is posted.
    if (open && sink.abortPostTokenVarData) sink.abortPostTokenVarData(cd);
    result.zeroLength = true;
    return result;
  }
  endBatch();
  return result;
}

}  // namespace qxmtb

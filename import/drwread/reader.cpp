// The DRW reader (reader.h): the record loop, the reader's state and tables, and the tokens each
// record and object posts.
//
// Every read of a record's data goes through `Rec`, which answers 0 for a fixed field past the
// end of a short record; a count or length that claims more than the record holds is bad data.
// No read leaves the record.
#include "reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "geometry.h"
#include "memvault/memvault.h"
#include "qxm/tokens.h"
#include "qxmfw/globalblock.h"
#include "windows.h"

namespace drw {

namespace {

constexpr size_t kHeaderSize = 83;
constexpr size_t kFontEntry = 51;
constexpr size_t kBufferSize = 2048;
// The most points one 343 token carries (the bridge's block holds 0xFFFE bytes).
constexpr size_t kMaxTokenPoints = 0xFFFE / sizeof(QxmPoint);

#define TRY(expr)                       \
  do {                                  \
    if (uint16_t rc_ = (expr)) return rc_; \
  } while (0)

// The built-in 8 x 8 patterns 0 to 31.
constexpr uint8_t kPatterns[32][8] = {
    {0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD}, {0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E, 0xFC, 0xF9},
    {0xCF, 0xCF, 0xCF, 0xCF, 0xCF, 0xCF, 0xCF, 0xCF}, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
    {0x9F, 0x9F, 0x9F, 0x9F, 0x9F, 0x00, 0x9F, 0x9F}, {0x00, 0xBB, 0xBB, 0xBB, 0x00, 0xBB, 0xBB, 0xBB},
    {0x44, 0x00, 0x11, 0x00, 0x44, 0x00, 0x11, 0x00}, {0x01, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},
    {0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11}, {0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22},
    {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}, {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
    {0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE}, {0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF},
    {0xBF, 0xFF, 0xFB, 0xFF, 0xBF, 0xFF, 0xFB, 0xFF}, {0x7F, 0xFB, 0xDF, 0xFD, 0xBF, 0xF7, 0xFE, 0xEF},
    {0x9F, 0x9F, 0xF9, 0x39, 0x27, 0xE7, 0x7E, 0x72}, {0x9F, 0xFF, 0xFF, 0xFF, 0x9F, 0xFF, 0xFF, 0xFF},
    {0x33, 0xFF, 0x3F, 0xFF, 0x33, 0xFF, 0x3F, 0xFF}, {0xFC, 0xF9, 0xF3, 0xFF, 0x9F, 0xCF, 0xE7, 0xFF},
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}, {0x80, 0x9F, 0x9F, 0x9F, 0x00, 0xF9, 0xF9, 0xF9},
    {0x9F, 0x3F, 0x7E, 0xFC, 0xF9, 0xF0, 0x66, 0x0F}, {0xF9, 0xFE, 0x7F, 0x7F, 0x7E, 0xBD, 0xDB, 0xE7},
    {0xF1, 0xF1, 0xE4, 0x0E, 0x1F, 0x1F, 0x4E, 0xE0}, {0x1E, 0x3E, 0x7E, 0x3E, 0x1E, 0xCC, 0xE0, 0xCC},
    {0xC9, 0xE3, 0xF7, 0xFF, 0x00, 0xFF, 0x3E, 0x9C}, {0xFF, 0x7E, 0x3C, 0x99, 0xE7, 0xC3, 0x99, 0xFF},
    {0x55, 0xEA, 0xF5, 0xFA, 0xFD, 0xFF, 0xFD, 0xFA}, {0x38, 0x74, 0xEE, 0x47, 0x87, 0xC5, 0xCE, 0x5C},
    {0x88, 0x76, 0x70, 0x70, 0x88, 0x67, 0x0F, 0x0F}, {0x00, 0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xD5, 0xAA}};

// The sixteen line-end shapes, in points (x, y pairs), posted once per import.
enum class EndShape { Polyline, Rectangle, Ellipse };
struct LineEndDef {
  uint32_t id;
  int fill;  // -1: no 282
  EndShape shape;
  int count;
  double xy[22];
};
constexpr double kThird = -2;  // marks ⅓ (0x5555) below
constexpr LineEndDef kLineEnds[] = {
    {3001, 1, EndShape::Polyline, 4, {2.75, -2.5, -2, 0, 2.75, 2.5, 1.25, 0}},
    {3002, 1, EndShape::Polyline, 3, {2, -2, -2, 0, 2, 2}},
    {3003, -1, EndShape::Polyline, 6, {2, -1.25, 1.5, -2, -2, 0, 1.5, 2, 2, 1.25, 0, 0}},
    {3004, 1, EndShape::Polyline, 9, {2.75, -2.5, -1.25, -kThird, -1.25, -2, -2, -2, -2, 2, -1.25, 2, -1.25, kThird,
                                      2.75, 2.5, 1.25, 0}},
    {3005, 1, EndShape::Polyline, 8, {2, -2, -1.25, -kThird, -1.25, -2, -2, -2, -2, 2, -1.25, 2, -1.25, kThird, 2, 2}},
    {3006, -1, EndShape::Polyline, 11, {2, -1.25, 1.5, -2, -1.25, -kThird, -1.25, -2, -2, -2, -2, 2, -1.25, 2, -1.25,
                                        kThird, 1.5, 2, 2, 1.25, 0, 0}},
    {3007, -1, EndShape::Rectangle, 2, {-0.5, -2, 0.5, 2}},
    {3014, -1, EndShape::Polyline, 4, {2, -2.75, 2.75, -2, -2, 2.75, -2.75, 2}},
    {3010, 0, EndShape::Ellipse, 2, {-2, -2, 2, 2}},
    {3011, 1, EndShape::Ellipse, 2, {-2, -2, 2, 2}},
    {3008, 0, EndShape::Rectangle, 2, {-2, -2, 2, 2}},
    {3009, 1, EndShape::Rectangle, 2, {-2, -2, 2, 2}},
    {3015, 0, EndShape::Polyline, 3, {0, -2, 2, 2, -2, 2}},
    {3012, 0, EndShape::Polyline, 3, {-2, -2, 2, -2, 0, 2}},
    {3016, 1, EndShape::Polyline, 3, {0, -2, 2, 2, -2, 2}},
    {3013, 1, EndShape::Polyline, 3, {-2, -2, 2, -2, 0, 2}},
};

// A line-end coordinate as 16.16: ⅓ is 0x5555 (and −⅓ 0xFFFFAAAB), the rest exact.
int32_t EndFixed(double v) {
  if (v == kThird) return 0x5555;
  if (v == -kThird) return -0x5555;
  return static_cast<int32_t>(std::lround(v * 65536));
}

bool IsGroupKind(int k) { return k == 2 || k == 17 || k == 20 || k == 27 || k == 28; }
bool IsCompoundKind(int k) { return k == 17 || k == 20 || k == 27 || k == 28; }
bool IsClosedShape(int k) {
  return k == 1 || k == 3 || k == 9 || k == 10 || k == 11 || k == 13 || k == 15 || k == 16 || k == 24;
}
bool TakesFill(int k) {
  return k == 0 || k == 1 || k == 3 || k == 9 || k == 10 || k == 11 || (k >= 13 && k <= 17) || k == 24 || k == 28;
}
// Kinds whose geometry comes in a later record.
bool WaitsForData(int k) { return k == 1 || k == 5 || k == 8 || k == 16 || k == 19 || (k >= 23 && k <= 26) || k == 29; }

using Block = qxmfw::GlobalBlock;

// The record in hand: unpacked data, read by offset.
struct Rec {
  uint16_t length = 0;
  uint8_t type = 0;
  Block data;
  uint8_t U8(size_t at) const { return at < length ? data.data()[at] : 0; }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U8(at) | U8(at + 1) << 8); }
  // Copies `n` bytes from `at`, zeros past the record's end.
  void Copy(size_t at, size_t n, uint8_t* out) const {
    for (size_t i = 0; i < n; ++i) out[i] = U8(at + i);
  }
};

struct Header {
  uint8_t b[kHeaderSize] = {};
  int kind() const { return b[0]; }
  uint8_t flags() const { return b[1]; }
  int16_t I16(size_t at) const { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
  uint32_t U32(size_t at) const { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
};

struct GroupEntry {
  Header header;
  bool offsetActive = false;
  int16_t membersLeft = 0;
  int16_t counter = 0;  // lowered when a walk of finished groups stops at this compound
};

struct GroupStack {
  Block block;
  size_t depth = 0;
  GroupEntry* at(size_t i) const { return reinterpret_cast<GroupEntry*>(block.data()) + i; }
  GroupEntry* top() const { return depth ? at(depth - 1) : nullptr; }
  uint16_t Push(const GroupEntry& e) {
    if ((depth + 1) * sizeof(GroupEntry) > block.size()) TRY(block.Reserve((depth + 1) * sizeof(GroupEntry)));
    *at(depth++) = e;
    return QXM_OK;
  }
  void Pop() {
    if (depth) --depth;
  }
};

struct Compound {
  bool open = false;
  Header header;
  int16_t membersLeft = 0;
  Block points;  // Pt entries, grown by 64
  size_t count = 0;
  Pt* pts() const { return reinterpret_cast<Pt*>(points.data()); }
};

class Reader {
 public:
  Reader(QxmFileSpec* fileRecord, const QxmTokenSink& sink) : fileRecord_(fileRecord), sink_(sink) {
    for (int i = 0; i < 32; ++i) std::memcpy(patterns_[i], kPatterns[i], 8);
  }
  uint16_t Parse();
  void Report(Tables* t) const {
    t->patternCount = patternCount_;
    std::memcpy(t->patterns, patterns_, sizeof patterns_);
    std::memcpy(t->gradients, gradients_, sizeof gradients_);
    t->nextGradient = nextGradient_;
    t->fontCount = fontCount_;
    t->runMode = runMode_;
  }

 private:
  // ---- Reading ----
  uint8_t ReadByte();
  uint16_t ReadRecord();
  uint16_t Handle();
  uint16_t ObjectHeader();
  uint16_t Geometry();
  uint16_t CountMember();

  // ---- Posting ----
  uint16_t NoData(uint16_t token) { return sink_.postTokenNoData(sink_.clientData, token); }
  uint16_t Word(uint16_t token, uint16_t v) { return sink_.postTokenWordData(sink_.clientData, token, v); }
  uint16_t Dword(uint16_t token, uint32_t v) { return sink_.postTokenDwordData(sink_.clientData, token, v); }
  uint16_t Struct(uint16_t token, const void* data, size_t size) {
    return sink_.postTokenStructData(sink_.clientData, token, static_cast<uint16_t>(size), data);
  }
  uint16_t Var(uint16_t token, const void* data, size_t bytes, size_t count);
  uint16_t Text(uint16_t token, const char* s, size_t n) { return Var(token, s, n, n); }
  uint16_t BeginGroup(uint32_t kind, uint32_t id, uint16_t extra) {
    const QxmGroupHead g{kind, id, extra};
    TRY(Struct(QXM_TOKEN_BEGIN_GROUP, &g, sizeof g));
    ++openGroups_;
    return QXM_OK;
  }
  uint16_t EndGroup() {
    // Never more ends than groups counted open.
    if (openGroups_ == 0) return QXM_OK;
    --openGroups_;
    return NoData(QXM_TOKEN_END_GROUP);
  }
  uint16_t Color(uint16_t token, uint8_t r, uint8_t g, uint8_t b) {
    const QxmColor c{QXM_COLOR_RGB16, 0, {uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257), 0}};
    return Struct(token, &c, sizeof c);
  }
  uint16_t PointList(uint16_t token, const Pt* pts, size_t n, bool closed);

  uint16_t Prologue();
  uint16_t LineEnds();
  uint16_t EnsurePageAndLayer();
  uint16_t CloseLayer();
  uint16_t ClosePage();
  uint16_t LineAttributes(const Header& source, const Header& own);
  uint16_t FillAttributes(const Header& source);
  // `move`: the translation applies (a group's, an image's), even when it is 0.
  uint16_t Transform(const Header& h, double moveX = 0, double moveY = 0, bool move = false);
  uint16_t PostObject(const Points& points);
  uint16_t PostCompound();
  uint16_t OpenImage();
  uint16_t SimpleText();
  uint16_t TextFrame(const Header& h, int rotation, int offsetX, int offsetY);
  uint16_t FontReference(const Header& h, const uint8_t* ref);
  uint16_t OpenTextBlock();
  uint16_t TextBlockEntry();
  uint16_t CloseTextBlock();
  uint16_t GradientStops(const Header& h, const uint8_t* slot, uint16_t kind);
  uint16_t FillDefinitionColors(const Header& h);
  uint16_t FillDefinitionTile(int32_t size);
  uint16_t HatchDefinition(const Header& h, int style);
  uint16_t PatternDefinition(const Header& h, int index);
  uint16_t ImageRows();
  uint16_t ImagePalette();
  uint16_t FlushImage();
  uint16_t CloseFinishedGroups();
  uint16_t EndGroupOffset();
  uint16_t Outline(const Header& h, const Points& record, Points* out) const;
  uint16_t Append(const Points& points);

  int X(int x) const { return x + pageX0_; }
  int Y(int y) const { return y + pageY0_; }
  bool SecondColorNone(const Header& h) const { return h.I16(56) == -1 && h.b[58] == 255; }

  QxmFileSpec* fileRecord_;
  QxmTokenSink sink_;

  // Input.
  uint16_t error_ = 0;  // sticky
  uint32_t position_ = 3, fileSize_ = 0;
  size_t left_ = 0;
  const uint8_t* next_ = nullptr;
  uint8_t buffer_[kBufferSize] = {};
  uint8_t runMode_ = 2;
  Rec rec_;

  // Page and layer.
  int pageW_ = 4800, pageH_ = 5760, pageX0_ = 360, pageY0_ = 240;
  uint8_t pageColor_[3] = {};
  bool pageColorSet_ = false;
  char layerName_[256] = {};
  uint16_t layerFlags_ = 0;
  bool pageOpen_ = false, layerOpen_ = false, layerChanged_ = false, objectSeen_ = false;
  // The image a kind-22 header opened, waiting for its rows (records 32) and palette (35).
  struct PendingImage {
    bool open = false;
    int width = 0, height = 0, bits = 0;
    size_t sourceRow = 0, stride = 0, rows = 0, rowsPerToken = 1;
    Block pixels;
  } image_;
  // The text block a record 31 opened, waiting for its `lines` records 34.
  struct PendingBlock {
    bool open = false;
    Header header;  // the kind-25 object's
    Block record;   // the record 31 as it came
    size_t length = 0;
    int lines = 0, next = 0;
  } block_;
  uint32_t openGroups_ = 0;

  // Tables.
  uint8_t patterns_[64][8] = {};
  int patternCount_ = 32;
  uint8_t gradients_[64][6] = {};
  int nextGradient_ = 0;
  Block fonts_;
  int fontCount_ = 0;

  // Objects.
  GroupStack groups_;
  Compound compound_;
  int groupOffsetX_ = 0, groupOffsetY_ = 0;
  bool groupOffsetActive_ = false;
  Header current_;
  Points recordPoints_;
};

// ---- Reading --------------------------------------------------------------------------------------

uint8_t Reader::ReadByte() {
  if (error_) return 0;
  if (position_ >= fileSize_) {
    error_ = QXM_ERR_BAD_DATA;
    return 0;
  }
  if (left_ == 0) {
    uint16_t got = 0;
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(kBufferSize, fileSize_ - position_));
    const uint16_t rc = VaultReadNext(fileRecord_, want, buffer_, &got);
    if (rc != VAULT_OK || got == 0) {
      error_ = rc != VAULT_OK ? rc : QXM_ERR_BAD_DATA;
      return 0;
    }
    left_ = got;
    next_ = buffer_;
  }
  --left_;
  ++position_;
  return *next_++;
}

uint16_t Reader::ReadRecord() {
  uint32_t length = ReadByte();
  if (length == 0xFF) {
    length = ReadByte();
    length |= uint32_t{ReadByte()} << 8;
  }
  rec_.type = ReadByte();
  if (error_) return error_;
  rec_.length = static_cast<uint16_t>(length);
  TRY(rec_.data.Alloc(length + 1));
  uint8_t* d = rec_.data.data();
  for (uint32_t i = 0; i < length && !error_;) {
    const uint8_t b = ReadByte();
    if (runMode_ == 2 && b == 0xFF) {
      const uint32_t count = std::max<uint32_t>(ReadByte(), 1);
      const uint8_t value = ReadByte();
      // A run must not reach past the record.
      if (i + count > length) return error_ ? error_ : (error_ = QXM_ERR_BAD_DATA);
      std::memset(d + i, value, count);
      i += count;
    } else {
      d[i++] = b;
    }
  }
  return error_;
}

uint16_t Parse(Reader* r) { return r->Parse(); }

uint16_t Reader::Parse() {
  TRY(groups_.block.Alloc(sizeof(GroupEntry)));
  fileSize_ = VaultFileSize(fileRecord_);
  TRY(VaultSeek(fileRecord_, 3));
  TRY(Prologue());
  for (;;) {
    TRY(ReadRecord());
    const uint16_t rc = Handle();
    const uint8_t type = rec_.type;
    rec_.data.Free();
    TRY(rc);
    if (type == 254) break;
  }
  groups_.block.Free();
  while (openGroups_) TRY(EndGroup());
  return NoData(QXM_TOKEN_END_STREAM);
}

uint16_t Reader::Handle() {
  const Rec& r = rec_;
  if (image_.open && r.type != 32 && r.type != 35) TRY(FlushImage());
  switch (r.type) {
    case 8:
      return objectSeen_ && current_.kind() == 5 ? SimpleText() : QXM_OK;
    case 31:
      return objectSeen_ && current_.kind() == 25 ? OpenTextBlock() : QXM_OK;
    case 34:
      return block_.open ? TextBlockEntry() : QXM_OK;
    case 32:
      return image_.open ? ImageRows() : QXM_OK;
    case 35:
      return image_.open ? ImagePalette() : QXM_OK;
    case 1:
      if (!objectSeen_) {
        pageColor_[0] = r.U8(0), pageColor_[1] = r.U8(1), pageColor_[2] = r.U8(2);
        pageColorSet_ = true;
      }
      return QXM_OK;
    case 3: {
      const int version = r.I16(0);
      if (version < 2 || r.U8(3) != 2) return QXM_ERR_WRONG_FORMAT;
      runMode_ = static_cast<uint8_t>(version & 0xFF);
      return QXM_OK;
    }
    case 5:
      if (!compound_.open) TRY(CloseLayer());
      layerChanged_ = true;
      return QXM_OK;
    case 6: {
      recordPoints_.clear();
      for (size_t at = 0; at + 4 <= r.length; at += 4) recordPoints_.push_back({r.I16(at), r.I16(at + 2)});
      if (!WaitsForData(current_.kind()) || !objectSeen_) return QXM_OK;
      return Geometry();
    }
    case 7:
      return ObjectHeader();
    case 17:
      if (r.I16(0) == 0) layerFlags_ |= 2;
      return QXM_OK;
    case 29:
      if (r.I16(0) != 0) layerFlags_ |= 1;
      return QXM_OK;
    case 21: {
      // The entry's fixed fields past the end of a short record read as 0.
      TRY(fonts_.Reserve((fontCount_ + 1) * kFontEntry));
      uint8_t* e = fonts_.data() + fontCount_ * kFontEntry;
      r.Copy(0, kFontEntry, e);
      const int number = fontCount_++;
      TRY(BeginGroup(QXM_GROUP_FONT, number + 1000, 0));
      const char* name = reinterpret_cast<const char*>(e + 19);
      TRY(Text(QXM_TOKEN_NAME, name, strnlen(name, kFontEntry - 19)));
      uint8_t attributes[12] = {1, 0, e[14], e[18]};
      TRY(Struct(QXM_TOKEN_FONT_ATTRIBUTES, attributes, sizeof attributes));
      return EndGroup();
    }
    case 23: {
      size_t n = 0;
      while (n < r.length && n + 1 < sizeof layerName_ && r.U8(n)) ++n;
      r.Copy(0, n, reinterpret_cast<uint8_t*>(layerName_));
      layerName_[n] = 0;
      return QXM_OK;
    }
    case 27:
      pageW_ = r.I16(0), pageH_ = r.I16(2), pageX0_ = r.I16(4), pageY0_ = r.I16(6);
      TRY(CloseLayer());
      return ClosePage();
    case 28: {
      const int index = r.U8(0);
      if (index >= 32 && index <= 62) {
        r.Copy(1, 8, patterns_[index]);
        patternCount_ = std::min(patternCount_ + 1, 64);
      }
      return QXM_OK;
    }
    case 30:
      r.Copy(0, 6, gradients_[nextGradient_]);
      nextGradient_ = (nextGradient_ + 1) % 64;
      return QXM_OK;
    case 254:
      // Every open compound and group, then the layer and the page.
      while (groups_.depth) {
        const GroupEntry* e = groups_.top();
        if (IsCompoundKind(e->header.kind()) && compound_.open) {
          TRY(PostCompound());
          compound_.open = false;
          compound_.points.Free();
        }
        TRY(EndGroup());
        if (e->offsetActive) TRY(EndGroup());
        groups_.Pop();
      }
      groupOffsetActive_ = false;
      TRY(CloseLayer());
      return ClosePage();
    default:
      return QXM_OK;
  }
}

uint16_t Reader::ObjectHeader() {
  objectSeen_ = true;
  if (compound_.open && --compound_.membersLeft < 0) {
    TRY(EnsurePageAndLayer());
    TRY(PostCompound());
    const int kind = compound_.header.kind();
    compound_.open = false;
    compound_.points.Free();
    if (kind == 27 || kind == 28) {
      TRY(BeginGroup(QXM_GROUP_GRAPHIC, 0, 0));
      groupOffsetActive_ = true;
      if (GroupEntry* e = groups_.top()) e->offsetActive = true;
    } else {
      TRY(CloseFinishedGroups());
    }
  }
  current_ = Header{};
  rec_.Copy(0, kHeaderSize, current_.b);
  recordPoints_.clear();
  TRY(CountMember());
  const int kind = current_.kind();
  if (IsGroupKind(kind)) {
    GroupEntry e;
    e.header = current_;
    e.offsetActive = groupOffsetActive_;
    e.membersLeft = kind == 2 ? current_.I16(38) : current_.I16(43);
    if (kind == 27 || kind == 28) {
      groupOffsetX_ = current_.I16(2);
      groupOffsetY_ = current_.I16(4);
    }
    TRY(groups_.Push(e));
    if (kind != 2) {
      compound_.open = true;
      compound_.header = current_;
      compound_.membersLeft = current_.I16(43);
      compound_.count = 0;
      TRY(compound_.points.Alloc(64 * sizeof(Pt)));
    }
    TRY(EnsurePageAndLayer());
    if (groupOffsetActive_) {
      groupOffsetActive_ = false;
    } else {
      TRY(BeginGroup(QXM_GROUP_GRAPHIC, 0, 0));
    }
    // The members' positions are the group's own: they follow its position, turn and stretch.
    return Transform(current_, MapLength(current_.I16(2)), MapLength(current_.I16(4)), true);
  }
  // An image of one plane of 1, 8 or 24 bits waits for its rows; other images are read and left
  // out of the drawing.
  if (kind == 22) {
    const int bits = current_.I16(44);
    if (current_.I16(48) == 1 && (bits == 1 || bits == 8 || bits == 24) && (current_.flags() & 0x80)) return OpenImage();
    return QXM_OK;
  }
  // A text group opens here and stays counted open; its path (record 6) is posted as a Bezier
  // path without a group or attributes of its own.
  if (kind == 29) {
    TRY(EnsurePageAndLayer());
    return BeginGroup(QXM_GROUP_08010200, 0, 0);
  }
  if (WaitsForData(kind)) return QXM_OK;
  return Geometry();
}

uint16_t Reader::CountMember() {
  bool poppedGroupCompound = false;
  while (groups_.depth && groups_.top()->membersLeft == 0) {
    const int k = groups_.top()->header.kind();
    if (k == 27 || k == 28) poppedGroupCompound = true;
    groups_.Pop();
  }
  if (groups_.depth && !poppedGroupCompound) --groups_.top()->membersLeft;
  return QXM_OK;
}

uint16_t Reader::Outline(const Header& h, const Points& record, Points* out) const {
  const int kind = h.kind();
  const GroupEntry* top = groups_.top();
  switch (kind) {
    case 0: case 9: case 13: case 14:
      Arc(kind, h.I16(47), h.I16(49), h.I16(51), h.I16(53), Pt{h.I16(43), h.I16(45)}, Pt{h.I16(39), h.I16(41)},
          kind == 14 || (top && top->header.kind() == 17), out);
      break;
    case 1: case 8:
      *out = record;
      break;
    case 3:
      Ellipse(h.I16(39), h.I16(41), h.I16(43), h.I16(45), out);
      break;
    case 6:
      *out = {Pt{h.I16(34), h.I16(36)}, Pt{h.I16(38), h.I16(40)}};
      break;
    case 10:
      Rectangle(h.I16(39), h.I16(41), h.I16(43), h.I16(45), out);
      break;
    case 11:
      RoundRectangle(h.I16(39), h.I16(41), h.I16(43), h.I16(45), h.I16(47), out);
      break;
    case 15: case 18:
      ThreePointCurve(Pt{h.I16(39), h.I16(41)}, Pt{h.I16(43), h.I16(45)}, Pt{h.I16(47), h.I16(49)}, kind == 15, out);
      break;
    case 16: case 19:
      SmoothCurve(record, out);
      if (kind == 16 && !out->empty()) out->push_back(out->front());
      break;
    case 23: case 24: case 29:
      Bezier(record, kind == 24, out);
      break;
    default:
      out->clear();
      break;
  }
  return QXM_OK;
}

Placement PlacementOf(const Header& h, bool rotateAndStretch) {
  Placement p;
  p.moveX = h.I16(2);
  p.moveY = h.I16(4);
  if (!rotateAndStretch) return p;
  const bool line = h.kind() == 6;
  const bool lineEnds = h.b[62] != 0;
  if (!line || lineEnds) {
    p.rotation = h.I16(14);
    p.stretchX = h.I16(16);
    p.stretchY = h.I16(18);
  }
  p.pivotX = h.I16(64);
  p.pivotY = h.I16(66);
  p.width = h.I16(10) - h.I16(6) + 1;
  p.height = h.I16(12) - h.I16(8) + 1;
  return p;
}

uint16_t Reader::Geometry() {
  const int kind = current_.kind();
  Points points;
  TRY(Outline(current_, recordPoints_, &points));
  if (compound_.open && !IsClosedShape(kind)) {
    Placement p = PlacementOf(current_, true);
    if (groupOffsetActive_) p.moveX += groupOffsetX_, p.moveY += groupOffsetY_;
    PlacePoints(p, &points);
    return Append(points);
  }
  TRY(PostObject(points));
  const GroupEntry* top = groups_.top();
  if (!compound_.open && top && top->membersLeft == 0) TRY(CloseFinishedGroups());
  return QXM_OK;
}

uint16_t Reader::Append(const Points& points) {
  const size_t need = compound_.count + points.size();
  if (need > kMaxTokenPoints) return QXM_ERR_BAD_DATA;  // more than one path token carries
  if (need * sizeof(Pt) > compound_.points.size()) {
    TRY(compound_.points.Grow((need + 63) / 64 * 64 * sizeof(Pt)));
  }
  std::copy(points.begin(), points.end(), compound_.pts() + compound_.count);
  compound_.count = need;
  return QXM_OK;
}

uint16_t Reader::CloseFinishedGroups() {
  if (!groups_.depth) return QXM_OK;
  for (bool first = true;; first = false) {
    const GroupEntry* e = groups_.top();
    if (!e) break;
    if (!first) {
      if (!IsGroupKind(e->header.kind()) || e->membersLeft != 0) break;
      if (IsCompoundKind(e->header.kind()) && compound_.open) {
        TRY(PostCompound());
        compound_.open = false;
        compound_.points.Free();
      }
    }
    TRY(EndGroup());
    if (e->offsetActive) {
      TRY(EndGroup());
      groupOffsetActive_ = false;
    }
    groups_.Pop();
  }
  if (GroupEntry* e = groups_.top(); e && IsCompoundKind(e->header.kind())) --e->counter;
  return QXM_OK;
}

// ---- Posting --------------------------------------------------------------------------------------

uint16_t Reader::Var(uint16_t token, const void* data, size_t bytes, size_t count) {
  if (bytes > 0xFFFE) return QXM_ERR_BAD_DATA;
  void* block = nullptr;
  TRY(sink_.beginPostTokenVarData(sink_.clientData, token, static_cast<uint16_t>(bytes), &block));
  if (!block) return QXM_ERR_NO_MEMORY;
  if (bytes) std::memcpy(block, data, bytes);
  return sink_.endPostTokenVarData(sink_.clientData, static_cast<uint16_t>(count), static_cast<uint16_t>(bytes));
}

uint16_t Reader::PointList(uint16_t token, const Pt* pts, size_t n, bool closed) {
  if (n == 0) return QXM_OK;
  if (n > kMaxTokenPoints) return QXM_ERR_BAD_DATA;
  std::vector<QxmPoint> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = QxmPoint{QXM_POINT_ANCHOR, MapX(X(pts[i].x)), MapY(Y(pts[i].y))};
  }
  out.back().flags = closed ? 0x19 : 0x11;
  return Var(token, out.data(), n * sizeof(QxmPoint), n);
}

uint16_t Reader::Prologue() {
  // The id is the characters QXM1 held as one native value: '1', 'M', 'X', 'Q' in memory.
  TRY(BeginGroup(QXM_GROUP_STREAM_DRW, 0x51584D31, 0));
  static constexpr char kProducer[] = "drwread Filter v1.0";
  TRY(Text(QXM_TOKEN_PRODUCER, kProducer, sizeof kProducer - 1));
  TRY(Word(QXM_TOKEN_258, 8192));
  TRY(Word(QXM_TOKEN_259, 4));
  TRY(Word(QXM_TOKEN_260, 2));
  TRY(Word(QXM_TOKEN_261, 4));
  TRY(BeginGroup(QXM_GROUP_DOCUMENT, 0, 0));
  TRY(Text(QXM_TOKEN_NAME, fileRecord_->path, strnlen(fileRecord_->path, sizeof fileRecord_->path)));
  return LineEnds();
}

uint16_t Reader::LineEnds() {
  for (const LineEndDef& d : kLineEnds) {
    TRY(BeginGroup(QXM_GROUP_OBJECT, d.id, 0x0200));
    if (d.fill >= 0) TRY(Word(QXM_TOKEN_FILL_KIND, static_cast<uint16_t>(d.fill)));
    if (d.shape == EndShape::Polyline) {
      QxmPoint pts[11];
      for (int i = 0; i < d.count; ++i) pts[i] = QxmPoint{QXM_POINT_ANCHOR, EndFixed(d.xy[2 * i]), EndFixed(d.xy[2 * i + 1])};
      pts[d.count - 1].flags = 0x19;
      TRY(Var(QXM_TOKEN_POLYLINE, pts, d.count * sizeof(QxmPoint), d.count));
    } else {
      const QxmRect r{EndFixed(d.xy[0]), EndFixed(d.xy[1]), EndFixed(d.xy[2]), EndFixed(d.xy[3])};
      TRY(Struct(d.shape == EndShape::Rectangle ? QXM_TOKEN_RECTANGLE : QXM_TOKEN_ELLIPSE, &r, sizeof r));
    }
    TRY(EndGroup());
  }
  return QXM_OK;
}

uint16_t Reader::EnsurePageAndLayer() {
  if (!pageOpen_) {
    TRY(BeginGroup(QXM_GROUP_BOUNDS, 0, 0));
    const QxmRect r{MapX(pageX0_), MapY(pageY0_), MapX(pageX0_ + pageW_), MapY(pageY0_ + pageH_)};
    TRY(Struct(QXM_TOKEN_BOUNDS, &r, sizeof r));
    if (pageColorSet_) {
      TRY(Word(QXM_TOKEN_FILL_KIND, QXM_FILL_SOLID));
      TRY(Color(QXM_TOKEN_FILL_COLOR, pageColor_[0], pageColor_[1], pageColor_[2]));
    }
    pageOpen_ = true;
  }
  if (!layerOpen_) {
    TRY(BeginGroup(QXM_GROUP_LAYER, 0, layerFlags_));
    if (layerName_[0]) TRY(Text(QXM_TOKEN_NAME, layerName_, std::strlen(layerName_)));
    layerOpen_ = true;
  }
  return QXM_OK;
}

uint16_t Reader::CloseLayer() {
  if (!layerOpen_) return QXM_OK;
  layerOpen_ = false;
  return EndGroup();
}

uint16_t Reader::ClosePage() {
  if (!pageOpen_) return QXM_OK;
  pageOpen_ = false;
  return EndGroup();
}

uint16_t Reader::LineAttributes(const Header& h, const Header& own) {
  if (h.U32(20) != 0) TRY(Color(QXM_TOKEN_LINE_COLOR, h.b[20], h.b[21], h.b[22]));
  if (!SecondColorNone(h)) TRY(Color(QXM_TOKEN_LINE_COLOR2, h.b[56], h.b[57], h.b[58]));
  const int32_t width = MapLength(h.I16(60));
  if (width != -1) TRY(Dword(QXM_TOKEN_LINE_WIDTH, static_cast<uint32_t>(width)));
  const int first = own.b[62] >> 4, second = own.b[62] & 0x0F;
  if (first) {
    const QxmLineEnd e{first == 12 ? 3015u : first == 13 ? 3016u : 3000u + first, 0, 0, 1};
    TRY(Struct(QXM_TOKEN_LINE_END, &e, sizeof e));
  }
  if (second) {
    const QxmLineEnd e{3000u + second, 1, 0, 1};
    TRY(Struct(QXM_TOKEN_LINE_END, &e, sizeof e));
  }
  const uint8_t style = h.b[72];
  if ((style & 0x0F) == 0) TRY(Word(QXM_TOKEN_275, 1));
  if ((style & 0x0F) == 2) TRY(Word(QXM_TOKEN_275, 2));
  if (style <= 15) TRY(Word(QXM_TOKEN_277, 1));
  const int dash = h.flags() & 7;
  const int32_t w = width == 0 ? 49152 : width;  // 0.75 point for a hairline
  int32_t lengths[6];
  size_t n = 0;
  switch (dash) {
    case 1: lengths[0] = 4 * w, lengths[1] = w, n = 2; break;
    case 2: lengths[0] = w, lengths[1] = w, n = 2; break;
    case 3: lengths[0] = 3 * w, lengths[1] = 2 * w, lengths[2] = w, lengths[3] = 2 * w, n = 4; break;
    case 4: lengths[0] = 2 * w, std::fill(lengths + 1, lengths + 6, w), n = 6; break;
    case 5: return Dword(QXM_TOKEN_LINE_WIDTH, static_cast<uint32_t>(-2));
    default: break;
  }
  if (n) {
    TRY(Var(QXM_TOKEN_DASH_PATTERN, lengths, n * 4, n));
    TRY(Dword(QXM_TOKEN_280, 0));
    TRY(Word(QXM_TOKEN_273, 1));
  }
  return QXM_OK;
}

uint16_t Reader::FillAttributes(const Header& h) {
  TRY(Dword(QXM_TOKEN_DEFINITION_ID, 0));
  const int kind = h.kind();
  if (kind == 25 || kind == 29) TRY(Color(QXM_TOKEN_FILL_COLOR, h.b[20], h.b[21], h.b[22]));
  if (kind == 22) TRY(Word(QXM_TOKEN_286, h.flags() & 0x80));
  const int fillClass = TakesFill(kind) ? h.b[34] >> 6 : 0;
  if (fillClass == 0) return Word(QXM_TOKEN_FILL_KIND, QXM_FILL_NONE);
  // Class 1: solid, or the gradient of the ring whose id is the fill's index; classes 2 and 3
  // (bitmap patterns, hatches) are kind 6 with their definition: the hatch lines or the tile.
  uint16_t fill = QXM_FILL_PATTERN;
  const uint8_t* gradient = nullptr;
  const int index = h.b[34] & 0x3F;
  const bool colorsDiffer = h.b[35] != h.b[56] || h.b[36] != h.b[57] || h.b[37] != h.b[58];
  if (fillClass == 1) {
    fill = QXM_FILL_SOLID;
    if (index != 0 && nextGradient_ > 0 && colorsDiffer) {
      fill = QXM_FILL_NONE;
      for (int i = 0; i < nextGradient_; ++i) {
        if (gradients_[i][0] != index) continue;
        gradient = gradients_[i];
        const int k = gradient[1];
        fill = k == 0 ? QXM_FILL_LINEAR : k == 1 ? QXM_FILL_RADIAL : k == 2 ? QXM_FILL_OTHER_GRADIENT : QXM_FILL_SOLID;
        if (fill == QXM_FILL_SOLID) gradient = nullptr;
        break;
      }
    }
  }
  TRY(Word(QXM_TOKEN_FILL_KIND, fill));
  TRY(Word(QXM_TOKEN_283, (h.flags() & 0x08) ? 0 : 1));
  if (fillClass == 3) TRY(HatchDefinition(h, index));
  if (fillClass == 2) TRY(PatternDefinition(h, index < patternCount_ ? index : 0));
  if (gradient) TRY(GradientStops(h, gradient, fill));
  TRY(Color(QXM_TOKEN_FILL_COLOR, h.b[35], h.b[36], h.b[37]));
  if (!SecondColorNone(h)) TRY(Color(QXM_TOKEN_FILL_COLOR2, h.b[56], h.b[57], h.b[58]));
  return QXM_OK;
}

// The definition a hatch or pattern fill is drawn from: recorded under the id -2, its colours,
// then the lines or the tile, the tile's size (289) and its geometry (287).
uint16_t Reader::FillDefinitionColors(const Header& h) {
  TRY(Color(QXM_TOKEN_FILL_COLOR, h.b[35], h.b[36], h.b[37]));
  if (!SecondColorNone(h)) TRY(Color(QXM_TOKEN_FILL_COLOR2, h.b[56], h.b[57], h.b[58]));
  return Word(QXM_TOKEN_286, h.flags() & 0x80);
}

uint16_t Reader::FillDefinitionTile(int32_t size) {
  const int32_t tile[5] = {0, size, size, 0, 0};
  TRY(Struct(QXM_TOKEN_PATTERN_TILE, tile, sizeof tile));
  const QxmFillGeometry g{0, -65536, -65536};
  return Struct(QXM_TOKEN_FILL_GEOMETRY, &g, sizeof g);
}

uint16_t Reader::HatchDefinition(const Header& h, int style) {
  // Two-point lines of 48 points through the tile's centre: level, upright and the diagonals.
  static constexpr int32_t kLines[4][4] = {{-24, 0, 24, 0}, {0, -24, 0, 24}, {-24, -24, 24, 24}, {24, -24, -24, 24}};
  static constexpr int kStyles[6][2] = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {0, 1}, {2, 3}};
  TRY(Dword(QXM_TOKEN_DEFINITION_ID, static_cast<uint32_t>(-2)));
  TRY(BeginGroup(QXM_GROUP_OBJECT, 0, 0x0300));
  TRY(FillDefinitionColors(h));
  if (style >= 0 && style < 6) {
    for (const int line : kStyles[style]) {
      if (line < 0) continue;
      const int32_t* l = kLines[line];
      const QxmPoint pts[2] = {{QXM_POINT_ANCHOR, l[0] * 65536, l[1] * 65536}, {0x11, l[2] * 65536, l[3] * 65536}};
      TRY(Var(QXM_TOKEN_POLYLINE, pts, sizeof pts, 2));
    }
  }
  TRY(EndGroup());
  return FillDefinitionTile(12 * 65536);
}

uint16_t Reader::PatternDefinition(const Header& h, int index) {
  TRY(Dword(QXM_TOKEN_DEFINITION_ID, static_cast<uint32_t>(-2)));
  TRY(BeginGroup(QXM_GROUP_IMAGE, 0, 0x0300));
  // A 32 x 32 one-bit image of 4 x 4 tiles, 8 rows a token.
  QxmImageHeader ih{};
  ih.width = ih.height = 32;
  ih.resolutionH = ih.resolutionV = 72;
  ih.colorModel = QXM_COLOR_RGB;
  ih.bitsPerPixel = 1;
  ih.rowWidth = 32;
  ih.rowsPerToken = 8;
  TRY(Struct(QXM_TOKEN_IMAGE, &ih, sizeof ih));
  TRY(FillDefinitionColors(h));
  uint8_t rows[32];
  for (int r = 0; r < 8; ++r) std::memset(rows + 4 * r, patterns_[index][r], 4);
  for (int k = 0; k < 4; ++k) TRY(Var(QXM_TOKEN_IMAGE_DATA, rows, sizeof rows, sizeof rows));
  TRY(EndGroup());
  TRY(FillDefinitionTile(32 * 65536));
  return Word(QXM_TOKEN_286, h.flags() & 0x80);
}

// The stops (290) and geometry (287) of a gradient from the ring: the second colour to the fill
// colour, split at the slot's percentage for a linear one (taken as 0 to 100: above 100 the
// stop positions wrapped).
uint16_t Reader::GradientStops(const Header& h, const uint8_t* slot, uint16_t kind) {
  auto color = [](uint8_t r, uint8_t g, uint8_t b) {
    return QxmColor{QXM_COLOR_RGB16, 0, {uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257), 0}};
  };
  const QxmColor fillColor = color(h.b[35], h.b[36], h.b[37]), second = color(h.b[56], h.b[57], h.b[58]);
  const int p = std::min<int>(slot[3], 100);
  uint8_t stops[2][30] = {};
  auto stop = [&](uint8_t* e, const QxmColor& a, const QxmColor& b, uint16_t position) {
    std::memcpy(e, &a, 14);
    std::memcpy(e + 14, &b, 14);
    std::memcpy(e + 28, &position, 2);
  };
  size_t n = 1;
  if (kind != QXM_FILL_LINEAR || p == 100) {
    stop(stops[0], second, fillColor, 0xFFFF);
  } else if (p == 0) {
    stop(stops[0], fillColor, second, 0xFFFF);
  } else {
    stop(stops[0], second, fillColor, static_cast<uint16_t>(p * 65535 / 100));
    stop(stops[1], fillColor, second, static_cast<uint16_t>((100 - p) * 65535 / 100));
    n = 2;
  }
  TRY(Var(QXM_TOKEN_GRADIENT_STOPS, stops, n * 30, n));
  QxmFillGeometry g{0, 0, 0};
  if (kind == QXM_FILL_LINEAR) {
    const int16_t angle = static_cast<int16_t>(slot[4] | slot[5] << 8);
    const double a = (angle + h.I16(14)) * 3.14159265358979323846 / 1800;
    g.x = static_cast<int32_t>(std::lround(std::sin(a) * 65535));
    g.y = static_cast<int32_t>(std::lround(std::cos(a) * 65535));
  } else {
    g.x = slot[2] * 65535 / 100;
    g.y = slot[3] * 65535 / 100;
  }
  return Struct(QXM_TOKEN_FILL_GEOMETRY, &g, sizeof g);
}

// The 334 of an object: a translation by (moveX, moveY) (16.16, a group's position or an
// image's mapped one), then the rotation about the mapped position plus the rotation offset,
// then the stretch about the mapped position; nothing when none of them applies.
uint16_t Reader::Transform(const Header& h, double moveX, double moveY, bool move) {
  const bool line = h.kind() == 6;
  const int rotation = (!line || h.b[62] != 0) ? h.I16(14) : 0;
  const int sx = h.I16(16), sy = h.I16(18);
  if (!move && rotation == 0 && sx == 0 && sy == 0) return QXM_OK;
  // The composite as doubles: x' = a x + c y + tx, y' = b x + d y + ty.
  double a = 1, b = 0, c = 0, d = 1, tx = moveX, ty = moveY;
  const double px = MapX(X(h.I16(2))), py = MapY(Y(h.I16(4)));
  if (rotation) {
    const double th = rotation * 3.14159265358979323846 / 1800, cs = std::cos(th), sn = std::sin(th);
    const double rx = px + MapLength(h.I16(64)), ry = py + MapLength(h.I16(66));
    // The turn after the move: R (x + m) = R x + R m.
    const double rtx = (1 - cs) * rx - sn * ry, rty = (1 - cs) * ry + sn * rx;
    a = cs, b = -sn, c = sn, d = cs;
    const double mx = tx, my = ty;
    tx = cs * mx + sn * my + rtx;
    ty = -sn * mx + cs * my + rty;
  }
  if (sx || sy) {
    const double w = h.I16(10) - h.I16(6) + 1, hh = h.I16(12) - h.I16(8) + 1;
    const double fa = w + sx != 0 ? w / (w + sx) : 1, fd = hh + sy != 0 ? hh / (hh + sy) : 1;
    // The stretch after the rotation.
    a *= fa, c *= fa, tx = tx * fa + (1 - fa) * px;
    b *= fd, d *= fd, ty = ty * fd + (1 - fd) * py;
  }
  auto fix = [](double v) { return static_cast<int32_t>(std::clamp(std::llround(v * 65536), -0x7FFFFFFFLL, 0x7FFFFFFFLL)); };
  auto whole = [](double v) { return static_cast<int32_t>(std::clamp(std::llround(v), -0x7FFFFFFFLL, 0x7FFFFFFFLL)); };
  const QxmTransform t{1, fix(a), fix(b), fix(c), fix(d), whole(tx), whole(ty)};
  return Struct(QXM_TOKEN_TRANSFORM, &t, sizeof t);
}

uint16_t Reader::PostObject(const Points& outline) {
  const Header& h = current_;
  const GroupEntry* top = groups_.top();
  const int topKind = top ? top->header.kind() : -1;
  const Header& source = IsCompoundKind(topKind) ? top->header : h;
  const bool plain = !(topKind == 27 || topKind == 28 || h.kind() == 29);
  TRY(EnsurePageAndLayer());
  if (plain) {
    TRY(BeginGroup(QXM_GROUP_OBJECT, 0, 0));
    TRY(Transform(h));
    TRY(FillAttributes(source));
    TRY(LineAttributes(source, h));
  }
  const int kind = h.kind();
  const int mx = h.I16(2) + (groupOffsetActive_ ? groupOffsetX_ : 0);
  const int my = h.I16(4) + (groupOffsetActive_ ? groupOffsetY_ : 0);
  auto rect = [&](int l, int t, int r, int b) {
    return QxmRect{MapX(X(l + mx)), MapY(Y(t + my)), MapX(X(r + mx)), MapY(Y(b + my))};
  };
  switch (kind) {
    case 0: case 9: case 13: case 14: {
      // The angles of the start and end points about the centre, y as stored.
      const double l = h.I16(47), t = h.I16(49), r = h.I16(51), b = h.I16(53);
      const double cx = (l + r) / 2, cy = (t + b) / 2;
      auto angle = [&](int x, int y) {
        const double dx = x - cx, dy = y - cy, dist = std::hypot(dx, dy);
        if (dist == 0) return 0.0;
        const double a = std::asin(std::clamp(dy / dist, -1.0, 1.0));
        return x < cx ? 3.14159265358979323846 - a : a;
      };
      double s = angle(h.I16(43), h.I16(45)), e = angle(h.I16(39), h.I16(41));
      if (kind == 14 || topKind == 17) std::swap(s, e);
      if (e < s) s -= 6.2831853;
      QxmArc arc{rect(h.I16(47), h.I16(49), h.I16(51), h.I16(53)), static_cast<int32_t>(std::lround(s * 65536)),
                 static_cast<int32_t>(std::lround((e - s) * 65536)),
                 static_cast<uint16_t>(kind == 9 ? 3 : kind == 13 ? 1 : 0)};
      TRY(Struct(QXM_TOKEN_ARC, &arc, sizeof arc));
      break;
    }
    case 3: {
      const QxmRect r = rect(h.I16(39), h.I16(41), h.I16(43), h.I16(45));
      TRY(Struct(QXM_TOKEN_ELLIPSE, &r, sizeof r));
      break;
    }
    case 10: {
      const QxmRect r = rect(h.I16(39), h.I16(41), h.I16(43), h.I16(45));
      TRY(Struct(QXM_TOKEN_RECTANGLE, &r, sizeof r));
      break;
    }
    case 11: {
      const int32_t radius = MapLength(h.I16(47) / 2.0);
      const QxmRoundRect r{rect(h.I16(39), h.I16(41), h.I16(43), h.I16(45)), radius, radius};
      TRY(Struct(QXM_TOKEN_ROUND_RECT, &r, sizeof r));
      break;
    }
    case 1: case 6: case 8: case 15: case 16: case 18: case 19: {
      Points pts = outline;
      Placement p = PlacementOf(h, !plain);
      p.moveX = mx, p.moveY = my;
      PlacePoints(p, &pts);
      TRY(PointList(QXM_TOKEN_POLYLINE, pts.data(), pts.size(), kind == 1 || kind == 15 || kind == 16));
      break;
    }
    case 23: case 24: case 29: {
      // The path as it is: anchors and their controls in threes.
      Points pts = recordPoints_;
      Placement p = PlacementOf(h, !plain);
      p.moveX = mx, p.moveY = my;
      PlacePoints(p, &pts);
      if (!pts.empty() && pts.size() <= kMaxTokenPoints) {
        std::vector<QxmPoint> out(pts.size());
        for (size_t i = 0; i < pts.size(); ++i) {
          out[i] = QxmPoint{static_cast<uint16_t>(i % 3 == 0 ? QXM_POINT_ANCHOR : 0), MapX(X(pts[i].x)), MapY(Y(pts[i].y))};
        }
        out.back().flags = kind == 24 ? 0x1D : 0x15;
        TRY(Var(QXM_TOKEN_BEZIER, out.data(), out.size() * sizeof(QxmPoint), out.size()));
      } else if (!pts.empty()) {
        return QXM_ERR_BAD_DATA;
      }
      break;
    }
    default:
      break;  // no shape of its own
  }
  if (plain) TRY(EndGroup());
  return EndGroupOffset();
}

// The member that follows a compound of kind 27 or 28 closes the group opened for it and the
// compound's own. The compound's entry was popped when the member was counted, so these two
// are closed here, not by walking the finished entries (which would close an unfinished group
// above them, or leave these two open over every later object).
uint16_t Reader::EndGroupOffset() {
  if (!groupOffsetActive_) return QXM_OK;
  groupOffsetActive_ = false;
  TRY(EndGroup());
  return EndGroup();
}

// ---- Simple text --------------------------------------------------------------------------------

// The size of a box that, turned by `tenths` of a degree, has the bounds w x h: at 90 and 270
// degrees the two exchanged, else found from the angle folded into 0 to 90 degrees. Near 45
// degrees (and 135 ...) cos² − sin² is 0 and the box's own size is taken.
std::pair<double, double> UnturnedSize(int tenths, double w, double h) {
  int a = ((tenths % 3600) + 3600) % 3600;
  if (a == 900 || a == 2700) return {h, w};
  a %= 1800;
  if (a > 900) a = 1800 - a;
  const double th = a * 3.14159265358979323846 / 1800, cs = std::cos(th), sn = std::sin(th);
  const double den = cs * cs - sn * sn;
  if (std::fabs(den) < 1e-3) return {w, h};
  return {(cs * w - sn * h) / den, (cs * h - sn * w) / den};
}

// A text's size as the stretch scales it: size × w / (stretch x + w), w the box's width + 1.
int32_t FontSize(const Header& h, int size) {
  const double boxW = h.I16(10) - h.I16(6) + 1, sx = h.I16(16);
  return MapLength(boxW + sx != 0 ? size * boxW / (sx + boxW) : size);
}

// A text's transform, turned by `rotation`, and its bounds (335): the box's corner at the
// position, the text offset and (turned) the rotation offset, the size unturned, grown by the
// stretch.
uint16_t Reader::TextFrame(const Header& h, int rotation, int offsetX, int offsetY) {
  Header turned = h;
  turned.b[14] = static_cast<uint8_t>(rotation & 0xFF);
  turned.b[15] = static_cast<uint8_t>((rotation >> 8) & 0xFF);
  TRY(Transform(turned));
  const int l = h.I16(6), t = h.I16(8), r = h.I16(10), b = h.I16(12);
  const auto [w, hh] = UnturnedSize(rotation, std::abs(r - l), std::abs(b - t));
  const bool level = rotation % 3600 == 0;
  const int mx = h.I16(2) + (groupOffsetActive_ ? groupOffsetX_ : 0);
  const int my = h.I16(4) + (groupOffsetActive_ ? groupOffsetY_ : 0);
  const int x0 = mx + offsetX + l + (level ? 0 : h.I16(64)), y0 = my + offsetY + t + (level ? 0 : h.I16(66));
  const QxmRect bounds{MapX(X(x0)), MapY(Y(y0)), MapX(X(x0)) + MapLength(w + h.I16(16)),
                       MapY(Y(y0)) + MapLength(hh + h.I16(18))};
  return Struct(QXM_TOKEN_BOUNDS, &bounds, sizeof bounds);
}

uint16_t Reader::SimpleText() {
  const Header& h = current_;
  const size_t length = static_cast<size_t>(std::max<int>(h.I16(37), 0));
  if (length == 0) return QXM_OK;
  const size_t n = std::min<size_t>(length, rec_.length);
  const GroupEntry* top = groups_.top();
  const Header& source = top && IsCompoundKind(top->header.kind()) ? top->header : h;
  TRY(EnsurePageAndLayer());
  TRY(BeginGroup(QXM_GROUP_TEXT, 0, 0));
  TRY(Word(QXM_TOKEN_350, ((h.b[51] >> 2) & 3) == 2 ? 1 : 2));
  const int align = h.b[51] & 3;
  TRY(Word(QXM_TOKEN_315, align == 1 ? 2 : align == 2 ? 1 : 0));
  TRY(LineAttributes(source, h));
  TRY(FillAttributes(source));
  // The text's own turn (word 43) adds to the object's; the box is placed at the text offset.
  TRY(TextFrame(h, h.I16(14) + h.I16(43), h.I16(45), h.I16(47)));
  TRY(Dword(QXM_TOKEN_FONT_ID, h.b[36] + 1000u));
  TRY(Dword(QXM_TOKEN_FONT_SIZE, static_cast<uint32_t>(FontSize(h, h.I16(39)))));
  TRY(Word(QXM_TOKEN_295, 0));
  std::vector<uint8_t> chars(n);
  rec_.Copy(0, n, chars.data());
  TRY(Var(QXM_TOKEN_TEXT_CHARS, chars.data(), n, n));
  TRY(EndGroup());
  TRY(EndGroupOffset());
  if (!compound_.open && top && top->membersLeft == 0) TRY(CloseFinishedGroups());
  return QXM_OK;
}

// ---- Text blocks ----------------------------------------------------------------------------------
//
// Record 31: a 14-byte head (byte 1 the text kind, word 2 the block's turn, bytes 6-11 its font
// reference, word 12 the line count), then a 31-byte line entry a line. Each record 34 is one
// entry: items {byte tag, 16-bit length, data}. A font reference is {byte font number, byte
// style flags, 16-bit, 16-bit size}; a run of characters (tag 4) is {16-bit character count,
// 16-bit, 16-bit advance, the characters}; a line's end (tag 3) carries the position data of
// the next line.

constexpr size_t kBlockHead = 14, kLineEntry = 31, kFontReference = 6, kPositionData = 9;

uint16_t Reader::FontReference(const Header& h, const uint8_t* ref) {
  TRY(Dword(QXM_TOKEN_FONT_ID, ref[0] + 1000u));
  TRY(Dword(QXM_TOKEN_FONT_SIZE, static_cast<uint32_t>(FontSize(h, static_cast<int16_t>(ref[4] | ref[5] << 8)))));
  const uint8_t f = ref[1];
  return Word(QXM_TOKEN_295, static_cast<uint16_t>((f & 1) | (f & 2) | ((f & 8) ? 4 : 0)));
}

uint16_t Reader::OpenTextBlock() {
  if (block_.open) TRY(CloseTextBlock());
  const Rec& r = rec_;
  const int lines = r.I16(12);
  if (r.length < kBlockHead || lines < 0 || kBlockHead + kLineEntry * static_cast<size_t>(lines) > r.length) {
    return QXM_ERR_BAD_DATA;
  }
  PendingBlock& b = block_;
  TRY(b.record.Alloc(r.length));
  r.Copy(0, r.length, b.record.data());
  b.length = r.length;
  b.header = current_;
  b.lines = lines;
  b.next = 0;
  b.open = true;
  const Header& h = b.header;
  const GroupEntry* top = groups_.top();
  const Header& source = top && IsCompoundKind(top->header.kind()) ? top->header : h;
  TRY(EnsurePageAndLayer());
  TRY(BeginGroup(QXM_GROUP_TEXT, 0, 0));
  const uint8_t textKind = r.U8(1);
  TRY(Word(QXM_TOKEN_350, textKind == 8 ? 1 : textKind == 16 ? 3 : 2));
  TRY(Word(QXM_TOKEN_315, 2));
  TRY(LineAttributes(source, h));
  TRY(FillAttributes(source));
  TRY(TextFrame(h, h.I16(14) + r.I16(2), 0, 0));
  TRY(FontReference(h, b.record.data() + 6));
  return lines == 0 ? CloseTextBlock() : QXM_OK;
}

uint16_t Reader::TextBlockEntry() {
  PendingBlock& b = block_;
  const Header& h = b.header;
  const Rec& r = rec_;
  const uint8_t* entry = b.record.data() + kBlockHead + kLineEntry * static_cast<size_t>(b.next);
  auto at16 = [](const uint8_t* p, size_t at) { return static_cast<int16_t>(p[at] | p[at + 1] << 8); };
  const uint8_t align = entry[6];
  TRY(Word(QXM_TOKEN_315, align == 1 ? 2 : align == 2 ? 1 : 0));
  const int a0 = at16(entry, 0), a2 = at16(entry, 2), a4 = at16(entry, 4), a15 = at16(entry, 15), a19 = at16(entry, 19);
  if (a15 < a0) TRY(Dword(QXM_TOKEN_310, static_cast<uint32_t>(MapLength(a0 - a15))));
  if (a2 < a19) TRY(Dword(QXM_TOKEN_311, static_cast<uint32_t>(MapLength(a2 - a15))));
  if (a4 > a15) TRY(Dword(QXM_TOKEN_312, static_cast<uint32_t>(MapLength(a4 - a0))));
  // The first line's position data are the entry's from byte 6; a later line's come with the
  // item that ended the line before.
  uint8_t position[kPositionData] = {};
  std::memcpy(position, entry + 6, kPositionData);
  int32_t advance = 0;
  for (size_t at = 0; at < r.length;) {
    if (at + 3 > r.length) return QXM_ERR_BAD_DATA;
    const uint8_t tag = r.U8(at);
    const size_t n = static_cast<uint16_t>(r.I16(at + 1));
    const size_t data = at + 3;
    if (data + n > r.length) return QXM_ERR_BAD_DATA;
    at = data + n;
    // The item's fixed fields past its end read as 0.
    auto field = [&](size_t off, size_t size, uint8_t* out) {
      for (size_t i = 0; i < size; ++i) out[i] = off + i < n ? r.U8(data + off + i) : 0;
    };
    switch (tag) {
      case 1:
      case 8: {
        uint8_t ref[kFontReference];
        if (tag == 1) field(0, kFontReference, ref);
        else std::memcpy(ref, b.record.data() + 6, kFontReference);
        TRY(FontReference(h, ref));
        break;
      }
      case 4: {
        uint8_t head[6];
        field(0, 6, head);
        const size_t count = static_cast<uint16_t>(head[0] | head[1] << 8);
        advance += static_cast<int16_t>(head[4] | head[5] << 8);
        const size_t chars = n > 6 ? std::min(count, n - 6) : 0;
        if (chars) {
          std::vector<uint8_t> text(chars);
          r.Copy(data + 6, chars, text.data());
          TRY(Var(QXM_TOKEN_TEXT_CHARS, text.data(), chars, chars));
        }
        break;
      }
      case 6:
      case 7: {
        uint8_t c[3];
        field(0, 3, c);
        TRY(Color(tag == 6 ? QXM_TOKEN_FILL_COLOR : QXM_TOKEN_FILL_COLOR2, c[0], c[1], c[2]));
        break;
      }
      case 9:
        TRY(Color(QXM_TOKEN_FILL_COLOR, h.b[20], h.b[21], h.b[22]));
        break;
      case 10:
        if (!SecondColorNone(h)) TRY(Color(QXM_TOKEN_FILL_COLOR2, h.b[56], h.b[57], h.b[58]));
        break;
      case 3: {
        // The line's move: back by its runs' advance, down by the position data's two values.
        const QxmTransform move{2, -MapLength(advance), MapLength(at16(position, 3) + at16(position, 7)), 0, 65536, 0, 0};
        TRY(Struct(QXM_TOKEN_TRANSFORM2, &move, sizeof move));
        advance = 0;
        field(0, kPositionData, position);
        break;
      }
      default:
        break;
    }
  }
  static constexpr uint8_t kLineFeed[2] = {0x0A, 0x00};
  TRY(Var(QXM_TOKEN_TEXT_CHARS, kLineFeed, 2, 2));
  return ++b.next >= b.lines ? CloseTextBlock() : QXM_OK;
}

uint16_t Reader::CloseTextBlock() {
  block_.open = false;
  block_.record.Free();
  TRY(EndGroup());
  TRY(EndGroupOffset());
  const GroupEntry* top = groups_.top();
  if (!compound_.open && top && top->membersLeft == 0) TRY(CloseFinishedGroups());
  return QXM_OK;
}

// ---- Images ---------------------------------------------------------------------------------------

// The most bytes of one posted row: the bridge's variable block.
constexpr size_t kMaxImageRow = 0xFFFE;

uint16_t Reader::OpenImage() {
  const Header& h = current_;
  PendingImage& im = image_;
  im.bits = h.I16(44);
  im.width = h.I16(52);
  im.height = h.I16(50);
  const int bytesPerRow = h.I16(46);
  if (im.width <= 0 || im.height <= 0 || bytesPerRow <= 0) return QXM_OK;
  im.sourceRow = static_cast<size_t>(bytesPerRow);
  const size_t postedBits = im.bits == 24 ? 32 : static_cast<size_t>(im.bits);
  // The rows are posted with the stride the header announces: whole 32-bit words of pixels.
  im.stride = (static_cast<size_t>(im.width) * postedBits + 31) / 32 * 4;
  if (im.stride > kMaxImageRow) return QXM_ERR_BAD_DATA;
  // Rows per token: all of a small image, else as many as 2048 source bytes hold, at least one.
  const size_t total = im.sourceRow * static_cast<size_t>(im.height);
  im.rowsPerToken = total <= 2048 ? static_cast<size_t>(im.height) : std::max<size_t>(1, 2048 / im.sourceRow);
  im.rowsPerToken = std::min(im.rowsPerToken, kMaxImageRow / im.stride);
  TRY(im.pixels.Alloc(total));
  im.rows = 0;
  im.open = true;

  const GroupEntry* top = groups_.top();
  const Header& source = top && IsCompoundKind(top->header.kind()) ? top->header : h;
  TRY(EnsurePageAndLayer());
  TRY(BeginGroup(QXM_GROUP_IMAGE, 0, 0));
  // The frame where every other shape lands: the bounds about the position, grown by the stretch.
  const int mx = h.I16(2) + (groupOffsetActive_ ? groupOffsetX_ : 0);
  const int my = h.I16(4) + (groupOffsetActive_ ? groupOffsetY_ : 0);
  const QxmRect frame{MapX(X(h.I16(6) + mx)), MapY(Y(h.I16(8) + my)), MapX(X(h.I16(10) + h.I16(16) + mx)),
                      MapY(Y(h.I16(12) + h.I16(18) + my))};
  TRY(Struct(QXM_TOKEN_RECTANGLE, &frame, sizeof frame));
  TRY(LineAttributes(source, h));
  TRY(FillAttributes(source));
  TRY(Transform(h, MapX(X(h.I16(2))), MapY(Y(h.I16(4))), true));
  QxmImageHeader ih{};
  ih.width = static_cast<uint32_t>(im.width);
  ih.height = static_cast<uint32_t>(im.height);
  ih.resolutionH = ih.resolutionV = 72;
  ih.colorModel = QXM_COLOR_RGB;
  ih.bitsPerPixel = static_cast<uint16_t>(postedBits);
  ih.rowWidth = static_cast<uint16_t>(im.stride * 8 / postedBits);
  ih.rowsPerToken = static_cast<uint16_t>(im.rowsPerToken);
  return Struct(QXM_TOKEN_IMAGE, &ih, sizeof ih);
}

uint16_t Reader::ImageRows() {
  PendingImage& im = image_;
  const Rec& r = rec_;
  for (size_t at = 8; at + im.sourceRow <= r.length && im.rows < static_cast<size_t>(im.height); at += im.sourceRow) {
    r.Copy(at, im.sourceRow, im.pixels.data() + im.rows * im.sourceRow);
    ++im.rows;
  }
  return QXM_OK;
}

uint16_t Reader::ImagePalette() {
  const Rec& r = rec_;
  const size_t entries = std::min<size_t>(r.length / 4, 256);
  std::vector<uint8_t> b(6 + 4 * entries + 4, 0);
  const uint16_t model = QXM_COLOR_RGB;
  std::memcpy(b.data(), &model, 2);
  for (size_t i = 0; i < entries; ++i) {
    uint8_t* e = b.data() + 6 + 4 * i;
    e[1] = r.U8(4 * i), e[2] = r.U8(4 * i + 1), e[3] = r.U8(4 * i + 2);
  }
  return Var(QXM_TOKEN_IMAGE_PALETTE, b.data(), b.size(), entries);
}

uint16_t Reader::FlushImage() {
  PendingImage& im = image_;
  im.open = false;
  std::vector<uint8_t> token;
  for (size_t row = 0; row < static_cast<size_t>(im.height);) {
    const size_t n = std::min(im.rowsPerToken, static_cast<size_t>(im.height) - row);
    token.assign(n * im.stride, 0);
    for (size_t k = 0; k < n; ++k) {
      const uint8_t* src = im.pixels.data() + (row + k) * im.sourceRow;
      uint8_t* dst = token.data() + k * im.stride;
      if (im.bits == 24) {
        // 24-bit pixels widen to four bytes, a 0 first.
        for (size_t x = 0; x < static_cast<size_t>(im.width) && 3 * x + 2 < im.sourceRow; ++x) {
          dst[4 * x + 1] = src[3 * x], dst[4 * x + 2] = src[3 * x + 1], dst[4 * x + 3] = src[3 * x + 2];
        }
      } else {
        std::memcpy(dst, src, std::min(im.sourceRow, im.stride));
      }
    }
    TRY(Var(QXM_TOKEN_IMAGE_DATA, token.data(), token.size(), token.size()));
    row += n;
  }
  im.pixels.Free();
  TRY(EndGroup());
  TRY(EndGroupOffset());
  return compound_.open ? QXM_OK : CloseFinishedGroups();
}

uint16_t Reader::PostCompound() {
  const Header& h = compound_.header;
  const int kind = h.kind();
  const bool plain = !(kind == 27 || kind == 28 || current_.kind() == 29);
  if (plain) {
    TRY(BeginGroup(QXM_GROUP_OBJECT, 0, 0));
    TRY(LineAttributes(h, h));
    TRY(FillAttributes(h));
  }
  const bool closed = kind == 17 || kind == 27;
  if (closed && compound_.count) TRY(Append(Points{compound_.pts()[0]}));
  TRY(PointList(QXM_TOKEN_POLYLINE, compound_.pts(), compound_.count, closed));
  if (plain) TRY(EndGroup());
  return QXM_OK;
}

}  // namespace

uint16_t IsDrwFile(QxmFileSpec* fileRecord) {
  if (!fileRecord || VaultFileSize(fileRecord) == 0) return QXM_ERR_WRONG_FORMAT;
  if (uint16_t rc = VaultSeek(fileRecord, 0)) return rc;
  uint8_t head[3] = {};
  VaultReadAt(fileRecord, 0, 3, head);
  return head[0] == 0x01 && head[1] == 0xFF && head[2] == 0x02 ? QXM_OK : QXM_ERR_WRONG_FORMAT;
}

uint16_t ImportTokens(QxmFileSpec* fileRecord, const QxmTokenSink& sink, Tables* after) {
  if (!fileRecord || !sink.postTokenNoData || !sink.postTokenWordData || !sink.postTokenDwordData ||
      !sink.postTokenStructData || !sink.beginPostTokenVarData || !sink.endPostTokenVarData) {
    return QXM_ERR_BAD_DATA;
  }
  // The reader's state is large (its read buffer among it): on the heap, not the stack.
  Reader* reader = new (std::nothrow) Reader(fileRecord, sink);
  if (!reader) return QXM_ERR_NO_MEMORY;
  const uint16_t rc = Parse(reader);
  if (after) reader->Report(after);
  delete reader;
  return rc;
}

}  // namespace drw

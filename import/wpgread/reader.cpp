// The WPG reader (reader.h): the record loop, the reader's state, the bitmap decoding and the
// tokens each record appends to the token buffer; the buffer's replay posts them at the end.
//
// Every field is read through `Input`, a window over the file; a record's fixed fields must lie
// within the record (a record too short for them cannot be read), and the next record is read
// from the position after the whole record whatever the handler read of it.
#include "reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "memvault/memvault.h"
#include "qxm/tokens.h"
#include "qxmfw/globalblock.h"
#include "qxmfw/tokenbuffer.h"
#include "windows.h"

namespace wpg {

const uint8_t kFileHead[16] = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 0x01, 0x16, 0x01, 0x00, 0, 0, 0, 0};

const uint32_t kDefaultColors[256] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA00AA, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    0x000000, 0x141414, 0x202020, 0x2C2C2C, 0x383838, 0x454545, 0x515151, 0x616161, 0x717171, 0x828282, 0x929292, 0xA2A2A2, 0xB6B6B6, 0xCBCBCB, 0xE3E3E3, 0xFFFFFF,
    0x0000FF, 0x4100FF, 0x7D00FF, 0xBE00FF, 0xFF00FF, 0xFF00BE, 0xFF007D, 0xFF0041, 0xFF0000, 0xFF4100, 0xFF7D00, 0xFFBE00, 0xFFFF00, 0xBEFF00, 0x7DFF00, 0x41FF00,
    0x00FF00, 0x00FF41, 0x00FF7D, 0x00FFBE, 0x00FFFF, 0x00BEFF, 0x007DFF, 0x0041FF, 0x7D7DFF, 0x9E7DFF, 0xBE7DFF, 0xDF7DFF, 0xFF7DFF, 0xFF7DDF, 0xFF7DBE, 0xFF7D9E,
    0xFF7D7D, 0xFF9E7D, 0xFFBE7D, 0xFFDF7D, 0xFFFF7D, 0xDFFF7D, 0xBEFF7D, 0x9EFF7D, 0x7DFF7D, 0x7DFF9E, 0x7DFFBE, 0x7DFFDF, 0x7DFFFF, 0x7DDFFF, 0x7DBEFF, 0x7D9EFF,
    0xB6B6FF, 0xC7B6FF, 0xDBB6FF, 0xEBB6FF, 0xFFB6FF, 0xFFB6EB, 0xFFB6DB, 0xFFB6C7, 0xFFB6B6, 0xFFC7B6, 0xFFDBB6, 0xFFEBB6, 0xFFFFB6, 0xEBFFB6, 0xDBFFB6, 0xC7FFB6,
    0xB6DFB6, 0xB6FFC7, 0xB6FFDB, 0xB6FFEB, 0xB6FFFF, 0xB6EBFF, 0xB6DBFF, 0xB6C7FF, 0x000071, 0x1C0071, 0x380071, 0x550071, 0x710071, 0x710055, 0x710038, 0x71001C,
    0x710000, 0x711C00, 0x713800, 0x715500, 0x717100, 0x557100, 0x387100, 0x1C7100, 0x007100, 0x00711C, 0x007138, 0x007155, 0x007171, 0x005571, 0x003871, 0x001C71,
    0x383871, 0x453871, 0x553871, 0x613871, 0x713871, 0x713861, 0x713855, 0x713845, 0x713838, 0x714538, 0x715538, 0x716138, 0x717138, 0x617138, 0x557138, 0x457138,
    0x387138, 0x387145, 0x387155, 0x387161, 0x387171, 0x386171, 0x385571, 0x384571, 0x515171, 0x595171, 0x615171, 0x695171, 0x715171, 0x715169, 0x715161, 0x715159,
    0x715151, 0x715951, 0x716151, 0x716951, 0x717151, 0x697151, 0x617151, 0x597151, 0x517151, 0x517159, 0x517161, 0x517169, 0x517171, 0x516971, 0x516171, 0x515971,
    0x000041, 0x100041, 0x200041, 0x300041, 0x410041, 0x410030, 0x410020, 0x410010, 0x410000, 0x411000, 0x412000, 0x413000, 0x414100, 0x304100, 0x204100, 0x104100,
    0x004100, 0x004110, 0x004120, 0x004130, 0x004141, 0x003041, 0x002041, 0x001041, 0x202041, 0x282041, 0x302041, 0x382041, 0x412041, 0x412038, 0x412030, 0x412028,
    0x412020, 0x412820, 0x413020, 0x413820, 0x414120, 0x384120, 0x304120, 0x284120, 0x204120, 0x204128, 0x204130, 0x204138, 0x204141, 0x203841, 0x203041, 0x202841,
    0x2C2C41, 0x302C41, 0x342C41, 0x3C2C41, 0x412C41, 0x412C3C, 0x412C34, 0x412C30, 0x412C2C, 0x41302C, 0x41342C, 0x413C2C, 0x41412C, 0x3C412C, 0x34412C, 0x30412C,
    0x2C412C, 0x2C4130, 0x2C4134, 0x2C413C, 0x2C4141, 0x2C3C41, 0x2C3441, 0x2C3041, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
};

namespace {

// WPG units are 1/1200 inch: 0.06 point, as 16.16.
constexpr double kUnit = 0.06 * 65536;
constexpr size_t kWindow = 32768;
// The biggest payload one buffer record holds.
constexpr size_t kMaxPayload = qxmtb::kBlockCapacity - QXM_TOKEN_RECORD_HEAD;

int32_t Fixed(double units) {
  return static_cast<int32_t>(std::lround(units * kUnit));
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }

// The file through a window of up to 32 KiB (a global block, the reader's read buffer).
class Input {
 public:
  explicit Input(QxmFileSpec* fileRecord) : fileRecord_(fileRecord) {}
  uint16_t Start() {
    size_ = VaultFileSize(fileRecord_);
    return window_.Alloc(std::clamp<size_t>(size_, 1, kWindow));
  }
  uint32_t Size() const { return size_; }
  uint32_t Pos() const { return pos_; }
  // Exactly n bytes from the position on; false at the end of the file or a failed read.
  bool Read(void* out, size_t n) {
    auto* o = static_cast<uint8_t*>(out);
    while (n) {
      if (pos_ < start_ || pos_ >= start_ + filled_) {
        if (!Fill()) return false;
      }
      const size_t k = std::min<size_t>(n, start_ + filled_ - pos_);
      std::memcpy(o, window_.data() + (pos_ - start_), k);
      o += k;
      pos_ += static_cast<uint32_t>(k);
      n -= k;
    }
    return true;
  }
  bool Byte(uint8_t* b) {
    if (pos_ >= start_ && pos_ < start_ + filled_) {
      *b = window_.data()[pos_ - start_];
      ++pos_;
      return true;
    }
    return Read(b, 1);
  }
  // To a position within the file.
  bool Seek(uint64_t at) {
    if (at > size_) return false;
    pos_ = static_cast<uint32_t>(at);
    return true;
  }

 private:
  bool Fill() {
    if (pos_ >= size_) return false;
    const size_t want = std::min<size_t>(window_.size(), size_ - pos_);
    uint16_t got = 0;
    if (VaultSeek(fileRecord_, pos_) != VAULT_OK ||
        VaultReadNext(fileRecord_, static_cast<uint16_t>(std::min<size_t>(want, 0xFFFF)), window_.data(), &got) != VAULT_OK ||
        got == 0) {
      return false;
    }
    start_ = pos_;
    filled_ = got;
    return true;
  }
  QxmFileSpec* fileRecord_;
  qxmfw::GlobalBlock window_;
  uint32_t size_ = 0, pos_ = 0, start_ = 0, filled_ = 0;
};

struct Pt {
  int16_t x, y;
};

// The reader's state for one import.
struct State {
  uint32_t colors[256];
  uint8_t fillStyle = 0, fillColor = 0;
  uint8_t lineStyle = 0, lineColor = 0;
  uint16_t lineWidth = 0;
  uint16_t textHeight = 0, textFont = 0;
  uint16_t pageWidth = 0, pageHeight = 0;
  uint8_t bitBackground = 0, bitForeground = 0;
  bool lineSeen = false, fillSeen = false, noLine = false, placed = false;
  Pt points[kMaxPoints];
  char text[kMaxChars];
};

// Pixel rows of a bitmap as they are decoded: the row in hand and the image, filled from its
// end towards its start.
struct Image {
  int width = 0, height = 0, bits = 0;
  size_t sourceRow = 0, paddedRow = 0;
  qxmfw::GlobalBlock row, image;
  size_t rowFill = 0, stored = 0;
  void StoreRow() {
    // Rows past the height have no place in the image and are dropped.
    if (stored < static_cast<size_t>(height)) {
      std::memcpy(image.data() + (static_cast<size_t>(height) - 1 - stored) * paddedRow, row.data(), sourceRow);
      ++stored;
    }
  }
  void Put(uint8_t b) {
    row.data()[rowFill++] = b;
    if (rowFill == sourceRow) {
      StoreRow();
      rowFill = 0;
    }
  }
};

class Reader {
 public:
  Reader(QxmFileSpec* fileRecord, State& s, qxmtb::TokenBuffer& buffer) : in_(fileRecord), s_(s), buffer_(buffer) {}
  uint16_t ReadRecords();
  bool appendFailed = false;

 private:
  // ---- Appending ----
  uint16_t Append(uint16_t token, const void* data, size_t size) {
    if (!buffer_.Append(token, data, size)) {
      appendFailed = true;
      return QXM_ERR_NO_MEMORY;
    }
    return QXM_OK;
  }
  uint16_t NoData(uint16_t token) { return Append(token, nullptr, 0); }
  uint16_t Word(uint16_t token, uint16_t v) { return Append(token, &v, 2); }
  uint16_t Dword(uint16_t token, uint32_t v) { return Append(token, &v, 4); }
  uint16_t Group(uint32_t kind, uint32_t id = 0) {
    const QxmGroupHead g{kind, id, 0};
    return Append(QXM_TOKEN_BEGIN_GROUP, &g, sizeof g);
  }
  uint16_t Name(uint16_t token, const char* text) {
    uint8_t b[2 + 64];
    const size_t n = std::strlen(text);
    const uint16_t len = static_cast<uint16_t>(n);
    std::memcpy(b, &len, 2);
    std::memcpy(b + 2, text, n);
    return Append(token, b, 2 + n);
  }
  uint16_t Color(uint16_t token, uint8_t index) {
    const uint32_t rgb = s_.colors[index];
    return Rgb(token, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
  }
  uint16_t Rgb(uint16_t token, uint8_t r, uint8_t g, uint8_t b) {
    const QxmColor c{QXM_COLOR_RGB16, 0, {uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257), 0}};
    return Append(token, &c, sizeof c);
  }
  uint16_t Rect(uint16_t token, double x1, double y1, double x2, double y2) {
    const QxmRect r{Fixed(x1), Fixed(y1), Fixed(x2), Fixed(y2)};
    return Append(token, &r, sizeof r);
  }
  uint16_t Point(uint16_t flags, double x, double y) {
    uint8_t b[2 + sizeof(QxmPoint)];
    const uint16_t one = 1;
    const QxmPoint p{flags, Fixed(x), Fixed(y)};
    std::memcpy(b, &one, 2);
    std::memcpy(b + 2, &p, sizeof p);
    return Append(QXM_TOKEN_POLYLINE, b, sizeof b);
  }
  double FlipY(double y) const { return static_cast<double>(s_.pageHeight) - y; }

  // ---- Records ----
  bool Field(void* out, size_t n) {
    if (in_.Pos() + uint64_t{n} > end_) return false;
    return in_.Read(out, n);
  }
  uint16_t Handle(uint8_t type);
  uint16_t Prologue();
  uint16_t Epilogue();
  uint16_t LineAttributes();
  uint16_t FillAttributes();
  uint16_t Shape(uint8_t type);
  uint16_t Text();
  uint16_t ColorMap();
  uint16_t BitmapColors();
  uint16_t Bitmap(bool placed);
  uint16_t Decode(Image& im);

  Input in_;
  State& s_;
  qxmtb::TokenBuffer& buffer_;
  uint64_t end_ = 0;  // the record's end in the file
};

constexpr uint16_t kBad = QXM_ERR_WRONG_FORMAT;

uint16_t Reader::ReadRecords() {
  if (uint16_t rc = in_.Start()) return rc == QXM_ERR_LOCK_FAILED ? QXM_ERR_NO_MEMORY : rc;
  uint8_t head[16];
  if (!in_.Seek(0) || !in_.Read(head, 16) || std::memcmp(head, kFileHead, 16) != 0) return QXM_ERR_WRONG_FORMAT;
  std::memcpy(s_.colors, kDefaultColors, sizeof s_.colors);
  for (;;) {
    uint8_t type, b;
    if (!in_.Byte(&type) || !in_.Byte(&b)) return kBad;
    uint32_t length = b;
    if (b == 0xFF) {
      uint8_t w[2];
      if (!in_.Read(w, 2)) return kBad;
      length = U16(w);
      if (length & 0x8000) {
        if (!in_.Read(w, 2)) return kBad;
        length = (length & 0x7FFF) << 16 | U16(w);
      }
    }
    end_ = uint64_t{in_.Pos()} + length;
    if (end_ > in_.Size()) return kBad;
    if (uint16_t rc = Handle(type)) return rc;
    if (type == 16) return QXM_OK;
    in_.Seek(end_);
  }
}

uint16_t Reader::Handle(uint8_t type) {
  uint8_t f[22];
  switch (type) {
    case 1:
      if (!Field(f, 2)) return kBad;
      s_.fillStyle = f[0];
      s_.fillColor = f[1];
      s_.fillSeen = true;
      return QXM_OK;
    case 2:
      if (!Field(f, 4)) return kBad;
      s_.lineStyle = f[0];
      s_.lineColor = f[1];
      s_.lineWidth = U16(f + 2);
      s_.lineSeen = true;
      s_.noLine = f[0] == 0;
      return QXM_OK;
    case 4: case 5: case 6: case 7: case 8: case 9:
      return Shape(type);
    case 11:
      return Bitmap(false);
    case 20:
      return Bitmap(true);
    case 12:
      return Text();
    case 13:
      if (!Field(f, 22)) return kBad;
      s_.textHeight = U16(f + 2);
      s_.textFont = U16(f + 14);
      return QXM_OK;
    case 14:
      return ColorMap();
    case 15:
      if (!Field(f, 6)) return kBad;
      s_.pageWidth = U16(f + 2);
      s_.pageHeight = U16(f + 4);
      return Prologue();
    case 16:
      return Epilogue();
    case 24:
      // Its first 21 bytes are read and nothing is made of them.
      return Field(f, 21) ? QXM_OK : kBad;
    case 25:
      return BitmapColors();
    default:
      return QXM_OK;
  }
}

#define TRY(expr)                          \
  do {                                     \
    if (uint16_t rc_ = (expr)) return rc_; \
  } while (0)

uint16_t Reader::Prologue() {
  const QxmGroupHead stream{QXM_GROUP_STREAM, QxmFormatCode("QXM1"), 0};
  TRY(Append(QXM_TOKEN_BEGIN_GROUP, &stream, sizeof stream));
  TRY(Name(QXM_TOKEN_PRODUCER, "Tovrin Kelvara WordPerfect Graphics Filter v1.0"));
  TRY(Word(QXM_TOKEN_261, 4));
  TRY(Word(QXM_TOKEN_259, 4));
  TRY(Word(QXM_TOKEN_260, 2));
  TRY(Group(QXM_GROUP_DOCUMENT));
  TRY(Name(QXM_TOKEN_SOURCE_FORMAT, "WordPerfect Graphics v1.0"));
  static const struct {
    uint32_t id;
    const char* name;
  } fonts[] = {{0x0D50, "Courier"}, {0x1150, "Helvetica"}, {0x1950, "Times"}};
  for (const auto& font : fonts) {
    TRY(Group(QXM_GROUP_FONT, font.id));
    TRY(Name(QXM_TOKEN_NAME, font.name));
    const uint8_t attributes[12] = {1};
    TRY(Append(QXM_TOKEN_FONT_ATTRIBUTES, attributes, sizeof attributes));
    TRY(NoData(QXM_TOKEN_END_GROUP));
  }
  TRY(Group(QXM_GROUP_BOUNDS));
  return Rect(QXM_TOKEN_BOUNDS, 0, 0, s_.pageWidth, s_.pageHeight);
}

uint16_t Reader::Epilogue() {
  for (int i = 0; i < 3; ++i) TRY(NoData(QXM_TOKEN_END_GROUP));
  return NoData(QXM_TOKEN_END_STREAM);
}

uint16_t Reader::LineAttributes() {
  if (!s_.lineSeen) {
    TRY(Dword(QXM_TOKEN_LINE_WIDTH, 3932));
    return Rgb(QXM_TOKEN_LINE_COLOR, 0, 0, 0);
  }
  if (s_.lineStyle == 0) return QXM_OK;
  TRY(Dword(QXM_TOKEN_LINE_WIDTH, static_cast<uint32_t>(Fixed(s_.lineWidth))));
  return Color(QXM_TOKEN_LINE_COLOR, s_.lineColor);
}

uint16_t Reader::FillAttributes() {
  TRY(Word(QXM_TOKEN_283, 1));
  if (!s_.fillSeen) {
    TRY(Word(QXM_TOKEN_FILL_KIND, QXM_FILL_NONE));
    return Rgb(QXM_TOKEN_FILL_COLOR, 0, 0, 0);
  }
  if (s_.fillStyle == 0) TRY(Word(QXM_TOKEN_FILL_KIND, QXM_FILL_NONE));
  else if (s_.fillStyle != 255) TRY(Word(QXM_TOKEN_FILL_KIND, QXM_FILL_SOLID));
  return Color(QXM_TOKEN_FILL_COLOR, s_.fillColor);
}

uint16_t Reader::Shape(uint8_t type) {
  uint8_t f[16];
  size_t count = 0;
  // Read first: a record whose fields cannot be read posts nothing.
  if (type == 4 || type == 6 || type == 8) {
    if (!Field(f, 2)) return kBad;
    const size_t claimed = U16(f);
    if (end_ - in_.Pos() < claimed * 4) return kBad;
    count = std::min(claimed, kMaxPoints);
    for (size_t i = 0; i < count; ++i) {
      if (!Field(f, 4)) return kBad;
      s_.points[i] = {S16(f), S16(f + 2)};
    }
  } else if (type == 5 || type == 7) {
    if (!Field(f, 8)) return kBad;
    if (type == 5) {
      s_.points[0] = {S16(f), S16(f + 2)};
      s_.points[1] = {S16(f + 4), S16(f + 6)};
      count = 2;
    }
  } else if (!Field(f, 16)) {
    return kBad;
  }
  TRY(Group(QXM_GROUP_OBJECT));
  TRY(LineAttributes());
  TRY(FillAttributes());
  if (count) {
    // A line's end points are a two-point polyline; record 8 is closed.
    const uint16_t last = type == 8 ? 0x1D : 0x15;
    for (size_t i = 0; i < count; ++i) {
      TRY(Point(i + 1 == count ? last : QXM_POINT_ANCHOR, s_.points[i].x, FlipY(s_.points[i].y)));
    }
  } else if (type == 7) {
    const double x = S16(f), y = S16(f + 2), w = S16(f + 4), h = S16(f + 6);
    TRY(Rect(QXM_TOKEN_RECTANGLE, x, FlipY(y) - h, x + w, FlipY(y)));
  } else if (type == 9 && S16(f + 10) == 0 && S16(f + 12) == 360) {
    const double cx = S16(f), cy = S16(f + 2), rx = S16(f + 4), ry = S16(f + 6);
    TRY(Rect(QXM_TOKEN_ELLIPSE, cx - rx, FlipY(cy) - ry, cx + rx, FlipY(cy) + ry));
  }
  return NoData(QXM_TOKEN_END_GROUP);
}

uint16_t Reader::Text() {
  uint8_t f[6];
  if (!Field(f, 6)) return kBad;
  const size_t claimed = U16(f);
  if (end_ - in_.Pos() < claimed) return kBad;
  const size_t count = std::min(claimed, kMaxChars);
  if (!Field(s_.text, count)) return kBad;
  const double x = S16(f + 2), y = S16(f + 4);
  TRY(Group(QXM_GROUP_TEXT));
  const QxmTransform t{1, 65536, 0, 0, 65536, Fixed(x), Fixed(FlipY(y) - s_.textHeight)};
  TRY(Append(QXM_TOKEN_TRANSFORM, &t, sizeof t));
  TRY(LineAttributes());
  TRY(FillAttributes());
  TRY(Dword(QXM_TOKEN_FONT_ID, s_.textFont));
  TRY(Dword(QXM_TOKEN_FONT_SIZE, static_cast<uint32_t>(Fixed(s_.textHeight))));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t one[3] = {1, 0, static_cast<uint8_t>(s_.text[i])};
    TRY(Append(QXM_TOKEN_TEXT_CHARS, one, sizeof one));
  }
  return NoData(QXM_TOKEN_END_GROUP);
}

uint16_t Reader::ColorMap() {
  uint8_t f[4];
  if (!Field(f, 4)) return kBad;
  const unsigned start = U16(f), count = U16(f + 2);
  for (unsigned i = 0; i < count; ++i) {
    uint8_t rgb[3];
    if (!Field(rgb, 3)) return kBad;
    // Entries past the map are read and dropped.
    if (start + i < 256) s_.colors[start + i] = uint32_t{rgb[0]} << 16 | rgb[1] << 8 | rgb[2];
  }
  return QXM_OK;
}

uint16_t Reader::BitmapColors() {
  while (in_.Pos() < end_) {
    uint8_t h[3];
    if (!Field(h, 3)) return kBad;
    const uint16_t length = U16(h + 1);
    if (h[0] == 1) continue;  // a header alone
    if (in_.Pos() + uint64_t{length} > end_) return kBad;
    const uint64_t next = in_.Pos() + uint64_t{length};
    if (h[0] == 0) {
      uint8_t c[2];
      if (!Field(c, 2)) return kBad;
      s_.bitBackground = c[0];
      s_.bitForeground = c[1];
    }
    in_.Seek(next);
  }
  return QXM_OK;
}

uint16_t Reader::Bitmap(bool placed) {
  uint8_t f[10];
  double frame[4] = {0, 0, static_cast<double>(s_.pageWidth), static_cast<double>(s_.pageHeight)};
  if (placed) {
    if (!Field(f, 10)) return kBad;
    for (int i = 0; i < 4; ++i) frame[i] = S16(f + 2 + 2 * i);
  }
  s_.placed = placed;
  if (!Field(f, 10)) return kBad;
  Image im;
  im.width = U16(f);
  im.height = U16(f + 2);
  im.bits = U16(f + 4);
  // A picture of no pixels, or of a depth the format does not have, is passed over.
  if (im.width == 0 || im.height == 0 || (im.bits != 1 && im.bits != 2 && im.bits != 4 && im.bits != 8)) {
    return QXM_OK;
  }
  im.sourceRow = (static_cast<size_t>(im.width) * im.bits + 7) / 8;
  const size_t paddedWidth = (static_cast<size_t>(im.width) + 31) / 32 * 32;
  im.paddedRow = paddedWidth * im.bits / 8;
  // A row's token carries twice its count; a row whose token would not fit a buffer block (or
  // whose padded width the image header cannot hold) is refused.
  if (paddedWidth > 0xFFFF || 2 + 2 * im.paddedRow > kMaxPayload) return QXM_ERR_BAD_DATA;
  const uint64_t imageBytes = uint64_t{im.paddedRow} * static_cast<uint64_t>(im.height);
  if (imageBytes > kMaxImageBytes) return QXM_ERR_NO_MEMORY;
  if (uint16_t rc = im.row.Alloc(im.paddedRow)) return rc == QXM_ERR_LOCK_FAILED ? QXM_ERR_NO_MEMORY : rc;
  if (uint16_t rc = im.image.Alloc(static_cast<size_t>(imageBytes))) {
    if (rc == QXM_ERR_LOCK_FAILED) {
      MessageBeep(0);
      MessageBox(0, "mem full lp_Long", nullptr, MB_OK | MB_ICONHAND);
    }
    return QXM_ERR_NO_MEMORY;
  }
  TRY(Decode(im));

  TRY(Group(QXM_GROUP_IMAGE));
  TRY(Rect(QXM_TOKEN_RECTANGLE, frame[0], FlipY(frame[3]), frame[2], FlipY(frame[1])));
  QxmImageHeader h{};
  h.width = static_cast<uint32_t>(im.width);
  h.height = static_cast<uint32_t>(im.height);
  h.colorModel = im.bits == 1 ? 0 : 0x120E;
  h.bitsPerPixel = im.bits == 1 ? 1 : 8;
  h.rowWidth = static_cast<uint16_t>(paddedWidth);
  h.rowsPerToken = 1;
  TRY(Append(QXM_TOKEN_IMAGE, &h, sizeof h));
  if (im.bits == 1) {
    if (s_.bitBackground && s_.bitForeground) {
      TRY(Color(QXM_TOKEN_FILL_COLOR, s_.bitForeground));
      TRY(Color(QXM_TOKEN_FILL_COLOR2, s_.bitBackground));
    } else {
      TRY(Rgb(QXM_TOKEN_FILL_COLOR, 0, 0, 0));
      TRY(Rgb(QXM_TOKEN_FILL_COLOR2, 255, 255, 255));
    }
  } else {
    const size_t n = size_t{1} << im.bits;
    uint8_t palette[8 + 4 * 256] = {};
    const uint16_t head[2] = {static_cast<uint16_t>(n), QXM_COLOR_RGB};
    std::memcpy(palette, head, 4);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t rgb = s_.colors[i];
      uint8_t* e = palette + 8 + 4 * i;
      e[1] = static_cast<uint8_t>(rgb >> 16);
      e[2] = static_cast<uint8_t>(rgb >> 8);
      e[3] = static_cast<uint8_t>(rgb);
    }
    TRY(Append(QXM_TOKEN_IMAGE_PALETTE, palette, 8 + 4 * n));
  }
  // One token a row in buffer order (the picture's last row first), each carrying twice its
  // count: a 1- or 8-bit row as stored and zeros after it, a 2- or 4-bit row widened to a byte
  // a pixel, the left (high) pixel of a byte first.
  const size_t count = im.bits == 1 || im.bits == 8 ? im.paddedRow : ((static_cast<size_t>(im.width) + 1) / 2 + 3) / 4 * 4;
  const size_t bytes = 2 * count;
  qxmfw::GlobalBlock out;
  if (uint16_t rc = out.Alloc(2 + bytes)) return rc == QXM_ERR_LOCK_FAILED ? QXM_ERR_NO_MEMORY : rc;
  uint8_t* token = out.data();
  const uint16_t word = static_cast<uint16_t>(bytes);
  std::memcpy(token, &word, 2);
  for (int r = 0; r < im.height; ++r) {
    const uint8_t* src = im.image.data() + static_cast<size_t>(r) * im.paddedRow;
    uint8_t* dst = token + 2;
    std::memset(dst, 0, bytes);
    if (im.bits == 1 || im.bits == 8) {
      std::memcpy(dst, src, im.paddedRow);
    } else {
      const unsigned perByte = 8 / static_cast<unsigned>(im.bits), mask = (1u << im.bits) - 1;
      const size_t pixels = std::min(bytes, im.paddedRow * perByte);
      for (size_t p = 0; p < pixels; ++p) {
        const unsigned shift = 8 - im.bits * (1 + p % perByte);
        dst[p] = static_cast<uint8_t>(src[p / perByte] >> shift & mask);
      }
    }
    TRY(Append(QXM_TOKEN_IMAGE_DATA, token, 2 + bytes));
  }
  return NoData(QXM_TOKEN_END_GROUP);
}

uint16_t Reader::Decode(Image& im) {
  // The run codes until the record's data is used up; data that end inside a code end the
  // picture there.
  auto next = [&](uint8_t* b) { return in_.Pos() < end_ && in_.Byte(b); };
  uint8_t c, v;
  while (next(&c)) {
    const unsigned n = c & 0x7F;
    if (c & 0x80) {
      if (!next(&v)) break;
      if (n) {
        for (unsigned i = 0; i < n; ++i) im.Put(v);
      } else {
        for (unsigned i = 0; i < v; ++i) im.Put(0xFF);
      }
    } else if (n) {
      for (unsigned i = 0; i < n && next(&v); ++i) im.Put(v);
    } else {
      if (!next(&v)) break;
      for (unsigned i = 0; i < v; ++i) im.StoreRow();
    }
    if (im.stored >= static_cast<size_t>(im.height)) break;  // the rest would be dropped
  }
  return QXM_OK;
}

}  // namespace

uint16_t IsWpgFile(QxmFileSpec* fileRecord) {
  uint8_t head[16];
  if (!fileRecord || VaultReadAt(fileRecord, 0, 16, head) != VAULT_OK) return QXM_ERR_WRONG_FORMAT;
  return std::memcmp(head, kFileHead, 16) == 0 ? QXM_OK : QXM_ERR_WRONG_FORMAT;
}

uint16_t ImportTokens(QxmFileSpec* fileRecord, const QxmTokenSink& sink, Report* report) {
  qxmfw::GlobalBlock stateBlock;
  if (stateBlock.Alloc(sizeof(State)) != QXM_OK) return QXM_ERR_NO_MEMORY;
  State* state = new (stateBlock.data()) State;
  auto* buffer = new (std::nothrow) qxmtb::TokenBuffer;
  if (!buffer) return QXM_ERR_NO_MEMORY;
  const qxmtb::Options options = qxmtb::ReadOptions("WPG import");
  uint16_t rc = QXM_ERR_NO_MEMORY;
  if (buffer->Start()) {
    Reader reader(fileRecord, *state, *buffer);
    rc = reader.ReadRecords();
    if (reader.appendFailed) rc = QXM_ERR_NO_MEMORY;
  }
  qxmtb::ReplayRules rules;
  rules.pointToken = QXM_TOKEN_POLYLINE;
  rules.anchorPoints = options['C'] == 'P';
  const uint8_t b = options['B'];
  rules.batchDigit = b >= '1' && b <= '9' ? static_cast<unsigned>(b - '0') : 0;
  rules.dump = options['D'] == 'Y';
  rules.inputPath = fileRecord->path;
  const qxmtb::ReplayResult replay = qxmtb::Replay(*buffer, sink, rules);
  if (report) {
    std::memcpy(report->colors, state->colors, sizeof report->colors);
    report->blocks = buffer->BlockCount();
  }
  delete buffer;
  state->~State();
  return rc ? rc : replay.sinkCode;
}

}  // namespace wpg

// The project's DRW writer: makes DRW drawings for the reader's tests, its fuzz seeds, its
// benchmark and the gallery, either record by record (`DrwWriter`) or from a small text
// description (`WriteDescription`, the `drwmake` tool). It writes what the reader reads: the
// signature, records with short and long lengths, runs, the version record, object headers,
// point records, page, layer, pattern, gradient and font records, and the end record.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace drwwrite {

// The object header's bytes the reader keeps (83), offsets as the format gives them.
struct Header {
  uint8_t bytes[83] = {};
  Header();
  explicit Header(uint8_t kind);
  Header& Set8(int offset, uint8_t v);
  Header& Set16(int offset, int v);
  Header& Set32(int offset, uint32_t v);
  // Shorthands for the common fields.
  Header& Position(int x, int y) { return Set16(2, x).Set16(4, y); }
  Header& Bounds(int l, int t, int r, int b) { return Set16(6, l).Set16(8, t).Set16(10, r).Set16(12, b); }
  // Geometry bounds at 39-45 (rectangles, ellipses, rounded rectangles).
  Header& Shape(int l, int t, int r, int b) { return Set16(39, l).Set16(41, t).Set16(43, r).Set16(45, b); }
  Header& LineColor(uint8_t r, uint8_t g, uint8_t b) { return Set32(20, r | g << 8 | b << 16 | 0x01000000u); }
  // Fill class 1 (solid) with the colour.
  Header& SolidFill(uint8_t r, uint8_t g, uint8_t b) { return Set8(34, 0x40).Set8(35, r).Set8(36, g).Set8(37, b); }
  Header& LineWidth(int w) { return Set16(60, w); }
  Header& NoSecondColor() { return Set16(56, -1).Set8(58, 255); }
};

using Point = std::pair<int, int>;

// A text block's font reference: font number, style flags (bit 0 bold, 1 italic, 3
// underline), size in units.
struct FontRef {
  uint8_t font = 0, style = 0;
  int size = 0;
};

// A text block's line entry: its alignment (byte 6), the values at bytes 0, 2, 4, 15 and 19,
// and the first line's move down (the position data's values at bytes 9 and 13).
struct LineEntry {
  uint8_t align = 0;
  int a0 = 0, a2 = 0, a4 = 0, a15 = 0, a19 = 0;
  int down1 = 0, down2 = 0;
};

// The items of one text block entry (record 34), each {tag, 16-bit length, data}.
class TextItems {
 public:
  TextItems& Font(FontRef f);                         // tag 1
  TextItems& BlockFont();                             // tag 8: the block's own font
  TextItems& Run(const std::string& text, int advance);  // tag 4: {count, 0, advance, characters}
  TextItems& Color(bool second, uint8_t r, uint8_t g, uint8_t b);  // tags 6, 7
  TextItems& Restore(bool second);                    // tags 9, 10
  TextItems& LineEnd(int down1, int down2);           // tag 3: the next line's position data
  TextItems& Item(uint8_t tag, const std::vector<uint8_t>& data);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class DrwWriter {
 public:
  DrwWriter();  // the signature
  // One record: its length byte (or 0xFF and a 16-bit length when `longLength` or the data
  // does not fit a byte), its type, its data. While runs are on, a data byte 0xFF is written as
  // a run of one; with `pack`, repeats of four or more are written as runs.
  DrwWriter& Record(uint8_t type, const std::vector<uint8_t>& data, bool longLength = false, bool pack = false);
  // Bytes as they are, for broken files.
  DrwWriter& Raw(const std::vector<uint8_t>& bytes);
  // Record 3: the version; its low byte is the run mode from the next record on.
  DrwWriter& Version(int version, uint8_t byte3 = 2);
  DrwWriter& PageColor(uint8_t r, uint8_t g, uint8_t b);
  DrwWriter& PageFrame(int width, int height, int x0, int y0);
  DrwWriter& LayerName(const std::string& name);
  DrwWriter& LayerEnd();
  DrwWriter& Pattern(uint8_t index, const std::vector<uint8_t>& rows);
  DrwWriter& Gradient(uint8_t id, uint8_t kind, uint8_t b2, uint8_t b3, int angle);
  DrwWriter& Font(const std::string& name, uint8_t b14 = 0, uint8_t b18 = 0);
  DrwWriter& Object(const Header& h);
  DrwWriter& Points(const std::vector<Point>& points);
  // Record 31: the block's head (text kind at 1, turn at 2, font at 6, line count at 12) and
  // its line entries; then one record 34 an entry.
  DrwWriter& TextBlock(uint8_t textKind, int turn, FontRef font, const std::vector<LineEntry>& lines);
  DrwWriter& TextEntry(const TextItems& items) { return Record(34, items.Bytes()); }
  DrwWriter& End();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool runs_ = true;
};

// A description, one object or record a line ('#' starts a comment):
//   page W H X0 Y0          layer NAME          layerend          pagecolor RRGGBB
//   rect L T R B            roundrect L T R B D ellipse L T R B   line X1 Y1 X2 Y2
//   polygon X Y X Y ...     polyline X Y X Y ...
//   grid KIND COLUMNS ROWS  (COLUMNS x ROWS objects of KIND rect|ellipse|polygon|bezier|compound|
//                           text, for timing)
//   record TYPE HEX...      any record, its data in hex (an object header of another kind)
// Object lines take options after their numbers: at X Y (position), line RRGGBB, width W,
// fill RRGGBB, rot TENTHS. The end record is written after the last line. Answers false with
// `error` set ("line N: ...") when a line does not parse.
bool WriteDescription(const std::string& text, std::vector<uint8_t>* out, std::string* error);

// A drawing with an object of every kind the reader posts (the gallery's drwkinds.drw): arcs,
// curves, Bezier paths, compounds, groups, simple text and a text block, an image, gradient,
// hatch and pattern fills, line ends and dashes.
std::vector<uint8_t> EveryKind();

}  // namespace drwwrite

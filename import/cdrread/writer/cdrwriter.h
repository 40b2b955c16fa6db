// The project's CDR writer: RIFF "CDR " files of version 300 for the tests, the fuzz seeds, the
// benchmark and the gallery, from a tree of chunks built here (pages, layers, groups and object
// records with their transforms, outline and fill) or from a text description
// (WriteDescription, the form `cdrmake` reads).
//
// Object records (lobj) are laid out as the reader takes them: word size, word offset count 4,
// word position of the offset table, two zero bytes, word type, two zero bytes, then the four
// blocks (transform list, geometry, fill, outline) and the offset table. A block of 2 or 4
// bytes (which the reader passes over) is padded to 6. A transform list is {word 0, word m, m
// entries of {word type, word offset of its data in the record, 6 zero bytes}, the data}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cdrwrite {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  std::string id;  // four characters: a plain chunk's id or a LIST's type
  bool list = false;
  Bytes data;
  std::vector<Chunk> children;
  static Chunk Plain(const std::string& id, Bytes data);
  static Chunk List(const std::string& type, std::vector<Chunk> children = {});
  Chunk& Add(Chunk c) {
    children.push_back(std::move(c));
    return *this;
  }
};

// A chunk's bytes, its odd size followed by a pad byte.
Bytes Serialize(const Chunk& c);
// The RIFF file: "RIFF", size, "CDR ", vrsn (2 bytes: the version), then the chunks.
Bytes File(const std::vector<Chunk>& top, uint16_t version = 300);

struct Color {
  uint8_t b[6] = {1, 0, 0, 0, 100, 0};  // black
  static Color Cmyk(uint8_t c, uint8_t m, uint8_t y, uint8_t k);
  static Color Palette(uint16_t index, uint8_t tint);
  static Color Model(uint8_t model);  // a model the reader does not know
};

struct Outline {
  uint8_t flags = 1;  // bit 0 solid, bit 1 dashed
  int16_t width = 0;
  Color color;
  std::vector<uint8_t> dashes;
  uint16_t cap = 0;
  uint8_t join = 0;
  uint32_t startArrow = 0, endArrow = 0;
  static Outline None();
  Bytes Record() const;  // 42 bytes
};

struct Fill {
  Bytes bytes = Bytes(8, 0);
  static Fill None() { return Fill(); }
  static Fill Solid(Color c);
  static Fill Linear(int16_t angle, Color a, Color b, uint16_t pad);
  static Fill Radial(int16_t angle, Color a, Color b, uint16_t pad, int16_t cx, int16_t cy);
  static Fill Pattern(uint16_t id, int16_t w, int16_t h);
  static Fill Type(uint8_t type);
};

struct Transform {
  uint16_t type = 60;
  Bytes data;
  // x' = a x + b y + tx, y' = d x + e y + ty: a, b, d, e as 16.16, tx, ty in CDR units.
  static Transform Matrix(double a, double b, int32_t tx, double d, double e, int32_t ty);
  static Transform Translate(int32_t x, int32_t y) { return Matrix(1, 0, x, 0, 1, y); }
  static Transform Identity();  // type 60
  static Transform Envelope(const int16_t (&points)[50]);  // 8 groups of 3 points, then the closing one
  static Transform Corners(const int16_t (&corners)[8]);
  static Transform Type(uint16_t type, size_t bytes);  // any other
};

struct Record {
  uint16_t type = 0;
  std::vector<Transform> transforms;
  Bytes geometry;
  Fill fill;
  Outline outline;
  Record& At(int32_t x, int32_t y) {
    transforms.push_back(Transform::Translate(x, y));
    return *this;
  }
  Bytes Lobj() const;
};

Record Rect(int16_t w, int16_t h, int16_t radius = 0);
// Points and their type bytes (below 64 a move, bit 3 closed; 64 to 191 an anchor; 192 and more
// a control point).
struct CurvePoint {
  int16_t x, y;
  uint8_t type;
};
Record Curve(const std::vector<CurvePoint>& points);

// An ellipse or arc: width, height, start and end angles in tenths of a degree, closed.
Record Ellipse(int16_t w, int16_t h, int16_t start = 0, int16_t end = 0, uint16_t closed = 0);
// A text: its characters (a style of -1: the text's default style, a 3-byte record; any other a
// 16-byte record naming it), the default style, the three spacing percentages (character spacing
// is a share of the font's size added after each character, 0 in a plain text; word and line
// spacing are 100 when plain), the alignment.
struct TextChar {
  uint8_t code;
  int style = -1;
};
Record Text(const std::vector<TextChar>& chars, uint16_t defaultStyle, const int16_t (&spacing)[3] = {0, 100, 100},
            uint8_t align = 0);
// A bitmap object: its rectangle and the id of its bitmap definition.
Record BitmapObject(int16_t w, int16_t h, uint16_t id);

// The doc LIST's definitions.
Chunk Fonts(const std::vector<std::pair<uint16_t, std::string>>& fonts);  // ftbl
struct Style {
  uint16_t font = 0, size = 0;
  uint8_t flags = 0;
  bool empty = false;  // no record: its offset equals the next one's
};
Chunk Styles(const std::vector<Style>& styles);  // tspc
struct Arrow {
  uint32_t id;
  uint16_t size;  // the word kept with the points
  std::vector<CurvePoint> points;
};
Chunk Arrows(const std::vector<Arrow>& arrows);  // LIST arrt of arrw chunks
// A bmp chunk: word id, file header, the bitmap's header, palette (b, g, r, 0 each) and rows
// (stored order, each padded to 4 bytes here).
Chunk Bitmap(uint16_t id, int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& palette,
             const std::vector<std::vector<uint8_t>>& rows, uint32_t compression = 0, int32_t ppm = 11811);
Chunk Bitmaps(std::vector<Chunk> bmps);  // LIST bmpt
// LIST grp of a vect LIST: spnd, bbox (x1, y1, x2, y2) and the pattern's objects.
Chunk VectorPattern(uint16_t id, const int16_t (&box)[4], std::vector<Chunk> children);
Chunk Vectors(std::vector<Chunk> patterns);  // LIST vect

// A group's record: type 7, two offsets, the transform list at the second. A linked group's:
// five offsets, the list at the second.
Bytes GroupLobj(const std::vector<Transform>& transforms, bool linked = false);

Chunk Object(const Record& r);  // LIST obj {lobj}
// LIST grp {children..., lobj}
Chunk Group(const std::vector<Transform>& transforms, std::vector<Chunk> children, bool linked = false);
Chunk Layer(std::vector<Chunk> children);  // LIST layr
Chunk Page(std::vector<Chunk> layers);     // LIST page {mcfg, LIST gobj {layers}}
Chunk Doc(std::vector<Chunk> children = {});

// A text description, one item a line ('#' starts a comment):
//   page | layer | group [matrix A B TX D E TY] | end (closes the innermost group)
//   rect W H [R] [OPTIONS] | curve X Y TYPE [X Y TYPE ...] ; [OPTIONS]
//   ellipse W H START END CLOSED | text STYLE CHARS ('|' gives the next character style 1, '_'
//   is a blank) | image W H ID | grid N (N x N small rectangles in the current layer, for timing)
//   font ID NAME | style FONT SIZE FLAGS | arrow ID SIZE X Y TYPE ... | bitmap ID W H BITS HEXROW...
//   (definitions, whatever line they stand on, go into the doc LIST)
// OPTIONS: at X Y | line C M Y K WIDTH | noline | fill C M Y K | dash N D... | arrows START END |
//   linear ANGLE C M Y K C M Y K PAD | radial ANGLE C M Y K C M Y K PAD CX CY
// A shape before any page or layer opens them. Answers false with "line N: ..." in `error`.
bool WriteDescription(const std::string& text, Bytes* out, std::string* error);

}  // namespace cdrwrite

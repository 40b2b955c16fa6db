// The project's CDR writer (cdrwriter.h).
#include "cdrwriter.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace cdrwrite {

namespace {

// Low byte first, whatever the host's byte order: 300 (0x012C) becomes 2C 01.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
// Overwrites a word already in the buffer, for counts and offsets known only later; `at + 1` must
// lie inside `b`, since nothing is grown here.
void Set16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void PutColor(Bytes& b, const Color& c) { b.insert(b.end(), c.b, c.b + 6); }

// A transform list with its data, its offsets relative to the record's start at `base`.
Bytes TransformList(const std::vector<Transform>& ts, size_t base) {
  // The list is a zero word, a count word, then a 10-byte entry per transform {type, data offset,
  // 6 zero bytes}, then the data in the same order. With base 12 and two 24-byte matrices the data
  // starts at 12 + 4 + 20 = 36, and the second offset is 60.
  Bytes b;
  Put16(b, 0);
  Put16(b, static_cast<uint16_t>(ts.size()));
  size_t data = base + 4 + 10 * ts.size();
  for (const Transform& t : ts) {
    Put16(b, t.type);
    Put16(b, static_cast<uint16_t>(data));
    b.insert(b.end(), 6, 0);
    data += t.data.size();
  }
  for (const Transform& t : ts) Append(b, t.data);
  return b;
}

// A record {size, n, table position, 0, type, 0, blocks, table}. `listAt` is the block that is a
// transform list (its offsets depend on where it lands), -1 for none.
Bytes Lobj(uint16_t type, std::vector<Bytes> blocks, int listAt, const std::vector<Transform>* ts) {
  // Traced for a rectangle with one 24-byte matrix and a solid fill: transform list at 12 (38
  // bytes), geometry at 50 (6), fill at 56 (8), outline at 64 (42), offset table at 106 (4 words),
  // total size 114. Offsets are words, so a record must stay below 65536 bytes.
  Bytes r(12, 0);
  Set16(r, 8, type);
  std::vector<uint16_t> offsets;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // The list is built only now because its offsets need the position it lands on, which is
    // r.size(). Whatever the caller passed as the block at `listAt` is ignored.
    Bytes block = static_cast<int>(i) == listAt ? TransformList(*ts, r.size()) : blocks[i];
    // A block of 2 or 4 bytes is filled up with zeros to 6. An empty block stays empty and gets
    // the same offset as the block after it.
    if (block.size() == 2 || block.size() == 4) block.resize(6, 0);
    offsets.push_back(static_cast<uint16_t>(r.size()));
    Append(r, block);
  }
  // The header is patched last, as the table position and the total size are known only once the
  // blocks and then the table are in place.
  Set16(r, 2, static_cast<uint16_t>(offsets.size()));
  Set16(r, 4, static_cast<uint16_t>(r.size()));
  for (uint16_t o : offsets) Put16(r, o);
  Set16(r, 0, static_cast<uint16_t>(r.size()));
  return r;
}

}  // namespace

// A leaf chunk: `id` and raw data, with no children. Serialize adds the size and the padding.
Chunk Chunk::Plain(const std::string& id, Bytes data) {
  Chunk c;
  c.id = id;
  c.data = std::move(data);
  return c;
}

// `id` holds the list type here, not "LIST"; Serialize writes the "LIST" tag itself and puts the
// type first in the body.
Chunk Chunk::List(const std::string& type, std::vector<Chunk> children) {
  Chunk c;
  c.id = type;
  c.list = true;
  c.children = std::move(children);
  return c;
}

// Turns a chunk tree into RIFF bytes, depth first. A short id is filled with blanks and a long one
// cut to four characters, since a RIFF tag has exactly four.
Bytes Serialize(const Chunk& c) {
  Bytes b;
  std::string id = (c.id + "    ").substr(0, 4);
  if (c.list) {
    Bytes body(id.begin(), id.end());
    // Children come back already padded to even length, so their pad bytes count in this list's
    // size, and a list body of 4 plus even parts needs no pad of its own.
    for (const Chunk& child : c.children) Append(body, Serialize(child));
    b = {'L', 'I', 'S', 'T'};
    Put32(b, static_cast<uint32_t>(body.size()));
    Append(b, body);
  } else {
    b.assign(id.begin(), id.end());
    Put32(b, static_cast<uint32_t>(c.data.size()));
    Append(b, c.data);
  }
  // RIFF chunks start at even offsets. The pad byte is added after the size was written and is not
  // counted in it: 275 data bytes give the size 275 and 8 + 275 + 1 = 284 bytes.
  if (b.size() % 2) b.push_back(0);
  return b;
}

// The version chunk must come first: "RIFF", size, "CDR " and the 10-byte vrsn chunk make up the
// 22 bytes that the reader compares with kFileHead. The RIFF size leaves out its own 8 header
// bytes, so a file without further chunks says 14.
Bytes File(const std::vector<Chunk>& top, uint16_t version) {
  Bytes body = {'C', 'D', 'R', ' '};
  Bytes v;
  Put16(v, version);
  Append(body, Serialize(Chunk::Plain("vrsn", v)));
  for (const Chunk& c : top) Append(body, Serialize(c));
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, static_cast<uint32_t>(body.size()));
  Append(b, body);
  return b;
}

// Byte 0 is the colour model, 1 for CMYK in percent. The sixth byte is unused, which Fill::Linear
// relies on.
Color Color::Cmyk(uint8_t c, uint8_t m, uint8_t y, uint8_t k) { return Color{{1, c, m, y, k, 0}}; }
// Model 0: the index is a word at bytes 1 and 2, low byte first, and the tint percent follows in
// byte 3. Index 258 is stored as 2, 1.
Color Color::Palette(uint16_t index, uint8_t tint) {
  return Color{{0, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), tint, 0, 0}};
}
// A record with only the model byte set, which also allows models other than the two above.
Color Color::Model(uint8_t model) { return Color{{model, 0, 0, 0, 0, 0}}; }

// Only the flags are cleared: the other fields keep their defaults, and Record still writes them
// all.
Outline Outline::None() {
  Outline o;
  o.flags = 0;
  return o;
}

// The layout is fixed at 42 bytes: flags at 0, width at 1, colour at 7, dash count at 19, then ten
// dash slots at 20 to 29 whatever the count, so the cap stays at 30 and the arrow ids at 34 and
// 38.
Bytes Outline::Record() const {
  Bytes b;
  b.push_back(flags);
  Put16(b, static_cast<uint16_t>(width));
  b.insert(b.end(), 4, 0);
  PutColor(b, color);  // 7
  b.insert(b.end(), 6, 0);
  b.push_back(static_cast<uint8_t>(dashes.size()));  // 19
  for (size_t i = 0; i < 10; ++i) b.push_back(i < dashes.size() ? dashes[i] : 0);
  Put16(b, cap);  // 30
  b.push_back(join);
  b.push_back(0);
  Put32(b, startArrow);  // 34
  Put32(b, endArrow);    // 38
  return b;
}

// Eight bytes: type 1, the six colour bytes and a zero.
Fill Fill::Solid(Color c) {
  Fill f;
  f.bytes = {1};
  PutColor(f.bytes, c);
  f.bytes.push_back(0);
  return f;
}

Fill Fill::Linear(int16_t angle, Color a, Color b, uint16_t pad) {
  Fill f;
  f.bytes = {2};
  Put16(f.bytes, static_cast<uint16_t>(angle));
  // The second colour starts at byte 8, on the first colour's sixth byte: neither colour model
  // uses a colour's last byte, so the two share it.
  PutColor(f.bytes, a);
  f.bytes.pop_back();
  PutColor(f.bytes, b);
  // Angle at 1, first colour from 3, second from 8 to 13. Growing to 20 puts `pad` at byte 20 and
  // the two zero words at 22 and 24, for 26 bytes in all.
  f.bytes.resize(20, 0);
  Put16(f.bytes, pad);
  Put16(f.bytes, 0);
  Put16(f.bytes, 0);
  return f;
}

Fill Fill::Radial(int16_t angle, Color a, Color b, uint16_t pad, int16_t cx, int16_t cy) {
  // A radial fill has the linear layout with another type byte; its centre goes into the two words
  // at 22 and 24 that Linear leaves zero, so a change to Linear's layout moves this one too.
  Fill f = Linear(angle, a, b, pad);
  f.bytes[0] = 4;
  Set16(f.bytes, 22, static_cast<uint16_t>(cx));
  Set16(f.bytes, 24, static_cast<uint16_t>(cy));
  return f;
}

// Eight bytes: type 10, the pattern's id at 1, width at 3, height at 5 and a closing zero.
Fill Fill::Pattern(uint16_t id, int16_t w, int16_t h) {
  Fill f;
  f.bytes = {10};
  Put16(f.bytes, id);
  Put16(f.bytes, static_cast<uint16_t>(w));
  Put16(f.bytes, static_cast<uint16_t>(h));
  f.bytes.push_back(0);
  return f;
}

// Changes only the type byte of a default fill, which therefore must hold at least one byte.
Fill Fill::Type(uint8_t type) {
  Fill f;
  f.bytes[0] = type;
  return f;
}

Transform Transform::Matrix(double a, double b, int32_t tx, double d, double e, int32_t ty) {
  Transform t;
  t.type = 140;
  // 16.16 fixed point, rounded to the nearest step: 1.0 becomes 65536 and -0.5 becomes -32768. The
  // product must fit 32 signed bits, so factors have to stay within -32768 and just under 32768.
  auto fx = [](double v) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0))); };
  // Two rows of three, 24 bytes. The offsets tx and ty are whole coordinates and go in unscaled,
  // unlike the four factors.
  for (uint32_t v : {fx(a), fx(b), static_cast<uint32_t>(tx), fx(d), fx(e), static_cast<uint32_t>(ty)}) Put32(t.data, v);
  return t;
}

Transform Transform::Identity() { return Transform{}; }

Transform Transform::Envelope(const int16_t (&points)[50]) {
  Transform t;
  t.type = 20;
  // 22 zero bytes come before the 50 coordinate words, giving 122 bytes.
  t.data.assign(22, 0);
  for (int16_t v : points) Put16(t.data, static_cast<uint16_t>(v));
  return t;
}

Transform Transform::Corners(const int16_t (&corners)[8]) {
  Transform t;
  t.type = 40;
  t.data.assign(16, 0);
  for (int16_t v : corners) Put16(t.data, static_cast<uint16_t>(v));
  // The eight corner words take bytes 16 to 31; zeros fill the data up to 70 bytes.
  t.data.resize(70, 0);
  return t;
}

// Zero data of a chosen length, for a transform type that has no builder of its own here.
Transform Transform::Type(uint16_t type, size_t bytes) {
  Transform t;
  t.type = type;
  t.data.assign(bytes, 0);
  return t;
}

Bytes Record::Lobj() const {
  // The qualified name is needed because this member hides the free Lobj. The empty first block
  // only holds the place of the transform list, which is built from `transforms` at index 0;
  // geometry, fill and outline must keep this order.
  return cdrwrite::Lobj(type, {Bytes(), geometry, fill.bytes, outline.Record()}, 0, &transforms);
}

// Three words: width, height and corner radius, with 0 for square corners.
Record Rect(int16_t w, int16_t h, int16_t radius) {
  Record r;
  r.type = 0;
  for (int16_t v : {w, h, radius}) Put16(r.geometry, static_cast<uint16_t>(v));
  return r;
}

// A point count, a zero word, all coordinates, then all type bytes, so n points take 4 + 5n bytes:
// 19 for three. Arrows keep the opposite order, types before coordinates.
Record Curve(const std::vector<CurvePoint>& points) {
  Record r;
  r.type = 2;
  Put16(r.geometry, static_cast<uint16_t>(points.size()));
  Put16(r.geometry, 0);
  for (const CurvePoint& p : points) {
    Put16(r.geometry, static_cast<uint16_t>(p.x));
    Put16(r.geometry, static_cast<uint16_t>(p.y));
  }
  for (const CurvePoint& p : points) r.geometry.push_back(p.type);
  return r;
}

// Five words, 10 bytes; `start`, `end` and `closed` are stored just as given.
Record Ellipse(int16_t w, int16_t h, int16_t start, int16_t end, uint16_t closed) {
  Record r;
  r.type = 1;
  for (int16_t v : {w, h, start, end}) Put16(r.geometry, static_cast<uint16_t>(v));
  Put16(r.geometry, closed);
  return r;
}

Record Text(const std::vector<TextChar>& chars, uint16_t defaultStyle, const int16_t (&spacing)[3], uint8_t align) {
  Record r;
  r.type = 3;
  r.geometry.assign(132, 0);
  // The word at 11 counts characters, not bytes, because the records that follow differ in length.
  // The header's odd offsets are deliberate positions in a packed 132-byte block.
  Set16(r.geometry, 11, static_cast<uint16_t>(chars.size()));
  Set16(r.geometry, 15, defaultStyle);
  for (int i = 0; i < 3; ++i) Set16(r.geometry, 17 + 2 * i, static_cast<uint16_t>(spacing[i]));
  r.geometry[25] = align;
  for (const TextChar& c : chars) {
    // The first byte tells the two record lengths apart: 0 for a 3-byte record that names no
    // style, 1 for a 16-byte one with its style word at 4. One of each makes 132 + 3 + 16 = 151
    // bytes of geometry.
    if (c.style < 0) {
      r.geometry.insert(r.geometry.end(), {0, c.code, 0});
    } else {
      Bytes rec(16, 0);
      rec[0] = 1;
      rec[1] = c.code;
      rec[3] = 1;
      Set16(rec, 4, static_cast<uint16_t>(c.style));
      Append(r.geometry, rec);
    }
  }
  return r;
}

// The object holds its size and, at byte 14, the id of a bitmap; the pixels themselves are in the
// chunk that Bitmap makes.
Record BitmapObject(int16_t w, int16_t h, uint16_t id) {
  Record r;
  r.type = 4;
  r.geometry.assign(16, 0);
  Set16(r.geometry, 0, static_cast<uint16_t>(w));
  Set16(r.geometry, 2, static_cast<uint16_t>(h));
  Set16(r.geometry, 14, id);
  return r;
}

Chunk Fonts(const std::vector<std::pair<uint16_t, std::string>>& fonts) {
  // Slots of 36 bytes: slot 0 holds only the count, and font i lies in slot i + 1 as an id word
  // and a name.
  Bytes b(36 * (fonts.size() + 1), 0);
  Set16(b, 0, static_cast<uint16_t>(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i) {
    Set16(b, 36 * (i + 1), fonts[i].first);
    // A slot has 34 bytes for the name; cutting it at 33 leaves at least one zero behind it as the
    // terminator.
    const std::string name = fonts[i].second.substr(0, 33);
    std::memcpy(b.data() + 36 * (i + 1) + 2, name.data(), name.size());
  }
  return Chunk::Plain("ftbl", b);
}

Chunk Styles(const std::vector<Style>& styles) {
  Bytes b(6 + 2 * styles.size(), 0);
  Set16(b, 2, static_cast<uint16_t>(styles.size()));
  for (size_t i = 0; i < styles.size(); ++i) {
    // The offset is the buffer's current end, taken before the record is appended. Two filled
    // styles give a 10-byte head and the offsets 10 and 18. An empty style adds no record, so its
    // offset equals that of the next style, or the end of the data.
    Set16(b, 6 + 2 * i, static_cast<uint16_t>(b.size()));
    if (styles[i].empty) continue;
    Bytes rec(8, 0);
    Set16(rec, 2, styles[i].font);
    Set16(rec, 4, styles[i].size);
    rec[7] = styles[i].flags;
    Append(b, rec);
  }
  return Chunk::Plain("tspc", b);
}

Chunk Arrows(const std::vector<Arrow>& arrows) {
  Chunk list = Chunk::List("arrt");
  for (const Arrow& a : arrows) {
    Bytes b;
    const uint16_t n = static_cast<uint16_t>(a.points.size());
    Put32(b, a.id);
    Put16(b, a.size);
    Put16(b, n);
    // Counted from the count word at byte 6: with three points the value is 9, and the coordinates
    // start at byte 15, behind the 12-byte head and three type bytes.
    Put16(b, static_cast<uint16_t>(6 + n));  // the points follow the type bytes
    Put16(b, 0);
    for (const CurvePoint& p : a.points) b.push_back(p.type);
    for (const CurvePoint& p : a.points) {
      Put16(b, static_cast<uint16_t>(p.x));
      Put16(b, static_cast<uint16_t>(p.y));
    }
    list.Add(Chunk::Plain("arrw", b));
  }
  return list;
}

Chunk Bitmap(uint16_t id, int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& palette,
             const std::vector<std::vector<uint8_t>>& rows, uint32_t compression, int32_t ppm) {
  // Rows are rounded up to whole 4-byte units, as Windows bitmaps require: 9 pixels of 4 bits are
  // 36 bits, (36 + 31) / 32 = 2 units, so 8 bytes.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  Bytes b;
  // The id word stands in front of an ordinary BMP file, which begins at byte 2 of the chunk.
  Put16(b, id);
  b.insert(b.end(), {'B', 'M'});
  Put32(b, 0);
  Put32(b, 0);
  // The pixel offset counts from "BM", not from the id: 14 bytes of file header, 40 of info header
  // and the palette. Sixteen colours give 54 + 64 = 118.
  Put32(b, static_cast<uint32_t>(14 + 40 + palette.size()));
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  Put32(b, static_cast<uint32_t>(stride * rows.size()));
  Put32(b, static_cast<uint32_t>(ppm));
  Put32(b, static_cast<uint32_t>(ppm));
  // Palette entries are 4 bytes each, so the size divided by 4 is the number of colours used.
  Put32(b, static_cast<uint32_t>(palette.size() / 4));
  Put32(b, 0);
  Append(b, palette);
  for (const auto& row : rows) {
    Bytes r = row;
    // A short row is filled with zeros and a long one cut, so each takes exactly `stride` bytes.
    // Rows are stored in the order given; none are flipped.
    r.resize(stride, 0);
    Append(b, r);
  }
  return Chunk::Plain("bmp ", b);
}

Chunk Bitmaps(std::vector<Chunk> bmps) { return Chunk::List("bmpt", std::move(bmps)); }

Chunk VectorPattern(uint16_t id, const int16_t (&box)[4], std::vector<Chunk> children) {
  Bytes spnd, bbox;
  Put16(spnd, id);
  for (int16_t v : box) Put16(bbox, static_cast<uint16_t>(v));
  // The id and the box go in front of the shapes the caller passed, in this order.
  children.insert(children.begin(), {Chunk::Plain("spnd", spnd), Chunk::Plain("bbox", bbox)});
  return Chunk::List("grp ", std::move(children));
}

Chunk Vectors(std::vector<Chunk> patterns) { return Chunk::List("vect", std::move(patterns)); }

// Both forms are type 7 records with the transform list as block 1, behind a 6-byte block, so its
// offsets count from byte 18. A linked group has three more 6-byte blocks.
Bytes GroupLobj(const std::vector<Transform>& transforms, bool linked) {
  if (linked) return Lobj(7, {Bytes(6, 0), Bytes(), Bytes(6, 0), Bytes(6, 0), Bytes(6, 0)}, 1, &transforms);
  return Lobj(7, {Bytes(6, 0), Bytes()}, 1, &transforms);
}

Chunk Object(const Record& r) { return Chunk::List("obj ", {Chunk::Plain("lobj", r.Lobj())}); }

Chunk Group(const std::vector<Transform>& transforms, std::vector<Chunk> children, bool linked) {
  // A group's own record follows its children; the "end" item of the text description keeps the
  // same order.
  children.push_back(Chunk::Plain("lobj", GroupLobj(transforms, linked)));
  return Chunk::List(linked ? "lnkg" : "grp ", std::move(children));
}

Chunk Layer(std::vector<Chunk> children) { return Chunk::List("layr", std::move(children)); }

Chunk Page(std::vector<Chunk> layers) {
  // The gobj list must stay the second child: WriteDescription reaches it as children[1] to add
  // layers.
  return Chunk::List("page", {Chunk::Plain("mcfg", Bytes(275, 0)), Chunk::List("gobj", std::move(layers))});
}

Chunk Doc(std::vector<Chunk> children) { return Chunk::List("doc ", std::move(children)); }

// ---- The text description -------------------------------------------------------------------------

bool WriteDescription(const std::string& text, Bytes* out, std::string* error) {
  // Shapes go straight into the page tree as their lines are read, while fonts, styles, arrows and
  // bitmaps are gathered and written as one doc chunk at the end, so they may be defined after
  // their use. An error returns early, with *out untouched.
  std::vector<Chunk> pages;
  std::vector<std::pair<uint16_t, std::string>> fonts;
  std::vector<Style> styles;
  std::vector<Arrow> arrows;
  std::vector<Chunk> bitmaps;
  // These point into the children vectors of the tree, so they hold only while nothing is added
  // beside an open container. Adding only to the innermost one keeps that rule. The first entry is
  // the layer, and each further one has its entry in groupTransforms.
  std::vector<Chunk*> open;  // the innermost container of shapes: a layer or a group
  std::vector<std::vector<Transform>> groupTransforms;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  // Clearing `open` is needed as well as pushing: its pointers belong to the page before. The new
  // page has no layer until one is asked for.
  auto page = [&]() {
    pages.push_back(Page({}));
    open.clear();
    groupTransforms.clear();
  };
  // Makes the first page if there is none, then restarts the stack with the new layer as its only
  // entry.
  auto layer = [&]() {
    if (pages.empty()) page();
    while (open.size() > 1) open.pop_back();
    groupTransforms.clear();
    Chunk& gobj = pages.back().children[1];
    gobj.Add(Layer({}));
    open.assign(1, &gobj.children.back());
  };
  // A shape before any "layer" line gets a layer, and if need be a page, made for it.
  auto container = [&]() -> Chunk& {
    if (open.empty()) layer();
    return *open.back();
  };
  while (std::getline(in, line)) {
    ++number;
    // A '#' anywhere ends the line, so it cannot be a character of a text item. Lines are counted
    // before this, so blank and comment lines keep the error numbers right.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "page") {
      page();
      continue;
    }
    if (word == "layer") {
      layer();
      continue;
    }
    if (word == "group") {
      // A plain "group" has an empty transform list; the matrix is kept aside until "end", because
      // the group's record is written after its children.
      std::vector<Transform> ts;
      std::string what;
      if (words >> what) {
        double a, b, d, e;
        int32_t tx, ty;
        if (what != "matrix" || !(words >> a >> b >> tx >> d >> e >> ty)) return fail("group [matrix A B TX D E TY]");
        ts.push_back(Transform::Matrix(a, b, tx, d, e, ty));
      }
      Chunk& parent = container();
      parent.Add(Chunk::List("grp ", {}));
      open.push_back(&parent.children.back());
      groupTransforms.push_back(ts);
      continue;
    }
    if (word == "end") {
      // The bottom entry is the layer, which "end" must not close, so at least two entries are
      // needed.
      if (open.size() < 2) return fail("end without a group");
      open.back()->Add(Chunk::Plain("lobj", GroupLobj(groupTransforms.back())));
      open.pop_back();
      groupTransforms.pop_back();
      continue;
    }
    if (word == "grid") {
      int n;
      if (!(words >> n) || n < 1 || n > 400) return fail("grid N (1 to 400)");
      // Fills n rows of n, left to right and downwards. With n = 3, i = 4 is column 1, row 1, at
      // (-3980, 4975). The limit of 400 keeps the positions within 16 bits: the last is (3980,
      // -4975).
      for (int i = 0; i < n * n; ++i) {
        Record r = Rect(40, 30);
        r.At(static_cast<int16_t>(-4000 + (i % n) * 20), static_cast<int16_t>(5000 - (i / n) * 25));
        r.outline.width = 2;
        r.fill = Fill::Solid(Color::Cmyk(0, 60, 90, 0));
        container().Add(Object(r));
      }
      continue;
    }
    if (word == "font") {
      int id;
      std::string name;
      if (!(words >> id >> name)) return fail("font ID NAME");
      fonts.push_back({static_cast<uint16_t>(id), name});
      continue;
    }
    if (word == "style") {
      // Numbers are read as int and narrowed afterwards: reading into a uint8_t would take a
      // single character instead of a number. The shapes and options below do the same.
      int font, size, flags;
      if (!(words >> font >> size >> flags)) return fail("style FONT SIZE FLAGS");
      styles.push_back({static_cast<uint16_t>(font), static_cast<uint16_t>(size), static_cast<uint8_t>(flags)});
      continue;
    }
    if (word == "arrow") {
      int id, size;
      if (!(words >> id >> size)) return fail("arrow ID SIZE X Y TYPE ...");
      Arrow a{static_cast<uint32_t>(id), static_cast<uint16_t>(size), {}};
      int x, y, type;
      while (words >> x >> y >> type) a.points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(type)});
      arrows.push_back(a);
      continue;
    }
    if (word == "bitmap") {
      // bitmap ID W H BITS then rows of hex (stored order), a 16-entry grey palette for 4 and 8
      // bits, black and white for 1 bit.
      int id, w, h, bits;
      if (!(words >> id >> w >> h >> bits) || (bits != 1 && bits != 4 && bits != 8)) return fail("bitmap ID W H BITS HEX...");
      std::vector<uint8_t> palette;
      const int colours = bits == 1 ? 2 : 16;
      for (int i = 0; i < colours; ++i) {
        // For 4 and 8 bits, entry i has v = i * 17, which spreads 0 to 15 over 0 to 255; entry 3
        // is {51, 204, 51, 0}. For 1 bit the two entries are all 0 and all 255.
        const uint8_t v = static_cast<uint8_t>(bits == 1 ? (i ? 255 : 0) : i * 17);
        palette.insert(palette.end(), {v, static_cast<uint8_t>(bits == 1 ? v : 255 - v), v, 0});
      }
      std::vector<std::vector<uint8_t>> rows;
      std::string hex;
      while (words >> hex) {
        std::vector<uint8_t> row;
        // Two digits make a byte, and an odd last digit is dropped. Each word is one row, so
        // "FF00" is a row of two bytes, which Bitmap fills up to the stride.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) row.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        rows.push_back(row);
      }
      bitmaps.push_back(Bitmap(static_cast<uint16_t>(id), w, h, static_cast<uint16_t>(bits), palette, rows));
      continue;
    }
    Record r;
    if (word == "ellipse") {
      int w, h, start = 0, end = 0, closed = 0;
      if (!(words >> w >> h >> start >> end >> closed)) return fail("ellipse W H START END CLOSED [OPTIONS]");
      r = Ellipse(static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int16_t>(start),
                  static_cast<int16_t>(end), static_cast<uint16_t>(closed));
    } else if (word == "text") {
      // text STYLE CHARACTERS ; [OPTIONS]: '|' before a character gives it style 1.
      int style;
      std::string chars;
      if (!(words >> style >> chars)) return fail("text STYLE CHARACTERS [OPTIONS]");
      std::vector<TextChar> list;
      for (size_t i = 0; i < chars.size(); ++i) {
        // "A|B_" gives A with no style named, B with style 1, then a blank: '_' stands for the
        // blank because >> would end the word there. After '|' the next character is taken as it
        // is, even '_', and a '|' at the very end is an ordinary character.
        if (chars[i] == '|' && i + 1 < chars.size()) {
          list.push_back({static_cast<uint8_t>(chars[++i]), 1});
        } else {
          list.push_back({static_cast<uint8_t>(chars[i] == '_' ? ' ' : chars[i])});
        }
      }
      r = Text(list, static_cast<uint16_t>(style));
    } else if (word == "image") {
      int w, h, id;
      if (!(words >> w >> h >> id)) return fail("image W H ID [OPTIONS]");
      r = BitmapObject(static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<uint16_t>(id));
    } else if (word == "rect") {
      int w, h, radius = 0;
      if (!(words >> w >> h)) return fail("rect W H [R] [OPTIONS]");
      std::streampos at = words.tellg();
      // The radius is optional. In "rect 40 30 at 1 2" this read fails on "at", so the error state
      // is cleared and the stream set back for the option loop to read the word whole.
      if (!(words >> radius)) {
        radius = 0;
        words.clear();
        words.seekg(at);
      }
      r = Rect(static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int16_t>(radius));
    } else if (word == "curve") {
      std::vector<CurvePoint> pts;
      std::string token;
      // The points run up to a ";" standing alone, which parts them from the options; an option
      // word before it would be taken for an X and fail.
      while (words >> token && token != ";") {
        int x, y, type;
        std::istringstream xs(token);
        if (!(xs >> x) || !(words >> y >> type)) return fail("curve X Y TYPE ... ; [OPTIONS]");
        pts.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(type)});
      }
      r = Curve(pts);
    } else {
      return fail("unknown item '" + word + "'");
    }
    // Set before the options, which apply from left to right, so "line" can replace the width and
    // "noline" discards whatever outline settings came earlier.
    r.outline.width = 4;
    std::string option;
    while (words >> option) {
      if (option == "at") {
        int x, y;
        if (!(words >> x >> y)) return fail("at X Y");
        r.At(x, y);
      } else if (option == "line") {
        int c, m, y, k, w;
        if (!(words >> c >> m >> y >> k >> w)) return fail("line C M Y K WIDTH");
        r.outline.color = Color::Cmyk(static_cast<uint8_t>(c), static_cast<uint8_t>(m), static_cast<uint8_t>(y),
                                      static_cast<uint8_t>(k));
        r.outline.width = static_cast<int16_t>(w);
      } else if (option == "dash") {
        int n, d;
        if (!(words >> n) || n < 0 || n > 16) return fail("dash N D...");
        r.outline.flags = 2;
        r.outline.dashes.clear();
        for (int i = 0; i < n && words >> d; ++i) r.outline.dashes.push_back(static_cast<uint8_t>(d));
      } else if (option == "arrows") {
        uint32_t a, b;
        if (!(words >> a >> b)) return fail("arrows START END");
        r.outline.startArrow = a;
        r.outline.endArrow = b;
      } else if (option == "linear" || option == "radial") {
        int angle, c1, m1, y1, k1, c2, m2, y2, k2, pad, cx = 0, cy = 0;
        // The centre is read only for a radial fill; a linear one must leave those words to the
        // option loop.
        if (!(words >> angle >> c1 >> m1 >> y1 >> k1 >> c2 >> m2 >> y2 >> k2 >> pad) ||
            (option == "radial" && !(words >> cx >> cy))) {
          return fail(option + " ANGLE C M Y K C M Y K PAD" + (option == "radial" ? " CX CY" : ""));
        }
        auto u = [](int v) { return static_cast<uint8_t>(v); };
        const Color a = Color::Cmyk(u(c1), u(m1), u(y1), u(k1)), b = Color::Cmyk(u(c2), u(m2), u(y2), u(k2));
        r.fill = option == "linear" ? Fill::Linear(static_cast<int16_t>(angle), a, b, static_cast<uint16_t>(pad))
                                    : Fill::Radial(static_cast<int16_t>(angle), a, b, static_cast<uint16_t>(pad),
                                                   static_cast<int16_t>(cx), static_cast<int16_t>(cy));
      } else if (option == "noline") {
        r.outline = Outline::None();
      } else if (option == "fill") {
        int c, m, y, k;
        if (!(words >> c >> m >> y >> k)) return fail("fill C M Y K");
        r.fill = Fill::Solid(Color::Cmyk(static_cast<uint8_t>(c), static_cast<uint8_t>(m), static_cast<uint8_t>(y),
                                         static_cast<uint8_t>(k)));
      } else {
        return fail("unknown option '" + option + "'");
      }
    }
    // Each shape leaves with at least one transform, so its transform list is not empty.
    if (r.transforms.empty()) r.transforms.push_back(Transform::Identity());
    container().Add(Object(r));
  }
  // A group's record is written only by "end", so a group still open here would lack it.
  if (open.size() > 1) return fail("a group is not ended");
  std::vector<Chunk> definitions;
  if (!arrows.empty()) definitions.push_back(Arrows(arrows));
  if (!bitmaps.empty()) definitions.push_back(Bitmaps(bitmaps));
  if (!fonts.empty()) definitions.push_back(Fonts(fonts));
  if (!styles.empty()) definitions.push_back(Styles(styles));
  // The doc chunk comes first, ahead of the pages, and is written even when it has no tables; an
  // empty table gets no chunk.
  std::vector<Chunk> top{Doc(definitions)};
  for (Chunk& p : pages) top.push_back(std::move(p));
  *out = File(top);
  return true;
}

}  // namespace cdrwrite

// The project's DRW writer (drwwriter.h).
#include "drwwriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace drwwrite {

Header::Header() { NoSecondColor(); }
Header::Header(uint8_t kind) : Header() { bytes[0] = kind; }

Header& Header::Set8(int offset, uint8_t v) {
  bytes[offset] = v;
  return *this;
}
Header& Header::Set16(int offset, int v) {
  bytes[offset] = static_cast<uint8_t>(v);
  bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
  return *this;
}
Header& Header::Set32(int offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}

namespace {
void Put16(std::vector<uint8_t>* v, int x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
}  // namespace

DrwWriter::DrwWriter() : bytes_{0x01, 0xFF, 0x02} {}

DrwWriter& DrwWriter::Record(uint8_t type, const std::vector<uint8_t>& data, bool longLength, bool pack) {
  if (longLength || data.size() >= 0xFF) {
    bytes_.push_back(0xFF);
    Put16(&bytes_, static_cast<int>(data.size()));
  } else {
    bytes_.push_back(static_cast<uint8_t>(data.size()));
  }
  bytes_.push_back(type);
  for (size_t i = 0; i < data.size();) {
    size_t same = 1;
    while (i + same < data.size() && data[i + same] == data[i] && same < 255) ++same;
    if (runs_ && (data[i] == 0xFF || (pack && same >= 4))) {
      size_t n = pack ? same : 1;
      bytes_.insert(bytes_.end(), {0xFF, static_cast<uint8_t>(n), data[i]});
      i += n;
    } else {
      bytes_.push_back(data[i]);
      ++i;
    }
  }
  return *this;
}

DrwWriter& DrwWriter::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

DrwWriter& DrwWriter::Version(int version, uint8_t byte3) {
  std::vector<uint8_t> d;
  Put16(&d, version);
  d.push_back(0);
  d.push_back(byte3);
  Record(3, d);
  if (version >= 2 && byte3 == 2) runs_ = (version & 0xFF) == 2;
  return *this;
}

DrwWriter& DrwWriter::PageColor(uint8_t r, uint8_t g, uint8_t b) { return Record(1, {r, g, b, 0}); }

DrwWriter& DrwWriter::PageFrame(int width, int height, int x0, int y0) {
  std::vector<uint8_t> d;
  for (int v : {width, height, x0, y0, x0, y0}) Put16(&d, v);
  return Record(27, d);
}

DrwWriter& DrwWriter::LayerName(const std::string& name) {
  std::vector<uint8_t> d(name.begin(), name.end());
  d.push_back(0);
  return Record(23, d);
}

DrwWriter& DrwWriter::LayerEnd() { return Record(5, {0, 0, 0, 0}); }

DrwWriter& DrwWriter::Pattern(uint8_t index, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> d{index};
  d.insert(d.end(), rows.begin(), rows.end());
  d.resize(9, 0);
  return Record(28, d);
}

DrwWriter& DrwWriter::Gradient(uint8_t id, uint8_t kind, uint8_t b2, uint8_t b3, int angle) {
  std::vector<uint8_t> d{id, kind, b2, b3};
  Put16(&d, angle);
  return Record(30, d);
}

DrwWriter& DrwWriter::Font(const std::string& name, uint8_t b14, uint8_t b18) {
  std::vector<uint8_t> d(51, 0);
  d[14] = b14;
  d[18] = b18;
  std::memcpy(d.data() + 19, name.data(), std::min<size_t>(name.size(), 31));
  return Record(21, d);
}

DrwWriter& DrwWriter::Object(const Header& h) {
  return Record(7, std::vector<uint8_t>(h.bytes, h.bytes + sizeof h.bytes));
}

DrwWriter& DrwWriter::Points(const std::vector<Point>& points) {
  std::vector<uint8_t> d;
  for (const Point& p : points) {
    Put16(&d, p.first);
    Put16(&d, p.second);
  }
  return Record(6, d);
}

DrwWriter& DrwWriter::End() { return Record(254, {}); }

DrwWriter& DrwWriter::TextBlock(uint8_t textKind, int turn, FontRef font, const std::vector<LineEntry>& lines) {
  std::vector<uint8_t> d(14 + 31 * lines.size(), 0);
  auto set16 = [&](size_t at, int v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  d[1] = textKind;
  set16(2, turn);
  d[6] = font.font;
  d[7] = font.style;
  set16(10, font.size);
  set16(12, static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t e = 14 + 31 * i;
    const LineEntry& l = lines[i];
    set16(e, l.a0), set16(e + 2, l.a2), set16(e + 4, l.a4), set16(e + 15, l.a15), set16(e + 19, l.a19);
    d[e + 6] = l.align;
    set16(e + 9, l.down1), set16(e + 13, l.down2);
  }
  return Record(31, d);
}

TextItems& TextItems::Item(uint8_t tag, const std::vector<uint8_t>& data) {
  bytes_.push_back(tag);
  Put16(&bytes_, static_cast<int>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

TextItems& TextItems::Font(FontRef f) {
  return Item(1, {f.font, f.style, 0, 0, static_cast<uint8_t>(f.size), static_cast<uint8_t>(f.size >> 8)});
}

TextItems& TextItems::BlockFont() { return Item(8, {}); }

TextItems& TextItems::Run(const std::string& text, int advance) {
  std::vector<uint8_t> d;
  Put16(&d, static_cast<int>(text.size()));
  Put16(&d, 0);
  Put16(&d, advance);
  d.insert(d.end(), text.begin(), text.end());
  return Item(4, d);
}

TextItems& TextItems::Color(bool second, uint8_t r, uint8_t g, uint8_t b) { return Item(second ? 7 : 6, {r, g, b}); }

TextItems& TextItems::Restore(bool second) { return Item(second ? 10 : 9, {}); }

TextItems& TextItems::LineEnd(int down1, int down2) {
  std::vector<uint8_t> d(9, 0);
  d[3] = static_cast<uint8_t>(down1), d[4] = static_cast<uint8_t>(down1 >> 8);
  d[7] = static_cast<uint8_t>(down2), d[8] = static_cast<uint8_t>(down2 >> 8);
  return Item(3, d);
}

// ---- Descriptions ---------------------------------------------------------------------------------

namespace {

bool Color(const std::string& word, uint8_t rgb[3]) {
  if (word.size() != 6) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(word.c_str(), &end, 16);
  if (*end) return false;
  rgb[0] = static_cast<uint8_t>(v >> 16);
  rgb[1] = static_cast<uint8_t>(v >> 8);
  rgb[2] = static_cast<uint8_t>(v);
  return true;
}

// Reads the options after an object's numbers into its header.
bool Options(std::istringstream& in, Header* h, std::string* why) {
  std::string word;
  while (in >> word) {
    uint8_t c[3];
    int a = 0, b = 0;
    std::string value;
    if (word == "at" && in >> a >> b) {
      h->Position(a, b);
    } else if (word == "line" && in >> value && Color(value, c)) {
      h->LineColor(c[0], c[1], c[2]);
    } else if (word == "fill" && in >> value && Color(value, c)) {
      h->SolidFill(c[0], c[1], c[2]);
    } else if (word == "width" && in >> a) {
      h->LineWidth(a);
    } else if (word == "rot" && in >> a) {
      h->Set16(14, a);
    } else {
      *why = "bad option " + word;
      return false;
    }
  }
  return true;
}

bool Numbers(std::istringstream& in, int n, int* out) {
  for (int i = 0; i < n; ++i) {
    if (!(in >> out[i])) return false;
  }
  return true;
}

}  // namespace

bool WriteDescription(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  DrwWriter w;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream in(line);
    std::string what;
    if (!(in >> what) || what[0] == '#') continue;
    int v[4];
    std::string why;
    if (what == "page") {
      if (!Numbers(in, 4, v)) return fail("page W H X0 Y0");
      w.PageFrame(v[0], v[1], v[2], v[3]);
    } else if (what == "layer") {
      std::string name;
      std::getline(in >> std::ws, name);
      w.LayerName(name);
    } else if (what == "layerend") {
      w.LayerEnd();
    } else if (what == "pagecolor") {
      std::string value;
      uint8_t c[3];
      if (!(in >> value) || !Color(value, c)) return fail("pagecolor RRGGBB");
      w.PageColor(c[0], c[1], c[2]);
    } else if (what == "rect" || what == "ellipse" || what == "roundrect") {
      Header h(what == "rect" ? 10 : what == "ellipse" ? 3 : 11);
      if (!Numbers(in, 4, v)) return fail(what + " L T R B");
      h.Shape(v[0], v[1], v[2], v[3]).Bounds(v[0], v[1], v[2], v[3]);
      if (what == "roundrect") {
        int d;
        if (!(in >> d)) return fail("roundrect L T R B D");
        h.Set16(47, d);
      }
      if (!Options(in, &h, &why)) return fail(why);
      w.Object(h);
    } else if (what == "line") {
      Header h(6);
      if (!Numbers(in, 4, v)) return fail("line X1 Y1 X2 Y2");
      h.Set16(34, v[0]).Set16(36, v[1]).Set16(38, v[2]).Set16(40, v[3]);
      h.Bounds(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
      if (!Options(in, &h, &why)) return fail(why);
      w.Object(h);
    } else if (what == "polygon" || what == "polyline") {
      Header h(what == "polygon" ? 1 : 8);
      std::vector<Point> points;
      std::string word;
      while (in >> word) {
        char* end = nullptr;
        long x = std::strtol(word.c_str(), &end, 10);
        if (*end) {
          // The options start here: read them from this word on.
          std::string rest;
          std::getline(in, rest);
          std::istringstream options(word + rest);
          if (!Options(options, &h, &why)) return fail(why);
          break;
        }
        int y;
        if (!(in >> y)) return fail(what + " needs x y pairs");
        points.push_back({static_cast<int>(x), y});
      }
      if (points.size() < 2) return fail(what + " needs two points");
      w.Object(h).Points(points);
    } else if (what == "record") {
      int type = -1;
      std::string hex, all;
      if (!(in >> type) || type < 0 || type > 255) return fail("record TYPE HEX");
      while (in >> hex) all += hex;
      std::vector<uint8_t> data;
      for (size_t i = 0; i < all.size(); i += 2) {
        if (i + 2 > all.size()) return fail("odd hex digits");
        char* end = nullptr;
        const std::string two = all.substr(i, 2);
        data.push_back(static_cast<uint8_t>(std::strtoul(two.c_str(), &end, 16)));
        if (*end) return fail("bad hex " + two);
      }
      w.Record(static_cast<uint8_t>(type), data);
    } else if (what == "grid") {
      std::string kind;
      int columns = 0, rows = 0;
      if (!(in >> kind >> columns >> rows) || columns < 0 || rows < 0) return fail("grid KIND COLUMNS ROWS");
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          const int x = (c % 200) * 20, y = (r % 200) * 20;
          if (kind == "rect") {
            w.Object(Header(10).Shape(x, y, x + 15, y + 15).Bounds(x, y, x + 15, y + 15).SolidFill(200, 60, 40));
          } else if (kind == "ellipse") {
            w.Object(Header(3).Shape(x, y, x + 15, y + 15).Bounds(x, y, x + 15, y + 15).LineColor(0, 0, 200));
          } else if (kind == "polygon") {
            w.Object(Header(1).Bounds(x, y, x + 15, y + 15)).Points({{x, y}, {x + 15, y}, {x + 7, y + 15}});
          } else if (kind == "bezier") {
            w.Object(Header(23).Bounds(x, y, x + 15, y + 15).LineColor(0, 120, 0))
                .Points({{x, y}, {x + 5, y - 5}, {x + 10, y - 5}, {x + 15, y}, {x + 15, y + 5}, {x + 10, y + 15}, {x, y + 15}});
          } else if (kind == "compound") {
            // Two open members, relative to the compound's position, make one closed outline.
            w.Object(Header(17).Position(x, y).Bounds(0, 0, 15, 15).Set16(43, 2).SolidFill(60, 60, 200));
            w.Object(Header(8).Bounds(0, 0, 15, 15)).Points({{0, 0}, {15, 0}, {15, 15}});
            w.Object(Header(8).Bounds(0, 0, 15, 15)).Points({{15, 15}, {0, 15}});
          } else if (kind == "text") {
            w.Object(Header(5).Position(x, y).Bounds(0, 0, 15, 15).Set16(37, 4).Set16(39, 12)).Record(8, {'T', 'e', 'x', 't'});
          } else {
            return fail("grid of rect, ellipse, polygon, bezier, compound or text");
          }
        }
      }
    } else {
      return fail("unknown line " + what);
    }
  }
  w.End();
  *out = w.Bytes();
  return true;
}

}  // namespace drwwrite

namespace drwwrite {

namespace {

// An arc of `kind` in the box (0, 0) - (d, d) at (x, y): from three o'clock to six, y down.
Header ArcObject(uint8_t kind, int x, int y, int d) {
  return Header(kind).Position(x, y).Bounds(0, 0, d, d).Set16(43, d).Set16(45, d / 2).Set16(39, d / 2).Set16(41, d)
      .Set16(47, 0).Set16(49, 0).Set16(51, d).Set16(53, d).LineColor(0, 0, 0).LineWidth(4);
}

Header Box(uint8_t kind, int x, int y, int w, int h) { return Header(kind).Position(x, y).Shape(0, 0, w, h).Bounds(0, 0, w, h); }

Header WithSecond(Header h, uint8_t r, uint8_t g, uint8_t b) { return h.Set8(56, r).Set8(57, g).Set8(58, b); }

}  // namespace

std::vector<uint8_t> EveryKind() {
  DrwWriter w;
  w.LayerName("Every kind").Font("Helvetica").Font("Times", 0, 0);
  w.Gradient(5, 0, 0, 0, 300).Gradient(6, 1, 50, 50, 0);
  // Row 1: the arcs, a turned rectangle and a stretched ellipse.
  w.Object(ArcObject(0, 100, 100, 400));
  w.Object(ArcObject(9, 600, 100, 400).SolidFill(250, 200, 80));
  w.Object(ArcObject(13, 1100, 100, 400).SolidFill(120, 200, 250));
  w.Object(ArcObject(14, 1600, 100, 400));
  w.Object(Box(10, 2150, 200, 400, 200).Set16(14, 300).Set16(64, 200).Set16(66, 100).LineColor(160, 0, 0).LineWidth(4)
               .SolidFill(250, 160, 160));
  w.Object(Box(3, 2700, 100, 200, 400).Set16(16, 200).LineColor(0, 0, 160).LineWidth(4).SolidFill(160, 160, 250));
  // Row 2: curves, a Bezier path, a compound and a group.
  w.Object(Header(18).Position(100, 700).Bounds(0, 0, 400, 400).Set16(39, 0).Set16(41, 400).Set16(43, 200).Set16(45, 0)
               .Set16(47, 400).Set16(49, 400).LineColor(0, 120, 0).LineWidth(6));
  w.Object(Header(16).Position(600, 700).Bounds(0, 0, 400, 400).LineColor(0, 0, 0).SolidFill(200, 250, 200))
      .Points({{0, 200}, {200, 0}, {400, 200}, {200, 400}});
  w.Object(Header(24).Position(1100, 700).Bounds(0, 0, 400, 400).LineColor(120, 0, 120).LineWidth(4).SolidFill(240, 200, 240))
      .Points({{0, 400}, {0, 0}, {400, 0}, {400, 400}, {300, 300}, {100, 300}, {0, 400}});
  w.Object(Header(17).Position(1600, 700).Bounds(0, 0, 400, 400).Set16(43, 2).LineColor(0, 0, 0).LineWidth(4)
               .SolidFill(250, 230, 120));
  w.Object(Header(8).Bounds(0, 0, 400, 400)).Points({{0, 400}, {0, 0}, {400, 0}});
  w.Object(Header(8).Bounds(0, 0, 400, 400)).Points({{400, 200}, {200, 400}});
  // A group of two rectangles whose positions are the group's own.
  w.Object(Header(2).Position(2150, 700).Bounds(0, 0, 400, 400).Set16(38, 2));
  w.Object(Box(10, 0, 0, 150, 400).LineColor(0, 0, 0).SolidFill(100, 100, 100));
  w.Object(Box(10, 250, 0, 150, 400).LineColor(0, 0, 0).SolidFill(180, 180, 180));
  // Row 3: simple text, a text block of two lines with a font change and a colour, an image.
  w.Object(Header(5).Position(100, 1300).Bounds(0, 0, 800, 200).Set16(37, 6).Set16(39, 160).Set8(36, 0)
               .LineColor(0, 0, 0))
      .Record(8, {'D', 'r', 'a', 'x', 'e', 'l'});
  w.Object(Header(25).Position(1100, 1300).Bounds(0, 0, 900, 400).LineColor(0, 0, 120));
  w.TextBlock(0, 0, FontRef{0, 0, 120}, {LineEntry{}, LineEntry{}});
  w.TextEntry(TextItems().BlockFont().Run("Block ", 300).Font(FontRef{1, 1, 120}).Run("text", 200).LineEnd(150, 0));
  w.TextEntry(TextItems().Color(false, 200, 0, 0).Run("in red", 300).Restore(false).LineEnd(150, 0));
  {
    Header image = Header(22).Position(2150, 1300).Bounds(0, 0, 400, 400).Set8(1, 0x80).Set16(44, 8).Set16(46, 4)
                       .Set16(48, 1).Set16(50, 4).Set16(52, 4);
    std::vector<uint8_t> rows(8, 0);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) rows.push_back(static_cast<uint8_t>((r + c) % 2));
    }
    w.Object(image).Record(35, {0xFF, 0xC0, 0x00, 0, 0x00, 0x40, 0xC0, 0}).Record(32, rows);
  }
  // Row 4: gradient, hatch and pattern fills, arrowheads and a dashed line.
  w.Object(WithSecond(Box(10, 100, 1900, 400, 300).LineColor(0, 0, 0).SolidFill(250, 0, 0).Set8(34, 0x40 | 5), 0, 0, 250));
  w.Object(WithSecond(Box(3, 600, 1900, 400, 300).LineColor(0, 0, 0).SolidFill(250, 250, 0).Set8(34, 0x40 | 6), 0, 160, 0));
  w.Object(Box(10, 1100, 1900, 400, 300).LineColor(0, 0, 0).SolidFill(0, 160, 0).Set8(34, 0xC4));
  w.Object(Box(10, 1600, 1900, 400, 300).LineColor(0, 0, 0).SolidFill(0, 0, 200).Set8(34, 0x80 | 3));
  w.Object(Header(8).Position(2150, 1900).Bounds(0, 0, 400, 300).LineColor(0, 0, 0).LineWidth(6).Set8(62, 0x22))
      .Points({{0, 300}, {200, 0}, {400, 300}});
  w.Object(Header(6).Position(2700, 1900).Set16(34, 0).Set16(36, 150).Set16(38, 400).Set16(40, 150).Bounds(0, 150, 400, 150)
               .LineColor(0, 0, 0).LineWidth(6).Set8(1, 1));
  // Last, an open compound with a group and its one member: it is posted at the end record.
  w.Object(Header(28).Position(2700, 700).Bounds(0, 0, 400, 400).Set16(43, 1).LineColor(0, 100, 160).LineWidth(6));
  w.Object(Header(8).Bounds(0, 0, 400, 400)).Points({{0, 0}, {200, 400}, {400, 0}});
  return w.End().Bytes();
}

}  // namespace drwwrite

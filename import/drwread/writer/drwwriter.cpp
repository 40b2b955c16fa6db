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
          } else {
            return fail("grid of rect, ellipse or polygon");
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

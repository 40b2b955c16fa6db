// Builds 16-bit binary dialog templates in memory, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dxwin::test {

// Packs a dialog description into the bytes of a 16-bit template, low byte first and without
// padding. Item encodes each control into items_ as it is added, while Bytes writes the header
// from the stored fields and appends those items, so controls must be added before Bytes is
// called; it changes nothing and can be called again.
class TemplateBuilder {
 public:
  TemplateBuilder(uint32_t style, int x, int y, int cx, int cy, const std::string& caption,
                  int pointSize = 0, const std::string& face = {})
      : style_(style), x_(x), y_(y), cx_(cx), cy_(cy), caption_(caption), point_(pointSize),
        face_(face) {}
  void ClassName(const std::string& c) { class_ = c; }
  // classCode 0x80 button ... 0x85 combo box, or 0 with className for a registered class.
  void Item(int classCode, int id, const std::string& text, uint32_t style, int x, int y, int cx,
            int cy, const std::string& className = {}) {
    Put16(items_, x);
    Put16(items_, y);
    Put16(items_, cx);
    Put16(items_, cy);
    Put16(items_, id);
    Put32(items_, style | 0x50000000u);  // WS_CHILD | WS_VISIBLE
    // A built-in class is a single byte with its high bit set and no terminator; a registered
    // class is a zero-terminated name.
    if (classCode) {
      items_.push_back(uint8_t(classCode));
    } else {
      PutSz(items_, className);
    }
    PutSz(items_, text);
    items_.push_back(0);
    ++count_;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b;
    // 0x40 is DS_SETFONT: it tells the reader that point size and face follow the caption, before
    // the first item.
    Put32(b, style_ | (point_ ? 0x40u : 0u));
    b.push_back(uint8_t(count_));
    Put16(b, x_);
    Put16(b, y_);
    Put16(b, cx_);
    Put16(b, cy_);
    b.push_back(0);  // no menu
    PutSz(b, class_);
    PutSz(b, caption_);
    if (point_) {
      Put16(b, point_);
      PutSz(b, face_);
    }
    b.insert(b.end(), items_.begin(), items_.end());
    return b;
  }

 private:
  // Keeps the low 16 bits, so an id of -1 becomes FF FF.
  static void Put16(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
  }
  static void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, int(v & 0xFFFF));
    Put16(b, int(v >> 16));
  }
  static void PutSz(std::vector<uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  uint32_t style_;
  int x_, y_, cx_, cy_;
  std::string caption_, class_;
  int point_;
  std::string face_;
  std::vector<uint8_t> items_;
  int count_ = 0;
};

}  // namespace dxwin::test

// The font mapper: which font file a LOGFONT's face name stands for, and whether that font is
// TrueType (GDI rasterises it and hands out its outlines) or a Type 1 font (GDI shows it, but
// its outlines come only from the outline font engine, as they did on the original).
//
// The table below is the whole of the mapping by name; a face it does not list falls back to
// the family guess in text.cpp (sans, serif or fixed pitch from the name and pitch bits).
//
//   face name                         font file (Debian package)
//   "Arial", "Helv", "MS Sans Serif"  Liberation Sans      (fonts-liberation2, metric-compatible)
//   "Times New Roman", "Tms Rmn"      Liberation Serif     (fonts-liberation2, metric-compatible)
//   "Courier New", "Courier"          Liberation Mono      (fonts-liberation2, metric-compatible)
//   "Nimbus Sans"                     NimbusSans-*.t1      (fonts-urw-base35, Type 1)
//   "Nimbus Roman"                    NimbusRoman-*.t1     (Type 1)
//   "Nimbus Mono PS"                  NimbusMonoPS-*.t1    (Type 1)
//   "URW Bookman"                     URWBookman-*.t1      (Type 1: Light / Demi)
//   "URW Gothic"                      URWGothic-*.t1       (Type 1: Book / Demi, oblique)
//   "C059", "P052"                    C059-*.t1, P052-*.t1 (Type 1: Roman / Bold, italic)
//
// A Type 1 face whose files are not installed is not offered: the name then falls back to the
// family guess like any unknown face, and so is TrueType.
#include <cctype>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "dxwin/fonts.h"
#include "gdi_objects.h"

namespace dxwin {
namespace {

constexpr const char* kType1Dir = "/usr/share/fonts/type1/urw-base35/";

struct Type1Face {
  const char* face;
  const char* base;
  // File suffixes for regular, bold, italic, bold italic.
  const char* styles[4];
};

constexpr Type1Face kType1Faces[] = {
    {"Nimbus Sans", "NimbusSans", {"-Regular", "-Bold", "-Italic", "-BoldItalic"}},
    {"Nimbus Roman", "NimbusRoman", {"-Regular", "-Bold", "-Italic", "-BoldItalic"}},
    {"Nimbus Mono PS", "NimbusMonoPS", {"-Regular", "-Bold", "-Italic", "-BoldItalic"}},
    {"URW Bookman", "URWBookman", {"-Light", "-Demi", "-LightItalic", "-DemiItalic"}},
    {"URW Gothic", "URWGothic", {"-Book", "-Demi", "-BookOblique", "-DemiOblique"}},
    {"C059", "C059", {"-Roman", "-Bold", "-Italic", "-BdIta"}},
    {"P052", "P052", {"-Roman", "-Bold", "-Italic", "-BoldItalic"}},
};

struct TrueTypeFace {
  const char* face;
  FaceFamily family;
};

constexpr TrueTypeFace kTrueTypeFaces[] = {
    {"Arial", FaceFamily::Sans},
    {"Helv", FaceFamily::Sans},
    {"MS Sans Serif", FaceFamily::Sans},
    {"System", FaceFamily::Sans},
    {"Times New Roman", FaceFamily::Serif},
    {"Tms Rmn", FaceFamily::Serif},
    {"MS Serif", FaceFamily::Serif},
    {"Courier New", FaceFamily::Mono},
    {"Courier", FaceFamily::Mono},
};

bool SameFace(const char* a, const char* b, size_t bLimit) {
  size_t i = 0;
  for (; i < bLimit && b[i]; ++i) {
    if (!a[i]) return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return a[i] == 0 && (i == bLimit || b[i] == 0);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

FaceMapping MapFace(const LOGFONT& lf) {
  FaceMapping m;
  bool bold = lf.lfWeight >= 600;
  bool italic = lf.lfItalic != 0;
  for (const Type1Face& f : kType1Faces) {
    if (!SameFace(f.face, lf.lfFaceName, LF_FACESIZE)) continue;
    std::string path = std::string(kType1Dir) + f.base + f.styles[(bold ? 1 : 0) + (italic ? 2 : 0)] + ".t1";
    if (!Exists(path)) path = std::string(kType1Dir) + f.base + f.styles[0] + ".t1";
    if (!Exists(path)) break;  // not installed: an unknown face
    m.known = true;
    m.trueType = false;
    m.type1File = path;
    m.exactStyle = path.find(f.styles[(bold ? 1 : 0) + (italic ? 2 : 0)]) != std::string::npos;
    return m;
  }
  for (const TrueTypeFace& f : kTrueTypeFaces) {
    if (!SameFace(f.face, lf.lfFaceName, LF_FACESIZE)) continue;
    m.known = true;
    m.family = f.family;
    return m;
  }
  return m;
}

unsigned AnsiToUnicode(unsigned char c) { return detail::AnsiToUnicode(c); }

int UnicodeToAnsi(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int c = 0x80; c < 0xA0; ++c) {
    if (detail::AnsiToUnicode(static_cast<unsigned char>(c)) == cp) return c;
  }
  return -1;
}

bool Utf8ToAnsi(const std::string& utf8, std::string* ansi, uint32_t* missing) {
  std::string out;
  bool ok = true;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char u = static_cast<unsigned char>(utf8[i]);
    int n = u < 0x80 ? 1 : (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t cp = n == 1 ? u : n == 2 ? (u & 0x1Fu) : n == 3 ? (u & 0x0Fu) : (u & 0x07u);
    bool sequence = n != 0 && i + size_t(n) <= utf8.size();
    for (int k = 1; sequence && k < n; ++k) {
      unsigned char cont = static_cast<unsigned char>(utf8[i + size_t(k)]);
      if ((cont & 0xC0) != 0x80) sequence = false;
      cp = (cp << 6) | (cont & 0x3Fu);
    }
    // An overlong form (a slash or a quote spelled in two bytes) is no character: its bytes
    // stand as they are, like any other malformed sequence.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (sequence && cp < kLeast[n]) sequence = false;
    if (!sequence) {
      out.push_back(char(u));
      ++i;
      continue;
    }
    int a = UnicodeToAnsi(cp);
    if (a < 0) {
      if (ok && missing) *missing = cp;
      ok = false;
      a = '?';
    }
    out.push_back(char(a));
    i += size_t(n);
  }
  if (ansi) *ansi = std::move(out);
  return ok;
}

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  for (char ch : ansi) {
    uint32_t cp = detail::AnsiToUnicode(static_cast<unsigned char>(ch));
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool IsType1Face(const char* face) {
  if (!face) return false;
  LOGFONT lf{};
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return !MapFace(lf).trueType;
}

}  // namespace dxwin

// The font mapper of the GDI stand-in, for the other stand-ins (the outline font engine), the
// host and tests: which font file a LOGFONT's face name stands for and whether it is TrueType,
// fonts at an exact em, and the system's 8-bit character set (Windows ANSI, code page 1252).
#pragma once

#include <cstdint>
#include <string>

#include "win/gdi.h"

namespace dxwin {

enum class FaceFamily { Sans, Serif, Mono };

struct FaceMapping {
  bool known = false;      // the face is in the mapper's table
  bool trueType = true;    // false: a Type 1 font (no GDI outlines, no TMPF_TRUETYPE)
  FaceFamily family = FaceFamily::Sans;  // TrueType faces: the family of the file
  std::string type1File;   // Type 1 faces: the .t1 file for the weight and slant asked for
  bool exactStyle = true;  // Type 1 faces: the file has that weight and slant (else regular)
};

// The mapping of lf.lfFaceName (bold from lfWeight >= 600, italic from lfItalic).
FaceMapping MapFace(const LOGFONT& lf);
// True when the face name maps to an installed Type 1 font.
bool IsType1Face(const char* face);
// Windows ANSI (code page 1252) to Unicode, as GDI maps characters to glyphs.
unsigned AnsiToUnicode(unsigned char c);
// Unicode to Windows ANSI; -1 for a character the set does not hold.
int UnicodeToAnsi(uint32_t codePoint);
// UTF-8 text to Windows ANSI. A byte that starts no UTF-8 sequence is taken as ANSI already. False
// (with the first such character in `missing`) when a character has no ANSI code.
bool Utf8ToAnsi(const std::string& utf8, std::string* ansi, uint32_t* missing = nullptr);
// Windows ANSI text to UTF-8.
std::string AnsiToUtf8(const std::string& ansi);

// A font whose em is `emHeight` logical units tall and `emWidth` wide (0: as wide as tall), with
// the fractions kept. A LOGFONT holds whole units, so a font made for a zoomed view would round
// its size with the zoom; this one keeps the exact size for its glyph outlines and pixels (its
// text metrics are still whole pixels). Everything else comes from `lf` (lfHeight and lfWidth are
// not read). 0 when the em is not above 0.
HFONT CreateExactFont(const LOGFONT& lf, double emHeight, double emWidth);

}  // namespace dxwin

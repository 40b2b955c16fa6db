// The font mapper of the GDI stand-in, for the other stand-ins (the outline font engine) and
// tests: which font file a LOGFONT's face name stands for and whether it is TrueType.
#pragma once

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

}  // namespace dxwin

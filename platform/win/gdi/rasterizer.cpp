// GetRasterizerCaps: the TrueType rasteriser is there and enabled when FreeType runs and a
// TrueType font file of the mapper's families is installed (text.cpp finds them); without one,
// no font would have TrueType outlines, and the status says so.
#include <algorithm>
#include <cstring>

#include "dxwin/fonts.h"
#include "gdi_objects.h"

extern "C" {

BOOL GetRasterizerCaps(RASTERIZER_STATUS* status, UINT size) {
  if (!status || size < sizeof(int16_t)) return FALSE;
  RASTERIZER_STATUS s{};
  s.nSize = sizeof(RASTERIZER_STATUS);
  s.wFlags = dxwin::detail::TrueTypeInstalled() ? TT_AVAILABLE | TT_ENABLED : 0;
  s.nLanguageID = 0;
  std::memcpy(status, &s, std::min<size_t>(size, sizeof s));
  return TRUE;
}

}  // extern "C"

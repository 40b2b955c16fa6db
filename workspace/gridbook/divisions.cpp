/*
 * Filters text in place in one pass, copying digits and the first '/' down over dropped
 * characters; null gives false.
 */
#include "divisions.h"

namespace gridbook {

bool KeepDivisionCharacters(char* text) {
  if (!text) return false;
  bool slash = false, removed = false;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    const char c = *in;
    const bool keep = (c >= '0' && c <= '9') || (c == '/' && !slash);
    if (c == '/' && keep) slash = true;
    if (keep) *out++ = c;
    else removed = true;
  }
  *out = 0;
  return removed;
}

}  // namespace gridbook

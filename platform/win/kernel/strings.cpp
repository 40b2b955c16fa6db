// The string helpers. lstrcmp follows the Windows ANSI collation for letters: the alphabet
// decides first and case only breaks a tie, lower case first ("apple" < "Apple" < "banana").
// Other characters compare by their code.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "win/kernel.h"

namespace {

// Code page 1252 upper case to lower case for the accented letters; ASCII through tolower.
unsigned char Fold(unsigned char c) {
  if (c < 0x80) return static_cast<unsigned char>(std::tolower(c));
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 0x10);
  if (c == 0x9F) return 0xFF;
  return c;
}

// The inverse of Fold: code page 1252 lower case to upper case.
unsigned char Raise(unsigned char c) {
  if (c < 0x80) return static_cast<unsigned char>(std::toupper(c));
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 0x10);
  if (c == 0xFF) return 0x9F;
  return c;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int CompareFolded(const unsigned char* a, const unsigned char* b) {
  while (*a && Fold(*a) == Fold(*b)) {
    ++a;
    ++b;
  }
  return Sign(int(Fold(*a)) - int(Fold(*b)));
}

}  // namespace

extern "C" {

LPSTR WINAPI lstrcpy(LPSTR dest, LPCSTR src) {
  if (!dest || !src) return nullptr;
  return std::strcpy(dest, src);
}

LPSTR WINAPI lstrcpyn(LPSTR dest, LPCSTR src, int size) {
  if (!dest || !src || size <= 0) return nullptr;
  size_t n = strnlen(src, size_t(size - 1));
  std::memcpy(dest, src, n);
  dest[n] = 0;
  return dest;
}

LPSTR WINAPI lstrcat(LPSTR dest, LPCSTR src) {
  if (!dest || !src) return nullptr;
  return std::strcat(dest, src);
}

int WINAPI lstrlen(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }

LPSTR WINAPI AnsiUpper(LPSTR s) {
  // A pointer whose high word is 0 carries one character in its low byte.
  auto v = reinterpret_cast<uintptr_t>(s);
  if (v <= 0xFFFF) return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(Raise(static_cast<unsigned char>(v & 0xFF))));
  for (char* p = s; *p; ++p) *p = static_cast<char>(Raise(static_cast<unsigned char>(*p)));
  return s;
}

int WINAPI lstrcmpi(LPCSTR a, LPCSTR b) {
  return CompareFolded(reinterpret_cast<const unsigned char*>(a ? a : ""),
                       reinterpret_cast<const unsigned char*>(b ? b : ""));
}

int WINAPI lstrcmp(LPCSTR a, LPCSTR b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  if (int c = CompareFolded(x, y)) return c;
  // Same letters: the first difference in case decides, lower case first.
  for (; *x; ++x, ++y) {
    if (*x == *y) continue;
    bool xLower = Fold(*x) == *x;
    return xLower ? -1 : 1;
  }
  return 0;
}

int WINAPI wvsprintf(LPSTR buffer, LPCSTR format, va_list args) {
  if (!buffer || !format) return 0;
  const size_t kLimit = 1024;
  std::string out;
  for (const char* f = format; *f && out.size() < kLimit; ++f) {
    if (*f != '%') {
      out.push_back(*f);
      continue;
    }
    ++f;
    if (*f == '%') {
      out.push_back('%');
      continue;
    }
    bool left = false, zero = false;
    for (;; ++f) {
      if (*f == '-') left = true;
      else if (*f == '0') zero = true;
      else break;
    }
    int width = 0, precision = -1;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    if (*f == '.') {
      ++f;
      precision = 0;
      while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
    }
    if (*f == 'l' || *f == 'L') ++f;
    std::string field;
    char conv = *f;
    char tmp[32];
    switch (conv) {
      case 'd': case 'i': std::snprintf(tmp, sizeof tmp, "%d", va_arg(args, int)); field = tmp; break;
      case 'u': std::snprintf(tmp, sizeof tmp, "%u", va_arg(args, unsigned)); field = tmp; break;
      case 'x': std::snprintf(tmp, sizeof tmp, "%x", va_arg(args, unsigned)); field = tmp; break;
      case 'X': std::snprintf(tmp, sizeof tmp, "%X", va_arg(args, unsigned)); field = tmp; break;
      case 'c': field = std::string(1, char(va_arg(args, int))); break;
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        field = precision >= 0 ? std::string(s, strnlen(s, size_t(precision))) : std::string(s);
        break;
      }
      case '\0': --f; continue;
      default: field = std::string(1, conv); break;
    }
    if (conv != 's' && conv != 'c' && precision > int(field.size())) {
      bool negative = !field.empty() && field[0] == '-';
      field.insert(negative ? 1 : 0, size_t(precision) - field.size() + (negative ? 1 : 0), '0');
    }
    if (int(field.size()) < width) {
      size_t pad = size_t(width) - field.size();
      if (left) field.append(pad, ' ');
      else if (zero && conv != 's' && conv != 'c') field.insert(!field.empty() && field[0] == '-' ? 1 : 0, pad, '0');
      else field.insert(0, pad, ' ');
    }
    out += field;
  }
  if (out.size() > kLimit - 1) out.resize(kLimit - 1);
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return int(out.size());
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintf(buffer, format, args);
  va_end(args);
  return n;
}

}  // extern "C"

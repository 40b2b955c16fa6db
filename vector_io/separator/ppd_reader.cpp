#include "ppd_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sep {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr char kNoValue[] = "{ }";
constexpr int32_t kNoValueLength = 3;
constexpr char kCurrentProc[] = "CurrentProc";
constexpr int32_t kCurrentProcLength = 11;

void PutNoValue(char* out, int32_t* capacity) {
  if (out && *capacity >= kNoValueLength) {
    std::memcpy(out, kNoValue, kNoValueLength);
    *capacity = kNoValueLength;
  } else {
    *capacity = 0;
  }
}

const char* Bytes(HostHandle ppd, int32_t* size) {
  *size = ppd ? HostGetHandleSize(ppd) : 0;
  const char* bytes = *size > 0 ? static_cast<const char*>(HostLockHandle(ppd)) : nullptr;
  if (!bytes) *size = 0;
  return bytes;
}

std::string Key(const char* screenKey) {
  std::string key = screenKey ? screenKey : "";
  key.push_back('\0');
  NormalizeScreenKey(key.data());
  return key.c_str();
}

constexpr const char* kColors[4] = {"ProcessCyan.", "ProcessMagenta.", "ProcessYellow.", "ProcessBlack."};

}  // namespace

HostHandle LoadPpdFile(const char* path) {
  int16_t file = -1;
  if (!path || HostFileOpen(path, 0, &file) != 0 || file < 0) return 0;
  int32_t size = 0;
  HostHandle h = 0;
  if (HostFileGetEOF(file, &size) == 0 && size > 0 && (h = HostAllocHandle(size, kHandleRelocatable)) != 0) {
    int32_t count = size;
    void* bytes = HostLockHandle(h);
    if (!bytes || HostFileRead(file, &count, bytes) != 0 || count != size) {
      HostFreeHandle(h);
      h = 0;
    }
  }
  HostFileClose(file);
  return h;
}

int32_t FindPpdKeyword(const char* buffer, int32_t size, int32_t start, const char* keyword) {
  if (!buffer || !keyword || start < 0) return -1;
  const int32_t length = static_cast<int32_t>(std::strlen(keyword));
  int32_t at = start;
  while (at < size) {
    // A keyword start: an asterisk right after a line end (never the first byte).
    if (buffer[at] != '*' || at == 0 || !IsLineEnd(buffer[at - 1])) {
      ++at;
      continue;
    }
    const int32_t text = at + 1;
    if (text < size && buffer[text] == '%') {
      at = text;
      while (at < size && !IsLineEnd(buffer[at])) ++at;
      continue;
    }
    if (length <= size - text && std::memcmp(buffer + text, keyword, static_cast<size_t>(length)) == 0)
      return text + length;
    // Not this line: on to its end, or over its quoted value, which may hold lines of its own.
    at = text;
    while (at < size && !IsLineEnd(buffer[at]) && buffer[at] != '"') ++at;
    if (at < size && buffer[at] == '"') {
      ++at;
      while (at < size && buffer[at] != '"') ++at;
      if (at < size) ++at;
    }
  }
  return -1;
}

int32_t ReadPpdQuotedValue(const char* buffer, int32_t size, int32_t position, char* out, int32_t capacity,
                           int32_t* count) {
  int32_t at = position;
  while (at < size && (buffer[at] == ' ' || buffer[at] == '\t')) ++at;
  *count = 0;
  if (at >= size || IsLineEnd(buffer[at])) return at;
  const int32_t first = at + 1;
  int32_t end = first;
  while (end < size && buffer[end] != '"') ++end;
  *count = end - first;
  if (out && capacity > 0) std::memcpy(out, buffer + first, static_cast<size_t>(std::min(*count, capacity)));
  return end;
}

int16_t ReadPpdValue(const char* buffer, int32_t size, const char* keyword, char* out, int32_t* capacity) {
  int32_t at = FindPpdKeyword(buffer, size, 0, keyword);
  if (at < 0) {
    PutNoValue(out, capacity);
    return kPpdNotFound;
  }
  while (at < size && buffer[at] != '"') ++at;
  char work[kPpdValueMax];
  int32_t count = 0;
  ReadPpdQuotedValue(buffer, size, at, work, kPpdValueMax, &count);
  if (count > kPpdValueMax || count > *capacity) {
    PutNoValue(out, capacity);
    return kPpdTooLong;
  }
  if (out && count > 0) std::memcpy(out, work, static_cast<size_t>(count));
  *capacity = count;
  return kPpdFound;
}

void NormalizeScreenKey(char* text) {
  if (!text) return;
  char* to = text;
  for (const char* from = text; *from; ++from) {
    if (IsBlank(*from)) continue;
    *to++ = (*from == '-' || *from == '/') ? '.' : *from;
  }
  *to = '\0';
}

void ReadScreenProcs(HostHandle ppd, const char* screenKey, char* const out[4], int32_t length[4]) {
  int32_t size = 0;
  const char* bytes = Bytes(ppd, &size);
  const std::string key = Key(screenKey);
  for (int i = 0; i < 4; ++i) {
    const std::string keyword = std::string("ColorSepScreenProc ") + kColors[i] + key;
    const int32_t room = length[i];
    if (ReadPpdValue(bytes, size, keyword.c_str(), out[i], &length[i]) == kPpdFound) continue;
    if (out[i] && room >= kCurrentProcLength) {
      std::memcpy(out[i], kCurrentProc, kCurrentProcLength);
      length[i] = kCurrentProcLength;
    } else {
      length[i] = 0;
    }
  }
}

void ReadScreenAngles(HostHandle ppd, const char* screenKey, Fixed* const angles[4]) {
  int32_t size = 0;
  const char* bytes = Bytes(ppd, &size);
  const std::string key = Key(screenKey);
  for (int i = 0; i < 4; ++i) {
    const std::string keyword = std::string("ColorSepScreenAngle ") + kColors[i] + key;
    char value[256];
    int32_t capacity = 254;
    if (ReadPpdValue(bytes, size, keyword.c_str(), value, &capacity) != kPpdFound) continue;
    value[capacity] = '\0';
    Fixed angle = 0;
    if (angles[i] && HostTextToNumber(value, &angle) == 0) *angles[i] = angle;
  }
}

}  // namespace sep

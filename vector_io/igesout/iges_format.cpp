#include "iges_format.h"

#include <cstdio>
#include <cstring>

namespace iges {
namespace {

constexpr int16_t kMoveable = 2;
constexpr char kLetters[kSectionCount] = {'S', 'G', 'D', 'P', 'T'};

// value right-aligned in `width` columns, blank-filled; kNone is all blanks.
void PutField(char* at, int width, int32_t value) {
  std::memset(at, ' ', static_cast<size_t>(width));
  if (value == kNone) return;
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", value);
  if (n > width) n = width;  // a number wider than its field keeps its low digits' columns
  std::memcpy(at + width - n, text + (static_cast<int>(std::strlen(text)) - n), static_cast<size_t>(n));
}

void PutSequence(char* at, char letter, int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%07d", letter, number % 10000000);
  std::memcpy(at, text, 8);
}

}  // namespace

std::string MakeHollerith(const std::string& text) { return std::to_string(text.size()) + "H" + text; }

int16_t Sections::Allocate() {
  for (Part& p : parts_) {
    p = Part{};
    p.block = HostAllocHandle(kLineBytes, kMoveable);
    if (!p.block) {
      FreeAll();
      return kNoMemory;
    }
    p.capacity = kLineBytes;
    std::memset(p.line, ' ', sizeof p.line);
  }
  current_ = kStart;
  return kOk;
}

void Sections::Free(Section s) {
  Part& p = parts_[s];
  if (p.block) HostFreeHandle(p.block);
  p.block = 0;
  p.used = p.capacity = 0;
}

void Sections::FreeAll() {
  for (int s = 0; s < kSectionCount; ++s) Free(static_cast<Section>(s));
}

const char* Sections::Bytes(Section s) const {
  const Part& p = parts_[s];
  return p.block ? static_cast<const char*>(HostLockHandle(p.block)) : nullptr;
}

// The block doubles when full, so writing a section is linear in its size.
int16_t Sections::Append(Section s, const char* bytes, int32_t count) {
  Part& p = parts_[s];
  if (!p.block) return kNoMemory;
  if (p.used + count > p.capacity) {
    int32_t capacity = p.capacity;
    while (p.used + count > capacity) capacity = capacity > (INT32_MAX / 2) ? INT32_MAX : capacity * 2;
    HostHandle block = p.block;
    HostSetHandleSize(&block, capacity);
    if (HostMemError() != 0 || !block) return kNoMemory;
    p.block = block;
    p.capacity = capacity;
  }
  auto* base = static_cast<char*>(HostLockHandle(p.block));
  if (!base) return kNoMemory;
  std::memcpy(base + p.used, bytes, static_cast<size_t>(count));
  p.used += count;
  return kOk;
}

void Sections::Put(char c) {
  Part& p = parts_[current_];
  p.line[p.column++] = c;
}

int16_t Sections::EndLine() {
  Part& p = parts_[current_];
  std::memset(p.line + p.column, ' ', static_cast<size_t>(72 - p.column));
  if (current_ == kParameter) PutField(p.line + 65, 7, owner_);
  PutSequence(p.line + 72, kLetters[current_], p.sequence);
  p.line[80] = '\r';
  p.line[81] = '\n';
  int16_t err = Append(current_, p.line, kLineBytes);
  // A line that could not be kept is not counted, so the counts stay those of the bytes held.
  if (err == kOk) ++p.sequence;
  p.column = 0;
  return err;
}

int16_t Sections::WriteRawText(const std::string& text) {
  for (char c : text) {
    if (parts_[current_].column >= RawColumns()) {
      if (int16_t err = EndLine()) return err;
    }
    Put(c);
  }
  return kOk;
}

int16_t Sections::WriteItem(const std::string& text, char delimiter) {
  const int length = static_cast<int>(text.size()) + 1;
  Part& p = parts_[current_];
  if (p.column + length > DataColumns() && p.column > 0) {
    if (int16_t err = EndLine()) return err;
  }
  if (length > DataColumns()) {
    // Longer than a whole line: it goes on over the next lines, and its delimiter follows it on
    // the last one, or begins the next when no column is left.
    if (int16_t err = WriteRawText(text)) return err;
    if (parts_[current_].column >= DataColumns()) {
      if (int16_t err = EndLine()) return err;
    }
    Put(delimiter);
    return kOk;
  }
  for (char c : text) Put(c);
  Put(delimiter);
  return kOk;
}

int16_t Sections::WriteDirectoryEntry(const DirectoryEntry& e) {
  char lines[2 * kLineBytes];
  char* a = lines;
  const int32_t first[8] = {e.entityType, e.parameterPointer, e.structure, e.lineFontPattern,
                            e.level,      e.view,             e.transformationMatrix, e.labelDisplay};
  for (int i = 0; i < 8; ++i) PutField(a + 8 * i, 8, first[i]);
  const int32_t status[4] = {e.blankStatus, e.subordinateSwitch, e.entityUseFlag, e.hierarchy};
  for (int i = 0; i < 4; ++i) PutField(a + 64 + 2 * i, 2, status[i]);
  PutSequence(a + 72, 'D', e.sequenceNumber);
  a[80] = '\r';
  a[81] = '\n';
  char* b = lines + kLineBytes;
  const int32_t second[9] = {e.entityType, e.lineWeight, e.colorNumber, e.parameterLineCount, e.formNumber,
                             kNone,        kNone,        kNone,         kNone};
  for (int i = 0; i < 9; ++i) PutField(b + 8 * i, 8, second[i]);
  PutSequence(b + 72, 'D', e.sequenceNumber + 1);
  b[80] = '\r';
  b[81] = '\n';
  int16_t err = Append(kDirectory, lines, sizeof lines);
  if (err == kOk) parts_[kDirectory].sequence += 2;
  return err;
}

int16_t Sections::WriteTerminate() {
  Select(kTerminate);
  std::string text;
  for (Section s : {kStart, kGlobal, kDirectory, kParameter}) {
    char part[16];
    std::snprintf(part, sizeof part, "%c%07d", kLetters[s], parts_[s].sequence - 1);
    text += part;
  }
  if (int16_t err = WriteRawText(text)) return err;
  return EndLine();
}

}  // namespace iges

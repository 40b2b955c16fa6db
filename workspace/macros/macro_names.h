// The names of a document's macros: 20 bytes each (at most 19 characters and a zero), the first
// 32 in the DocumentRecord at +288, the rest in the host handle whose value is at +8354 (name i
// at (i - 32) x 20). These routines are the only way the module reads or writes them.
#pragma once

#include <cstdint>

namespace macros {

constexpr int kNameSize = 20;
constexpr int kNameChars = kNameSize - 1;
constexpr int kNamesInRecord = 32;

// Copies name `index` into `out` (20 bytes, always terminated: a stored name that lacks its zero
// gives its first 19 characters). An index with no stored name gives "".
void GetMacroName(uint8_t* doc, int index, char* out);
// Stores at most 19 characters of `name` and a zero. From index 32 on the handle grows to hold
// the name; 0, or -108 when it cannot (nothing is written then).
int SetMacroName(uint8_t* doc, int index, const char* name);
// Closes the gap of a deleted macro: the names behind it move down one place (the handle's first
// name into place 31), and the handle, when it holds any name, shrinks by 20 bytes.
void DeleteMacroName(uint8_t* doc, int index);
// The lowest index in 0..count-1 whose name equals `name` (case counts; both compared to at most
// 19 characters); -1 when none.
int FindMacroName(uint8_t* doc, int count, const char* name);

}  // namespace macros

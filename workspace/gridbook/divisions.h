// The divisions field's rule: digits and at most one '/', 19 characters at most.
#pragma once

#include <cstddef>

namespace gridbook {

constexpr size_t kDivisionsMax = 19;

// Removes every character that breaks the rule, wherever it stands (a second '/' after the
// first one is the one that breaks it); true when anything was removed.
bool KeepDivisionCharacters(char* text);

}  // namespace gridbook

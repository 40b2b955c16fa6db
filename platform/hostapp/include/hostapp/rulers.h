// The rulers and the grid as tests and fuzz targets reach them: the divisions text the grid
// manager hands the host, read into a number of units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostapp {

// The grid's divisions: a counted text (length byte first, at most 19 characters read, `size`
// bytes available) holding a whole number ("2") or a fraction ("1/8") of the ruler's unit.
// false (and *units untouched) for anything else: "", "0", "/", "1/0", "1/2/3", letters,
// spaces, numbers too large to be a spacing.
bool ReadGridDivisions(const uint8_t* counted, size_t size, long double* units);

}  // namespace hostapp

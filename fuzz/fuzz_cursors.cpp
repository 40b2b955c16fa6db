// Cursor and icon groups as a module's resources hold them: a group directory naming its images
// and the image it names first (a cursor's hot spot, then the bitmap header). The first byte
// says cursor or icon and how long the directory is; the rest is the directory and the image.
#include <cstddef>
#include <cstdint>
#include <algorithm>

#include "../platform/win/user/user_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool icon = data[0] & 1;
  const size_t dirSize = std::min<size_t>(data[0] >> 1, size - 1);
  const uint8_t* dir = data + 1;
  const uint8_t* image = dir + dirSize;
  const size_t imageSize = size - 1 - dirSize;
  dxwin::detail::FirstGroupImage(dirSize ? dir : nullptr, dirSize);
  dxwin::detail::CursorObj c;
  dxwin::detail::ReadCursorImage(imageSize ? image : nullptr, imageSize, icon, &c);
  return 0;
}

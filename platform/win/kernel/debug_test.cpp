// OutputDebugString is kept for the tests; MulDiv rounds and refuses what does not fit.
#include <gtest/gtest.h>

#include "dxwin/kernel_hooks.h"
#include "windows.h"

// Taking the output also empties it, so the first call drops whatever earlier tests left and the
// last one finds nothing. A null string adds no text.
TEST(DebugOutput, IsKeptInOrderAndTakenOnce) {
  dxwin::TakeDebugOutput();
  OutputDebugString("Read error #1100\t");
  OutputDebugString("\n");
  OutputDebugString(nullptr);
  EXPECT_EQ(dxwin::TakeDebugOutput(), "Read error #1100\t\n");
  EXPECT_EQ(dxwin::TakeDebugOutput(), "");
}

// 5 * 1 / 2 is 2.5 and gives 3. 0x40000000 * 4 / 2 is 0x80000000, one past the largest int, so the
// answer is -1.
TEST(MulDivTest, RoundsHalfAwayFromZeroInSixtyFourBits) {
  const struct {
    int n, num, den, want;
  } cases[] = {
      {1, 32767, 100, 328},    {2, 32767, 100, 655},   {3, 32767, 100, 983},   {-1, 32767, 100, -328},
      {5, 1, 2, 3},            {-5, 1, 2, -3},         {65536, 65536, 65536, 65536},
      {0x40000000, 4, 2, -1},  {7, 3, 0, -1},          {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << " " << c.num << " " << c.den;
}

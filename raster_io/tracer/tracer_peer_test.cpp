// The traced outlines beside potrace's on the same bitmaps.
#include <gtest/gtest.h>

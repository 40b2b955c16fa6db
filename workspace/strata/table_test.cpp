// The layer manager's table work that needs no dialog: the reversal, the number of a new layer,
// the check column of a press, the move of a dragged record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_table.h"

namespace strata {
namespace {

std::vector<LayerRecord> Named(const std::vector<std::string>& names) {
  std::vector<LayerRecord> rows(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SetLayerName(&rows[i], names[i]);
    rows[i].objectList = static_cast<uint32_t>(100 + i);
  }
  return rows;
}

std::vector<std::string> Names(const std::vector<LayerRecord>& rows) {
  std::vector<std::string> out;
  for (const LayerRecord& r : rows) out.push_back(LayerName(r));
  return out;
}

TEST(LayerTableTest, ReversalRoundTrips) {
  for (int n : {1, 2, 7}) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("L" + std::to_string(i));
    std::vector<LayerRecord> rows = Named(names);
    ReverseLayers(rows.data(), n);
    EXPECT_EQ(LayerName(rows.front()), names.back()) << n;
    ReverseLayers(rows.data(), n);
    EXPECT_EQ(Names(rows), names) << n;
  }
}

TEST(LayerTableTest, LargestLayerNumber) {
  struct Case {
    std::vector<std::string> names;
    int16_t largest;
  };
  const Case cases[] = {
      {{"Layer #3", "Layer #12"}, 12},
      {{"Background", "Layer 1"}, 0},
      {{"Layer #  7"}, 7},
      {{"Layer #x"}, 0},
      {{"Layer #-4", "Layer #+5z"}, 5},
      {{"layer #9"}, 0},             // the prefix is compared as it stands
      {{"Layer #70000"}, 4464},      // held as a signed 16-bit value
      {{"Layer #40000", "Layer #2"}, 2},  // 40000 reads as a negative number
  };
  for (const Case& c : cases) {
    std::vector<LayerRecord> rows = Named(c.names);
    EXPECT_EQ(LargestLayerNumber(rows.data(), static_cast<int>(rows.size()), "Layer #"), c.largest) << c.names[0];
  }
}

TEST(LayerTableTest, ColumnOfAPress) {
  const Columns c = ColumnsFor(96);
  struct Case {
    double inches;
    Column column;
  };
  // V spans (139.2, 177.6), G (168, 206.4), C (196.8, 235.2) pixels from the left edge.
  const Case cases[] = {{1.45, kNoColumn}, {1.46, kVisibleColumn}, {1.6, kVisibleColumn}, {1.8, kVisibleColumn},
                        {1.9, kGrayedColumn}, {2.2, kColorColumn}, {2.45, kColorColumn}, {2.46, kNoColumn}};
  for (const Case& k : cases) {
    EXPECT_EQ(ColumnAt(c, 1000 + static_cast<int>(k.inches * 96), 1000), k.column) << k.inches;
  }
  EXPECT_EQ(ColumnAt(c, 0, 1000), kNoColumn);
}

TEST(LayerTableTest, MoveShiftsTheRowsBetween) {
  std::vector<LayerRecord> rows = Named({"a", "b", "c", "d", "e"});
  MoveLayer(rows.data(), 5, 1, 3);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"a", "c", "d", "b", "e"}));
  MoveLayer(rows.data(), 5, 3, 0);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"b", "a", "c", "d", "e"}));
  MoveLayer(rows.data(), 5, 4, 9);  // a place the table does not have
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"b", "a", "c", "d", "e"}));
}

}  // namespace
}  // namespace strata

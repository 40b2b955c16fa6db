// The crossing searches written as plainly as they are described: every pair of segments (or
// cubics) in order, boxes tested pair by pair, each cubic flattened again for every pair, the
// swapping selection sort. The engines' searches must find exactly these crossings in exactly
// this order.
#pragma once

#include <vector>

#include "geom/records.h"

namespace dx::geom::reference {

std::vector<IntersectionEntry> PolygonCrossings(const std::vector<LongPt>& a,
                                                const std::vector<LongPt>& b, int16_t& error);
std::vector<IntersectionEntry> CurveCrossings(const std::vector<LongPt>& a,
                                              const std::vector<LongPt>& b, int16_t& error);

// The swapping selection sort by tA.
void SelectionSortByA(std::vector<IntersectionEntry>& e);

}  // namespace dx::geom::reference

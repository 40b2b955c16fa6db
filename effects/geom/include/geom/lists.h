// The growable lists the engines build in host handles, and the crossing-list helpers.
//
// Crossing list: point-list head (count at +4 in 8-byte units, two units per crossing), entries
// from +8. A new list has room for 16 units; an append that finds the count a non-zero multiple
// of 16 grows the handle by 16 units. Handle 0 means "no crossing".
// Parameter list: 32-bit count at +0, parameters from +4, grown 40 entries at a time.
// Every allocation or resize is checked; a failure leaves kErrorMemory in `error` and the call
// answers false (the list keeps what it had).
#pragma once

#include "geom/records.h"

namespace dx::geom {

// Number of 8-byte units (points, or crossing halves) in a point-list style handle.
int32_t UnitCount(Handle list);

Handle NewCrossingList(int16_t& error);
bool AppendCrossing(Handle& list, const IntersectionEntry& entry, int16_t& error);

Handle NewParameterList(int16_t& error);
bool AppendParameter(Handle& list, Fract t, int16_t& error);

Handle NewPointList(int16_t& error);
bool AppendPoint(Handle& list, const LongPt& p, int16_t& error);

// Appends the units of src to dst (dst is resized to hold exactly the sum).
bool AppendList(Handle& dst, Handle src, int16_t& error);

// Shifts dst's units up and copies src's in front; with dropLast src's last unit (equal to dst's
// first) is left out.
bool PrependList(Handle& dst, Handle src, bool dropLast, int16_t& error);

// Orders the crossings of a list by tA (signed), as a selection sort that swaps each later entry
// with a smaller tA into place. Lists it is used on hold the crossings of one segment of A.
void SortByA(Handle list);
void SortByA(IntersectionEntry* entries, int32_t count);

// 1 when two consecutive crossings share (tA, segA) or any two share (tB, segB).
uint8_t HasCoincidentCrossings(Handle list);

// Turns each tA that is followed by a crossing on the same segment of A into tA / next tA, so
// that cutting a segment at its last crossing first and then at the earlier ones within the
// shortened segment needs no further arithmetic. A following crossing at 0 leaves tA at 0.
void MakeParametersRelative(Handle list);

}  // namespace dx::geom

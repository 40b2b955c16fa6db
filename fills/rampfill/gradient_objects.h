// Gradient fill objects: which objects the tool fills (its own rule), the fill object of an
// object, setting one up at the head of the object's chain, the shape checksum, and refitting a
// fill to the object it now fills (after a copy, an attach, an import or a reshape).
#pragma once

#include <cstdint>
#include <optional>

#include "gradient_record.h"

namespace rampfill {

constexpr uint32_t kRegistrationOwner = FourCC("regP");

// The tool's rule: kinds 2, 3 and 18 never; a group when any member is (groups inside counted);
// a tool object unless it is a parallel-line object along a curve ('Paln' with flag bit 0), a
// registration mark ('regP'), its owner is not loaded or answers no outline; any other kind
// when the host's query 136 answers 0.
bool GradientFillable(int16_t object);

// The object's gradient fill object: itself when it is one, else the first along its chain; 0.
int16_t GradientFillOf(int16_t object);

// The record of a fill object (its first 126 bytes); none when its data are shorter.
std::optional<GradientRecord> FillRecord(int16_t fill);

// The shape checksum of an object (32 bits, wrapping).
int32_t ShapeChecksum(int16_t object);

// A new gradient fill object for `object` at the head of its chain: kind 52, bounds, fractions
// and pen size bytes of the object, pen and fill pattern 1, owner 'ObFl', +74 the object; its
// data not yet set. -1 when none could be made.
int16_t SetUpFillObject(int16_t object);

// `record` as the data of `fill`, its checksum that of the filled object; false (the fill
// object taken out of the chain and disposed) when the data could not be set.
bool WriteFillRecord(int16_t fill, int16_t object, GradientRecord record);

// Takes the gradient fill object of `object` out of its place in the chain and disposes of it.
void RemoveGradient(int16_t object);

// The fill object follows its filled object: removed when that is no longer fillable; else the
// checksum renewed and the points scaled by the change of size (an axis whose old size is 0
// keeps its coordinates), then the bounds and pen size bytes taken from the object.
void Refit(int16_t fill, int16_t object);

// The area of the object and its chain, invalidated in the drawing window.
void InvalidateObjectArea(int16_t object);

}  // namespace rampfill

// The colour model the colour, hatch and gradient modules share: the five colour systems the
// colour tools show, how a record's channels are loaded into a system's four channel values and
// stored back, relative edits of several colours, and the byte form of a record.
//
// Every conversion between systems goes through the host's colour services; nothing here does
// colour arithmetic of its own. The host's stubs must be pointed at the host first
// (dx::host::SetHostDispatch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/color.h"
#include "host/services.h"

namespace fills {

// Numbered as the entries of the colour-system pop-up.
enum class ColorSystem : int16_t { kCmy = 1, kCmyk = 2, kHsl = 3, kPantone = 4, kRgb = 5 };

constexpr uint16_t kColorDefinitionBits = COLOR_RGB | COLOR_CMYK | COLOR_PANTONE;

// The four channel values a dialog holds (signed 32-bit; the fourth is 0 in three-channel
// systems). In relative edits they are offsets instead.
struct Channels {
  int32_t c[4] = {0, 0, 0, 0};
};

// Where a store happens: the colour manager keeps each colour's spot bit (its check box sets it
// directly); the Color Info dialog takes the check box's state, and edits no PANTONE channels.
enum class StoreContext { kManager, kColorInfo };

// The system a record is shown in: RGB, else CMYK, else PANTONE, else `current` unchanged.
ColorSystem SystemForRecord(uint16_t flags, ColorSystem current);
// The system for several selected colours, from the OR of their flags.
ColorSystem SystemForSelection(uint16_t orFlags);

// 0..65535; below 0 gives 0, above 65535 gives 65535.
uint16_t ClampChannel(int64_t value);

bool IsThreeChannel(ColorSystem system);

// The channel values of `record` in `system` (through the host for CMY and HSL).
Channels LoadChannels(const ColorRecord& record, ColorSystem system);
bool IsSpot(const ColorRecord& record);
std::string ColorName(const ColorRecord& record);

// Rewrites the record's channels and definition flags from the channel values (each clamped to
// 0..65535). `spot` is the check box's state, read only in the Color Info context.
void StoreChannels(ColorRecord& record, ColorSystem system, const Channels& channels, StoreContext context,
                   bool spot = false);
// Sets the name and its length byte. A name longer than 29 characters keeps its first 29 and
// the call answers false.
bool SetColorName(ColorRecord& record, std::string_view name);

// A relative edit: the offsets added to `reference` put into `system`, each sum clamped, and the
// result stored into `out` as StoreChannels does (the spot bit and name of `reference` kept).
ColorRecord ApplyOffsets(const ColorRecord& reference, ColorSystem system, const Channels& offsets);

// The offsets of a relative edit carried over when the system changes (PANTONE counts as CMYK
// on both sides; nothing changes when the two are the same).
Channels ConvertOffsets(ColorSystem from, ColorSystem to, const Channels& offsets);

// The RGB triple replaced by the nearest colour the device shows, CMYK derived from it; the flags
// stay.
void SnapToDisplayable(ColorRecord& record, HostWinHandle dc);

// The 46-byte little-endian form (host colour entries, object data, files, the clipboard).
void WriteColorRecord(const ColorRecord& record, uint8_t out[sizeof(ColorRecord)]);
// False with `error` set when the bytes are short or the name length is past 29; `out` is then
// untouched.
bool ReadColorRecord(const uint8_t* bytes, size_t size, ColorRecord* out, std::string* error);

}  // namespace fills

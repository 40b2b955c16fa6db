// Hatches in host memory and in the settings store: the linked list the tool works on, its flat
// form, the three named lists and the fill records that carry the pieces. Every call goes
// through the host's services, so these run inside the module (or a test module).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hatch_records.h"
#include "host/procs.h"
#include "host/services.h"

namespace hatch {

// The in-memory hatch (a HatchList handle with one block per line).
HostHandle NewHatch();
void FreeHatch(HostHandle hatch);
// Appends a copy of `line` (names cleared); false when no block could be had.
bool AppendLine(HostHandle hatch, const HatchLine& line);
std::vector<HatchLine> LinesOf(HostHandle hatch);
HostHandle HatchOf(const std::vector<HatchLine>& lines);  // 0 when no head could be had

HostHandle Flatten(HostHandle hatch);  // 0 on memory failure; an empty hatch gives 0 bytes
HostHandle Unflatten(HostHandle flat); // 0 when no head could be had

// The store (signature 'HATC'). Numbers are item places, 1 first.
HostHandle StoreGet(uint32_t list, int16_t number);
HostHandle StoreGetByName(uint32_t list, const uint8_t* name);
int StorePut(HostHandle hatch, uint32_t list, int16_t number, const uint8_t* name);
int16_t StoreNumberOf(HostHandle hatch, uint32_t list);
// "No Hatch" may be neither replaced nor deleted. It is known by its stored number (1000, as the
// tool stores it) and, whatever number a store gave it, by its name: a store made elsewhere that
// numbered it otherwise must not let it be replaced, or every new object would come out hatched.
bool IsProtectedHatch(uint32_t list, const uint8_t* counted);
std::string StoreNameOf(uint32_t list, int16_t number);
void MakeDefault(HostHandle hatch, int16_t number, const uint8_t* name);
// Both lists hold their first item; with `hatch` the default hatch (the caller's to free),
// its name into `name` (a counted string of 256 bytes) and its number into `number`.
void EnsureLists(HostHandle* hatch, int16_t* number, uint8_t* name);
void BeginManager();
void CommitManager();

// The shape checksum of an object (its kind, bounds, params, flags and the words of its data).
uint16_t ShapeChecksum(int16_t object);

// The fill record for one line over `filled`, or 0 when none can be made. A record cut short at
// the piece limit is made (the object is hatched as far as the limit) and noted for LimitNotice.
HostHandle MakeFillRecord(const HatchGeometry& geometry, const DashRecord& dash, int16_t filled);

// Whether a record was cut short at the piece limit since the last call, which clears it.
bool TakePieceLimit();
// One call of the tool from the host (a message, a palette pick): when it ends, the outermost
// notice alive tells the user, once, that records were cut short at the piece limit while it ran
// (hatch_palette.cpp, beside the module's instance the alert's string comes from).
class LimitNotice {
 public:
  LimitNotice();
  ~LimitNotice();
  LimitNotice(const LimitNotice&) = delete;
  LimitNotice& operator=(const LimitNotice&) = delete;
};

// The hatch made of the object's hatch fill objects (0 lines when it has none); 0 without memory
// for any of it (never a hatch short of a line).
HostHandle CollectHatch(int16_t object);
// Replaces the object's hatch fill objects by one per line of `hatch`.
void ApplyHatch(int16_t object, HostHandle hatch);

// TM_DUPLICATED, after the reference names the copy: when the copy's shape differs from the one
// the pieces were made for, the pieces are made again and the bounds grown by the larger pen size.
void RegenerateAfterCopy(int16_t fill, int16_t filled);
// TM_CONVERT: a group of plain lines, one per piece (a dashed line: one group per segment holding
// its drawn pieces, each a solid line); -1 when no group could be made.
int16_t ConvertHatchFill(int16_t fill);

// TM_DRAW_FILL of a hatch fill object through `procs`: the dash in force once, then each piece,
// dashed pieces oriented downward with their phase.
void DrawHatchFill(HostProc* procs, int16_t fill);
// The dash (count clamped) set once, then each piece, dashed pieces oriented downward with their
// phase along the family: how a hatch line is drawn wherever it is drawn.
void DrawPieces(HostProc* procs, const HatchGeometry& geometry, DashRecord dash, const std::vector<HatchSegment>& pieces);
// TM_SWAP_BYTES: the record's head by the host's template, then the segments the block holds.
void SwapHatchFill(int16_t fill);

}  // namespace hatch

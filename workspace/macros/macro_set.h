// Macro set files (*.mcr): the set's serialized masters framed with their lengths, the names, a
// version word, the document's element records and a trailer. The module runs the dialogs and
// the questions; the bytes of a file are written and read here.
#pragma once

#include <cstdint>

#include "host/services.h"

struct HostElementList;

namespace macros {

constexpr uint16_t kSetVersion = 105;
constexpr int32_t kSetTrailer = 11164;
constexpr int32_t kNamesBlock = 640;
constexpr int32_t kElementRecord = 132;

// Writes the set to an open file and closes it: block A (`a`), block B (the handle in HV_274),
// the names of `doc`, the element list of HV_302. 0 written, -1 when a write or the close failed.
int32_t WriteMacroSetToFile(int16_t file, HostHandle a, uint8_t* doc);

// Reads an open file and closes it. Gives block A (the caller frees it), with block B in HV_274,
// the names block (640 bytes and the further names) through `names`, and through `pending` a
// new element list of the file's records (nullptr when the file has none or it cannot be made).
// 0 on any failure, with names 0, no pending list and nothing left allocated.
HostHandle ReadMacroSetFile(int16_t file, HostHandle* names, HostElementList** pending);

// Name `i` of a names block as it was read: 20 bytes ending at byte 19 at the latest; empty for
// a master the block carries no name for.
void NameFromBlock(HostHandle names, int i, char* out);

}  // namespace macros

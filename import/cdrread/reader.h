// The CDR reader: recognises a RIFF "CDR " file of version 300, walks its chunk tree into the
// token buffer (qxmfw/tokenbuffer.h) and, when the whole file was read, replays the buffer into
// the caller's sink (reader.cpp, drawing.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxm/qxm.h"
#include "qxm/tokens.h"

namespace cdr {

// The 22 bytes a CDR file of version 300 starts with, its RIFF size cleared.
extern const uint8_t kFileHead[22];

// QXM_OK when the file starts with kFileHead (bytes 4 to 7 passed over), QXM_ERR_WRONG_FORMAT
// otherwise, or the MEMVAULT code of a read that failed.
uint16_t IsCdrFile(QxmFileSpec* fileRecord);

// Reads the file and replays its tokens into the sink. Answers the error count (0 after a
// clean import, 1 after an error, which posts nothing), the first non-zero answer of the sink
// (which stops the replay), or QXM_ERR_NO_MEMORY when the import's context cannot be made.
// `client` may be null (no progress reports).
uint16_t ImportTokens(QxmFileSpec* fileRecord, const QxmTokenSink& sink, const QxmClientBlock* client);

// The colour of a 6-byte CDR colour record (byte model; 1: C, M, Y, K percent; 0: word palette
// index, byte tint percent). An index past the palette is taken as 3 and written back.
QxmColor Color(uint8_t* record);

// cdrFindArrow over an arrow table of `count` 8-byte entries {dword id, dword where}: the
// arrow's 1-based index, 0 for the id 0 or one not in the table.
unsigned FindArrow(const uint8_t* table, size_t count, uint32_t id);

// Layers named since the library was loaded ("Layer 1" is the first).
unsigned LayersWritten();

}  // namespace cdr

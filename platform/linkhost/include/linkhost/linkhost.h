// LINKHOST, the host's OLE-support library, as the modules use it: ordinal 48 renders the whole
// drawing into a metafile file.
#pragma once

#include <cstdint>

#if defined(DX_LINKHOST_BUILD)
#define DX_LINKHOST_API extern "C" __attribute__((visibility("default")))
#define DX_LINKHOST_API_CPP __attribute__((visibility("default")))
#else
#define DX_LINKHOST_API extern "C"
#define DX_LINKHOST_API_CPP
#endif

// The 8 bytes the caller passes by value ahead of the other arguments (zeros).
struct LinkRenderOptions {
  uint8_t bytes[8];
};

// Renders the drawing through the host's pipeline in document units (one unit a point, 72 to
// the inch), whatever the view, into a metafile and writes it to `path`: the 18-byte metafile
// header at 0, bytes 18 to 39 zero (room for a placeable header in front), the records from 40.
// Nonzero when the file was written; 0 without a running host, a path, or when the metafile or
// the file could not be made (the file is then not left at the path).
DX_LINKHOST_API int16_t RenderDrawingToMetafile(LinkRenderOptions options, int16_t zero, const char* path);

// The offset of the records in the file RenderDrawingToMetafile writes.
constexpr int kLinkRecordsAt = 40;

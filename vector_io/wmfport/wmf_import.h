// wmfport's reading side: Windows metafiles (a disk file with or without its 22-byte placeable
// header, a metafile picture from the clipboard, metafile bits in memory) replayed record by
// record into the host's object builder, with a state that imitates a device context: the
// created pens, brushes and fonts, the pen position, the builder's scale and origin.
#pragma once

#include <cstdint>

#include "host/geometry.h"
#include "windows.h"

namespace wmf {

// The placeable header's key, as the first 4 bytes of a file read it.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int kPlaceableSize = 22;
constexpr int kHeaderSize = 18;

// Record functions the interpreter handles.
enum Function : uint16_t {
  kCreatePalette = 0x00F7,
  kSetRop2 = 0x0104,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B23,
  kStretchDib = 0x0F43,
};

// The builder's scale (both axes) and the font-height divisor for a placeable header's units
// per inch.
struct UnitsScale {
  Fixed scale;
  int16_t divisor;
};
UnitsScale ScaleForUnits(int16_t unitsPerInch);

// Where the tool's dialogs and strings come from (LibMain's instance).
void SetInstance(HINSTANCE instance);

// TM_IMPORT: the open file's metafile into one selected group; the reply (IO_DONE, IO_FAILED,
// IO_STOPPED, IO_NOT_STARTED).
int16_t ImportMetafileFile(int16_t fileHandle);

// TM_CONVERT: metafile bits in memory (a pointer into a global block, which bounds them) made
// into objects without a group. Always 1.
int16_t ConvertMetafileBits(const uint8_t* bits);

// TM_PASTE_METAFILE(_SELECT): a METAFILEPICT global handle; the group's object number, or 0.
int16_t PasteMetafilePict(uint32_t handle, bool select);

// The progress dialog's procedure and the enumeration callback (exported by the tool).
BOOL ThermProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
int EnumRecord(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);

}  // namespace wmf

// Export by drawing interception, the exporter's side: the tool swaps its own procedures into
// the host's drawing-procedure tables, has the host draw the document (or the selection, or one
// object), and writes its format from the calls it receives.
//
// One capture runs at a time, inside the exporter's TM_EXPORT; its tables, port and output
// table live in this module's globals for that time, because the host calls the procedures
// with no context.
#pragma once

#include <cstdint>
#include <string>

#include "host/port.h"
#include "host/procs.h"

namespace filetool {

struct CaptureState {
  void* document = nullptr;        // HV_DOCUMENT
  HostProc* tableBefore = nullptr; // HV_DRAW_PROCS before the capture
  PortRecord* port = nullptr;      // HV_PORT
  HostProc* output = nullptr;      // HV_OUTPUT_PROCS
  HostProc savedExportHook = nullptr;
  HostProc* procs = nullptr;         // the capture's DrawProcTable
  HostProc* defaultProcs = nullptr;  // its slot 0: the host's normal behaviour
  HostProc* objects = nullptr;       // the capture's RenderProcTable
  ObjectProc previousText = nullptr;   // slot 1 of the object table in force before
  ObjectProc previousGroup = nullptr;  // slot 14 of the capture's object table as it came
  int16_t rasterOpBefore = kRasterOpCopy;  // the port's raster operation before the capture
  bool active = false;
};

// The capture of the running export.
CaptureState& Capture();

// Reads the document, the table in force, the port and the output table, puts a do-nothing
// export hook into output slot 16, opens the output stream on `fileHandle`, and takes both
// capture tables; the exporter then writes its procedures into them. The port draws in copy
// mode for the capture, as the window's repaint does (a gesture's feedback leaves it
// exclusive-or); EndCapture puts the raster operation back.
void BeginCapture(int16_t fileHandle);
// Restores the object table, then the primitive table and the port's raster operation, ends the
// output stream, puts the export hook back and has the drawing window repainted.
void EndCapture();

// Appends bytes to the output stream (OutputProcTable slot 9). False when the stream refused
// them; the host also remembers that the output is incomplete.
bool Write(const char* bytes, int32_t length);
bool Write(const std::string& text);

// The flags a rectangle or arc is drawn with: 0 when its bounds, grown by half the port's pen
// width and height, cover no pixel of the window.
int16_t EmptyTestedFlags(int16_t flags, const LongRect& rect);

// The group procedure (RenderProcTable slot 14): the members as the host's own group procedure
// draws them (each with its pen size, draw mode and attachment chain; a compound as its compound
// path), through the tables in force. The mode argument is ignored.
void DrawGroupObject(int16_t mode, int16_t group);

// A text object as outlines (RenderProcTable slot 1 of an exporter that plots outlines): the
// text-to-curves tool makes a curve object of it, which is drawn through the exporter's
// procedures and disposed again. Without that tool, or when it cannot convert, nothing is drawn.
void DrawTextAsOutlines(int16_t object, int16_t mode);

}  // namespace filetool

// The host's print path (services_print.cpp) and its PostScript driver (print_postscript.cpp):
// the printer set up, the job running and what the driver knows of the PostScript graphics state.
// Private to the library; docs/host.md, "Printing".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/color.h"
#include "host/geometry.h"
#include "host/print.h"
#include "host/procs.h"
#include "state.h"

namespace hostapp {

struct HostObject;

// The printer the host's print set-up names: none, a PostScript printer whose job goes into a
// file, or a raster printer whose pages become PNG files. The page is in points (72 a inch),
// which are the document's units.
struct PrinterSetup {
  enum Kind { kNone, kPostScript, kRaster } kind = kNone;
  std::string output;
  int width = 612;   // US Letter
  int height = 792;
};

struct PrintState {
  PrinterSetup printer;

  // The job of the print dialog (its number goes to the tool's print procedure and comes back
  // in HostPrintPages); 0 when none is open.
  uint16_t job = 0;
  uint16_t nextJob = 1;
  uint16_t jobDc = 0;
  std::string title;                 // the document's name, for %%Title and the label
  std::vector<std::string> rasterPages;  // the PNG files of the last raster job, in order
  int16_t printKind = 1;             // DrawProcTable slot 25: the kind of the output being made
  bool pass = false;                 // between HostCall893 and HostCall892

  // The PostScript driver: on between HostBeginPostScriptOutput and HostEndPostScriptOutput.
  struct PostScript {
    bool on = false;
    std::string buffer;  // written through OutputProcTable slot 9 at each flush
    // The graphics state the job has been given (empty: not known, set before the next paint).
    std::string color;
    std::string lineWidth;
    std::string dash;
    std::string font;
    bool overprint = false;
    bool overprintKnown = false;
    // The object being drawn: its colour records and whether it overprints.
    bool objectOverprint = false;
    bool strokeAgain = false;  // HostSetState659: a second stroke of one object
    LongPt pen{};              // the pen position (DrawMoveTo, runs)
    std::string clip;          // the figures drawn with verb 128 since the last ClipToPath
    int saves = 0;             // SaveClip's gsave levels not yet restored
    // The pattern of DrawProcTable slot 2 the figures that follow are painted in (a set bit the
    // fore colour, a clear one the back colour), with its colours as whole records.
    bool patternOn = false;
    uint8_t patternRows[8] = {};
    ColorRecord patternFore{};
    ColorRecord patternBack{};
  } ps;
};

PrintState& ThePrintState(Host::State& s);

namespace print {

// The driver's output: Emit appends, Flush hands what is kept to OutputProcTable slot 9.
void Emit(Host::State& s, const std::string& text);
int16_t Flush(Host::State& s);  // slot 9's answer: 0, or nonzero when the stream refused the text
// A number as PostScript text: up to five decimals, without trailing zeros ("12", "0.25").
std::string Number(double v);
std::string FixedNumber(Fixed v);
// A PostScript string literal of the bytes: ( ) and \ escaped, bytes outside 32..126 in octal.
std::string StringLiteral(const char* text, size_t length);
// The DSC header (docs/host.md): bounds in PostScript points; pages 0 or less makes it an EPS
// header of -pages %%Page comments.
void WriteHeader(Host::State& s, int left, int top, int right, int bottom, const std::string& title,
                 const std::string& date, int pages);
// "dxdict", "dxinit", "dxterm"; false for another name.
bool WriteResource(Host::State& s, const std::string& name);
// The graphics state is forgotten (HostOutputReset): each is set again before the next paint.
void ForgetState(Host::State& s);

// Puts the PostScript primitives in force over the table in force (a capture, as
// HostGetDrawProcs makes one), and takes them out again.
void BeginPostScript(Host::State& s);
void EndPostScript(Host::State& s);
bool PostScriptOn(Host::State& s);

// render.cpp, for each object the walk draws while the driver is on: the port's colours become
// the object's own colour records (inks, spot names) and its overprint flag is noted.
void NoteObject(Host::State& s, const HostObject& o, ColorRecord* line, ColorRecord* fill);

// DrawProcTable slot 25 of the host's table (the kind of the output being made).
void FillPrintSlots(HostProc* table);
// HostPrintPages: the pages of job `job` (0: an EPS page set into the output stream a tool began).
int16_t PrintPages(Host::State& s, uint16_t job, int16_t first, int16_t count, PrintPageProc proc);

// The file name and date label at the area's top-left (HostCall906).
void WriteLabel(Host::State& s, const LongRect& area);
// The date the header carries: month/day/year of the host's DOS clock.
std::string DateText(Host::State& s);

}  // namespace print
}  // namespace hostapp

// What the separations tool adds to the PostScript the host writes while a pass runs: the DSC
// colour comments, the procedure sets and their setup, each plate's setup, crop marks and the
// plate's end, and the whole of a DCS plate file (WriteEpsPlate), which fixes the order of
// everything a plate holds.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sep_job.h"
#include "sep_procsets.h"

namespace sep {

// ---- primitives --------------------------------------------------------------------------------

void Raw(const std::string& text) { HostWriteOutput(text.data(), static_cast<int32_t>(text.size())); }

void Line(const std::string& text) { Raw(text + "\r\n"); }

namespace {

// The first byte holds the length, so the text runs to at most 255 bytes and needs no terminator.
// The callers' 256-byte buffers hold the longest case.
std::string Counted(const uint8_t* text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

}  // namespace

void IntOperand(int32_t value) {
  uint8_t text[256] = {};
  // Values must lie within -32768 to 32767; beyond that they wrap, so 40000 would be written as
  // -25536.
  HostLongToText(static_cast<int16_t>(value), text);  // 16-bit, sign-extended
  Raw(Counted(text) + " ");
}

void FixedOperand(Fixed value) {
  uint8_t text[256] = {};
  HostFormatNumber(value, text);
  Raw(Counted(text) + " ");
}

// T and F are not PostScript operators, so the procedure sets must be in force before this output
// is run.
void BoolOperand(bool value) { Raw(value ? "T " : "F "); }

void NameString(const std::string& name) {
  HostWritePostScriptText(name.data(), static_cast<int16_t>(std::min<size_t>(name.size(), 255)));
}

// ---- the comments, the procedure sets, the setup -----------------------------------------------

namespace {

bool IsProcessName(const std::string& name) {
  for (const char* p : kProcessPlates)
    if (name == p) return true;
  return false;
}

}  // namespace

// DSC allows one keyword per list: the first match carries it and later ones continue with "%%+".
// With no plate list nothing is written, not even the DCS plate lines.
void EmitColorComments(int16_t flag) {
  if (flag == 0) return;
  const std::optional<std::vector<std::string>> plates = JobPlates();
  if (!plates) return;
  bool first = true;
  for (const std::string& p : *plates) {
    if (!IsProcessName(p)) continue;
    Raw(first ? "%%DocumentProcessColors:" : "%%+ ");
    first = false;
    Line(p);
  }
  // Reset so that the custom list starts with its own keyword even after process colours were
  // listed.
  first = true;
  for (const std::string& p : *plates) {
    if (IsProcessName(p) || p == kCompositePlate) continue;
    Raw(first ? "%%DocumentCustomColors:" : "%%+ ");
    first = false;
    Raw("(" + DscText(p) + ")\r\n");
  }
  const Job& job = TheJob();
  // Only the composite file of a DCS set points at the four plate files, each named by the shared
  // base plus a letter, such as base.C for cyan.
  if (job.dcs && job.plateKind == kPlateComposite) {
    Line("%%ColorPlates:CMYK");
    static const char* const kPlateLines[4] = {"%%CyanPlate:", "%%MagentaPlate:", "%%YellowPlate:", "%%BlackPlate:"};
    static const char* const kSuffixes[4] = {".C\r\n", ".M\r\n", ".Y\r\n", ".K\r\n"};
    for (int i = 0; i < 4; ++i) Raw(std::string(kPlateLines[i]) + DscText(job.dcsBase) + kSuffixes[i]);
  }
}

void EmitProcsets(int16_t flag) {
  if (flag == 0) return;
  WriteProcedureSets(Instance(), TheJob().outputProcs);
  // The dictionaries named here must already be defined, so this follows WriteProcedureSets.
  // EmitTerminate closes the two in reverse order.
  Line("Quorla_Separations /initialize get exec");
  Line("Quorla_SeparationSetup /initialize get exec");
}

void EmitTerminate(int16_t flag) {
  if (flag == 0) return;
  Line("Quorla_SeparationSetup /terminate get exec");
  Line("Quorla_Separations /terminate get exec");
}

// Operands are pushed before the procedure name that consumes them, so the order of the seven
// booleans is part of the SepSetup interface and must change on both sides together.
void EmitSepSetup() {
  const std::optional<SeparationSettings> s = JobSettings();
  if (!s) return;
  const uint32_t options = s->options, overprint = s->overprint;
  BoolOperand(options & kCropMarks);
  BoolOperand(options & kSeparationNames);
  for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u}) BoolOperand(overprint & bit);
  BoolOperand(options & kGrayOutput);
  Line("SepSetup");
  FixedOperand(s->trapWidth);
  Line("tp");
}

namespace {

struct PlateRow {
  const char* procedure;  // the plate's setup procedure
  const char* optionsLine;
};
// Indexed by plate kind minus one, so the rows must keep the order of the plate constants.
constexpr PlateRow kPlateRows[6] = {{" processcyan", "12 100 9"},    {" processmagenta", "12 200 9"},
                                    {" processyellow", "12 300 9"},  {" processblack", "12 400 9"},
                                    {" customcolor", "12 500 9"},    {" composite", "12 100 9"}};

}  // namespace

void EmitPlateSetup(const LongRect* area, int16_t b, int16_t c) {
  const Job& job = TheJob();
  const int16_t kind = job.plateKind;
  // This range check keeps every later kind - 1 index inside its table.
  if (kind < kPlateCyan || kind > kPlateComposite) return;
  if (job.dcs) {
    static const char* const kColorNums[4] = {" /colorname exch def /_colornum 3 def end",
                                              " /colorname exch def /_colornum 2 def end",
                                              " /colorname exch def /_colornum 1 def end",
                                              " /colorname exch def /_colornum 0 def end"};
    // The name string must be on the stack when "exch def" stores it as colorname. Here it is
    // pushed after "begin" and for the composite before it; both work, because "begin" pops only
    // the dictionary.
    if (kind <= kPlateBlack) {
      Line("Quorla_SeparationSetup begin");
      NameString(job.plateName);
      Line(kColorNums[kind - 1]);
    } else if (kind == kPlateComposite) {
      NameString(job.plateName);
      Line("Quorla_SeparationSetup begin");
      Line(" /colorname exch def /_colornum 4 def end");
    }
    return;
  }
  const std::optional<SeparationSettings> s = JobSettings();
  if (!s) return;
  const PlateRow& row = kPlateRows[kind - 1];
  // Frequency, angle and spot procedure go out only for single-ink plates. The fifth angle serves
  // the spot plate, which uses CurrentProc instead of a procedure from the job.
  if (kind <= kPlateSpot) {
    IntOperand(s->frequency);
    Fixed angles[5];
    std::memcpy(angles, s->screenAngle, sizeof angles);
    FixedOperand(angles[kind - 1]);
    Raw((kind <= kPlateBlack ? job.screenProcs[kind - 1] : std::string("CurrentProc")) + " ");
  }
  NameString(job.plateName);
  Line(row.procedure);
  Line(row.optionsLine);
  Line("dooptions");
  const std::optional<PageSetupRecord> page = JobPage();
  const uint16_t labels = page ? page->labelFlags : 0;
  // The label is drawn here only if the page record does not already ask for it; a missing record
  // counts as not asking.
  if ((s->options & kFileNameAndDate) && !(labels & kLabelFileNameAndDate) && area) {
    HostCall906(area, b, c);
  }
  int16_t corrections[4];
  std::memcpy(corrections, s->correction, sizeof corrections);
  const int16_t d = kind <= kPlateBlack ? corrections[kind - 1] : 0;
  // The correction is in percent and is subtracted from the gray level, then clamped to 0 to 1.
  // With 10, gray 0.5 becomes 0.4 and 0.05 becomes 0, while exactly 1 stays untouched so bare
  // paper gains no ink. The result then passes through the transfer function that was current,
  // captured in the array.
  if (d != 0) {
    Raw("[{dup 1 ne{");
    FixedOperand(HostFixedRatio(d, 100));
    Line("sub dup 0 lt{pop 0}if dup 1 gt{pop 1}if}if} /exec load currenttransfer /exec load] cvx settransfer");
  }
}

std::string EndProcedureLine(int16_t kind) {
  static const char* const kEnds[6] = {"endprocesscyan",  "endprocessmagenta", "endprocessyellow",
                                       "endprocessblack", "endcustomcolor",    "endcomposite"};
  // An unknown kind gives an empty string, which callers test so that no blank line is written.
  return kind >= 1 && kind <= 6 ? kEnds[kind - 1] : "";
}

// ---- the page ----------------------------------------------------------------------------------

void PrintAllProc(LongRect* area, int16_t, int16_t, int32_t*) {
  const Job& job = TheJob();
  const bool postScript = PostScriptPrinter() || job.exportInProgress || job.dcs;
  const std::optional<SeparationSettings> s = JobSettings();
  if (postScript && s && (s->options & kCropMarks)) {
    for (int16_t v : job.bounds) IntOperand(v);
    Line("Crops");
  }
  // The replacement must be in place only while the document draws; RemoveImageProc puts the
  // host's procedure back.
  InstallImageProc();
  HostDrawDocument(area, 1);
  RemoveImageProc();
  if (postScript) {
    const std::string end = EndProcedureLine(TheJob().plateKind);
    if (!end.empty()) Line(end);
  }
}

void WriteEpsPlate(const std::string& path) {
  const Job& job = TheJob();
  uint16_t date = 0, time = 0;
  HostGetDosDateTime(&date, &time);
  char dateText[32];
  // The packed DOS date keeps the day in the low five bits, the month in the next four and years
  // since 1980 above them, so a year field of 20 prints as 2000.
  std::snprintf(dateText, sizeof dateText, "%d/%d/%d", (date >> 5) & 0xF, date & 0x1F, 1980 + (date >> 9));
  // Whole units become 16.16 fixed point, and each index pair is swapped to suit the field order
  // of LongRect.
  const LongRect bounds{static_cast<Fixed>(job.bounds[1] * 65536), static_cast<Fixed>(job.bounds[0] * 65536),
                        static_cast<Fixed>(job.bounds[3] * 65536), static_cast<Fixed>(job.bounds[2] * 65536)};
  const std::string title = TitleOf(path);
  const HostWinHandle dc = HostCreatePrinterDC(0, 1);
  const bool inDc = dc && HostTestDC650(dc) != 0;
  if (inDc) HostBeginDrawInDC(dc, 1, 0);
  HostWritePostScriptHeader(job.bounds[0], job.bounds[1], job.bounds[2], job.bounds[3], title.c_str(), 0, dateText, 0, 0,
                            0, 0, 0, 0);
  HostWriteDscComment("BeginProlog", 11);
  EmitProcsets(1);
  HostWritePostScriptResource("dxdict");
  HostWriteDscComment("EndProlog", 9);
  HostOutputReset(0, 0);
  EmitSepSetup();
  HostWritePostScriptResource("dxinit");
  HostCall938();
  Raw("1 id\r\n");
  Raw("1 fd\r\n");
  // The save comes after the procedure sets are loaded, so the restore below discards the page's
  // changes but leaves the sets available to EmitTerminate.
  Line("userdict /draxelsave save put");
  Line("%%EndSetup");
  HostCall994();
  Line("%%BeginPageSetup");
  EmitPlateSetup(&bounds, 0, 0);
  Line("%%EndPageSetup");
  // Flips the vertical axis while keeping the box in place: with bounds 100 and 500, y = 100 maps
  // to 500 and 500 to 100.
  Raw("0 " + std::to_string(job.bounds[1] + job.bounds[3]) + " translate 1 -1 scale\r");
  HostDrawDocument(&bounds, 1);
  const std::string end = EndProcedureLine(job.plateKind);
  if (!end.empty()) Line(end);
  Raw("userdict /draxelsave get restore\r\n");
  HostWritePostScriptResource("dxterm");
  EmitTerminate(1);
  Raw("showpage\r\n");
  HostWriteDscComment("Trailer", 7);
  if (job.outputProcs) OutputProc<OP_EPS>(job.outputProcs)();
  if (inDc) HostEndDrawInDC(1);
  // The DC is deleted whenever it was created, even if the test failed and drawing in it never
  // began.
  if (dc) DeleteDC(static_cast<HDC>(dc));
}

}  // namespace sep

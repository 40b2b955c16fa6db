// The host's print path: the print dialog with a tool's hook, the page loop with TM_PRINT_HOOK,
// the printers the print set-up names, the PostScript driver's services, and the host's own
// Print (the script's `printer` and `print`, `dxhost print`). docs/host.md, "Printing".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/printer.h"
#include "hostapp/print.h"
#include "pipeline.h"
#include "print_job.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {

using S = Host::State;

namespace {

constexpr int kPrintDialog = 1538;

// The state of the running host (one runs at a time; its pipeline knows it).
S* StateOfRunning(Host&) {
  Pipeline* p = ThePipeline();
  return p ? p->s : nullptr;
}

LongRect PageArea(const PrinterSetup& p) {
  return LongRect{0, 0, static_cast<Fixed>(p.height) << 16, static_cast<Fixed>(p.width) << 16};
}

// TM_PRINT_HOOK to the tool whose signature HV_316 holds; none when it is 0 or not loaded.
void SendHook(S& s, int32_t subCode, int16_t word4, int32_t long8, int16_t w12 = 0, int16_t w14 = 0,
              const void* pointer = nullptr) {
  bool known = false;
  const auto signature = static_cast<uint32_t>(ReadValue(s, HV_316, &known));
  if (!signature) return;
  const int tool = s.self->FindTool(signature);
  if (tool < 0) return;
  print::Flush(s);
  PrintHookRecord record{};
  record.subCode = subCode;
  record.word4 = word4;
  record.long8 = long8;
  record.word12 = w12;
  record.word14 = w14;
  record.pointer = pointer;
  s.self->SendMessage(tool, TM_PRINT_HOOK, reinterpret_cast<intptr_t>(&record));
  print::Flush(s);
}

// The ink the drawing covers in PostScript points (y up from the page's bottom, `height` the
// page): every shown object's bounds, grown by half its pen when it has one. HV_326, when set,
// is the area instead.
void JobBounds(S& s, int height, int box[4]) {
  LongRect fixedArea{};
  const uint8_t* v = nullptr;
  {
    auto it = s.values.find(HV_326);
    if (it != s.values.end() && it->second.size() >= sizeof(LongRect)) v = it->second.data();
  }
  bool any = false;
  double l = 0, t = 0, r = 0, b = 0;
  if (v) {
    std::memcpy(&fixedArea, v, sizeof fixedArea);
    if (fixedArea.right > fixedArea.left && fixedArea.bottom > fixedArea.top) {
      l = fixedArea.left / 65536.0, t = fixedArea.top / 65536.0, r = fixedArea.right / 65536.0, b = fixedArea.bottom / 65536.0;
      any = true;
    }
  }
  for (int layer = 0; !v && layer < LayerCount(s); ++layer) {
    const auto* entry = reinterpret_cast<const LayerRecord*>(LayerEntryBytes(s, layer));
    if (!entry || !entry->visible) continue;
    for (int16_t n : ReadLayerList(s, layer)) {
      const HostObject* o = FindObject(s, n);
      if (!o) continue;
      const LongRect g = GetBounds(s, n);
      const ObjectHeader& h = *o->header;
      double pen = h.penPattern ? std::max(h.penWidth + h.penWidthFraction / 256.0, h.penHeight + h.penHeightFraction / 256.0) / 2 : 0;
      const double gl = g.left / 65536.0 - pen, gt = g.top / 65536.0 - pen, gr = g.right / 65536.0 + pen, gb = g.bottom / 65536.0 + pen;
      if (!any) {
        l = gl, t = gt, r = gr, b = gb;
        any = true;
      } else {
        l = std::min(l, gl), t = std::min(t, gt), r = std::max(r, gr), b = std::max(b, gb);
      }
    }
  }
  if (!any) l = t = r = b = 0;
  box[0] = static_cast<int>(std::floor(l));
  box[1] = static_cast<int>(std::floor(height - b));
  box[2] = static_cast<int>(std::ceil(r));
  box[3] = static_cast<int>(std::ceil(height - t));
}

void Line(S& s, const std::string& text) { print::Emit(s, text + "\r\n"); }

// The PostScript job of `count` pages, in the order the separation writers follow: colour
// comments in the header, the prolog with the procedure sets and "dxdict", the setup with the
// tool's setup and "dxinit", per page the page hooks (6, then 3) in the page setup, the page,
// then the terminate hook and the trailer. `ownFile`: the job is the printer's whole file (it
// ends with %%EOF); else an EPS page set into the stream a tool opened (the tool ends it).
int16_t PostScriptPages(S& s, int16_t first, int16_t count, PrintPageProc proc, bool ownFile) {
  PrintState& job = ThePrintState(s);
  const LongRect area = PageArea(job.printer);
  const int height = job.printer.height;
  print::BeginPostScript(s);
  int box[4];
  JobBounds(s, height, box);
  // An EPS page set into a file a tool made is titled by that file's name (a separation plate).
  std::string title = job.title;
  if (!ownFile) {
    Pipeline* p = ThePipeline();
    const std::string file = p && p->outputFile > 0 ? dxwin::FilePath(static_cast<HFILE>(p->outputFile)) : "";
    if (!file.empty()) title = file.substr(file.find_last_of('/') + 1);
  }
  print::WriteHeader(s, box[0], box[1], box[2], box[3], title, print::DateText(s), ownFile ? count : -count);
  SendHook(s, PRINT_HOOK_COLOR_COMMENTS, 1, 0);
  Line(s, "%%EndComments");
  Line(s, "%%BeginProlog");
  SendHook(s, PRINT_HOOK_PROCSETS, 1, 0);
  print::WriteResource(s, "dxdict");
  Line(s, "%%EndProlog");
  Line(s, "%%BeginSetup");
  if (ownFile) {  // the printer's page; an EPS page set leaves the page to whoever places it
    Line(s, "%%BeginFeature: *PageSize");
    Line(s, "<< /PageSize [" + std::to_string(job.printer.width) + " " + std::to_string(height) + "] >> setpagedevice");
    Line(s, "%%EndFeature");
  }
  print::ForgetState(s);
  SendHook(s, PRINT_HOOK_SETUP, 1, 0);
  print::WriteResource(s, "dxinit");
  Line(s, "1 id");
  Line(s, "1 fd");
  Line(s, "%%EndSetup");
  int16_t result = 0;
  for (int16_t i = 0; i < count; ++i) {
    const int16_t page = static_cast<int16_t>(first + i);
    Line(s, "%%Page: " + std::to_string(i + 1) + " " + std::to_string(i + 1));
    Line(s, "%%BeginPageSetup");
    Line(s, "userdict /draxelsave save put");
    SendHook(s, PRINT_HOOK_SELECT_PLATE, page, count);
    LongRect pageArea = area;
    SendHook(s, PRINT_HOOK_PLATE_SETUP, 0, 0, 0, 0, &pageArea);
    Line(s, "%%EndPageSetup");
    Line(s, "0 " + print::FixedNumber(area.top + area.bottom) + " translate 1 -1 scale");
    print::ForgetState(s);
    int32_t stop = 0;
    print::Flush(s);
    proc(&pageArea, page, count, &stop);
    print::Flush(s);
    Line(s, "userdict /draxelsave get restore");
    Line(s, "showpage");
    print::ForgetState(s);
    if (stop) {
      result = 1;
      break;
    }
    if (i + 1 < count && s.self->Call(HostCheckAbort.kNumber, {}) != 0) {
      result = 1;
      break;
    }
  }
  print::WriteResource(s, "dxterm");
  SendHook(s, PRINT_HOOK_TERMINATE, 1, 0);
  Line(s, "%%Trailer");
  if (ownFile) Line(s, "%%EOF");
  print::EndPostScript(s);
  return result;
}

// Pages into the raster printer's DC: each page white, drawn at one pixel a point.
int16_t RasterPages(S& s, int16_t first, int16_t count, PrintPageProc proc) {
  PrintState& job = ThePrintState(s);
  const LongRect area = PageArea(job.printer);
  int16_t result = 0;
  for (int16_t i = 0; i < count; ++i) {
    const int16_t page = static_cast<int16_t>(first + i);
    if (StartPage(job.jobDc) <= 0) return -1;
    SendHook(s, PRINT_HOOK_SELECT_PLATE, page, count);
    LongRect pageArea = area;
    int32_t stop = 0;
    proc(&pageArea, page, count, &stop);
    if (EndPage(job.jobDc) <= 0) return -1;
    if (stop) return 1;
    if (i + 1 < count && s.self->Call(HostCheckAbort.kNumber, {}) != 0) return 1;
  }
  return result;
}

// ---- the job of the print dialog

// The job's PostScript goes into memory through OutputProcTable slot 9 and becomes the
// printer's file when the job ends, so a job that fails half-way leaves the old file.
std::string* g_jobBytes = nullptr;

int16_t JobWriteOutput(const char* bytes, int32_t length) {
  if (!g_jobBytes || length < 0 || (length > 0 && !bytes)) return -1;
  g_jobBytes->append(bytes, static_cast<size_t>(length));
  return 0;
}

struct OpenJob {
  S& s;
  std::string bytes;
  HostProc savedWrite = nullptr;
  bool ok = false;
  std::string error;

  explicit OpenJob(S& state) : s(state) {
    PrintState& job = ThePrintState(s);
    const PrinterSetup& printer = job.printer;
    const dxwin::PrinterKind kind =
        printer.kind == PrinterSetup::kPostScript ? dxwin::PrinterKind::PostScript : dxwin::PrinterKind::Raster;
    job.jobDc = dxwin::CreatePrinterDc(kind, printer.output, printer.width, printer.height);
    if (!job.jobDc) {
      error = "cannot make the printer's page";
      return;
    }
    DOCINFO info{sizeof(DOCINFO), job.title.c_str(), printer.output.c_str()};
    StartDoc(job.jobDc, &info);
    job.job = job.nextJob++;
    if (job.nextJob == 0) job.nextJob = 1;
    job.rasterPages.clear();
    s.self->Call(HostBeginDrawInDC.kNumber, {job.jobDc, 1, 0});
    if (printer.kind == PrinterSetup::kPostScript) {
      HostProc* out = OutputTableInForce();
      savedWrite = out[OP_WRITE_OUTPUT];
      SetOutputProc<OP_WRITE_OUTPUT>(out, &JobWriteOutput);
      g_jobBytes = &bytes;
    }
    ok = true;
  }

  // Ends the job; false with `error` when the printer's file could not be written.
  bool Close() {
    PrintState& job = ThePrintState(s);
    if (!job.jobDc) return false;
    bool written = true;
    if (savedWrite) {
      OutputTableInForce()[OP_WRITE_OUTPUT] = savedWrite;
      savedWrite = nullptr;
      g_jobBytes = nullptr;
      written = dxwin::WriteFileReplacing(job.printer.output, bytes, &error);
    }
    s.self->Call(HostEndDrawInDC.kNumber, {1});
    EndDoc(job.jobDc);
    job.rasterPages = dxwin::PrinterPagesWritten(job.jobDc);
    DeleteDC(job.jobDc);
    job.jobDc = 0;
    job.job = 0;
    return written;
  }
  ~OpenJob() { Close(); }
};

#if DX_HAVE_USER
struct DialogRun {
  PrintDialogHookProc hook = nullptr;
  bool started = false;  // WM_INITDIALOG came: the hook hears everything from then on
  std::string printer;
  int16_t values[6] = {1, 1, 1, 0, 0, 0};  // from, to, copies, collate, range, 0
};

int16_t ReadNumber(HWND dialog, int control, int16_t fallback) {
  char text[16] = {};
  GetDlgItemText(dialog, control, text, sizeof text);
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || v < 1 || v > 32767) return fallback;
  return static_cast<int16_t>(v);
}

// The dialog of the print running now (one at a time: a second job is refused before it).
DialogRun* g_dialog = nullptr;

BOOL PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogRun* run = g_dialog;
  if (!run) return FALSE;
  if (message == WM_INITDIALOG) {
    run->started = true;
    SetDlgItemText(dialog, 1088, ("Printer: " + run->printer).c_str());
    CheckRadioButton(dialog, kPrintAll, kPrintPages, kPrintAll);
    SetDlgItemText(dialog, kPrintFrom, "1");
    SetDlgItemText(dialog, kPrintTo, "1");
    SetDlgItemText(dialog, kPrintCopies, "1");
  }
  if (!run->started) return FALSE;
  if (run->hook && run->hook(dialog, message, wParam, lParam)) return TRUE;
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDOK) {
    run->values[0] = ReadNumber(dialog, kPrintFrom, 1);
    run->values[1] = ReadNumber(dialog, kPrintTo, run->values[0]);
    run->values[2] = ReadNumber(dialog, kPrintCopies, 1);
    run->values[3] = IsDlgButtonChecked(dialog, kPrintCollate) ? 1 : 0;
    run->values[4] = IsDlgButtonChecked(dialog, kPrintPages) ? 2 : IsDlgButtonChecked(dialog, kPrintSelection) ? 1 : 0;
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}
#endif

std::string PrinterName(const PrinterSetup& p) {
  if (p.kind == PrinterSetup::kPostScript) return "PostScript on " + p.output;
  if (p.kind == PrinterSetup::kRaster) return "Pictures on " + p.output;
  return "none";
}

// The dialog, and on OK the job around `run`. 1 printed, 0 cancelled, -1 no printer, no dialog
// or a job that could not be made or written (`error`).
template <typename Run>
int16_t PrintThroughDialog(S& s, HWND owner, PrintDialogHookProc hook, Run&& run, std::string* error) {
  PrintState& job = ThePrintState(s);
  if (job.printer.kind == PrinterSetup::kNone) {
    *error = "no printer is set up (printer postscript FILE or printer raster FILE.png)";
    return -1;
  }
  if (job.job) {
    *error = "a print job is already running";
    return -1;
  }
#if DX_HAVE_USER
  DialogRun dialog;
  dialog.hook = hook;
  dialog.printer = PrinterName(job.printer);
  if (g_dialog) {
    *error = "the print dialog is already open";
    return -1;
  }
  g_dialog = &dialog;
  const int answer = DialogBoxParam(s.hostInstance, MAKEINTRESOURCE(kPrintDialog), owner, &PrintDialogProc,
                                    reinterpret_cast<LPARAM>(&dialog));
  g_dialog = nullptr;
  if (answer < 0) {
    *error = "the print dialog cannot be shown";
    return -1;
  }
  if (answer != 1) return 0;
  if (job.title.empty()) job.title = "Untitled";
  OpenJob open(s);
  if (!open.ok) {
    *error = open.error;
    return -1;
  }
  run(job.job, dialog.values);
  if (!open.Close()) {
    *error = open.error;
    return -1;
  }
  return 1;
#else
  *error = "no window system";
  return -1;
#endif
}

// The host's own Print: the document is one page.
void PrintDocumentPage(LongRect* area, int16_t, int16_t, int32_t*) {
  Pipeline* p = ThePipeline();
  if (p) DrawDocument(*p->s, nullptr);
}

}  // namespace

namespace print {
int16_t PrintPages(S& s, uint16_t jobNumber, int16_t first, int16_t count, PrintPageProc proc) {
  PrintState& job = ThePrintState(s);
  if (!proc || count < 0 || first < 0) return -1;
  if (jobNumber != 0 && jobNumber != job.job) return -1;
  if (count == 0) return 0;
  auto page = s.store.Get(FourCC("Drax"), FourCC("Page"), 1, "");
  if (page && page->data.size() == 936) SendHook(s, PRINT_HOOK_PPD_SCREENS, 0, 0, 0, 0, page->data.data());
  if (jobNumber != 0 && job.printer.kind == PrinterSetup::kRaster) return RasterPages(s, first, count, proc);
  // Pages of no job inside an export go into the export's file when no stream is open.
  Pipeline* p = ThePipeline();
  const bool intoExport = jobNumber == 0 && p && p->outputFile < 0 && p->exportFile > 0 &&
                          dxwin::IsOpenFile(static_cast<HFILE>(p->exportFile));
  if (intoExport) p->outputFile = p->exportFile;
  const int16_t r = PostScriptPages(s, first, count, proc, jobNumber != 0);
  if (intoExport && (p = ThePipeline()) != nullptr) p->outputFile = -1;
  return r;
}
}  // namespace print

bool SetPrinter(Host& host, const std::string& kind, const std::string& output, int width, int height,
                std::string* error) {
  S* s = StateOfRunning(host);
  if (!s) return false;
  PrinterSetup p;
  if (kind == "none") {
    ThePrintState(*s).printer = p;
    return true;
  }
  if (kind != "postscript" && kind != "raster") {
    *error = "printer postscript FILE | raster FILE.png | none [W H]";
    return false;
  }
  if (width < 1 || height < 1 || width > 8192 || height > 8192) {
    *error = "a page of 1 to 8192 points on each side";
    return false;
  }
  const std::string probe = kind == "raster" ? dxwin::RasterPagePath(output, 1) : output;
  if (std::string why = dxwin::WriteRefusal(probe); !why.empty()) {
    *error = why;
    return false;
  }
  p.kind = kind == "postscript" ? PrinterSetup::kPostScript : PrinterSetup::kRaster;
  p.output = output;
  p.width = width;
  p.height = height;
  ThePrintState(*s).printer = p;
  return true;
}

bool PrintDocument(Host& host, std::string* out, std::string* error) {
  S* s = StateOfRunning(host);
  if (!s) return false;
  if (s->document.empty()) {
    *error = "no document is open";
    return false;
  }
  bool known = false;
  HWND owner = static_cast<HWND>(ReadValue(*s, HV_DIALOG_OWNER, &known));
  // The host prints as itself: no tool's hook.
  const int64_t keptTool = ReadValue(*s, HV_316, &known);
  WriteValue(*s, HV_316, 0);
  int16_t pages = 0;
  const int16_t r = PrintThroughDialog(*s, owner, nullptr,
                                       [&](uint16_t job, const int16_t*) {
                                         print::PrintPages(*s, job, 0, 1, &PrintDocumentPage);
                                         pages = 1;
                                       },
                                       error);
  WriteValue(*s, HV_316, keptTool);
  if (r < 0) return false;
  if (r == 0) {
    *out += "print cancelled\n";
    return true;
  }
  const PrintState& job = ThePrintState(*s);
  if (job.printer.kind == PrinterSetup::kRaster) {
    for (const std::string& f : job.rasterPages) *out += "printed " + f + "\n";
  } else {
    *out += "printed " + std::to_string(pages) + " page to " + job.printer.output + "\n";
  }
  return true;
}

std::vector<std::string> PrintedPages(Host& host) {
  S* s = StateOfRunning(host);
  return s ? ThePrintState(*s).rasterPages : std::vector<std::string>{};
}

bool PrintScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  if (w[0] == "printer") {
    // One printer set-up: the print path's printer here, and the set-up records the tools read
    // (the PostScript option, the PPD, the screen, the label) in the settings store.
    S* s = StateOfRunning(host);
    if (!s) {
      *error = "no host";
      return false;
    }
    if (w.size() == 2 && w[1] == "none") return SetPrinter(host, "none", "", 0, 0, error) && StorePrinterSetup(*s, w, error);
    if (w.size() < 3) {
      *error = "printer postscript FILE | raster FILE.png [W H] [--ppd PPD] [--screen TEXT] [--label] | none";
      return false;
    }
    int width = 612, height = 792;
    if (w.size() >= 5 && w[3].rfind("--", 0) != 0) {
      char* e1 = nullptr;
      char* e2 = nullptr;
      width = static_cast<int>(std::strtol(w[3].c_str(), &e1, 10));
      height = static_cast<int>(std::strtol(w[4].c_str(), &e2, 10));
      if (*e1 || *e2 || w[3].empty() || w[4].empty()) {
        *error = "not a page size: " + w[3] + " " + w[4];
        return false;
      }
    }
    return SetPrinter(host, w[1], w[2], width, height, error) && StorePrinterSetup(*s, w, error);
  }
  if (w.size() != 1) {
    *error = "print (the print dialog answers come before it)";
    return false;
  }
  return PrintDocument(host, out, error);
}

void BindPrint() {
  Bind<HostPrintWithProc>([](S& s, HostWinHandle owner, PrintJobProc proc, PrintDialogHookProc hook) -> int16_t {
    if (!proc) {
      s.Fail(HostPrintWithProc.kNumber, "no print procedure");
      return -1;
    }
    std::string why;
    const int16_t r = PrintThroughDialog(s, owner, hook,
                                         [&](uint16_t job, const int16_t* v) { proc(job, v[0], v[1], v[2], v[3], v[4], v[5]); },
                                         &why);
    // The user hears why nothing was printed (no printer, a file that could not be written).
#if DX_HAVE_USER
    if (r < 0) MessageBox(owner, why.c_str(), "Print", MB_OK | MB_ICONEXCLAMATION);
#endif
    return r;
  });
  Bind<HostPrintPages>([](S& s, uint16_t job, int16_t first, int16_t count, PrintPageProc proc, int32_t) -> int16_t {
    return print::PrintPages(s, job, first, count, proc);
  });
  Bind<HostCreatePrinterDC>([](S& s, int16_t, int16_t) -> HostWinHandle {
    PrintState& job = ThePrintState(s);
    if (job.printer.kind == PrinterSetup::kNone) return 0;
    const dxwin::PrinterKind kind =
        job.printer.kind == PrinterSetup::kRaster ? dxwin::PrinterKind::Raster : dxwin::PrinterKind::PostScript;
    return dxwin::CreatePrinterDc(kind, job.printer.output, job.printer.width, job.printer.height);
  });
  Bind<HostTestDC650>([](S& s, HostWinHandle dc) -> int16_t { return dxwin::IsPrinterDc(dc) ? 1 : 0; });

  Bind<HostBeginPostScriptOutput>([](S& s, int16_t on) {
    if (on) print::BeginPostScript(s);
  });
  Bind<HostEndPostScriptOutput>([](S& s) { print::EndPostScript(s); });
  Bind<HostWritePostScriptHeader>([](S& s, int16_t l, int16_t t, int16_t r, int16_t b, const char* title, int32_t,
                                     const char* date, int16_t pages, int16_t, int16_t, int16_t, int16_t, int16_t) {
    print::WriteHeader(s, l, t, r, b, title ? title : "", date ? date : "", pages);
    SendHook(s, PRINT_HOOK_COLOR_COMMENTS, 1, 0);
    Line(s, "%%EndComments");
    print::Flush(s);
  });
  Bind<HostWriteDscComment>([](S& s, const char* name, int16_t length) {
    if (!name || length < 0) {
      s.Fail(HostWriteDscComment.kNumber, "no comment");
      return;
    }
    print::Emit(s, "%%" + std::string(name, static_cast<size_t>(length)) + "\r\n");
    print::Flush(s);
  });
  Bind<HostWritePostScriptResource>([](S& s, const char* name) {
    if (name) print::WriteResource(s, name);
    print::Flush(s);
  });
  Bind<HostWritePostScriptText>([](S& s, const char* text, int16_t length) {
    if (!text || length < 0) {
      s.Fail(HostWritePostScriptText.kNumber, "no text");
      return;
    }
    print::Emit(s, print::StringLiteral(text, static_cast<size_t>(length)));
    print::Flush(s);
  });
  Bind<HostFormatNumber>([](S& s, Fixed value, uint8_t* text) {
    if (!text) {
      s.Fail(HostFormatNumber.kNumber, "null text");
      return;
    }
    const std::string t = print::FixedNumber(value);
    text[0] = static_cast<uint8_t>(t.size());
    std::memcpy(text + 1, t.data(), t.size());
  });
  Bind<HostWriteOutput>([](S& s, const char* bytes, int32_t length) -> int16_t {
    if (length < 0 || (length > 0 && !bytes)) return -1;
    print::Emit(s, std::string(bytes ? bytes : "", static_cast<size_t>(length)));
    return print::Flush(s) == 0 ? 0 : -1;
  });
  Bind<HostOutputReset>([](S& s, int16_t, int16_t) { print::ForgetState(s); });
  Bind<HostCall906>([](S& s, const LongRect* area, int16_t, int16_t) {
    if (area) print::WriteLabel(s, *area);
    print::Flush(s);
  });
  Bind<HostCall938>([](S& s) {
    print::Emit(s, "0 setlinejoin 0 setlinecap 10 setmiterlimit\r\n");
    print::Flush(s);
  });
  Bind<HostCall994>([](S& s) { print::ForgetState(s); });
  Bind<HostCall893>([](S& s, int16_t) { ThePrintState(s).pass = true; });
  Bind<HostCall892>([](S& s) { ThePrintState(s).pass = false; });
  // The area an output pass takes objects from: the printer's page, or the whole drawing once
  // its size in pages was set (HostDrawingSizeChanged).
  Bind<HostGetOutputRect911>([](S& s, LongRect* area) {
    if (area) *area = s.pagesShown ? DrawingExtent(s) : PageArea(ThePrintState(s).printer);
  });
  Bind<HostTestState660>([](S& s) -> int16_t { return ThePrintState(s).ps.strokeAgain ? 1 : 0; });
  Bind<HostSetState659>([](S& s, int16_t on) { ThePrintState(s).ps.strokeAgain = on != 0; });
}

}  // namespace hostapp

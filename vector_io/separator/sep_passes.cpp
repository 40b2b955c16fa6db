// The separation passes: "Separations..." through the host's print dialog, and the export in
// its three modes (every plate a page of the export file, one EPS file a plate beside it, or DCS
// plate files whose composite names the four process plates). Each pass sets up the job the
// writers read, runs the host's page printing or PostScript output once per plate, and puts
// back every host value and table it changed, failed passes included.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/object.h"
#include "host/values.h"
#include "ppd_reader.h"
#include "sep_job.h"

DX_EXPORT BOOL EXPORTDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT int sepPrintProc(uint16_t dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

namespace sep {

namespace {

// A record that could not be read for want of memory fails the pass (its output would lack
// what the record says) rather than being taken as absent.
template <typename T>
T Checked(T value) {
  if (!value && HostMemError() != 0) TheJob().memoryFailed = true;
  return value;
}

}  // namespace

std::optional<SeparationSettings> JobSettings() { return Checked(StoredSettings()); }
std::optional<std::vector<std::string>> JobPlates() { return Checked(StoredPlates()); }
std::optional<PageSetupRecord> JobPage() { return Checked(StoredPage()); }

bool PostScriptPrinter() { return Checked(StoredPostScriptOutput()).value_or(0) == 1; }

namespace {

constexpr uint32_t kSignature = FourCC("Sepp");
constexpr uint32_t kTiffSignature = FourCC("TIFF");
constexpr int kExportDialog = 3001;
constexpr UINT kFirstPlateString = 3000;
constexpr int16_t kSeparationsKind = 5;  // DrawProcTable slot 25: the kind of the output
constexpr int kScreenProcCapacity = 1024;

int g_mode = kExportSingleFile;

void SetSignature(uint32_t signature) { HostGetSetValue(HV_316, &signature, kValueSet); }

void LoadNames() {
  for (UINT i = 0; i < 5; ++i) TheJob().names[i] = LoadText(kFirstPlateString + i);
}

// The table in force now: a plate before this one ended its PostScript output, which freed the
// driver's table the job had read.
void SetOutputKind() {
  FetchTables();
  if (HostProc* draw = TheJob().drawProcs) reinterpret_cast<void (*)(int16_t)>(draw[25])(kSeparationsKind);
}

// HV_242 with bit 7 for the length of a pass.
struct Value242 {
  uint8_t kept = 0;
  Value242() {
    HostGetSetValue(HV_242, &kept, kValueGet);
    uint8_t on = static_cast<uint8_t>(kept | 0x80);
    HostGetSetValue(HV_242, &on, kValueSet);
  }
  ~Value242() { HostGetSetValue(HV_242, &kept, kValueSet); }
};

// HV_316 names this tool for the length of a pass (the host sends it the print hooks), and is 0
// after it.
struct SignatureScope {
  SignatureScope() { SetSignature(kSignature); }
  ~SignatureScope() { SetSignature(0); }
};

// ---- the bounds of the output

struct BoundsWalk {
  LongRect start{};
  LongRect out{};
  bool any = false;
};

int16_t MeasureLayer(LayerRecord* layer, void* data) {
  BoundsWalk& walk = *static_cast<BoundsWalk*>(data);
  HostProc* output = TheJob().outputProcs;
  if (!output || !OutputProc<OP_LAYER_BEGIN>(output)(layer)) return 0;
  const HostHandle list = layer->objectList;
  const uint16_t count = layer->objectCount;
  const int32_t size = list ? HostGetHandleSize(list) : 0;
  const auto* words = size > 0 ? static_cast<const uint8_t*>(HostLockHandle(list)) : nullptr;
  for (int32_t i = 1; words && i < count && (i + 1) * 2 <= size; ++i) {
    int16_t object;
    std::memcpy(&object, words + 2 * i, sizeof object);
    const ObjectHeader* h = HostGetObjectHeader(object);
    if (!h) continue;
    LongRect b{};
    HostGetObjectBounds(&b, object);
    if (h->penPattern) {
      const Fixed halfW = static_cast<Fixed>(static_cast<uint32_t>(h->penWidth * 256 + h->penWidthFraction) << 8) / 2;
      const Fixed halfH = static_cast<Fixed>(static_cast<uint32_t>(h->penHeight * 256 + h->penHeightFraction) << 8) / 2;
      HostInsetLongRect(&b, -halfW, -halfH);
    }
    if (!HostSectLongRect(&b, &walk.start, &b)) continue;
    if (!walk.any) {
      walk.out = b;
      walk.any = true;
    } else {
      HostUnionLongRect(&walk.out, &b, &walk.out);
    }
  }
  OutputProc<OP_LAYER_END>(output)(layer);
  return 0;
}

LongRect ComputeOutputBounds(const LongRect& start) {
  BoundsWalk walk;
  walk.start = start;
  HostForEachObjectEx(0, &MeasureLayer, &walk);
  return walk.any ? walk.out : LongRect{};
}

void SetOutputBounds() {
  LongRect start{};
  HostGetOutputRect911(&start);
  const LongRect b = ComputeOutputBounds(start);
  Job& job = TheJob();
  job.bounds[0] = static_cast<int16_t>(b.left >> 16);
  job.bounds[1] = static_cast<int16_t>(b.top >> 16);
  job.bounds[2] = static_cast<int16_t>(b.right >> 16);
  job.bounds[3] = static_cast<int16_t>(b.bottom >> 16);
}

// The four screen procedures from the printer's PPD, else "CurrentProc".
void PrepareScreenProcs() {
  Job& job = TheJob();
  for (std::string& p : job.screenProcs) p = "CurrentProc";
  const std::optional<PageSetupRecord> page = JobPage();
  if (!page || page->noPpd != 0) return;
  const HostHandle ppd = LoadPpdFile(page->ppdPath);
  if (!ppd) return;
  std::vector<char> texts[4];
  char* out[4];
  int32_t lengths[4];
  for (int i = 0; i < 4; ++i) {
    texts[i].assign(kScreenProcCapacity, 0);
    out[i] = texts[i].data();
    lengths[i] = kScreenProcCapacity;
  }
  ReadScreenProcs(ppd, page->screenKey, out, lengths);
  for (int i = 0; i < 4; ++i)
    job.screenProcs[i].assign(out[i], static_cast<size_t>(std::clamp<int32_t>(lengths[i], 0, kScreenProcCapacity)));
  // The frequency as the screen update from the PPD takes it.
  int32_t frequency = 0;
  std::optional<SeparationSettings> s = JobSettings();
  if (s && KeyFrequency(page->screenKey, &frequency)) {
    const auto low = static_cast<int16_t>(frequency & 0xFFFF);
    if (low >= 0 && low <= kMaxFrequency && low != s->frequency) {
      s->frequency = low;
      StoreSettings(*s);
    }
  }
  HostFreeHandle(ppd);
}

void CallEpsProc() {
  if (HostProc* output = TheJob().outputProcs) OutputProc<OP_EPS>(output)();
}

// ---- the DCS composite

OutputFile* g_composite = nullptr;

int16_t TempFileOutputData(const char* bytes, int32_t length) {
  if (length <= 0) return 0;
  if (!g_composite || !bytes) return -1;
  return g_composite->Write(bytes, length) == length ? 0 : -1;
}

void NullEPSProc() {}

void PutLong(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

// The 30-byte DOS EPS header: the PostScript from byte 30, the preview after it.
void DosEpsHeader(uint8_t header[30], uint32_t psLength, uint32_t tiffOffset, uint32_t tiffLength) {
  std::memset(header, 0, 30);
  header[0] = 0xC5, header[1] = 0xD0, header[2] = 0xD3, header[3] = 0xC6;
  PutLong(header + 4, 30);
  PutLong(header + 8, psLength);
  PutLong(header + 20, tiffOffset);
  PutLong(header + 24, tiffLength);
  header[28] = header[29] = 0xFF;
}

// The composite, delivered as the export file itself, with the preview appended when there is
// one. False when it could not be written.
bool WriteDcsComposite(const std::string& exportPath, OutputFile* preview) {
  Job& job = TheJob();
  job.plateKind = kPlateComposite;
  job.plateName = kCompositePlate;
  const LongRect bounds{static_cast<Fixed>(job.bounds[1] * 65536), static_cast<Fixed>(job.bounds[0] * 65536),
                        static_cast<Fixed>(job.bounds[3] * 65536), static_cast<Fixed>(job.bounds[2] * 65536)};
  LongRect kept326{};
  HostGetSetValue(HV_326, &kept326, kValueGet);
  LongRect set326 = bounds;
  HostGetSetValue(HV_326, &set326, kValueSet);
  OutputFile composite(exportPath, 0);
  bool ok = !composite.failed();
  HostProc* output = job.outputProcs;
  if (ok && output) {
    const HostProc keptWrite = output[OP_WRITE_OUTPUT], keptEps = output[OP_EPS];
    SetOutputProc<OP_WRITE_OUTPUT>(output, &TempFileOutputData);
    SetOutputProc<OP_EPS>(output, &NullEPSProc);
    g_composite = &composite;
    uint8_t header[30];
    if (preview) {
      DosEpsHeader(header, 0, 0, 0);
      composite.Write(header, 30);
    }
    HostBeginPostScriptOutput(1);
    InstallImageProc();
    WriteEpsPlate(exportPath);
    RemoveImageProc();
    HostEndPostScriptOutput();
    g_composite = nullptr;
    output[OP_WRITE_OUTPUT] = keptWrite;
    output[OP_EPS] = keptEps;
    if (preview) {
      const int32_t end = composite.Size();
      const int32_t tiffLength = preview->Open() == 0 ? preview->Size() : 0;
      std::vector<uint8_t> tiff(static_cast<size_t>(std::max(tiffLength, 0)));
      if (tiffLength > 0 && preview->Read(tiff.data(), tiffLength) != tiffLength) tiff.clear();
      preview->Close();
      composite.Seek(end);
      if (!tiff.empty()) composite.Write(tiff.data(), static_cast<int32_t>(tiff.size()));
      DosEpsHeader(header, static_cast<uint32_t>(end - 30), tiff.empty() ? 0 : static_cast<uint32_t>(end),
                   static_cast<uint32_t>(tiff.size()));
      composite.Seek(0);
      composite.Write(header, 30);
    }
    ok = !composite.failed();
  }
  composite.Close();
  HostGetSetValue(HV_326, &kept326, kValueSet);
  if (ok) job.compositeWritten = true;
  return ok;
}

// ---- the plate files

bool WritePlateFile(const std::string& name, const std::string& exportPath) {
  Job& job = TheJob();
  const std::string file = PlateFilePath(exportPath, name, &job.spotCounter);
  if (name == kCompositePlate) job.compositeWritten = true;
  job.plateName = name.substr(0, 255);
  job.plateKind = PlateKindOf(name);
  if (HostFileCreate(file.c_str(), 0, 0, 0) != 0) return false;
  int16_t ref = -1;
  if (HostFileOpen(file.c_str(), 0, &ref) != 0) return false;
  HostBeginOutputToFile(ref);
  SetOutputKind();
  InstallTrapping();
  if (job.dcs) {
    HostBeginPostScriptOutput(1);
    InstallImageProc();
    WriteEpsPlate(file);
    RemoveImageProc();
    HostEndPostScriptOutput();
  } else {
    const HostWinHandle dc = HostCreatePrinterDC(0, 1);
    const bool inDc = dc && HostTestDC650(dc) != 0;
    if (inDc) HostBeginDrawInDC(dc, 1, 0);
    HostPrintPages(0, 0, 1, &PrintAllProc, 0);
    if (inDc) HostEndDrawInDC(1);
    if (dc) DeleteDC(static_cast<HDC>(dc));
  }
  HostWriteDscComment("EOF", 3);
  CallEpsProc();
  RemoveTrapping();
  HostEndOutputToFile();
  return HostFileClose(ref) == 0;
}

// Multiple files and DCS: -1 when a record is missing or there is no plate to write.
int32_t WritePlateFiles(const std::string& exportPath, OutputFile* preview) {
  Job& job = TheJob();
  const std::vector<std::string> plates = JobPlates().value_or(std::vector<std::string>{});
  if (!JobSettings() || plates.empty()) return -1;
  job.exportInProgress = true;
  job.postScript = true;
  SetOutputBounds();
  LoadNames();
  job.spotCounter = 1;
  if (!JobPage()) {
    job.exportInProgress = false;
    return -1;
  }
  job.firstBounds = true;
  if (!job.dcs) PrepareScreenProcs();
  SetOutputKind();
  HostCall893(0);
  InstallTrapping();
  bool ok = true;
  if (job.dcs) {
    job.dcsBase = BaseName(exportPath);
    ok = WriteDcsComposite(exportPath, preview);
  }
  RemoveTrapping();
  HostEndOutputToFile();
  for (const std::string& plate : plates) {
    if (!ok) break;
    // The DCS composite is the one just written, with its plate lines and preview.
    if (job.dcs && plate == kCompositePlate) continue;
    ok = WritePlateFile(plate, exportPath);
  }
  HostCall892();
  for (std::string& p : job.screenProcs) p = "CurrentProc";
  job.dcs = false;
  job.exportInProgress = false;
  return ok ? 0 : -1;
}

void PrintProc(uint16_t job, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { PrintSeparations(static_cast<int16_t>(job)); }

}  // namespace

void SelectPlate(int16_t index) {
  Job& job = TheJob();
  if (job.exportInProgress) return;
  const std::optional<std::vector<std::string>> plates = JobPlates();
  if (!plates || index < 0 || static_cast<size_t>(index) >= plates->size()) return;
  job.plateName = (*plates)[static_cast<size_t>(index)];
  job.plateKind = PlateKindOf(job.plateName);
}

int32_t PrintSeparations(int16_t hostArg) {
  const std::optional<std::vector<std::string>> plates = JobPlates();
  if (!plates) return -1;
  Job& job = TheJob();
  LoadNames();
  FetchTables();
  SignatureScope signature;
  if (!JobSettings()) return -1;
  job.exportInProgress = false;
  job.dcs = false;
  job.postScript = hostArg == 0 || PostScriptPrinter();
  SetOutputBounds();
  Value242 value242;
  SetOutputKind();
  PrepareScreenProcs();
  job.firstBounds = true;
  if (hostArg == 0) {
    SetOutputKind();
    HostCall893(0);
  }
  InstallTrapping();
  HostPrintPages(static_cast<uint16_t>(hostArg), 0, static_cast<int16_t>(plates->size()), &PrintAllProc, 0);
  CallEpsProc();
  for (std::string& p : job.screenProcs) p = "CurrentProc";
  RemoveTrapping();
  if (hostArg == 0) HostCall892();
  return 0;
}

void RunPrintCommand() {
  // A plate table and the settings, each made when it is missing (a plate table alone would
  // leave the pass nothing to print with).
  CreateDefaultSeparationSettings();
  const auto owner = static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW));
  HostPrintWithProc(owner, &PrintProc, &sepPrintProc);
}

int32_t ExportSeparations(FileIoRecord* record) {
  g_mode = kExportSingleFile;
  const auto owner = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  if (DialogBox(Instance(), MAKEINTRESOURCE(kExportDialog), owner, reinterpret_cast<DLGPROC>(EXPORTDIALOGPROC)) != 1)
    return IO_STOPPED;
  TheJob().memoryFailed = !CreateDefaultSeparationSettings();
  SignatureScope signature;
  HostSetValueLong(HV_290, static_cast<intptr_t>(HostGetValueShort(HV_34)) * HostGetValueShort(HV_33));
  if (g_mode == kExportSingleFile) return PrintSeparations(0) != 0 || TheJob().memoryFailed ? IO_FAILED : IO_DONE;
  Job& job = TheJob();
  std::unique_ptr<OutputFile> preview;
  if (g_mode == kExportDcs) {
    job.dcs = true;
    if (HostIsToolLoaded(kTiffSignature) != 0) {
      preview = std::make_unique<OutputFile>("XX");
      HostDeselectAll();
      if (RequestTiffPreview(preview.get(), kTiffSignature) != 0) preview.reset();
    }
  }
  FetchTables();
  job.compositeWritten = false;
  // The plates are files of their own: the host's handle of the export file is let go, so that
  // the composite plate, when there is one, is what the export file becomes.
  if (record->fileHandle > 0) HostFileClose(record->fileHandle);
  if (record->outputHandle > 0 && record->outputHandle != record->fileHandle) HostFileClose(record->outputHandle);
  record->fileHandle = record->outputHandle = -1;
  const std::string path(record->path, strnlen(record->path, sizeof record->path));
  const int32_t r = WritePlateFiles(path, preview.get());
  job.dcs = false;
  if (r != 0 || job.memoryFailed) return IO_FAILED;
  if (!job.compositeWritten) {
    OFSTRUCT info{};
    OpenFile(path.c_str(), &info, OF_DELETE);
  }
  return IO_DONE;
}

}  // namespace sep

DX_EXPORT int sepPrintProc(uint16_t dialog, unsigned message, uintptr_t, intptr_t) {
  if (message != WM_INITDIALOG) return 0;
  const HWND d = static_cast<HWND>(dialog);
  SetWindowText(d, "Print Separations");
  CheckDlgButton(d, 1056, BST_CHECKED);
  CheckDlgButton(d, 1057, BST_UNCHECKED);
  for (int control : {1041, 1057, 1058, 1152, 1153}) EnableWindow(GetDlgItem(d, control), FALSE);
  return 0;
}

DX_EXPORT BOOL EXPORTDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  using namespace sep;
  switch (msg) {
    case WM_INITDIALOG:
      CheckRadioButton(dialog, kExportSingleFile, kExportDcs, g_mode);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kExportSingleFile:
        case kExportMultipleFiles:
        case kExportDcs: g_mode = LOWORD(wParam); return TRUE;
        case IDOK: EndDialog(dialog, 1); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return TRUE;
      }
    default:
      return FALSE;
  }
}

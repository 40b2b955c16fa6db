// The separation job: the state one pass (printing, an export, one plate file) keeps from its
// start to its end, which the PostScript writers read, and the routines of the passes
// (sep_passes.cpp), the writers (sep_emit.cpp), the trapping (sep_trap.cpp), the bitmaps
// (sep_image.cpp) and the preview file (sep_output_file.cpp). The globals keep their last values
// between jobs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/fileio.h"
#include "host/geometry.h"
#include "host/printer.h"
#include "host/procs.h"
#include "host/services.h"
#include "sep_plates.h"
#include "sep_settings.h"
#include "windows.h"

namespace sep {

// Export modes (dialog 3001).
constexpr int kExportSingleFile = 200;
constexpr int kExportMultipleFiles = 201;
constexpr int kExportDcs = 202;

struct Job {
  int16_t plateKind = kPlateComposite;
  std::string plateName;
  std::string names[5];  // strings 3000 to 3004
  bool dcs = false;
  bool compositeWritten = false;
  bool exportInProgress = false;
  bool firstBounds = false;
  // True while the output is PostScript (every export; printing to a PostScript printer): the
  // trapping lines and the separated bitmaps are written only then.
  bool postScript = false;
  // A record could not be read for want of memory: the export fails.
  bool memoryFailed = false;
  int16_t bounds[4] = {};  // left, top, right, bottom
  int spotCounter = 1;
  std::string dcsBase;
  std::string screenProcs[4] = {"CurrentProc", "CurrentProc", "CurrentProc", "CurrentProc"};
  // The host's tables, fetched at every command, export and pass.
  HostProc* drawProcs = nullptr;
  const uint8_t* port = nullptr;
  HostProc* outputProcs = nullptr;
};

Job& TheJob();
HINSTANCE Instance();
std::string LoadText(UINT id);
void FetchTables();
// The frequency a screen option names ("60lpi.300dpi" gives 60); false for a key without '.'.
bool KeyFrequency(const char* screenKey, int32_t* frequency);

// The records a pass reads: the settings (defaults never made here), the page set-up, and the
// printer's PostScript switch (a missing record is not PostScript).
std::optional<SeparationSettings> JobSettings();
std::optional<std::vector<std::string>> JobPlates();
std::optional<PageSetupRecord> JobPage();
bool PostScriptPrinter();

// ---- output primitives (through the host)
void Raw(const std::string& text);
void Line(const std::string& text);
void IntOperand(int32_t value);
void FixedOperand(Fixed value);
void BoolOperand(bool value);
void NameString(const std::string& name);

// ---- the writers (sep_emit.cpp)
void EmitColorComments(int16_t flag);
void EmitProcsets(int16_t flag);
void EmitSepSetup();
void EmitPlateSetup(const LongRect* area, int16_t b, int16_t c);
void EmitTerminate(int16_t flag);
void PrintAllProc(LongRect* area, int16_t page, int16_t pages, int32_t* stop);
void WriteEpsPlate(const std::string& path);
std::string EndProcedureLine(int16_t kind);

// ---- trapping (sep_trap.cpp) and the bitmaps (sep_image.cpp)
void InstallTrapping();
void RemoveTrapping();
void InstallImageProc();
void RemoveImageProc();

// ---- the passes (sep_passes.cpp)
int32_t ExportSeparations(FileIoRecord* record);
int32_t PrintSeparations(int16_t hostArg);
void SelectPlate(int16_t index);
void RunPrintCommand();

// ---- the preview file (sep_output_file.cpp)
class OutputFile {
 public:
  // A new temporary file (GetTempFileName): deleted when the object goes.
  explicit OutputFile(const char* prefix);
  // The file at `path`, made when it cannot be opened; kept.
  OutputFile(const std::string& path, int16_t dirRef);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int16_t Open();
  int16_t Close();
  int16_t CloseAndDelete();
  int32_t Read(void* bytes, int32_t count);
  int32_t Write(const void* bytes, int32_t count);
  int16_t Seek(int32_t position);
  int32_t Size();
  int32_t Position() const { return position_; }
  int16_t Zero() const { return 0; }

  const char* path() const { return path_; }
  int16_t fileRef() const { return fileRef_; }
  bool failed() const { return failed_; }

 private:
  char path_[255] = {};
  int16_t fileRef_ = -1;
  int16_t dirRef_ = 0;
  int32_t position_ = 0;
  bool deleteOnClose_ = false;
  bool failed_ = false;
};

int32_t RequestTiffPreview(OutputFile* file, uint32_t signature);

}  // namespace sep

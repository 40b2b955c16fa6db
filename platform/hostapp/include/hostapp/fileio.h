// The host's import and export driver as tests, dxhost and the foreign-format bridge's tests use
// it (docs/file-tools.md).
//
// After TM_INIT every file tool keeps its FileFormatList in toolData; the driver reads those
// lists (FileFormats), picks a tool for a path by its extension (FormatForPath), and runs one
// import or export the way the product's Import and Export commands do: it opens (import) or
// creates (export) the file in the kernel's one handle table, sends the tool one TM_IMPORT or
// TM_EXPORT with a FileIoRecord, and afterwards closes the handle tolerantly (a tool may have
// closed it, or put a handle it reopened into the record).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/fileio.h"
#include "hostapp/host.h"

namespace hostapp {

// One file type a loaded tool registered.
struct FileFormat {
  int tool = -1;            // the tool's index in the table
  uint32_t signature = 0;   // the tool's signature
  int entry = 0;            // 0-based index in the tool's list
  std::string name;         // formatName, as registered (a trailing blank belongs to it)
  std::string extension;    // without the dot
  uint32_t formatCode = 0;  // the four characters as a FourCC
  uint32_t fileType = 0;
  bool imports = false;     // the tool's kindFlags 0x0010
  bool exports = false;     // the tool's kindFlags 0x0008
};

// Every type every loaded tool offers, in table order and list order. A tool whose toolData is
// 0 or does not name a well-formed list offers nothing (its list is never trusted beyond the
// handle's size).
std::vector<FileFormat> FileFormats(Host& host);

// "SIG  reads|writes|reads writes  .ext  "name"" lines, one per type, for `dxhost formats`.
std::string FormatListing(Host& host);

// The first type (table order) whose extension matches the path's (case ignored) and whose tool
// imports (exporting false) or exports (true); nullptr when none.
const FileFormat* FormatForPath(const std::vector<FileFormat>& formats, const std::string& path,
                                bool exporting);

// What one import or export came to.
struct FileIoOutcome {
  bool sent = false;           // the tool got TM_IMPORT / TM_EXPORT
  int32_t reply = 0;           // its reply (IO_DONE, IO_FAILED, ...)
  int16_t importedObject = 0;  // what the importer wrote into the record
  std::vector<int16_t> made;   // objects the document holds now that it did not hold before
  std::string error;           // for the user; empty when the file was read or written
  bool ok() const { return sent && reply == IO_DONE && error.empty(); }
};

// Opens `path` for reading and sends `tool` TM_IMPORT.
FileIoOutcome ImportFile(Host& host, int tool, const std::string& path);

struct ExportOptions {
  // The export goes to a temporary file beside `path` that replaces `path` only when the export
  // succeeded, so a failed or cancelled export leaves an existing file as it was and never
  // leaves a partial file behind as if it were the result. False: what a failed export wrote
  // replaces `path` all the same (for tests that look at it).
  bool removeOnFailure = true;
};
// Sends `tool` TM_EXPORT with a new file that becomes `path` when the export succeeds (a link
// is followed to the file it names; a device such as /dev/null is written in place).
FileIoOutcome ExportFile(Host& host, int tool, const std::string& path, const ExportOptions& options = {});

// The text of an import or export outcome for the user: "" on success, else the reason, with
// what the tool itself showed (message boxes) during the message.
std::string DescribeFailure(const FileIoOutcome& outcome);

// The largest script or answers file dxhost reads (docs/dxhost.md): a longer one is refused
// before a byte of it runs.
constexpr uint64_t kMaxScriptBytes = 16u << 20;

// The whole of an input file the user named (a script, an answers file; "-" is standard input),
// refused with `why` ("cannot read PATH: ...") when it is missing, a folder, a device, unreadable
// or larger than `limit` bytes.
bool ReadInputFile(const std::string& path, uint64_t limit, std::string* text, std::string* why);

// "" when `path` can be read as an input file; else why not, as "cannot read PATH: ...".
std::string ReadRefusal(const std::string& path);

// `dxhost convert IN OUT` and `dxhost formats` (docs/dxhost.md). `args` are the words after the
// verb. Answers the process exit status (0 success); what the user should read goes to `out`,
// failures to `err`.
int RunFileVerb(const std::string& verb, const std::vector<std::string>& args, const std::string& toolDir,
                std::string* out, std::string* err);

}  // namespace hostapp

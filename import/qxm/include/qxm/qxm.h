// The QXM filter interface: what an import filter library (`*.FLT`) exports, the records its
// client passes, the token sink the filter posts through, and the error codes.
//
// A filter library exports twelve entry points by name (their ordinals differ between filters,
// so a client binds by name only). The client makes one filter object with `_FLTNEW`, asks it
// whether a file is of its format, lets it import, and the filter calls the client back
// synchronously through the nine procedures of a `QxmTokenSink` from inside
// `_FLTIMPORTTOKENS`. Every entry point answers a 16-bit code, 0 for success.
//
// Records read by offset (the information resource, the identification block, the token
// records of token files) are packed with their sizes checked. Records that only pass in memory
// and hold procedures or addresses (`QxmClientBlock`, `QxmTokenSink`) keep their field order
// with pointer-sized fields; client data is pointer-sized because the sink's carries the
// client's own address. Global memory handles are the 32-bit handles of the Windows layer.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Error codes ----------------------------------------------------------------------------

constexpr uint16_t QXM_OK = 0;
constexpr uint16_t QXM_ERR_NO_MESSAGE = 0x7440;        // no text for the message number (selector 2)
constexpr uint16_t QXM_ERR_UNKNOWN_SELECTOR = 0x7441;  // unknown information selector
constexpr uint16_t QXM_ERR_BAD_SELECTOR = 0x7442;      // unknown selector, high word set, or not valid here
constexpr uint16_t QXM_ERR_UNKNOWN_KIND = 0x7443;      // the mode's kind is neither 1 nor 2, or another kind
constexpr uint16_t QXM_ERR_WRONG_FORMAT = 0x7444;      // identification block or file test did not match
constexpr uint16_t QXM_ERR_BAD_DATA = 0x7446;          // the file is corrupt or ends early
constexpr uint16_t QXM_ERR_NO_MEMORY = 0x7447;         // memory could not be allocated
constexpr uint16_t QXM_ERR_LOCK_FAILED = 0x7448;       // a memory block could not be locked
constexpr uint16_t QXM_ERR_NO_RESOURCE = 0x7449;       // a resource of the filter is missing
constexpr uint16_t QXM_ERR_UNSUPPORTED = 0x744D;       // mode dword not supported, or capability id absent

// ---- Selectors, modes, kinds ------------------------------------------------------------------

constexpr uint32_t QXM_INFO_FILTER = 1;      // the information resource's global handle
constexpr uint32_t QXM_INFO_MESSAGE = 2;     // a message text (numbers 0x7600 to 0x76FF)
constexpr uint32_t QXM_INFO_CAPABILITY = 3;  // one capability entry (token-export objects only)

constexpr uint32_t QXM_MODE_IMPORT = 1;        // object kinds: mode & 0x0FFF
constexpr uint32_t QXM_MODE_TOKEN_EXPORT = 2;
constexpr uint32_t QXM_MODE_KIND_MASK = 0x0FFF;
// The whole mode dword an object accepts: its kind with 0x0010 in the high word.
constexpr uint32_t QXM_MODE_FLAG = 0x00100000;
constexpr uint32_t QXM_MODE_IMPORT_FULL = QXM_MODE_FLAG | QXM_MODE_IMPORT;              // 0x00100001
constexpr uint32_t QXM_MODE_TOKEN_EXPORT_FULL = QXM_MODE_FLAG | QXM_MODE_TOKEN_EXPORT;  // 0x00100002

constexpr uint16_t QXM_INTERFACE_VERSION = 3;
constexpr uint32_t QXM_OBJECT_KIND = 1;

// Resource type and names of the information and capability resources.
constexpr uint16_t QXM_RESOURCE_TYPE = 1000;
constexpr uint16_t QXM_INFO_RESOURCE = 1000;
constexpr uint16_t QXM_CAPABILITY_RESOURCE = 1001;

// Message numbers a filter may carry texts for (selector 2); at most 255 characters are copied.
constexpr uint16_t QXM_MESSAGE_FIRST = 0x7600;
constexpr uint16_t QXM_MESSAGE_LAST = 0x76FF;
constexpr size_t QXM_MESSAGE_MAX = 255;

// The format code of an identification block: the dotted extension read as a 32-bit value
// with the dot in the high byte ("WRD." in file order for ".DRW").
constexpr uint32_t QxmFormatCode(const char (&dotted)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(dotted[3])) |
         static_cast<uint32_t>(static_cast<uint8_t>(dotted[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(dotted[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(dotted[0])) << 24;
}

// ".DRW" gives the bytes "WRD." in memory.
static_assert(QxmFormatCode(".DRW") == (0x57u | 0x52u << 8 | 0x44u << 16 | 0x2Eu << 24));

#pragma pack(push, 1)

// ---- Records ----------------------------------------------------------------------------------

// Identifies a filter's format (14 bytes); the client passes the copy of the information resource.
struct QxmIdBlock {
  uint16_t size;        // 0: 0x000E
  uint16_t version;     // 2: 3
  uint32_t formatCode;  // 4: QxmFormatCode(".DRW") and the like
  uint32_t objectKind;  // 8: 1
  uint16_t zero;        // 12: 0
};
static_assert(sizeof(QxmIdBlock) == 14);
static_assert(offsetof(QxmIdBlock, version) == 2 && offsetof(QxmIdBlock, formatCode) == 4 &&
              offsetof(QxmIdBlock, objectKind) == 8 && offsetof(QxmIdBlock, zero) == 12);

// The information resource (type 1000, name 1000; 0x76 bytes used). Clients read only the
// extension, the format name and the identification block; the bytes before 0x22 are constant
// data of the interface.
constexpr size_t QXM_INFO_CONSTANT_SIZE = 0x22;
constexpr size_t QXM_INFO_NAME_SIZE = 64;
struct QxmFilterInfo {
  uint8_t constant[QXM_INFO_CONSTANT_SIZE];  // 0x00
  char extension[6];                         // 0x22: ".DRWB" and its NUL
  char formatName[QXM_INFO_NAME_SIZE];       // 0x28: NUL-terminated
  QxmIdBlock idBlock;                        // 0x68
};
static_assert(sizeof(QxmFilterInfo) == 0x76);
static_assert(offsetof(QxmFilterInfo, extension) == 0x22 && offsetof(QxmFilterInfo, formatName) == 0x28 &&
              offsetof(QxmFilterInfo, idBlock) == 0x68);

// The 34 constant bytes the information resource starts with.
constexpr uint8_t kQxmInfoConstant[QXM_INFO_CONSTANT_SIZE] = {
    0x12, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x64, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x03, 0x01, 0x01, 0x37, 0x00};

// The head of the capability resource (type 1000, name 1001): the entry count, then per entry
// a word id, a word byte count and that many bytes, ids in order.
struct QxmCapabilityEntryHead {
  uint16_t id;
  uint16_t size;
};
static_assert(sizeof(QxmCapabilityEntryHead) == 4);

// One record of a token export or a token dump file: token, length in 16-bit words including
// this 4-byte head (2 for a token without payload), then the payload.
struct QxmTokenRecord {
  uint16_t token;
  uint16_t length;
  uint8_t payload[1];
};
constexpr size_t QXM_TOKEN_RECORD_HEAD = 4;
static_assert(offsetof(QxmTokenRecord, length) == 2 && offsetof(QxmTokenRecord, payload) == QXM_TOKEN_RECORD_HEAD);

// The head of a filter's preference record (a global memory block): a four-character code in
// native order (a block in the other byte order is swapped when it is set), a kind flag, then
// the filter's own tail.
struct QxmPrefsHead {
  uint32_t code;
  uint32_t kind;
};
static_assert(sizeof(QxmPrefsHead) == 8);

// The longest path a file block carries, terminator included. A Linux path is never
// cut: the field is sized for a real path.
constexpr size_t QXM_PATH_SIZE = 4096;
// Offset of the path in a file block.
constexpr size_t QXM_SPEC_PATH_OFFSET = 16;

// The file a filter reads or writes. The client zero-fills it and copies the full path,
// NUL-terminated, to `path`; the 16 bytes before it belong to MEMVAULT, which fills them when a
// filter builds a file block itself and keeps its file state there.
struct QxmFileSpec {
  uint8_t vault[QXM_SPEC_PATH_OFFSET];  // 0: MEMVAULT's
  char path[QXM_PATH_SIZE];             // 16: NUL-terminated full path
};
static_assert(offsetof(QxmFileSpec, path) == QXM_SPEC_PATH_OFFSET);
static_assert(sizeof(QxmFileSpec) == QXM_SPEC_PATH_OFFSET + QXM_PATH_SIZE);

#pragma pack(pop)

// ---- Procedures ---------------------------------------------------------------------------------

// The client's progress procedure: client data, a code word (13 while reading), the address of
// a word holding the progress as a fraction of 32767, and two zero words. The answer is not used.
using QxmProgressProc = uint16_t (*)(intptr_t clientData, uint16_t code, const uint16_t* progress, uint16_t zero1,
                                     uint16_t zero2);

// Given to `_FLTNEW` and copied into the filter object.
struct QxmClientBlock {
  intptr_t clientData;  // the filter bridge: its module instance handle
  QxmProgressProc progress;
};

// The sink's nine procedures. Each receives the sink's client data first (a filter passes it
// on unchanged) and answers 0 to let the filter go on; a filter stops at a non-zero answer and
// returns it from `_FLTIMPORTTOKENS`.
using QxmPostTokenNoDataProc = uint16_t (*)(intptr_t clientData, uint16_t token);
using QxmPostTokenWordDataProc = uint16_t (*)(intptr_t clientData, uint16_t token, uint16_t value);
using QxmPostTokenDwordDataProc = uint16_t (*)(intptr_t clientData, uint16_t token, uint32_t value);
using QxmPostTokenStructDataProc = uint16_t (*)(intptr_t clientData, uint16_t token, uint16_t size,
                                                const void* data);
// *aim: the block size a filter should aim for; *largest: the largest block the client takes.
using QxmGetBuffSizeProc = uint16_t (*)(intptr_t clientData, uint16_t* aim, uint16_t* largest);
// The client stores the address of a block of at least `size` bytes through `block`.
using QxmBeginPostTokenVarDataProc = uint16_t (*)(intptr_t clientData, uint16_t token, uint16_t size,
                                                  void** block);
// The pending token is complete: `count` items in `bytes` bytes; 0 bytes posts nothing.
using QxmEndPostTokenVarDataProc = uint16_t (*)(intptr_t clientData, uint16_t count, uint16_t bytes);
using QxmAbortPostTokenVarDataProc = uint16_t (*)(intptr_t clientData);
using QxmFlushBufferProc = uint16_t (*)(intptr_t clientData);

// Given to `_FLTIMPORTTOKENS`; the filter copies it at the start of the import.
struct QxmTokenSink {
  intptr_t clientData;
  QxmPostTokenNoDataProc postTokenNoData;              // slot 1
  QxmPostTokenWordDataProc postTokenWordData;          // 2
  QxmPostTokenDwordDataProc postTokenDwordData;        // 3
  QxmPostTokenStructDataProc postTokenStructData;      // 4
  QxmGetBuffSizeProc getBuffSize;                      // 5
  QxmBeginPostTokenVarDataProc beginPostTokenVarData;  // 6
  QxmEndPostTokenVarDataProc endPostTokenVarData;      // 7
  QxmAbortPostTokenVarDataProc abortPostTokenVarData;  // 8
  QxmFlushBufferProc flushBuffer;                      // 9
};

// The names the filter bridge exports its sink procedures under, in slot order.
constexpr const char* kQxmSinkNames[9] = {
    "QXMPOSTTOKENNODATA",     "QXMPOSTTOKENWORDDATA",     "QXMPOSTTOKENDWORDDATA",
    "QXMPOSTTOKENSTRUCTDATA", "QXMGETBUFFSIZE",           "QXMBEGINPOSTTOKENVARDATA",
    "QXMENDPOSTTOKENVARDATA", "QXMABORTPOSTTOKENVARDATA", "QXMFLUSHBUFFER"};

// ---- Entry points -------------------------------------------------------------------------------

// A filter object, opaque to the client: made by `_FLTNEW`, the first argument of every other
// entry point. A null handle given to `_FLTGETINFO` means the library itself.
struct QxmFilter;

// Global memory handle (the Windows layer's 32-bit handles).
using QxmGlobal = uint32_t;

using QxmGetInfoProc = uint16_t (*)(QxmFilter* filter, uint32_t selector, const void* in, void* out);
using QxmNewProc = uint16_t (*)(QxmFilter** filter, const QxmIdBlock* id, const QxmClientBlock* client,
                                uint32_t mode);
using QxmDeleteProc = uint16_t (*)(QxmFilter* filter);
// The filter keeps the address of the file block: the client keeps it valid until _FLTDELETE.
using QxmIsExpectedFormatProc = uint16_t (*)(QxmFilter* filter, QxmFileSpec* fileSpec);
using QxmImportTokensProc = uint16_t (*)(QxmFilter* filter, const QxmTokenSink* sink);
using QxmGetPrefsProc = uint16_t (*)(QxmFilter* filter, QxmGlobal* prefs);
// Handle 0 restores the defaults.
using QxmSetPrefsProc = uint16_t (*)(QxmFilter* filter, QxmGlobal prefs);
using QxmSetPrefsFromScriptProc = uint16_t (*)(QxmFilter* filter, uint32_t script);
using QxmDisplayPrefsDlgProc = uint16_t (*)(QxmFilter* filter);
using QxmBeginTokenExportProc = uint16_t (*)(QxmFilter* filter, QxmFileSpec* fileSpec);
using QxmPostTokenProc = uint16_t (*)(QxmFilter* filter, const QxmTokenRecord* record);
using QxmEndTokenExportProc = uint16_t (*)(QxmFilter* filter);

// The exported names.
constexpr const char* QXM_FLTGETINFO = "_FLTGETINFO";
constexpr const char* QXM_FLTNEW = "_FLTNEW";
constexpr const char* QXM_FLTDELETE = "_FLTDELETE";
constexpr const char* QXM_FLTISEXPECTEDFORMAT = "_FLTISEXPECTEDFORMAT";
constexpr const char* QXM_FLTIMPORTTOKENS = "_FLTIMPORTTOKENS";
constexpr const char* QXM_FLTGETPREFS = "_FLTGETPREFS";
constexpr const char* QXM_FLTSETPREFS = "_FLTSETPREFS";
constexpr const char* QXM_FLTSETPREFSFROMSCRIPT = "_FLTSETPREFSFROMSCRIPT";
constexpr const char* QXM_FLTDISPLAYPREFSDLG = "_FLTDISPLAYPREFSDLG";
constexpr const char* QXM_FLTBEGINTOKENEXPORT = "_FLTBEGINTOKENEXPORT";
constexpr const char* QXM_FLTPOSTTOKEN = "_FLTPOSTTOKEN";
constexpr const char* QXM_FLTENDTOKENEXPORT = "_FLTENDTOKENEXPORT";

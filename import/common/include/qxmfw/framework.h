// The class library every QXM filter library is built on: the filter objects the twelve entry
// points create and drive, the sink wrappers an import object posts through, the preference
// record, the capability lookup and the token-export object that writes posted records to a
// file. A filter adds its format classes and one `QxmFormatHooks` (below) and includes
// `qxmfw/exports.h` once; the entry-point contract then exists once, here.
//
// The object's operations are its virtual functions, declared in slot order: 0 to 6 in
// `QxmFilter`, 7 in `QxmImportBase`, 8 to 17 in `QxmImportFilter`, 7 to 9 in `QxmExportFilter`.
// Each class's constructor runs its parent's first and its destructor after its own, as C++
// does. The handle a client holds is the object's address; the entry points accept only the
// addresses of objects that are alive (a list of them is kept), so a stale or foreign handle is
// answered with an error and never read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxm/qxm.h"
#include "win/types.h"

// Completes the interface's opaque handle type.
struct QxmFilter {
  QxmFilter();
  virtual ~QxmFilter();
  QxmFilter(const QxmFilter&) = delete;
  QxmFilter& operator=(const QxmFilter&) = delete;

  virtual void destroy();                                                                    // 0
  virtual uint16_t init(const QxmIdBlock* id, const QxmClientBlock* client, uint32_t mode);  // 1
  virtual uint16_t setPrefs(QxmGlobal block);                                                // 2
  virtual uint16_t setPrefsFromScript(uint32_t script);                                      // 3
  virtual uint16_t displayPrefsDialog();                                                     // 4
  virtual uint16_t getPrefs(QxmGlobal* out);                                                 // 5
  virtual uint16_t progress(uint16_t code, const uint16_t* value, uint16_t zero1, uint16_t zero2);  // 6

  QxmIdBlock idBlock{};
  QxmClientBlock clientBlock{};
  uint32_t modeBits = 0;
  uint32_t kind = 0;

  // The list of live objects the entry points check a handle against.
  QxmFilter* nextLive = nullptr;
};

struct QxmImportBase : QxmFilter {
  QxmImportBase();
  virtual uint16_t isExpectedFormat(QxmFileSpec* fileRecord);  // 7
};

struct QxmImportFilter : QxmImportBase {
  QxmImportFilter();
  // Keeps a copy of the caller's sink for this import.
  virtual uint16_t importTokens(const QxmTokenSink* sink);  // 8
  // 9 to 17: each calls the sink procedure of the same order with the sink's client data first.
  // A procedure the caller left null answers QXM_ERR_BAD_DATA instead of being called.
  virtual uint16_t postNoData(uint16_t token);
  virtual uint16_t postWordData(uint16_t token, uint16_t value);
  virtual uint16_t postDwordData(uint16_t token, uint32_t value);
  virtual uint16_t postStructData(uint16_t token, uint16_t size, const void* data);
  virtual uint16_t getBufferSize(uint16_t* aim, uint16_t* largest);
  virtual uint16_t beginVarData(uint16_t token, uint16_t size, void** block);
  virtual uint16_t endVarData(uint16_t count, uint16_t bytes);
  virtual uint16_t abortVarData();
  virtual uint16_t flushBuffer();

  QxmTokenSink sink{};
};

struct QxmExportBase : QxmFilter {
  QxmExportBase();
};

struct QxmExportFilter : QxmExportBase {
  QxmExportFilter();
  ~QxmExportFilter() override;
  virtual uint16_t beginTokenExport(QxmFileSpec* fileRecord);     // 7
  virtual uint16_t postToken(const QxmTokenRecord* record);  // 8
  virtual uint16_t endTokenExport();                         // 9

  // Copies the capability entry `id` (its head and its bytes) to `out`; the resource is loaded
  // on first use and kept until the object goes.
  uint16_t lookupCapability(uint16_t id, void* out);

  uint16_t capabilityType = QXM_RESOURCE_TYPE;
  HGLOBAL capabilityHandle = 0;
};

// A filter's preference record: its code in native order, the kind flag (1 in an import
// object, 0 in an export object), and the filter's own words after them. A block in the other
// byte order has its code and kind flag swapped, and the word at byte 10 too where the record
// asks for it; any other block, one too small to hold the record among them, sets the defaults.
class QxmPrefs {
 public:
  static constexpr size_t kMaxSize = 16;
  QxmPrefs(uint32_t code, uint32_t kindFlag, size_t size, bool swapWordAt10 = false);
  void reset();
  uint16_t set(QxmGlobal block);
  uint16_t get(QxmGlobal* out) const;
  // Takes a record already checked and in native order.
  void assign(const void* native);
  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  uint8_t bytes_[kMaxSize] = {};
  uint8_t defaults_[kMaxSize] = {};
  size_t size_;
  uint32_t code_;
  bool swapWordAt10_;
};

// A token-export object: opens its file at begin, appends each posted record's words, closes
// at the end (or when destroyed with the file still open).
struct QxmTokenExporter : QxmExportFilter {
  QxmTokenExporter(uint32_t prefsCode, size_t prefsSize, bool swapWordAt10 = false);
  ~QxmTokenExporter() override;
  uint16_t setPrefs(QxmGlobal block) override;
  uint16_t getPrefs(QxmGlobal* out) override;
  uint16_t beginTokenExport(QxmFileSpec* fileRecord) override;
  uint16_t postToken(const QxmTokenRecord* record) override;
  uint16_t endTokenExport() override;

  QxmFileSpec* outSpec = nullptr;
  QxmPrefs prefs;
};

// What a filter library gives the framework.
struct QxmFormatHooks {
  // The format code its identification block must carry ("WRD." in memory for drwread); 0 when
  // it cannot be known (a missing resource).
  uint32_t (*formatCode)();
  // A new object of kind 1 (import) or 2 (token export), null when memory runs out.
  QxmFilter* (*makeObject)(uint32_t kind);
};
// Defined by each filter library.
const QxmFormatHooks& QxmFilterFormat();

namespace qxmfw {

// The library's instance (from LibMain), for its resources.
void SetInstance(HINSTANCE instance);
HINSTANCE Instance();

// The live object with this address, or null.
QxmFilter* LiveObject(QxmFilter* handle);

// Selectors 1 and 2 for the library and its import objects.
uint16_t GetInfoGeneric(uint32_t selector, const void* in, void* out);

// The entry points' bodies (qxmfw/exports.h exports them under their names).
uint16_t EntryGetInfo(QxmFilter* handle, uint32_t selector, const void* in, void* out);
uint16_t EntryNew(QxmFilter** out, const QxmIdBlock* id, const QxmClientBlock* client, uint32_t mode);
uint16_t EntryDelete(QxmFilter* handle);
uint16_t EntryIsExpectedFormat(QxmFilter* handle, QxmFileSpec* fileRecord);
uint16_t EntryImportTokens(QxmFilter* handle, const QxmTokenSink* sink);
uint16_t EntryGetPrefs(QxmFilter* handle, QxmGlobal* out);
uint16_t EntrySetPrefs(QxmFilter* handle, QxmGlobal block);
uint16_t EntrySetPrefsFromScript(QxmFilter* handle, uint32_t script);
uint16_t EntryDisplayPrefsDialog(QxmFilter* handle);
uint16_t EntryBeginTokenExport(QxmFilter* handle, QxmFileSpec* fileRecord);
uint16_t EntryPostToken(QxmFilter* handle, const QxmTokenRecord* record);
uint16_t EntryEndTokenExport(QxmFilter* handle);

}  // namespace qxmfw

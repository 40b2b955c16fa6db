// A macro instance's data and a document's macro names from arbitrary bytes: the first byte
// splits the input into a names table (the record's 32 fields, then the handle's) and an
// instance's data (any reference rectangle, any records, cut or over-claiming lengths). The log
// is listed, compacted and played back onto a copy of a master; the names are read, searched and
// deleted. Nothing may read or write outside the data or the names, or leave a header without
// its record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "macro_log.h"
#include "macro_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  hostapp::Host* host = fuzz::StartHost("fuzz_macrolog");
  fuzz::InputDocument document(host);
  const size_t split = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 8);
  const uint8_t* names = data + 1;
  const uint8_t* log = data + 1 + split;
  const size_t logSize = size - 1 - split;

  // The names: the record's fields, and what is left over in the handle.
  auto* doc = reinterpret_cast<uint8_t*>(host->GetValueInt(HV_DOCUMENT));
  const size_t inRecord = std::min<size_t>(split, doc::kMacroNamesSize);
  std::memcpy(doc + doc::kMacroNames, names, inRecord);
  if (split > inRecord) {
    const HostHandle more = HostNewHandle(static_cast<int32_t>(split - inRecord));
    if (more) {
      std::memcpy(HostLockHandle(more), names + inRecord, split - inRecord);
      DocSet<HostHandle>(doc, doc::kMoreMacroNames, more);
    }
  }
  const int count = static_cast<int>(split / macros::kNameSize) + 1;
  char name[macros::kNameSize];
  for (int i = 0; i < count; ++i) macros::GetMacroName(doc, i, name);
  macros::GetMacroName(doc, count / 2, name);
  (void)macros::FindMacroName(doc, count, name);
  macros::DeleteMacroName(doc, count / 3);
  macros::DeleteMacroName(doc, count - 1);

  // A master and an instance of it holding the bytes.
  const int16_t list = static_cast<int16_t>(host->GetValueInt(HV_MACRO_LIST));
  const int16_t master = HostNewObject();
  if (master > 2 && list > 2) {
    ObjectHeader* m = HostGetObjectHeader(master);
    m->kind = OBJ_RECT;
    const LongRect r{0, 0, 20 << 16, 40 << 16};
    HostSetObjectData(master, &r, sizeof r);
    HostSetObjectBounds(&r, master);
    HostUnlinkObject(master);
    HostInsertIntoGroup(list, master, 1);
  }
  std::vector<uint8_t> bytes(log, log + logSize);
  if (bytes.size() < static_cast<size_t>(macros::kRefRectSize)) bytes.resize(macros::kRefRectSize, 0);
  std::vector<uint8_t> compacted = bytes;
  compacted.resize(static_cast<size_t>(macros::CompactRecords(compacted.data(), static_cast<int32_t>(compacted.size()))));
  (void)macros::ListRecords(compacted.data(), static_cast<int32_t>(compacted.size()));

  const int16_t instance = HostNewObject();
  if (instance > 2) {
    ObjectHeader* h = HostGetObjectHeader(instance);
    h->kind = OBJ_TOOL;
    h->owner = FourCC("Macr");
    const LongRect r{10 << 16, 10 << 16, 50 << 16, 90 << 16};
    HostSetObjectBounds(&r, instance);
    HostSetObjectData(instance, bytes.data(), static_cast<int32_t>(bytes.size()));
    const int16_t copy = macros::CopyMaster(0);
    if (copy > 0) {
      macros::ApplyEditsToCopy(instance, copy);
      const LongRect to{0, 0, 30 << 16, 30 << 16};
      macros::FitObjectToRect(&to, copy);
      HostDisposeObject(copy);
    }
    macros::NoteInstanceRect(instance, true);
  }
  return 0;
}

// The body of the fuzz targets of the import filters' readers: the input written to a file of
// the target's own, the reader's format test, then its import into the filter bridge's receiver
// and dispatcher with a running host's object builder, and the document cleared afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_host.h"
#include "hostapp/host.h"
#include "qxm/qxm.h"
#include "receiver.h"

namespace fuzz {

// `isFormat(fileRecord)` answers QXM_OK for a file of the reader's format; `import(fileRecord,
// sink)` reads it into the sink.
template <class IsFormat, class Import>
int FilterInput(const char* name, const char* extension, const uint8_t* data, size_t size, IsFormat isFormat,
                Import import) {
  if (size > 65536) return 0;
  InputDocument document(StartHost(name));
  static const std::string path = TempPath(name, extension);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  QxmFileSpec fileRecord{};
  std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
  if (isFormat(&fileRecord) == QXM_OK) {
    fltrhost::TokenReceiver r;
    r.builder = HostOpenObjectBuilder(1);
    fltrhost::BeginReceiving(&r);
    import(&fileRecord, fltrhost::ReceiverSink(&r));
    fltrhost::FinishStream(r);
    fltrhost::EndReceiving(&r);
    if (r.builder) HostCloseObjectBuilder();
    if (r.varBlock) HostFreeHandle(r.varBlock);
  }
  return 0;
}

}  // namespace fuzz

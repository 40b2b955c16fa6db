// DRW files through drwread's reader into the filter bridge's receiver and dispatcher, with a
// running host and its object builder: whatever the file's records say is read, posted and built.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_host.h"
#include "hostapp/host.h"
#include "reader.h"
#include "receiver.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_drwread"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  hostapp::Host* host = TheHost();
  static const std::string path = "/tmp/fuzz_drwread_" + std::to_string(::getpid()) + ".drw";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  QxmFileSpec fileRecord{};
  std::memcpy(fileRecord.path, path.c_str(), path.size() + 1);
  if (drw::IsDrwFile(&fileRecord) == QXM_OK) {
    fltrhost::TokenReceiver r;
    r.builder = HostOpenObjectBuilder(1);
    fltrhost::BeginReceiving(&r);
    drw::ImportTokens(&fileRecord, fltrhost::ReceiverSink(&r));
    fltrhost::EndReceiving(&r);
    if (r.builder) HostCloseObjectBuilder();
    if (r.varBlock) HostFreeHandle(r.varBlock);
  }
  host->NewDocument();
  fuzz::ForgetRecords();
  return 0;
}

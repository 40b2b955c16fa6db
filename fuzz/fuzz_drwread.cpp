// DRW files through drwread's reader into the filter bridge's receiver and dispatcher, with a
// running host and its object builder: whatever the file's records say is read, posted and built.
#include "fuzz_filter.h"
#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::FilterInput("fuzz_drwread", ".drw", data, size, drw::IsDrwFile,
                           [](QxmFileSpec* fileRecord, const QxmTokenSink& sink) {
                             drw::ImportTokens(fileRecord, sink);
                           });
}

// CDR files through cdrread's reader into the filter bridge's receiver and dispatcher, with a
// running host and its object builder: whatever the file's chunks say is walked, buffered,
// replayed and built.
#include "fuzz_filter.h"
#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::FilterInput("fuzz_cdrread", ".cdr", data, size, cdr::IsCdrFile,
                           [](QxmFileSpec* fileRecord, const QxmTokenSink& sink) {
                             cdr::ImportTokens(fileRecord, sink, nullptr);
                           });
}

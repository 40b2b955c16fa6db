// WPG files through wpgread's reader into the filter bridge's receiver and dispatcher, with a
// running host and its object builder: whatever the records say is read, buffered,
// replayed and built.
#include "fuzz_filter.h"
#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::FilterInput("fuzz_wpgread", ".wpg", data, size, wpg::IsWpgFile,
                           [](QxmFileSpec* fileRecord, const QxmTokenSink& sink) {
                             wpg::ImportTokens(fileRecord, sink);
                           });
}

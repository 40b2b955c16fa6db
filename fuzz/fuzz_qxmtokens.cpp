// Random token streams through the test filter's script into the bridge's dispatcher, with a
// running host and its object builder: groups, definitions, replays and every geometry token
// build real objects from whatever the stream says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "hostapp/host.h"
#include "fuzz_host.h"
#include "receiver.h"
#include "script.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_qxmtokens"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  testflt::Script script = testflt::ParseScript(reinterpret_cast<const char*>(data), size);
  {
    fltrhost::TokenReceiver r;
    r.builder = HostOpenObjectBuilder(1);
    fltrhost::BeginReceiving(&r);
    const QxmTokenSink sink = fltrhost::ReceiverSink(&r);
    for (const testflt::Command& c : script.commands) {
      uint16_t rc = 0;
      if (testflt::PostCommand(sink, c, &rc) && rc) break;  // a filter stops at its first refusal
    }
    fltrhost::FinishStream(r);
    fltrhost::EndReceiving(&r);
    if (r.builder) HostCloseObjectBuilder();
    if (r.varBlock) HostFreeHandle(r.varBlock);
    fltrhost::FreeStops(r);
  }
  return 0;
}

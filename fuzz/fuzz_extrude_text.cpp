// Any bytes as an extruded text's record: the group's +38 (the kept text) and +40 (the parameter
// object) words, the parameter object's kind, data size and data. TM_TEXT_EDITED must do
// nothing for anything but a kept object and a 12-byte kind 96 record, read no byte past the
// record's data, and leave a sound drawing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "fuzz_host.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/host.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_extrude_text", nullptr, DX_TOOL_DIR); }

LongRect Box(int left, int top) { return LongRect{top << 16, left << 16, (top + 40) << 16, (left + 60) << 16}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = TheHost();
  const int tool = host->FindTool(FourCC("Extr"));
  if (tool < 0) std::abort();
  fuzz::ByteReader in{data, size};
  fuzz::InputDocument document(host);
  // The group and what it may carry: a kept text stand-in (a rectangle) and a parameter object.
  const ObjectNumber member = host->CreateObject(OBJ_RECT, Box(10, 10));
  const ObjectNumber kept = host->CreateObject(OBJ_RECT, Box(100, 10));
  const ObjectNumber params = host->CreateObject(OBJ_RECT, Box(200, 10));
  const ObjectNumber group = HostNewObject();
  if (member < 3 || kept < 3 || params < 3 || group < 3) std::abort();
  HostSetObjectKind(OBJ_GROUP, group);
  HostInsertIntoGroup(group, member, 1);
  HostUnlinkObject(kept);
  HostUnlinkObject(params);
  host->Header(params)->kind = in.Byte() & 1 ? 96 : in.Byte();
  std::vector<uint8_t> record(in.Byte() % 24);
  for (uint8_t& b : record) b = in.Byte();
  host->SetObjectData(params, record.data(), record.size());
  // The words, as a stored object may bring them: the objects made here or any number.
  auto word = [&](ObjectNumber usual) {
    const uint8_t pick = in.Byte();
    return pick < 128 ? usual : static_cast<int16_t>(in.Word());
  };
  ObjectHeader* h = host->Header(group);
  h->attachedObject = word(kept);
  h->attachedObject2 = word(params);
  host->Header(kept)->attachedTo = group;
  host->Header(params)->attachedTo = group;
  HostUpdateObjectBounds(group);
  // The run's failure message, when there is one, is answered.
  dxwin::ScriptClear();
  std::string ignored;
  dxwin::ScriptLoad("answer ok\n", &ignored);
  host->SendMessage(tool, TM_TEXT_EDITED, group, 0);
  dxwin::ScriptClear();
  return 0;
}

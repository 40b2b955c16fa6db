// The tool-file container reader on arbitrary bytes: the host and the tool picker open every
// file of the tool folder, so nothing in a file may make the reader read outside it, loop, or
// crash. Parsed files also go through resource lookup and the string-block walk. The loader's
// parse that leaves the object's body unread must answer what the whole parse does, or Unread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dxne/container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  dxne::Container c;
  dxne::ReadContainer(file, c, true);
  dxne::Container full, part;
  const dxne::Error whole = dxne::ReadContainer(file, full, true, false);
  if (full.payload && full.payload->length > 4) {
    const dxne::Span body{uint64_t(full.payload->offset) + 4, uint64_t(full.payload->offset) + full.payload->length};
    std::vector<uint8_t> held(data, data + size);
    std::fill(held.begin() + long(body.from), held.begin() + long(body.to), uint8_t(0));
    const dxne::Error e = dxne::ReadContainer(held, part, true, false, body);
    if (e != dxne::Error::Unread &&
        (e != whole || part.moduleName != full.moduleName || part.resources.size() != full.resources.size() ||
         part.exports.size() != full.exports.size() || part.nameTable.size() != full.nameTable.size()))
      __builtin_trap();
  }
  if (dxne::ReadContainer(file, c, false) != dxne::Error::None) return 0;
  using R = dxne::ResourceRef;
  for (const dxne::NameEntry& e : c.nameTable) {
    if (!e.typeName.empty()) dxne::FindResource(c, R::Name(e.typeName), R::Number(1));
    if (!e.resourceName.empty()) dxne::FindResource(c, R::Number(e.type & 0x7FFF), R::Name(e.resourceName));
  }
  dxne::FindResource(c, R::Name("TLST"), R::Number(1));
  // Walk string block 1 as LoadString does, within the resource's bytes.
  if (const dxne::Resource* s = dxne::FindResource(c, R::Number(6), R::Number(1))) {
    size_t at = s->offset, end = size_t(s->offset) + s->size;
    for (int i = 0; i < 16 && at < end; ++i) at += 1 + data[at];
  }
  for (const dxne::Export& e : c.exports) dxne::OrdinalOfName(c, e.name);
  return 0;
}

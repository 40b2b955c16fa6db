// The bytes of objects and of everything on their attachment chains, header then data: what the
// connector tests compare byte for byte across undo and redo.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "hostapp/testing/kit.h"

namespace linkline_test {

inline std::vector<std::vector<uint8_t>> ChainBytes(hostapp::Host& host, const std::vector<ObjectNumber>& objects) {
  std::vector<std::vector<uint8_t>> out;
  for (ObjectNumber n : objects) {
    for (int32_t x = n; x; x = host.Header(x)->attachedTo) {
      std::vector<uint8_t> bytes(sizeof(ObjectHeader));
      std::memcpy(bytes.data(), host.Header(x), sizeof(ObjectHeader));
      const std::vector<uint8_t> data = host.ObjectData(x);
      bytes.insert(bytes.end(), data.begin(), data.end());
      out.push_back(bytes);
    }
  }
  return out;
}

}  // namespace linkline_test

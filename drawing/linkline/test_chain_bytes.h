// What the linkline tests compare before and after an edit that must change nothing: each
// object's attachment chain, header and data of every member, byte for byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/object.h"
#include "hostapp/host.h"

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

// Tool files for the reader's tests (and the container tests that check it): resources, name
// tables and string blocks as the container writer takes them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dxne/writer.h"

namespace toolsift::fixtures {

// A string block of 16 counted strings (the missing ones empty).
inline std::vector<uint8_t> Strings(const std::vector<std::string>& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < 16; ++i) {
    const std::string v = i < s.size() ? s[i] : std::string();
    out.push_back(static_cast<uint8_t>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

// One name table row {length, type, id, type name, no resource name} and the end of the table.
inline std::vector<uint8_t> NameTable(uint16_t type, uint16_t id, const std::string& typeName) {
  std::vector<uint8_t> e;
  const uint16_t length = static_cast<uint16_t>(6 + typeName.size() + 2);
  for (uint16_t v : {length, type, id}) {
    e.push_back(static_cast<uint8_t>(v));
    e.push_back(static_cast<uint8_t>(v >> 8));
  }
  e.insert(e.end(), typeName.begin(), typeName.end());
  e.insert(e.end(), {0, 0, 0, 0});
  return e;
}

inline dxne::ResourceData Res(uint16_t type, uint16_t id, std::vector<uint8_t> data, std::string typeName = {}) {
  dxne::ResourceData r;
  r.type = type;
  r.typeName = std::move(typeName);
  r.id = id;
  r.data = std::move(data);
  return r;
}

// A descriptor of signature "Fixt" padded with zeros to `size` bytes.
inline std::vector<uint8_t> Descriptor(size_t size, uint32_t kindFlags = 0) {
  std::vector<uint8_t> d(size, 0);
  std::memcpy(d.data(), "Fixt", 4);
  if (size >= 8) std::memcpy(d.data() + 4, &kindFlags, 4);
  return d;
}

inline dxne::ContainerSpec Base(std::vector<dxne::ResourceData> resources) {
  dxne::ContainerSpec s;
  s.moduleName = "fixture";
  s.resources = std::move(resources);
  s.exports = {{1, "_toolmain", false}};
  return s;
}

}  // namespace toolsift::fixtures

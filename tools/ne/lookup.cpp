// Resource lookup and export resolution over a parsed container.
#include <cctype>
#include <charconv>

#include "dxne/container.h"
#include "dxne/format.h"

namespace dxne {

// Only strings of equal length match. The casts to unsigned char matter because std::toupper is
// undefined for a negative char, which a byte above 0x7F can be.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// "#12" gives number 12 with an empty name, and the empty name is what tells FindResource to go by
// number. "#" alone, "#12x" and "#40000" (above 0x7FFF, so it would collide with the 0x8000 bit)
// stay names.
ResourceRef ResourceRef::Name(std::string_view s) {
  if (s.size() > 1 && s[0] == '#') {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), value);
    if (ec == std::errc() && end == s.data() + s.size() && value <= 0x7FFF)
      return Number(uint16_t(value));
  }
  return {0, std::string(s)};
}

namespace {

// A named type: its number from the name table, or 0 (then it is looked for by name).
uint16_t TypeNumberOf(const Container& c, const std::string& name) {
  for (const NameEntry& e : c.nameTable) {
    // Setting the 0x8000 bit keeps a found number nonzero, so 0 can only mean not found, and
    // matches the form Resource::type has.
    if (!e.typeName.empty() && EqualsIgnoreCase(e.typeName, name)) return e.type | kIntegerId;
  }
  return 0;
}

uint16_t IdNumberOf(const Container& c, uint16_t type, const std::string& name) {
  for (const NameEntry& e : c.nameTable) {
    if ((e.type & 0x7FFF) != (type & 0x7FFF)) continue;
    if (!e.resourceName.empty() && EqualsIgnoreCase(e.resourceName, name)) return e.id | kIntegerId;
  }
  return 0;
}

}  // namespace

const Resource* FindResource(const Container& c, const ResourceRef& type, const ResourceRef& name) {
  uint16_t typeNumber = 0;
  if (type.name.empty()) {
    typeNumber = type.number | kIntegerId;
  } else {
    typeNumber = TypeNumberOf(c, type.name);
  }
  uint16_t idNumber = 0;
  if (name.name.empty()) {
    idNumber = name.number | kIntegerId;
  } else if (typeNumber != 0) {
    idNumber = IdNumberOf(c, typeNumber, name.name);
  }
  for (const Resource& r : c.resources) {
    bool typeMatches = typeNumber != 0 ? r.type == typeNumber
                                       : (r.type == 0 && EqualsIgnoreCase(r.typeName, type.name));
    if (!typeMatches) continue;
    bool idMatches = idNumber != 0 ? r.id == idNumber
                                   : (r.id == 0 && EqualsIgnoreCase(r.idName, name.name));
    // The first match in table order wins. The pointer refers into c.resources and dies with the
    // container or when that vector changes.
    if (idMatches) return &r;
  }
  return nullptr;
}

uint16_t OrdinalOfName(const Container& c, std::string_view name) {
  // The reader appends resident names first, so they win over non-resident ones.
  for (const Export& e : c.exports) {
    if (EqualsIgnoreCase(e.name, name)) return e.ordinal;
  }
  return 0;
}

std::string NameOfOrdinal(const Container& c, uint16_t ordinal) {
  for (const Export& e : c.exports) {
    if (e.ordinal == ordinal) return e.name;
  }
  return {};
}

uint64_t Fnv1a64(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace dxne

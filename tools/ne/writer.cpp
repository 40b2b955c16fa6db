// The container writer. It lays the tables out first, then the resource data and the code, so
// every offset is known before a byte is written.
#include <algorithm>
#include <cstring>
#include <map>

#include "dxne/format.h"
#include "dxne/writer.h"

namespace dxne {
namespace {

// Little-endian byte buffer for the whole file. Positions are kept as indexes taken from size(),
// not as pointers, because appending may move the storage. Put16 and Put32 later patch values at
// those indexes.
class Out {
 public:
  std::vector<uint8_t> bytes;
  size_t size() const { return bytes.size(); }
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
  // The length goes into one byte, so callers must have limited s to 255 bytes; WriteContainer
  // checks names and the description first.
  void Counted(const std::string& s) {
    U8(uint8_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // Adds zeros up to the next multiple of alignment and nothing when already on one. The alignment
  // must not be zero.
  void PadTo(size_t alignment) {
    while (bytes.size() % alignment) bytes.push_back(0);
  }
  // Overwrites bytes that already exist and does not grow the buffer, so a placeholder must have
  // been appended at this index before.
  void Put16(size_t at, uint16_t v) {
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, uint16_t(v));
    Put16(at + 2, uint16_t(v >> 16));
  }
};

// DOS stub: prints the message and exits with code 1.
const uint8_t kStub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
const char kStubText[] = "This program requires Windows.\r\n$";

// The members point into the caller's resource list or into WriteContainer's own locator list, so
// neither may change while groups exist. A type of 0 means typeName identifies the group.
struct TypeGroup {
  uint16_t type = 0;
  std::string typeName;
  std::vector<const ResourceData*> members;
};

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

// Returns an empty vector on failure, which is what callers test. Tables are written with zero
// placeholders, patched once names and data have their places, and the NE header is copied in
// last.
std::vector<uint8_t> WriteContainer(const ContainerSpec& layout, std::string* error) {
  if (layout.moduleName.empty() || layout.moduleName.size() > 8) {
    Fail(error, "module name must have 1 to 8 characters: '" + layout.moduleName + "'");
    return {};
  }
  if (layout.alignShift > 15) {
    Fail(error, "alignment shift above 15");
    return {};
  }
  for (const Export& e : layout.exports) {
    // Ordinal 0 is taken by the module name and the description at the head of the two name
    // tables, so an export may not use it.
    if (e.ordinal == 0 || e.name.empty() || e.name.size() > 255) {
      Fail(error, "bad export '" + e.name + "'");
      return {};
    }
  }
  // A sorted copy: the duplicate check compares neighbours, and the entry table needs ascending
  // ordinals to form its runs.
  std::vector<Export> exports = layout.exports;
  std::sort(exports.begin(), exports.end(),
            [](const Export& a, const Export& b) { return a.ordinal < b.ordinal; });
  for (size_t i = 1; i < exports.size(); ++i) {
    if (exports[i].ordinal == exports[i - 1].ordinal) {
      Fail(error, "ordinal " + std::to_string(exports[i].ordinal) + " is exported twice");
      return {};
    }
  }

  // The payload locator is one more resource, filled in once the layout is known.
  std::vector<ResourceData> extra;
  if (!layout.payload.empty()) {
    ResourceData locator;
    locator.typeName = kPayloadTypeName;
    locator.id = kIntegerId | 1;
    // Zero bytes of the final size reserve the room, so the locator is laid out like other
    // resources and its fields can be patched in place.
    locator.data.assign(sizeof(PayloadRecord), 0);
    extra.push_back(std::move(locator));
  }

  // Group by type, the name table first, then in order of first appearance.
  std::vector<TypeGroup> groups;
  // The returned reference holds only until the next new group is appended, so callers use it at
  // once. Named types match without regard to case and keep the first spelling.
  auto groupFor = [&](const ResourceData& r) -> TypeGroup& {
    for (TypeGroup& g : groups) {
      if (r.type != 0 ? g.type == r.type : (g.type == 0 && EqualsIgnoreCase(g.typeName, r.typeName)))
        return g;
    }
    groups.push_back({r.type, r.type ? std::string() : r.typeName, {}});
    return groups.back();
  };
  for (const ResourceData& r : layout.resources) {
    if (r.type == 0 && (r.typeName.empty() || r.typeName.size() > 255))
      { Fail(error, "resource type without a number or a usable name"); return {}; }
    if (r.id == 0 && (r.idName.empty() || r.idName.size() > 255))
      { Fail(error, "resource without an id or a usable name"); return {}; }
    // Checked for the caller's resources only; the writer's own locator is grouped after this loop
    // and so passes.
    if (r.type == 0 && EqualsIgnoreCase(r.typeName, kPayloadTypeName))
      { Fail(error, "resource type DXELF is reserved"); return {}; }
    groupFor(r).members.push_back(&r);
  }
  for (const ResourceData& r : extra) groupFor(r).members.push_back(&r);
  // The stable form keeps the remaining groups in order of first appearance.
  std::stable_partition(groups.begin(), groups.end(),
                        [](const TypeGroup& g) { return g.type == kNameTableType; });
  for (const TypeGroup& g : groups) {
    if (g.members.size() > 0xFFFF) { Fail(error, "too many resources of one type"); return {}; }
  }

  Out o;
  // DOS header and stub.
  MzHeader mz{};
  mz.magic = kMzMagic;
  mz.bytesOnLastPage = 0x80;
  mz.pages = 1;
  mz.headerParagraphs = 4;
  mz.maxAlloc = 0xFFFF;
  mz.sp = 0xB8;
  mz.relocationOffset = 0x40;
  mz.newHeaderOffset = 0x80;
  o.Raw(&mz, sizeof mz);
  o.Raw(kStub, sizeof kStub);
  // The terminating zero of the C string is left out; the dollar sign ends the text for DOS.
  o.Raw(kStubText, sizeof kStubText - 1);
  // The NE header must land on newHeaderOffset. A message running past 0x80 would push it to 0x100
  // while the field still said 0x80.
  o.PadTo(0x80);

  const size_t ne = o.size();
  o.bytes.resize(ne + sizeof(NeHeader));

  // Resource table.
  const size_t rsrc = o.size();
  o.U16(layout.alignShift);
  struct Fixup { size_t at; const ResourceData* r; };
  std::vector<Fixup> entryFixups;       // where each entry's offset and length go
  std::vector<std::pair<size_t, std::string>> nameFixups;  // where a name offset goes
  for (const TypeGroup& g : groups) {
    // The position is noted before the zero type field is written, so the name offset later
    // replaces exactly that field.
    if (g.type == 0) nameFixups.push_back({o.size(), g.typeName});
    o.U16(g.type);
    o.U16(uint16_t(g.members.size()));
    o.U32(0);
    for (const ResourceData* r : g.members) {
      entryFixups.push_back({o.size(), r});
      o.U16(0);
      o.U16(0);
      o.U16(r->flags);
      if (r->id == 0) nameFixups.push_back({o.size() + 0, r->idName});
      o.U16(r->id);
      o.U32(0);
    }
  }
  // A zero type ends the list. Named types also hold zero up to here, but get a nonzero name
  // offset below.
  o.U16(0);
  // Identical spellings share one string. Offsets count from the start of the resource table, not
  // of the file.
  std::map<std::string, size_t> nameAt;
  for (auto& [at, name] : nameFixups) {
    auto it = nameAt.find(name);
    if (it == nameAt.end()) {
      it = nameAt.emplace(name, o.size() - rsrc).first;
      o.Counted(name);
    }
    // The high bit marks a number in type and id fields, so a name offset has to stay below it.
    if (it->second >= 0x8000) { Fail(error, "resource table too large"); return {}; }
    o.Put16(at, uint16_t(it->second));
  }
  o.U8(0);

  // Resident names: the module name at ordinal 0, then the exports marked resident.
  const size_t resNames = o.size();
  o.Counted(layout.moduleName);
  o.U16(0);
  for (const Export& e : exports) {
    if (!e.resident) continue;
    o.Counted(e.name);
    o.U16(e.ordinal);
  }
  o.U8(0);
  // No imported modules: an empty reference table and an imported-name table of one zero.
  const size_t modRef = o.size();
  // The reference table takes no bytes, so both offsets are the same.
  const size_t impNames = o.size();
  o.U8(0);

  // Entry table: one exported constant entry per ordinal, gaps as unused bundles.
  const size_t entry = o.size();
  // The first ordinal not yet described. Ordinals 1, 2 and 5 give a bundle of two, an unused
  // bundle of two for 3 and 4, then a bundle of one. Being 32 bits wide, it can pass 65535 without
  // wrapping.
  uint32_t next = 1;
  size_t i = 0;
  while (i < exports.size()) {
    uint32_t ord = exports[i].ordinal;
    while (next < ord) {
      // A bundle count is one byte, so a gap of 299 becomes 255 and 44.
      uint32_t gap = std::min<uint32_t>(ord - next, 255);
      o.U8(uint8_t(gap));
      o.U8(kBundleUnused);
      next += gap;
    }
    size_t run = i;
    while (run < exports.size() && exports[run].ordinal == next + (run - i) && run - i < 255) ++run;
    o.U8(uint8_t(run - i));
    o.U8(kBundleConstant);
    for (size_t k = i; k < run; ++k) {
      o.U8(kEntryExported);
      o.U16(exports[k].ordinal);
    }
    next += uint32_t(run - i);
    i = run;
  }
  o.U8(0);
  const size_t entryLength = o.size() - entry;

  // Non-resident names: the description at ordinal 0, then the exports.
  const size_t nonRes = o.size();
  if (layout.description.size() > 255) { Fail(error, "description longer than 255 bytes"); return {}; }
  // A zero length ends the table, so an empty description would hide every export.
  o.Counted(layout.description.empty() ? layout.moduleName : layout.description);
  o.U16(0);
  for (const Export& e : exports) {
    if (e.resident) continue;
    o.Counted(e.name);
    o.U16(e.ordinal);
  }
  o.U8(0);
  const size_t nonResLength = o.size() - nonRes;
  // The header stores table offsets in 16 bits relative to ne. All tables lie before this point,
  // so one check at the end covers them.
  if (nonResLength > 0xFFFF || o.size() - ne > 0xFFFF)
    { Fail(error, "name tables too large"); return {}; }

  // Resource data.
  const size_t unit = size_t(1) << layout.alignShift;
  const ResourceData* locator = extra.empty() ? nullptr : &extra[0];
  size_t locatorAt = 0;
  for (const Fixup& f : entryFixups) {
    o.PadTo(unit);
    size_t start = o.size();
    // Lengths are stored in units, rounded up: with a shift of 4, 20 bytes take 2 units. The exact
    // byte count is not recorded.
    size_t units = (f.r->data.size() + unit - 1) / unit;
    if ((start >> layout.alignShift) > 0xFFFF || units > 0xFFFF)
      { Fail(error, "resources too large for the alignment shift"); return {}; }
    if (f.r == locator) locatorAt = start;
    o.Raw(f.r->data.data(), f.r->data.size());
    o.PadTo(unit);
    o.Put16(f.at, uint16_t(start >> layout.alignShift));
    o.Put16(f.at + 2, uint16_t(units));
  }

  // The code object.
  if (locator) {
    // The code object has no entry in the resource table; its place and size are recorded in the
    // locator, which could not be filled in before this point.
    o.PadTo(16);
    size_t at = o.size();
    if (at + layout.payload.size() > 0xFFFFFFFFu) { Fail(error, "code object too large"); return {}; }
    o.Raw(layout.payload.data(), layout.payload.size());
    o.Put32(locatorAt, kPayloadMagic);
    o.Put16(locatorAt + 4, 1);
    o.Put32(locatorAt + 8, uint32_t(at));
    o.Put32(locatorAt + 12, uint32_t(layout.payload.size()));
    uint64_t h = Fnv1a64(layout.payload.data(), layout.payload.size());
    o.Put32(locatorAt + 16, uint32_t(h));
    o.Put32(locatorAt + 20, uint32_t(h >> 32));
  }

  NeHeader h{};
  h.magic = kNeMagic;
  h.linkerVersion = 5;
  h.linkerRevision = 1;
  h.entryTableOffset = uint16_t(entry - ne);
  h.entryTableLength = uint16_t(entryLength);
  h.flags = kLibraryFlag;
  h.nonResidentNamesLength = uint16_t(nonResLength);
  // No segments are written, so the empty segment table shares the resource table's offset.
  h.segmentTableOffset = uint16_t(rsrc - ne);
  h.resourceTableOffset = uint16_t(rsrc - ne);
  h.residentNamesOffset = uint16_t(resNames - ne);
  h.moduleRefTableOffset = uint16_t(modRef - ne);
  h.importedNamesOffset = uint16_t(impNames - ne);
  h.nonResidentNamesOffset = uint32_t(nonRes);
  h.segmentShift = layout.alignShift;
  h.resourceSegments = uint16_t(std::min<size_t>(entryFixups.size(), 0xFFFF));
  h.targetOs = kTargetWindows;
  h.expectedVersion = kWindowsVersion;
  memcpy(o.bytes.data() + ne, &h, sizeof h);
  // A member of a local object is not moved implicitly; without std::move the whole file would be
  // copied.
  return std::move(o.bytes);
}

// The file span must be the bytes c was read from, since offsets are used unchecked. The locator
// is skipped because WriteContainer refuses its type and makes a new one.
std::vector<ResourceData> CopyResources(const Container& c, std::span<const uint8_t> file) {
  std::vector<ResourceData> out;
  for (const Resource& r : c.resources) {
    if (r.type == 0 && EqualsIgnoreCase(r.typeName, kPayloadTypeName)) continue;
    ResourceData d;
    d.type = r.type;
    d.typeName = r.typeName;
    d.id = r.id;
    d.idName = r.idName;
    d.flags = r.flags;
    d.data.assign(file.begin() + r.offset, file.begin() + r.offset + r.size);
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace dxne

// The container reader. Every offset and length read from the file is checked before use; the
// checks follow the order the tool picker reads in, so a file the picker rejects is rejected
// here with the same reason.
#include <algorithm>
#include <cstring>

#include "dxne/container.h"
#include "dxne/format.h"

namespace dxne {
namespace {

// Bounds-checked little-endian reads over the whole file. Bytes in `unread` were never read
// from the file: a read that needs any of them is noted, so the parse can be answered with
// Error::Unread instead of a result made from bytes the file may not have.
class Bytes {
 public:
  Bytes(std::span<const uint8_t> file, Span unread) : file_(file), unread_(unread) {}
  size_t size() const { return file_.size(); }
  bool Has(uint64_t offset, uint64_t count) const {
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. In a 100-byte file, offset 90 with count 20 fails because 20 > 10.
    return offset <= file_.size() && count <= file_.size() - offset;
  }
  void Touch(uint64_t at, uint64_t count) const {
    // Half-open ranges overlap when each starts before the other ends. The default empty span has
    // `to` equal to 0, so it never matches. The flag is mutable so that const reads can set it,
    // and it is never cleared.
    if (at < unread_.to && at + count > unread_.from) touchedUnread_ = true;
  }
  bool TouchedUnread() const { return touchedUnread_; }
  // The U8, U16 and U32 reads do no bounds check of their own; the caller must have passed the
  // range through Has first.
  uint8_t U8(uint64_t at) const {
    Touch(at, 1);
    return file_[at];
  }
  uint16_t U16(uint64_t at) const {
    Touch(at, 2);
    return uint16_t(file_[at] | (file_[at + 1] << 8));
  }
  uint32_t U32(uint64_t at) const { return uint32_t(U16(at)) | (uint32_t(U16(at + 2)) << 16); }
  // A length-prefixed string; false when it runs past `limit`.
  bool Counted(uint64_t at, uint64_t limit, std::string& out) const {
    // `at` is the length byte, and the text must end by `limit` as well as within the file. With
    // at 10, n 5 and limit 15 the text would end at 16, so it fails. The caller advances past the
    // string itself.
    if (at >= limit || !Has(at, 1)) return false;
    uint8_t n = U8(at);
    if (at + 1 + n > limit || !Has(at + 1, n)) return false;
    Touch(at + 1, n);
    out.assign(reinterpret_cast<const char*>(file_.data() + at + 1), n);
    return true;
  }
  const uint8_t* data() const { return file_.data(); }

 private:
  std::span<const uint8_t> file_;
  Span unread_;
  mutable bool touchedUnread_ = false;
};

// Each entry is a length byte, the text and a 2-byte ordinal; a zero length byte ends the list,
// and reaching `limit` without one is an error. The first entry goes to `first` and is not an
// export. Entries added before an error stay in `out`.
Error ReadNameList(const Bytes& b, uint64_t at, uint64_t limit, bool resident, Container& out,
                   std::string& first) {
  bool isFirst = true;
  while (true) {
    if (at >= limit || !b.Has(at, 1)) return Error::BadNames;
    if (b.U8(at) == 0) return Error::None;
    std::string name;
    if (!b.Counted(at, limit, name)) return Error::BadNames;
    // A 4-letter name at 100 has its text at 101 to 104 and its ordinal at 105, so the next entry
    // starts at 107.
    at += 1 + name.size();
    if (at + 2 > limit || !b.Has(at, 2)) return Error::BadNames;
    uint16_t ordinal = b.U16(at);
    at += 2;
    if (isFirst) {
      first = name;
      isFirst = false;
      continue;
    }
    out.exports.push_back({ordinal, name, resident});
  }
}

Error ReadEntryTable(const Bytes& b, uint64_t at, uint64_t length, Container& out) {
  if (!b.Has(at, length)) return Error::BadEntryTable;
  uint64_t end = at + length;
  // Wider than the 16-bit ordinals it counts, so passing 0xFFFF is detected instead of wrapping to
  // 0.
  uint32_t ordinal = 1;
  while (at < end) {
    uint8_t count = b.U8(at);
    if (count == 0) return Error::None;
    if (at + 2 > end) return Error::BadEntryTable;
    uint8_t kind = b.U8(at + 1);
    at += 2;
    // Bytes per entry: unused bundles store none, movable entries take 6 and every other kind 3.
    uint64_t each = kind == kBundleUnused ? 0 : kind == kBundleMovable ? 6 : 3;
    if (at + each * count > end) return Error::BadEntryTable;
    for (unsigned i = 0; i < count; ++i, ++ordinal) {
      if (ordinal > 0xFFFF) return Error::BadEntryTable;
      // Unused bundles still advance the ordinal. A bundle of 2 unused entries followed by one
      // constant entry records only ordinal 3.
      if (kind != kBundleUnused) out.entryOrdinals.push_back(uint16_t(ordinal));
    }
    at += each * count;
  }
  // A table that fills its stated length without the closing zero is still whole.
  return Error::None;
}

Error ReadNameTable(const Bytes& b, const Resource& r, Container& out) {
  uint64_t at = r.offset;
  uint64_t end = uint64_t(r.offset) + r.size;
  b.Touch(at, end - at);  // the entries' texts are read through data()
  while (at + 2 <= end) {
    uint16_t length = b.U16(at);
    if (length == 0) return Error::None;
    // The smallest entry is 8 bytes: length, type and id at 2 bytes each, then two empty strings'
    // terminators. The minimum also guarantees that `at` moves forward.
    if (length < 8 || at + length > end) return Error::BadNameTable;
    NameEntry e;
    e.type = b.U16(at + 2);
    e.id = b.U16(at + 4);
    const char* text = reinterpret_cast<const char*>(b.data() + at + 6);
    size_t room = length - 6;
    // Both searches are confined to this entry, and a result equal to the room left means the
    // terminator is missing. With length 8 the room is 2: two zero bytes give two empty names,
    // while one letter and a zero leave no space for the second string and fail.
    size_t n1 = strnlen(text, room);
    if (n1 == room) return Error::BadNameTable;
    size_t n2 = strnlen(text + n1 + 1, room - n1 - 1);
    if (n1 + 1 + n2 == room) return Error::BadNameTable;
    e.typeName.assign(text, n1);
    e.resourceName.assign(text + n1 + 1, n2);
    out.nameTable.push_back(std::move(e));
    at += length;
  }
  // Resources are padded to the alignment unit, so the closing zero may be the padding itself;
  // a table that ends without one is cut.
  return at >= end ? Error::BadNameTable : Error::None;
}

Error Parse(const Bytes& b, Container& out, bool requirePayload, bool checkHash) {
  // Clears results of an earlier parse, so a caller can parse again into the same object. After an
  // error `out` may hold the tables read so far.
  out = Container{};
  // This one check covers all the fixed DOS header reads below, and the one at `ne` does the same
  // for the Windows header.
  if (!b.Has(0, 64)) return Error::Truncated;
  if (b.U16(0) != kMzMagic) return Error::NotMz;
  if (b.U16(24) < 64) return Error::DosProgram;
  uint64_t ne = b.U32(60);
  if (!b.Has(ne, 64)) return Error::Truncated;
  if (b.U16(ne) != kNeMagic) return Error::NotNe;
  if (b.U8(ne + 54) != kTargetWindows) return Error::NotWindows;
  if (b.U16(ne + 62) < 0x300) return Error::OldWindows;
  uint16_t rsrcRel = b.U16(ne + 36);
  uint16_t resNamesRel = b.U16(ne + 38);
  if (rsrcRel == resNamesRel) return Error::NoResources;

  // Resource table.
  uint64_t rsrc = ne + rsrcRel;
  if (!b.Has(rsrc, 2)) return Error::BadResourceTable;
  uint16_t shift = b.U16(rsrc);
  if (shift > 15) return Error::BadAlignment;
  out.alignShift = shift;
  uint64_t at = rsrc + 2;
  while (true) {
    if (!b.Has(at, 2)) return Error::BadResourceTable;
    uint16_t type = b.U16(at);
    // A zero type word ends the table, so a block whose type is an offset to a name always has a
    // nonzero offset.
    if (type == 0) break;
    if (!b.Has(at, 8)) return Error::BadResourceTable;
    uint16_t count = b.U16(at + 2);
    at += 8;
    if (!b.Has(at, uint64_t(count) * 12)) return Error::BadResourceTable;
    std::string typeName;
    // Name offsets count from the start of the resource table, not of the file. The name may lie
    // anywhere up to the end of the file.
    if (!(type & kIntegerId) && !b.Counted(rsrc + type, b.size(), typeName))
      return Error::BadResourceName;
    for (unsigned i = 0; i < count; ++i, at += 12) {
      Resource r;
      // Type 0 marks a resource whose type is known by typeName, which is how FindResource tells
      // the two forms apart.
      r.type = (type & kIntegerId) ? type : 0;
      r.typeName = typeName;
      r.flags = b.U16(at + 4);
      uint16_t id = b.U16(at + 6);
      if (id & kIntegerId) {
        r.id = id;
      } else if (!b.Counted(rsrc + id, b.size(), r.idName)) {
        return Error::BadResourceName;
      }
      // With shift 4 a stored offset of 0x20 means byte 0x200 and a length of 3 means 48 bytes.
      // Even 0xFFFF at the largest shift, 15, gives 0x7FFF8000, so the casts to 32 bits below lose
      // nothing.
      uint64_t offset = uint64_t(b.U16(at)) << shift;
      uint64_t size = uint64_t(b.U16(at + 2)) << shift;
      if (!b.Has(offset, size)) return Error::ResourceOutOfRange;
      r.offset = uint32_t(offset);
      r.size = uint32_t(size);
      out.resources.push_back(std::move(r));
    }
  }

  // The name table: the first resource of the first type-15 block that has one.
  for (const Resource& r : out.resources) {
    if (r.type != kNameTableType) continue;
    if (Error e = ReadNameTable(b, r, out); e != Error::None) return e;
    break;
  }

  // Module names and exports.
  if (Error e = ReadNameList(b, ne + resNamesRel, b.size(), true, out, out.moduleName);
      e != Error::None)
    return e;
  // Unlike the other table offsets in this header, this one counts from the start of the file, so
  // `ne` is not added.
  uint64_t nonRes = b.U32(ne + 44);
  uint16_t nonResLength = b.U16(ne + 32);
  if (nonResLength != 0) {
    if (!b.Has(nonRes, nonResLength)) return Error::BadNames;
    if (Error e = ReadNameList(b, nonRes, nonRes + nonResLength, false, out, out.description);
        e != Error::None)
      return e;
  }
  if (Error e = ReadEntryTable(b, ne + b.U16(ne + 4), b.U16(ne + 6), out); e != Error::None)
    return e;

  // The code object.
  for (const Resource& r : out.resources) {
    // Only the first matching resource is used. A damaged locator is an error even when the caller
    // does not require a payload.
    if (r.type != 0 || !EqualsIgnoreCase(r.typeName, kPayloadTypeName) || r.id != (kIntegerId | 1))
      continue;
    // The size test comes first so that the fixed reads up to byte 24 stay inside the resource,
    // whose range was checked above. At shift 4 a 16-byte resource fails and a 32-byte one passes.
    if (r.size < sizeof(PayloadRecord) || b.U32(r.offset) != kPayloadMagic)
      return Error::BadPayload;
    Payload p;
    p.offset = b.U32(r.offset + 8);
    p.length = b.U32(r.offset + 12);
    p.hash = uint64_t(b.U32(r.offset + 16)) | (uint64_t(b.U32(r.offset + 20)) << 32);
    if (!b.Has(p.offset, p.length)) return Error::BadPayload;
    out.payload = p;
    break;
  }
  if (!requirePayload) return Error::None;
  if (!out.payload) return Error::NoPayload;
  const Payload& p = *out.payload;
  static const uint8_t kElf[4] = {0x7F, 'E', 'L', 'F'};
  b.Touch(p.offset, 4);
  // The length test also protects the memcmp: the object's whole range was found to lie in the
  // file, so 64 bytes or more cover the 4 compared.
  if (p.length < 64 || memcmp(b.data() + p.offset, kElf, 4) != 0) return Error::BadPayload;
  // The hash reads through data(), which records nothing, so the whole object is noted here.
  // Without checkHash only the magic is, and a caller may leave the rest unread.
  if (checkHash) b.Touch(p.offset, p.length);
  if (checkHash && Fnv1a64(b.data() + p.offset, p.length) != p.hash) return Error::BadPayload;
  return Error::None;
}

}  // namespace

const char* ErrorText(Error error) {
  switch (error) {
    case Error::None: return "no error";
    case Error::Truncated: return "file is truncated";
    case Error::NotMz: return "no DOS executable header";
    case Error::DosProgram: return "a DOS program, not a Windows module";
    case Error::NotNe: return "no Windows executable header";
    case Error::NotWindows: return "not a Windows module";
    case Error::OldWindows: return "module needs a Windows version before 3.0";
    case Error::NoResources: return "module has no resources";
    case Error::BadAlignment: return "resource alignment shift out of range";
    case Error::BadResourceTable: return "resource table runs past the end of the file";
    case Error::ResourceOutOfRange: return "resource data lies past the end of the file";
    case Error::BadResourceName: return "resource name lies outside the file";
    case Error::BadNameTable: return "malformed resource name table";
    case Error::BadNames: return "malformed module name table";
    case Error::BadEntryTable: return "malformed entry table";
    case Error::NoPayload: return "module carries no code";
    case Error::BadPayload: return "module code is damaged";
    case Error::Unread: return "the bytes the reader needs were not read";
  }
  // Reached only for a value outside the enumerators, since every one of them returns above.
  return "unknown error";
}

Error ReadContainer(std::span<const uint8_t> file, Container& out, bool requirePayload, bool checkHash,
                    Span unread) {
  Bytes b(file, unread);
  Error e = Parse(b, out, requirePayload, checkHash);
  // Unread outranks even a success or a specific error, because either may rest on bytes that were
  // never loaded. The contents of `out` are then not to be used.
  return b.TouchedUnread() ? Error::Unread : e;
}

}  // namespace dxne


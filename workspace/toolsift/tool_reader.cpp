/*
 * Walks the resource table of a 16-bit NE executable to decide whether it is a tool file, and
 * takes out its descriptor and display name. ReadToolFileDescriptor sets up a Reading, whose Run
 * checks the headers and visits the type blocks in file order; each type yields a Mode, and
 * Resource reads the entries of id 1 accordingly. A failed seek or short read refuses the whole
 * file, while the handles are released on either outcome. The descriptor and the changed file name
 * live in static buffers that later calls overwrite, so callers must copy what they keep.
 */
#include "tool_reader.h"

#include <algorithm>
#include <cstring>

#include "host/services.h"
#include "windows.h"

namespace toolsift {
namespace {

constexpr uint16_t kMz = 0x5A4D, kNe = 0x454E;
constexpr uint16_t kBitmapType = 0x8002, kStringType = 0x8006, kNameTableType = 0x800F;
constexpr uint16_t kIdOne = 0x8001;
constexpr unsigned kMaxShift = 16;  // a larger unit puts every resource past any file

uint8_t g_descriptor[kDescriptorBytes];
char g_changed[260];

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// One open tool file; every read is whole or the reading fails.
struct File {
  HFILE h = HFILE_ERROR;
  // A read of zero bytes succeeds, which an empty counted string relies on.
  bool Read(void* to, UINT n) { return h != HFILE_ERROR && _lread(h, to, n) == n; }
  bool Seek(uint32_t at) {
    // The bound keeps the offset from turning negative in the signed LONG.
    return h != HFILE_ERROR && at <= 0x7FFFFFFF && _llseek(h, static_cast<LONG>(at), 0) == static_cast<LONG>(at);
  }
};

// The name table: loaded at the first type-15 block with an entry.
struct NameTable {
  HostHandle handle = 0;
  uint32_t size = 0;
  const uint8_t* Bytes() const { return handle ? static_cast<const uint8_t*>(HostLockHandle(handle)) : nullptr; }
  // The entry of the first table row for `type` (0x8000 masked off) names the type "TLST". Every
  // row must lie inside the table: a row that does not ends the walk.
  bool NamesDescriptor(uint16_t type) const {
    const uint8_t* t = Bytes();
    for (uint32_t at = 0; t && at + 6 <= size;) {
      const uint16_t length = U16(t + at);
      // A length of at least 6 also guarantees that the walk advances.
      if (length == 0 || length < 6 || at + length > size) return false;
      if ((U16(t + at + 2) & 0x7FFF) == (type & 0x7FFF)) {
        const char* name = reinterpret_cast<const char*>(t + at + 6);
        const uint32_t room = length - 6;
        // Five bytes are compared so that the closing zero counts: a longer name starting with
        // TLST does not match. A row of length 12 leaves room for 6.
        return room >= 5 && std::memcmp(name, "TLST", 5) == 0;
      }
      at += length;
    }
    return false;
  }
};

enum class Mode { kNone, kPicture, kName, kDescriptor };

struct Reading {
  File f;
  uint32_t table = 0;  // the resource table's place in the file
  unsigned shift = 0;
  NameTable names;
  bool found = false;
  char* name = nullptr;

  // Offsets and sizes are stored in units of 1 << shift: 0x10 with shift 4 is byte 0x100. The
  // widening comes first so that no bits are lost.
  uint64_t Units(uint16_t v) const { return static_cast<uint64_t>(v) << shift; }

  bool LoadNames(uint32_t blockAt, uint16_t count) {
    uint8_t entry[12];
    if (!f.Read(entry, 12)) return false;
    // Only the block's first entry is loaded as the name table.
    const uint64_t at = Units(U16(entry)), size = Units(U16(entry + 2));
    if (size > kResourceLimit) return false;
    names.handle = HostAllocHandle(static_cast<int32_t>(size), kHandleRelocatable);
    if (!names.handle) return false;
    names.size = static_cast<uint32_t>(size);
    auto* to = static_cast<uint8_t*>(HostLockHandle(names.handle));
    if (!to || !f.Seek(static_cast<uint32_t>(at)) || !f.Read(to, static_cast<UINT>(size))) return false;
    // The rest of the type's entries are skipped.
    return f.Seek(blockAt + 8 + 12u * count);
  }

  // The mode of a numbered type (a type known by name is read by NamedType).
  Mode ModeOf(uint16_t type) const {
    if (type == kBitmapType) return Mode::kPicture;
    if (type == kStringType) return Mode::kName;
    // A set high bit marks a numbered type, and numbers up to 15 are never taken for a descriptor.
    // The name table must already be loaded, so a descriptor block that precedes it is not
    // recognised.
    if ((type & 0x8000) && (type & 0x7FFF) > 15 && names.handle && names.NamesDescriptor(type)) return Mode::kDescriptor;
    return Mode::kNone;
  }

  // A type stored by name: its counted name at that offset of the resource table.
  bool NamedType(uint16_t type, uint32_t back, Mode* mode) {
    uint8_t length = 0;
    char text[255];
    // Without the high bit the type is an offset from the start of the resource table. The 255
    // bytes of `text` fit the longest name a one-byte length can give.
    if (!f.Seek(table + type) || !f.Read(&length, 1) || !f.Read(text, length)) return false;
    if (length == 4 && std::memcmp(text, "TLST", 4) == 0) *mode = Mode::kDescriptor;
    return f.Seek(back);
  }

  bool Resource(Mode mode, const uint8_t* entry) {
    const uint64_t at = Units(U16(entry)), size = Units(U16(entry + 2));
    if (size > kResourceLimit || at > 0x7FFFFFFF) return false;
    if (!f.Seek(static_cast<uint32_t>(at))) return false;
    switch (mode) {
      case Mode::kDescriptor:
        if (size < kDescriptorBytes || !f.Read(g_descriptor, kDescriptorBytes)) return false;
        found = true;
        return true;
      case Mode::kName: {
        // The display name is string 1 of the block, so string 0 is read over first. The bytes 0,
        // 7, "Fixture" skip nothing and take 7 characters; a longer name is cut to kNameBytes - 1.
        uint8_t skip = 0, length = 0;
        char zero[255];
        if (!f.Read(&skip, 1) || !f.Read(zero, skip) || !f.Read(&length, 1)) return false;
        const UINT take = std::min<UINT>(length, kNameBytes - 1);
        if (!f.Read(name, take)) return false;
        name[take] = 0;
        return true;
      }
      case Mode::kPicture: {
        // Read whole and dropped: the picker shows no picture of its own.
        HostHandle bits = HostAllocHandle(static_cast<int32_t>(size), kHandleRelocatable);
        if (!bits) return false;
        void* to = HostLockHandle(bits);
        const bool whole = to && f.Read(to, static_cast<UINT>(size));
        HostFreeHandle(bits);
        return whole;
      }
      default: return true;
    }
  }

  bool Run(const char* path) {
    OFSTRUCT of{};
    f.h = OpenFile(path, &of, OF_READ);
    uint8_t mz[64], ne[64], word[2];
    // A relocation offset of at least 64 shows that the header is long enough to hold the NE
    // header's position at byte 60.
    if (!f.Read(mz, 64) || U16(mz) != kMz || U16(mz + 24) < 64) return false;
    const uint32_t neAt = U32(mz + 60);
    if (!f.Seek(neAt) || !f.Read(ne, 64)) return false;
    // Target 2 is Windows, and the word at 62 is the expected Windows version. Equal offsets of
    // the resource table and the resident name table after it mean there are no resources.
    if (U16(ne) != kNe || ne[54] != 2 || U16(ne + 62) < 0x300 || U16(ne + 36) == U16(ne + 38)) return false;
    table = neAt + U16(ne + 36);
    if (!f.Seek(table) || !f.Read(word, 2)) return false;
    shift = U16(word);
    if (shift > kMaxShift) return false;
    uint32_t blockAt = table + 2;
    for (;;) {
      uint8_t block[8];
      if (!f.Seek(blockAt) || !f.Read(block, 8)) return false;
      const uint16_t type = U16(block), count = U16(block + 2);
      if (type == 0) return true;
      // A block is an 8-byte head and 12 bytes per entry: one at 0xC2 with one entry is followed
      // by the next at 0xD6.
      const uint32_t next = blockAt + 8 + 12u * count;
      if (type == kNameTableType && !names.handle && count >= 1) {
        if (!LoadNames(blockAt, count)) return false;
        blockAt = next;
        continue;
      }
      Mode mode = ModeOf(type);
      if (!(type & 0x8000) && !NamedType(type, blockAt + 8, &mode)) return false;
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[12];
        // Each entry is sought afresh, since reading the previous entry's resource moved the file
        // position.
        if (!f.Seek(blockAt + 8 + 12 * i) || !f.Read(entry, 12)) return false;
        if (mode != Mode::kNone && U16(entry + 6) == kIdOne && !Resource(mode, entry)) return false;
      }
      blockAt = next;
    }
  }
};

}  // namespace

const uint8_t* ReadToolFileDescriptor(const char* path, char* name, uint16_t* picture) {
  if (name) name[0] = 0;
  if (picture) *picture = 0;
  char scratch[kNameBytes] = {};
  Reading r;
  // Resource writes the name without a null check, so a caller that wants none still needs a
  // buffer here.
  r.name = name ? name : scratch;
  const bool read = path && r.Run(path);
  if (r.f.h != HFILE_ERROR) _lclose(r.f.h);
  if (r.names.handle) HostFreeHandle(r.names.handle);
  if (!read || !r.found) {
    // The name may have been read before a later block failed, so it is cleared again.
    if (name) name[0] = 0;
    return nullptr;
  }
  return g_descriptor;
}

int16_t ToolCategoryOf(const uint8_t* table, size_t tableBytes, uint32_t signature, uint32_t kindFlags) {
  // Rows are 6 bytes, a signature and a category word; a partial row at the end is ignored.
  for (size_t at = 0; table && at + 6 <= tableBytes; at += 6) {
    const uint16_t category = U16(table + at + 4);
    if (category == 0) break;
    if (U32(table + at) == signature) return static_cast<int16_t>(category);
  }
  // Only the low 16 flag bits count, and the order of the tests decides: 0x0005 gives 1 before the
  // test for 5 is reached, and 0x0014 passes the first test by and gives 2.
  const uint16_t k = static_cast<uint16_t>(kindFlags);
  if ((k & 0x3001) && (k & 0x0004)) return 1;
  if (k & 0x0018) return 2;
  if ((k & 0x0001) && !(k & 0x0004)) return 5;
  if (k & 0x0602) return 7;
  return 6;
}

const char* ChangeExtension(const char* fileName, const char* extension) {
  const size_t ext = std::min<size_t>(extension ? std::strlen(extension) : 0, sizeof g_changed - 2);
  const char* dot = fileName ? std::strchr(fileName, '.') : nullptr;
  size_t base = fileName ? (dot ? static_cast<size_t>(dot - fileName) : std::strlen(fileName)) : 0;
  // An overlong base is cut, not the extension: 400 characters with "dxt" keep 255, and with the
  // dot, the extension and the zero fill exactly 260 bytes.
  base = std::min(base, sizeof g_changed - 2 - ext);
  if (base) std::memcpy(g_changed, fileName, base);
  g_changed[base] = '.';
  if (ext) std::memcpy(g_changed + base + 1, extension, ext);
  g_changed[base + 1 + ext] = 0;
  return g_changed;
}

}  // namespace toolsift

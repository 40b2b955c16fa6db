// The tool files against the tool picker's way of reading them: a reader written here straight
// from the picker's algorithm, sharing no code with the container library or LoadLibrary, reads
// the packed probes and a set of hand-built files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxne/container.h"
#include "dxne/writer.h"

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) | (uint32_t(U16(p + 2)) << 16); }

struct PickerResult {
  bool ok = false;
  uint8_t descriptor[256] = {};
  char name[33] = {};
};

// The picker's reading of a tool file: MZ and NE checks, then the resource table type by type,
// the name table loaded when met, the descriptor found through it (or through a type stored by
// name), the display name from string block 1, and bitmaps read and dropped.
PickerResult PickerRead(const std::string& path) {
  PickerResult r;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return r;
  auto read = [&](void* p, size_t n) { return std::fread(p, 1, n, f) == n; };
  auto seek = [&](long at) { return std::fseek(f, at, SEEK_SET) == 0; };
  std::vector<uint8_t> nameTable;
  bool nameTableLoaded = false;
  bool success = false;
  bool failed = false;
  uint8_t mz[64], ne[64], word[2];
  if (!read(mz, 64) || U16(mz) != 0x5A4D || U16(mz + 24) < 64) failed = true;
  long neAt = failed ? 0 : long(U32(mz + 60));
  if (!failed && (!seek(neAt) || !read(ne, 64))) failed = true;
  if (!failed && (U16(ne) != 0x454E || ne[54] != 2 || U16(ne + 62) < 0x300 || U16(ne + 36) == U16(ne + 38)))
    failed = true;
  long table = failed ? 0 : neAt + U16(ne + 36);
  if (!failed && (!seek(table) || !read(word, 2))) failed = true;
  unsigned shift = failed ? 0 : U16(word);
  while (!failed) {
    uint8_t block[8];
    if (!read(block, 8)) {
      failed = true;
      break;
    }
    uint16_t type = U16(block);
    uint16_t count = U16(block + 2);
    if (type == 0) break;
    enum { kNone, kPicture, kName, kDescriptor } mode = kNone;
    if (type == 0x8002) {
      mode = kPicture;
    } else if (type == 0x8006) {
      mode = kName;
    } else if (type == 0x800F && !nameTableLoaded && count >= 1) {
      uint8_t entry[12];
      if (!read(entry, 12)) {
        failed = true;
        break;
      }
      long back = std::ftell(f);
      nameTable.resize(size_t(U16(entry + 2)) << shift);
      if (!seek(long(size_t(U16(entry)) << shift)) || !read(nameTable.data(), nameTable.size())) {
        failed = true;
        break;
      }
      nameTableLoaded = true;
      if (!seek(back + 12L * (count - 1))) failed = true;
      continue;
    } else if ((type & 0x8000) && (type & 0x7FFF) > 15) {
      if (nameTableLoaded) {
        for (size_t at = 0; at + 6 < nameTable.size();) {
          uint16_t len = U16(&nameTable[at]);
          if (len == 0) break;
          if ((U16(&nameTable[at + 2]) & 0x7FFF) == (type & 0x7FFF)) {
            if (std::strncmp(reinterpret_cast<const char*>(&nameTable[at + 6]), "TLST", 5) == 0) mode = kDescriptor;
            break;
          }
          at += len;
        }
      }
    } else if (!(type & 0x8000)) {
      long back = std::ftell(f);
      uint8_t n;
      char text[256] = {};
      if (!seek(table + type) || !read(&n, 1) || !read(text, n)) {
        failed = true;
        break;
      }
      if (n == 4 && std::memcmp(text, "TLST", 4) == 0) mode = kDescriptor;
      seek(back);
    }
    for (unsigned i = 0; i < count && !failed; ++i) {
      uint8_t entry[12];
      if (!read(entry, 12)) {
        failed = true;
        break;
      }
      if (mode == kNone || U16(entry + 6) != 0x8001) continue;
      long back = std::ftell(f);
      size_t size = size_t(U16(entry + 2)) << shift;
      long offset = long(size_t(U16(entry)) << shift);
      if (size > 10000) {
        failed = true;
        break;
      }
      if (mode == kDescriptor) {
        if (size < 256 || !seek(offset) || !read(r.descriptor, 256)) {
          failed = true;
          break;
        }
        success = true;
      } else if (mode == kName) {
        uint8_t n0, n1;
        if (!seek(offset) || !read(&n0, 1) || std::fseek(f, n0, SEEK_CUR) != 0 || !read(&n1, 1)) {
          failed = true;
          break;
        }
        size_t take = std::min<size_t>(n1, 32);
        if (!read(r.name, take)) {
          failed = true;
          break;
        }
        r.name[take] = 0;
      } else {
        std::vector<uint8_t> picture(size);
        if (!seek(offset) || !read(picture.data(), size)) {
          failed = true;
          break;
        }
      }
      seek(back);
    }
  }
  std::fclose(f);
  r.ok = success && !failed;
  return r;
}

std::string Probe(const char* file) { return std::string(DX_TEST_TOOL_DIR) + "/" + file; }

void ExpectDescriptor(const PickerResult& r, const char* signature, uint32_t kind, uint32_t b, uint32_t c) {
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.descriptor), 4), signature);
  EXPECT_EQ(U32(r.descriptor + 4), kind);
  EXPECT_EQ(U32(r.descriptor + 8), b);
  EXPECT_EQ(U32(r.descriptor + 12), c);
  for (int i = 16; i < 256; ++i) ASSERT_EQ(r.descriptor[i], 0) << "offset " << i;
}

TEST(PickerReader, ReadsTheProbeDescriptorThroughTheNameTable) {
  PickerResult r = PickerRead(Probe("probe.dxt"));
  ExpectDescriptor(r, "Prob", 0x0001, 0x00440502, 0x08004002);
  EXPECT_STREQ(r.name, "Probe");
}

TEST(PickerReader, ReadsADescriptorTypeNumberedLikeTheGridTool) {
  PickerResult r = PickerRead(Probe("probe2.dxt"));
  ExpectDescriptor(r, "PrbA", 0x0001, 0x10440500, 0x08000002);
  EXPECT_STREQ(r.name, "Probe Pair");
}

// Hand-built files: each case names what the picker must make of it, and the container reader
// must agree on whether it is a tool file.
struct Fixture {
  const char* what;
  dxne::ContainerSpec layout;
  bool pickerOk;
  const char* name;
};

std::vector<uint8_t> Strings(const std::vector<std::string>& s) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 16; ++i) {
    std::string v = i < int(s.size()) ? s[size_t(i)] : std::string();
    out.push_back(uint8_t(v.size()));
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

std::vector<uint8_t> NameTableEntry(uint16_t type, uint16_t id, const std::string& typeName) {
  std::vector<uint8_t> e;
  uint16_t len = uint16_t(6 + typeName.size() + 2);
  for (uint16_t v : {len, type, id}) {
    e.push_back(uint8_t(v));
    e.push_back(uint8_t(v >> 8));
  }
  e.insert(e.end(), typeName.begin(), typeName.end());
  e.push_back(0);
  e.push_back(0);
  e.push_back(0);  // end of the table
  e.push_back(0);
  return e;
}

dxne::ContainerSpec Base(std::vector<dxne::ResourceData> resources) {
  dxne::ContainerSpec s;
  s.moduleName = "fixture";
  s.resources = std::move(resources);
  s.exports = {{1, "_toolmain", false}};
  return s;
}

dxne::ResourceData Res(uint16_t type, uint16_t id, std::vector<uint8_t> data, std::string typeName = {}) {
  dxne::ResourceData r;
  r.type = type;
  r.typeName = std::move(typeName);
  r.id = id;
  r.data = std::move(data);
  return r;
}

std::vector<uint8_t> Descriptor(size_t size) {
  std::vector<uint8_t> d(size, 0);
  std::memcpy(d.data(), "Fixt", 4);
  return d;
}

TEST(PickerReader, AgreesWithTheContainerReaderOnHandBuiltFiles) {
  std::string forty(40, 'n');
  std::vector<Fixture> cases = {
      {"numbered type 0x7F01 named in the name table",
       Base({Res(0x800F, 0x8001, NameTableEntry(0xFF01, 1, "TLST")), Res(0xFF01, 0x8001, Descriptor(256)),
             Res(0x8006, 0x8001, Strings({"", "Fixture"}))}),
       true, "Fixture"},
      {"type stored by name in the resource table",
       Base({Res(0, 0x8001, Descriptor(256), "TLST"), Res(0x8006, 0x8001, Strings({"", "Named"}))}), true, "Named"},
      {"display name of 40 characters is cut to 32",
       Base({Res(0, 0x8001, Descriptor(256), "TLST"), Res(0x8006, 0x8001, Strings({"zero", forty}))}), true,
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"descriptor under 256 bytes", Base({Res(0, 0x8001, Descriptor(240), "TLST")}), false, ""},
      {"descriptor above 10000 bytes", Base({Res(0, 0x8001, Descriptor(10016), "TLST")}), false, ""},
      {"numbered type whose name-table entry is not TLST",
       Base({Res(0x800F, 0x8001, NameTableEntry(0xFF01, 1, "TKND")), Res(0xFF01, 0x8001, Descriptor(256))}),
       false, ""},
      {"no descriptor with id 1", Base({Res(0, 0x8002, Descriptor(256), "TLST")}), false, ""},
  };
  // A folder of this process's own: other test runs write their fixtures at the same time.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dx_picker_fixtures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Fixture& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    std::vector<uint8_t> bytes = dxne::WriteContainer(c.layout, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    std::string path = (dir / "fixture.dxt").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    PickerResult r = PickerRead(path);
    EXPECT_EQ(r.ok, c.pickerOk);
    if (c.pickerOk) {
      EXPECT_STREQ(r.name, c.name);
    }

    dxne::Container parsed;
    ASSERT_EQ(dxne::ReadContainer(bytes, parsed, false), dxne::Error::None);
    const dxne::Resource* d = dxne::FindResource(parsed, dxne::ResourceRef::Name("TLST"), dxne::ResourceRef::Number(1));
    EXPECT_EQ(d != nullptr && d->size >= 256 && d->size <= 10000, c.pickerOk);
  }
}

TEST(PickerReader, RejectsHeadersThePickerRejects) {
  std::string error;
  std::vector<uint8_t> good = dxne::WriteContainer(Base({Res(0, 0x8001, Descriptor(256), "TLST")}), &error);
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    dxne::Error error;
  };
  const size_t ne = 0x80;
  std::vector<Case> cases = {
      {"a DOS program: relocation offset below 64", 24, {0x3F, 0}, dxne::Error::DosProgram},
      {"no MZ", 0, {'Z', 'M'}, dxne::Error::NotMz},
      {"no NE", ne, {'L', 'E'}, dxne::Error::NotNe},
      {"target OS/2", ne + 54, {1}, dxne::Error::NotWindows},
      {"Windows 2.0", ne + 62, {0x00, 0x02}, dxne::Error::OldWindows},
      {"resource table offset equals resident names", ne + 36, {good[ne + 38], good[ne + 39]}, dxne::Error::NoResources},
  };
  // A folder of this process's own: other test runs write their fixtures at the same time.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dx_picker_fixtures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(PickerRead([&] {
                std::string p = (dir / "good.dxt").string();
                std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
                return p;
              }()).ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
    std::string path = (dir / "bad.dxt").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    EXPECT_FALSE(PickerRead(path).ok);
    dxne::Container parsed;
    EXPECT_EQ(dxne::ReadContainer(bad, parsed, false), c.error);
  }
}

}  // namespace

// The tool files against the tool picker's way of reading them: the picker's reader, which
// shares no code with the container library or LoadLibrary, reads the packed probes and a set of
// hand-built files, and the container reader must agree with it.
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
#include "hostapp/testing/kit.h"
#include "tool_fixtures.h"
#include "tool_reader.h"

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t(p[3]) << 24); }

struct PickerResult {
  bool ok = false;
  uint8_t descriptor[256] = {};
  char name[33] = {};
};

// The picker's reading of a tool file (its reader, toolsift_core).
PickerResult PickerRead(const std::string& path) {
  PickerResult r;
  uint16_t picture = 0;
  if (const uint8_t* d = toolsift::ReadToolFileDescriptor(path.c_str(), r.name, &picture)) {
    std::memcpy(r.descriptor, d, sizeof r.descriptor);
    r.ok = true;
  }
  return r;
}

// The reader keeps the name table in a host handle: the tests run on a host with no tools.
class PickerReader : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

// A folder of this process's own (other test runs write their fixtures at the same time),
// removed when the test ends.
struct FixtureFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("dx_picker_fixtures_" + std::to_string(::getpid()));
  FixtureFolder() { std::filesystem::create_directories(path); }
  ~FixtureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::string Probe(const char* file) { return std::string(DX_TEST_TOOL_DIR) + "/" + file; }

void ExpectPickedDescriptor(const PickerResult& r, const char* signature, uint32_t kind, uint32_t b, uint32_t c) {
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.descriptor), 4), signature);
  EXPECT_EQ(U32(r.descriptor + 4), kind);
  EXPECT_EQ(U32(r.descriptor + 8), b);
  EXPECT_EQ(U32(r.descriptor + 12), c);
  for (int i = 16; i < 256; ++i) ASSERT_EQ(r.descriptor[i], 0) << "offset " << i;
}

TEST_F(PickerReader, ReadsTheProbeDescriptorThroughTheNameTable) {
  PickerResult r = PickerRead(Probe("probe.dxt"));
  ExpectPickedDescriptor(r, "Prob", 0x0001, 0x00440502, 0x08004002);
  EXPECT_STREQ(r.name, "Probe");
}

TEST_F(PickerReader, ReadsADescriptorTypeNumberedLikeTheGridTool) {
  PickerResult r = PickerRead(Probe("probe2.dxt"));
  ExpectPickedDescriptor(r, "PrbA", 0x0001, 0x10440500, 0x08000002);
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

using namespace toolsift::fixtures;

TEST_F(PickerReader, AgreesWithTheContainerReaderOnHandBuiltFiles) {
  std::string forty(40, 'n');
  std::vector<Fixture> cases = {
      {"numbered type 0x7F01 named in the name table",
       Base({Res(0x800F, 0x8001, NameTable(0xFF01, 1, "TLST")), Res(0xFF01, 0x8001, Descriptor(256)),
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
       Base({Res(0x800F, 0x8001, NameTable(0xFF01, 1, "TKND")), Res(0xFF01, 0x8001, Descriptor(256))}),
       false, ""},
      {"no descriptor with id 1", Base({Res(0, 0x8002, Descriptor(256), "TLST")}), false, ""},
  };
  const FixtureFolder folder;
  const std::filesystem::path& dir = folder.path;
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

TEST_F(PickerReader, RejectsHeadersThePickerRejects) {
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
  const FixtureFolder folder;
  const std::filesystem::path& dir = folder.path;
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

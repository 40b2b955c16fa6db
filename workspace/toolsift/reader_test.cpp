// The reader of tool files on files the container writer makes: the descriptor found through the
// name table or by the type's stored name, the display name, the headers and resources that
// make a file no tool file, every truncation, and the categories and file names.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dxne/container.h"
#include "dxne/writer.h"
#include "host/fourcc.h"
#include "hostapp/testing/kit.h"
#include "tool_fixtures.h"
#include "tool_reader.h"

namespace toolsift {
namespace {

using namespace fixtures;

std::vector<uint8_t> Write(std::vector<dxne::ResourceData> resources) {
  std::string error;
  std::vector<uint8_t> bytes = dxne::WriteContainer(Base(std::move(resources)), &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// The usual tool: "TLST" numbered 0xFF01 through the name table, and its name.
std::vector<uint8_t> NumberedTool(const std::string& name = "Fixture") {
  return Write({Res(0x800F, 0x8001, NameTable(0xFF01, 1, "TLST")), Res(0xFF01, 0x8001, Descriptor(256)),
                Res(0x8006, 0x8001, Strings({"", name}))});
}

class ReaderTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    dir_ = dxtest::FreshDir("files");
  }
  // The reading of `bytes` as a tool file: whether it is one, and its name.
  bool Read(const std::vector<uint8_t>& bytes, std::string* name = nullptr) {
    const std::string path = dir_ + "/fixture.dxt";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    char buffer[kNameBytes];
    std::memset(buffer, 'x', sizeof buffer);
    uint16_t picture = 7;
    const uint8_t* d = ReadToolFileDescriptor(path.c_str(), buffer, &picture);
    EXPECT_EQ(picture, 0);
    EXPECT_NE(std::memchr(buffer, 0, sizeof buffer), nullptr);  // always terminated
    if (name) *name = buffer;
    if (d) {
      EXPECT_EQ(std::memcmp(d, "Fixt", 4), 0);
    }
    return d != nullptr;
  }
  std::string dir_;
};

TEST_F(ReaderTest, FindsTheDescriptorThroughTheNameTableOrByName) {
  std::string name;
  EXPECT_TRUE(Read(NumberedTool(), &name));
  EXPECT_EQ(name, "Fixture");
  EXPECT_TRUE(Read(Write({Res(0, 0x8001, Descriptor(256), "TLST"), Res(0x8006, 0x8001, Strings({"zero", std::string(40, 'n')}))}),
                   &name));
  EXPECT_EQ(name, std::string(32, 'n'));
  // A bitmap of id 1 is read and dropped.
  EXPECT_TRUE(Read(Write({Res(0, 0x8001, Descriptor(256), "TLST"), Res(0x8002, 0x8001, std::vector<uint8_t>(600, 1))})));
}

TEST_F(ReaderTest, RefusesWhatIsNoToolFile) {
  const size_t ne = 0x80;
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = NumberedTool();
    std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  const std::vector<uint8_t> good = NumberedTool();
  // The name table's block and the descriptor's, one entry each, exchanged: the descriptor's
  // type is met before the table that names it.
  std::vector<uint8_t> tlstFirst = good;
  const size_t blocks = 0xC0 + 2;
  std::swap_ranges(tlstFirst.begin() + blocks, tlstFirst.begin() + blocks + 20, tlstFirst.begin() + blocks + 20);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"TLST before the name table", tlstFirst},
      {"relocation offset 63", patched(24, {63, 0})},
      {"no MZ", patched(0, {'Z', 'M'})},
      {"no NE", patched(ne, {'L', 'E'})},
      {"target 1", patched(ne + 54, {1})},
      {"version 0x200", patched(ne + 62, {0x00, 0x02})},
      {"no resources", patched(ne + 36, {good[ne + 38], good[ne + 39]})},
      {"a 16-byte descriptor", Write({Res(0, 0x8001, Descriptor(16), "TLST")})},
      {"a 10001-byte string block",
       Write({Res(0, 0x8001, Descriptor(256), "TLST"), Res(0x8006, 0x8001, std::vector<uint8_t>(10001, 0))})},
      {"a 10001-byte name table",
       Write({Res(0x800F, 0x8001, [] {
                std::vector<uint8_t> t = NameTable(0xFF01, 1, "TLST");
                t.resize(10001);
                return t;
              }()),
              Res(0xFF01, 0x8001, Descriptor(256))})},
      {"a name table row running out of the table", Write({Res(0x800F, 0x8001, {200, 0, 1, 0xFF, 1, 0, 'T', 'L', 'S', 'T', 0}),
                                                        Res(0xFF01, 0x8001, Descriptor(256))})},
      {"the numbered type named otherwise",
       Write({Res(0x800F, 0x8001, NameTable(0xFF01, 1, "TKND")), Res(0xFF01, 0x8001, Descriptor(256))})},
      {"no descriptor of id 1", Write({Res(0, 0x8002, Descriptor(256), "TLST")})},
      {"a file that is not there", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty()) {
      EXPECT_EQ(ReadToolFileDescriptor((dir_ + "/missing.dxt").c_str(), nullptr, nullptr), nullptr);
      continue;
    }
    EXPECT_FALSE(Read(c.bytes));
  }
}

// A file cut anywhere before the last byte the reader needs (the end of string 1) is no tool
// file; from there on it reads.
TEST_F(ReaderTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> good = NumberedTool("Fixture");
  dxne::Container parsed;
  ASSERT_EQ(dxne::ReadContainer(good, parsed, false), dxne::Error::None);
  size_t needed = 0;
  for (const dxne::Resource& r : parsed.resources) {
    if (r.type == 0x8006) needed = r.offset + 2 + 7;  // string 0's length, string 1's length and text
  }
  ASSERT_GT(needed, 0u);
  for (size_t cut = 0; cut <= needed; ++cut) {
    EXPECT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))), cut == needed) << cut;
  }
}

TEST(ReaderCategories, FromTheTableOrTheFlags) {
  const struct {
    uint32_t kindFlags;
    int16_t category;
  } flags[] = {{0x0005, 1}, {0x3004, 1}, {0x0001, 5}, {0x0014, 2}, {0x0008, 2}, {0x0200, 7}, {0x0002, 7}, {0, 6}, {0x0004, 6}};
  for (const auto& f : flags) EXPECT_EQ(ToolCategoryOf(nullptr, 0, FourCC("Abcd"), f.kindFlags), f.category) << f.kindFlags;
  // Rows {signature, category}; the row of category 0 ends the table, and so does its end.
  const uint8_t table[] = {'L', 'a', 'y', 'r', 3, 0, 'G', 'r', 'i', 'd', 8, 0, 0, 0, 0, 0, 0, 0, 'A', 'f', 't', 'r', 4, 0};
  EXPECT_EQ(ToolCategoryOf(table, sizeof table, FourCC("Grid"), 0x0001), 8);
  EXPECT_EQ(ToolCategoryOf(table, sizeof table, FourCC("Aftr"), 0x0001), 5);
  EXPECT_EQ(ToolCategoryOf(table, 6, FourCC("Grid"), 0x0001), 5);
}

TEST(ReaderNames, ChangeExtensionFromTheFirstDot) {
  EXPECT_STREQ(ChangeExtension("a.dxt", "dxd"), "a.dxd");
  EXPECT_STREQ(ChangeExtension("a", "dxd"), "a.dxd");
  EXPECT_STREQ(ChangeExtension("a.b.dxt", "dxd"), "a.dxd");
  const std::string longName(400, 'n');
  const std::string changed = ChangeExtension(longName.c_str(), "dxt");
  EXPECT_LT(changed.size(), 260u);
  EXPECT_EQ(changed.substr(changed.size() - 4), ".dxt");
}

}  // namespace
}  // namespace toolsift

// Checks of the host interface that the compiler cannot make: four-character code packing, the
// uniqueness of the service and value registries, and the argument packing of the call stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/fourcc.h"
#include "host/registry.h"
#include "host/services.h"
#include "host/tool.h"

namespace {

TEST(FourCC, FirstCharacterInTheLowestByte) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  const Case cases[] = {
      {"Flin", 0x6E696C46}, {"Spir", 0x72697053}, {"OLnk", 0x6B6E4C4F},
      {"bztx", 0x78747A62}, {"\xFF\x01\x80 ", 0x208001FF},
  };
  for (const Case& c : cases) {
    char code[5];
    std::memcpy(code, c.text, 5);
    EXPECT_EQ(FourCC(code), c.value) << c.text;
    // The long's bytes in memory read as the characters in order.
    uint8_t bytes[4];
    const uint32_t v = FourCC(code);
    std::memcpy(bytes, &v, 4);
    EXPECT_EQ(0, std::memcmp(bytes, c.text, 4)) << c.text;
  }
  // The smart-line recognition compares header words +82/+84 with these two words.
  const uint32_t olnk = FourCC("OLnk");
  EXPECT_EQ(olnk & 0xFFFF, 0x4C4Fu);
  EXPECT_EQ(olnk >> 16, 0x6B6Eu);
}

TEST(Registry, ServiceNumbersAndNamesAreUnique) {
  std::set<int> numbers;
  std::set<std::string> names;
  for (const auto& s : dx::host::kServices) {
    EXPECT_TRUE(numbers.insert(s.number).second) << "service number " << s.number << " twice";
    EXPECT_TRUE(names.insert(s.name).second) << s.name << " twice";
    EXPECT_EQ(std::string(s.name).rfind("Host", 0), 0u) << s.name;
  }
}

// A name that carries a number keeps it; unnumbered services start at 2000.
TEST(Registry, NumberedNamesKeepTheirNumber) {
  for (const auto& s : dx::host::kServices) {
    std::string name = s.name;
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size()) continue;
    EXPECT_EQ(std::stoi(name.substr(digits)), s.number) << name;
  }
  EXPECT_EQ(dx::host::FindService("HostPlaceObjectAt")->number, 2000);
}

// Unnumbered entries take the next number in order of addition, so the list stays readable as a
// history and a new name cannot silently take an old number.
TEST(Registry, UnnumberedEntriesAscendInListOrder) {
  // Numbers given back when their services took the numbers the host publishes; never reused.
  const std::set<int> retired = {2051, 2052, 2053, 2082, 2083};
  int next = 2000;
  for (const auto& s : dx::host::kServices) {
    if (s.number < 2000) continue;
    while (retired.count(next)) ++next;
    // Blocks of numbers handed out for work done side by side leave gaps; order still holds.
    EXPECT_GE(s.number, next) << s.name;
    next = s.number + 1;
  }
  int nextValue = 1000;
  for (const auto& v : dx::host::kValues) {
    if (v.number < 1000) continue;
    EXPECT_EQ(v.number, nextValue) << v.name;
    nextValue = v.number + 1;
  }
}

TEST(Registry, ValueNumbersAndNamesAreUnique) {
  std::set<int> numbers;
  std::set<std::string> names;
  for (const auto& v : dx::host::kValues) {
    EXPECT_TRUE(numbers.insert(v.number).second) << "selector " << v.number << " twice";
    EXPECT_TRUE(names.insert(v.name).second) << v.name << " twice";
    EXPECT_EQ(std::string(v.name).rfind("HV_", 0), 0u) << v.name;
    // HV_58 is 58.
    std::string name = v.name;
    if (std::isdigit(static_cast<unsigned char>(name.back())) && std::isdigit(static_cast<unsigned char>(name[3]))) {
      EXPECT_EQ(std::stoi(name.substr(3)), v.number) << name;
    }
    switch (v.kind) {
      case dx::host::ValueKind::Byte: EXPECT_EQ(v.width, 1) << name; break;
      case dx::host::ValueKind::Short: EXPECT_EQ(v.width, 2) << name; break;
      case dx::host::ValueKind::Long: EXPECT_EQ(v.width, 4) << name; break;
      case dx::host::ValueKind::Pointer: EXPECT_EQ(v.width, static_cast<int>(sizeof(void*))) << name; break;
      case dx::host::ValueKind::Record: EXPECT_GT(v.width, 0) << name; break;
    }
  }
  EXPECT_EQ(dx::host::FindValue(HV_DOCUMENT)->kind, dx::host::ValueKind::Pointer);
  EXPECT_EQ(dx::host::FindValue("HV_17")->width, static_cast<int>(sizeof(ToolEvent)));
}

TEST(Registry, TableDescribesTheStubs) {
  const auto* alloc = dx::host::FindService(150);
  ASSERT_NE(alloc, nullptr);
  EXPECT_STREQ(alloc->name, "HostAllocHandle");
  ASSERT_EQ(alloc->paramCount, 2);
  EXPECT_EQ(alloc->params[0], dx::host::ArgKind::kInt32);
  EXPECT_EQ(alloc->params[1], dx::host::ArgKind::kInt16);
  EXPECT_EQ(alloc->resultWidth, 4);

  const auto* walk = dx::host::FindService("HostWalkPathPoints");
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->number, 226);
  EXPECT_EQ(walk->params[3], dx::host::ArgKind::kProc);
  EXPECT_EQ(dx::host::FindService("HostFixedToReal")->resultWidth, 10);
  EXPECT_EQ(dx::host::FindService("HostGetObjectHeader")->result, dx::host::ArgKind::kPointer);
  EXPECT_EQ(dx::host::FindService(424242), nullptr);
}

// A fake dispatcher that records every call and answers a scripted value.
struct Recorded {
  int service;
  std::vector<intptr_t> args;
};
std::vector<Recorded> g_calls;
intptr_t g_answer = 0;

intptr_t RecordingDispatch(int service, const intptr_t* args, int count) {
  g_calls.push_back({service, std::vector<intptr_t>(args, args + count)});
  return g_answer;
}

class StubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_answer = 0;
    dx::host::SetHostDispatch(&RecordingDispatch);
  }
  void TearDown() override { dx::host::SetHostDispatch(nullptr); }
};

TEST_F(StubTest, ArgumentsAreWidenedByTheirDeclaredType) {
  HostAllocHandle(0x12345, kHandleZeroed);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].service, 150);
  EXPECT_EQ(g_calls[0].args, (std::vector<intptr_t>{0x12345, 0x42}));

  // Signed 16-bit values sign-extend, unsigned ones zero-extend, longs keep their sign.
  g_calls.clear();
  HostFixedRatio(-1, 3);
  HostEnableMenuItem(0xFFFF8001u, -2);
  HostFixedMultiply(-65536, 0x7FFFFFFF);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].args, (std::vector<intptr_t>{-1, 3}));
  EXPECT_EQ(g_calls[1].args, (std::vector<intptr_t>{intptr_t{0xFFFF8001}, -2}));
  EXPECT_EQ(g_calls[2].args, (std::vector<intptr_t>{-65536, 0x7FFFFFFF}));

  // An unsigned 16-bit argument arrives as 0..65535 even when the caller passes -1.
  g_calls.clear();
  HostNearestColor(static_cast<HostWinHandle>(-1), 0x00FF00FF);
  EXPECT_EQ(g_calls[0].args[0], 0xFFFF);
}

TEST_F(StubTest, PointersAndProceduresTravelAsAddresses) {
  LongRect r{1, 2, 3, 4};
  HostGetObjectBounds(&r, 7);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].service, 67);
  EXPECT_EQ(g_calls[0].args, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(&r), 7}));

  g_calls.clear();
  PathPointProc proc = [](int32_t, int32_t, void*) {};
  LongPt seg[4] = {};
  int data = 0;
  HostWalkPathPoints(seg, 0, 1, proc, &data);
  ASSERT_EQ(g_calls[0].args.size(), 5u);
  EXPECT_EQ(g_calls[0].args[0], reinterpret_cast<intptr_t>(seg));
  EXPECT_EQ(g_calls[0].args[3], reinterpret_cast<intptr_t>(proc));
  EXPECT_EQ(g_calls[0].args[4], reinterpret_cast<intptr_t>(&data));

  g_calls.clear();
  HostSendToolMessage(2, nullptr, TM_TEXT_TO_BEZIER, reinterpret_cast<intptr_t>(&data));
  EXPECT_EQ(g_calls[0].args, (std::vector<intptr_t>{2, 0, 144, reinterpret_cast<intptr_t>(&data)}));
}

TEST_F(StubTest, ResultsAreNarrowedToTheDeclaredType) {
  g_answer = 0x1FFFF;  // a dispatcher that leaves garbage above the 16 bits
  EXPECT_EQ(HostFindTool(FourCC("bztx")), -1);
  g_answer = -108;
  EXPECT_EQ(HostMemError(), kHostMemFull);
  g_answer = static_cast<intptr_t>(0xFFFFFFFF80000000ull);
  EXPECT_EQ(HostFixedDivide(1, 0), INT32_MIN);
  ObjectHeader header{};
  g_answer = reinterpret_cast<intptr_t>(&header);
  EXPECT_EQ(HostGetObjectHeader(3), &header);
  g_answer = 0x1FF;
  EXPECT_EQ(HostGetValueByte(HV_58), 0xFF);
}

TEST_F(StubTest, ExtendedRealsTravelByAddress) {
  // The host reads the argument through its address and writes the result through the extra
  // last argument.
  dx::host::SetHostDispatch([](int service, const intptr_t* args, int count) -> intptr_t {
    if (service == 102) {
      EXPECT_EQ(count, 1);
      return static_cast<intptr_t>(*reinterpret_cast<const long double*>(args[0]) * 65536.0L);
    }
    EXPECT_EQ(service, 103);
    EXPECT_EQ(count, 2);
    *reinterpret_cast<long double*>(args[1]) = static_cast<long double>(args[0]) / 65536.0L;
    return 12345;  // ignored
  });
  EXPECT_EQ(HostRealToFixed(1.5L), 0x18000);
  EXPECT_EQ(HostFixedToReal(0x28000), 2.5L);
}

TEST_F(StubTest, NoArgumentServicesPassACountOfZero) {
  HostUpdateDocument();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].service, 29);
  EXPECT_TRUE(g_calls[0].args.empty());
}

TEST(StubDeathTest, CallBeforeTheDispatcherIsSetAbortsWithTheName) {
  dx::host::SetHostDispatch(nullptr);
  EXPECT_DEATH(HostAllocHandle(16, 2), "HostAllocHandle");
}

TEST(ToolParams, WordsOfMsgArg) {
  ToolParams pb{};
  pb.msgArg = MakeMsgArg(0xFFFE, 0x0013);
  EXPECT_EQ(msgArgLo(&pb), -2);
  EXPECT_EQ(msgArgHi(&pb), 0x13);
  // Only the low 32 bits carry the words, also when msgArg holds a sign-extended long.
  pb.msgArg = -1;
  EXPECT_EQ(msgArgLo(&pb), -1);
  EXPECT_EQ(msgArgHi(&pb), -1);
}

TEST(DocumentRecord, FieldsAreReadUnaligned) {
  std::vector<uint8_t> record(doc::kMinRecordSize, 0);
  DocSet<uint32_t>(record.data(), doc::kUndo, 0xA1B2C3D4u);
  DocSet<int16_t>(record.data(), doc::kSelection, -1);
  EXPECT_EQ(record[doc::kUndo], 0xD4);
  EXPECT_EQ(record[doc::kUndo + 3], 0xA1);
  EXPECT_EQ(DocGet<uint32_t>(record.data(), doc::kUndo), 0xA1B2C3D4u);
  EXPECT_EQ(DocGet<int16_t>(record.data(), doc::kSelection), -1);
}

}  // namespace

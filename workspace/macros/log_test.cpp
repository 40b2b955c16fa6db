// The macro set's names and the instances' edit log, on the real host with no tool loaded: the
// names across the boundary of the record and the handle, the bytes each edit records, the
// compaction of the log and what playing it back does to a copy and to the user's settings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/dash.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "macro_log.h"
#include "macro_names.h"

namespace macros {
namespace {

using dxtest::LTRB;
using dxtest::Text;
using dxtest::U;

struct Rec {
  uint16_t code;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }
std::vector<uint8_t> Words(std::initializer_list<int> w) {
  std::vector<uint8_t> out;
  for (int v : w) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

std::vector<uint8_t> Log(const std::vector<Rec>& records) {
  std::vector<uint8_t> out(kRefRectSize, 0);
  for (const Rec& r : records) {
    const std::vector<uint8_t> head = Words({r.code, static_cast<int>(r.data.size())});
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  return out;
}

std::vector<Rec> Records(const std::vector<uint8_t>& data) {
  std::vector<Rec> out;
  for (const LogRecord& r : ListRecords(data.data(), static_cast<int32_t>(data.size()))) {
    out.push_back({r.code, std::vector<uint8_t>(data.begin() + r.offset + 4, data.begin() + r.offset + r.size)});
  }
  return out;
}

std::vector<uint16_t> Codes(const std::vector<uint8_t>& data) {
  std::vector<uint16_t> out;
  for (const Rec& r : Records(data)) out.push_back(r.code);
  return out;
}

class MacroCoreTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  }
  uint8_t* Doc() { return static_cast<uint8_t*>(reinterpret_cast<void*>(host_->GetValueInt(HV_DOCUMENT))); }
  HostHandle More() { return DocGet<HostHandle>(Doc(), doc::kMoreMacroNames); }
  std::string Name(int i) {
    char n[kNameSize];
    GetMacroName(Doc(), i, n);
    return n;
  }

  // A master in the document's macro set, taken out of the layer.
  ObjectNumber AddMaster(const LongRect& r, bool oval = false) {
    const ObjectNumber m = oval ? MakeOval(r) : MakeRect(r);
    const int16_t list = static_cast<int16_t>(host_->GetValueInt(HV_MACRO_LIST));
    Call(HostUnlinkObject.kNumber, {m});
    Call(HostInsertIntoGroup.kNumber, {list, m, 1});
    return m;
  }
  // An instance of macro `index` with the log given (its reference rectangle the object's own).
  ObjectNumber MakeInstance(const LongRect& r, int16_t index, std::vector<uint8_t> data = {}) {
    const ObjectNumber n = MakeRect(r);
    ObjectHeader* h = host_->Header(n);
    h->kind = OBJ_TOOL;
    h->owner = FourCC("Macr");
    h->param2 = index;
    if (data.size() < static_cast<size_t>(kRefRectSize)) data.resize(kRefRectSize, 0);
    std::memcpy(data.data(), h->bounds, 8);
    std::memcpy(data.data() + 8, h->boundsFraction, 8);
    EXPECT_TRUE(host_->SetObjectData(n, data.data(), data.size()));
    return n;
  }
  std::vector<Rec> RecordsOf(ObjectNumber n) { return Records(host_->ObjectData(n)); }
  int16_t Copy(int16_t index) { return CopyMaster(index); }
};

// ---- Names

TEST_F(MacroCoreTest, DeletingANameClosesTheGapAcrossRecordAndHandle) {
  for (int i = 0; i < 35; ++i) ASSERT_EQ(SetMacroName(Doc(), i, ("m" + std::to_string(i)).c_str()), 0);
  EXPECT_EQ(Call(HostGetHandleSize.kNumber, {static_cast<intptr_t>(More())}), 60);
  DeleteMacroName(Doc(), 5);
  EXPECT_EQ(Name(4), "m4");
  EXPECT_EQ(Name(5), "m6");
  EXPECT_EQ(Name(30), "m31");
  EXPECT_EQ(Name(31), "m32");  // the handle's first name came into the record
  EXPECT_EQ(Name(32), "m33");
  EXPECT_EQ(Name(33), "m34");
  EXPECT_EQ(Call(HostGetHandleSize.kNumber, {static_cast<intptr_t>(More())}), 40);
  DeleteMacroName(Doc(), 32);  // inside the handle
  EXPECT_EQ(Name(31), "m32");
  EXPECT_EQ(Name(32), "m34");
  EXPECT_EQ(Call(HostGetHandleSize.kNumber, {static_cast<intptr_t>(More())}), 20);
}

TEST_F(MacroCoreTest, NamesKeepNineteenCharactersAndFindIsExact) {
  ASSERT_EQ(SetMacroName(Doc(), 0, "Box"), 0);
  ASSERT_EQ(SetMacroName(Doc(), 1, "abcdefghijklmnopqrst"), 0);  // 20 typed
  EXPECT_EQ(Name(1), "abcdefghijklmnopqrs");
  EXPECT_EQ(FindMacroName(Doc(), 3, "Box"), 0);
  EXPECT_EQ(FindMacroName(Doc(), 3, "box"), -1);
  // A document's name without its zero: twenty letters straight into the next field.
  std::memset(Doc() + doc::kMacroNames + 2 * kNameSize, 'Q', kNameSize);
  std::memcpy(Doc() + doc::kMacroNames + 3 * kNameSize, "tail", 5);
  EXPECT_EQ(Name(2), std::string(19, 'Q'));
  EXPECT_EQ(FindMacroName(Doc(), 4, std::string(19, 'Q').c_str()), 2);
  EXPECT_EQ(FindMacroName(Doc(), 4, "tail"), 3);
}

TEST_F(MacroCoreTest, ANameTheHandleCannotHoldIsNotWritten) {
  host_->FailAllocation(1);
  EXPECT_EQ(SetMacroName(Doc(), 32, "late"), -108);
  EXPECT_EQ(Name(32), "");
  EXPECT_EQ(SetMacroName(Doc(), 32, "late"), 0);
  EXPECT_EQ(Name(32), "late");
}

// ---- What each edit records

TEST_F(MacroCoreTest, EachAttributeCodeRecordsItsBytes) {
  // The document's dash table, each entry filled with bytes of its own.
  auto* dashes = reinterpret_cast<DashTable*>(host_->GetValueInt(HV_172));
  ASSERT_NE(dashes, nullptr);
  for (int i = 0; i < kDashTableSize; ++i) std::memset(&dashes->dashes[i], 0x10 + i, sizeof dashes->dashes[i]);
  struct Case {
    const char* what;
    int16_t code;
    std::function<void()> set;
    std::vector<Rec> expect;
  };
  const std::vector<uint8_t> dash2(kDashEntrySize, 0x11);
  const std::vector<Case> cases = {
      {"fill pattern 3", 1, [&] { host_->SetValueInt(HV_153, 3); }, {{1, std::vector<uint8_t>(8, 0xFF)}}},
      {"no fill", 1, [&] { host_->SetValueInt(HV_153, 0); }, {{1, Words({0})}}},
      {"pen", 2,
       [&] {
         host_->SetValueInt(HV_37, 3);
         host_->SetValueInt(HV_36, 4);
         host_->SetValueInt(HV_122, 5);
         host_->SetValueInt(HV_121, 6);
       },
       {{2, Words({3, 4, 5, 6})}}},
      {"pen pattern none", 3, [&] { host_->SetValueInt(HV_4, 0); }, {{3, Words({0})}}},
      {"mode", 4, [&] { host_->SetValueInt(HV_3, 9); }, {{4, Words({9})}}},
      {"code 5", 5, [&] { host_->SetValueInt(HV_106, -2); }, {{5, Words({-2})}}},
      {"fore colour", 8, [&] {
         const uint16_t rgb[3] = {0x1234, 0, 0xFFFF};
         host_->SetValue(HV_155, rgb, sizeof rgb);
       },
       {{8, Bytes({0x34, 0x12, 0, 0, 0xFF, 0xFF})}}},
      {"dash 2", 10, [&] { host_->SetValueInt(HV_96, 2); }, {{10, dash2}}},
      {"no dash", 10, [&] { host_->SetValueInt(HV_96, 0); }, {{10, Words({0})}}},
      {"dash past the table", 10, [&] { host_->SetValueInt(HV_96, 7); }, {}},
      {"arrowhead past the table", 11, [&] { host_->SetValueInt(HV_95, 9); }, {}},
      {"no colour pair", 12, [] {}, {}},
      {"code 6", 6, [] {}, {}},
      {"code 7", 7, [] {}, {}},
  };
  for (const Case& c : cases) {
    const ObjectNumber n = MakeInstance(LTRB(0, 0, 10, 10), 0);
    c.set();
    RecordAttributeEdit(n, c.code);
    const std::vector<Rec> got = RecordsOf(n);
    ASSERT_EQ(got.size(), c.expect.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.expect[i].code) << c.what;
      EXPECT_EQ(got[i].data, c.expect[i].data) << c.what;
    }
  }
  // Nothing while a log plays back, and nothing for an object that is no instance.
  const ObjectNumber n = MakeInstance(LTRB(0, 0, 10, 10), 0);
  replayBusy = 1;
  RecordAttributeEdit(n, 4);
  replayBusy = 0;
  EXPECT_TRUE(RecordsOf(n).empty());
  const ObjectNumber plain = MakeRect(LTRB(0, 0, 5, 5));
  RecordAttributeEdit(plain, 4);
  EXPECT_EQ(host_->ObjectData(plain).size(), 16u);
}

TEST_F(MacroCoreTest, AResizeRecordsTheNewBoundsAndTheFactors) {
  const ObjectNumber n = MakeInstance(LTRB(10, 20, 30, 40), 0);
  EXPECT_EQ(NoteInstanceRect(n, true), 0);  // the same size: nothing
  host_->SetValueInt(HV_232, 0x10000);
  host_->SetValueInt(HV_162, 0x20000);
  host_->SetValueInt(HV_164, 7);
  host_->SetValueInt(HV_163, 0x12345678);
  const LongRect moved = LTRB(10, 20, 42, 50);
  Call(HostSetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&moved), n});
  EXPECT_EQ(NoteInstanceRect(n, true), 1);
  const std::vector<Rec> got = RecordsOf(n);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, kRecResize);
  std::vector<uint8_t> expect(kResizeDataSize, 0);
  std::memcpy(expect.data(), &moved, 16);
  const int32_t f1 = 0x10000, f2 = 0x20000;
  std::memcpy(expect.data() + 16, &f1, 4);
  std::memcpy(expect.data() + 20, &f2, 4);
  expect[24] = 7;
  expect[26] = 0x78;  // the low word of HV_163
  expect[27] = 0x56;
  EXPECT_EQ(got[0].data, expect);
  // The reference rectangle is the instance's own now: the same size again records nothing.
  EXPECT_EQ(NoteInstanceRect(n, true), 0);
}

// ---- Compaction

TEST(CompactRecordsTest, LaterRecordsOfOneCodeAndKeyCutEarlierOnes) {
  const std::vector<uint8_t> w = Words({1});
  const std::vector<uint8_t> text0 = [] {
    std::vector<uint8_t> t(106, 0);
    return t;
  }();
  std::vector<uint8_t> text64 = text0;
  text64[2] = 64;
  std::vector<uint8_t> pairFirst(92, 0), pairNone(92, 0);
  pairFirst[1] = 0x04;  // the first half's flag word has 0x400
  struct Case {
    const char* what;
    std::vector<Rec> log;
    std::vector<uint16_t> left;
  };
  const std::vector<Case> cases = {
      {"two fills leave one", {{1, w}, {1, w}}, {1}},
      {"a fill and a pen pattern both stay", {{1, w}, {3, w}}, {1, 3}},
      {"three fills leave the last", {{1, w}, {4, w}, {1, w}, {1, w}}, {4, 1}},
      {"two resizes stay", {{kRecResize, w}, {kRecResize, w}}, {kRecResize, kRecResize}},
      {"two rotations stay", {{kRecRotate, w}, {kRecRotate, w}}, {kRecRotate, kRecRotate}},
      {"two flips stay", {{kRecFlip, w}, {kRecFlip, w}}, {kRecFlip, kRecFlip}},
      {"two texts of one kind stay", {{kRecText, text0}, {kRecText, text0}}, {kRecText, kRecText}},
      {"alternative rotation cut at distance 2", {{kRecRotateAlt, w}, {4, w}, {kRecRotateAlt, w}}, {4, kRecRotateAlt}},
      {"alternative rotation kept at distance 3", {{kRecRotateAlt, w}, {4, w}, {5, w}, {kRecRotateAlt, w}},
       {kRecRotateAlt, 4, 5, kRecRotateAlt}},
      {"colour pairs of two keys both stay", {{12, pairFirst}, {12, pairNone}}, {12, 12}},
      {"colour pairs of one key leave one", {{12, pairNone}, {12, pairNone}}, {12}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = Log(c.log);
    const int32_t n = CompactRecords(data.data(), static_cast<int32_t>(data.size()));
    data.resize(static_cast<size_t>(n));
    EXPECT_EQ(Codes(data), c.left) << c.what;
  }
  // The survivors keep their own bytes: the last fill is the one left.
  std::vector<uint8_t> data = Log({{1, Words({7})}, {2, Words({8})}, {1, Words({9})}});
  data.resize(static_cast<size_t>(CompactRecords(data.data(), static_cast<int32_t>(data.size()))));
  EXPECT_EQ(data, Log({{2, Words({8})}, {1, Words({9})}}));
}

TEST(CompactRecordsTest, ARecordPastTheEndEndsTheWalk) {
  // A record claiming more bytes than the data holds: neither it nor anything behind it is a
  // record, and the bytes stay as they were.
  std::vector<uint8_t> data = Log({{1, Words({1})}, {1, Words({2})}});
  const std::vector<uint8_t> claim = Words({1, 500});
  data.insert(data.end(), claim.begin(), claim.end());
  EXPECT_EQ(Codes(data), (std::vector<uint16_t>{1, 1}));
  const int32_t n = CompactRecords(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(n, static_cast<int32_t>(data.size()) - 6);
  data.resize(static_cast<size_t>(n));
  EXPECT_EQ(data, [&] {
    std::vector<uint8_t> e = Log({{1, Words({2})}});
    e.insert(e.end(), claim.begin(), claim.end());
    return e;
  }());
  // A cut header: nothing is listed from it on.
  std::vector<uint8_t> cut = Log({{4, Words({1})}});
  cut.push_back(1);
  EXPECT_EQ(Codes(cut), (std::vector<uint16_t>{4}));
}

TEST_F(MacroCoreTest, AFailedShrinkCoversTheStaleBytes) {
  const ObjectNumber n = MakeInstance(LTRB(0, 0, 10, 10), 0, Log({{4, Words({1})}, {4, Words({2})}, {5, Words({3})}}));
  const size_t before = host_->ObjectData(n).size();
  ExpectHostFailures();
  host_->FailAllocation(1);
  CompactEditLog(n);
  const std::vector<uint8_t> data = host_->ObjectData(n);
  ASSERT_EQ(data.size(), before);
  // The log as compacted, then one record of code 0 over what was left behind.
  EXPECT_EQ(Codes(data), (std::vector<uint16_t>{4, 5, kRecStepped}));
  EXPECT_EQ(Records(data)[0].data, Words({2}));
}

// ---- Playback

TEST_F(MacroCoreTest, PlaybackChangesTheCopyAndNotTheUsersSettings) {
  AddMaster(LTRB(0, 0, 40, 20));
  const uint16_t userColor[3] = {1, 2, 3};
  host_->SetValue(HV_155, userColor, sizeof userColor);
  host_->SetValueInt(HV_232, 0x10000);
  host_->SetValueInt(HV_153, 5);
  const ObjectNumber n = MakeInstance(LTRB(100, 100, 140, 120), 0,
                                      Log({{7, Words({1, 2, 3})},  // never written: stepped over
                                           {8, Bytes({0, 0xFF, 0, 0, 0, 0})},
                                           {1, Words({0})},
                                           {kRecResize, std::vector<uint8_t>(kResizeDataSize, 0)}}));
  // The resize record's rectangle and a factor of its own.
  std::vector<uint8_t> data = host_->ObjectData(n);
  const LongRect to = LTRB(50, 60, 90, 100);
  const size_t at = data.size() - kResizeDataSize;
  std::memcpy(data.data() + at, &to, 16);
  const int32_t factor = 0x30000;
  std::memcpy(data.data() + at + 16, &factor, 4);
  ASSERT_TRUE(host_->SetObjectData(n, data.data(), data.size()));
  const int16_t copy = Copy(0);
  ASSERT_GT(copy, 0);
  ApplyEditsToCopy(n, copy);
  const ObjectHeader* c = host_->Header(copy);
  EXPECT_EQ(c->foreColor[0], 0xFF00);
  EXPECT_EQ(c->fillPattern, 0);
  EXPECT_EQ(Text(BoundsOf({copy})[0]), Text(to));
  uint16_t now[3] = {};
  Call(HostGetSetValue.kNumber, {HV_155, reinterpret_cast<intptr_t>(now), 0});
  EXPECT_EQ(std::vector<uint16_t>(now, now + 3), std::vector<uint16_t>(userColor, userColor + 3));
  EXPECT_EQ(host_->GetValueInt(HV_232), 0x10000);
  EXPECT_EQ(host_->GetValueInt(HV_153), 5);
  EXPECT_EQ(host_->ObjectData(n), data);  // playback never changes the log
}

TEST_F(MacroCoreTest, AFlipKeepsTheTopLeftAndDashZeroLeavesTheTable) {
  AddMaster(LTRB(0, 0, 40, 20));
  DashTable& dashes = *reinterpret_cast<DashTable*>(host_->GetValueInt(HV_172));
  std::memset(&dashes, 0x5A, sizeof dashes);
  const DashTable before = dashes;
  host_->SetValueInt(HV_96, 3);
  const ObjectNumber n = MakeInstance(LTRB(0, 0, 40, 20), 0, Log({{kRecFlip, Words({0})}, {10, Words({0})}}));
  const int16_t copy = Copy(0);
  const LongRect moved = LTRB(30, 40, 70, 60);
  Call(HostSetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&moved), copy});
  ApplyEditsToCopy(n, copy);
  EXPECT_EQ(Text(BoundsOf({copy})[0]), Text(moved));
  EXPECT_EQ(std::memcmp(&dashes, &before, sizeof dashes), 0);
  EXPECT_EQ(host_->GetValueInt(HV_96), 3);
}

TEST_F(MacroCoreTest, AReferenceRectangleAloneOnlyTakesTheCopysPen) {
  AddMaster(LTRB(0, 0, 40, 20));
  const ObjectNumber n = MakeInstance(LTRB(0, 0, 40, 20), 0);
  const int16_t copy = Copy(0);
  host_->Header(copy)->penWidth = 6;
  host_->Header(copy)->penHeightFraction = 128;
  host_->Header(copy)->fillPattern = 9;
  const ObjectHeader copyBefore = *host_->Header(copy);
  ApplyEditsToCopy(n, copy);
  EXPECT_EQ(host_->Header(n)->penWidth, 6);
  EXPECT_EQ(host_->Header(n)->penHeightFraction, 128);
  EXPECT_NE(host_->Header(n)->fillPattern, 9);
  EXPECT_EQ(std::memcmp(host_->Header(copy), &copyBefore, sizeof copyBefore), 0);
}

TEST_F(MacroCoreTest, CutAndOverClaimingLogsStayInBounds) {
  AddMaster(LTRB(0, 0, 40, 20));
  const std::vector<std::vector<uint8_t>> logs = {
      Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x9D, 0x2B}),  // a header cut short
      [] {
        std::vector<uint8_t> d = Log({{kRecText, std::vector<uint8_t>(20, 0)}});  // a text record too short
        const std::vector<uint8_t> big = Words({kRecResize, 0xFFFF});
        d.insert(d.end(), big.begin(), big.end());
        return d;
      }(),
      Log({{12, std::vector<uint8_t>(10, 0)}, {11, Words({0})}, {2, Words({1})}, {kRecRotate, {}}, {kRecFlip, {}}}),
  };
  for (const std::vector<uint8_t>& log : logs) {
    const ObjectNumber n = MakeInstance(LTRB(0, 0, 40, 20), 0, log);
    const int16_t copy = Copy(0);
    ApplyEditsToCopy(n, copy);
    EXPECT_TRUE(host_->Exists(copy));
    Call(HostDisposeObject.kNumber, {copy});
  }
}

}  // namespace
}  // namespace macros

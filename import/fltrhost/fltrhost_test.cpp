// The filter bridge: reading filter information, receiving tokens, the import driver's steps and
// clean-up (with recording stand-ins for Windows and the host), and the module itself driven by
// the host with the test filters: discovery, the file-type list, and imports that fail at every
// step.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bridge.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/fourcc.h"
#include "host/port.h"
#include "host/tool.h"
#include "dxwin/gdi_record.h"
#include "hostapp/host.h"
#include "hostapp/outline.h"
#include "hostapp/trace.h"
#include "hostapp/testing/kit.h"
#include "qxm/tokens.h"
#include "receiver.h"
#include "bridge_kit.h"

namespace {

using namespace bridgekit;
using fltrhost::Step;

// "C:" and the path with backslashes, as a DOS-era WIN.INI would name it.
std::string DosPath(std::string path) {
  // For a directory such as /tmp/f the result is C:\tmp\f, so ToolDirectoryFromWinIni can store in
  // WIN.INI a name that carries both a drive letter and backslashes and still expect the filter to
  // be found there.
  std::replace(path.begin(), path.end(), '/', '\\');
  return "C:" + path;
}

// A scale factor of a port, read by value (the record is packed, so no reference to it).
Fixed ScaleOf(const PortRecord& port, int i) { return port.scale[i]; }

// A running host without tools, for the module's internal code, which calls host services.
class HostRunning : public dxtest::HostKit {
 protected:
  // The tests built on this fixture call the receiver and the driver directly, yet those allocate
  // through host services such as the variable block's handle. A host therefore has to be running,
  // though no tool, the bridge included, needs to be installed in it.
  void SetUp() override { StartHostWithoutTools(); }
};

// ---- Filter information ------------------------------------------------------------------------

TEST(FilterInfo, NameAndExtensionWithinTheBlock) {
  // Builds a zero-filled information block with the extension at 0x22 and the name at 0x28. The
  // extension field is thus 6 bytes wide, and extLen copies exactly that many bytes: 4 bytes of
  // ".QTS" are followed by a zero from the fill, while the 6 bytes of ".ABCDE" leave no room for
  // one. In the same way 64 letters of name run up to 0x68, where the identification block begins.
  auto block = [](const char* ext, size_t extLen, const char* name) {
    std::vector<uint8_t> b(sizeof(QxmFilterInfo), 0);
    std::memcpy(b.data() + 0x22, ext, extLen);
    std::memcpy(b.data() + 0x28, name, std::strlen(name));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // The vector behind a case keeps its full length, and only this number tells the reader where
    // to stop. With 0x2C the block ends 4 bytes into the name, with 0x24 it ends 2 bytes into the
    // extension. A field that is cut off has to come out empty, not partly filled.
    size_t size;  // how much of it the block holds
    const char* name;
    const char* ext;
  } cases[] = {
      {"as stored", block(".DRWB", 5, "Micrografx DRW"), 0x76, "Micrografx DRW", ".DRWB"},
      {"stored as the code reads", block("WRD.", 4, "D"), 0x76, "D", ".DRW"},
      {"reversed, then a tail", block("TTQ.B", 5, "Q"), 0x76, "Q", ".QTTB"},
      {"no dot at all", block("QTS", 3, "Q"), 0x76, "Q", ".QTS"},
      {"extension field without its NUL", block(".ABCDE", 6, "N"), 0x76, "N", ""},
      {"name without its NUL", block(".QTS", 4, std::string(64, 'x').c_str()), 0x76, "", ".QTS"},
      {"block ends inside the name", block(".QTS", 4, "Long name"), 0x2C, "", ".QTS"},
      {"block ends inside the extension", block(".QTS", 4, "N"), 0x24, "", ""},
      {"empty block", block(".QTS", 4, "N"), 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The strings start as "?" so that a reader which merely leaves them alone on a bad field
    // fails the cases that expect an empty string.
    std::string name = "?", ext = "?";
    fltrhost::ReadFilterInfo(c.bytes.data(), c.size, &name, &ext);
    EXPECT_EQ(name, c.name);
    // The expected extensions show the repair rule. A text that begins with its dot is kept;
    // otherwise the characters up to the dot are reversed and what follows stays, so "WRD." gives
    // ".DRW" and "TTQ.B" gives ".QTTB". Without a dot, one is put in front: "QTS" gives ".QTS".
    EXPECT_EQ(ext, c.ext);
  }
}

// ---- Receiving tokens ------------------------------------------------------------------------------

using ReceiverTest = HostRunning;

// Goes through the sink's calls once in an order a well-behaved filter could use, then compares
// the counters. The figures at the end depend on the exact number of posts above them, so a post
// added here changes several expectations.
TEST_F(ReceiverTest, TokensAreReceivedAndCounted) {
  fltrhost::TokenReceiver r;
  fltrhost::BeginReceiving(&r);
  QxmTokenSink s = fltrhost::ReceiverSink(&r);
  const intptr_t cd = s.clientData;
  const uint8_t group[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(s.postTokenStructData(cd, QXM_TOKEN_BEGIN_GROUP, 10, group), QXM_OK);
  EXPECT_EQ(s.postTokenWordData(cd, QXM_TOKEN_258, 8192), QXM_OK);
  EXPECT_EQ(s.postTokenDwordData(cd, QXM_TOKEN_LINE_WIDTH, 0x20000), QXM_OK);
  const uint8_t noId[4] = {};
  EXPECT_EQ(s.postTokenStructData(cd, 0, 4, noId), QXM_OK);
  EXPECT_EQ(r.lastToken, QXM_TOKEN_292) << "a block token 0 is taken as 292";
  // The sizes answered here are advice to the filter, not a promise: the largest is given as
  // 0xFFFF, but a begin that asks for 0xFFFF bytes is refused and 0xFFFE is the most that can be
  // had, as the next test shows.
  uint16_t aim = 0, largest = 0;
  EXPECT_EQ(s.getBuffSize(cd, &aim, &largest), QXM_OK);
  EXPECT_EQ(aim, 0x8000);
  EXPECT_EQ(largest, 0xFFFF);

  void* block = nullptr;
  // A variable token is written in place: begin lends the filter a block of at least the size
  // asked for, the filter fills it, and end posts it with the number of items and of bytes. Here
  // that is 2 points in 20 bytes.
  ASSERT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_POLYLINE, 20, &block), QXM_OK);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x11, 20);
  EXPECT_EQ(s.endPostTokenVarData(cd, 2, 20), QXM_OK);
  // An end with 0 bytes still closes the begin. If it did not, the begin that follows would be
  // refused as a second one, and the ASSERT on it would stop the test.
  ASSERT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_TEXT_CHARS, 10, &block), QXM_OK);
  EXPECT_EQ(s.endPostTokenVarData(cd, 0, 0), QXM_OK) << "a byte count of 0 posts nothing";
  ASSERT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_TEXT_CHARS, 10, &block), QXM_OK);
  EXPECT_EQ(s.abortPostTokenVarData(cd), QXM_OK);
  EXPECT_EQ(s.flushBuffer(cd), QXM_OK);
  EXPECT_EQ(s.postTokenNoData(cd, QXM_TOKEN_END_STREAM), QXM_OK);
  EXPECT_EQ(s.postTokenWordData(cd, 358, 1), QXM_OK);
  EXPECT_EQ(s.postTokenNoData(cd, QXM_TOKEN_END_GROUP), QXM_OK);

  // The eight are the group, 258, the line width, the block token 0, the polyline, the end of
  // stream, 358 and the end group. The zero-byte end and the abort dispatch nothing and so are not
  // among them.
  EXPECT_EQ(r.stats.tokens, 8u);
  EXPECT_EQ(r.stats.handled, 6u) << "3 and 358 are outside the tokens the bridge acts on";
  EXPECT_EQ(r.stats.variable, 1u);
  EXPECT_EQ(r.stats.endGroups, 1u);
  // The sum is made of block payloads alone: 10 bytes of the group, 4 of the token without an id
  // and 20 of the polyline. The values carried by the word and dword posts do not count towards
  // it.
  EXPECT_EQ(r.stats.payloadBytes, 10u + 4u + 20u);
  EXPECT_EQ(r.stats.refused, 0u);
  // The variable block outlives the posts, ready for the next begin, and is still held when
  // receiving ends. Its handle has to be freed by whoever ran the receiver; the driver does it
  // through its freeHandle operation, and this test does it by hand.
  EXPECT_NE(r.varBlock, 0u);
  fltrhost::EndReceiving(&r);
  HostFreeHandle(r.varBlock);
}

TEST_F(ReceiverTest, MalformedAndOversizeRequestsAreRefused) {
  fltrhost::TokenReceiver r;
  fltrhost::BeginReceiving(&r);
  QxmTokenSink s = fltrhost::ReceiverSink(&r);
  const intptr_t cd = s.clientData;
  // The pointer starts as a value that is not null, so the check after the refused begin proves
  // that the refusal clears it and does not just leave an old address with the filter.
  void* block = reinterpret_cast<void*>(1);

  EXPECT_EQ(s.endPostTokenVarData(cd, 1, 10), QXM_OK) << "no block yet: nothing to post";
  EXPECT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_POLYLINE, 0xFFFF, &block), QXM_ERR_NO_MEMORY)
      << "more than the block holds";
  EXPECT_EQ(block, nullptr);
  ASSERT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_POLYLINE, 0xFFFE, &block), QXM_OK) << "the largest block";
  // While a begin is open, ordinary posts and another begin are refused. The refusals leave the
  // open block as it was, which is why the abort after them still answers QXM_OK.
  EXPECT_EQ(s.postTokenWordData(cd, QXM_TOKEN_258, 1), QXM_ERR_BAD_DATA) << "a post between begin and end";
  EXPECT_EQ(s.postTokenNoData(cd, QXM_TOKEN_END_GROUP), QXM_ERR_BAD_DATA);
  EXPECT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_POLYLINE, 10, &block), QXM_ERR_BAD_DATA) << "a second begin";
  EXPECT_EQ(s.abortPostTokenVarData(cd), QXM_OK);
  // The same call answered QXM_OK at the top of the test, when no block had been allocated. Once a
  // block exists, an end that has no open begin is an error. The two answers must stay apart,
  // because a filter whose begin failed for want of memory may still call end.
  EXPECT_EQ(s.endPostTokenVarData(cd, 1, 10), QXM_ERR_BAD_DATA) << "an end without its begin";
  ASSERT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_POLYLINE, 10, &block), QXM_OK);
  EXPECT_EQ(s.endPostTokenVarData(cd, 3, 30), QXM_ERR_BAD_DATA) << "more bytes than were asked for";
  EXPECT_EQ(s.beginPostTokenVarData(cd, QXM_TOKEN_POLYLINE, 10, nullptr), QXM_ERR_BAD_DATA);
  EXPECT_EQ(s.postTokenStructData(cd, QXM_TOKEN_BOUNDS, 16, nullptr), QXM_ERR_BAD_DATA);
  EXPECT_EQ(r.stats.tokens, 0u) << "nothing refused was dispatched";
  // Each of the eight error answers above counts, the one for want of memory included. The end
  // that had no block yet was answered QXM_OK and is not among them.
  EXPECT_EQ(r.stats.refused, 8u);

  // The receiver is a live object of the right type but was never passed to BeginReceiving. Its
  // address must be refused all the same: client data is valid from BeginReceiving to EndReceiving
  // and at no other time, which the last flush checks from the other side.
  fltrhost::TokenReceiver stranger;
  EXPECT_EQ(s.postTokenNoData(reinterpret_cast<intptr_t>(&stranger), 257), QXM_ERR_BAD_DATA)
      << "client data that names no running import";
  EXPECT_EQ(s.flushBuffer(0), QXM_ERR_BAD_DATA);
  fltrhost::EndReceiving(&r);
  EXPECT_EQ(s.flushBuffer(cd), QXM_ERR_BAD_DATA) << "the import is over";
  HostFreeHandle(r.varBlock);
}

TEST_F(ReceiverTest, NoMemoryForTheVariableBlock) {
  fltrhost::TokenReceiver r;
  fltrhost::BeginReceiving(&r);
  QxmTokenSink s = fltrhost::ReceiverSink(&r);
  void* block = nullptr;
  // Makes the next allocation fail, which is the one for the variable block, since the receiver
  // does not allocate it before the first begin. With varBlock left at 0, the end that follows
  // finds nothing to post and answers QXM_OK.
  host_->FailAllocation(1);
  EXPECT_EQ(s.beginPostTokenVarData(s.clientData, QXM_TOKEN_POLYLINE, 10, &block), QXM_ERR_NO_MEMORY);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(r.varBlock, 0u);
  EXPECT_EQ(s.endPostTokenVarData(s.clientData, 1, 10), QXM_OK);
  fltrhost::EndReceiving(&r);
}

// ---- The import driver with recording stand-ins ---------------------------------------------------

// Everything the driver calls, recorded in one log, with one step made to fail.
struct Fake {
  std::vector<std::string> log;
  Step failAt = Step::None;
  // The code a filter entry point answers when it is the failing step. The steps that fail without
  // a filter's answer (load, bind, builder) do not use it.
  uint16_t code = QXM_ERR_WRONG_FORMAT;
  std::string expectedPath;
  PortRecord port{};
  // Stands for the host's table of drawing procedures. Its slots are null apart from the two that
  // SetUp fills, so a driver that called another slot would crash here and not go unnoticed.
  std::vector<HostProc> table = std::vector<HostProc>(kDrawProcSlots, nullptr);
  std::vector<uint8_t> info = std::vector<uint8_t>(sizeof(QxmFilterInfo), 0);
  // The port's scale pair as the filter sees it while it runs, copied by FakeIsExpectedFormat. By
  // the time RunFilter returns the pair has been put back, so it could not be checked afterwards.
  Fixed duringTextScale = 0, duringMagnification = 0;
  int filterObject = 0;
};
Fake* g_fake = nullptr;

// LoadLibrary of 16-bit Windows answers a failure with a number below 32. The fake handle lies
// above that limit, and the failing case answers 2, so the driver has to test the range and not
// just for zero.
constexpr HINSTANCE kFakeLibrary = 40;
// A made-up handle, not one of the host's. The operations recognise it by value and keep it away
// from the real HostFreeHandle.
constexpr QxmGlobal kFakeInfo = 77;

void Log(const std::string& s) { g_fake->log.push_back(s); }
uint16_t FailHere(Step step) { return g_fake->failAt == step ? g_fake->code : QXM_OK; }

// The information is asked for before any filter object exists, hence the null filter. When the
// step fails, the output handle is not written, and the expected log for that case has neither
// "unlock info" nor "free info".
uint16_t FakeGetInfo(QxmFilter* f, uint32_t selector, const void*, void* out) {
  Log("getinfo");
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(selector, QXM_INFO_FILTER);
  if (uint16_t rc = FailHere(Step::Info)) return rc;
  *static_cast<QxmGlobal*>(out) = kFakeInfo;
  return QXM_OK;
}
uint16_t FakeNew(QxmFilter** f, const QxmIdBlock* id, const QxmClientBlock* client, uint32_t mode) {
  Log("new");
  // The filter gets a pointer into the locked information block and not a copy. The block
  // therefore has to stay locked and allocated for as long as the filter may use it, and the logs
  // expect "unlock info" after "delete".
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(id), g_fake->info.data() + 0x68) << "the block's own id";
  EXPECT_EQ(mode, QXM_MODE_IMPORT_FULL);
  EXPECT_EQ(client->clientData, 9) << "the module instance";
  EXPECT_EQ(client->progress(client->clientData, 13, nullptr, 0, 0), 0);
  *f = nullptr;
  // On failure the filter pointer stays null, so there is no object to delete: the log expected
  // for Step::New has no "delete", while the cases that fail later have one.
  if (uint16_t rc = FailHere(Step::New)) return rc;
  *f = reinterpret_cast<QxmFilter*>(&g_fake->filterObject);
  return QXM_OK;
}
uint16_t FakeIsExpectedFormat(QxmFilter*, QxmFileSpec* fileSpec) {
  Log("isexpected");
  EXPECT_STREQ(fileSpec->path, g_fake->expectedPath.c_str());
  for (uint8_t b : fileSpec->vault) EXPECT_EQ(b, 0) << "the file block is zero-filled";
  // This is a good place to look at the port: the builder is open and the import has not begun, so
  // the driver must already have set both scales to 1.
  g_fake->duringTextScale = g_fake->port.scale[kPortTextScale];
  g_fake->duringMagnification = g_fake->port.scale[kPortMagnification];
  return FailHere(Step::IsExpectedFormat);
}
// Posts two tokens, a polyline and an end group, before it answers, even when it is the step that
// fails. The first begin makes the receiver allocate a real variable block, which explains why
// "free var block" appears only in the cases that get this far.
uint16_t FakeImportTokens(QxmFilter*, const QxmTokenSink* sink) {
  Log("import");
  void* block = nullptr;
  EXPECT_EQ(sink->beginPostTokenVarData(sink->clientData, QXM_TOKEN_POLYLINE, 20, &block), QXM_OK);
  EXPECT_EQ(sink->endPostTokenVarData(sink->clientData, 2, 20), QXM_OK);
  EXPECT_EQ(sink->postTokenNoData(sink->clientData, QXM_TOKEN_END_GROUP), QXM_OK);
  return FailHere(Step::ImportTokens);
}
uint16_t FakeDelete(QxmFilter*) {
  Log("delete");
  return QXM_OK;
}
// Logs whole units, so the 16.16 value 1 << 16 reads as 1. The answer of FakeGetScale, 3 and 5,
// then shows up as "setscale 3 5" when the driver restores it; two different numbers also show a
// mix-up of horizontal and vertical.
void FakeSetScale(Fixed h, Fixed v) { Log("setscale " + std::to_string(h >> 16) + " " + std::to_string(v >> 16)); }
void FakeGetScale(Fixed* h, Fixed* v) {
  Log("getscale");
  *h = 3 << 16;
  *v = 5 << 16;
}

// Starts from the default operations and replaces those that would touch a library, the builder,
// the information block or the port. What is left alone, the token procedures among them, is the
// real code, so the receiver takes part in the driver tests.
fltrhost::BridgeOps FakeOps() {
  fltrhost::BridgeOps o = fltrhost::BridgeOps::Default();
  o.loadLibrary = [](LPCSTR) -> HINSTANCE {
    Log("load");
    return g_fake->failAt == Step::Load ? HINSTANCE(2) : kFakeLibrary;
  };
  o.getProcAddress = [](HINSTANCE library, LPCSTR name) -> FARPROC {
    EXPECT_EQ(library, kFakeLibrary);
    std::string n = name;
    // Just one entry point is missing, and still the library is given up before the view's scale
    // is read or the builder opened. The driver needs the full set from the start, for without the
    // delete entry it could not dispose of a filter it had made.
    if (g_fake->failAt == Step::Bind && n == QXM_FLTDELETE) return nullptr;
    std::map<std::string, FARPROC> entries = {
        {QXM_FLTGETINFO, reinterpret_cast<FARPROC>(&FakeGetInfo)},
        {QXM_FLTNEW, reinterpret_cast<FARPROC>(&FakeNew)},
        {QXM_FLTISEXPECTEDFORMAT, reinterpret_cast<FARPROC>(&FakeIsExpectedFormat)},
        {QXM_FLTIMPORTTOKENS, reinterpret_cast<FARPROC>(&FakeImportTokens)},
        {QXM_FLTDELETE, reinterpret_cast<FARPROC>(&FakeDelete)}};
    return entries.count(n) ? entries[n] : nullptr;
  };
  o.freeLibrary = [](HINSTANCE) { Log("free library"); };
  o.openObjectBuilder = [](int16_t mode) -> HostProc* {
    Log("open builder");
    EXPECT_EQ(mode, 1);
    // A null table means that the host has no object builder to give. The driver must then undo
    // the scale but not call closeObjectBuilder, since nothing was opened.
    return g_fake->failAt == Step::Builder ? nullptr : g_fake->table.data();
  };
  o.closeObjectBuilder = [] { Log("close builder"); };
  o.lockBlock = [](QxmGlobal block) -> void* {
    EXPECT_EQ(block, kFakeInfo);
    return g_fake->info.data();
  };
  o.unlockBlock = [](QxmGlobal) { Log("unlock info"); };
  // Follows the vector's present length, so a test can shorten the block with a resize and the
  // driver sees it as short.
  o.blockSize = [](QxmGlobal) -> uint32_t { return static_cast<uint32_t>(g_fake->info.size()); };
  // Two kinds of handle arrive here. The made-up one of the information block is only logged; any
  // other is the receiver's variable block, allocated from the running host, and has to be freed
  // for real.
  o.freeHandle = [](HostHandle h) {
    if (h == kFakeInfo) {
      Log("free info");
      return;
    }
    Log("free var block");
    HostFreeHandle(h);
  };
  o.drawProcs = [] { return g_fake->table.data(); };
  o.port = [] { return &g_fake->port; };
  return o;
}

class DriverTest : public HostRunning {
 protected:
  void SetUp() override {
    HostRunning::SetUp();
    g_fake = &fake_;
    fake_.table[27] = reinterpret_cast<HostProc>(&FakeSetScale);
    fake_.table[28] = reinterpret_cast<HostProc>(&FakeGetScale);
    // The starting scales, 7 and 9, differ from each other and from the 1 used during the import,
    // so both a missing restore and a swapped one are seen.
    fake_.port.scale[kPortTextScale] = 7 << 16;
    fake_.port.scale[kPortMagnification] = 9 << 16;
    fake_.expectedPath = "/drawings/picture.qts";
  }
  void TearDown() override {
    g_fake = nullptr;
    HostRunning::TearDown();
  }
  Fake fake_;
};

TEST_F(DriverTest, EveryStepFailingCleansUpInOrder) {
  // The steps common to each run that gets past binding. The old scale is read before it is set to
  // 1, or there would be nothing to restore, and the builder opens last, when the scale already
  // holds.
  const std::vector<std::string> start = {"load", "getscale", "setscale 1 1", "open builder"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    Step failAt;
    int16_t reply;
    // The order of the clean-up matters: the builder is closed first, the filter is deleted while
    // its information block is locked and its library loaded, then the block goes, then the
    // library, since the delete entry's code lives in it. The view's scale is put back last.
    std::vector<std::string> log;
  } cases[] = {
      {Step::Load, IO_NOT_STARTED, {"load"}},
      {Step::Bind, IO_NOT_STARTED, {"load", "free library"}},
      {Step::Builder, IO_NOT_STARTED, join(start, {"free library", "setscale 3 5"})},
      {Step::Info, IO_DONE, join(start, {"getinfo", "close builder", "free library", "setscale 3 5"})},
      {Step::New, IO_DONE,
       join(start, {"getinfo", "new", "close builder", "unlock info", "free info", "free library", "setscale 3 5"})},
      {Step::IsExpectedFormat, IO_DONE,
       join(start, {"getinfo", "new", "isexpected", "close builder", "delete", "unlock info", "free info",
                    "free library", "setscale 3 5"})},
      {Step::ImportTokens, IO_DONE,
       join(start, {"getinfo", "new", "isexpected", "import", "close builder", "delete", "unlock info", "free info",
                    "free library", "free var block", "setscale 3 5"})},
      {Step::None, IO_DONE,
       join(start, {"getinfo", "new", "isexpected", "import", "close builder", "delete", "unlock info", "free info",
                    "free library", "free var block", "setscale 3 5"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failAt));
    fake_.log.clear();
    fake_.failAt = c.failAt;
    fake_.code = QXM_ERR_WRONG_FORMAT;
    // Set again for each case, so that a restore missed in one case does not make the cases after
    // it fail as well.
    fake_.port.scale[kPortTextScale] = 7 << 16;
    fake_.port.scale[kPortMagnification] = 9 << 16;
    fltrhost::ImportOutcome out = fltrhost::RunFilter(fake_.expectedPath, "/tools/x.FLT", 9, FakeOps());
    // Once the filter is running, a failure still gives IO_DONE; the cause stands in failed and
    // filterCode. ImportFile of the module turns that into a message and IO_ERROR_SHOWN.
    // IO_NOT_STARTED is for the steps before the filter is asked anything.
    EXPECT_EQ(out.reply, c.reply);
    EXPECT_EQ(out.failed, c.failAt);
    // A code is expected only when a filter entry point failed. Load, bind and builder failures,
    // told apart here by their reply, leave it at 0, and so does a run without a failure.
    EXPECT_EQ(out.filterCode, c.reply == IO_DONE && c.failAt != Step::None ? QXM_ERR_WRONG_FORMAT : 0);
    EXPECT_EQ(fake_.log, c.log);
    EXPECT_EQ(ScaleOf(fake_.port, kPortTextScale), 7 << 16) << "the port's scale pair is put back";
    EXPECT_EQ(ScaleOf(fake_.port, kPortMagnification), 9 << 16);
    if (c.failAt == Step::ImportTokens || c.failAt == Step::None) {
      EXPECT_EQ(out.tokens.tokens, 2u);
      EXPECT_EQ(fake_.duringTextScale, 1 << 16) << "the objects are built at a scale of 1";
      EXPECT_EQ(fake_.duringMagnification, 1 << 16);
    }
  }
}

TEST_F(DriverTest, AnInformationBlockTooShortOrAPathTooLong) {
  // The identification is read at 0x68, so a block of 0x60 bytes has none of it. The filter itself
  // answered QXM_OK, hence a failure at Step::Info with filter code 0, and the block it handed
  // over must still be freed.
  fake_.info.resize(0x60);  // ends before the identification block
  fltrhost::ImportOutcome out = fltrhost::RunFilter(fake_.expectedPath, "/tools/x.FLT", 9, FakeOps());
  EXPECT_EQ(out.failed, Step::Info);
  EXPECT_EQ(out.filterCode, 0);
  EXPECT_EQ(fltrhost::FailureMessage(out), fltrhost::kStringNoInfo);
  EXPECT_EQ(std::count(fake_.log.begin(), fake_.log.end(), "new"), 0) << "nothing read past the block";
  EXPECT_EQ(std::count(fake_.log.begin(), fake_.log.end(), "free info"), 1);

  fake_.log.clear();
  // The slash makes the path one character longer than QXM_PATH_SIZE, the size of the field it has
  // to fit. It is refused as a whole, for a shortened path would name another file.
  out = fltrhost::RunFilter("/" + std::string(QXM_PATH_SIZE, 'p'), "/tools/x.FLT", 9, FakeOps());
  EXPECT_EQ(out.reply, IO_NOT_STARTED);
  EXPECT_EQ(out.failed, Step::Path);
  EXPECT_TRUE(fake_.log.empty()) << "refused before anything was loaded";
}

TEST(FailureMessages, OneTextPerCause) {
  auto message = [](Step step, uint16_t code) {
    fltrhost::ImportOutcome o;
    o.reply = IO_DONE;
    o.failed = step;
    o.filterCode = code;
    return fltrhost::FailureMessage(o);
  };
  {
    // Raises one outcome step by step without resetting it. The count of shapes left out is still
    // 2 when a stop reason is added, so the last two checks also fix the precedence: why the
    // import stopped is told in place of how many shapes are missing.
    fltrhost::ImportOutcome whole;
    whole.reply = IO_DONE;
    whole.made = 3;
    EXPECT_EQ(fltrhost::FailureMessage(whole), 0u);
    whole.leftOut = 2;
    EXPECT_EQ(fltrhost::FailureMessage(whole), fltrhost::kStringLeftOut);
    EXPECT_EQ(fltrhost::FailureNumber(whole), 2u);
    whole.stop = fltrhost::StopReason::DefinitionsFull;
    EXPECT_EQ(fltrhost::FailureMessage(whole), fltrhost::kStringDefinitionsFull);
    whole.stop = fltrhost::StopReason::DocumentFull;
    EXPECT_EQ(fltrhost::FailureMessage(whole), fltrhost::kStringDocumentFull);
  }
  // No failed step, no code and nothing made: this is the stream that ended well but was empty,
  // and it gets a message of its own where a whole import gets 0.
  EXPECT_EQ(message(Step::None, 0), fltrhost::kStringNothingBuilt);
  // The step decides as well as the code. QXM_ERR_WRONG_FORMAT blames the file when the filter has
  // looked at it, but the filter when it comes from New, which was given nothing but the
  // identification. A code without a text of its own, such as 30, falls to the general message
  // with the number.
  EXPECT_EQ(message(Step::IsExpectedFormat, QXM_ERR_WRONG_FORMAT), fltrhost::kStringWrongFormat);
  EXPECT_EQ(message(Step::New, QXM_ERR_WRONG_FORMAT), fltrhost::kStringRefusedId);
  EXPECT_EQ(message(Step::ImportTokens, QXM_ERR_BAD_DATA), fltrhost::kStringBadData);
  EXPECT_EQ(message(Step::ImportTokens, QXM_ERR_NO_MEMORY), fltrhost::kStringNoMemory);
  EXPECT_EQ(message(Step::Info, QXM_ERR_NO_RESOURCE), fltrhost::kStringDamagedFilter);
  EXPECT_EQ(message(Step::ImportTokens, 30), fltrhost::kStringFilterError);
}

// ---- The module, driven by the host, with the test filters ---------------------------------------------

// A stream of one rectangle: an import that builds nothing is not a success.
constexpr char kOneShape[] = "struct 339 " "00000000" "00000000" "00000a00" "00000a00" "\nnodata 257\n";

// Of the entries placed here, only fa.FLT and fd.flt are expected in the list, in that order. The
// file that is no library, the library without the information entry and the folder must each be
// passed over without ending the scan.
TEST_F(BridgeTest, ScanKeepsTheGoodFiltersInOrder) {
  AddFilter("qxtest.FLT", "fa.FLT");
  WriteFile(filters_ + "/fb.FLT", "A text file that happens to be named like a filter.\n");
  AddFilter("qxnoinfo.FLT", "fc.FLT");  // no _FLTGETINFO
  AddFilter("qxtest2.FLT", "fd.flt");   // the pattern ignores case
  fs::create_directories(filters_ + "/fe.FLT");  // a folder is no filter
  WriteFile(filters_ + "/readme.txt", "not matched");
  SetToolDir(filters_);
  Start();
  EXPECT_EQ(Formats(), (std::vector<Format>{{"QXM Test Script", "QTS", ".QTt"}, {"QXM Second Script", "QUTB", ".QUt"}}));
  for (const char* m : {"qxtest", "qxtest2", "qxnoinfo"}) EXPECT_FALSE(Loaded(m)) << m << " stays loaded";
  // TM_QUIT frees both the list handed to the host and the module's own records. The leak report
  // is empty only if the scan has released the information blocks of the filters it read too.
  host_->QuitTool(bridge_);
  EXPECT_EQ(host_->Params(bridge_)->toolData, 0u);
  EXPECT_EQ(host_->LeakReport(bridge_), "");
}

TEST_F(BridgeTest, ToolDirectoryFromWinIni) {
  struct Case {
    const char* what;
    bool set;
    std::string value;
    bool besideTheModule;  // the filter lies in the host's tool folder instead
  } cases[] = {
      {"no TOOLDIR: beside the module", false, "", true},
      {"without a trailing separator", true, filters_, false},
      {"with a trailing separator", true, filters_ + "/", false},
      {"as a DOS path with backslashes", true, DosPath(filters_), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The filter is removed from both folders before it is added to one. A copy left from the case
    // before could otherwise be found in the wrong place and hide a directory that was read
    // wrongly.
    fs::remove(filters_ + "/qxtest.FLT");
    fs::remove(tools_ + "/qxtest.FLT");
    AddFilter("qxtest.FLT", "qxtest.FLT", c.besideTheModule ? tools_ : filters_);
    PrepareHome();  // a WIN.INI without the last case's TOOLDIR
    if (c.set) SetToolDir(c.value);
    Start();
    EXPECT_EQ(Formats(), (std::vector<Format>{{"QXM Test Script", "QTS", ".QTt"}}));
    // The module reads the tool directory when it handles TM_INIT, so a new WIN.INI takes effect
    // only with a new host.
    host_->Shutdown();
    host_.reset();
  }
}

TEST_F(BridgeTest, NoFiltersThenOneAppears) {
  SetToolDir(filters_);
  Start();
  EXPECT_TRUE(Formats().empty());
  // Quits the tool and sends TM_INIT again by hand, to see the answer that Start hides. The list
  // block exists even with no entries: its count is 0, but the handle in toolData is not.
  host_->QuitTool(bridge_);
  EXPECT_EQ(host_->SendMessage(bridge_, TM_INIT), 1) << "TM_INIT answers 1 with an empty list";
  uint32_t list = host_->Params(bridge_)->toolData;
  ASSERT_NE(list, 0u);
  EXPECT_EQ(static_cast<FileFormatList*>(GlobalLock(list))->count, 0);
  GlobalUnlock(list);
  // An import with no filters scans again.
  AddFilter("qxtest.FLT", "qxtest.FLT");
  // The filter was added after TM_INIT, so the host's list is still empty. ImportFile scans when
  // its own count of filters is 0 and then finds the match by extension.
  EXPECT_EQ(Import(Script("a.qts", kOneShape)), IO_DONE);
}

TEST_F(BridgeTest, OlderWindowsRegistersNothing) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  // The lists made by Start are freed first. Otherwise toolData would still hold the old handle,
  // and the check for 0 below would say nothing about the refused TM_INIT.
  host_->QuitTool(bridge_);
  hostapp::SetWindowsVersion(*host_, 0x0300);
  EXPECT_EQ(host_->SendMessage(bridge_, TM_INIT), 0);
  EXPECT_EQ(host_->Params(bridge_)->toolData, 0u) << "no file types";
  bool open = false;
  // 0x0300 lies below the 0x030A the module asks for, so the message ends before ImportFile runs.
  // Nothing has closed the host's file by then, and it is expected to be still open.
  EXPECT_EQ(Import(Script("a.qts", "nodata 257\n"), &open), 0) << "TM_IMPORT does nothing";
  EXPECT_TRUE(open);
  hostapp::SetWindowsVersion(*host_, 0x030A);
}

TEST_F(BridgeTest, ImportAnswersAndCleansUpAtEveryStep) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  AddFilter("qxnoimp.FLT", "qxnoimp.FLT");
  AddFilter("qxbadid.FLT", "qxbadid.FLT");
  AddFilter("qxtest2.FLT", "qxtest2.FLT");
  SetToolDir(filters_);
  Start();
  ASSERT_EQ(Formats().size(), 4u);
  // The baseline for each case below. The bridge keeps its format list and filter records between
  // imports, so the right number afterwards is this one, not 0.
  const size_t held = host_->Leaks(bridge_).size();  // the list and the records

  struct Case {
    const char* what;
    std::string file;
    int32_t reply;
    // ImportFile closes the host's file once a filter matches the extension and before the library
    // is loaded. So a file with no matching filter stays open, while one whose filter lacks an
    // entry point is closed, though both answer IO_NOT_STARTED.
    bool fileLeftOpen;
    std::string message;  // "" for none
    bool failBuilder = false;
  } cases[] = {
      {"tokens imported", Script("good.qts", "struct 256 01000100 00000000 0000\nword 258 8192\n"
                                             "var 343 20 2 20 1100000001000000020011000000030000000400\n"
                                             "nodata 257\nnodata 3\n"),
       IO_DONE, false, ""},
      {"the extension's case is ignored", Script("good.QtS", kOneShape), IO_DONE, false, ""},
      {"a stream that builds nothing", Script("empty.qts", "nodata 257\n"), IO_ERROR_SHOWN, false,
       "Graphics Importer: The QXM Test Script file holds nothing that could be imported."},
      {"no filter for the extension", Script("a.xyz", ""), IO_NOT_STARTED, true, ""},
      {"no extension", Script("noext", ""), IO_NOT_STARTED, true, ""},
      {"an entry point is missing", Script("a.qnb", ""), IO_NOT_STARTED, false, ""},
      {"no object builder", Script("b.qts", "nodata 257\n"), IO_NOT_STARTED, false, "", true},
      {"the identification is refused", Script("a.qbi", ""), IO_ERROR_SHOWN, false,
       "Graphics Importer: The QXM Bad Identity import filter refused its own identification block (error "
       "7444): the filter does not fit this program."},
      {"not of this format", data_ + "/other.qts", IO_ERROR_SHOWN, false,
       "Graphics Importer: The file is not a QXM Test Script file, or it is damaged."},
      {"the filter fails part-way", Script("bad.qts", "nodata 257\nfail 0x7446\n"), IO_ERROR_SHOWN, false,
       "Graphics Importer: The QXM Test Script file is damaged or ends too early. Part of the drawing may have "
       "been imported."},
      {"an oversize block request", Script("big.qts", "var 343 65535 1 10\n"), IO_ERROR_SHOWN, false,
       "Graphics Importer: There is not enough memory to import the QXM Test Script file."},
      {"an end without its begin", Script("end.qts", "var 343 4 1 4 00000000\nend 1 4\n"), IO_ERROR_SHOWN,
       false, "Graphics Importer: The QXM Test Script file is damaged or ends too early. Part of the drawing "
              "may have been imported."},
      {"a file error passed up", Script("v.qut", "nodata 257\nfail 30\n"), IO_ERROR_SHOWN, false,
       "Graphics Importer: The QXM Second Script import filter stopped with error 001E."},
  };
  // The extension matches a filter but the content does not, so the refusal comes from the
  // filter's own look at the file and not from the search by name.
  WriteFile(data_ + "/other.qts", "PK\x03\x04 not a script");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dxwin::ClearShown();
    // Set from each case and cleared right after the import, so the one case without a builder
    // does not reach into the next.
    hostapp::FailObjectBuilder(*host_, c.failBuilder);
    bool open = false;
    EXPECT_EQ(Import(c.file, &open), c.reply);
    hostapp::FailObjectBuilder(*host_, false);
    EXPECT_EQ(open, c.fileLeftOpen);
    EXPECT_EQ(MessageTexts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    for (const char* m : {"qxtest", "qxtest2", "qxnoimp", "qxbadid"}) EXPECT_FALSE(Loaded(m)) << m << " stays loaded";
    // Holds for failures as well as successes: whichever step ended the import, the variable
    // block, the information block and what the receiver kept have to be gone again.
    EXPECT_EQ(host_->Leaks(bridge_).size(), held) << host_->LeakReport(bridge_);
  }
}

TEST_F(BridgeTest, TheLibraryIsFreshOnEveryImport) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  std::string once = Script("once.qts", std::string("once\n") + kOneShape);
  EXPECT_EQ(Import(once), IO_DONE);
  EXPECT_EQ(Import(once), IO_DONE) << "a library left loaded would refuse `once` the second time";
}

TEST_F(BridgeTest, TheLibraryVanishesAfterTheScan) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  // The scan's record of the filter is still in the module, so the extension matches and the
  // import goes on as far as loading the library. That is the step that fails.
  fs::remove(filters_ + "/qxtest.FLT");
  bool open = true;
  EXPECT_EQ(Import(Script("a.qts", "nodata 257\n"), &open), IO_NOT_STARTED);
  EXPECT_FALSE(open) << "the host's file was closed before the library was loaded";
}

TEST_F(BridgeTest, TheViewScaleIsPutBack) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  auto* port = reinterpret_cast<PortRecord*>(host_->GetValueInt(HV_PORT));
  ASSERT_NE(port, nullptr);
  // A copy of the whole port, since the test writes into the host's live one and has to leave it
  // as it was for the shutdown that follows.
  const PortRecord before = *port;
  // Each value differs from the others and from 1, so a scale put back into the wrong slot is
  // seen. The two other scales and the origin are set as well, to show that the import neither
  // uses nor loses them.
  port->scale[kPortTextScale] = 3 << 16;
  port->scale[kPortMagnification] = 2 << 16;
  port->scale[kPortScaleH] = 4 << 16;
  port->scale[kPortScaleV] = 5 << 16;
  port->originH = 7 << 16;
  port->originV = -9 << 16;
  EXPECT_EQ(Import(Script("a.qts", kOneShape)), IO_DONE);
  const Fixed originH = port->originH, originV = port->originV;  // packed fields: read by value
  EXPECT_EQ(originH, 7 << 16);
  EXPECT_EQ(originV, -9 << 16);
  port->originH = before.originH;
  port->originV = before.originV;
  // Built in document units, not moved by the origin nor scaled by the view: the rectangle of
  // kOneShape from (0, 0) to (10, 10).
  const std::vector<int16_t> made = host_->LayerObjects();
  ASSERT_EQ(made.size(), 1u);
  // In the script the far edges are the bytes 00 00 0a 00, lowest byte first, which is 0x000A0000
  // or 10 in 16.16. Any effect of the origin (7, -9) or of the scales 2 to 5 would show in these
  // bounds.
  EXPECT_EQ(host_->Bounds(made[0]), (LongRect{0, 0, 10 << 16, 10 << 16})) << host_->DumpObjects();
  EXPECT_EQ(ScaleOf(*port, kPortTextScale), 3 << 16);
  EXPECT_EQ(ScaleOf(*port, kPortMagnification), 2 << 16);
  EXPECT_EQ(ScaleOf(*port, kPortScaleH), 4 << 16);
  EXPECT_EQ(ScaleOf(*port, kPortScaleV), 5 << 16);
  // The import has put back the test's scales, not the original ones, so the saved array is copied
  // over them once the checks are done.
  std::memcpy(port->scale, before.scale, sizeof port->scale);
}

// ---- dxhost, as a user runs it ---------------------------------------------------------------------

TEST_F(BridgeTest, DxhostListsAndImportsThroughTheFilter) {
  // The filter lies beside the bridge in the tool directory dxhost is pointed at.
  AddFilter("qxtest.FLT", "qxtest.FLT", tools_);
  std::string out;
  ASSERT_EQ(RunDxhost(home_, "--tooldir '" + tools_ + "' formats", &out), 0) << out;
  EXPECT_NE(out.find("BRDG"), std::string::npos) << out;
  EXPECT_NE(out.find(".QTS  \"QXM Test Script\""), std::string::npos) << out;

  std::string good = Script("picture.qts", std::string("struct 256 01000100 00000000 0000\n") + kOneShape + "nodata 3\n");
  std::string bad = Script("broken.qts", "nodata 257\nfail 0x7446\n");
  WriteFile(data_ + "/good.dxs", "import " + good + "\n");
  WriteFile(data_ + "/bad.dxs", "import " + bad + "\n");
  EXPECT_EQ(RunDxhost(home_, "--tooldir '" + tools_ + "' run '" + data_ + "/good.dxs' --dump", &out), 0) << out;
  EXPECT_NE(out.find("(QXM Test Script)"), std::string::npos) << out;
  // The same stream that answers IO_ERROR_SHOWN inside the host makes the program exit with 1, so
  // a script that calls it can tell a failed import from a good one.
  EXPECT_EQ(RunDxhost(home_, "--tooldir '" + tools_ + "' run '" + data_ + "/bad.dxs'", &out), 1) << out;
  EXPECT_NE(out.find("The QXM Test Script file is damaged or ends too early."), std::string::npos)
      << "the failure reaches the user in the bridge's own words: " << out;
}

}  // namespace

namespace {

// Every geometry token of a drawing, as a filter would post it.
std::string GeometryScript() {
  // One grid step of 10 units. The shapes stand in cells of 4 by 3 steps, which keeps them apart
  // in the picture and makes the numbers in the expected dump easy to trace.
  const Fixed u = 10 * kUnit;
  std::string s = GroupLine(QXM_GROUP_STREAM);
  // A rectangle gives left, top, right, bottom, while the object dump prints top, left, bottom,
  // right. This one is 10, 10, 50, 40 here and appears as "polygon bounds 10,10,40,50".
  s += "struct 339 " + Hex(QxmRect{u, u, 5 * u, 4 * u}) + "\n";
  s += "struct 341 " + Hex(QxmRoundRect{{6 * u, u, 10 * u, 4 * u}, u / 2, u / 2}) + "\n";
  s += "struct 340 " + Hex(QxmRect{11 * u, u, 15 * u, 4 * u}) + "\n";
  s += "struct 342 " + Hex(QxmArc{{6 * u, 13 * u, 10 * u, 16 * u}, 0, 0, 1}) + "\n";  // closed: an ellipse
  // A point list ends with QXM_POINT_LAST: one without it goes on in the next of its number.
  s += PointsLine(343, {{1, u, 5 * u}, {0x11, 5 * u, 8 * u}});
  // The last point's flags are 0x19 where the line before ended with 0x11. The extra bit 0x08
  // closes the outline, so three points give four in the dump, which returns to (50,60). The dump
  // again puts the vertical coordinate first.
  s += PointsLine(343, {{1, 6 * u, 5 * u}, {1, 10 * u, 5 * u}, {0x19, 8 * u, 8 * u}});
  s += PointsLine(345, {{1, 11 * u, 8 * u}, {0, 11 * u, 5 * u}, {0, 15 * u, 5 * u}, {0x15, 15 * u, 8 * u}});
  s += PointsLine(344, {{1, u, 12 * u}, {0, 2 * u, 9 * u}, {0, 4 * u, 9 * u}, {0x11, 5 * u, 12 * u}});
  // A single list holds two sub-paths: 0x05 ends the first without ending the list, and 0x15 ends
  // both. The result is a compound object, which the dump shows with flags 0x0010.
  s += PointsLine(345, {{1, 6 * u, 9 * u}, {0x05, 8 * u, 12 * u}, {1, 9 * u, 9 * u}, {0x15, 10 * u, 12 * u}});
  // Recorded under id 7 and built only at its replay, moved by a transform.
  s += GroupLine(QXM_GROUP_OBJECT);
  s += "dword 288 7\n";
  s += "struct 339 " + Hex(QxmRect{0, 0, 2 * u, 2 * u}) + "\n";
  s += "nodata 257\n";
  s += GroupLine(QXM_GROUP_OBJECT);
  // The transform applies to the replay in its group. The recorded square runs from 0 to 20, and
  // the move by 12 and 9 steps puts it at left 120, top 90, which the dump prints as (90,120) to
  // (110,140).
  s += "struct 334 " + Hex(QxmTransform{2, 12 * u, 9 * u, 0, 0, 0, 0}) + "\n";
  s += "dword 336 7\n";
  s += "nodata 257\n";
  s += "nodata 257\nnodata 3\n";
  return s;
}

}  // namespace

TEST_F(BridgeTest, ScriptedGeometryImportsIntoObjects) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  const size_t before = host_->LayerObjects().size();
  EXPECT_EQ(Import(Script("geometry.qts", GeometryScript())), IO_DONE);
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), before + 1) << "the stream header's level groups the import: " << host_->DumpObjects();
  const std::string dump = host_->DumpObjects();
  for (const char* part : {
           "polygon bounds 10,10,40,50",   // 339: a closed five-point polygon
           "roundrect bounds 10,60,40,100",
           "points 16",                    // 340: the ellipse as curves
           "line bounds 50,10,80,50",      // 343 with two points
           "points 4: (50,60) (50,100) (80,80) (50,60)",  // 343 closed by its last point
           "flags 0x0010",                 // 345 with two sub-paths: a compound group
           "points 5: (90,120) (90,140) (110,140) (110,120) (90,120)",  // the replay, moved
       }) {
    EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
  }

  // Drawn through the host's pipeline, the import matches its reference picture.
  const dxtest::Image got = Render(200, 200);
  const std::string reference = DX_TEST_DATA_DIR "/geometry_reference.png";
  // With the variable set, the picture just drawn becomes the reference, and the comparison below
  // is then made with itself. Such a run renews the file and proves nothing about the drawing.
  if (std::getenv("FLTRHOST_WRITE_REFERENCE")) fs::copy_file(got.path, reference, fs::copy_options::overwrite_existing);
  // The limit in the comparison below is 200 * 200 / 100, so 400 of the 40000 pixels may differ.
  // That covers the soft edges but not a shape that is missing or has moved.
  const dxtest::Image want = dxtest::LoadPng(reference);
  // Antialiased edges may differ by a few levels between cairo builds; shapes may not move.
  EXPECT_LE(dxwin::CountDifferingPixels(got.picture, want.picture, 24), 200 * 200 / 100) << "written to " << got.path;
}

TEST_F(BridgeTest, ScriptedGroupsAndDefinitions) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  // A shape of known size that the cases use both as the content of a definition and as an
  // ordinary shape, so the number of objects is enough to tell which of the two was built.
  const std::string square = "struct 339 " + Hex(QxmRect{0, 0, 10 * kUnit, 10 * kUnit}) + "\n";
  const std::string stream = GroupLine(QXM_GROUP_STREAM);
  struct Case {
    const char* what;
    std::string body;
    size_t objects;  // top-level objects the import adds
  };
  // The outcome is read from the count: a definition adds nothing while it is recorded and one
  // object when it is replayed. An unknown id or an empty polyline adds nothing either, so the one
  // object in those cases is the square posted after it.
  const Case cases[] = {
      {"a definition is built at its replay, not before",
       stream + GroupLine(QXM_GROUP_OBJECT) + "dword 288 7\n" + square + "nodata 257\ndword 336 7\nnodata 257\n", 1},
      {"an id never recorded replays nothing", stream + "dword 336 9\n" + square + "nodata 257\n", 1},
      {"a skipped graphic group and what it holds build nothing",
       stream + GroupLine(QXM_GROUP_GRAPHIC, 5) + square + GroupLine(QXM_GROUP_GRAPHIC) + square +
           "nodata 257\nnodata 257\nnodata 257\n",
       0},
      {"a definition that replays itself, and a replay while recording it",
       stream + GroupLine(QXM_GROUP_OBJECT) + "dword 288 7\n" + square + "dword 292 7\ndword 336 7\nnodata 257\n" +
           "dword 292 7\nword 257 0\n",
       1},
      {"an END of 0 bytes, then a block token", stream + "var 343 20 2 0\n" + square + "nodata 257\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh document for each case, for the count below takes in the whole layer and not just
    // what the import added.
    ASSERT_TRUE(host_->NewDocument());
    dxwin::ClearShown();
    // A stream that builds nothing is reported, not answered as a success.
    EXPECT_EQ(Import(Script("case.qts", c.body)), c.objects ? IO_DONE : IO_ERROR_SHOWN);
    EXPECT_EQ(host_->LayerObjects().size(), c.objects) << host_->DumpObjects();
    // An import that builds nothing is the only one expected to speak, and then once.
    EXPECT_EQ(MessageTexts().size(), c.objects ? 0u : 1u);
  }
}

// A stream whose definitions replay one another: definition 1 is one polyline of `points`
// points, and every later one replays the one before twice while it is recorded, so the last of
// `levels` holds 2^(levels - 1) copies; the stream then builds the last. Without bounds it
// would need gigabytes.
std::string DoublingScript(int levels, int points) {
  // The id in the group line is enough to record the group as a definition, with no 288 after it.
  // Ids start at 1, since each later definition names the one before it by k - 1.
  std::string s = GroupLine(QXM_GROUP_STREAM) + GroupLine(QXM_GROUP_OBJECT, 1);
  std::string hex;
  for (int i = 0; i < points; ++i) hex += Hex(QxmPoint{1, (i % 500) * kUnit, (i / 500) * kUnit});
  // The points have to fit one variable block, whose limit is 0xFFFE or 65534 bytes. A point takes
  // 10 bytes, so the 6000 points the caller asks for make 60000 bytes.
  const int bytes = points * static_cast<int>(sizeof(QxmPoint));
  s += "var 343 " + std::to_string(bytes) + " " + std::to_string(points) + " " + std::to_string(bytes) + " " + hex +
       "\nnodata 257\n";
  for (int k = 2; k <= levels; ++k) {
    // Both replays come before the end group, so they are recorded as part of definition k and not
    // built. Moved after it, they would draw at once and nothing would double.
    s += GroupLine(QXM_GROUP_OBJECT, static_cast<uint32_t>(k)) + "dword 336 " + std::to_string(k - 1) +
         "\ndword 336 " + std::to_string(k - 1) + "\nnodata 257\n";
  }
  return s + "dword 292 " + std::to_string(levels) + "\nnodata 257\n";
}

// The peak resident size (kB) of `dxhost run` of a script that imports `file`.
long PeakOfImport(const std::string& home, const std::string& tools, const std::string& file, int* exitCode,
                  std::string* said) {
  const std::string script = file + ".dxs", log = file + ".log";
  WriteFile(script, "import " + file + "\n");
  // The import runs in a process of its own because the peak resident size is a high-water mark
  // that never falls. Measured in the test process, a small import would report the peak of
  // whatever had run before it.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    // Both output streams go to one log, so the message is found whichever the program writes it
    // to. If the program cannot be started, the child leaves with _exit(127), which does not run
    // the test process's exit handlers a second time.
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out) ::dup2(::fileno(out), 2);
    ::execl(DXHOST_EXE, DXHOST_EXE, "--tooldir", tools.c_str(), "run", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // wait4 gives the usage of just this child along with its status. A child ended by a signal has
  // no exit code and is reported as -1, which the callers do not mistake for a failed import's 1.
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after the child has ended, when the log is complete.
  std::ifstream in(log);
  said->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return usage.ru_maxrss;
}

TEST_F(BridgeTest, DoublingDefinitionsEndWithAMessageUnderAFixedCeiling) {
  AddFilter("qxtest.FLT", "qxtest.FLT", tools_);
  int code = 0;
  std::string said;
  // The same program importing one rectangle. Subtracting it leaves what the definitions cost,
  // without the fixed cost of the host and its libraries.
  const long base = PeakOfImport(home_, tools_, Script("one.qts", kOneShape), &code, &said);
  ASSERT_EQ(code, 0) << said;
  // At 14 levels the last definition would hold 2^13 = 8192 copies of 60000 bytes, about 490 MB;
  // at 18 levels it is 16 times that, nearly 8 GB. Both have to stay under the same 64 MB, which
  // shows a fixed ceiling and not just slower growth.
  for (int levels : {14, 18}) {
    SCOPED_TRACE(std::to_string(levels) + " levels");
    const std::string file = Script("doubling" + std::to_string(levels) + ".qts", DoublingScript(levels, 6000));
    const long peak = PeakOfImport(home_, tools_, file, &code, &said);
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find("repeats its definitions more often than can be kept"), std::string::npos) << said;
    EXPECT_LT(peak - base, 64 * 1024) << "kB above an import of one shape";
    RecordProperty("peak_kb_above_one_shape_" + std::to_string(levels), std::to_string(peak - base));
  }
}

// Fills the document until no object number is left, then frees `left` of them.

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST_F(BridgeTest, AtTheObjectLimitTheImportIsUndoneAndReported) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  // Leaves five free object numbers. Ten rectangles and their group need more, so the numbers run
  // out in the middle of the import, after some shapes have been made.
  FillDocument(*host_, 5);
  const std::vector<int16_t> before = host_->LayerObjects();
  const size_t held = host_->Leaks(bridge_).size();  // the bridge's lists, kept until TM_QUIT
  // Ten rectangles where only five numbers are left.
  std::string body = GroupLine(QXM_GROUP_STREAM);
  for (int i = 0; i < 10; ++i) body += "struct 339 " + Hex(QxmRect{i * kUnit, 0, (i + 1) * kUnit, kUnit}) + "\n";
  dxwin::ClearShown();
  EXPECT_EQ(Import(Script("ten.qts", body + "nodata 257\n")), IO_ERROR_SHOWN);
  // Compares the layer's list itself and not its length, so an import that took away an object of
  // the old drawing in place of one of its own is seen.
  EXPECT_EQ(host_->LayerObjects(), before) << "exactly the objects the import made are gone";
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Graphics Importer: The drawing holds as many objects as it "
                                                      "can number: the QXM Test Script file was not imported."}));
  EXPECT_EQ(host_->Leaks(bridge_).size(), held) << host_->LeakReport(bridge_);
}

// A shape the builder could not make for want of memory: the import keeps nothing of the drawing
// (never a drawing with a shape missing) and says memory ran short.
TEST_F(BridgeTest, AShapeThatCannotBeMadeForWantOfMemoryKeepsNothing) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  std::string body = GroupLine(QXM_GROUP_STREAM);
  for (int i = 0; i < 3; ++i) body += "struct 339 " + Hex(QxmRect{i * kUnit, 0, (i + 1) * kUnit, kUnit}) + "\n";
  dxwin::ClearShown();
  // Set just before the import, because the count runs from this call. The first rectangle is made
  // by then, so an empty layer afterwards shows that finished shapes are taken back too.
  host_->FailAllocation(2);  // the second rectangle's points
  EXPECT_EQ(Import(Script("three.qts", body + "nodata 257\n")), IO_ERROR_SHOWN);
  EXPECT_TRUE(host_->LayerObjects().empty()) << host_->DumpObjects();
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                "Graphics Importer: There is not enough memory to import the QXM Test Script file."}));
}

// ---- Attributes: pens, colours, fills and their defaults ------------------------------------------

namespace {

// A copy of the attributes the tests compare. The header is packed, so its fields are copied out
// as values and not referred to.
struct Look {
  uint16_t pen[3], fill[3];
  uint8_t fillPattern;
  Fixed width;  // the header's pen width as 16.16
};

Look LookOf(const ObjectHeader& h) {
  Look l{};
  std::copy(h.foreColor, h.foreColor + 3, l.pen);
  std::copy(h.backColor, h.backColor + 3, l.fill);
  l.fillPattern = h.fillPattern;
  // The header keeps whole units and 256ths. A width of 2.5 is stored as 2 and 128, and 2 * 65536
  // + 128 * 256 gives back 0x28000. A width below 1/256 leaves 0 in both parts, so it reads as 0
  // here.
  l.width = static_cast<Fixed>(h.penWidth) * 65536 + h.penWidthFraction * 256;
  return l;
}

}  // namespace

TEST_F(BridgeTest, ColoursWidthsAndFillsReachTheObjects) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  const uint16_t hsl[3] = {0x5555, 0xC000, 0x8000}, cmyk[4] = {0x1000, 0x8000, 0xFFFF, 0x2000};
  uint16_t fromHsl[3], fromCmyk[3];
  // The expected colours come from the host's own converters. The case then checks that the bridge
  // hands the four or three words over in the right order and uses the answer, not that the
  // conversion is right.
  HostHslToRgb(hsl, fromHsl);
  HostCmykToRgb(cmyk, fromCmyk);
  const std::string stream = GroupLine(QXM_GROUP_STREAM);
  const std::string object = GroupLine(QXM_GROUP_OBJECT);
  struct Case {
    const char* what;
    std::string attributes;
    std::string pen, fill;  // red,green,blue words
    uint8_t fillPattern;
    Fixed width;
  };
  // The tokens set state that the next shape takes: 271 the line colour, 284 the fill colour, 282
  // the kind of fill, 274 the width. In the last case the definition's green line wins over the
  // blue given after it, since the replay comes later and applies its attributes again just before
  // the rectangle.
  const Case cases[] = {
      {"nothing given: the defaults", "", "0,0,0", "65535,65535,65535", 0, 1 << 16},
      {"8-bit model words as they are",
       ColorLine(271, QXM_COLOR_RGB, 200, 10, 20) + ColorLine(284, QXM_COLOR_RGB, 1, 2, 3) + "word 282 1\n",
       "200,10,20", "1,2,3", 20, 1 << 16},
      {"16-bit model", ColorLine(271, QXM_COLOR_RGB16, 0xFFFF, 0x8000, 0) + "word 282 6\n", "65535,32768,0",
       "65535,65535,65535", 20, 1 << 16},
      {"HSL and CMYK through the host's converters",
       ColorLine(271, QXM_COLOR_HSL, hsl[0], hsl[1], hsl[2]) +
           ColorLine(284, QXM_COLOR_CMYK16, cmyk[0], cmyk[1], cmyk[2], cmyk[3]) + "word 282 1\n",
       Rgb(fromHsl), Rgb(fromCmyk), 20, 1 << 16},
      {"CMYK of the first model", ColorLine(271, QXM_COLOR_CMYK, cmyk[0], cmyk[1], cmyk[2], cmyk[3]), Rgb(fromCmyk),
       "65535,65535,65535", 0, 1 << 16},
      {"an unknown model: black line, white fill",
       ColorLine(271, QXM_COLOR_RGB, 9, 9, 9) + ColorLine(284, QXM_COLOR_RGB, 9, 9, 9) + ColorLine(271, 0x7777, 5, 5, 5) +
           ColorLine(284, 0x7777, 5, 5, 5) + "word 282 1\n",
       "0,0,0", "65535,65535,65535", 20, 1 << 16},
      {"272 and 285 change nothing",
       ColorLine(271, QXM_COLOR_RGB, 7, 8, 9) + ColorLine(272, QXM_COLOR_RGB, 1, 1, 1) + ColorLine(285, QXM_COLOR_RGB, 1, 1, 1),
       "7,8,9", "65535,65535,65535", 0, 1 << 16},
      {"width 0 is half a unit", "dword 274 0\n", "0,0,0", "65535,65535,65535", 0, 0x8000},
      {"a negative width is none", "dword 274 0xFFFF0000\n", "0,0,0", "65535,65535,65535", 0, 0},
      {"width 2.5", "dword 274 0x28000\n", "0,0,0", "65535,65535,65535", 0, 0x28000},
      {"fill 0 after a solid one", "word 282 1\nword 282 0\n", "0,0,0", "65535,65535,65535", 0, 1 << 16},
      {"gradient kinds without stops stay unfilled", "word 282 100\n", "0,0,0", "65535,65535,65535", 0, 1 << 16},
      {"kind 101", "word 282 101\n", "0,0,0", "65535,65535,65535", 0, 1 << 16},
      {"kind 102", "word 282 102\n", "0,0,0", "65535,65535,65535", 0, 1 << 16},
      {"the defaults after an end group",
       object + ColorLine(271, QXM_COLOR_RGB, 200, 0, 0) + ColorLine(284, QXM_COLOR_RGB, 0, 0, 200) +
           "dword 274 0x30000\nword 282 1\nnodata 257\n",
       "0,0,0", "65535,65535,65535", 0, 0},  // the raw 1/65536 is below what a header keeps
      {"the attributes of a definition are recorded, and applied at its replay",
       object + "dword 288 9\n" + ColorLine(271, QXM_COLOR_RGB, 0, 90, 0) + "word 282 1\nnodata 257\n" +
           ColorLine(271, QXM_COLOR_RGB, 0, 0, 90) + "dword 292 9\n",
       "0,90,0", "65535,65535,65535", 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host_->NewDocument());
    EXPECT_EQ(Import(Script("look.qts", stream + c.attributes + RectLine(1, 1, 5, 4) + "nodata 257\n")), IO_DONE);
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    ASSERT_EQ(objects.size(), 1u) << host_->DumpObjects();
    const Look l = LookOf(*host_->Header(objects[0]));
    EXPECT_EQ(Rgb(l.pen), c.pen);
    EXPECT_EQ(Rgb(l.fill), c.fill);
    EXPECT_EQ(l.fillPattern, c.fillPattern);
    EXPECT_EQ(l.width, c.width);
  }
}

TEST_F(BridgeTest, InTextTheFillColourIsThePen) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  const std::string body = GroupLine(QXM_GROUP_STREAM) + GroupLine(QXM_GROUP_TEXT) +
                           ColorLine(284, QXM_COLOR_RGB, 10, 20, 30) + ColorLine(271, QXM_COLOR_RGB, 40, 50, 60) +
                           "struct 340 " + Hex(QxmRect{0, 0, 10 * kUnit, 10 * kUnit}) + "\nnodata 257\nnodata 257\n";
  // In a text group the two colour tokens change roles: the colour of 284 ends in the object's pen
  // and that of 271 in its fill. Outside such a group it is the other way round, as the cases of
  // the test before show.
  EXPECT_EQ(Import(Script("text.qts", body)), IO_DONE);
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 1u) << host_->DumpObjects();
  const Look l = LookOf(*host_->Header(objects[0]));
  EXPECT_EQ(Rgb(l.pen), "10,20,30") << "284 sets the text colour";
  EXPECT_EQ(Rgb(l.fill), "40,50,60");
}

// A filter defines a pattern or hatch for the object it is posting (288, then a group of the
// tile's shapes) before it gives the object's fill colour and shape: the group is part of the
// definition, and its end leaves the object's attributes as they were.
TEST_F(BridgeTest, AGroupInsideADefinitionIsRecordedWithIt) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  const std::string line = PointsLine(343, {{1, 0, 0}, {1, 20 * kUnit, 20 * kUnit}});
  // The definition is started by 288 inside the object's group, and its content is the one group
  // that follows. The rectangle comes after that group has closed and must be built, not recorded,
  // with the solid fill set before the definition and the colour given after it.
  const std::string drwShaped =
      GroupLine(QXM_GROUP_STREAM) + GroupLine(QXM_GROUP_OBJECT) + "word 282 6\ndword 288 0xFFFFFFFE\n" +
      GroupLine(QXM_GROUP_OBJECT) + line + line + "nodata 257\n" + ColorLine(284, QXM_COLOR_RGB, 250, 200, 0) +
      RectLine(10, 10, 40, 30) + "nodata 257\nnodata 257\n";
  // The same with the colour given before the definition and the content nested two groups deep.
  // The inner end group must neither finish the recording too early nor reset the fill of the
  // object outside.
  const std::string cdrShaped =
      GroupLine(QXM_GROUP_STREAM) + GroupLine(QXM_GROUP_OBJECT) + "word 282 1\n" +
      ColorLine(284, QXM_COLOR_RGB, 250, 200, 0) + "dword 288 12\n" + GroupLine(QXM_GROUP_GRAPHIC) +
      GroupLine(QXM_GROUP_OBJECT) + RectLine(0, 0, 4, 4) + "nodata 257\nnodata 257\n" + RectLine(10, 10, 40, 30) +
      "nodata 257\nnodata 257\n";
  for (const std::string& body : {drwShaped, cdrShaped}) {
    ASSERT_TRUE(host_->NewDocument());
    EXPECT_EQ(Import(Script("pattern.qts", body)), IO_DONE);
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    // The rectangle is the only object. The lines or the small square of the pattern would add to
    // the count if the recording had stopped too soon.
    ASSERT_EQ(objects.size(), 1u) << host_->DumpObjects();
    EXPECT_NE(host_->DumpObjects().find("polygon bounds 10,10,30,40"), std::string::npos) << host_->DumpObjects();
    const Look l = LookOf(*host_->Header(objects[0]));
    EXPECT_EQ(l.fillPattern, 20);
    EXPECT_EQ(Rgb(l.fill), "250,200,0");
  }
}

TEST_F(BridgeTest, DashesBecomeTheObjectsDash) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  std::string eight;
  for (int i = 1; i <= 8; ++i) eight += Hex(static_cast<int32_t>(i * kUnit));
  const std::string block = "struct 279 " + Hex(static_cast<uint16_t>(8)) + eight + "\n";
  const std::string variable = "var 279 32 8 32 " + eight + "\n";
  // Sixteen hex digits are 8 bytes, so only two lengths follow a word that claims eight. The
  // number read has to be limited by the bytes present, and the dash has two entries.
  const std::string shortBlock = "struct 279 " + Hex(static_cast<uint16_t>(8)) + eight.substr(0, 16) + "\n";
  const std::string line = PointsLine(343, {{1, 0, 0}, {1, 20 * kUnit, 20 * kUnit}});
  const std::string stream = GroupLine(QXM_GROUP_STREAM);
  struct Case {
    const char* what;
    std::string body;
    int count;  // of the line's dash; its lengths are 5, 10, 15 ... units
  };
  // A line's dash keeps at most six lengths, so the last two of the eight are dropped. In the last
  // case the dash is set while the definition is recorded, the end group switches it off, and the
  // replayed line is plain.
  const Case cases[] = {
      {"the block form: the first six lengths, each times 5", block + line, 6},
      {"the variable form", variable + line, 6},
      {"a leading word claiming more than the bytes hold", shortBlock + line, 2},
      {"the end group turns dashing off", GroupLine(QXM_GROUP_OBJECT) + block + "nodata 257\n" + line, 0},
      {"a dash takes effect while a definition is recorded, and is not recorded",
       GroupLine(QXM_GROUP_OBJECT) + "dword 288 4\n" + variable + line + "nodata 257\n" + "dword 292 4\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host_->NewDocument());
    EXPECT_EQ(Import(Script("dash.qts", stream + c.body + "nodata 257\n")), IO_DONE);
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    ASSERT_EQ(objects.size(), 1u) << host_->DumpObjects();
    DashRecord d{};
    HostGetObjectDash(objects[0], &d);
    // Fatal on purpose, for the loop below runs to the count found in the record.
    ASSERT_EQ(d.count, c.count);
    for (int i = 0; i < d.count; ++i) {
      const Fixed length = d.lengths[i];  // read by value: the record is packed
      // The lengths posted are 1, 2, 3 ... units, so the first is stored as 5 units and the sixth
      // as 30.
      EXPECT_EQ(length, 5 * (i + 1) * kUnit) << i;
    }
  }
}

// ---- Gradient fills ------------------------------------------------------------------------------

namespace {

QxmColor Rgb8(uint16_t r, uint16_t g, uint16_t b) { return QxmColor{QXM_COLOR_RGB, 0, {r, g, b, 0}}; }

std::string StopsLine(const std::vector<QxmGradientStop>& stops) {
  std::string line = "struct 290 " + Hex(static_cast<uint16_t>(stops.size()));
  for (const QxmGradientStop& s : stops) line += Hex(s);
  return line + "\n";
}

// Takes the two numbers as fractions and scales them by kUnit, so 0.5 is posted as half a unit.
// The sign is kept: the linear cases use -1.
std::string GeometryLine(uint16_t flag, double x, double y) {
  return "struct 287 " + Hex(QxmFillGeometry{flag, static_cast<int32_t>(x * kUnit), static_cast<int32_t>(y * kUnit)}) + "\n";
}

// Copies the bytes because a value in the record need not be aligned for its type. Past the end it
// gives 0, which could pass for an expected 0, so the test checks the record's size of 126 before
// it reads any field.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T v{};
  if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// The three colour words begin 2 bytes into an entry; the word before them is skipped.
std::string RecordColor(const std::vector<uint8_t>& record, size_t at) {
  return std::to_string(At<uint16_t>(record, at + 2)) + "," + std::to_string(At<uint16_t>(record, at + 4)) + "," +
         std::to_string(At<uint16_t>(record, at + 6));
}

}  // namespace

TEST_F(BridgeTest, GradientFillsAreHandedToTheGradientTool) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  fs::copy_file(DX_TEST_TOOL_DIR "/rampfill.dxt", tools_ + "/rampfill.dxt");
  SetToolDir(filters_);
  Start();
  const QxmColor red = Rgb8(200, 0, 0), blue = Rgb8(0, 0, 200), green = Rgb8(0, 150, 0);
  const QxmColor unknown{0x7777, 0, {5, 5, 5, 5}};
  uint16_t want[3] = {200, 0, 0};
  ColorRecord redEntry{};
  HostRgbWordsToColorEntry(want, &redEntry);
  const std::string stream = GroupLine(QXM_GROUP_STREAM);
  // The rectangle's bounds: left 10, top 10, width 40, height 30.
  struct Case {
    const char* what;
    std::string tokens;
    // Kind 100 gives method 8 with centre 1, kind 101 method 5 and kind 102 method 7, both with
    // centre 2. The rate follows the first stop: positions of 9000 or 10000 give 3, while 7864
    // itself still gives 1.
    int16_t method, centre, rate;
    // For the linear fill the point is the centre, (10 + 40/2, 10 + 30/2) = (30, 25), and the
    // direction goes from there by half the size times the geometry: 30 + 0.5 * 20 = 40 and 25 - 1
    // * 15 = 10. For the others the point is an offset, a share of the full size: 0.25 * 40 = 10
    // and 0.5 * 30 = 15.
    int16_t direction[2], point[2];
    std::string start, end;
  };
  const Case cases[] = {
      {"linear: the direction point from the bounds, the centre; a first stop above 7864",
       GeometryLine(0, 0.5, -1) + StopsLine({{red, green, 10000}, {green, blue, 20000}}) + "word 282 100\n", 8, 1, 3,
       {40, 10}, {30, 25}, "200,0,0", "0,0,200"},
      {"linear without a direction; a first stop at 7864 and between stops that give nothing",
       GeometryLine(1, 0.5, -1) + StopsLine({{red, green, 7864}, {green, green, 100}, {green, blue, 20000}}) +
           "word 282 100\n",
       8, 1, 1, {0, 0}, {30, 25}, "200,0,0", "0,0,200"},
      {"radial: the centre offset", GeometryLine(0, 0.25, 0.5) + StopsLine({{red, green, 0}, {green, blue, 9000}}) +
                                        "word 282 101\n",
       5, 2, 1, {0, 0}, {10, 15}, "0,0,0", "0,0,200"},
      {"radial with the geometry flag: no offset",
       GeometryLine(1, 0.25, 0.5) + StopsLine({{red, green, 9000}, {green, blue, 9000}}) + "word 282 101\n", 5, 2, 3,
       {0, 0}, {0, 0}, "200,0,0", "0,0,200"},
      {"kind 102: the offset even with the flag", GeometryLine(1, 0.25, 0.5) + StopsLine({{red, blue, 9000}}) +
                                                     "word 282 102\n",
       7, 2, 3, {0, 0}, {10, 15}, "200,0,0", "0,0,200"},
      {"one stop of position 0xFFFF gives both colours", StopsLine({{green, red, 0xFFFF}, {blue, blue, 9000}}) +
                                                           "word 282 101\n",
       5, 2, 1, {0, 0}, {0, 0}, "0,150,0", "200,0,0"},
      {"a stop of an unknown model: black start, white end",
       StopsLine({{unknown, unknown, 9000}, {unknown, unknown, 9000}}) + "word 282 101\n", 5, 2, 3, {0, 0}, {0, 0},
       "0,0,0", "65535,65535,65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host_->NewDocument());
    EXPECT_EQ(Import(Script("gradient.qts", stream + c.tokens + RectLine(10, 10, 50, 40) + "nodata 257\n")), IO_DONE);
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    ASSERT_EQ(objects.size(), 1u) << "the rectangle is built once, the fill object is no layer member: "
                                  << host_->DumpObjects();
    const ObjectNumber shape = objects[0];
    const ObjectHeader& h = *host_->Header(shape);
    EXPECT_EQ(h.fillPattern, 20);
    // Shape and fill point at each other: the shape's attachedTo names the fill object, and the
    // fill's linkedObject names the shape. The fill is reached only this way, since it is not a
    // member of the layer.
    const ObjectNumber fill = h.attachedTo;
    ASSERT_TRUE(host_->Exists(fill));
    const ObjectHeader& f = *host_->Header(fill);
    EXPECT_EQ(f.kind, 52);
    const uint32_t owner = f.owner, linked = f.linkedObject;  // by value: the header is packed
    EXPECT_EQ(owner, FourCC("ObFl"));
    EXPECT_EQ(linked, static_cast<uint32_t>(shape));
    EXPECT_EQ(std::memcmp(f.bounds, h.bounds, sizeof h.bounds), 0);
    const std::vector<uint8_t> record = host_->ObjectData(fill);
    ASSERT_EQ(record.size(), 126u);
    EXPECT_EQ(RecordColor(record, 0), c.start);
    EXPECT_EQ(RecordColor(record, 46), c.end);
    EXPECT_EQ(At<int16_t>(record, 92), c.method);
    EXPECT_EQ(At<int16_t>(record, 94), 2);
    EXPECT_EQ(At<int16_t>(record, 96), c.centre);
    EXPECT_EQ(At<int16_t>(record, 98), c.rate);
    EXPECT_EQ(At<int16_t>(record, 104), c.direction[0]);
    EXPECT_EQ(At<int16_t>(record, 106), c.direction[1]);
    EXPECT_EQ(At<int16_t>(record, 108), c.point[0]);
    EXPECT_EQ(At<int16_t>(record, 110), c.point[1]);
    EXPECT_NE(At<int32_t>(record, 118), 0) << "the gradient tool took the fill on TM_DUPLICATED (its shape checksum)";
  }

  // A path of two sub-paths: only the first gets the gradient, and the compound keeps it.
  ASSERT_TRUE(host_->NewDocument());
  const Fixed u = 10 * kUnit;
  EXPECT_EQ(Import(Script("path.qts", stream + StopsLine({{red, blue, 9000}}) + "word 282 100\n" +
                                          PointsLine(345, {{1, u, u}, {0, u, 3 * u}, {0, 3 * u, 3 * u}, {0x05, 3 * u, u},
                                                           {1, 5 * u, u}, {0, 5 * u, 3 * u}, {0, 7 * u, 3 * u},
                                                           {0x15, 7 * u, u}}) +
                                          "nodata 257\n")),
            IO_DONE);
  const std::vector<ObjectNumber> top = host_->LayerObjects();
  ASSERT_EQ(top.size(), 1u) << host_->DumpObjects();
  int filled = 0;
  // Goes through the object numbers and not the layer, because the sub-paths lie inside the
  // compound object. Fill objects are passed over, so the count is of shapes that carry a
  // gradient.
  for (ObjectNumber n = 1; n < 200; ++n) {
    if (!host_->Exists(n) || host_->Header(n)->kind == 52 || !host_->Header(n)->attachedTo) continue;
    ++filled;
    EXPECT_EQ(host_->Header(host_->Header(n)->attachedTo)->kind, 52);
  }
  EXPECT_EQ(filled, 1) << host_->DumpObjects();
}

TEST_F(BridgeTest, WithoutTheGradientToolAGradientIsFilledSolid) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  // Makes sure of the premise: if the host had found a gradient tool after all, the checks below
  // would be about another path through the code.
  ASSERT_LT(HostFindTool(FourCC("ObFl")), 0);
  const std::string body = GroupLine(QXM_GROUP_STREAM) +
                           StopsLine({{Rgb8(200, 100, 0), Rgb8(0, 0, 200), 9000}}) + "word 282 100\n" +
                           RectLine(10, 10, 50, 40) + "nodata 257\n";
  EXPECT_EQ(Import(Script("solid.qts", body)), IO_DONE);
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 1u);
  const Look l = LookOf(*host_->Header(objects[0]));
  EXPECT_EQ(l.fillPattern, 20);
  EXPECT_EQ(Rgb(l.fill), "200,100,0") << "the start colour";
  EXPECT_EQ(host_->Header(objects[0])->attachedTo, 0);
  // Looks at every number in the range, not just at the shape, so a fill object made and then left
  // behind unattached is found as well.
  for (ObjectNumber n = 1; n < 200; ++n) EXPECT_FALSE(host_->Exists(n) && host_->Header(n)->kind == 52) << n;
}

// ---- Line ends ---------------------------------------------------------------------------------

namespace {

// An arrowhead definition as a filter records it: a triangle with its tip at its origin and its
// body along +x, filled (the bridge fills it with the line colour).
std::string HeadDefinition(uint32_t id) {
  // The id in the group line makes this a definition, so nothing is drawn until a line end refers
  // to it. The flags 0x19 close the triangle, which has its tip at (0, 0) and its base 6 units
  // along x, 4 units wide.
  return GroupLine(QXM_GROUP_OBJECT, id) + "word 282 1\n" +
         PointsLine(343, {{1, 0, 0}, {1, 6 * kUnit, -2 * kUnit}, {0x19, 6 * kUnit, 2 * kUnit}}) + "nodata 257\n";
}

// The end number 0 puts the head at the path's first end, 1 at its second and 2 at both. A size
// moves the tip outwards: 3 units take it from 10 to 7 on a line that starts at 10.
std::string LineEndLine(uint32_t id, uint16_t end, int32_t size = 0, uint16_t turn = 1) {
  return "struct 276 " + Hex(QxmLineEnd{id, end, size, turn}) + "\n";
}

double Distance(const LongPt& p, double x, double y) { return std::hypot(p.h / 65536.0 - x, p.v / 65536.0 - y); }

}  // namespace

TEST_F(BridgeTest, LineEndsDrawArrowheadsAtThePathsEnds) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  const Fixed u = kUnit;
  const std::string line = PointsLine(343, {{1, 10 * u, 20 * u}, {1, 50 * u, 20 * u}});
  // The first point is given twice. Those two have no direction between them, so the head has to
  // be turned by the third point, (30, 40).
  const std::string polyline = PointsLine(343, {{1, 10 * u, 20 * u}, {1, 10 * u, 20 * u}, {1, 30 * u, 40 * u}, {1, 50 * u, 20 * u}});
  const std::string path = PointsLine(345, {{1, 10 * u, 20 * u}, {0, 20 * u, 20 * u}, {0, 40 * u, 20 * u}, {0x11, 50 * u, 20 * u}});
  // The sweep 102944 is a quarter turn in radians as 16.16, 1.5708 * 65536. The circle has its
  // centre at (30, 30) and radius 20, so the arc runs from (50, 30) to (30, 50), where its tip is
  // expected.
  const std::string arc = "struct 342 " + Hex(QxmArc{{10 * u, 10 * u, 50 * u, 50 * u}, 0, 102944, 0}) + "\n";  // a quarter
  struct Tip {
    double x, y;     // where the tip belongs
    // Both 0 means that the direction is not checked, as for the arc.
    double bx, by;   // a point the head's body lies towards
  };
  struct Case {
    const char* what;
    std::string tokens;
    std::vector<Tip> tips;
    int flips;
  };
  const Case cases[] = {
      {"a first end on a line", LineEndLine(3001, 0) + line, {{10, 20, 50, 20}}, 0},
      {"a second end on a line, mirrored", LineEndLine(3001, 1) + line, {{50, 20, 10, 20}}, 1},
      {"both ends: the first, then the second mirrored", LineEndLine(3001, 2) + line,
       {{10, 20, 50, 20}, {50, 20, 10, 20}}, 1},
      {"two line ends", LineEndLine(3001, 0) + LineEndLine(3001, 1) + line, {{10, 20, 50, 20}, {50, 20, 10, 20}}, 1},
      {"the size moves the tip off the end", LineEndLine(3001, 0, 3 * u) + line, {{7, 20, 50, 20}}, 0},
      {"an open polyline: the first different point gives the direction", LineEndLine(3001, 0) + polyline,
       {{10, 20, 30, 40}}, 0},
      {"a path", LineEndLine(3001, 0) + LineEndLine(3001, 1) + path, {{10, 20, 50, 20}, {50, 20, 10, 20}}, 1},
      {"an open arc: the first slot at the sweep's end", LineEndLine(3001, 0) + arc, {{30, 50, 0, 0}}, 0},
      {"a line end never recorded draws nothing", LineEndLine(3099, 0) + line, {}, 0},
      {"ids 0 and 0xFFFFFFFE set none", LineEndLine(0, 0) + LineEndLine(0xFFFFFFFE, 1) + line, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host_->NewDocument());
    const std::string body = GroupLine(QXM_GROUP_STREAM) + HeadDefinition(3001) + GroupLine(QXM_GROUP_OBJECT) +
                             ColorLine(271, QXM_COLOR_RGB, 200, 0, 0) + c.tokens + "nodata 257\nnodata 257\n";
    // Traces the services during the import alone, so the flips counted below are the bridge's
    // own: one for each head drawn mirrored at a second end.
    hostapp::TraceServices(*host_, true);
    EXPECT_EQ(Import(Script("ends.qts", body)), IO_DONE);
    const std::vector<int> traced = hostapp::TracedServices(*host_);
    hostapp::TraceServices(*host_, false);
    EXPECT_EQ(std::count(traced.begin(), traced.end(), HostFlipObject.kNumber), c.flips);
    const std::vector<ObjectNumber> top = host_->LayerObjects();
    ASSERT_EQ(top.size(), 1u) << host_->DumpObjects();
    std::vector<ObjectNumber> heads;
    // The path itself has no fill, so a filled polygon in the group is a head. The numbers are
    // taken in rising order, and the expected tips are listed the same way, the first end before
    // the second.
    for (ObjectNumber n = 1; n < 100; ++n) {
      if (host_->Exists(n) && host_->Header(n)->parent == top[0] && host_->Header(n)->kind == OBJ_POLYGON &&
          host_->Header(n)->fillPattern) {
        heads.push_back(n);
      }
    }
    // Without a head there is no reason for a group, so the shape must stand in the layer by
    // itself.
    if (c.tips.empty()) {
      EXPECT_NE(host_->Header(top[0])->kind, OBJ_GROUP) << "the shape alone: " << host_->DumpObjects();
      continue;
    }
    ASSERT_EQ(host_->Header(top[0])->kind, OBJ_GROUP) << "shape and arrowheads are one group";
    ASSERT_EQ(heads.size(), c.tips.size()) << host_->DumpObjects();
    for (size_t i = 0; i < heads.size(); ++i) {
      SCOPED_TRACE(i);
      const std::vector<LongPt> pts = PathPoints(heads[i]);
      ASSERT_GE(pts.size(), 3u);
      const Tip& t = c.tips[i];
      EXPECT_LT(Distance(pts[0], t.x, t.y), 1.0) << host_->DumpObjects();
      if (t.bx || t.by) {
        // A head's second point lies on its base. If it is nearer than the tip to the far part of
        // the path, the head points away from the path and not into it.
        EXPECT_LT(Distance(pts[1], t.bx, t.by), Distance(pts[0], t.bx, t.by)) << "the body lies towards the path";
      }
      const Look l = LookOf(*host_->Header(heads[i]));
      EXPECT_EQ(Rgb(l.fill), "200,0,0") << "filled in the line colour";
      EXPECT_EQ(l.fillPattern, 20);
    }
  }
}

// `dxhost convert` of a script that sets a zoomed, scrolled view and imports the gallery's styled
// drawing: the shapes and their arrowheads come out in document units, grouped as the file has
// them, and the plot draws.
TEST_F(BridgeTest, DxhostConvertsTheStyledGalleryDrawingAtAZoomedView) {
  // The plot's path is taken after the conversion has run, as the declarators are initialised from
  // left to right.
  const std::string out = ConvertGallery("styles.qts"), plt = plot_;
  for (const char* part : {
           "polygon bounds 10,10,90,130",   // the linear gradient's rectangle
           "curve bounds 10,160,90,280",    // the radial one's ellipse
           "points 4: (170,100) (120,140) (170,180) (120,220)",  // the dashed polyline
           "group bounds 196,20,204,200\n      #",                // the line with its two heads
           "points 4: (200,20) (196,30) (204,30) (200,20)",      // the first end's head
           "points 4: (200,200) (196,190) (204,190) (200,200)",  // the second end's, mirrored
           "points 4: (210,260) (206,270) (214,270) (210,260)",  // the arc's head at its sweep's end
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
  std::ifstream in(plt);
  const std::string plot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(plot.find("PD"), std::string::npos) << "the plot draws: " << plot.substr(0, 200);
}

TEST_F(BridgeTest, AllocationFailuresAcrossAStyledImport) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  fs::copy_file(DX_TEST_TOOL_DIR "/rampfill.dxt", tools_ + "/rampfill.dxt");
  SetToolDir(filters_);
  Start();
  const std::string file = DX_SOURCE_DIR "/examples/gallery/styles.qts";
  const int k = SweepImportFailures(file);
  EXPECT_GT(k, 20) << "the sweep reached the bridge's allocations";
  // The whole import deleted and brought back by Undo: the shapes keep their gradient fills.
  ASSERT_TRUE(host_->NewDocument());
  Run("import " + file + "\npick all\ndelete\n");
  ASSERT_EQ(host_->LayerObjects().size(), 0u);
  Run("undo\n");
  ASSERT_EQ(host_->LayerObjects().size(), 1u) << host_->DumpObjects();
  int gradients = 0;
  for (ObjectNumber n = 1; n < 200; ++n) {
    if (!host_->Exists(n) || host_->Header(n)->kind == 52 || !host_->Header(n)->attachedTo) continue;
    const ObjectHeader* fill = host_->Header(host_->Header(n)->attachedTo);
    // The attachment must hold in both directions after Undo. A shape that came back with the
    // number of a fill which no longer names it would not be counted.
    if (fill && fill->kind == 52 && fill->linkedObject == static_cast<uint32_t>(n)) ++gradients;
  }
  EXPECT_EQ(gradients, 2) << host_->DumpObjects();
}

// The arrowheads are filled in the line colour; a shape after them in the same group is built
// with the fill it was given, not theirs.
TEST_F(BridgeTest, AShapeAfterArrowheadsKeepsItsFill) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  // The line with its head comes first, then the rectangle, in one group with no 282. The head is
  // drawn in 200,0,0 with a solid fill, so either the pattern 20 or that colour on the rectangle
  // would mean that the head's attributes had stayed in force.
  const std::string body = GroupLine(QXM_GROUP_STREAM) + HeadDefinition(3001) + GroupLine(QXM_GROUP_OBJECT) +
                           ColorLine(271, QXM_COLOR_RGB, 200, 0, 0) + ColorLine(284, QXM_COLOR_RGB, 0, 0, 90) +
                           LineEndLine(3001, 0) + PointsLine(343, {{1, 10 * kUnit, 20 * kUnit}, {1, 50 * kUnit, 20 * kUnit}}) +
                           RectLine(60, 60, 80, 80) + "nodata 257\nnodata 257\n";
  EXPECT_EQ(Import(Script("after.qts", body)), IO_DONE);
  bool found = false;
  for (ObjectNumber n = 1; n < 100; ++n) {
    // Finds the rectangle by its left edge at 60, which neither the line from 10 to 50 nor its
    // head shares. The flag then makes sure that a rectangle which was never built does not pass
    // as a correct one.
    if (!host_->Exists(n) || host_->Bounds(n).left != 60 * kUnit) continue;
    found = true;
    const Look l = LookOf(*host_->Header(n));
    EXPECT_EQ(l.fillPattern, 0) << host_->DumpObjects();
    EXPECT_EQ(Rgb(l.fill), "0,0,90");
  }
  EXPECT_TRUE(found) << host_->DumpObjects();
}

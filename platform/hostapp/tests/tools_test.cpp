// Tool loading, messages, leaks, menus and the mouse, with the test modules of testmods/.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "hostapp/testing/kit.h"
#include "unprivileged.h"
#include "host/services.h"
#include "host/values.h"
#include "handle_table.h"

namespace hostapp::testing {
namespace {

using HostTest = dxtest::HostKit;
using dxtest::FreshDir;

constexpr int32_t kAskToolData = 1000, kAllocAndReportError = 1001, kLeakOne = 1002, kReenter = 1003,
                  kSendToNowhere = 1005, kCallUnimplemented = 1006;
constexpr Fixed kOne = 0x10000;

class ToolsTest : public HostTest {
 protected:
  void SetUp() override {
    StartHost(DX_HOSTAPP_TEST_TOOLDIR);
    a_ = host_->FindTool(FourCC("PaiA"));
    b_ = host_->FindTool(FourCC("PaiB"));
    mem_ = host_->FindTool(FourCC("HMem"));
    ASSERT_GE(a_, 0);
    ASSERT_GE(b_, 0);
    ASSERT_GE(mem_, 0);
  }
  int a_ = -1, b_ = -1, mem_ = -1;
};

TEST_F(ToolsTest, TwoToolsInOneFileAreBoundByOrdinalAndKeepTheirOwnData) {
  EXPECT_EQ(host_->ToolCount(), 3);  // the *.dxd beside them is not loaded
  EXPECT_TRUE(host_->LoadErrors().empty());
  EXPECT_EQ(host_->Tool(a_).ordinal, 1);
  EXPECT_EQ(host_->Tool(a_).entryName, "_ngonmain");
  EXPECT_EQ(host_->Tool(b_).ordinal, 2);
  EXPECT_EQ(host_->Tool(b_).entryName, "_starmain");
  EXPECT_EQ(host_->Tool(a_).name, "Pair A");
  EXPECT_EQ(host_->Tool(b_).name, "Pair B");
  // Each got TM_INIT once and keeps its own toolData in its own block.
  EXPECT_NE(host_->Params(a_), host_->Params(b_));
  EXPECT_EQ(host_->SendMessage(a_, kAskToolData), 0x1000A);
  EXPECT_EQ(host_->SendMessage(b_, kAskToolData), 0x1000B);
  EXPECT_EQ(host_->Params(a_)->toolData, 0x1000Au);
  // The entry compares all 32 bits of the message.
  EXPECT_EQ(host_->SendMessage(a_, TM_CURSOR), 55);
  EXPECT_EQ(host_->SendMessage(a_, 0x00010005), 0);
}

TEST_F(ToolsTest, ToolTableAndStateFlags) {
  EXPECT_EQ(Call(HostGetValueShort.kNumber, {HV_27}), 3);
  uint32_t* var = nullptr;
  Call(HostGetSetValue.kNumber, {HV_TOOL_TABLE, reinterpret_cast<intptr_t>(&var), kValueGet});
  ASSERT_NE(var, nullptr);
  auto* table = reinterpret_cast<ToolTableEntry*>(Call(HostLockHandle.kNumber, {*var}));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[b_].descriptor.signature, FourCC("PaiB"));
  EXPECT_EQ(table[b_].descriptor.flagsC, 0x08010002u);
  HostStateFlags flags{};
  Call(HostGetSetValue.kNumber, {HV_STATE_FLAGS, reinterpret_cast<intptr_t>(&flags), kValueGet});
  EXPECT_EQ(flags.flagsCUnion, 0x00010000u);  // bits 15 to 17 of the entries' flagsC, ORed
}

TEST_F(ToolsTest, FindSendAndReenter) {
  EXPECT_EQ(Call(HostFindTool.kNumber, {FourCC("HMem")}), mem_);
  EXPECT_EQ(Call(HostFindTool.kNumber, {FourCC("None")}), -1);
  EXPECT_EQ(Call(HostIsToolLoaded.kNumber, {FourCC("PaiB")}), b_ + 1);
  EXPECT_EQ(Call(HostIsToolLoaded.kNumber, {FourCC("None")}), 0);
  // The reply comes back with and without a reply pointer.
  int32_t reply = -7;
  EXPECT_EQ(Call(HostSendToolMessage.kNumber, {b_, reinterpret_cast<intptr_t>(&reply), kAskToolData, 0}), 0x1000B);
  EXPECT_EQ(reply, 0x1000B);
  EXPECT_EQ(Call(HostSendToolMessage.kNumber, {a_, 0, kAskToolData, 0}), 0x1000A);
  // A nested call into the same tool sees its own argument; the outer call gets its own back.
  EXPECT_EQ(host_->SendMessage(mem_, kReenter, 100), 42 + 100);
  // A bad index is refused, not a crash, and the reply is cleared.
  EXPECT_EQ(host_->SendMessage(mem_, kSendToNowhere), 0);
}

TEST_F(ToolsTest, AToolSeesAnInjectedAllocationFailure) {
  host_->FailAllocation(1);
  EXPECT_EQ(host_->SendMessage(mem_, kAllocAndReportError), kHostMemFull);
  EXPECT_EQ(host_->SendMessage(mem_, kAllocAndReportError), 0);
}

// The handle records' table against a map over a long run of makes, moves and frees of handles
// shaped as the Windows layer hands them out (a forward counter over power-of-two slots), so
// that probe runs wrap, grow and close up behind erased records.
TEST(HandleTableTest, KeepsWhatAMapKeepsThroughGrowthAndErasure) {
  HandleTable table;
  std::map<uint32_t, HandleRecord> model;
  std::mt19937 random(7);
  uint32_t next = 1;
  std::vector<uint32_t> live;
  for (int step = 0; step < 200000; ++step) {
    const unsigned op = random() % 10;
    if (op < 6 || live.empty()) {
      const uint32_t h = (next++ << 12) | (random() & 0xFFF);
      const HandleRecord r{static_cast<int>(random() % 5) - 1, static_cast<int>(random() % 900)};
      table.Put(h, r);
      if (model.emplace(h, r).second) live.push_back(h);
      model[h] = r;
    } else {
      const size_t i = random() % live.size();
      const uint32_t h = live[i];
      live[i] = live.back();
      live.pop_back();
      table.Erase(h);
      model.erase(h);
      table.Erase(h);  // a second erase finds nothing
    }
    if (step % 997 == 0) {
      ASSERT_EQ(table.Size(), model.size());
      size_t seen = 0;
      table.ForEach([&](uint32_t h, const HandleRecord& r) {
        ++seen;
        auto it = model.find(h);
        ASSERT_NE(it, model.end());
        EXPECT_EQ(r.owner, it->second.owner);
        EXPECT_EQ(r.service, it->second.service);
      });
      EXPECT_EQ(seen, model.size());
    }
  }
  for (const auto& [h, r] : model) {
    const HandleRecord* found = table.Find(h);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->service, r.service);
  }
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_FALSE(table.Contains(0xFFFFFFFFu));
}

TEST_F(ToolsTest, LeakReportIsEmptyAfterATidyQuitAndNamesAKeptHandle) {
  host_->QuitTool(mem_);
  EXPECT_EQ(host_->LeakReport(mem_), "");
  EXPECT_TRUE(host_->Leaks(mem_).empty());
}

TEST_F(ToolsTest, LeakReportNamesTheHandleAToolKept) {
  uint32_t kept = static_cast<uint32_t>(host_->SendMessage(mem_, kLeakOne));
  ASSERT_NE(kept, 0u);
  host_->QuitTool(mem_);
  std::vector<LeakedHandle> leaks = host_->Leaks(mem_);
  ASSERT_EQ(leaks.size(), 1u);
  EXPECT_EQ(leaks[0].handle, kept);
  EXPECT_EQ(leaks[0].size, 24u);
  std::string report = host_->LeakReport(mem_);
  EXPECT_NE(report.find("handle " + std::to_string(kept)), std::string::npos) << report;
  EXPECT_NE(report.find("HostAllocHandle"), std::string::npos) << report;
}

TEST_F(ToolsTest, AToolCallingAnUnimplementedServiceFailsLoudly) {
  expectFailures_ = true;
  host_->SendMessage(mem_, kCallUnimplemented);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_NE(failures_[0].find("HostRemoveHook"), std::string::npos);
}

TEST_F(ToolsTest, MenuCommandChosenByItsText) {
  ASSERT_EQ(host_->MenuItems().size(), 1u);
  const MenuItemInfo item = host_->MenuItems()[0];
  EXPECT_EQ(item.tool, mem_);
  EXPECT_EQ(item.kind, 27);
  EXPECT_EQ(item.position, 1);
  std::string error;
  // Nothing selected: the tool greys its item and the command cannot be chosen.
  EXPECT_FALSE(host_->ChooseMenuCommand("Make Square...", &error));
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
  EXPECT_FALSE(host_->ChooseMenuCommand("No Such Item", &error));
  ObjectNumber n = host_->CreateObject(OBJ_RECT, LongRect{0, 0, 20 * kOne, 30 * kOne});
  host_->Select({n});
  ASSERT_TRUE(host_->ChooseMenuCommand("make square", &error)) << error;
  std::vector<ObjectNumber> sel = host_->Selection();
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_NE(sel[0], n);
  EXPECT_EQ(host_->Bounds(sel[0]), (LongRect{-10 * kOne, -10 * kOne, 30 * kOne, 40 * kOne}));
  EXPECT_EQ(host_->Header(sel[0])->kind, OBJ_RECT);
}

TEST_F(ToolsTest, DraggingSizesTheNewObjectToTheDraggedRectangle) {
  std::string error;
  ObjectNumber poly = host_->DragWithTool(a_, LongPt{10 * kOne, 20 * kOne}, LongPt{50 * kOne, 80 * kOne}, &error);
  ASSERT_GT(poly, 0) << error;
  EXPECT_EQ(host_->Header(poly)->kind, OBJ_POLYGON);
  EXPECT_EQ(host_->Bounds(poly), (LongRect{10 * kOne, 20 * kOne, 50 * kOne, 80 * kOne}));
  std::vector<uint8_t> data = host_->ObjectData(poly);
  ASSERT_EQ(data.size(), PointListSize(5));
  LongPt third;
  std::memcpy(&third, data.data() + 8 + 2 * 8, sizeof third);
  EXPECT_EQ(third, (LongPt{50 * kOne, 80 * kOne}));

  // A tool that leaves the object as the host made it owns it and stores its settings in it.
  ObjectNumber own = host_->DragWithTool(b_, LongPt{5 * kOne, 5 * kOne}, LongPt{0, 0}, &error);
  ASSERT_GT(own, 0) << error;
  EXPECT_EQ(host_->Header(own)->kind, OBJ_TOOL);
  EXPECT_EQ(+host_->Header(own)->owner, FourCC("PaiB"));  // + copies out of the packed header
  EXPECT_EQ(host_->Header(own)->param1, 7);
  EXPECT_EQ(host_->Bounds(own), (LongRect{0, 0, 5 * kOne, 5 * kOne}));
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{poly, own}));
}

TEST_F(ToolsTest, ScriptDrivesToolsMenusAndDumps) {
  std::string out, error;
  ASSERT_TRUE(host_->RunScript("# a comment\n"
                               "tool PaiA\n"
                               "draw 0 0 10 20\n"
                               "pick all\n"
                               "choose \"&Make Square...\"\n"
                               "dump\n",
                               &out, &error))
      << error;
  EXPECT_NE(out.find("drew #"), std::string::npos) << out;
  EXPECT_NE(out.find("rect bounds -10,-10,30,20"), std::string::npos) << out;
  EXPECT_FALSE(host_->RunScript("tool Nope\n", &out, &error));
  EXPECT_EQ(error, "line 1: no tool Nope");
}

// Entries of the tool folder that cannot be tools are each named and skipped; the good tools
// load all the same.
TEST(ToolFolder, BadEntriesAreNamedAndTheGoodToolsStillLoad) {
  namespace fs = std::filesystem;
  std::string dir = FreshDir("tools"), home = FreshDir("home");
  for (const char* good : {"htmem.dxt", "htpair.dxt"}) fs::copy_file(std::string(DX_HOSTAPP_TEST_TOOLDIR) + "/" + good, dir + "/" + good);
  fs::copy_file(dir + "/htpair.dxt", dir + "/twin.dxt");
  fs::copy_file(dir + "/htmem.dxt", dir + "/secret.dxt");
  ::chmod((dir + "/secret.dxt").c_str(), 0);
  fs::create_symlink("loop.dxt", dir + "/loop.dxt");
  fs::create_symlink("nowhere.dxt", dir + "/gone.dxt");
  fs::create_directory(dir + "/folder.dxt");
  std::ofstream(dir + "/huge.dxt").close();
  fs::resize_file(dir + "/huge.dxt", uint64_t(64) << 30);  // sparse: no disk is used

  std::string seen = AsUnprivileged(
      [&] {
        ::setenv("DXHOST_HOME", home.c_str(), 1);
        HostOptions options;
        options.toolDir = dir;
        options.homeDir = home;
        std::string error;
        std::unique_ptr<Host> host = Host::Start(options, &error);
        if (!host) return "no host: " + error;
        std::string out = std::to_string(host->ToolCount()) + " tools\n";
        for (std::string e : host->LoadErrors()) {
          for (size_t at; (at = e.find(dir + "/")) != std::string::npos;) e.erase(at, dir.size() + 1);
          out += e + "\n";
        }
        host->Shutdown();
        return out;
      },
      {home});
  EXPECT_EQ(seen.substr(0, seen.find('\n')), "3 tools") << seen;
  for (const char* says : {"loop.dxt: a link that leads nowhere: ", "gone.dxt: a link that leads nowhere: ",
                           "folder.dxt: a folder, not a tool file",
                           "huge.dxt: cannot load (error 2): larger than the 64 MB a tool file may have (65536 MB)",
                           "secret.dxt: cannot load (error 2): Permission denied",
                           "twin.dxt: the same module as htpair.dxt"}) {
    EXPECT_NE(seen.find(says), std::string::npos) << says << " in:\n" << seen;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 7) << seen;
}

}  // namespace
}  // namespace hostapp::testing

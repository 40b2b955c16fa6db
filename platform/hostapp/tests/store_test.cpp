// The settings store: entries, named lists, what the services hand out, and atomic writes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>

#include "hostapp/testing/kit.h"
#include "unprivileged.h"
#include "host/services.h"
#include "bind.h"
#include "state.h"
#include "store.h"
#include "dxwin/kernel_hooks.h"

namespace hostapp::testing {
namespace {

using HostTest = dxtest::HostKit;
using dxtest::FreshDir;

class StoreTest : public HostTest {
 protected:
  void SetUp() override { StartHost(); }
  HostHandle Block(const std::string& bytes) {
    HostHandle h = static_cast<HostHandle>(Call(HostAllocHandle.kNumber, {static_cast<intptr_t>(bytes.size()), 2}));
    std::memcpy(reinterpret_cast<void*>(Call(HostLockHandle.kNumber, {h})), bytes.data(), bytes.size());
    return h;
  }
  std::string Bytes(HostHandle h) {
    auto* p = reinterpret_cast<const char*>(Call(HostLockHandle.kNumber, {h}));
    return std::string(p, static_cast<size_t>(Call(HostGetHandleSize.kNumber, {h})));
  }
  static std::vector<uint8_t> PString(const std::string& s) {
    std::vector<uint8_t> p(s.size() + 1);
    p[0] = static_cast<uint8_t>(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
  }
};

const uint32_t kWash = FourCC("Wash"), kTint = FourCC("TINT");

TEST_F(StoreTest, PutCopiesAndGetLendsACopy) {
  HostHandle mine = Block("settings-1");
  EXPECT_EQ(Call(HostStorePut.kNumber, {kWash, kTint, mine, 1, 0}), 0);
  // The caller's handle is still its own and unchanged.
  EXPECT_EQ(Bytes(mine), "settings-1");
  HostHandle got = static_cast<HostHandle>(Call(HostStoreGet.kNumber, {kWash, kTint, 1, 0}));
  ASSERT_NE(got, 0u);
  EXPECT_NE(got, mine);
  EXPECT_EQ(Bytes(got), "settings-1");
  // Release frees what Get handed out; Detach leaves it the caller's.
  Call(HostStoreRelease.kNumber, {got});
  EXPECT_FALSE(dxwin::IsLiveGlobal(got));
  HostHandle kept = static_cast<HostHandle>(Call(HostStoreGet.kNumber, {kWash, kTint, 1, 0}));
  Call(HostStoreDetach.kNumber, {kept});
  EXPECT_TRUE(dxwin::IsLiveGlobal(kept));
  EXPECT_EQ(Call(HostStoreGet.kNumber, {kWash, kTint, 2, 0}), 0);
  Call(HostFreeHandle.kNumber, {kept});
  Call(HostFreeHandle.kNumber, {mine});
}

TEST_F(StoreTest, EntriesSurviveARestartOfTheHost) {
  HostHandle h = Block("kept across runs");
  std::vector<uint8_t> name = PString("Default");
  ASSERT_EQ(Call(HostStorePut.kNumber, {kWash, kTint, h, 0, reinterpret_cast<intptr_t>(name.data())}), 0);
  Call(HostFreeHandle.kNumber, {h});
  host_->Shutdown();
  host_.reset();
  HostOptions options;
  options.homeDir = home_;
  std::string error;
  host_ = Host::Start(options, &error);
  ASSERT_TRUE(host_) << error;
  HostHandle got = static_cast<HostHandle>(Call(HostStoreGet.kNumber, {kWash, kTint, 77, reinterpret_cast<intptr_t>(name.data())}));
  ASSERT_NE(got, 0u);
  EXPECT_EQ(Bytes(got), "kept across runs");
  Call(HostStoreRelease.kNumber, {got});
}

TEST_F(StoreTest, NamedListsKeepOrderAndRemoveWhatWasFetched) {
  const uint32_t kSig = FourCC("Paln"), kList = FourCC("LNDF");
  for (auto [name, number] : {std::pair{"Thin", 1}, {"Wide", 2}, {"Dashed", 1000}, {"Plain", 0}}) {
    HostHandle h = Block(std::string("data of ") + name);
    std::vector<uint8_t> pname = PString(name);
    ASSERT_EQ(Call(HostNamedListPut.kNumber, {kSig, kList, h, number, reinterpret_cast<intptr_t>(pname.data())}), 0);
    Call(HostNamedListFree.kNumber, {h});
  }
  EXPECT_EQ(Call(HostNamedListCount.kNumber, {kSig, kList}), 4);
  // IndexOf: the stored number, the place for an item stored with 0, and 0 for no such name.
  for (auto [name, answer] : {std::pair{"Dashed", 1000}, {"Plain", 4}, {"None", 0}}) {
    std::vector<uint8_t> pname = PString(name);
    EXPECT_EQ(Call(HostNamedListIndexOf.kNumber, {kSig, kList, reinterpret_cast<intptr_t>(pname.data())}), answer) << name;
  }
  {
    HostHandle last = static_cast<HostHandle>(Call(HostNamedListGet.kNumber, {kSig, kList, 4}));
    Call(HostNamedListRemove.kNumber, {kSig, kList, last});
    Call(HostFreeHandle.kNumber, {last});
  }

  HostHandle second = static_cast<HostHandle>(Call(HostNamedListGet.kNumber, {kSig, kList, 2}));
  EXPECT_EQ(Bytes(second), "data of Wide");
  Call(HostNamedListRemove.kNumber, {kSig, kList, second});
  EXPECT_TRUE(dxwin::IsLiveGlobal(second));  // removing leaves the handle the caller's
  Call(HostFreeHandle.kNumber, {second});
  EXPECT_EQ(Call(HostNamedListCount.kNumber, {kSig, kList}), 2);
  HostHandle now2 = static_cast<HostHandle>(Call(HostNamedListGet.kNumber, {kSig, kList, 2}));
  EXPECT_EQ(Bytes(now2), "data of Dashed");
  Call(HostNamedListRelease.kNumber, {now2});  // the caller keeps it
  EXPECT_TRUE(dxwin::IsLiveGlobal(now2));
  Call(HostFreeHandle.kNumber, {now2});
  std::vector<uint8_t> thin = PString("Thin");
  HostHandle byName = static_cast<HostHandle>(Call(HostNamedListFind.kNumber, {kSig, kList, 0, reinterpret_cast<intptr_t>(thin.data())}));
  EXPECT_EQ(Bytes(byName), "data of Thin");
  Call(HostNamedListFree.kNumber, {byName});
  // Without a name only an unnamed item of that number is found.
  EXPECT_EQ(Call(HostNamedListFind.kNumber, {kSig, kList, 1, 0}), 0);
  EXPECT_EQ(Call(HostNamedListGet.kNumber, {kSig, kList, 3}), 0);
}

TEST_F(StoreTest, RemoveTakesTheEntryOutAndIndexedAccessFollowsListOrder) {
  const uint32_t kDrax = FourCC("Drax"), kColr = FourCC("Colr");
  for (const char* name : {"Cyan", "Black"}) {
    HostHandle h = Block(name);
    std::vector<uint8_t> pname = PString(name);
    ASSERT_EQ(Call(HostStorePut.kNumber, {kDrax, kColr, h, 1, reinterpret_cast<intptr_t>(pname.data())}), 0);
    Call(HostFreeHandle.kNumber, {h});
  }
  EXPECT_EQ(Call(HostStoreCount.kNumber, {kDrax, kColr}), 2);
  uint8_t name[256] = {};
  Call(HostStoreGetName.kNumber, {kDrax, kColr, 2, reinterpret_cast<intptr_t>(name)});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Black");
  HostHandle first = static_cast<HostHandle>(Call(HostStoreGetIndexed.kNumber, {kDrax, kColr, 1}));
  EXPECT_EQ(Bytes(first), "Cyan");
  Call(HostStoreRemove.kNumber, {first});
  EXPECT_EQ(Call(HostStoreCount.kNumber, {kDrax, kColr}), 1);
  // The removed entry's handle is the caller's again and can be stored anew.
  EXPECT_EQ(Call(HostStorePut.kNumber, {kDrax, kColr, first, 1, 0}), 0);
  Call(HostStoreRelease.kNumber, {first});
  EXPECT_EQ(Call(HostStoreCount.kNumber, {kDrax, kColr}), 2);

  const uint32_t kHatc = FourCC("HATC");
  HostHandle h = Block("No Hatch");
  std::vector<uint8_t> pname = PString("No Hatch");
  Call(HostNamedListPut.kNumber, {kHatc, FourCC("HPAT"), h, 1000, reinterpret_cast<intptr_t>(pname.data())});
  Call(HostNamedListFree.kNumber, {h});
  Call(HostNamedListCopy.kNumber, {kHatc, FourCC("HPAT"), FourCC("DPAT")});
  EXPECT_EQ(Call(HostNamedListCount.kNumber, {kHatc, FourCC("DPAT")}), 1);
  Call(HostNamedListGetName.kNumber, {kHatc, FourCC("DPAT"), 1, reinterpret_cast<intptr_t>(name)});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "No Hatch");
  Call(HostNamedListClear.kNumber, {kHatc, FourCC("HPAT")});
  EXPECT_EQ(Call(HostNamedListCount.kNumber, {kHatc, FourCC("HPAT")}), 0);
  EXPECT_EQ(Call(HostNamedListCount.kNumber, {kHatc, FourCC("DPAT")}), 1);
}

// A writer killed between writing its row and committing leaves the previous value readable,
// and the file stays a sound database that takes the next write.
TEST(StoreAtomicity, APreviousValueSurvivesAWriterKilledMidWrite) {
  std::string dir = FreshDir("atomic");
  std::string path = dir + "/settings.db";
  {
    SettingsStore store;
    ASSERT_TRUE(store.Open(path, nullptr));
    StoreEntry e{FourCC("Wash"), FourCC("TINT"), 1, "", std::vector<uint8_t>(64, 'A')};
    ASSERT_TRUE(store.Put(e));
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SettingsStore store;
    if (!store.Open(path, nullptr)) _exit(3);
    store.SetWriteHook([] { ::kill(::getpid(), SIGKILL); });
    StoreEntry e{FourCC("Wash"), FourCC("TINT"), 1, "", std::vector<uint8_t>(1 << 20, 'B')};
    store.Put(e);
    _exit(4);  // not reached: the hook kills the writer before its commit
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  SettingsStore store;
  ASSERT_TRUE(store.Open(path, nullptr));
  std::optional<StoreEntry> got = store.Get(FourCC("Wash"), FourCC("TINT"), 1, "");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, std::vector<uint8_t>(64, 'A'));
  StoreEntry next{FourCC("Wash"), FourCC("TINT"), 1, "", std::vector<uint8_t>(8, 'C')};
  EXPECT_TRUE(store.Put(next));
  EXPECT_EQ(store.Get(FourCC("Wash"), FourCC("TINT"), 1, "")->data, next.data);
}

// What one start of a host on `home` saw: whether it started, what it told the user, and the
// value of one setting (empty when there is none). With `put`, the run stores that value.
struct HomeRun {
  bool started = false;
  std::string notices;
  std::string value;
};

const uint32_t kHomeSig = FourCC("Home"), kHomeType = FourCC("TEST");

HomeRun StartOn(const std::string& home, const std::string& put = "") {
  HomeRun run;
  HostOptions options;
  options.homeDir = home;
  std::string error;
  std::unique_ptr<Host> host = Host::Start(options, &error);
  if (!host) {
    run.notices = error;
    return run;
  }
  run.started = true;
  for (const std::string& n : host->Notices()) run.notices += n + "\n";
  SettingsStore& store = CurrentState().store;
  if (!put.empty()) store.Put(StoreEntry{kHomeSig, kHomeType, 1, "", std::vector<uint8_t>(put.begin(), put.end())});
  if (std::optional<StoreEntry> e = store.Get(kHomeSig, kHomeType, 1, "")) run.value.assign(e->data.begin(), e->data.end());
  host->Shutdown();
  return run;
}

// Runs `run` as a user who may read the home folder but not write it.
std::string AsReader(const std::string& home, const std::function<std::string()>& run) {
  if (::geteuid() == 0) return AsUnprivileged(run);
  ::chmod(home.c_str(), 0555);
  std::string out = run();
  ::chmod(home.c_str(), 0755);
  return out;
}

std::string Report(const HomeRun& r) { return std::string(r.started ? "1" : "0") + "|" + r.value + "|" + r.notices; }

// Every state a home folder can be found in lets the host start; the host says what it did, and
// later runs keep the settings.
TEST(StoreHomes, TheHostStartsInEveryStateOfItsHome) {
  struct Case {
    const char* name;
    std::function<void(const std::string& home)> spoil;
    const char* notice;  // what the first start says (a regular expression); "" says nothing
  };
  auto fill = [](const std::string& home) { ASSERT_EQ(Report(StartOn(home, "before")), "1|before|"); };
  const Case cases[] = {
      {"corrupt",
       [&](const std::string& home) {
         fill(home);
         std::ofstream(home + "/settings.db", std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
       },
       "settings.db could not be used .*moved to .*settings\\.db\\.damaged-[0-9]{8}-[0-9]{6}"},
      {"truncated",
       [&](const std::string& home) {
         fill(home);
         {
           SettingsStore store;  // checkpoints the log into the file, so the cut hits the tables
           ASSERT_TRUE(store.Open(home + "/settings.db", nullptr));
           for (int i = 0; i < 200; ++i) {
             store.Put(StoreEntry{kHomeSig, kHomeType, 100 + i, "", std::vector<uint8_t>(512, 'z')});
           }
         }
         std::filesystem::resize_file(home + "/settings.db", std::filesystem::file_size(home + "/settings.db") / 2);
       },
       "settings.db could not be used .*moved to .*damaged-"},
      {"unreadable",
       [&](const std::string& home) {
         fill(home);
         std::ofstream(home + "/settings.db", std::ios::binary | std::ios::trunc) << "SQLite format 3";
       },
       "could not be used"},
      {"missing", [](const std::string& home) { std::filesystem::remove_all(home); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string home = FreshDir(c.name);
    c.spoil(home);
    HomeRun first = StartOn(home, "after");
    EXPECT_TRUE(first.started) << first.notices;
    EXPECT_EQ(first.value, "after");
    if (*c.notice) {
      EXPECT_TRUE(std::regex_search(first.notices, std::regex(c.notice))) << first.notices;
    } else {
      EXPECT_EQ(first.notices, "");
    }
    // The next run finds a sound database holding what the first one stored, and says nothing.
    EXPECT_EQ(Report(StartOn(home)), "1|after|");
  }
}

// A home folder that cannot be written: the host starts with the settings it can read, keeps
// changes for the run, warns once, and leaves the folder as it was.
TEST(StoreHomes, AReadOnlyHomeRunsOnSettingsInMemory) {
  std::string home = FreshDir("readonly");
  ASSERT_EQ(Report(StartOn(home, "kept")), "1|kept|");
  ::chmod((home + "/settings.db").c_str(), 0644);
  std::string seen = AsReader(home, [&] {
    HomeRun read = StartOn(home);
    HomeRun changed = StartOn(home, "changed");
    return Report(read) + "#" + changed.value;
  });
  EXPECT_TRUE(std::regex_search(seen, std::regex("^1\\|kept\\|warning: cannot use the settings database .*settings last "
                                                 "for this run only\n#changed$")))
      << seen;
  EXPECT_EQ(Report(StartOn(home)), "1|kept|");  // the change lasted for that run only
}

// A database the user may not open (another owner's, mode 600) or a settings.db that is a link
// to nothing: the host does not start, says why, and nothing is moved, replaced or created.
TEST(StoreHomes, ADatabaseThatCannotBeOpenedIsNeverSwappedAway) {
  std::string home = FreshDir("locked");
  ASSERT_EQ(Report(StartOn(home, "mine")), "1|mine|");
  const std::string db = home + "/settings.db";
  std::string bytes;
  {
    std::ifstream in(db, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(home)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = names();
  std::string seen;
  if (::geteuid() == 0) {
    // The home is the other user's, the database root's and private to root.
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    ::chmod(db.c_str(), 0600);
    seen = AsUnprivileged([&] { return Report(StartOn(home, "theirs")); });
    ASSERT_EQ(::chown(home.c_str(), 0, 0), 0);
  } else {
    ::chmod(db.c_str(), 0);
    seen = Report(StartOn(home, "theirs"));
  }
  ::chmod(db.c_str(), 0644);
  EXPECT_TRUE(std::regex_search(seen, std::regex("^0\\|\\|cannot open the settings database .*settings\\.db: .*nothing was changed")))
      << seen;
  EXPECT_EQ(names(), before);
  {
    std::ifstream in(db, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  }
  EXPECT_EQ(Report(StartOn(home)), "1|mine|");

  // A dangling link: no database is made where it points.
  std::string linked = FreshDir("dangling");
  std::filesystem::create_symlink(linked + "/elsewhere.db", linked + "/settings.db");
  HomeRun run = StartOn(linked, "x");
  EXPECT_FALSE(run.started);
  EXPECT_NE(run.notices.find("is a link to a file that does not exist"), std::string::npos) << run.notices;
  EXPECT_FALSE(std::filesystem::exists(linked + "/elsewhere.db"));
}

// Sixteen processes starting at once on a fresh home all start and all keep what they wrote.
TEST(StoreHomes, ConcurrentFirstStartsAllSucceed) {
  std::string home = FreshDir("race") + "/home";
  constexpr int kStarts = 16;
  std::vector<pid_t> children;
  for (int i = 0; i < kStarts; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HostOptions options;
      options.homeDir = home;
      std::string error;
      std::unique_ptr<Host> host = Host::Start(options, &error);
      if (!host) _exit(10);
      if (!host->Notices().empty()) _exit(11);
      std::string mine = "start " + std::to_string(i);
      if (!CurrentState().store.Put(StoreEntry{kHomeSig, kHomeType, i, "", std::vector<uint8_t>(mine.begin(), mine.end())})) _exit(12);
      host->Shutdown();
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  SettingsStore store;
  ASSERT_TRUE(store.Open(home + "/settings.db", nullptr));
  EXPECT_EQ(store.Count(kHomeSig, kHomeType), kStarts);
}

}  // namespace
}  // namespace hostapp::testing

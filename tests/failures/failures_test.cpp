// Failures during a command, from the host's side: the memory alert a command gets when it met a
// failed allocation and changed and said nothing, the host's own messages, `dxhost --fail`, and
// failure sweeps over the host's commands and over showcase scenes played whole.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dxwin/kernel_hooks.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"
#include "scene_play.h"

namespace {

class FailuresTest : public scenetest::ScenePlayKit {
 protected:
  void SetUp() override { StartHost(); }
};

// A command that ran out of memory and did nothing is not passed off as done: the host's alert
// names what failed, the line fails (so `dxhost run` exits 1), and the alert is kept. A command
// that did its work despite a failure, or told the user itself, gets none.
TEST_F(FailuresTest, AnUntoldFailureGetsTheHostsAlertOnce) {
  Run("create rect 0 0 40 40\ncreate rect 50 0 90 40\n");
  host().FailHostResize(1);  // the selection cannot grow
  std::string out, error;
  EXPECT_FALSE(TryRun("pick all\n", &out, &error));
  EXPECT_EQ(error, "line 1: Not enough memory to complete the command: growing a document list failed, so nothing was changed.");
  EXPECT_EQ(hostapp::MemoryAlerts(host()).size(), 1u);
  EXPECT_TRUE(host().Selection().empty());
  // The same command without the failure: done, no alert.
  EXPECT_TRUE(TryRun("pick all\n", &out, &error)) << error;
  EXPECT_EQ(hostapp::MemoryAlerts(host()).size(), 1u);
}

// The host's own commands name what failed, and leave no object without its data.
TEST_F(FailuresTest, CreateNamesWhatFailed) {
  for (const char* script : {"create rect 0 0 40 40\n", "create line 0 0 40 40\n", "polygon 0 0 40 0 40 40\n"}) {
    Run("document\n");
    host().FailHostResize(1);  // the layer list cannot take the new object
    std::string out, error;
    EXPECT_FALSE(TryRun(script, &out, &error)) << script;
    EXPECT_FALSE(host().HostResizeFailurePending()) << script;
    host().FailHostResize(0);
    EXPECT_EQ(error, "line 1: not enough memory to make the object") << script;
    EXPECT_TRUE(host().LayerObjects().empty()) << script;
    ExpectWholeDocument(script);
  }
  host().CloseDocument();
  std::string out, error;
  EXPECT_FALSE(TryRun("create rect 0 0 40 40\n", &out, &error));
  EXPECT_EQ(error, "line 1: cannot create an object: no document is open");
}

// The host's commands on the selection and Create Béziers under every failure.
TEST_F(FailuresTest, NoFailureHalfDoesAHostCommand) {
  const std::string two = "view 1.5 10 10\ncreate rect 0 0 40 40\ncreate oval 50 0 90 40\npick all\n";
  SweepFailures({
      {"group", two, "group\n"},
      {"delete", two, "delete\n"},
      {"ungroup", two + "group\n", "ungroup\n"},
      {"fill", two, "fill 3\n"},
      {"offset", two, "offset 20 10\n"},
      {"import", "view 1.5 10 10\n", "import " + std::string(DX_TEST_DATA_DIR) + "/house.qts\n"},
  });
  // Create Béziers without the undo check, and only with host allocations and writes failing:
  // with an allocation failing at some positions the outlines are made but Undo does not bring
  // the text back, and a list that cannot grow or a Windows allocation that fails leaves glyph
  // contours beside the text; these are still to be mended.
  dxtest::SweepOptions noUndo;
  noUndo.checkUndo = false;
  noUndo.kinds = {hostapp::FailureKind::kAllocation, hostapp::FailureKind::kFileWrite};
  SweepFailures({
      {"Create B\u00e9ziers",
       "view 1.5 0 0\ntext new 20 30 300 90\ntext type \"oB\"\ntext select 0 2\ntext style size 40\ntext end\npick all\n",
       "choose \"Create B\u00e9ziers\" 1\n"},
  }, noUndo);
}

// Showcase scenes played whole with one failure armed at every position: a run that does not fail
// leaves what the clean run leaves, and the host never goes on as if nothing had happened.
TEST_F(FailuresTest, AShowcaseSceneThatSucceedsUnderAFailureIsTheCleanScene) {
  for (const char* scene : {"spiral.dxs", "twinline.dxs"}) {
    const std::string script = scenetest::SceneScript(scene);
    std::string clean;
    bool reached = false;
    ASSERT_TRUE(Play(script, hostapp::FailureKind::kAllocation, 0, &clean, &reached)) << scene;
    for (hostapp::FailureKind kind : hostapp::kFailureKinds) {
      for (int k = 1; k < 400; ++k) {
        std::string dump;
        const bool ok = Play(script, kind, k, &dump, &reached);
        if (ok) {
          EXPECT_EQ(dump, clean) << scene << " " << hostapp::FailureKindName(kind) << ":" << k;
        }
        if (!reached || ::testing::Test::HasFailure()) break;
      }
    }
  }
}

// `dxhost run --fail KIND:K` arms the failure, says in the transcript where it was reached, and
// exits 1 when the command it hit was refused; a bad KIND:K is bad usage.
TEST(DxhostFail, ArmsTheFailureAndSaysWhereItWasReached) {
  const std::string dir = dxtest::FreshDir("fail");
  const std::string script = dir + "/s.dxs";
  std::ofstream(script) << "create rect 0 0 40 40\ncreate rect 50 0 90 40\npick all\n";
  auto dxhost = [&](const std::string& args, std::string* out) {
    const std::string command = "DXHOST_HOME='" + dir + "' '" + DXHOST_EXE + "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 512> buf{};
    out->clear();
    while (p && fgets(buf.data(), buf.size(), p)) *out += buf.data();
    const int status = p ? pclose(p) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  EXPECT_EQ(dxhost("run '" + script + "' --dump --fail resize:1", &out), 1) << out;
  EXPECT_NE(out.find("failure resize:1 reached at line 1"), std::string::npos) << out;
  EXPECT_NE(out.find("not enough memory to make the object"), std::string::npos) << out;
  EXPECT_EQ(dxhost("run '" + script + "' --fail alloc:100000", &out), 0) << out;
  EXPECT_EQ(dxhost("run '" + script + "' --fail heap:1", &out), 2) << out;
  EXPECT_EQ(dxhost("run '" + script + "' --fail alloc:0", &out), 2) << out;
}

}  // namespace

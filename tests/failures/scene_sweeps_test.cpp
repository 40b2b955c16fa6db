// Showcase scenes of the tracer and of linked text frames played whole with one failure armed at
// a sample of positions of every kind: a run that does not fail leaves what the clean run leaves.
// (The trace used to keep the contours traced before a failure, and a new frame used to be made
// without its copy for undo, both with nothing said.)
#include <string>

#include "dxwin/injection.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"

namespace {

class SceneSweepTest : public dxtest::HostKit {
 protected:
  // The host starts afresh for every run: its files need no syncs.
  void SetUp() override {
    dxwin::SkipSyncs(true);
    StartHost();
  }
  void TearDown() override {
    dxwin::SkipSyncs(false);
    dxtest::HostKit::TearDown();
  }
};

TEST_F(SceneSweepTest, ATracedOrLinkedSceneThatSucceedsUnderAFailureIsTheCleanScene) {
  for (const char* scene : {"tracer.dxs", "tracemanager.dxs", "typespec_frames.dxs", "typespec_chains.dxs"}) {
    SCOPED_TRACE(scene);
    const std::string script = SceneScript(std::string(DX_TEST_DATA_DIR) + "/" + scene, DX_TEST_DATA_DIR);
    std::string clean;
    bool reached = false;
    ASSERT_TRUE(PlayWithFailure(script, hostapp::FailureKind::kAllocation, 0, &clean, &reached));
    for (hostapp::FailureKind kind : hostapp::kFailureKinds) {
      // A sample that is dense at the start, where the scenes' commands set up, and thins out.
      for (int k = 1, step = 1; k < 400; k += step, step += k > 4 ? 1 : 0) {
        std::string dump;
        const bool ok = PlayWithFailure(script, kind, k, &dump, &reached);
        if (ok) {
          EXPECT_EQ(dump, clean) << scene << " " << hostapp::FailureKindName(kind) << ":" << k;
        }
        if (!reached || ::testing::Test::HasFailure()) break;
      }
    }
  }
}

}  // namespace

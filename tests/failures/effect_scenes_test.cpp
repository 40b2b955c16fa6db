// The showcase scenes of the effect, selection and text-binding commands played whole with one
// failure armed: a run that does not fail leaves what the clean run leaves. The positions are the
// stretches of the scenes' commands where a failure was once met and passed over in silence (a
// combined outline left outside the selection, an envelope drag whose target did not follow, an
// extrusion missing a face, a selection by the wrong sets, a type change with the old data, a
// bound group with a gap, extruded letters whose outlines stayed beside their faces, outlines
// left unselected, a text style lost, a resized bound text not laid out again, a text whose edit
// record was written half), so the sweep runs in seconds.
#include <string>
#include <vector>

#include "dxwin/injection.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"

namespace {

using hostapp::FailureKind;

struct Stretch {
  FailureKind kind;
  int first, last;  // failure positions, counted from the start of the scene
};

struct Scene {
  const char* file;
  std::vector<Stretch> stretches;
};

class EffectScenesTest : public dxtest::HostKit {
 protected:
  // The host starts hundreds of times: its files skip their syncs until the test ends.
  void SetUp() override { dxwin::SkipSyncs(true); }
  void TearDown() override {
    HostKit::TearDown();
    dxwin::SkipSyncs(false);
  }
};

TEST_F(EffectScenesTest, ASceneThatSucceedsUnderAFailureIsTheCleanScene) {
  const std::vector<Scene> scenes = {
      {"combine.dxs", {{FailureKind::kListResize, 13, 17}}},
      {"envelope.dxs", {{FailureKind::kAllocation, 26, 34}, {FailureKind::kGlobal, 20, 24}}},
      {"envelope_copy.dxs", {{FailureKind::kAllocation, 26, 34}, {FailureKind::kAllocation, 56, 62}}},
      {"extrude.dxs", {{FailureKind::kListResize, 6, 20}}},
      {"extrude_text.dxs",
       {{FailureKind::kListResize, 93, 109}, {FailureKind::kListResize, 140, 144}, {FailureKind::kGlobal, 171, 175}}},
      {"glyphcrv.dxs", {{FailureKind::kAllocation, 44, 48}, {FailureKind::kGlobal, 51, 55}, {FailureKind::kListResize, 26, 30}}},
      {"selection.dxs", {{FailureKind::kAllocation, 15, 20}, {FailureKind::kListResize, 10, 14}, {FailureKind::kGlobal, 23, 29}}},
      {"shapinfo.dxs", {{FailureKind::kAllocation, 10, 20}, {FailureKind::kGlobal, 20, 24}}},
      {"pathtype.dxs",
       {{FailureKind::kAllocation, 34, 44}, {FailureKind::kListResize, 100, 120}, {FailureKind::kGlobal, 95, 125}}},
      {"stylesets.dxs", {{FailureKind::kGlobal, 30, 40}}},
  };

  for (const Scene& scene : scenes) {
    const std::string script = SceneScript(std::string(DX_TEST_DATA_DIR) + "/" + scene.file);
    std::string clean;
    bool reached = false;
    ASSERT_TRUE(PlayWithFailure(script, FailureKind::kAllocation, 0, &clean, &reached)) << scene.file;
    for (const Stretch& s : scene.stretches) {
      for (int k = s.first; k <= s.last; ++k) {
        std::string dump;
        const bool ok = PlayWithFailure(script, s.kind, k, &dump, &reached);
        if (!reached) break;
        if (ok) {
          EXPECT_EQ(dump, clean) << scene.file << " " << hostapp::FailureKindName(s.kind) << ":" << k;
        }
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace

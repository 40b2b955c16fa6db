// The import scenes of the showcase played whole with one failure armed: an import that met a
// failure and went on as if nothing had happened (a text missing a run, a shape without its
// gradient, an entity left outside the import's group) would end with a document other than the
// clean run's and nobody told. Each run that does not fail leaves what the clean run leaves.
#include <string>
#include <vector>

#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"

namespace {

using hostapp::FailureKind;

struct Position {
  FailureKind kind;
  int k;
};

struct SceneCase {
  const char* scene;
  // The positions where the import met its failure in a place that once said nothing: inside a
  // text's runs, a gradient's fill object, a member joining its group. Every position of every
  // kind is swept by hand with the showcase's sweep script; these few keep the test in seconds.
  // (A change to what a scene allocates moves them: sweep the scene again and take the new ones.)
  std::vector<Position> positions;
  // A scene that imports the file it exported itself reads it where the run writes it.
  bool readsItsOwnExport = false;
};

class ImportScenesTest : public dxtest::HostKit {};

TEST_F(ImportScenesTest, AnImportThatMeetsAFailureIsWholeOrTold) {
  constexpr FailureKind kAlloc = FailureKind::kAllocation, kResize = FailureKind::kListResize,
                        kGlobal = FailureKind::kGlobal;
  const std::vector<SceneCase> cases = {
      {"cdrkinds.dxs", {{kAlloc, 23}, {kAlloc, 31}, {kResize, 20}, {kGlobal, 30}}},
      {"drwkinds.dxs", {{kResize, 14}}},
      {"igesimport.dxs", {{kResize, 2}, {kResize, 6}, {kGlobal, 19}}},
      {"wpgimport.dxs", {{kResize, 13}, {kGlobal, 28}}},
      {"textimport.dxs", {{kResize, 7}, {kGlobal, 19}}},
      // A note string whose store ran short of memory was laid out from what was left of it.
      {"igestextback.dxs", {{kResize, 25}, {kResize, 33}, {kResize, 38}}, true},
  };
  for (const SceneCase& c : cases) {
    const std::string script = SceneScript(std::string(DX_TEST_DATA_DIR) + "/" + c.scene,
                                           c.readsItsOwnExport ? "" : DX_TEST_DATA_DIR);
    std::string clean;
    bool reached = false;
    ASSERT_TRUE(PlayWithFailure(DX_GALLERY_TOOLS, script, kAlloc, 0, &clean, &reached)) << c.scene;
    for (const Position& p : c.positions) {
      const std::string where = std::string(c.scene) + " " + hostapp::FailureKindName(p.kind) + ":" + std::to_string(p.k);
      std::string dump;
      const bool ok = PlayWithFailure(DX_GALLERY_TOOLS, script, p.kind, p.k, &dump, &reached);
      if (ok) {
        EXPECT_EQ(dump, clean) << where << ": the scene went on as if nothing had failed";
      }
      ExpectSoundDocument(where);
    }
  }
}

}  // namespace

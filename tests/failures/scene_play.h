// Showcase scenes played whole with one failure armed: the fixture both scene sweeps of
// tests/failures/ share. Each run starts a fresh host, arms the failure, plays the scene the way
// `dxhost run --fail` does (a line that met the failure and told the user fails) and takes the
// objects' dump.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "dxwin/injection.h"
#include "dxwin/kernel_hooks.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"

namespace scenetest {

// The scene of the gallery without its render lines (the pictures are the gallery's).
inline std::string SceneScript(const std::string& scene) {
  std::ifstream in(std::string(DX_TEST_DATA_DIR) + "/" + scene);
  std::stringstream text;
  text << in.rdbuf();
  std::string script;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("render", 0) != 0) script += line + "\n";
  }
  return script;
}

class ScenePlayKit : public dxtest::HostKit {
 protected:
  // The host starts hundreds of times: its files skip their syncs from the first run to the end
  // of the test, as in the kit's sweeps.
  void TearDown() override {
    HostKit::TearDown();
    dxwin::SkipSyncs(false);
  }

  // One run of the script with failure `k` of `kind` armed (0: none); true when every line
  // succeeded. *reached: the failure happened.
  bool Play(const std::string& script, hostapp::FailureKind kind, int k, std::string* dump, bool* reached) {
    dxwin::SkipSyncs(true);
    if (host_) host_->Shutdown();
    host_.reset();
    dxwin::ResetKernelState();
    StartHost();
    ExpectHostFailures();
    if (k > 0) hostapp::ArmFailure(host(), kind, k);
    hostapp::FailToldLines(host(), true);
    std::string out, error;
    const bool ok = host().RunScript(script, &out, &error);
    *reached = k > 0 && !hostapp::FailurePending(host(), kind);
    hostapp::DisarmFailures(host());
    *dump = host().DumpObjects();
    return ok;
  }
};

}  // namespace scenetest

// Showcase scenes played whole on a fresh host with one failure armed, for the sweeps of
// failures_test and import_scenes_test.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "dxwin/kernel_hooks.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"

namespace dxtest {

class ScenePlayKit : public HostKit {
 protected:
  // The lines of a showcase scene, without its renders (the pictures are the gallery's); with
  // `importFolder` its imports read their files from there.
  static std::string SceneScript(const std::string& scene, const std::string& importFolder = "") {
    std::ifstream in(std::string(DX_TEST_DATA_DIR) + "/" + scene);
    std::stringstream text;
    text << in.rdbuf();
    std::string script;
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("render", 0) == 0) continue;
      if (!importFolder.empty() && line.rfind("import ", 0) == 0) line = "import " + importFolder + "/" + line.substr(7);
      script += line + "\n";
    }
    return script;
  }

  // Plays the script on a fresh host of the tool folder with the failure armed (k 0: none), the
  // lines that met it and told the user failing; whether every line ran, the document's dump,
  // and whether the failure was reached.
  bool PlayScene(const std::string& toolDir, const std::string& script, hostapp::FailureKind kind, int k,
                 std::string* dump, bool* reached) {
    if (host_) host_->Shutdown();
    host_.reset();
    dxwin::ResetKernelState();
    StartHost(toolDir);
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

}  // namespace dxtest

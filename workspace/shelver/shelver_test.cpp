// The tool loader driven as a user does: the tool picked, its manager command, the file chosen
// in the host's open dialog, and the host's tool table, boxes and menus afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dxwin/script.h"
#include "windows.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/toolload.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kLoader = FourCC("LOAD");

class ShelverTest : public dxtest::ToolKit<kLoader> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kLoader>::SetUp();
    dir_ = fs::temp_directory_path() / ("dx_shelver_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    dxtest::ToolKit<kLoader>::TearDown();
    fs::remove_all(dir_);
  }
  // A probe tool file copied into the scratch folder under `name`.
  std::string Probe(const std::string& file, const std::string& name) {
    fs::copy_file(fs::path(DX_SHELVER_PROBE_DIR) / file, dir_ / name);
    return (dir_ / name).string();
  }
  // The user's way: the loader picked, its manager command, the file chosen, at a zoomed and
  // scrolled view (the loader has nothing to draw, but the view must not matter).
  std::string Load(const std::string& path, const std::string& after = "") {
    return Run("view 1.5 40 25\ntool LOAD\nfile " + path + "\n" + after + "manager\n");
  }
  bool HasTool(const char (&sig)[5]) { return host_->FindTool(FourCC(sig)) >= 0; }
  bool HasMenu(const std::string& text) {
    for (const hostapp::MenuItemInfo& m : host_->MenuItems()) {
      if (m.text == text) return true;
    }
    return false;
  }
  std::string EntryName(int i) {
    const auto* table = static_cast<const uint8_t*>(HostGetToolTable());
    return table ? std::string(reinterpret_cast<const char*>(table + 256 * i + 204)) : std::string();
  }
  // The last message box's text, "" when none.
  std::string LastReport() {
    const auto& boxes = dxwin::Shown().messageBoxes;
    return boxes.empty() ? std::string() : boxes.back().text;
  }
  fs::path dir_;
};

TEST_F(ShelverTest, ADisabledToolLoadsKeepsItsNameAndEachBoxHearsOfIt) {
  const std::string path = Probe("ldpaint.dxt", "ldpaint.dxd");
  const int before = HostGetValueShort(HV_27);
  Load(path);
  ASSERT_TRUE(HasTool("LPnt"));
  ASSERT_TRUE(HasTool("LEff"));
  EXPECT_EQ(HostGetValueShort(HV_27), before + 2);
  EXPECT_TRUE(fs::exists(path)) << "the file keeps its name";
  EXPECT_EQ(EntryName(host_->FindTool(FourCC("LEff"))), "ldpaint.dxd");
  // Only the tool whose descriptor asks for it was started.
  EXPECT_TRUE(HasMenu("probe paint"));
  EXPECT_FALSE(HasMenu("probe effect"));
  const hostapp::ToolLoadCounts c = hostapp::ToolLoadActivity(*host_);
  // A module of a paint and an effect tool: both boxes hear of it, the object box does not.
  EXPECT_EQ(c.boxNotices[0], 1);
  EXPECT_EQ(c.boxNotices[1], 0);
  EXPECT_EQ(c.boxNotices[2], 1);
  EXPECT_EQ(c.flagsMade, 1);
  EXPECT_EQ(c.boxesDrawn, 1);
  EXPECT_EQ(c.listsMade, 1);
  EXPECT_EQ(c.loaded, 1);
  EXPECT_EQ(HostGetValueShort(HV_158), 1) << "put back";
  // The host's name list was made again and names the new tools.
  uint32_t* names = nullptr;
  HostGetSetValue(HV_82, &names, kValueGet);
  ASSERT_TRUE(names && *names);
  const auto* list = static_cast<const char*>(HostLockHandle(*names));
  std::string all(list, static_cast<size_t>(HostGetHandleSize(*names)));
  EXPECT_NE(all.find(std::string("Probe Paint\0Probe Effect\0", 26)), std::string::npos);
  EXPECT_EQ(LastReport(), "");
  // The new tools work as any other: the paint tool can be picked.
  Run("tool LPnt\n");
}

TEST_F(ShelverTest, AnObjectToolStartedByItsPlacementFlagsTellsOnlyTheObjectBox) {
  Load(Probe("ldobject.dxt", "ldobject.dxt"));
  ASSERT_TRUE(HasTool("LObj"));
  EXPECT_TRUE(HasMenu("probe paint")) << "started: its own menu item (the probes share their text)";
  const hostapp::ToolLoadCounts c = hostapp::ToolLoadActivity(*host_);
  EXPECT_EQ(c.boxNotices[0], 0);
  EXPECT_EQ(c.boxNotices[1], 1);
  EXPECT_EQ(c.boxNotices[2], 0);
}

TEST_F(ShelverTest, RefusalsAreReportedAndChangeNothing) {
  const std::string loaded = Probe("ldobject.dxt", "ldobject.dxt");
  Load(loaded);
  ASSERT_TRUE(HasTool("LObj"));
  const int count = HostGetValueShort(HV_27);
  const HINSTANCE module = GetModuleHandle("ldobject");
  const int uses = GetModuleUsage(module);
  std::ofstream(dir_ / "junk.dxt") << "not a tool file";
  struct Case {
    std::string path;
    std::string report;
  };
  const Case cases[] = {
      {(dir_ / "missing.dxt").string(), "Can't find tool!\n\nError -11164 (0)"},
      {loaded, "This tool is already loaded!\n\nError -102389 (0)"},
      {(dir_ / "LDOBJECT.DXT").string(), "This tool is already loaded!\n\nError -102389 (0)"},
      {(dir_ / "junk.dxt").string(), "Can't load tool!\n\nError -12263 (0)"},
      // A disabled copy of the loaded module under another name: the same module, which the
      // host does not add twice, and whose use count goes back.
      {Probe("ldobject.dxt", "objcopy.dxd"), "This tool is already loaded!\n\nError -102389 (1)"},
  };
  for (const Case& c : cases) {
    dxwin::ClearShown();
    Load(c.path, "answer ok\n");
    EXPECT_EQ(LastReport(), c.report) << c.path;
    EXPECT_EQ(HostGetValueShort(HV_27), count) << c.path;
    EXPECT_EQ(GetModuleUsage(module), uses) << c.path;
    EXPECT_EQ(HostGetValueShort(HV_158), 1) << c.path;
  }
  // Cancel in the dialog does nothing.
  dxwin::ClearShown();
  Run("tool LOAD\nfile cancel\nmanager\n");
  EXPECT_TRUE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(HostGetValueShort(HV_27), count);
}

}  // namespace

// The fixture of a raster file tool's tests: the tool on the real host (dxtest::ToolKit), a
// fresh folder for its files, import and export through the host's driver as the user's File
// menu runs them, and the messages the tool showed.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "raster_pictures.h"
#include "win/gdi.h"

namespace rastertest {

// The control `id` of a dialog as it was when it closed (a test failure when it has none).
inline dxwin::ControlRecord Control(const dxwin::DialogRecord& d, int id) {
  for (const auto& c : d.controls)
    if (c.id == id) return c;
  ADD_FAILURE() << "no control " << id;
  return dxwin::ControlRecord{};
}

template <uint32_t Signature>
class RasterToolTest : public dxtest::ToolKit<Signature> {
 protected:
  using Kit = dxtest::ToolKit<Signature>;
  void SetUp() override {
    Kit::SetUp();
    dir_ = dxtest::FreshDir("files");
  }
  void TearDown() override {
    dxwin::SetDefaultDeviceCaps(BITSPIXEL, 24);
    Kit::TearDown();
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Path(name);
  }
  hostapp::FileIoOutcome Import(const std::string& path) {
    dxwin::ClearShown();
    return hostapp::ImportFile(*this->host_, this->tool_, path);
  }
  // Exports to `name` in the folder with `answers` queued for the tool's dialog.
  hostapp::FileIoOutcome Export(const std::string& name, const std::string& answers) {
    dxwin::ClearShown();
    this->QueueUser(answers);
    return hostapp::ExportFile(*this->host_, this->tool_, Path(name));
  }
  // The texts of the message boxes shown since the last import or export.
  static std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
  Rgb Picture(ObjectNumber object) { return ObjectPicture(this->host_->ObjectData(object)); }
  std::string dir_;
};

}  // namespace rastertest

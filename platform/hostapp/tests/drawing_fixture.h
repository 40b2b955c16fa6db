// A host on the test kit running the drawing pipeline's test modules (testmods/htrec, httrack,
// htdlg: the test's tool folder), with helpers to build a document of plain shapes and to
// export it through the recording exporter.
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "windows.h"

namespace hostapp::testing {

using dxtest::FreshDir;
using dxtest::PointListBytes;

constexpr Fixed kUnit = 0x10000;

inline LongRect Rect(int top, int left, int bottom, int right) {
  return LongRect{top * kUnit, left * kUnit, bottom * kUnit, right * kUnit};
}
inline LongPt Pt(int v, int h) { return LongPt{v * kUnit, h * kUnit}; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class DrawingTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    recorder_ = ToolIndex("HRec");
  }

  int16_t Shape(uint8_t kind, const LongRect& bounds) {
    int16_t n = host_->CreateObject(kind, bounds);
    EXPECT_GE(n, 3);
    return n;
  }
  int16_t Line(const LongPt& a, const LongPt& b) {
    int16_t n = Shape(OBJ_LINE, LongRect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)});
    LongPt ends[2] = {a, b};
    host_->SetObjectData(n, ends, sizeof ends);
    return n;
  }
  int16_t Points(uint8_t kind, const std::vector<LongPt>& pts) {
    int16_t n = host_->CreateObject(kind, Rect(0, 0, 0, 0));
    std::vector<uint8_t> bytes = PointListBytes(pts);
    host_->SetObjectData(n, bytes.data(), bytes.size());
    Call(HostFinishNewObject.kNumber, {n});
    return n;
  }
  int16_t Group(const std::vector<int16_t>& members) {
    int16_t g = host_->CreateObject(OBJ_GROUP, Rect(0, 0, 0, 0));
    for (int16_t m : members) Call(HostAddToGroup.kNumber, {g, m});
    return g;
  }

  // Exports through the recording exporter (which: 0 document, 1 selection, 2 HostDrawSelection
  // whatever is selected) and answers what it wrote.
  std::string Export(int which = 0) {
    std::string path = FreshDir("export") + "/out.txt";
    HFILE file = _lcreat(path.c_str(), 0);
    EXPECT_NE(file, HFILE_ERROR);
    host_->SendMessage(recorder_, TM_EXPORT, MakeMsgArg(static_cast<uint16_t>(file), static_cast<uint16_t>(which)));
    _lclose(file);
    return ReadFile(path);
  }

  HostProc* ValueTable(int selector) { return reinterpret_cast<HostProc*>(host_->GetValueInt(selector)); }

  int recorder_ = -1;
};

}  // namespace hostapp::testing

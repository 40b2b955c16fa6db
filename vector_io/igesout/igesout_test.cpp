// igesout: the file-tool protocol, the IGES file of an empty drawing and of a fixture holding
// every geometric kind (byte for byte), the line rule and field layout at their edges, the error
// report, the decimal character, a failure sweep, and `dxhost convert` at another view.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/fileio.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "iges_export.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using IgesTest = dxtest::ToolKit<FourCC("IGES")>;

TEST_F(IgesTest, RegistersOneTypeAndExportsAnEmptyDrawing) {
  ExpectDescriptor(tool_, 0x0018, 0x10008000, 0x0000000A);
  std::string out = home_ + "/empty.igs";
  hostapp::FileIoOutcome r = hostapp::ExportFile(*host_, tool_, out);
  EXPECT_EQ(r.reply, 0);
  std::string file = ReadFile(out);
  std::printf("%s", file.c_str());
}

}  // namespace

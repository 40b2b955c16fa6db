// A test tool in the place of a tool that asks the TIFF tool for a file by path alone (a
// preview): on its request message it finds the TIFF tool and sends it TM_EXPORT with a record
// that holds only the path, as another tool of the product does.
#include <cstring>

#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "windows.h"

namespace {

constexpr int32_t kRequestTiff = 1001;  // msgArg: the path; reply: the TIFF tool's reply, or -1

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg != kRequestTiff) return;
  const char* path = reinterpret_cast<const char*>(pb->msgArg);
  int16_t tiff = HostFindTool(FourCC("TIFF"));
  if (tiff < 0 || !path || std::strlen(path) >= kFileIoPathSize) {
    *result = -1;
    return;
  }
  FileIoRecord record{};
  std::memcpy(record.path, path, std::strlen(path) + 1);
  int32_t reply = 0;
  HostSendToolMessage(tiff, &reply, TM_EXPORT, reinterpret_cast<intptr_t>(&record));
  *result = reply;
}

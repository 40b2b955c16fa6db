// What the metafile tool asks of the host: the position in an open file, a 16-bit rectangle as a
// LongRect, and the Paste of a metafile picture from the clipboard (docs/host.md, "Metafiles in").
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bind.h"
#include "dxwin/kernel_hooks.h"
#include "host/fourcc.h"
#include "host/tool.h"
#include "host_steps.h"
#include "io_driver.h"
#include "windows.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr uint32_t kMetafileTool = FourCC("wmft");

}  // namespace

void BindWmfServices() {
  // (file, &position): 0 with the position in bytes from the start; -1 and 0 for a handle that
  // is not open.
  Bind<HostFileGetPos>([](S& s, int16_t file, int32_t* position) -> int16_t {
    if (position) *position = 0;
    if (file <= 0 || !dxwin::IsOpenFile(file)) return -1;
    const int64_t here = dxwin::FileSeek(file, 0, 1);
    if (here < 0 || here > INT32_MAX) return -1;
    if (position) *position = static_cast<int32_t>(here);
    return 0;
  });
  Bind<HostRectToLongRect>([](S& s, const void* rect, LongRect* out) {
    if (!rect || !out) {
      s.Fail(HostRectToLongRect.kNumber, "no rectangle or no place for it");
      return;
    }
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    *out = LongRect{static_cast<Fixed>(static_cast<uint32_t>(r.top) << 16), static_cast<Fixed>(static_cast<uint32_t>(r.left) << 16),
                    static_cast<Fixed>(static_cast<uint32_t>(r.bottom) << 16),
                    static_cast<Fixed>(static_cast<uint32_t>(r.right) << 16)};
  });
}

#if DX_HAVE_USER
int PasteMetafilePicture(Host& host, std::string* out, std::string* error) {
  if (!IsClipboardFormatAvailable(CF_METAFILEPICT)) return 0;
  const int tool = host.FindTool(kMetafileTool);
  if (tool < 0) return 0;
  if (!OpenClipboard(0)) return 0;
  HGLOBAL pict = GetClipboardData(CF_METAFILEPICT);
  CloseClipboard();
  if (!pict) return 0;
  std::string why;
  if (!BeginHostStep(CurrentState(), HostStepKind::kCreate, 0, &why)) {
    *error = "paste: " + why;
    return -1;
  }
  const int32_t group = SendInDocumentUnits(host, tool, TM_PASTE_METAFILE_SELECT, static_cast<intptr_t>(pict));
  if (group <= 0) {
    AbandonHostStep(CurrentState());
    *error = "paste: the metafile picture made no object";
    return -1;
  }
  CommitCreated(CurrentState(), {static_cast<int16_t>(group)});
  *out += "pasted #" + std::to_string(group) + "\n";
  return 1;
}

void TakeSystemClipboard() {
  if (!OpenClipboard(0)) return;
  EmptyClipboard();
  CloseClipboard();
}
#else
int PasteMetafilePicture(Host&, std::string*, std::string*) { return 0; }
void TakeSystemClipboard() {}
#endif

}  // namespace hostapp

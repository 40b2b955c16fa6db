// A menu tool for the host's tests. toolData holds a private handle from TM_INIT to TM_QUIT.
#include <cstring>

#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

constexpr int32_t kAllocAndReportError = 1001;  // reply: HostMemError after an allocation
constexpr int32_t kLeakOne = 1002;              // reply: a handle the tool keeps and never frees
constexpr int32_t kReenter = 1003;              // reply: nested reply + the msgArg seen after it
constexpr int32_t kDouble = 1004;               // reply: msgArg * 2
constexpr int32_t kSendToNowhere = 1005;        // reply: HostSendToolMessage to a bad index
constexpr int32_t kCallUnimplemented = 1006;

HostHandle g_temp = 0;

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT: {
      pb->toolData = HostAllocHandle(16, kHandleZeroed);
      char text[64] = {};
      LoadString(GetModuleHandle("htmem"), 100, text, sizeof text);
      HostInsertMenuItem(text, 27, FourCC("HMem"), kMenuPositionEnd, nullptr);
      break;
    }
    case TM_QUIT:
      HostFreeHandle(pb->toolData);
      pb->toolData = 0;
      break;
    case TM_MENU_UPDATE: {
      auto* rows = static_cast<MenuEntry*>(HostLockHandle(static_cast<HostHandle>(pb->msgData)));
      const MenuEntry& e = rows[msgArgLo(pb)];
      if (HostGetValueShort(HV_SELECTION_LIST) != -1) {
        HostEnableMenuItem(e.menu, static_cast<int16_t>(e.position));
      } else {
        HostDisableMenuItem(e.menu, static_cast<int16_t>(e.position));
      }
      break;
    }
    case TM_MENU_COMMAND: {
      // Replaces the selection by a square around its bounds, 10 units larger on each side.
      LongRect r;
      HostGetObjectBounds(&r, kSelectionObject);
      r.top -= 10 * kFixedOne;
      r.left -= 10 * kFixedOne;
      r.bottom += 10 * kFixedOne;
      r.right += 10 * kFixedOne;
      int16_t n = HostNewObject();
      if (n < 1 || HostSetObjectKind(OBJ_RECT, n) != 0) {
        *result = -1;
        break;
      }
      HostSetObjectData(n, &r, sizeof r);
      HostSetObjectBounds(&r, n);
      HostFinishNewObject(n);
      HostDeselectAll();
      HostSelectObject(n);
      break;
    }
    case kAllocAndReportError: {
      HostHandle h = HostAllocHandle(32, kHandleRelocatable);
      *result = HostMemError();
      if (h) HostFreeHandle(h);
      break;
    }
    case kLeakOne:
      g_temp = HostAllocHandle(24, kHandleRelocatable);
      *result = static_cast<int32_t>(g_temp);
      break;
    case kReenter: {
      int16_t me = HostFindTool(FourCC("HMem"));
      int32_t nested = HostSendToolMessage(me, nullptr, kDouble, 21);
      *result = nested + static_cast<int32_t>(pb->msgArg);
      break;
    }
    case kDouble:
      *result = static_cast<int32_t>(pb->msgArg) * 2;
      break;
    case kSendToNowhere: {
      int32_t reply = 99;
      *result = HostSendToolMessage(42, &reply, kDouble, 5) + reply;
      break;
    }
    case kCallUnimplemented:
      HostRemoveHook(nullptr, 0, nullptr);
      break;
    default:
      break;
  }
}

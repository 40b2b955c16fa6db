// The filters' answers from their own resources (qxmfw/resources.h).
#include "qxmfw/resources.h"

#include <cstring>

#include "qxm/qxm.h"
#include "windows.h"

namespace qxmfw {

uint16_t CopyInfoResource(HINSTANCE instance, void* out) {
  HRSRC r = FindResource(instance, MAKEINTRESOURCE(QXM_INFO_RESOURCE), MAKEINTRESOURCE(QXM_RESOURCE_TYPE));
  HGLOBAL loaded = r ? LoadResource(instance, r) : 0;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return QXM_ERR_NO_RESOURCE;
  const DWORD size = SizeofResource(instance, r);
  // The client frees what it gets: hand it a block of its own, not the loaded resource.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* p = copy ? GlobalLock(copy) : nullptr;
  if (!p) {
    if (copy) GlobalFree(copy);
    return QXM_ERR_NO_MEMORY;
  }
  std::memcpy(p, bytes, size);
  GlobalUnlock(copy);
  if (out) *static_cast<QxmGlobal*>(out) = copy;
  else GlobalFree(copy);
  return QXM_OK;
}

}  // namespace qxmfw

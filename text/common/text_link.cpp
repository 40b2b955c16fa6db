#include "text_link.h"

#include <cstring>

#include "host/object.h"
#include "host/services.h"

namespace texttools {

int16_t AttachTextExtension(int32_t editHandle, int16_t object, TextWrapRecord* record) {
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(static_cast<HostHandle>(editHandle)));
  if (!rec || !record) return -108;
  uint16_t blockFlags = TXE_LINK;
  if (!(rec->flags & TER_HAS_EXTENSION)) {
    HostHandle ext = rec->extension;
    HostSetHandleSize(&ext, kTextExtensionPlainSize);
    // Only the resize can fail; an error left over from an earlier call is not this one's.
    if (HostMemError() != 0) return -108;
    rec = static_cast<TextEditRecord*>(HostLockHandle(static_cast<HostHandle>(editHandle)));
    rec->extension = ext;
  } else {
    auto* block = static_cast<TextExtension*>(HostLockHandle(rec->extension));
    if (!block) return -108;
    blockFlags = static_cast<uint16_t>(block->flags | TXE_LINK);
  }
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->param2 = 0;
  rec->word88 = 0;
  rec->flags |= TER_HAS_EXTENSION;
  auto* block = static_cast<uint8_t*>(HostLockHandle(rec->extension));
  if (!block) return -108;
  TextExtension head;
  std::memcpy(&head, block, sizeof head);
  head.flags = blockFlags;
  head.signature = kTextUtilitiesSignature;
  if (blockFlags == TXE_LINK) head.endRow = kTextExtensionNewSlope;
  std::memcpy(block, &head, sizeof head);
  record->self = object;
  // The host answers no place when the block's margin bands leave no room for the link record
  // (a block that announces more than it holds).
  TextWrapRecord* link = HostGetTextWrapRecord(block);
  if (!link) return -108;
  std::memcpy(link, record, sizeof *record);
  return 0;
}

}  // namespace texttools

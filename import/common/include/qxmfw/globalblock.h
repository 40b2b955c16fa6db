// A movable global block kept locked while it is in use, for the filters' tables and buffers:
// allocated zero-filled, grown in place of a copy, freed with its owner.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memvault/memvault.h"
#include "qxm/qxm.h"
#include "windows.h"

namespace qxmfw {

class GlobalBlock {
 public:
  GlobalBlock() = default;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() { Free(); }
  // QXM_ERR_NO_MEMORY when it cannot be allocated, QXM_ERR_LOCK_FAILED when it cannot be locked.
  uint16_t Alloc(size_t size) {
    Free();
    if (size > 0xFFFFFFFFu) return QXM_ERR_NO_MEMORY;
    h_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(std::max<size_t>(size, 1)));
    if (!h_) return QXM_ERR_NO_MEMORY;
    p_ = static_cast<uint8_t*>(GlobalLock(h_));
    if (!p_) {
      Free();
      return QXM_ERR_LOCK_FAILED;
    }
    size_ = size;
    return QXM_OK;
  }
  // Keeps the contents; on failure the block stays as it was.
  uint16_t Grow(size_t size) {
    if (!h_) return Alloc(size);
    GlobalUnlock(h_);
    HGLOBAL h = h_;
    const uint16_t rc = VaultResizeHandle(&h, static_cast<uint32_t>(size));
    h_ = h;
    p_ = static_cast<uint8_t*>(GlobalLock(h_));
    if (!p_) return QXM_ERR_LOCK_FAILED;
    if (rc != VAULT_OK) return QXM_ERR_NO_MEMORY;
    if (size > size_) std::memset(p_ + size_, 0, size - size_);
    size_ = size;
    return QXM_OK;
  }
  // Room for at least `size` bytes, the block doubling as it grows (a table that grows a record
  // at a time costs linear time, not a copy per record).
  uint16_t Reserve(size_t size) {
    if (size <= size_) return QXM_OK;
    return Grow(std::max(size, 2 * size_));
  }
  void Free() {
    if (h_) {
      if (p_) GlobalUnlock(h_);
      GlobalFree(h_);
    }
    h_ = 0;
    p_ = nullptr;
    size_ = 0;
  }
  uint8_t* data() const { return p_; }
  size_t size() const { return size_; }
  bool live() const { return h_ != 0; }

 private:
  HGLOBAL h_ = 0;
  uint8_t* p_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qxmfw

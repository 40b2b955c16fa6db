// The host's records of the memory handles its services made (who owns each, which service made
// it): an open-addressed table keyed by the handle, so that making and freeing a handle (done for
// every object's data, every tool handle) costs a probe or two and no allocation of its own, where
// a tree took a node and a walk of its depth each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostapp {

struct HandleRecord {
  int owner = -1;   // tool index, -1 the host's
  int service = 0;  // the service that made it
};

class HandleTable {
 public:
  // The record of `h`, or null. Handle 0 is never a handle and has none.
  HandleRecord* Find(uint32_t h) {
    if (h == 0 || slots_.empty()) return nullptr;
    for (size_t i = Home(h);; i = (i + 1) & Mask()) {
      if (slots_[i].handle == h) return &slots_[i].record;
      if (slots_[i].handle == 0) return nullptr;
    }
  }
  bool Contains(uint32_t h) { return Find(h) != nullptr; }

  // Sets (or replaces) the record of `h`.
  void Put(uint32_t h, const HandleRecord& record) {
    if (h == 0) return;
    if (HandleRecord* r = Find(h)) {
      *r = record;
      return;
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    size_t i = Home(h);
    while (slots_[i].handle != 0) i = (i + 1) & Mask();
    slots_[i] = Slot{h, record};
    ++used_;
  }

  // Removes the record of `h`; the records after it in its probe run move back, so no slot is
  // ever marked deleted and a lookup stops at the first empty one.
  void Erase(uint32_t h) {
    if (h == 0 || slots_.empty()) return;
    size_t i = Home(h);
    while (slots_[i].handle != h) {
      if (slots_[i].handle == 0) return;
      i = (i + 1) & Mask();
    }
    for (size_t j = (i + 1) & Mask(); slots_[j].handle != 0; j = (j + 1) & Mask()) {
      const size_t home = Home(slots_[j].handle);
      // The record at j may fill the hole at i when its home is not between i (exclusive) and j.
      if (((j - home) & Mask()) >= ((j - i) & Mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --used_;
  }

  size_t Size() const { return used_; }

  // Every record, in no particular order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Slot& slot : slots_) {
      if (slot.handle != 0) f(slot.handle, slot.record);
    }
  }

 private:
  struct Slot {
    uint32_t handle = 0;
    HandleRecord record;
  };

  size_t Mask() const { return slots_.size() - 1; }
  size_t Home(uint32_t h) const { return (static_cast<uint32_t>(h * 0x9E3779B1u) >> shift_) & Mask(); }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t size = old.empty() ? 256 : old.size() * 2;
    slots_.assign(size, Slot{});
    shift_ = 32;
    for (size_t n = size; n > 1; n >>= 1) --shift_;
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.handle == 0) continue;
      size_t i = Home(slot.handle);
      while (slots_[i].handle != 0) i = (i + 1) & Mask();
      slots_[i] = slot;
      ++used_;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  int shift_ = 32;
};

}  // namespace hostapp

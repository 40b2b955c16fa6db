// Host memory handles: Windows global memory blocks, so a tool may GlobalLock a host handle and
// the host's services accept a block the tool got from GlobalAlloc.
//
// The host adds two things over the kernel: its own failure injection (counting only the
// allocations and resizes that host services make, so a test's "k-th" means the k-th the tool
// asked for) and per-tool accounting (every handle a service makes while a tool is running is
// that tool's until it is freed or handed to the host).
#include <limits>
#include <string>
#include <unordered_map>

#include "dxwin/kernel_hooks.h"
#include "state.h"

namespace hostapp {
namespace {

// True when this allocation or resize is the one a test asked to fail.
bool InjectedFailure(Host::State& s) {
  if (s.failCountdown <= 0) return false;
  return --s.failCountdown == 0;
}

// A failed allocation or resize is remembered, with the service it was for, so the command
// that met it can tell the user when nothing else did (failures.cpp).
void NoteFailure(Host::State& s, int service) {
  s.memError = mem::kMemFullErr;
  ++s.allocationFailures;
  // Service 0 is a real service (one that allocates nothing): only a service's own number names it.
  std::string name = service > 0 ? Host::ServiceName(service) : std::string();
  s.lastFailure = name.empty() ? "making an object" : name;
}

// The tag of a service's blocks: its name, looked up once a service (every host allocation is
// tagged, and most names are too long to be copied without an allocation of their own).
const std::string& TagOf(int service) {
  static auto& tags = *new std::unordered_map<int, std::string>;  // never destroyed: blocks outlive exit
  auto it = tags.find(service);
  if (it == tags.end()) {
    std::string name = Host::ServiceName(service);
    it = tags.emplace(service, name.empty() ? std::string("host") : std::move(name)).first;
  }
  return it->second;
}

uint64_t g_hostResizeFailures = 0;

// The host's own list resizes have a failure injection of their own (FailHostResize), so a test
// can make the document's bookkeeping run out of memory without touching what tools allocate.
int g_hostResizeCountdown = 0;

// Resizing a moveable block to 0 with GMEM_MOVEABLE discards it, and a discarded block no longer
// locks. Host handles are never discarded: a handle sized to 0 stays an empty block that locks,
// like one allocated with size 0, so a tool that empties a block another tool reads later (the
// document's undo blocks) leaves a handle both can use.
UINT ResizeFlags(int64_t size) { return size == 0 ? GMEM_ZEROINIT : GMEM_MOVEABLE | GMEM_ZEROINIT; }

bool SizeFits(int64_t size) {
  return size >= 0 && size <= std::numeric_limits<int32_t>::max();
}

}  // namespace

uint32_t MemAlloc(Host::State& s, int64_t size, uint16_t flags, int service) {
  if (!SizeFits(size) || InjectedFailure(s)) {
    NoteFailure(s, service);
    return 0;
  }
  int owner = s.CurrentTool();
  HGLOBAL h = dxwin::GlobalAllocTagged(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(size), TagOf(service),
                                       static_cast<uint32_t>(owner + 1));
  if (!h) {
    NoteFailure(s, service);
    return 0;
  }
  s.memError = 0;
  s.handles.Put(h, HandleRecord{owner, service});
  return h;
}

void* MemLock(uint32_t h) {
  // Host handles are never discarded, so the address stays good until the block is resized or
  // freed; the lock count is not left raised.
  return h ? dxwin::LiveGlobalAddress(h) : nullptr;
}

int64_t MemSize(uint32_t h) { return h ? dxwin::LiveGlobalSize(h) : 0; }

bool MemResize(Host::State& s, uint32_t* h, int64_t size, int service) {
  if (!SizeFits(size) || InjectedFailure(s)) {
    NoteFailure(s, service);
    return false;
  }
  if (*h == 0) {
    uint32_t made = MemAlloc(s, size, mem::kZeroFill, service);
    if (!made) return false;
    *h = made;
    return true;
  }
  if (!dxwin::IsLiveGlobal(*h)) {
    s.memError = mem::kMemFullErr;
    return false;
  }
  HGLOBAL r = GlobalReAlloc(*h, static_cast<DWORD>(size), ResizeFlags(size));
  if (!r) {
    NoteFailure(s, service);
    return false;
  }
  if (r != *h) {
    if (const HandleRecord* found = s.handles.Find(*h)) {
      const HandleRecord rec = *found;
      s.handles.Erase(*h);
      s.handles.Put(r, rec);
    }
    *h = r;
  }
  s.memError = 0;
  return true;
}

void MemFree(Host::State& s, uint32_t h) {
  if (!h) return;
  s.handles.Erase(h);
  s.loans.erase(h);
  dxwin::FreeLiveGlobal(h);
}

bool MemLive(uint32_t h) { return h != 0 && dxwin::IsLiveGlobal(h); }

void MemAdopt(Host::State& s, uint32_t h) {
  if (HandleRecord* r = s.handles.Find(h)) r->owner = -1;
  dxwin::SetGlobalTag(h, "host", 0);
}

uint32_t MemAllocHost(int64_t size) {
  if (!SizeFits(size)) return 0;
  return dxwin::GlobalAllocTagged(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(size), "host", 0);
}

bool MemInjectFailure(Host::State& s, int service) {
  if (!InjectedFailure(s)) return false;
  NoteFailure(s, service);
  return true;
}

void MemFailHostResize(int k) { g_hostResizeCountdown = k > 0 ? k : 0; }

bool MemHostResizePending() { return g_hostResizeCountdown > 0; }

uint64_t MemHostResizeFailures() { return g_hostResizeFailures; }

bool MemShrink(uint32_t* h, int64_t size) {
  if (!*h || !dxwin::IsLiveGlobal(*h) || size < 0 || size > MemSize(*h)) return false;
  if (size == MemSize(*h)) return true;
  HGLOBAL r = GlobalReAlloc(*h, static_cast<DWORD>(size), ResizeFlags(size));
  if (!r) return false;
  *h = r;
  return true;
}

bool MemResizeHost(uint32_t* h, int64_t size) {
  if (!SizeFits(size)) return false;
  if (g_hostResizeCountdown > 0 && --g_hostResizeCountdown == 0) return ++g_hostResizeFailures, false;
  if (*h == 0) {
    *h = MemAllocHost(size);
    if (!*h) ++g_hostResizeFailures;
    return *h != 0;
  }
  HGLOBAL r = GlobalReAlloc(*h, static_cast<DWORD>(size), ResizeFlags(size));
  if (!r) return ++g_hostResizeFailures, false;
  *h = r;
  return true;
}

}  // namespace hostapp

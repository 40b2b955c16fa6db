// Failures during a command (docs/host.md "Failures during a command"): the failure dxhost
// --fail and the test kit's sweeps arm, and the host's alert when a command met a failed
// allocation, changed nothing and said nothing about it.
#include "hostapp/failures.h"

#include <cstdlib>
#include <cstring>

#include "bind.h"
#include "dxwin/injection.h"
#include "dxwin/kernel_hooks.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "dxwin/shown_count.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;


uint64_t ToldSoFar() {
#if DX_HAVE_USER
  return dxwin::MessageBoxesShown() + dxwin::BeepsHeard();
#else
  return 0;
#endif
}

// Eight bytes a step; the seed chains one call to the next.
uint64_t Mix(uint64_t h, const void* bytes, size_t size) {
  auto fold = [](uint64_t v) {
    v ^= v >> 32;
    v *= 0xD6E8FEB86659FD93ull;
    return v ^ (v >> 32);
  };
  const auto* p = static_cast<const uint8_t*>(bytes);
  h ^= 0x9E3779B97F4A7C15ull ^ size;
  for (; size >= 8; size -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ fold(w)) * 0x9FB21C651E98DF25ull;
  }
  uint64_t tail = 0;
  if (size) std::memcpy(&tail, p, size);
  return fold(h ^ fold(tail ^ (uint64_t(size) << 56)));
}

// What the user could see change of one object: its header, its data and where it is. The
// selection's block keeps room to spare once it has grown: its members (the lists' hash) are what
// the user sees of it, not the size of its block.
uint64_t ObjectHash(int16_t n, const HostObject& o) {
  uint64_t h = Mix(0, o.header.get(), sizeof(ObjectHeader));
  h = Mix(h, &o.layer, sizeof o.layer);
  if (n == kSelectionObject) return h;
  const int64_t size = MemSize(o.data);
  h = Mix(h, &size, sizeof size);
  if (const void* p = MemLock(o.data); p && size > 0) h = Mix(h, p, static_cast<size_t>(size));
  return h;
}

// The layer lists and the selection, read in place. An empty list adds nothing: a layer made or
// removed empty shows in no object, and counts as no change of the document's objects.
uint64_t ListsHash(S& s) {
  uint64_t h = 0;
  if (s.document.empty()) return h;
  auto add = [&](const WordSpan& words) {
    if (words.count) h = Mix(h, words.bytes, 2 * words.count);
  };
  for (int layer = 0; layer < LayerCount(s); ++layer) add(LayerListWords(s, layer));
  if (const HostObject* sel = s.objects.FindUntouched(kSelectionObject)) add(WordListWords(sel->data));
  return h;
}

}  // namespace

// Only the objects the table noted since the last count can differ from what was seen of them:
// each is hashed again, and one that came, went or changed moves the counter. Looking costs the
// objects touched since, not the document, so a long script stays linear. A change undone
// within the same stretch (an object made and disposed again) does not count.
uint64_t DocumentChanges(S& s) {
  S::ChangeCount& c = s.changes;
  if (c.hash.empty()) c.hash.assign(size_t{1} << 16, 0), c.seen.assign(size_t{1} << 16, 0);
  bool changed = false;
  for (int16_t n : s.objects.Touched()) {
    const size_t k = static_cast<uint16_t>(n);
    const HostObject* o = s.document.empty() ? nullptr : s.objects.FindUntouched(n);
    if (!o) {
      changed |= c.seen[k] != 0;
      c.seen[k] = 0;
      continue;
    }
    const uint64_t h = ObjectHash(n, *o);
    changed |= !c.seen[k] || c.hash[k] != h;
    c.seen[k] = 1;
    c.hash[k] = h;
  }
  s.objects.ClearTouched();
  const uint64_t lists = ListsHash(s);
  changed |= lists != c.lists;
  c.lists = lists;
  if (changed) ++c.count;
  return c.count;
}

namespace {

bool Pending(S& s, FailureKind kind) {
  switch (kind) {
    case FailureKind::kAllocation: return s.failCountdown > 0;
    case FailureKind::kListResize: return MemHostResizePending();
    case FailureKind::kGlobal: return dxwin::GlobalFailurePending();
    case FailureKind::kFileWrite: return dxwin::FileWriteFailurePending();
  }
  return false;
}

}  // namespace

const char* FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kAllocation: return "alloc";
    case FailureKind::kListResize: return "resize";
    case FailureKind::kGlobal: return "global";
    case FailureKind::kFileWrite: return "write";
  }
  return "?";
}

bool ParseFailure(const std::string& text, FailureKind* kind, int* position, std::string* why) {
  const size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  bool known = false;
  for (FailureKind k : kFailureKinds) {
    if (name == FailureKindName(k)) *kind = k, known = true;
  }
  if (!known || colon == std::string::npos) {
    *why = "--fail takes KIND:K, KIND one of alloc, resize, global, write, not \"" + text + "\"";
    return false;
  }
  const std::string digits = text.substr(colon + 1);
  char* end = nullptr;
  const long k = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || digits[0] == '-' || k < 1 || k > 1000000) {
    *why = "--fail: K is a position from 1 to 1000000, not \"" + digits + "\"";
    return false;
  }
  *position = static_cast<int>(k);
  return true;
}

void ArmFailure(Host& host, FailureKind kind, int k) {
  S& s = CurrentState();
  switch (kind) {
    case FailureKind::kAllocation: host.FailAllocation(k); break;
    case FailureKind::kListResize: host.FailHostResize(k); break;
    case FailureKind::kGlobal: dxwin::FailGlobalAllocation(k > 0 ? static_cast<unsigned>(k) : 0); break;
    case FailureKind::kFileWrite: dxwin::FailFileWrite(k > 0 ? static_cast<unsigned>(k) : 0); break;
  }
  s.armedKind = k > 0 ? static_cast<int>(kind) : -1;
  s.armedPosition = k;
  s.armedReported = false;
}

void DisarmFailures(Host& host) {
  for (FailureKind kind : kFailureKinds) ArmFailure(host, kind, 0);
}

bool FailurePending(Host&, FailureKind kind) { return Pending(CurrentState(), kind); }

std::vector<std::string> MemoryAlerts(Host&) { return CurrentState().memoryAlerts; }

uint64_t DocumentChangeCount(Host&) { return DocumentChanges(CurrentState()); }

bool RunAsCommand(Host&, const std::function<void()>& action, std::string* alert) {
  S& s = CurrentState();
  const CommandWatch watch = WatchCommand(s);
  action();
  return !AlertUntoldFailure(s, watch, alert);
}

// Every failure of memory the host can see: its own allocations for the tools, its list
// resizes, and Windows global allocations (the tools' own blocks too: a tool that lost one and
// said nothing has failed the user just the same). A failed write of a file fails the script
// line that wrote it already (Host::RunScript).
CommandWatch WatchFailures(S& s) {
  CommandWatch w;
  w.allocations = s.allocationFailures;
  w.resizes = MemHostResizeFailures();
  w.globals = dxwin::GlobalFailureCount();
  w.told = ToldSoFar();
  w.armedReached = s.armedKind >= 0 && !Pending(s, static_cast<FailureKind>(s.armedKind));
  return w;
}

bool FailedSince(S& s, const CommandWatch& watch) {
  const CommandWatch now = WatchFailures(s);
  return now.allocations != watch.allocations || now.resizes != watch.resizes || now.globals != watch.globals;
}

CommandWatch WatchCommand(S& s) {
  CommandWatch w = WatchFailures(s);
  w.changes = DocumentChanges(s);
  return w;
}

void FailToldLines(Host&, bool on) { CurrentState().failToldLines = on; }

bool ToldArmedFailure(S& s, const CommandWatch& watch, std::string* why) {
  if (!s.failToldLines || s.armedKind < 0 || watch.armedReached) return false;
  if (Pending(s, static_cast<FailureKind>(s.armedKind)) || ToldSoFar() == watch.told) return false;
  *why = "the command met the armed failure and told the user so";
  return true;
}

bool AlertUntoldFailure(S& s, const CommandWatch& watch, std::string* alert) {
  const bool allocation = s.allocationFailures != watch.allocations;
  const bool resize = MemHostResizeFailures() != watch.resizes;
  const bool global = dxwin::GlobalFailureCount() != watch.globals;
  if ((!allocation && !resize && !global) || ToldSoFar() != watch.told) return false;
  if (DocumentChanges(s) != watch.changes) return false;
  // The command ran into a failure, did nothing and said nothing: the user would take it for
  // done. One alert for the command, naming what failed.
  const std::string what = allocation ? s.lastFailure : resize ? "growing a document list" : "a memory block";
  *alert = "Not enough memory to complete the command: " + what + " failed, so nothing was changed.";
  s.memoryAlerts.push_back(*alert);
#if DX_HAVE_USER
  HWND owner = 0;
  bool ok = false;
  owner = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
  MessageBox(owner, alert->c_str(), "Draxel", MB_OK | MB_ICONEXCLAMATION);
#endif
  return true;
}

void NoteReachedFailure(S& s, std::string* out, const std::string& where) {
  if (s.armedKind < 0 || s.armedReported || Pending(s, static_cast<FailureKind>(s.armedKind))) return;
  s.armedReported = true;
  if (out) {
    *out += std::string("failure ") + FailureKindName(static_cast<FailureKind>(s.armedKind)) + ":" +
            std::to_string(s.armedPosition) + " reached " + where + "\n";
  }
}

}  // namespace hostapp

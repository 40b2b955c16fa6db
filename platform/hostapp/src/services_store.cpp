// The settings store and the named lists, as tools see them.
//
// Copy and ownership rules (docs/host.md, "Settings store"):
// - Get, GetIndexed and Find hand out a NEW handle holding a copy of the entry's bytes. The
//   handle is on loan from the entry: it counts as the calling tool's handle, and the loan
//   ends with Release, Detach or Remove.
// - HostStoreRelease frees the handle. HostStoreDetach ends the loan and leaves the handle the
//   caller's, to keep and free. HostNamedListRelease is the named lists' Detach; HostNamedListFree
//   ends the loan and frees.
// - Remove deletes the entry the loaned handle came from; the handle stays the caller's.
// - Put copies the bytes of the handle it is given (its whole size); the handle stays the
//   caller's, loaned or not. Put answers 0, or -1 when the write failed (the old value stays).
// - Names are length-prefixed strings; a null name or an empty one means "no name". With a name
//   an entry is found by its name, without one as the unnamed entry of that number.
#include <algorithm>
#include <cstring>

#include "bind.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

std::string NameOf(const uint8_t* name) {
  if (!name) return "";
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

uint32_t Lend(S& s, const StoreEntry& e, bool namedList, int service) {
  uint32_t h = MemAlloc(s, static_cast<int64_t>(e.data.size()), mem::kZeroFill, service);
  if (!h) return 0;
  if (!e.data.empty()) std::memcpy(MemLock(h), e.data.data(), e.data.size());
  s.loans[h] = StoreLoan{namedList, e.creator, e.type, e.number, e.name};
  return h;
}

int16_t Store(S& s, uint32_t creator, uint32_t type, uint32_t data, int32_t number, const uint8_t* name,
              int service) {
  if (!MemLive(data)) {
    s.Fail(service, "handle " + std::to_string(data) + " is not live");
    return -1;
  }
  StoreEntry e;
  e.creator = creator;
  e.type = type;
  e.number = number;
  e.name = NameOf(name);
  auto* p = static_cast<const uint8_t*>(MemLock(data));
  e.data.assign(p, p + MemSize(data));
  return s.store.Put(e) ? 0 : -1;
}

void EndLoan(S& s, uint32_t h) { s.loans.erase(h); }

// Writes a length-prefixed name into a 256-byte buffer.
void CopyName(const std::string& name, uint8_t* out) {
  if (!out) return;
  size_t n = std::min<size_t>(name.size(), 255);
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, name.data(), n);
}

void RemoveLoaned(S& s, uint32_t h) {
  auto it = s.loans.find(h);
  if (it == s.loans.end()) return;  // not from the store: nothing to remove
  const StoreLoan& l = it->second;
  s.store.Remove(l.creator, l.type, l.number, l.name);
  s.loans.erase(it);
}

}  // namespace

void BindStore() {
  Bind<HostStoreGet>([](S& s, uint32_t creator, uint32_t type, int16_t id, const uint8_t* name) -> HostHandle {
    std::optional<StoreEntry> e = s.store.Get(creator, type, id, NameOf(name));
    return e ? Lend(s, *e, false, HostStoreGet.kNumber) : 0;
  });
  Bind<HostStoreDetach>([](S& s, HostHandle item) { EndLoan(s, item); });
  Bind<HostStoreRelease>([](S& s, HostHandle item) { MemFree(s, item); });
  Bind<HostStoreRemove>([](S& s, HostHandle item) { RemoveLoaned(s, item); });
  Bind<HostStoreCount>([](S& s, uint32_t creator, uint32_t type) -> int16_t {
    return static_cast<int16_t>(s.store.Count(creator, type));
  });
  Bind<HostStoreGetIndexed>([](S& s, uint32_t creator, uint32_t type, int16_t index) -> HostHandle {
    std::optional<StoreEntry> e = s.store.GetIndexed(creator, type, index);
    return e ? Lend(s, *e, false, HostStoreGetIndexed.kNumber) : 0;
  });
  Bind<HostStoreGetName>([](S& s, uint32_t creator, uint32_t type, int16_t index, uint8_t* name) {
    std::optional<StoreEntry> e = s.store.GetIndexed(creator, type, index);
    CopyName(e ? e->name : std::string(), name);
  });
  Bind<HostStorePut>([](S& s, uint32_t creator, uint32_t type, HostHandle data, int16_t id,
                        const uint8_t* name) -> int16_t {
    return Store(s, creator, type, data, id, name, HostStorePut.kNumber);
  });

  Bind<HostNamedListCount>([](S& s, uint32_t signature, uint32_t list) -> int16_t {
    return static_cast<int16_t>(s.store.Count(signature, list));
  });
  // `number` is the item's 1-based place in the list.
  Bind<HostNamedListGet>([](S& s, uint32_t signature, uint32_t list, int16_t number) -> HostHandle {
    std::optional<StoreEntry> e = s.store.GetIndexed(signature, list, number);
    return e ? Lend(s, *e, true, HostNamedListGet.kNumber) : 0;
  });
  Bind<HostNamedListFind>([](S& s, uint32_t signature, uint32_t list, int16_t number, const uint8_t* name) -> HostHandle {
    std::optional<StoreEntry> e = s.store.Get(signature, list, number, NameOf(name));
    return e ? Lend(s, *e, true, HostNamedListFind.kNumber) : 0;
  });
  Bind<HostNamedListPut>([](S& s, uint32_t signature, uint32_t list, HostHandle item, int16_t number,
                            const uint8_t* name) -> int16_t {
    return Store(s, signature, list, item, number, name, HostNamedListPut.kNumber);
  });
  Bind<HostNamedListRemove>([](S& s, uint32_t signature, uint32_t list, HostHandle item) { RemoveLoaned(s, item); });
  Bind<HostNamedListClear>([](S& s, uint32_t signature, uint32_t list) { s.store.Clear(signature, list); });
  Bind<HostNamedListCopy>([](S& s, uint32_t signature, uint32_t source, uint32_t destination) {
    s.store.CopyList(signature, source, destination);
  });
  Bind<HostNamedListGetName>([](S& s, uint32_t signature, uint32_t list, int16_t number, uint8_t* name) {
    std::optional<StoreEntry> e = s.store.GetIndexed(signature, list, number);
    CopyName(e ? e->name : std::string(), name);
  });
  Bind<HostNamedListFree>([](S& s, HostHandle item) { MemFree(s, item); });
  Bind<HostNamedListRelease>([](S& s, HostHandle item) { EndLoan(s, item); });
  // Answers the number the item was stored with when it is not 0, else the item's place in the
  // list, and 0 when the list holds no item of that name: every existing name answers nonzero.
  Bind<HostNamedListIndexOf>([](S& s, uint32_t signature, uint32_t list, const uint8_t* name) -> int16_t {
    std::optional<StoreEntry> e = s.store.Get(signature, list, 0, NameOf(name));
    if (!e) return 0;
    if (e->number != 0) return static_cast<int16_t>(e->number);
    return static_cast<int16_t>(s.store.IndexOf(signature, list, 0, NameOf(name)));
  });
  // Fills a combo box with the list's names in order; `selected` is 1-based (0: none).
  Bind<HostNamedListFill>([](S& s, HostWinHandle dialog, int16_t control, uint32_t signature, uint32_t list,
                             int16_t selected) {
    SendDlgItemMessage(dialog, control, CB_RESETCONTENT, 0, 0);
    int n = s.store.Count(signature, list);
    for (int i = 1; i <= n; ++i) {
      std::optional<StoreEntry> e = s.store.GetIndexed(signature, list, i);
      std::string name = e ? e->name : std::string();
      SendDlgItemMessage(dialog, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendDlgItemMessage(dialog, control, CB_SETCURSEL, static_cast<WPARAM>(selected - 1), 0);
  });
}

}  // namespace hostapp

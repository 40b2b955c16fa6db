// Host values: every selector of the registry has storage of its width. A selector that aliases
// a document field is those bytes of the record, so a tool that writes either sees the other.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "host/values.h"
#include "text_model.h"

namespace hostapp {
namespace {

#define DX_VALUE(number, name, kind, width) {number, #name, k##kind, width},
constexpr ValueInfo kValues[] = {
#include "host/values.def"
};
#undef DX_VALUE

// Bytes of a value that lives in the document record, or 0.
size_t RecordOffset(int selector) {
  switch (selector) {
    case HV_SELECTION_LIST: return doc::kSelection;
    case HV_5: return doc::kCurrentLayer;
    case HV_95: return doc::kCurrentArrowhead;
    case HV_26: return doc::kLayerCount;
    case HV_7: return doc::kObjectCount;
    case HV_61: return doc::kLayerWords;
    case HV_153: return ::doc::kCurrentPattern;
    case HV_160: return ::doc::kColorPair;
    default: return 0;
  }
}

}  // namespace

const ValueInfo* FindValue(int selector) {
  // By number, through an index made once: the drawing procedures ask for values on every
  // primitive they draw. The first of two entries with one number is the one found.
  static const std::vector<int16_t> index = [] {
    int top = 0;
    for (const ValueInfo& v : kValues) top = std::max(top, v.selector);
    std::vector<int16_t> at(static_cast<size_t>(top) + 1, -1);
    for (size_t i = std::size(kValues); i-- > 0;) {
      if (kValues[i].selector >= 0) at[static_cast<size_t>(kValues[i].selector)] = static_cast<int16_t>(i);
    }
    return at;
  }();
  if (selector < 0 || static_cast<size_t>(selector) >= index.size()) return nullptr;
  const int16_t i = index[static_cast<size_t>(selector)];
  return i < 0 ? nullptr : &kValues[i];
}

uint8_t* ValueStorage(Host::State& s, int selector) {
  const ValueInfo* info = FindValue(selector);
  if (!info) return nullptr;
  if (uint8_t* p = text::ValueStorage(s, selector)) return p;  // the text model's values
  if (uint8_t* p = DashValueStorage(s, selector)) return p;    // dashes and rulers
  if (uint8_t* p = RulerValueStorage(s, selector)) return p;   // the six rulers, the grid
  if (uint8_t* p = ArrowValueStorage(s, selector)) return p;   // arrowhead templates
  if (uint8_t* p = LinkValueStorage(s, selector)) return p;    // the undo record (HV_206)
  if (uint8_t* p = PathTextValueStorage(s, selector)) return p;  // the two host reals
  if (uint8_t* p = MacroValueStorage(s, selector)) return p;   // the macro list and names
  if (uint8_t* p = MacroSetValueStorage(s, selector)) return p;  // the element list
  if (uint8_t* p = ToolLoadValueStorage(s, selector)) return p;  // the tool lists' handles
  if (selector == HV_1002) return ValueStorage(s, HV_MAIN_WINDOW);  // one window, two numbers
  if (selector == HV_HOST_MODULE) return ValueStorage(s, HV_256);   // one instance, two numbers
  if (size_t off = RecordOffset(selector)) return s.Record() + off;
  switch (selector) {
    case HV_DOCUMENT: return reinterpret_cast<uint8_t*>(&s.documentPointer);
    case HV_TOOL_TABLE: return reinterpret_cast<uint8_t*>(&s.toolTablePointer);
    case HV_STATE_FLAGS: return reinterpret_cast<uint8_t*>(&s.stateFlags);
    case HV_266: return reinterpret_cast<uint8_t*>(&s.memError);
    case HV_59: {
      // The current document's identity, nonzero while one is open (linked text frames keep a
      // table of the documents that hold chains).
      // A value written here stays until another document is current.
      static int32_t identity = 0;
      static const void* of = nullptr;
      const void* current = s.document.empty() ? nullptr : s.document.data();
      if (current != of) {
        of = current;
        identity = current ? static_cast<int32_t>((reinterpret_cast<uintptr_t>(current) >> 4) | 1) : 0;
      }
      return reinterpret_cast<uint8_t*>(&identity);
    }
    default: break;
  }
  std::vector<uint8_t>& bytes = s.values[selector];
  if (bytes.size() < info->width) bytes.resize(info->width, 0);
  return bytes.data();
}

int64_t ReadValue(Host::State& s, int selector, bool* ok) {
  const ValueInfo* info = FindValue(selector);
  uint8_t* p = ValueStorage(s, selector);
  if (!info || !p) {
    *ok = false;
    return 0;
  }
  *ok = true;
  switch (info->width) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: return doc::Get<int16_t>(p, 0);
    case 4: return doc::Get<int32_t>(p, 0);
    default: return doc::Get<int64_t>(p, 0);  // pointers and the first 8 bytes of a record
  }
}

void WriteValue(Host::State& s, int selector, int64_t v) {
  const ValueInfo* info = FindValue(selector);
  uint8_t* p = ValueStorage(s, selector);
  if (!info || !p) return;
  size_t n = info->width < sizeof v ? info->width : sizeof v;
  std::memcpy(p, &v, n);  // little-endian: the low bytes of the value
}

void BindMemoryAndValues() {
  using S = Host::State;
  // ---- memory handles
  Bind<HostAllocHandle>([](S& s, int32_t size, int16_t flags) -> HostHandle {
    if (size < 0) {
      s.memError = mem::kMemFullErr;
      return 0;
    }
    return MemAlloc(s, size, static_cast<uint16_t>(flags), HostAllocHandle.kNumber);
  });
  Bind<HostLockHandle>([](S& s, HostHandle h) -> void* {
    void* p = MemLock(h);
    if (!p && h) s.Fail(HostLockHandle.kNumber, "handle " + std::to_string(h) + " is not live");
    return p;
  });
  Bind<HostGetHandleSize>([](S& s, HostHandle h) -> int32_t {
    return static_cast<int32_t>(MemSize(h));
  });
  Bind<HostSetHandleSize>([](S& s, HostHandle* h, int32_t size) {
    if (!h) {
      s.Fail(HostSetHandleSize.kNumber, "null handle variable");
      return;
    }
    MemResize(s, h, size, HostSetHandleSize.kNumber);
  });
  Bind<HostReallocHandle>([](S& s, HostHandle* h, int32_t size) {
    if (!h) {
      s.Fail(HostReallocHandle.kNumber, "null handle variable");
      return;
    }
    MemResize(s, h, size, HostReallocHandle.kNumber);
  });
  Bind<HostFreeHandle>([](S& s, HostHandle h) { MemFree(s, h); });
  Bind<HostMemError>([](S& s) -> int16_t { return s.memError; });
  Bind<HostMoveMemory>([](S& s, const void* from, void* to, int32_t size) {
    if (size <= 0) return;
    if (!from || !to) {
      s.Fail(HostMoveMemory.kNumber, "null address");
      return;
    }
    std::memmove(to, from, static_cast<size_t>(size));
  });

  // ---- values
  Bind<HostGetSetValue>([](S& s, int32_t selector, void* value, int16_t set) {
    const ValueInfo* info = FindValue(selector);
    uint8_t* p = ValueStorage(s, selector);
    if (!info || !p) {
      s.Fail(HostGetSetValue.kNumber, "unknown selector " + std::to_string(selector));
      return;
    }
    if (!value) {
      s.Fail(HostGetSetValue.kNumber, std::string("null value address for ") + info->name);
      return;
    }
    if (set) {
      std::memcpy(p, value, info->width);
    } else {
      std::memcpy(value, p, info->width);
    }
  });
  Bind<HostGetValueShort>([](S& s, int32_t selector) -> int16_t {
    bool ok;
    int64_t v = ReadValue(s, selector, &ok);
    if (!ok) s.Fail(HostGetValueShort.kNumber, "unknown selector " + std::to_string(selector));
    return static_cast<int16_t>(v);
  });
  Bind<HostSetValueShort>([](S& s, int32_t selector, int16_t v) {
    if (!FindValue(selector)) {
      s.Fail(HostSetValueShort.kNumber, "unknown selector " + std::to_string(selector));
      return;
    }
    WriteValue(s, selector, v);
  });
  Bind<HostGetValueLong>([](S& s, int32_t selector) -> intptr_t {
    bool ok;
    int64_t v = ReadValue(s, selector, &ok);
    if (!ok) s.Fail(HostGetValueLong.kNumber, "unknown selector " + std::to_string(selector));
    return static_cast<intptr_t>(v);
  });
  Bind<HostSetValueLong>([](S& s, int32_t selector, intptr_t v) {
    if (!FindValue(selector)) {
      s.Fail(HostSetValueLong.kNumber, "unknown selector " + std::to_string(selector));
      return;
    }
    WriteValue(s, selector, v);
  });
  Bind<HostGetValueByte>([](S& s, int32_t selector) -> uint8_t {
    bool ok;
    int64_t v = ReadValue(s, selector, &ok);
    if (!ok) s.Fail(HostGetValueByte.kNumber, "unknown selector " + std::to_string(selector));
    return static_cast<uint8_t>(v);
  });
  Bind<HostSetValueByte>([](S& s, int32_t selector, uint8_t v) {
    if (!FindValue(selector)) {
      s.Fail(HostSetValueByte.kNumber, "unknown selector " + std::to_string(selector));
      return;
    }
    WriteValue(s, selector, static_cast<int8_t>(v));
  });
}

}  // namespace hostapp

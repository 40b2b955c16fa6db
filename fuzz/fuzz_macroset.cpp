// A macro set file from arbitrary bytes: written to a file, read by the macro tool's reader and,
// when it gives the blocks, rebuilt by the host into a group; then the same bytes split into the
// host's two blocks and handed to HostMacroFileOp322 directly. Nothing may read or write outside
// the bytes, and whatever fails leaves no object, handle or list behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "dxwin/kernel_hooks.h"
#include "fuzz_host.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "macro_names.h"
#include "macro_set.h"
#include "shapehub/element_list.h"

namespace {

int16_t Group() {
  const int16_t g = HostNewObject();
  if (g > 2) {
    HostSetObjectKind(OBJ_GROUP, g);
    HostUnlinkObject(g);
  }
  return g;
}

void FreeB() {
  if (const auto b = static_cast<HostHandle>(HostGetValueLong(HV_274))) HostFreeHandle(b);
  HostSetValueLong(HV_274, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  hostapp::Host* host = fuzz::StartHost("fuzz_macroset");
  fuzz::InputDocument document(host);
  static const std::string path = fuzz::TempPath("fuzz_macroset", ".mcr", P_tmpdir);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const HFILE file = dxwin::FileOpen(path, dxwin::FileMode::Read, false);
  if (file != HFILE_ERROR) {
    HostHandle names = 0;
    HostElementList* pending = nullptr;
    const HostHandle a = macros::ReadMacroSetFile(static_cast<int16_t>(file), &names, &pending);
    if (a) {
      const int16_t g = Group();
      int16_t added = 0;
      if (g > 2) (void)HostMacroFileOp322(a, g, &added);
      char name[macros::kNameSize];
      for (int i = 0; i < added + 2; ++i) macros::NameFromBlock(names, i, name);
      if (pending && HostCall926(pending)) HostCall925(g, pending);
      if (g > 2) HostDisposeObject(g);
      HostFreeHandle(a);
      HostFreeHandle(names);
      FreeB();
    }
    if (pending) ElementCall<HEL_DESTROY>(pending)(pending);
  }
  // The bytes as the host's own blocks: the first byte's share of the rest is block B.
  if (size > 0) {
    const size_t splitB = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 4);
    const size_t sizeA = size - 1 - splitB;
    const HostHandle a = HostNewHandle(static_cast<int32_t>(sizeA));
    const HostHandle b = HostNewHandle(static_cast<int32_t>(splitB));
    if (a && b) {
      if (sizeA) std::memcpy(HostLockHandle(a), data + 1 + splitB, sizeA);
      if (splitB) std::memcpy(HostLockHandle(b), data + 1, splitB);
      HostSetValueLong(HV_274, static_cast<int32_t>(b));
      const int16_t g = Group();
      int16_t added = 0;
      if (g > 2) (void)HostMacroFileOp322(a, g, &added);
      if (g > 2) HostDisposeObject(g);
      HostSetValueLong(HV_274, 0);
    }
    if (a) HostFreeHandle(a);
    if (b) HostFreeHandle(b);
  }
  return 0;
}

// Any bytes as a stored auto-trace preset (creator ATRA, type FLDF, any length): the Auto Trace
// Manager fills its combo with the stored name, loads the record when the user chooses it, saves
// over it under its name, and takes it with OK; the next trace of a small picture runs with
// whatever was put in force.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dxwin/script.h"
#include "fuzz_host.h"
#include "host/bitmap.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "hostapp/bitmaps.h"

#ifndef DX_TOOL_DIR
#define DX_TOOL_DIR ""
#endif

namespace {

constexpr uint32_t kCreator = 0x41525441;  // 'ATRA'
constexpr uint32_t kType = 0x46444C46;     // 'FLDF'

void Queue(dxwin::ActionKind kind, int control, int value = 0) {
  dxwin::Action a;
  a.kind = kind;
  a.control = control;
  a.value = value;
  dxwin::ScriptAdd(a);
}

// A 24 x 16 picture with a bar and a ring, selected.
void SelectPicture(hostapp::Host* host) {
  const int w = 24, h = 16;
  const int64_t stride = BitmapRowStride(w, 1), size = BitmapBlockSize(w, h, 1, 0);
  std::string bytes(static_cast<size_t>(size), '\0');
  auto* block = reinterpret_cast<PaintObjectData*>(bytes.data());
  block->rowsOffset = static_cast<uint32_t>(BitmapRowsOffset(2));
  block->rowStride = static_cast<uint16_t>(stride);
  block->paletteCount = 2;
  block->info.biSize = 40;
  block->info.biWidth = w;
  block->info.biHeight = h;
  block->info.biPlanes = 1;
  block->info.biBitCount = 1;
  auto* rows = reinterpret_cast<uint8_t*>(bytes.data()) + block->rowsOffset;
  for (int y = 3; y < 13; ++y)
    for (int x = 2; x < 22; ++x)
      if (x < 8 || y == 3 || y == 12 || x == 14 || x == 21) rows[y * stride + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
  const ObjectNumber n = hostapp::MakeBitmapObject(*host, LongRect{0, 0, h << 16, w << 16}, block, size);
  if (n > 0) host->Select({n});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  hostapp::Host* host = fuzz::StartHost("fuzz_atrapreset", nullptr, DX_TOOL_DIR);
  const int tool = host->FindTool(FourCC("CFIT"));
  if (tool < 0) return 0;
  fuzz::InputDocument document(host);
  // The record, stored under one name so the store keeps a single entry.
  const HostHandle record = HostAllocHandle(static_cast<int32_t>(size ? size : 1), 2);
  if (!record) return 0;
  if (size) std::memcpy(HostLockHandle(record), data, size);
  const uint8_t name[] = {4, 'F', 'u', 'z', 'z'};
  HostStorePut(kCreator, kType, record, 0, name);
  HostFreeHandle(record);
  // The user chooses it (the fifth entry), saves over it under its own name, and takes it.
  Queue(dxwin::ActionKind::Select, 108, 4);
  Queue(dxwin::ActionKind::Click, 500);
  dxwin::Action typed;
  typed.kind = dxwin::ActionKind::Type;
  typed.control = 101;
  typed.text = "Fuzz";
  dxwin::ScriptAdd(typed);
  Queue(dxwin::ActionKind::Click, 1);
  Queue(dxwin::ActionKind::Answer, 0, IDYES);
  Queue(dxwin::ActionKind::Click, 1);
  host->SendMessage(tool, TM_OPEN_MANAGER);
  SelectPicture(host);
  host->SetValueInt(HV_SELECTION_LIST, 1);
  std::string error;
  host->ChooseMenuCommand("Auto Trace To", &error, 202);
  return 0;
}

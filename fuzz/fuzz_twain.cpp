// A scanner source that answers every query of the scan tool's transfer from the input: the
// picture's information, the buffer size, the palette, the pixel flavor's container, each strip
// with its rows, offsets and bytes, and every return code. The transfer must make whole bitmap
// objects or none, and never write outside a block or a buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_host.h"
#include "host/bitmap.h"
#include "scan.h"

using namespace twain;

namespace {

fuzz::ByteReader g_in{nullptr, 0};
int g_calls = 0;

TW_UINT16 Code(std::initializer_list<TW_UINT16> codes) {
  const uint8_t b = g_in.Byte();
  return *(codes.begin() + b % codes.size());
}

void Fill(void* to, size_t size) {
  auto* p = static_cast<uint8_t*>(to);
  for (size_t i = 0; i < size; ++i) p[i] = g_in.Byte();
}

TW_UINT16 Entry(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  // A source that keeps answering "more" ends once the input is used up.
  if (++g_calls > 4000 || (g_in.n == 0 && dat == DAT_IMAGEMEMXFER)) return TWRC_XFERDONE;
  switch (dat) {
    case DAT_IMAGEINFO: {
      auto* info = static_cast<TW_IMAGEINFO*>(data);
      Fill(info, sizeof *info);
      // Mostly small pictures of the four depths, sometimes anything at all.
      if (g_in.Byte() & 1) {
        static const int16_t kBits[] = {1, 4, 8, 24};
        info->BitsPerPixel = kBits[g_in.Byte() % 4];
        info->ImageWidth = g_in.Byte() + 1;
        info->ImageLength = g_in.Byte() + 1;
      }
      return Code({TWRC_SUCCESS, TWRC_SUCCESS, TWRC_FAILURE});
    }
    case DAT_SETUPMEMXFER: {
      auto* s = static_cast<TW_SETUPMEMXFER*>(data);
      Fill(s, sizeof *s);
      s->Preferred %= 1 << 16;
      return TWRC_SUCCESS;
    }
    case DAT_PALETTE8:
      Fill(data, sizeof(TW_PALETTE8));
      return Code({TWRC_SUCCESS, TWRC_FAILURE});
    case DAT_CAPABILITY: {
      auto* c = static_cast<TW_CAPABILITY*>(data);
      if (msg != MSG_GETCURRENT) return TWRC_SUCCESS;
      c->ConType = static_cast<uint16_t>(g_in.Word());
      const size_t size = g_in.Byte() % 10;
      c->hContainer = size ? GlobalAlloc(GHND, size) : 0;
      if (c->hContainer) Fill(GlobalLock(c->hContainer), size), GlobalUnlock(c->hContainer);
      return Code({TWRC_SUCCESS, TWRC_FAILURE});
    }
    case DAT_IMAGEMEMXFER: {
      auto* x = static_cast<TW_IMAGEMEMXFER*>(data);
      void* mem = x->Memory.TheMem;
      const uint32_t length = x->Memory.Length;
      Fill(x, offsetof(TW_IMAGEMEMXFER, Memory));
      // The source writes at most what the buffer holds; what it claims is up to the input.
      if (mem) Fill(mem, std::min<uint32_t>(length, g_in.Byte() * 16u));
      return Code({TWRC_SUCCESS, TWRC_SUCCESS, TWRC_SUCCESS, TWRC_XFERDONE, TWRC_FAILURE, TWRC_CANCEL});
    }
    case DAT_PENDINGXFERS: {
      auto* p = static_cast<TW_PENDINGXFERS*>(data);
      p->Count = g_in.n ? g_in.Byte() % 3 : 0;
      return TWRC_SUCCESS;
    }
    default:
      return TWRC_SUCCESS;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  hostapp::Host* host = fuzz::StartHost("fuzz_twain");
  fuzz::InputDocument document(host);
  g_in = fuzz::ByteReader{data, size};
  g_calls = 0;
  scan::State& s = scan::S();
  s = scan::State{};
  s.entry = &Entry;
  s.managerOpen = s.sourceOpen = s.sourceEnabled = true;
  scan::TransferImages();
  for (ObjectNumber n : host->LayerObjects()) {
    const std::vector<uint8_t> block = host->ObjectData(n);
    if (!BitmapBlockValid(reinterpret_cast<const PaintObjectData*>(block.data()), static_cast<int64_t>(block.size())))
      std::abort();  // a bitmap object the host could not draw
  }
  s = scan::State{};
  return 0;
}

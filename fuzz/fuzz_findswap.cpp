// Feeds arbitrary bytes as the stored data of a text object and of the text a rectangle carries,
// then collects the drawing's texts and reads and searches them as Search & Replace and the
// spelling checker do: the first bytes give the options and the find text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "findswap_core.h"
#include "fuzz_host.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "hostapp/text.h"
#include "text_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 70000) return 0;
  hostapp::Host* host = fuzz::StartDrawingHost("fuzz_findswap");
  fuzz::InputDocument document(host);
  const int options = data[0] & 3;
  const int n = 1 + data[1] % 8;
  if (size < static_cast<size_t>(2 + n)) return 0;
  const uint8_t* find = data + 2;
  const uint8_t* rest = data + 2 + n;
  const size_t left = size - 2 - static_cast<size_t>(n);
  const ObjectNumber t = hostapp::CreateTextObject(*host, LongRect{0, 0, 10 << 16, 200 << 16});
  const ObjectNumber carried = hostapp::CreateTextObject(*host, LongRect{20 << 16, 0, 30 << 16, 200 << 16});
  const ObjectNumber r = host->CreateObject(OBJ_RECT, LongRect{20 << 16, 0, 30 << 16, 200 << 16});
  if (!t || !carried || !r) return 0;
  host->SetObjectData(t, rest, left);
  host->SetObjectData(carried, rest, left / 2);
  HostUnlinkObject(static_cast<int16_t>(carried));
  host->Header(r)->attachedObject = static_cast<int16_t>(carried);
  host->Header(carried)->attachedTo = static_cast<int16_t>(r);
  texttools::ObjectList list;
  if (texttools::CollectDocument(&list)) {
    for (int32_t i = 0; i < list.count; ++i) {
      const std::string text = texttools::StoredText(list.at(i));
      for (int32_t at = 0; at >= 0 && at <= static_cast<int32_t>(text.size());) {
        const int32_t hit = findswap::FindIn(reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<int32_t>(text.size()), at, find, n, options);
        at = hit < 0 ? -1 : hit + 1;
      }
    }
  }
  texttools::FreeList(&list);
  return 0;
}

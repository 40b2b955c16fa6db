// Feeds arbitrary bytes to the host as the stored data of a text object, then opens, lays out,
// edits, measures, draws and stores the text as a tool would. The first byte chooses how the
// rest arrives: as the whole stored record, or as the TexU block (margin bands, link record) of
// a well-formed text, which is then asked whether it flows, laid out, opened and given a frame
// link through the text utilities' AttachTextExtension.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "host/document.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "hostapp/text.h"
#include "typespec_core.h"
#include "wrap_core.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartDrawingHost("fuzz_textdata"); }

// A stored text holding "fuzz" with `block` as its TexU block.
std::vector<uint8_t> WithBlock(hostapp::Host& host, ObjectNumber t, const uint8_t* block, size_t size) {
  std::vector<uint8_t> data = host.ObjectData(t);
  if (data.size() < kTextCharsOffset) return data;
  TextObjectData head;
  std::memcpy(&head, data.data(), sizeof head);
  size_t n = static_cast<size_t>(head.textLength);
  size_t ext = kTextCharsOffset + n + (n & 1) + static_cast<size_t>(head.block1Length) +
               static_cast<size_t>(head.block2Length) + static_cast<size_t>(head.block3Length);
  if (ext + sizeof(TextObjectExtension) > data.size()) return data;
  uint32_t flags;
  std::memcpy(&flags, data.data() + ext + 6, 4);
  flags |= TOX_HAS_TEXT_EXTENSION;
  std::memcpy(data.data() + ext + 6, &flags, 4);
  data.insert(data.end(), block, block + size);
  return data;
}

void AttachLink(hostapp::Host& host, ObjectNumber t) {
  if (HostEditTextObject(t) != 0) return;
  HostHandle edit;
  std::memcpy(&edit, host.Document() + doc::kTextEdit, sizeof edit);
  TextWrapRecord link{120, 0, 0, 1, 0, 0, 0};
  typespec::AttachTextExtension(static_cast<int32_t>(edit), t, &link);
  HostTextEditStep36();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 70000) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  ObjectNumber t = hostapp::CreateTextObject(*host, LongRect{0, 0, 10 << 16, 200 << 16});
  if (!t) return 0;
  uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    host->SetObjectData(t, data, size);
  } else if (mode == 2 && size >= 12) {
    // A margin table or slanted margin whose header the input fills: band counts, rows and
    // extents that disagree with the block's length reach the layout.
    static const uint16_t kFlags[] = {TXE_MARGIN_TABLE, TXE_LINK, TXE_MARGIN_TABLE | TXE_LINK, TXE_SLANTED,
                                      TXE_SLANTED | TXE_LINK};
    TextExtension head{};
    head.flags = kFlags[data[0] % 5];
    head.signature = kTextUtilitiesSignature;
    std::memcpy(&head.bandCount, data + 1, 2);
    head.bandRows = static_cast<int16_t>(static_cast<int8_t>(data[3]));
    int32_t first = 0, end = 0;
    std::memcpy(&first, data + 4, 4);
    std::memcpy(&end, data + 8, 4);
    head.firstRow = first;
    head.endRow = end;
    std::vector<uint8_t> block(sizeof head);
    std::memcpy(block.data(), &head, sizeof head);
    block.insert(block.end(), data + 12, data + size);
    if (hostapp::EditTextObject(*host, t)) {
      hostapp::TypeText(*host, "Lines of words\rrun through the bands of a wrap");
      hostapp::EndTextEdit(*host);
    }
    std::vector<uint8_t> stored = WithBlock(*host, t, block.data(), block.size());
    host->SetObjectData(t, stored.data(), stored.size());
    hostapp::TextLines(*host, t);
    // The slanted margin's answer for a line of the frame, on the block as host memory.
    HostHandle copy = HostAllocHandle(static_cast<int32_t>(block.size()), 2);
    if (auto* p = static_cast<uint8_t*>(HostLockHandle(copy))) {
      std::memcpy(p, block.data(), block.size());
      TextLineQuestion q{};
      q.pos1 = first;
      q.frameBottom = static_cast<int16_t>(end >> 16);
      typespec::SlantLineShift(p, reinterpret_cast<uint8_t*>(&q));
    }
    if (copy) HostFreeHandle(copy);
  } else {
    if (hostapp::EditTextObject(*host, t)) {
      hostapp::TypeText(*host, "fu\rzz");
      hostapp::EndTextEdit(*host);
    }
    std::vector<uint8_t> stored = WithBlock(*host, t, data, size);
    host->SetObjectData(t, stored.data(), stored.size());
    HostIsFlowingText(t);
  }
  TextLayoutInfo info;
  if (HostGetTextLayout(t, &info) == 0 && info.extension) HostGetTextWrapRecord(const_cast<uint8_t*>(info.extension));
  if (hostapp::EditTextObject(*host, t)) {
    hostapp::SelectText(*host, 1, 3);
    hostapp::TypeText(*host, "x\ry");
    hostapp::EndTextEdit(*host);
  }
  AttachLink(*host, t);
  hostapp::TextRuns(*host, t);
  HostRenderObject(t);
  return 0;
}

// The text capture of the IGES writer: HostBeginTextCapture and HostEndTextCapture bracket the
// drawing of a text object whose runs a tool collects; inside the bracket every run the host hands
// on carries its kind in the WizPtrParms flag byte (host/text.h). And what the IGES reader asks
// to make a note string's text and give a leader its arrowhead. docs/host.md, "The text capture".
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "bind.h"
#include "host/arrow.h"
#include "text_model.h"

namespace hostapp {

namespace {

// The word after the head names its end as slot 14's does: bit 1 the line's start; anything else
// its end.
constexpr int16_t kArrowAtStart = 2;

}  // namespace

void BindIgesTextServices() {
  using S = Host::State;
  // The arguments (0, 3, -1) name no choice the host offers: every run is flagged the same way.
  // The brackets nest; an end without a begin changes nothing.
  Bind<HostBeginTextCapture>([](S& s, int16_t, int16_t, int32_t) { ++s.textCaptureDepth; });
  Bind<HostEndTextCapture>([](S& s) {
    if (s.textCaptureDepth > 0) --s.textCaptureDepth;
  });
  // The work record: 14 bytes, the colour triple at 8-13 black, so that a colour number that
  // names no colour gives black.
  Bind<HostCall742>([](S& s, void* record) {
    if (!record) {
      s.Fail(HostCall742.kNumber, "null work record");
      return;
    }
    std::memset(record, 0, 14);
  });
  // As HostInsertText: the characters replace the open text's selection, the caret after them;
  // HostMemError says whether they were kept.
  Bind<HostTextEditOp72>([](S& s, const char* chars, int32_t count, HostHandle* edit) {
    if (count <= 0) return;
    if (!chars) {
      s.Fail(HostTextEditOp72.kNumber, "null characters");
      return;
    }
    StoringOpenText(s, [&] { text::InsertIntoEdit(s, std::string(chars, static_cast<size_t>(count)), edit); });
  });
  // A line keeps one head, at its second point (docs/host.md, "Arrowheads"): a head asked for at
  // the start turns the line round, so the head sits at the point the caller named first and the
  // line looks as it did.
  Bind<HostCall732>([](S& s, int16_t line, const void* arrow) {
    if (!arrow) {
      s.Fail(HostCall732.kNumber, "null arrow record");
      return;
    }
    HostObject* o = line >= 3 ? FindObject(s, line) : nullptr;
    if (!o || o->header->kind != OBJ_LINE) return;
    int16_t ends = 0;
    std::memcpy(&ends, static_cast<const uint8_t*>(arrow) + sizeof(ArrowheadRecord), sizeof ends);
    std::vector<uint8_t> data = GetData(s, line);
    if (data.size() < kLineArrowOffset) return;
    data.resize(std::max(data.size(), kLineArrowDataSize), 0);
    if (ends & kArrowAtStart) {
      uint8_t first[8];
      std::memcpy(first, data.data(), 8);
      std::memmove(data.data(), data.data() + 8, 8);
      std::memcpy(data.data() + 8, first, 8);
    }
    std::memcpy(data.data() + kLineArrowOffset, arrow, sizeof(ArrowheadRecord));
    SetData(s, line, data.data(), static_cast<int64_t>(data.size()), HostCall732.kNumber);
  });
}

}  // namespace hostapp

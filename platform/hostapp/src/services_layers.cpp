// The host of the layer manager: finishing pending edits before a tool copies the layer table,
// taking the table the tool wrote back, and the stretched bitmap its list draws check marks with.
//
// What this host decides where the tools leave it open:
// - The only edit a layer change can leave half done is an open text edit: HostCall849 closes
//   it, so the text object is whole in its layer before the table is copied.
// - HostCall716 reads from the lists again which layer holds each object (the table may have been
//   reordered, grown or cut) and loads the current layer's word count again. The host has no
//   layer menus; the layers palette is answered by HostFindPaletteWindow (0 while there is none).
// - The host's undo step names its layer by place. HostCall849 notes which list each place held,
//   and HostCall716 moves the step to the place its layer's list has in the new table; a step
//   whose layer is gone is forgotten.
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "host/document.h"
#include "host_steps.h"
#include "text_model.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

// The object list of each layer when HostCall849 last ran (empty: no table is being rewritten).
std::vector<uint32_t> g_listsBefore;

std::vector<uint32_t> LayerLists(S& s) {
  std::vector<uint32_t> out;
  for (int i = 0; i < LayerCount(s); ++i) {
    const uint8_t* entry = LayerEntryBytes(s, i);
    out.push_back(entry ? doc::Get<uint32_t>(entry, doc::kLayerObjectList) : 0);
  }
  return out;
}

// The host's step follows its layer to the place the new table gives it.
void MoveStepLayer(S& s) {
  std::vector<uint32_t> before;
  before.swap(g_listsBefore);
  S::HostStep& step = s.hostStep;
  if (before.empty() || step.kind == S::HostStep::kNone || step.running) return;
  if (step.layer < 0 || step.layer >= static_cast<int>(before.size())) return;
  const std::vector<uint32_t> now = LayerLists(s);
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i] == before[static_cast<size_t>(step.layer)]) {
      step.layer = static_cast<int>(i);
      return;
    }
  }
  ForgetHostStep(s);
}

}  // namespace

void BindLayers() {
  Bind<HostCall849>([](S& s) {
    if (s.document.empty()) return;
    text::CloseEdit(s);
    g_listsBefore = LayerLists(s);
  });
  Bind<HostCall716>([](S& s) {
    if (s.document.empty()) return;
    const int count = LayerCount(s);
    if (count <= 0) return;
    int current = CurrentLayer(s);
    if (current < 0 || current >= count) current = count - 1;
    // The record's word count belongs to the layer the table now names current.
    if (uint8_t* entry = LayerEntryBytes(s, current)) {
      doc::Put<int16_t>(s.Record(), doc::kCurrentLayer, static_cast<int16_t>(current));
      doc::Put<int16_t>(s.Record(), doc::kLayerWords, doc::Get<int16_t>(entry, doc::kLayerEntryCount));
    }
    SyncLayerMembership(s);
    MoveStepLayer(s);
  });
#if DX_HAVE_USER
  Bind<HostDrawBitmapStretch>([](S& s, HostWinHandle dc, const void* rect, HostWinHandle bitmap, uint32_t rop) {
    if (!rect) {
      s.Fail(HostDrawBitmapStretch.kNumber, "null rectangle");
      return;
    }
    BITMAP info{};
    if (!bitmap || !GetObject(static_cast<HBITMAP>(bitmap), sizeof info, &info)) return;
    const RECT* r = static_cast<const RECT*>(rect);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, static_cast<HBITMAP>(bitmap));
    StretchBlt(dc, r->left, r->top, r->right - r->left, r->bottom - r->top, mem, 0, 0, info.bmWidth, info.bmHeight, rop);
    SelectObject(mem, old);
    DeleteDC(mem);
  });
#endif
}

}  // namespace hostapp

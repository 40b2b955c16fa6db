// Linked text frames: the services the flow between frames works through, the tool a tool chooses
// for the next press (HostSelectTool), and TM_WRAP_LAYOUT sent after a linked frame is laid out.
// docs/text-model.md, "Linked frames", says what each one means here.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "bind.h"
#include "host/fourcc.h"
#include "host/values.h"
#include "pipeline.h"
#include "text_model.h"
#include "win/kernel.h"

namespace hostapp {
namespace {

using S = Host::State;

struct FlowState {
  S* s = nullptr;
  int chosenTool = -1;             // HostSelectTool's tool, -1 none
  std::set<int16_t> flowing;       // frames whose flow step is running
  int depth = 0;
};

FlowState& Flow(S& s) {
  static FlowState* f = new FlowState;  // outlives a host that ends at exit
  if (f->s != &s) {
    *f = FlowState{};
    f->s = &s;
  }
  return *f;
}

// A nested flow goes at most this deep (a chain of frames each pushing into the next).
constexpr int kFlowDepth = 64;

int16_t RecordObject(uint32_t handle) {
  if (!MemLive(handle) || MemSize(handle) < static_cast<int64_t>(sizeof(TextEditRecord))) return -1;
  TextEditRecord r;
  std::memcpy(&r, MemLock(handle), sizeof r);
  return r.object;
}

bool LiveRecord(S& s, HostHandle* edit, int service) {
  if (!edit) {
    s.Fail(service, "null record variable");
    return false;
  }
  return MemLive(text::HandleAt(edit)) && MemSize(text::HandleAt(edit)) >= static_cast<int64_t>(sizeof(TextEditRecord));
}

// The record stored into its object, laid out, and, for a linked frame, TM_WRAP_LAYOUT.
void StoreAndFlow(S& s, HostHandle* edit, int32_t limit, uint8_t* redraw, int16_t flags) {
  if (text::IsScratchRecord(s, text::HandleAt(edit))) {
    if (!text::ChangeRecord(s, edit, [](text::Content&, text::EditState&) {}, true)) return;
  } else if (!text::StoreOpenQuietly(s)) {
    return;
  }
  text::SendFlow(s, edit, limit, redraw, flags);
}

// The object's area of the drawing window painted again.
void InvalidateDocRect(S& s, const LongRect& b) {
#if DX_HAVE_USER
  Pipeline* p = ThePipeline();
  bool ok = false;
  HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
  if (!p || !window) return;
  POINT a = DocToWindow(p->view, LongPt{b.top, b.left});
  POINT c = DocToWindow(p->view, LongPt{b.bottom, b.right});
  RECT r;
  r.left = static_cast<decltype(r.left)>(std::min(a.x, c.x) - 1);
  r.top = static_cast<decltype(r.top)>(std::min(a.y, c.y) - 1);
  r.right = static_cast<decltype(r.right)>(std::max(a.x, c.x) + 2);
  r.bottom = static_cast<decltype(r.bottom)>(std::max(a.y, c.y) + 2);
  InvalidateRect(window, &r, TRUE);
#endif
}

// The record laid out again as it now holds its text.
void Relay(S& s, HostHandle* edit) {
  if (text::IsScratchRecord(s, text::HandleAt(edit))) {
    text::ChangeRecord(s, edit, [](text::Content&, text::EditState&) {}, false);
  } else if (text::EditedObject(s) >= 0) {
    text::StoreOpenQuietly(s);
  }
}

}  // namespace

int ChosenTool(S& s) { return Flow(s).chosenTool; }
void ForgetChosenTool(S& s) { Flow(s).chosenTool = -1; }

void NotifyFrameResized(S& s, int16_t object, int16_t kind) {
  const int tool = s.self->FindTool(kTextUtilitiesSignature);
  if (tool >= 0) SendToTool(s, tool, TM_NOTIFY_154, static_cast<uint16_t>(object), kind);
}

void NotifyFramesLeaving(S& s, const std::vector<int16_t>& objects) {
  const int tool = s.self->FindTool(kTextUtilitiesSignature);
  if (tool < 0) return;
  // A delete done again after its undo: the frames take back the states the undo exchanged.
  const Host::State::HostStep& step = s.hostStep;
  if (step.running && step.kind == Host::State::HostStep::kDelete && !step.chainSnapshots.empty()) {
    RestoreChains(s, step.chainSnapshots);
    return;
  }
  for (int16_t n : objects) {
    TextWrapRecord link;
    if (text::ObjectLink(s, n, &link)) SendToTool(s, tool, TM_NOTIFY_150, static_cast<uint16_t>(n), 0);
  }
}

void NotifyFramesCopied(S& s, const std::vector<int16_t>& copies) {
  const int tool = s.self->FindTool(kTextUtilitiesSignature);
  if (tool < 0) return;
  for (int16_t n : copies) {
    TextWrapRecord link;
    if (!text::ObjectLink(s, n, &link)) continue;
    WriteValue(s, HV_226, 0);
    SendToTool(s, tool, TM_NOTIFY_152, static_cast<uint16_t>(n), 0);
  }
}

void NotifyOperationDone(S& s) {
  const int tool = s.self->FindTool(kTextUtilitiesSignature);
  if (tool >= 0) SendToTool(s, tool, TM_OPERATION_DONE, 0, 0);
}

bool OfferLinkHandle(S& s, int16_t object, const LongPt& at) {
  TextWrapRecord link;
  if (!text::ObjectLink(s, object, &link)) return false;
  const int tool = s.self->FindTool(kTextUtilitiesSignature);
  Pipeline* p = ThePipeline();
  if (tool < 0 || !p) return false;
  // msgData: the point in the drawing window, x in the low word and y in the high word.
  const POINT w = DocToWindow(p->view, at);
  const uint32_t point = static_cast<uint16_t>(w.x) | (static_cast<uint32_t>(static_cast<uint16_t>(w.y)) << 16);
  return SendToTool(s, tool, TM_NOTIFY_153, static_cast<uint16_t>(object), static_cast<intptr_t>(point)) == 1;
}

namespace text {

void SendFlow(S& s, uint32_t* edit, int32_t lineLimit, uint8_t* redraw, int16_t flags) {
  FlowState& f = Flow(s);
  const int16_t object = RecordObject(text::HandleAt(edit));
  Content c;
  bool ok = false;
  if (ReadValue(s, HV_TEXT_EDIT_QUIET, &ok) == 1) return;  // a quiet change: no flow
  if (object < 0 || f.depth >= kFlowDepth || f.flowing.count(object) || !ReadObject(s, object, &c) || !LinkOf(c, nullptr)) {
    return;
  }
  const int tool = s.self->FindTool(kTextUtilitiesSignature);
  if (tool < 0) return;
  TextEditRecord r;
  std::memcpy(&r, MemLock(text::HandleAt(edit)), sizeof r);
  if (!(r.flags & TER_HAS_EXTENSION) || !MemLive(r.extension)) return;
  uint8_t scratch[64];
  std::memset(scratch, 0, sizeof scratch);
  const int16_t none = -1;
  std::memcpy(scratch + 60, &none, sizeof none);
  FlowLayoutRequest req{edit, lineLimit, redraw ? redraw : scratch, flags};
  ++f.depth;
  f.flowing.insert(object);
  SendToTool(s, tool, TM_WRAP_LAYOUT, reinterpret_cast<intptr_t>(&req), static_cast<intptr_t>(r.extension));
  FlowState& after = Flow(s);
  after.flowing.erase(object);
  --after.depth;
  // What the flow left in the record is the frame's text.
  if (IsScratchRecord(s, text::HandleAt(edit))) {
    ChangeRecord(s, edit, [](Content&, EditState&) {}, true);
  } else if (EditedObject(s) >= 0) {
    StoreOpenQuietly(s);
  }
  InvalidateDocRect(s, GetBounds(s, object));
}

}  // namespace text

void BindTextFlow() {
  Bind<HostSelectTool>([](S& s, int16_t tool, uint32_t signature) {
    FlowState& f = Flow(s);
    if (tool == 1) {
      f.chosenTool = -1;
      return;
    }
    f.chosenTool = signature ? s.self->FindTool(signature) : -1;
  });
  Bind<HostCall751>([](S& s, HostHandle* edit, int16_t object) -> int16_t {
    if (!edit) {
      s.Fail(HostCall751.kNumber, "null record variable");
      return -1;
    }
    return text::FillRecord(s, edit, object) ? 0 : -1;
  });
  Bind<HostCall752>([](S& s, HostHandle* edit) {
    if (!LiveRecord(s, edit, HostCall752.kNumber)) return;
    StoreAndFlow(s, edit, kFlowToEnd, nullptr, FLOW_PUSH | FLOW_PULL);
  });
  Bind<HostCall753>([](S& s, const char* chars, int32_t length, HostHandle* edit) {
    if (length <= 0 || !LiveRecord(s, edit, HostCall753.kNumber)) return;
    if (!chars) {
      s.Fail(HostCall753.kNumber, "null characters");
      return;
    }
    text::ReplaceInRecord(s, edit, std::string(chars, static_cast<size_t>(length)));
  });
  // The lines counted again for the record's new length. What its handles hold past that length
  // (characters, runs, styles) stays as it is: a flow cuts the length first and then takes what it
  // moves from behind it.
  Bind<HostCall763>([](S& s, HostHandle* edit) {
    if (!LiveRecord(s, edit, HostCall763.kNumber)) return;
    auto bytes = [](HostHandle h) {
      std::vector<uint8_t> out;
      if (MemLive(h)) {
        const auto* p = static_cast<const uint8_t*>(MemLock(h));
        out.assign(p, p + MemSize(h));
      }
      return out;
    };
    TextEditRecord r;
    std::memcpy(&r, MemLock(text::HandleAt(edit)), sizeof r);
    const std::vector<uint8_t> chars = bytes(r.text), runs = bytes(r.styleRuns), styles = bytes(r.styleTable);
    const int32_t selStart = r.selStart, selEnd = r.selEnd;
    Relay(s, edit);
    if (!MemLive(text::HandleAt(edit))) return;
    std::memcpy(&r, MemLock(text::HandleAt(edit)), sizeof r);
    // The record is packed: its handles are taken out, worked on and put back by value.
    auto put = [](HostHandle h, const std::vector<uint8_t>& b) {
      if (!MemLive(h) || (MemSize(h) != static_cast<int64_t>(b.size()) && !MemResizeHost(&h, static_cast<int64_t>(b.size())))) return h;
      if (!b.empty()) std::memcpy(MemLock(h), b.data(), b.size());
      return h;
    };
    r.text = put(r.text, chars);
    r.styleRuns = put(r.styleRuns, runs);
    r.styleTable = put(r.styleTable, styles);
    r.selStart = selStart;
    r.selEnd = selEnd;
    std::memcpy(MemLock(text::HandleAt(edit)), &r, sizeof r);
  });
  Bind<HostCall765>([](S& s, HostHandle* edit, int32_t from) {
    if (LiveRecord(s, edit, HostCall765.kNumber)) Relay(s, edit);
  });
  Bind<HostCall776>([](S& s, HostHandle* edit) {
    if (LiveRecord(s, edit, HostCall776.kNumber)) Relay(s, edit);
  });
  Bind<HostCall764>([](S& s, HostHandle* edit) {
    if (!LiveRecord(s, edit, HostCall764.kNumber)) return;
    const int16_t object = RecordObject(text::HandleAt(edit));
    if (FindObject(s, object)) InvalidateDocRect(s, GetBounds(s, object));
  });
  Bind<HostCall769>([](S& s, const FlowLayoutRequest* request, int16_t flags) {
    if (!request || !request->edit) {
      s.Fail(HostCall769.kNumber, "null request");
      return;
    }
    if (!MemLive(text::HandleAt(request->edit))) return;
    // As the services that store the open text: HostMemError -108 when memory ran short while
    // the frame was stored, laid out and its flow ran, so the caller knows the chain may not
    // have been filled whole.
    const CommandWatch before = WatchFailures(s);
    StoreAndFlow(s, request->edit, request->lineLimit, request->redraw, flags);
    s.memError = FailedSince(s, before) ? mem::kMemFullErr : 0;
  });
  Bind<HostCall770>([](S& s, HostHandle* edit) -> int16_t { return 0; });
  Bind<HostCall771>([](S& s, HostHandle* edit) -> int16_t {
    if (!LiveRecord(s, edit, HostCall771.kNumber)) return 0;
    TextEditRecord r;
    std::memcpy(&r, MemLock(text::HandleAt(edit)), sizeof r);
    return static_cast<int16_t>(std::max<int>(0, r.lineCount - 1));
  });
  Bind<HostCall775>([](S& s, HostHandle* edit, const void* style) -> int16_t {
    if (!style || !LiveRecord(s, edit, HostCall775.kNumber)) return -1;
    TextEditRecord r;
    std::memcpy(&r, MemLock(text::HandleAt(edit)), sizeof r);
    if (!MemLive(r.styleTable)) return -1;
    const auto* table = static_cast<const uint8_t*>(MemLock(r.styleTable));
    const int64_t count = MemSize(r.styleTable) / kTextStyleSize;
    for (int64_t i = 0; i < count && i < INT16_MAX; ++i) {
      if (std::memcmp(table + i * kTextStyleSize + 2, static_cast<const uint8_t*>(style) + 2, kTextStyleSize - 2) == 0) {
        return static_cast<int16_t>(i);
      }
    }
    return -1;
  });
  Bind<HostCall787>([](S& s, HostHandle* edit, void** runs, void** chars) -> int32_t {
    if (!LiveRecord(s, edit, HostCall787.kNumber)) return 0;
    TextEditRecord r;
    std::memcpy(&r, MemLock(text::HandleAt(edit)), sizeof r);
    if (runs) *runs = MemLive(r.styleRuns) ? MemLock(r.styleRuns) : nullptr;
    if (chars) *chars = MemLive(r.text) ? MemLock(r.text) : nullptr;
    return r.textLength;
  });
  Bind<HostCall786>([](S&, HostHandle*, void**, int32_t) {});
  Bind<HostCall592>([](S&, HostHandle*) {});
}

}  // namespace hostapp

// The gradient fill tool: fills objects with colour gradients kept in fill objects (kind 52,
// owned by 'ObFl', a GradientRecord as data, naming the filled object at +74). The shared fill
// messages come through fills::HandleFillMessage; the gradient's own through Other.
#include <cstring>

#include "fill_tool.h"
#include "gradient_apply.h"
#include "gradient_draw.h"
#include "gradient_manager.h"
#include "gradient_objects.h"
#include "gradient_palette.h"
#include "gradient_record.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  rampfill::SetModuleInstance(instance);
  return 1;
}

namespace {

using namespace rampfill;

class RampFill : public fills::FillTool {
 public:
  uint32_t Signature() const override { return kSignature; }
  fills::FillReference Reference() const override { return fills::FillReference::kLinkedObject; }
  fills::DrawGate Gate() const override { return fills::DrawGate::kHostValue1; }
  bool Fillable(int16_t object) override { return GradientFillable(object); }

  // TM_CONVERT draws through HostCall940, which sends this tool TM_DRAW_FILL: that drawing is
  // the conversion's, so it clips to the outline without the trial pass.
  void DrawFill(const fills::FillContext&, const ObjectRequest& request) override {
    DrawFillObject(request.object, converting_);
  }

  // A new object receives the pending gradient, alone: it becomes the selection for the time.
  void ApplyFill(const fills::FillContext&, int16_t object) override {
    const GradientRecord pending = KeptState().pending;
    if (pending.method == kNone) return;
    HostDeselectAll();
    HostSelectObject(object);
    HostIsMouseDown();
    ApplyToSelection(&pending, 0);
    HostCopyObjectAttributes(1, object);
  }

  void Attached(const fills::FillContext&, int16_t fill, int16_t filled) override { Refit(fill, filled); }
  void Duplicated(const fills::FillContext&, int16_t fill, int16_t filled) override { Refit(fill, filled); }

  int16_t Convert(const fills::FillContext&, int16_t fill) override {
    const Settings kept = Current();
    converting_ = true;
    int16_t made = HostCall940(fill);
    converting_ = false;
    Current() = kept;
    return made;
  }

  int32_t Other(const fills::FillContext&, int32_t msg, ToolParams* pb) override {
    switch (msg) {
      case TM_INIT: {
        char label[64] = {};
        if (LoadString(ModuleInstance(), 60, label, 31) > 0) SetPickLabel(label);
        InstallPalette();
        return 0;
      }
      case TM_QUIT:
        ReleaseSwatches();
        ForgetGradientUndo();
        return 0;
      case TM_RELEASE_CACHES:
      case TM_RELEASE_ALL: ReleaseSwatches(); return 0;
      case TM_OPEN_MANAGER: OpenManager(); return 0;
      case TM_UNDO: UndoGradients(); return 0;
      case TM_FORGET_UNDO: ForgetGradientUndo(); return 0;
      case TM_ATTRIBUTE_POPUP: AttributePopupValue(msgArgLo(pb), msgArgHi(pb)); return 0;
      case TM_SWAP_BYTES: {
        int16_t fill = msgArgLo(pb);
        const ObjectHeader* h = HostGetObjectHeader(fill);
        auto* data = static_cast<uint8_t*>(HostGetObjectData(fill));
        if (h && data && h->kindLong >= static_cast<int32_t>(sizeof(GradientRecord))) {
          SwapRecord(reinterpret_cast<GradientRecord*>(data));
        }
        return 0;
      }
      default: return 0;
    }
  }

  static bool converting_;
};

bool RampFill::converting_ = false;

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  RampFill tool;
  fills::HandleFillMessage(tool, msg, pb, result);
}

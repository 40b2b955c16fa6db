// The gradient fill tool: fills objects with colour gradients kept in fill objects (kind 52,
// owned by 'ObFl', a GradientRecord as data, naming the filled object at +74). The shared fill
// messages come through fills::HandleFillMessage.
#include <cstring>

#include "fill_tool.h"
#include "gradient_draw.h"
#include "gradient_record.h"
#include "host/services.h"
#include "windows.h"

namespace {

using namespace rampfill;

class RampFill : public fills::FillTool {
 public:
  uint32_t Signature() const override { return kSignature; }
  fills::FillReference Reference() const override { return fills::FillReference::kLinkedObject; }
  fills::DrawGate Gate() const override { return fills::DrawGate::kHostValue1; }

  // TM_CONVERT draws through HostCall940, which sends this tool TM_DRAW_FILL: that drawing is
  // the conversion's, so it clips to the outline without the trial pass.
  void DrawFill(const fills::FillContext&, const ObjectRequest& request) override {
    DrawFillObject(request.object, converting_);
  }
  void ApplyFill(const fills::FillContext&, int16_t) override {}

  int16_t Convert(const fills::FillContext&, int16_t fill) override {
    const Settings kept = Current();
    converting_ = true;
    int16_t made = HostCall940(fill);
    converting_ = false;
    Current() = kept;
    return made;
  }

  int32_t Other(const fills::FillContext&, int32_t msg, ToolParams* pb) override {
    if (msg == TM_SWAP_BYTES) {
      int16_t fill = msgArgLo(pb);
      const ObjectHeader* h = HostGetObjectHeader(fill);
      auto* data = static_cast<uint8_t*>(HostGetObjectData(fill));
      if (h && data && h->kindLong >= static_cast<int32_t>(sizeof(GradientRecord))) {
        SwapRecord(reinterpret_cast<GradientRecord*>(data));
      }
    }
    return 0;
  }

  static bool converting_;
};

bool RampFill::converting_ = false;

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  RampFill tool;
  fills::HandleFillMessage(tool, msg, pb, result);
}

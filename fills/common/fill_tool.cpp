/*
 * Takes one message for a fill tool and turns it into a virtual call on the tool object, once the
 * arguments are checked and the object headers resolved. The dispatcher from the parameter block
 * goes in first, because the context fetch after it already calls the host. On attaching and
 * duplicating, the fill's reference is written before the tool's own hook runs, so the hook sees a
 * fill that already names its filled object.
 */
#include "fill_tool.h"

#include "host/document.h"
#include "host/services.h"
#include "host/values.h"

namespace fills {
namespace {

constexpr size_t kDocumentFillsOff = 2844;

FillContext FetchContext() {
  FillContext c;
  HostGetSetValue(HV_DOCUMENT, &c.document, kValueGet);
  HostGetSetValue(HV_DRAW_PROCS, &c.drawProcs, kValueGet);
  HostGetSetValue(HV_PORT, &c.port, kValueGet);
  return c;
}

}  // namespace

bool FillDrawingSuppressed(DrawGate gate, const FillContext& context) {
  if (gate == DrawGate::kHostValue1) return HostGetValueShort(HV_1) != 0;
  // A missing document counts as not suppressed.
  return context.document && DocGet<int16_t>(context.document, kDocumentFillsOff) != 0;
}

void HandleFillMessage(FillTool& tool, int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  FillContext context = FetchContext();
  switch (msg) {
    case TM_DRAW_FILL: {
      const auto* request = MsgArgAs<const ObjectRequest>(pb);
      if (!request || !HostGetObjectHeader(request->object)) return;
      if (FillDrawingSuppressed(tool.Gate(), context)) return;
      tool.DrawFill(context, *request);
      return;
    }
    case TM_ATTACH_FILL: {
      const auto* record = MsgArgAs<const AttachFillRecord>(pb);
      if (!record) return;
      ObjectHeader* fill = HostGetObjectHeader(record->fillObject);
      if (!fill) return;
      SetFillReference(fill, tool.Reference(), record->filledObject);
      tool.Attached(context, record->fillObject, record->filledObject);
      return;
    }
    case TM_DUPLICATED: {
      // The low word is the copied fill, the high word the copied object it now belongs to.
      int16_t fill = msgArgLo(pb), filled = msgArgHi(pb);
      ObjectHeader* h = HostGetObjectHeader(fill);
      if (!h) return;
      SetFillReference(h, tool.Reference(), filled);
      // A copy that can no longer be filled (hidden, say) loses the copied fill.
      if (!tool.Fillable(filled)) {
        RemoveFillObject(filled, fill, tool.Signature());
        return;
      }
      tool.Duplicated(context, fill, filled);
      return;
    }
    case TM_APPLY_FILL: {
      int16_t object = msgArgLo(pb);
      if (tool.Fillable(object)) tool.ApplyFill(context, object);
      return;
    }
    case TM_CONVERT: {
      auto* record = MsgArgAs<ConvertFillRecord>(pb);
      if (!record) return;
      // The signature test comes first, so Convert never sees an object that is not this tool's
      // fill; such an object gets -1.
      record->result = IsFillObjectOf(record->fillObject, tool.Signature()) ? tool.Convert(context, record->fillObject) : -1;
      return;
    }
    default:
      *result = tool.Other(context, msg, pb);
      return;
  }
}

}  // namespace fills

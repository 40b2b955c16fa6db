// The messages every fill tool answers, handled once: a fill tool describes itself (signature,
// where its fill objects name their filled object, what suppresses fill drawing) and supplies
// the parts that are its own (drawing a fill, applying its fill, what a copied fill must redo,
// conversion). HandleFillMessage is the tool entry's body.
#pragma once

#include <cstdint>

#include "fill_objects.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/tool.h"

namespace fills {

// What suppresses the fill pass (TM_DRAW_FILL draws nothing while it holds).
enum class DrawGate {
  kDocumentWord2844,  // the hatch tool: DocumentRecord word +2844 nonzero
  kHostValue1,        // the gradient tool: host value 1 nonzero
};

// What every fill tool message may use: fetched afresh on every call.
struct FillContext {
  uint8_t* document = nullptr;  // HV_DOCUMENT
  HostProc* drawProcs = nullptr;  // HV_DRAW_PROCS
  PortRecord* port = nullptr;     // HV_PORT
};

// TM_ATTACH_FILL's record.
#pragma pack(push, 1)
struct AttachFillRecord {
  int32_t unused;       // 0: not read
  int16_t filledObject; // 4
  int16_t fillObject;   // 6
};
static_assert(sizeof(AttachFillRecord) == 8);
// TM_CONVERT's record.
struct ConvertFillRecord {
  int16_t fillObject;  // 0
  int16_t result;      // 2: out: the object made, or -1
};
static_assert(sizeof(ConvertFillRecord) == 4);
#pragma pack(pop)

class FillTool {
 public:
  virtual ~FillTool() = default;
  virtual uint32_t Signature() const = 0;
  virtual FillReference Reference() const = 0;
  virtual DrawGate Gate() const = 0;
  // The test before attaching, refitting after a copy and applying: the shared rule (IsFillable)
  // unless the tool has its own.
  virtual bool Fillable(int16_t object) { return IsFillable(object); }

  // TM_DRAW_FILL for one of the tool's fill objects (request.object), drawing not suppressed.
  virtual void DrawFill(const FillContext& context, const ObjectRequest& request) = 0;
  // TM_APPLY_FILL for an object that may be filled.
  virtual void ApplyFill(const FillContext& context, int16_t object) = 0;
  // After TM_ATTACH_FILL wrote the reference (the gradient tool attaches its record here).
  virtual void Attached(const FillContext& context, int16_t fill, int16_t filled) {}
  // After TM_DUPLICATED wrote the reference and the copy may still be filled: bring the fill up
  // to date with its new filled object.
  virtual void Duplicated(const FillContext& context, int16_t fill, int16_t filled) {}
  // TM_CONVERT: the object made from the fill, or -1 when none could be made.
  virtual int16_t Convert(const FillContext& context, int16_t fill) { return -1; }
  // Every other message; the answer goes to *result.
  virtual int32_t Other(const FillContext& context, int32_t msg, ToolParams* pb) { return 0; }
};

// The tool entry: clears *result, points the host stubs at the dispatcher, fetches the context
// and handles the fill messages; the rest goes to tool.Other.
void HandleFillMessage(FillTool& tool, int32_t msg, ToolParams* pb, int32_t* result);

// Fill drawing is suppressed by the tool's gate.
bool FillDrawingSuppressed(DrawGate gate, const FillContext& context);

}  // namespace fills

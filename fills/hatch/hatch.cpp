// The hatch tool: fills objects with families of parallel lines, one fill object per hatch
// line, kept in the settings store as flat hatches. The shared fill messages come through
// fills::HandleFillMessage; the hatch's own messages through Other.
#include <cstring>

#include "fill_tool.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

using namespace hatch;

#pragma pack(push, 1)
// TM_FLATTEN's and TM_UNFLATTEN's record.
struct FlattenRecord {
  int16_t object;  // 0
  uint32_t flat;   // 2: out for TM_FLATTEN, in for TM_UNFLATTEN
};
static_assert(sizeof(FlattenRecord) == 6);
#pragma pack(pop)

// The 78-byte head of a fill record: geometry, dash count, dash lengths, checksum and count.
const uint8_t kSwapTemplate[25] = {
    2, 4, 0, 0, 0,  //
    9, 1, 0, 0, 0,  //
    2, 14, 0, 0, 0, //
    9, 2, 0, 0, 0,  //
    0x7F, 1, 0, 0, 0,
};

// The first hatch in the members of `list`: groups are searched first, flagged members skipped.
// 0 when none; the caller frees the hatch.
HostHandle FindHatch(int16_t list, int depth) {
  if (depth > 64) return 0;
  int16_t count = HostGetListItem(list, kListCount);
  for (int16_t i = 0; i < count; ++i) {
    int16_t member = HostGetListItem(list, i);
    if (member < 1 || HostTestObjectFlag(member) != 0) continue;
    const ObjectHeader* h = HostGetObjectHeader(member);
    if (!h) continue;
    if (h->kind == OBJ_GROUP) {
      if (HostHandle found = FindHatch(member, depth + 1)) return found;
      continue;
    }
    if (!fills::IsFillable(member) || fills::FillObjectsOf(member, kSignature).empty()) continue;
    HostHandle hatch = CollectHatch(member);
    if (hatch && !LinesOf(hatch).empty()) return hatch;
    FreeHatch(hatch);
  }
  return 0;
}

// The dash laid along the family's direction.
DashLaying LayDash(const HatchGeometry& g, const DashRecord& dash) {
  DashLaying out;
  Fixed theta = HostFixedAtan2(g.vSpacing, -g.hSpacing);
  int32_t sn = HostFractSine(theta), cs = HostFractCosine(theta);
  int64_t ph = 0, pv = 0;
  for (int i = 0; i < DashCount(dash); ++i) {
    Fixed l = dash.lengths[i];
    Fixed dh, dv;
    if (sn == 0) {
      dh = l;
      dv = 0;
    } else if (cs == 0) {
      dh = 0;
      dv = l;
    } else {
      dh = HostFractMultiply(l, sn);
      dv = HostFractMultiply(l, cs);
    }
    ph += dh;
    pv += dv;
  }
  auto sat = [](int64_t v) { return static_cast<Fixed>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  out.ph = sat(ph);
  out.pv = sat(pv);
  if (out.ph != 0 && out.pv != 0) out.r = HostFixedDivide(out.pv, out.ph);
  return out;
}

Fixed PhaseOf(const DashLaying& laying, Fixed h, Fixed v) {
  LongPt p = ReducedPosition(laying, h, v);
  Fixed hp = p.h, vp = p.v, phase = 0;
  if (hp != 0 && vp != 0) {
    phase = HostFractDivide(vp, HostFractSine(HostFixedAtan2(vp, -hp)));
  } else if (hp != 0) {
    phase = hp;
  } else if (vp != 0) {
    phase = vp;
  }
  return phase < 0 ? -phase : phase;
}

class HatchTool : public fills::FillTool {
 public:
  uint32_t Signature() const override { return kSignature; }
  fills::FillReference Reference() const override { return fills::FillReference::kFilledObject; }
  fills::DrawGate Gate() const override { return fills::DrawGate::kDocumentWord2844; }

  void DrawFill(const fills::FillContext& c, const ObjectRequest& request) override {
    const ObjectHeader* h = HostGetObjectHeader(request.object);
    if (!h || !c.drawProcs) return;
    int32_t filled = fills::GetFillReference(h, Reference());
    const ObjectHeader* fh = filled >= 1 && filled <= 32767 ? HostGetObjectHeader(static_cast<int16_t>(filled)) : nullptr;
    if (HostGetValueShort(HV_286) != 0 && !(fh && (fh->flags & OBJ_FLAG_COMPOUND))) return;
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(request.object));
    if (!data || h->kindLong < static_cast<int32_t>(kFillHeadSize)) return;
    HatchFillHead head;
    std::memcpy(&head, data, sizeof head);
    head.dash.count = static_cast<int16_t>(DashCount(head.dash));
    DrawProc<DP_SET_DASH>(c.drawProcs)(&head.dash);
    DashLaying laying = LayDash(head.geometry, head.dash);
    int n = SegmentsHeld(data, static_cast<size_t>(h->kindLong));
    for (int i = 0; i < n; ++i) {
      HatchSegment s;
      std::memcpy(&s, data + kFillHeadSize + sizeof s * i, sizeof s);
      if (head.dash.count != 0) {
        if (s.v1 > s.v2 || (s.v1 == s.v2 && s.h1 > s.h2)) {
          std::swap(s.h1, s.h2);
          std::swap(s.v1, s.v2);
        }
        DrawProc<DP_SET_DASH_PHASE>(c.drawProcs)(PhaseOf(laying, s.h1, s.v1));
      }
      LongPt from{s.v1, s.h1}, to{s.v2, s.h2};
      DrawProc<DP_LINE>(c.drawProcs)(&from, &to);
    }
  }

  void ApplyFill(const fills::FillContext&, int16_t object) override {
    HostHandle hatch = 0;
    EnsureLists(&hatch, nullptr, nullptr);
    if (!hatch) return;
    ApplyHatch(object, hatch);
    FreeHatch(hatch);
  }

  int32_t Other(const fills::FillContext&, int32_t msg, ToolParams* pb) override {
    switch (msg) {
      case TM_INIT: return Init(pb);
      case TM_QUIT: Quit(pb); return 0;
      case TM_FLATTEN: {
        auto* r = MsgArgAs<FlattenRecord>(pb);
        if (!r) return -1;
        HostHandle hatch = FindHatch(r->object, 0);
        if (!hatch) hatch = NewHatch();
        if (!hatch) {
          r->flat = 0;
          return -1;
        }
        HostHandle flat = Flatten(hatch);
        FreeHatch(hatch);
        r->flat = flat;
        return flat ? 0 : -1;
      }
      case TM_UNFLATTEN: {
        auto* r = MsgArgAs<FlattenRecord>(pb);
        if (!r) return -1;
        HostHandle hatch = Unflatten(r->flat);
        if (!hatch) return -1;
        if (fills::IsFillable(r->object)) ApplyHatch(r->object, hatch);
        FreeHatch(hatch);
        return 0;
      }
      case TM_SWAP_BYTES: SwapBytes(msgArgLo(pb)); return 0;
      default: return 0;  // the palette's messages (55, 68, 182) answer 0 until it exists
    }
  }

 private:
  static int32_t Init(ToolParams* pb) {
    if (pb->toolData) return 0;
    HostHandle data = HostAllocHandle(sizeof(HatchToolData), 2);
    if (!data || HostMemError() != 0) {
      if (data) HostFreeHandle(data);
      return -1;
    }
    HatchToolData d{};
    d.patternNumber = 1;
    std::memcpy(HostLockHandle(data), &d, sizeof d);
    pb->toolData = data;
    return 0;
  }

  static void Quit(ToolParams* pb) {
    if (HostHandle first = StoreGet(kLibraryList, 1)) {
      uint8_t name[256] = {};
      HostNamedListGetName(kSignature, kLibraryList, 1, name);
      MakeDefault(first, 1, name);
      FreeHatch(first);
    }
    if (pb->toolData) {
      HatchToolData d;
      std::memcpy(&d, HostLockHandle(pb->toolData), sizeof d);
      FreeHatch(d.current);
      FreeHatch(d.spare);
      HostFreeHandle(pb->toolData);
      pb->toolData = 0;
    }
  }

  // Only the segments the data block holds are swapped, whatever count the record claims (a
  // damaged count would otherwise write past the object's data).
  static void SwapBytes(int16_t fill) {
    const ObjectHeader* h = HostGetObjectHeader(fill);
    auto* data = static_cast<uint8_t*>(HostGetObjectData(fill));
    if (!h || !data || h->kindLong < static_cast<int32_t>(kFillHeadSize)) return;
    HostSwapRecord(data, kSwapTemplate);
    int n = SegmentsHeld(data, static_cast<size_t>(h->kindLong));
    // The count read after the swap is in this machine's order only on the way in; on the way
    // out it is the one before. Take the larger reading that the block holds.
    HatchFillHead head;
    std::memcpy(&head, data, sizeof head);
    uint16_t raw = static_cast<uint16_t>(head.count);
    int16_t other = static_cast<int16_t>(static_cast<uint16_t>((raw >> 8) | (raw << 8)));
    size_t room = (static_cast<size_t>(h->kindLong) - kFillHeadSize) / sizeof(HatchSegment);
    int m = other > 0 ? static_cast<int>(std::min<size_t>(static_cast<size_t>(other), room)) : 0;
    n = std::max(n, m);
    for (int i = 0; i < 4 * n; ++i) HostSwapLong(reinterpret_cast<uint32_t*>(data + kFillHeadSize + 4 * i));
  }
};

}  // namespace

DX_EXPORT void _ToolMain(int32_t msg, ToolParams* pb, int32_t* result) {
  HatchTool tool;
  fills::HandleFillMessage(tool, msg, pb, result);
}

// The hatch tool: fills objects with families of parallel lines, one fill object per hatch
// line, kept in the settings store as flat hatches. The shared fill messages come through
// fills::HandleFillMessage; the hatch's own messages through Other.
#include <cstring>

#include "fill_tool.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "hatch_manager.h"
#include "hatch_palette.h"
#include "hatch_undo.h"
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
// Without the one-byte packing, flat would normally move to offset 4 and the record grow to 8
// bytes, so both messages would read the wrong bytes.
static_assert(sizeof(FlattenRecord) == 6);
#pragma pack(pop)

// The first hatch in the members of `list`: groups are searched first, flagged members skipped.
// 0 when none; the caller frees the hatch.
HostHandle FindHatch(int16_t list, int depth) {
  // Bounds the recursion: groups nested more than 64 levels below the starting list count as
  // holding no hatch.
  if (depth > 64) return 0;
  int16_t count = HostGetListItem(list, kListCount);
  for (int16_t i = 0; i < count; ++i) {
    int16_t member = HostGetListItem(list, i);
    if (member < 1 || HostTestObjectFlag(member) != 0) continue;
    const ObjectHeader* h = HostGetObjectHeader(member);
    if (!h) continue;
    if (h->kind == OBJ_GROUP) {
      // A group without a hatch ends only its own branch; the search goes on with the next member.
      if (HostHandle found = FindHatch(member, depth + 1)) return found;
      continue;
    }
    if (!fills::IsFillable(member) || fills::FillObjectsOf(member, kSignature).empty()) continue;
    HostHandle hatch = CollectHatch(member);
    // A hatch without lines does not count as found, so a nonzero result has at least one line.
    // FreeHatch below is also reached with 0, when CollectHatch gave nothing.
    if (hatch && !LinesOf(hatch).empty()) return hatch;
    FreeHatch(hatch);
  }
  return 0;
}

}  // namespace

HostHandle hatch::FindHatchIn(int16_t list) { return FindHatch(list, 0); }

namespace {

class HatchTool : public fills::FillTool {
 public:
  uint32_t Signature() const override { return kSignature; }
  fills::FillReference Reference() const override { return fills::FillReference::kFilledObject; }
  fills::DrawGate Gate() const override { return fills::DrawGate::kDocumentWord2844; }

  void DrawFill(const fills::FillContext& c, const ObjectRequest& request) override {
    if (c.drawProcs) DrawHatchFill(c.drawProcs, request.object);
  }

  void ApplyFill(const fills::FillContext&, int16_t object) override {
    HostHandle hatch = 0;
    EnsureLists(&hatch, nullptr, nullptr);
    if (!hatch) return;
    // The handle is freed right after this call, so ApplyHatch must not keep it.
    ApplyHatch(object, hatch);
    FreeHatch(hatch);
  }

  void Duplicated(const fills::FillContext&, int16_t fill, int16_t filled) override {
    RegenerateAfterCopy(fill, filled);
  }

  int16_t Convert(const fills::FillContext&, int16_t fill) override { return ConvertHatchFill(fill); }

  // Failures answer -1. An unknown message answers 0, the same as success.
  int32_t Other(const fills::FillContext&, int32_t msg, ToolParams* pb) override {
    switch (msg) {
      case TM_INIT: return Init(pb);
      case TM_QUIT: Quit(pb); return 0;
      case TM_FLATTEN: {
        auto* r = MsgArgAs<FlattenRecord>(pb);
        if (!r) return -1;
        HostHandle hatch = FindHatch(r->object, 0);
        // With no hatch to be found, a new one is flattened instead, so the sender still gets a
        // record; only a failed allocation or Flatten answers -1, with flat set to 0.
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
        // An object that cannot be filled is left alone and the answer is still 0; only a record
        // that Unflatten turns down gives -1.
        if (fills::IsFillable(r->object)) ApplyHatch(r->object, hatch);
        FreeHatch(hatch);
        return 0;
      }
      case TM_SWAP_BYTES: SwapHatchFill(msgArgLo(pb)); return 0;
      case TM_RELEASE_CACHES:
      case TM_RELEASE_ALL: ReleasePaletteCaches(); return 0;
      case TM_UNDO: UndoSelection(); return 0;
      case TM_FORGET_UNDO: ForgetUndo(); return 0;
      case TM_ATTRIBUTE_POPUP: return AttributePopupValue(msgArgLo(pb), msgArgHi(pb));
      case TM_OPEN_MANAGER: return OpenManager(pb);
      default: return 0;
    }
  }

 private:
  static int32_t Init(ToolParams* pb) {
    // A repeated TM_INIT keeps the existing block and its hatches.
    if (pb->toolData) return 0;
    HostHandle data = HostAllocHandle(sizeof(HatchToolData), 2);
    if (!data || HostMemError() != 0) {
      if (data) HostFreeHandle(data);
      return -1;
    }
    HatchToolData d{};
    d.patternNumber = 1;
    // The block is filled from a value-initialized local, so no field keeps what the allocation
    // held. HatchToolData must stay trivially copyable for this and for the copy in Quit.
    std::memcpy(HostLockHandle(data), &d, sizeof d);
    // Set only once the block is filled: after a failed allocation it stays 0, and a later TM_INIT
    // tries again.
    pb->toolData = data;
    InstallPalette();
    return 0;
  }

  static void Quit(ToolParams* pb) {
    ForgetUndo();  // the saved hatches are the tool's; the block stays the document's
    ReleasePaletteCaches();
    if (HostHandle first = StoreGet(kLibraryList, 1)) {
      uint8_t name[256] = {};
      HostNamedListGetName(kSignature, kLibraryList, 1, name);
      MakeDefault(first, 1, name);
      FreeHatch(first);
    }
    if (pb->toolData) {
      // The handles are copied out and their hatches freed before the block that holds them goes.
      HatchToolData d;
      std::memcpy(&d, HostLockHandle(pb->toolData), sizeof d);
      FreeHatch(d.current);
      FreeHatch(d.spare);
      HostFreeHandle(pb->toolData);
      // Cleared so that a second TM_QUIT does not free the block again and a later TM_INIT makes a
      // new one.
      pb->toolData = 0;
    }
  }

};

}  // namespace

DX_EXPORT void _ToolMain(int32_t msg, ToolParams* pb, int32_t* result) {
  LimitNotice notice;
  // The tool is built anew for each message, so a member added to it would not last; lasting state
  // belongs in pb->toolData or the store.
  HatchTool tool;
  fills::HandleFillMessage(tool, msg, pb, result);
}

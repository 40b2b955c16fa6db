// Enveloped groups of an import: the group (kind 0x08040300) holds the envelope shape first and
// then the shapes it bends; when its level closes, the envelope tool ('Enve') rebuilds the group
// inside the shape, and the shape goes when the level around closes.
#include <algorithm>

#include "host/fourcc.h"
#include "host/object.h"
#include "host/tool.h"
#include "receiver.h"

namespace fltrhost {
namespace {

constexpr uint32_t kEnvelopeTool = FourCC("Enve");
constexpr int16_t kEnvelopeAnswer = 22;  // what a tool of this version answers
constexpr char kNoEnvelopeTool[] =
    "Missing or invalid version of envelope tool. Enveloped objects cannot be converted.";

// Set once the envelope tool failed to answer: while the module is loaded, enveloped groups stay
// plain groups and the user is told once.
bool g_envelopeAlerted = false;

#pragma pack(push, 1)
struct RebuildRequest {
  int16_t shape;
  int16_t target;
  int16_t result;  // 22 on the way in; the tool writes the rebuilt object or -1
};
#pragma pack(pop)
static_assert(sizeof(RebuildRequest) == 6);

bool Exists(const TokenReceiver& r, int16_t object) { return object > 2 && (!r.build->exists || r.build->exists(object)); }

void Queue(TokenReceiver& r, uint32_t key, int16_t object) {
  if (r.disposals.empty() || r.disposals.back().key != key) r.disposals.push_back({key, {}});
  r.disposals.back().objects.push_back(object);
}

// The group's first member is the envelope shape: sent with the group to the envelope tool, and
// queued to go when the level around closes. A shape the tool did not take stays, so nothing of
// the drawing is lost when the tool is missing.
void Convert(TokenReceiver& r, int16_t shape, int16_t group, uint32_t key) {
  if (g_envelopeAlerted) return;
  HostCopyObjectAttributes(shape, group);
  RebuildRequest request{shape, group, kEnvelopeAnswer};
  const int16_t tool = HostFindTool(kEnvelopeTool);
  const int32_t answer =
      tool >= 0 ? HostSendToolMessage(tool, nullptr, TM_REBUILD_ENVELOPE, reinterpret_cast<intptr_t>(&request)) : 0;
  if (answer != kEnvelopeAnswer) {
    HostShowAlert(kNoEnvelopeTool);
    g_envelopeAlerted = true;
    return;
  }
  Queue(r, key, shape);
}

// A group left with one member after its shapes went is dissolved: the member is taken out of
// it (its parent word cleared, so disposing the group leaves it), the empty group goes, and the
// member takes the group's place: in the level around, or in the layer at the group's position.
// Answers what stands in the group's place afterwards: the member, or the group when it could
// not be dissolved.
int16_t Dissolve(TokenReceiver& r, int16_t g, uint32_t levelsOpen) {
  const int16_t m = HostGetListItem(g, 0);
  ObjectHeader* mh = m > 2 ? HostGetObjectHeader(m) : nullptr;
  if (!mh || mh->parent != g) return g;
  HostCopyObjectAttributes(m, g);
  const int16_t at = levelsOpen == 0 ? HostGetObjectPosition(g) : 0;
  mh->parent = 0;
  r.build->disposeObject(g);
  if (levelsOpen > 0) {
    r.build->addToBuildGroup(m);
  } else {
    HostLinkObjectAt(m, at);
  }
  return m;
}

// The whole import, once its outermost group closed: the host is told where it landed, and a
// drawing reaching past the origin is moved to start at 0 on that axis (only that one), so that
// nothing of it lies where the page cannot show it.
void Place(int16_t object) {
  HostUpdateObjectBounds(object);
  LongRect b{};
  HostGetObjectBounds(&b, object);
  if (b.right > b.left && b.bottom > b.top) HostPlaceImport(&b);
  // The distance back to 0, saturated: a bound at the very end of the range has no negation.
  auto back = [](Fixed v) { return v < 0 ? static_cast<Fixed>(std::min<int64_t>(-int64_t{v}, INT32_MAX)) : Fixed{0}; };
  if (b.left < 0 || b.top < 0) HostMoveObject(object, back(b.left), back(b.top));
}

}  // namespace

void ResetEnvelopeAlert() { g_envelopeAlerted = false; }

void NoteEnvelopeLevel(TokenReceiver& r) { r.envelopeLevels.push_back(static_cast<uint32_t>(r.levelDepths.size())); }

namespace {

// The disposals due, the single-member rule and the envelope; answers what stands for the level.
int16_t FinishLevel(TokenReceiver& r, int16_t g) {
  const auto n = static_cast<uint32_t>(r.levelDepths.size());  // the levels still open
  // What the levels inside this one queued goes now.
  while (!r.disposals.empty() && r.disposals.back().key == n + 1) {
    const std::vector<int16_t> objects = std::move(r.disposals.back().objects);
    r.disposals.pop_back();
    for (int16_t o : objects) {
      if (o != g && Exists(r, o)) r.build->disposeObject(o);
    }
    if (!Exists(r, g)) continue;
    HostUpdateObjectBounds(g);
    const ObjectHeader* h = HostGetObjectHeader(g);
    if (h && h->kind == OBJ_GROUP && HostGetListItem(g, kListCount) == 1) {
      return Dissolve(r, g, n);  // the group is gone: nothing of it is left to convert
    }
  }
  if (!r.envelopeLevels.empty() && r.envelopeLevels.back() == n + 1) {
    r.envelopeLevels.pop_back();
    const ObjectHeader* h = g > 2 ? HostGetObjectHeader(g) : nullptr;
    if (h && h->kind == OBJ_GROUP && HostGetListItem(g, kListCount) > 1) Convert(r, HostGetListItem(g, 0), g, n);
  }
  return g;
}

}  // namespace

void CompleteGroup(TokenReceiver& r, int16_t g) {
  const bool outermost = r.groupDepth == 1;
  g = FinishLevel(r, g);
  if (outermost && g > 1 && Exists(r, g)) Place(g);
}

void FinishEnvelopes(TokenReceiver& r) {
  // Whatever the import's outcome, the shapes it queued go with it.
  for (const PendingDisposal& e : r.disposals) {
    for (int16_t o : e.objects) {
      if (Exists(r, o)) r.build->disposeObject(o);
    }
  }
  r.disposals.clear();
  r.envelopeLevels.clear();
}

}  // namespace fltrhost

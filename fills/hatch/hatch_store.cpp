#include "hatch_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fill_objects.h"
#include "host/procs.h"
#include "host/values.h"
#include "hatch_geometry.h"
#include "windows.h"

namespace hatch {
namespace {

constexpr int16_t kMovable = 2;
// A hatch read from memory never has more lines than this (a damaged chain cannot loop).
constexpr size_t kMaxLines = 32767;

template <typename T>
T* Lock(HostHandle h) {
  return h ? static_cast<T*>(HostLockHandle(h)) : nullptr;
}

HostHandle Alloc(int32_t size) {
  HostHandle h = HostAllocHandle(size, kMovable);
  if (!h || HostMemError() != 0) {
    if (h) HostFreeHandle(h);
    return 0;
  }
  return h;
}

const uint8_t kNoHatch[] = "\x08No Hatch";
constexpr int16_t kNoHatchNumber = 1000;  // the number "No Hatch" is stored with in the library

}  // namespace

HostHandle NewHatch() {
  HostHandle h = Alloc(sizeof(HatchList));
  if (h) std::memset(Lock<uint8_t>(h), 0, sizeof(HatchList));
  return h;
}

void FreeHatch(HostHandle hatch) {
  if (!hatch) return;
  uint32_t line = Lock<HatchList>(hatch)->first;
  for (size_t i = 0; line && i < kMaxLines; ++i) {
    uint32_t next = Lock<HatchLine>(line)->next;
    HostFreeHandle(line);
    line = next;
  }
  HostFreeHandle(hatch);
}

bool AppendLine(HostHandle hatch, const HatchLine& line) {
  HostHandle block = Alloc(sizeof(HatchLine));
  if (!block) return false;
  HatchLine copy = line;
  SanitizeLine(&copy);
  std::memcpy(Lock<uint8_t>(block), &copy, sizeof copy);
  HatchList* head = Lock<HatchList>(hatch);
  if (!head->first) {
    head->first = block;
  } else {
    uint32_t at = head->first;
    for (size_t i = 0; i < kMaxLines; ++i) {
      uint32_t next = Lock<HatchLine>(at)->next;
      if (!next) break;
      at = next;
    }
    Lock<HatchLine>(at)->next = block;
  }
  head->current = block;
  return true;
}

std::vector<HatchLine> LinesOf(HostHandle hatch) {
  std::vector<HatchLine> out;
  if (!hatch) return out;
  uint32_t line = Lock<HatchList>(hatch)->first;
  while (line && out.size() < kMaxLines) {
    HatchLine l;
    std::memcpy(&l, Lock<uint8_t>(line), sizeof l);
    line = l.next;
    out.push_back(l);
  }
  return out;
}

HostHandle HatchOf(const std::vector<HatchLine>& lines) {
  HostHandle hatch = NewHatch();
  if (!hatch) return 0;
  for (const HatchLine& l : lines) {
    if (!AppendLine(hatch, l)) break;  // the list ends with the lines that could be had
  }
  HatchList* head = Lock<HatchList>(hatch);
  head->current = head->first;
  return hatch;
}

HostHandle Flatten(HostHandle hatch) {
  std::vector<uint8_t> flat = WriteFlat(LinesOf(hatch));
  HostHandle h = Alloc(0);
  if (!h) return 0;
  if (!flat.empty()) {
    HostSetHandleSize(&h, static_cast<int32_t>(flat.size()));
    if (HostMemError() != 0) {
      HostFreeHandle(h);
      return 0;
    }
    std::memcpy(Lock<uint8_t>(h), flat.data(), flat.size());
  }
  return h;
}

HostHandle Unflatten(HostHandle flat) {
  std::vector<HatchLine> lines;
  if (flat) lines = ReadFlat(Lock<uint8_t>(flat), static_cast<size_t>(std::max<int32_t>(0, HostGetHandleSize(flat))));
  return HatchOf(lines);
}

// ---- the store

HostHandle StoreGet(uint32_t list, int16_t number) {
  HostHandle item = HostNamedListGet(kSignature, list, number);
  if (!item) return 0;
  HostHandle hatch = Unflatten(item);
  HostNamedListFree(item);
  return hatch;
}

HostHandle StoreGetByName(uint32_t list, const uint8_t* name) {
  HostHandle item = HostNamedListFind(kSignature, list, 0, name);
  if (!item) return 0;
  HostHandle hatch = Unflatten(item);
  HostNamedListFree(item);
  return hatch;
}

// The new block is made before anything stored is touched, and the host's put replaces an item
// of that name in its place: a put that runs out of memory leaves the stored item as it was.
int StorePut(HostHandle hatch, uint32_t list, int16_t number, const uint8_t* name) {
  HostHandle flat = Flatten(hatch);
  if (!flat) return -1;
  int16_t answer = HostNamedListPut(kSignature, list, flat, number, name);
  HostFreeHandle(flat);
  return answer == 0 ? 0 : -1;
}

int16_t StoreNumberOf(HostHandle hatch, uint32_t list) {
  HostHandle flat = Flatten(hatch);
  if (!flat) return 0;
  int32_t size = HostGetHandleSize(flat);
  int16_t found = 0;
  for (int16_t i = HostNamedListCount(kSignature, list); i >= 1 && !found; --i) {
    HostHandle item = HostNamedListGet(kSignature, list, i);
    if (!item) continue;
    if (HostGetHandleSize(item) == size &&
        (size == 0 || std::memcmp(Lock<uint8_t>(item), Lock<uint8_t>(flat), static_cast<size_t>(size)) == 0)) {
      found = i;
    }
    HostNamedListFree(item);
  }
  HostFreeHandle(flat);
  return found;
}

std::string StoreNameOf(uint32_t list, int16_t number) {
  if (number < 1 || number > HostNamedListCount(kSignature, list)) return "Untitled";
  uint8_t name[256] = {};
  HostNamedListGetName(kSignature, list, number, name);
  return std::string(reinterpret_cast<const char*>(name + 1), std::min<size_t>(name[0], 50));
}

bool IsProtectedHatch(uint32_t list, const uint8_t* counted) {
  if (!counted) return false;
  if (std::memcmp(counted, kNoHatch, size_t{kNoHatch[0]} + 1) == 0) return true;
  return HostNamedListIndexOf(kSignature, list, counted) == kNoHatchNumber;
}

void MakeDefault(HostHandle hatch, int16_t number, const uint8_t* name) {
  uint8_t buffer[256] = {};
  if (!name || name[0] == 0) {
    if (number == 0) number = StoreNumberOf(hatch, kLibraryList);
    if (number >= 1) HostNamedListGetName(kSignature, kLibraryList, number, buffer);
    name = buffer;
  }
  HostNamedListClear(kSignature, kDefaultList);
  StorePut(hatch, kDefaultList, number == 0 ? -1 : number, name);
}

void EnsureLists(HostHandle* hatch, int16_t* number, uint8_t* name) {
  if (HostNamedListCount(kSignature, kDefaultList) == 0 || HostNamedListCount(kSignature, kLibraryList) == 0) {
    HostHandle empty = NewHatch();
    if (empty) {
      if (HostNamedListCount(kSignature, kDefaultList) == 0) StorePut(empty, kDefaultList, 1, kNoHatch);
      if (HostNamedListCount(kSignature, kLibraryList) == 0) StorePut(empty, kLibraryList, kNoHatchNumber, kNoHatch);
      FreeHatch(empty);
    }
  }
  if (hatch) *hatch = StoreGet(kDefaultList, 1);
  if (name) {
    name[0] = 0;
    HostNamedListGetName(kSignature, kDefaultList, 1, name);
    if (number) {
      int16_t n = HostNamedListIndexOf(kSignature, kDefaultList, name);
      *number = n == -1 ? 0 : n;
    }
  }
}

void BeginManager() {
  HostNamedListClear(kSignature, kWorkingList);
  if (HostNamedListCount(kSignature, kLibraryList) > 0) {
    HostNamedListCopy(kSignature, kLibraryList, kWorkingList);
    return;
  }
  if (HostHandle empty = NewHatch()) {
    StorePut(empty, kWorkingList, kNoHatchNumber, kNoHatch);
    FreeHatch(empty);
  }
}

void CommitManager() {
  if (HostNamedListCount(kSignature, kWorkingList) == 0) return;
  HostNamedListClear(kSignature, kLibraryList);
  HostNamedListCopy(kSignature, kWorkingList, kLibraryList);
  HostNamedListClear(kSignature, kWorkingList);
}

// ---- fill records

uint16_t ShapeChecksum(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return 0;
  uint16_t sum = static_cast<uint16_t>(h->kind >= 100 ? h->kind - 100 : h->kind);
  for (int i = 0; i < 4; ++i) sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(h->bounds[i]) + h->boundsFraction[i]);
  sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(h->param1) + static_cast<uint16_t>(h->param2) + h->flags);
  if (const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object)); data && h->kindLong > 0) {
    for (int32_t i = 0; i < h->kindLong / 2; ++i) {
      uint16_t w;
      std::memcpy(&w, data + 2 * i, 2);
      sum = static_cast<uint16_t>(sum + w);
    }
  }
  return sum;
}

namespace {

// The object's points as the host keeps them (a PointList), bounded by its data size.
std::vector<LongPt> PointsOf(const uint8_t* data, int32_t size) {
  std::vector<LongPt> out;
  if (!data || size < 8) return out;
  int32_t count;
  std::memcpy(&count, data + 4, 4);
  int32_t room = (size - 8) / 8;
  if (count < 0) count = 0;
  if (count > room) count = room;
  out.resize(static_cast<size_t>(count));
  std::memcpy(out.data(), data + 8, out.size() * sizeof(LongPt));
  return out;
}

// The shape generation cuts to; false when the object gives no record.
bool ShapeOf(int16_t object, Shape* shape, bool* unknown) {
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  HostGetObjectBounds(&shape->box, object);
  shape->param1 = h->param1;
  shape->param2 = h->param2;
  int kind = h->kind >= 100 ? h->kind - 100 : h->kind;
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object));
  int32_t size = data ? h->kindLong : 0;
  if ((kind == 8 || kind == 9) && (h->flags & OBJ_FLAG_SMOOTHED)) {
    if (HostIsPathClosed(object) != 0) return false;
    // The object's own points, smoothed by the host into a copy; the document's point block is
    // left alone.
    HostHandle copy = Alloc(size > 0 ? size : 0);
    if (!copy) return false;
    if (size > 0) std::memcpy(Lock<uint8_t>(copy), data, static_cast<size_t>(size));
    bool ok = HostSmoothPolyToCurve(&copy) != 0;
    if (ok) shape->points = PointsOf(Lock<uint8_t>(copy), HostGetHandleSize(copy));
    HostFreeHandle(copy);
    if (!ok) return false;
    shape->kind = ShapeKind::kCurve;
    return true;
  }
  switch (kind) {
    case 4: shape->kind = ShapeKind::kRect; return true;
    case 5: shape->kind = ShapeKind::kRoundRect; return true;
    case 6: shape->kind = ShapeKind::kOval; return true;
    case 7: shape->kind = ShapeKind::kWedge; return true;
    case 8:
    case 9: shape->kind = ShapeKind::kPolygon; shape->points = PointsOf(data, size); return true;
    case 10: shape->kind = ShapeKind::kCurve; shape->points = PointsOf(data, size); return true;
    case 52: {
      fills::Outline outline;
      if (!fills::ObjectOutline(object, &outline)) return false;
      shape->kind = outline.kind == fills::kOutlinePolygon ? ShapeKind::kPolygon : ShapeKind::kCurve;
      shape->points = std::move(outline.points);
      return true;
    }
    default:
      *unknown = true;
      return true;
  }
}

}  // namespace

namespace {

bool g_pieceLimitMet = false;

}  // namespace

bool TakePieceLimit() {
  const bool met = g_pieceLimitMet;
  g_pieceLimitMet = false;
  return met;
}

HostHandle MakeFillRecord(const HatchGeometry& geometry, const DashRecord& dash, int16_t filled) {
  HostHandle record = Alloc(kFillHeadSize);
  if (!record) return 0;
  HatchFillHead head{};
  head.geometry = geometry;
  head.dash = dash;
  head.dash.count = static_cast<int16_t>(DashCount(dash));
  head.checksum = ShapeChecksum(filled);
  head.count = 0;
  std::memcpy(Lock<uint8_t>(record), &head, sizeof head);
  Shape shape;
  bool unknown = false;
  if (!ShapeOf(filled, &shape, &unknown)) {
    HostFreeHandle(record);
    return 0;
  }
  if (unknown) {
    MessageBeep(0);
    return record;
  }
  // The pieces are collected first and the record sized once: growing the handle piece by piece
  // copied the record again for every piece. A record that cannot hold them all is no record (a
  // half-made hatch would be stored as up to date): the caller then leaves the object as it was.
  std::vector<HatchSegment> pieces;
  Sink sink;
  sink.append = [&](const HatchSegment& s) {
    pieces.push_back(s);
    return true;
  };
  sink.tick = [] { HostBusyTick(); };
  bool limited = false;
  sink.limit = [&] { limited = true; };
  Generate(geometry, shape, sink);
  if (pieces.empty()) return record;
  HostSetHandleSize(&record, static_cast<int32_t>(kFillHeadSize + sizeof(HatchSegment) * pieces.size()));
  if (HostMemError() != 0) {
    HostFreeHandle(record);
    return 0;
  }
  uint8_t* bytes = Lock<uint8_t>(record);
  std::memcpy(bytes + kFillHeadSize, pieces.data(), sizeof(HatchSegment) * pieces.size());
  const int16_t count = static_cast<int16_t>(pieces.size());
  std::memcpy(bytes + offsetof(HatchFillHead, count), &count, 2);
  g_pieceLimitMet = g_pieceLimitMet || limited;
  return record;
}

HostHandle CollectHatch(int16_t object) {
  HostHandle hatch = NewHatch();
  if (!hatch) return 0;
  for (int16_t fill : fills::FillObjectsOf(object, kSignature)) {
    const ObjectHeader* h = HostGetObjectHeader(fill);
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(fill));
    if (!h) continue;
    HatchLine line{};
    if (data && h->kindLong >= static_cast<int32_t>(kFillHeadSize)) {
      HatchFillHead head;
      std::memcpy(&head, data, sizeof head);
      line.geometry = head.geometry;
      line.dash = head.dash;
    }
    line.penWidth = static_cast<Fixed>(h->penWidth) * 65536 + (h->penWidthFraction << 8);
    line.penHeight = static_cast<Fixed>(h->penHeight) * 65536 + (h->penHeightFraction << 8);
    line.penPattern = h->penPattern;
    HostGetObjectForeColor(fill, &line.fore);
    HostGetObjectBackColor(fill, &line.back);
    // A hatch short of a line is not the object's hatch: an undo would restore it wrongly.
    if (!AppendLine(hatch, line)) {
      FreeHatch(hatch);
      return 0;
    }
  }
  HatchList* head = Lock<HatchList>(hatch);
  head->current = head->first;
  return hatch;
}

void ApplyHatch(int16_t object, HostHandle hatch) {
  fills::RemoveFillObjects(object, kSignature);
  for (const HatchLine& line : LinesOf(hatch)) {
    int16_t fill = fills::NewFillObject(object, kSignature, fills::FillReference::kFilledObject);
    if (fill < 0) continue;
    HostHandle record = MakeFillRecord(line.geometry, line.dash, object);
    if (!record) {
      fills::RemoveFillObject(object, fill, kSignature);
      continue;
    }
    HostCall525(fill, &line.fore, &line.back);
    ObjectHeader* h = HostGetObjectHeader(fill);
    h->penWidth = static_cast<int8_t>(line.penWidth >> 16);
    h->penWidthFraction = static_cast<uint8_t>((line.penWidth >> 8) & 0xFF);
    h->penHeight = static_cast<int8_t>(line.penHeight >> 16);
    h->penHeightFraction = static_cast<uint8_t>((line.penHeight >> 8) & 0xFF);
    h->penPattern = static_cast<uint8_t>(line.penPattern);
    h->fillPattern = 1;
    h->penMode = 8;
    LongRect bounds{};
    HostGetObjectBounds(&bounds, object);
    // Widened by half the pen, saturated: bounds and pen both come from the document.
    const int64_t hw = line.penWidth / 2, hh = line.penHeight / 2;
    auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    bounds.top = sat(bounds.top - hh);
    bounds.bottom = sat(bounds.bottom + hh);
    bounds.left = sat(bounds.left - hw);
    bounds.right = sat(bounds.right + hw);
    HostSetObjectBounds(&bounds, fill);
    // A fill object without its record would be a line that draws nothing: it goes again.
    if (HostSetObjectData(fill, Lock<uint8_t>(record), HostGetHandleSize(record)) != 1) {
      fills::RemoveFillObject(object, fill, kSignature);
    }
    HostFreeHandle(record);
  }
}

// ---- drawing and byte order

namespace {

// The 78-byte head of a fill record: geometry, dash count, dash lengths, checksum and count.
const uint8_t kSwapTemplate[25] = {
    2, 4, 0, 0, 0,  //
    9, 1, 0, 0, 0,  //
    2, 14, 0, 0, 0, //
    9, 2, 0, 0, 0,  //
    0x7F, 1, 0, 0, 0,
};

// Negation that cannot overflow: a record may carry the most negative spacing.
Fixed Neg(Fixed v) { return v == INT32_MIN ? INT32_MAX : -v; }

// The dash laid along the family's direction.
DashLaying LayDash(const HatchGeometry& g, const DashRecord& dash) {
  DashLaying out;
  Fixed theta = HostFixedAtan2(g.vSpacing, Neg(g.hSpacing));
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
    phase = HostFractDivide(vp, HostFractSine(HostFixedAtan2(vp, Neg(hp))));
  } else if (hp != 0) {
    phase = hp;
  } else if (vp != 0) {
    phase = vp;
  }
  return phase < 0 ? Neg(phase) : phase;
}

}  // namespace

void DrawHatchFill(HostProc* procs, int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || !procs) return;
  int32_t filled = fills::GetFillReference(h, fills::FillReference::kFilledObject);
  const ObjectHeader* fh = filled >= 1 && filled <= 32767 ? HostGetObjectHeader(static_cast<int16_t>(filled)) : nullptr;
  if (HostGetValueShort(HV_286) != 0 && !(fh && (fh->flags & OBJ_FLAG_COMPOUND))) return;
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object));
  if (!data || h->kindLong < static_cast<int32_t>(kFillHeadSize)) return;
  HatchFillHead head;
  std::memcpy(&head, data, sizeof head);
  const int n = SegmentsHeld(data, static_cast<size_t>(h->kindLong));
  std::vector<HatchSegment> pieces(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) std::memcpy(pieces.data(), data + kFillHeadSize, pieces.size() * sizeof(HatchSegment));
  DrawPieces(procs, head.geometry, head.dash, pieces);
}

void DrawPieces(HostProc* procs, const HatchGeometry& geometry, DashRecord dash, const std::vector<HatchSegment>& pieces) {
  dash.count = static_cast<int16_t>(DashCount(dash));
  DrawProc<DP_SET_DASH>(procs)(&dash);
  DashLaying laying = LayDash(geometry, dash);
  for (HatchSegment s : pieces) {
    if (dash.count != 0) {
      if (s.v1 > s.v2 || (s.v1 == s.v2 && s.h1 > s.h2)) {
        std::swap(s.h1, s.h2);
        std::swap(s.v1, s.v2);
      }
      DrawProc<DP_SET_DASH_PHASE>(procs)(PhaseOf(laying, s.h1, s.v1));
    }
    LongPt from{s.v1, s.h1}, to{s.v2, s.h2};
    DrawProc<DP_LINE>(procs)(&from, &to);
  }
}


// ---- copies and conversion

void RegenerateAfterCopy(int16_t fill, int16_t filled) {
  const ObjectHeader* h = HostGetObjectHeader(fill);
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(fill));
  // Without a record there is no line to make the pieces of again: the fill stays as it is.
  if (!h || !data || h->kindLong < static_cast<int32_t>(kFillHeadSize)) return;
  HatchFillHead head;
  std::memcpy(&head, data, sizeof head);
  uint16_t sum = ShapeChecksum(filled);
  if (sum == head.checksum) return;  // the same shape: the copied pieces are right
  // The new record (which carries the new checksum) is made before anything of the old one
  // changes: when it cannot be made or stored, the old pieces keep their old checksum and are
  // made again at the next chance, never passed on as up to date.
  HostCall526(fill);
  HostHandle record = MakeFillRecord(head.geometry, head.dash, filled);
  if (!record) return;
  if (HostSetObjectData(fill, Lock<uint8_t>(record), HostGetHandleSize(record)) != 1) {
    HostFreeHandle(record);
    return;
  }
  HostFreeHandle(record);
  h = HostGetObjectHeader(fill);
  Fixed w = static_cast<Fixed>(h->penWidth) * 65536 + (h->penWidthFraction << 8);
  Fixed ht = static_cast<Fixed>(h->penHeight) * 65536 + (h->penHeightFraction << 8);
  Fixed grow = w > ht ? w : ht;
  LongRect bounds{};
  HostGetObjectBounds(&bounds, filled);
  bounds.top -= grow;
  bounds.left -= grow;
  bounds.bottom += grow;
  bounds.right += grow;
  HostSetObjectBounds(&bounds, fill);
}

namespace {

// A plain line from (h1, v1) to (h2, v2) with the fill object's pen and colours, in `group`.
int16_t MakeLine(int16_t fill, Fixed h1, Fixed v1, Fixed h2, Fixed v2, int16_t group) {
  int16_t line = HostNewObject();
  if (line < 0) return -1;
  HostSetObjectKind(OBJ_LINE, line);
  const ObjectHeader* f = HostGetObjectHeader(fill);
  ObjectHeader* l = HostGetObjectHeader(line);
  std::memcpy(reinterpret_cast<uint8_t*>(l) + 9, reinterpret_cast<const uint8_t*>(f) + 9, 7);
  std::memcpy(l->foreColor, f->foreColor, sizeof l->foreColor);
  std::memcpy(l->backColor, f->backColor, sizeof l->backColor);
  LongRect box{std::min(v1, v2), std::min(h1, h2), std::max(v1, v2), std::max(h1, h2)};
  HostSetObjectBounds(&box, line);
  // The host reads a line's data as its two ends, LongPt at +0 and +8, in full 16.16 values;
  // the rest of the block stays zero.
  uint8_t data[46] = {};
  const LongPt ends[2] = {{v1, h1}, {v2, h2}};
  std::memcpy(data, ends, sizeof ends);
  if (HostSetObjectData(line, data, sizeof data) < 0) {
    HostDisposeObject(line);  // a line without its ends is no line
    return -1;
  }
  HostAddToGroup(group, line);
  return line;
}

// The drawn pieces of a dashed segment (oriented and phased as it is drawn), each a solid line.
// The pattern's skipped lengths are left out. A pattern of no length draws the whole segment.
constexpr int kMaxPieces = 4096;

void MakeDashedPieces(int16_t fill, const HatchFillHead& head, HatchSegment s, int16_t group) {
  if (s.v1 > s.v2 || (s.v1 == s.v2 && s.h1 > s.h2)) {
    std::swap(s.h1, s.h2);
    std::swap(s.v1, s.v2);
  }
  const int n = DashCount(head.dash);
  long double period = 0;
  for (int i = 0; i < n; ++i) period += head.dash.lengths[i] > 0 ? head.dash.lengths[i] : 0;
  const long double dh = static_cast<long double>(s.h2) - s.h1, dv = static_cast<long double>(s.v2) - s.v1;
  const long double length = std::sqrt(dh * dh + dv * dv);
  static const DashRecord kSolidPiece = [] {
    DashRecord d{};
    d.count = 1;
    d.lengths[0] = 512 * 65536;
    return d;
  }();
  auto piece = [&](long double a, long double b) {
    auto at = [&](long double t, Fixed p, long double d) { return static_cast<Fixed>(std::llround(p + d * t / length)); };
    int16_t line = MakeLine(fill, at(a, s.h1, dh), at(a, s.v1, dv), at(b, s.h1, dh), at(b, s.v1, dv), group);
    if (line >= 0) HostSetObjectDash(line, &kSolidPiece);
  };
  if (length <= 0) return;
  if (period <= 0) {
    piece(0, length);
    return;
  }
  DashLaying laying = LayDash(head.geometry, head.dash);
  long double t = -std::fmod(static_cast<long double>(PhaseOf(laying, s.h1, s.v1)), period);
  int pieces = 0;
  for (int i = 0; t < length && pieces < kMaxPieces; i = (i + 1) % n) {
    long double l = head.dash.lengths[i] > 0 ? head.dash.lengths[i] : 0;
    if (i % 2 == 0 && t + l > 0 && l > 0) {
      piece(std::max<long double>(t, 0), std::min(t + l, length));
      ++pieces;
    }
    t += l;
  }
}

}  // namespace

int16_t ConvertHatchFill(int16_t fill) {
  int16_t group = HostNewObject();
  if (group < 0) return -1;
  HostSetObjectKind(OBJ_GROUP, group);
  const ObjectHeader* h = HostGetObjectHeader(fill);
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(fill));
  if (!h || !data || h->kindLong < static_cast<int32_t>(kFillHeadSize)) return group;
  HatchFillHead head;
  std::memcpy(&head, data, sizeof head);
  const int segments = SegmentsHeld(data, static_cast<size_t>(h->kindLong));
  std::vector<HatchSegment> all(static_cast<size_t>(segments));
  if (segments > 0) std::memcpy(all.data(), data + kFillHeadSize, all.size() * sizeof(HatchSegment));
  for (const HatchSegment& s : all) {
    if (DashCount(head.dash) == 0) {
      MakeLine(fill, s.h1, s.v1, s.h2, s.v2, group);
      continue;
    }
    int16_t pieces = HostNewObject();
    if (pieces < 0) continue;
    HostSetObjectKind(OBJ_GROUP, pieces);
    HostAddToGroup(group, pieces);
    MakeDashedPieces(fill, head, s, pieces);
  }
  return group;
}

// Only the segments the data block holds are swapped, whatever count the record claims (a
// damaged count would otherwise write past the object's data).
void SwapHatchFill(int16_t fill) {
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

}  // namespace hatch

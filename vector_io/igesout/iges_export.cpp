#include "iges_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/document.h"
#include "host/object.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "windows.h"

// The text-run procedures the capture puts into the drawing-procedure table (exported by name).
DX_EXPORT int16_t CountTextProc(int16_t count, const uint8_t* text, StyleParms* style, WizPtrParms* state);
DX_EXPORT int16_t WriteTextProc(int16_t count, const uint8_t* text, StyleParms* style, WizPtrParms* state);
DX_EXPORT void WriteTextBegin();

namespace iges {
namespace {

constexpr int16_t kMoveable = 2;
constexpr char kParam = ',';
constexpr char kRecord = ';';
constexpr Fixed kOne = 65536;
constexpr Fixed kUnitsPerInch = 72 * kOne;
constexpr Fixed kYOrigin = 10 * kOne;
constexpr int16_t kDashTableMissing = -24680;   // a host dash entry could not be read (collecting)
constexpr int16_t kDashEntryMissing = -24681;   // ... or again, writing its definition
constexpr int16_t kTextRunsDiffer = -24682;     // the two passes of a text capture saw different runs
constexpr int16_t kConvertFailed = -108;        // the host made no converted copy
constexpr int kGroupDepthLimit = 64;            // groups nested deeper are not written
// DocumentRecord words: the drawing's two size words, the upper bound of object numbers.
constexpr size_t kSizeWordA = doc::kDrawingSize, kSizeWordB = doc::kDrawingSize + 2;

constexpr uint16_t kStandardColors[9][3] = {
    {0, 0, 0},           {0, 0, 0},         {65535, 0, 0},         {0, 65535, 0},         {0, 0, 65535},
    {65535, 65535, 0},   {65535, 0, 65535}, {0, 65535, 65535},     {65535, 65535, 65535},
};

constexpr Fixed P(double points) { return static_cast<Fixed>(points * 65536.0); }
const DashRecord kStandardDashes[4] = {
    {2, {P(36), P(18)}},                                  // 2 dashed
    {6, {P(72), P(4.5), P(9), P(4.5), P(9), P(4.5)}},     // 3 phantom
    {4, {P(72), P(4.5), P(9), P(4.5)}},                   // 4 centreline
    {2, {P(0), P(18)}},                                   // 5 dotted
};

// The display patterns of 304 entities by segment count.
const char* const kPatternText[15] = {"1H0",  "1H1",  "1H2",  "1H5",   "1HA",   "2H15",  "2H2A", "2H55",
                                      "2HAA", "3H155", "3H2AA", "3H555", "3HAAA", "4H1555", "4H2AAA"};

// A table in a host block that doubles when full, so a failed growth is a failed allocation.
template <typename T>
class HostTable {
 public:
  ~HostTable() { Free(); }
  int16_t Allocate() {
    block_ = HostAllocHandle(static_cast<int32_t>(sizeof(T)), kMoveable);
    count_ = 0;
    capacity_ = 1;
    return block_ ? kOk : kNoMemory;
  }
  void Free() {
    if (block_) HostFreeHandle(block_);
    block_ = 0;
    count_ = capacity_ = 0;
  }
  int16_t Append(const T& item) {
    if (!block_) return kNoMemory;
    if (count_ == capacity_) {
      HostHandle block = block_;
      HostSetHandleSize(&block, static_cast<int32_t>(sizeof(T)) * capacity_ * 2);
      if (HostMemError() != 0 || !block) return kNoMemory;
      block_ = block;
      capacity_ *= 2;
    }
    Items()[count_++] = item;
    return kOk;
  }
  T* Items() { return block_ ? static_cast<T*>(HostLockHandle(block_)) : nullptr; }
  int32_t Count() const { return count_; }

 private:
  HostHandle block_ = 0;
  int32_t count_ = 0, capacity_ = 0;
};

#pragma pack(push, 1)
struct ColorEntry {
  uint16_t rgb[3];
  int32_t pointer;
};
struct LineFontEntry {
  int16_t index;
  int32_t pointer;
};
struct ConvertedEntry {
  int16_t object, copy;
};
#pragma pack(pop)

// The written-objects table: the directory pointer of the entity written for each object
// number (0 for none), a block indexed by object number that grows to the largest number seen.
class WrittenTable {
 public:
  ~WrittenTable() { Free(); }
  int16_t Allocate(int32_t size) {
    size_ = std::max<int32_t>(size, 1);
    block_ = HostAllocHandle(size_ * 4, kMoveable);
    if (!block_) return kNoMemory;
    std::memset(HostLockHandle(block_), 0, static_cast<size_t>(size_) * 4);
    return kOk;
  }
  void Free() {
    if (block_) HostFreeHandle(block_);
    block_ = 0;
    size_ = 0;
  }
  int32_t Pointer(int16_t object) {
    if (!block_ || object < 0 || object >= size_) return -1;
    int32_t p = static_cast<int32_t*>(HostLockHandle(block_))[object];
    return p ? p : -1;
  }
  int16_t Record(int16_t object, int32_t pointer) {
    if (!block_ || object < 0) return kNoMemory;
    if (object >= size_) {
      int32_t size = std::max<int32_t>(size_ * 2, object + 1);
      HostHandle block = block_;
      HostSetHandleSize(&block, size * 4);
      if (HostMemError() != 0 || !block) return kNoMemory;
      block_ = block;
      std::memset(static_cast<int32_t*>(HostLockHandle(block_)) + size_, 0, static_cast<size_t>(size - size_) * 4);
      size_ = size;
    }
    static_cast<int32_t*>(HostLockHandle(block_))[object] = pointer;
    return kOk;
  }

 private:
  HostHandle block_ = 0;
  int32_t size_ = 0;
};

// ---- module state of one export ------------------------------------------------------------------

struct Layers {
  uint8_t* document = nullptr;
  int16_t firstLayer = 0;  // current when the export began
  int16_t current = 0, count = 0;
  const int16_t* objects = nullptr;  // entries 1 .. objectCount - 1
  int32_t objectCount = 0;
  bool visible = true;
};

struct Export {
  Sections sections;
  HostTable<ColorEntry> colors;
  HostTable<LineFontEntry> lineFonts;
  HostTable<ConvertedEntry> converted;
  WrittenTable written;
  Layers layers;
  int16_t file = -1;
  std::string path;
  int32_t groupCount = 0;
};

Export* g_export = nullptr;

Sections& Sec() { return g_export->sections; }

void RefreshLayerState() {
  Layers& l = g_export->layers;
  l.document = nullptr;
  HostGetSetValue(HV_DOCUMENT, &l.document, kValueGet);
  l.objects = nullptr;
  l.objectCount = 0;
  l.visible = true;
  if (!l.document) return;
  l.current = DocGet<int16_t>(l.document, doc::kCurrentLayer);
  l.count = DocGet<int16_t>(l.document, doc::kLayerCount);
  HostHandle table = DocGet<uint32_t>(l.document, doc::kLayerTable);
  auto* records = table ? static_cast<const uint8_t*>(HostLockHandle(table)) : nullptr;
  if (!records || l.current < 0 || l.current >= l.count) return;
  int64_t tableSize = HostGetHandleSize(table);
  if ((static_cast<int64_t>(l.current) + 1) * static_cast<int64_t>(sizeof(LayerRecord)) > tableSize) return;
  LayerRecord record;
  std::memcpy(&record, records + static_cast<size_t>(l.current) * sizeof(LayerRecord), sizeof record);
  l.visible = record.visible != 0;
  if (!record.objectList) return;
  auto* list = static_cast<const int16_t*>(HostLockHandle(record.objectList));
  int32_t words = std::min<int64_t>(record.objectCount, HostGetHandleSize(record.objectList) / 2);
  if (!list) return;
  l.objects = list;
  l.objectCount = words;
}

void SelectLayer(int16_t layer) {
  HostSelectLayer(layer);
  RefreshLayerState();
}

// Calls `visit(object)` for every object of every layer, each layer made current in turn, then
// makes the first current layer current again. The first nonzero answer ends the walk.
template <typename F>
int16_t ForEachLayerObject(F visit) {
  Layers& l = g_export->layers;
  HostStoreLayer(l.firstLayer);
  int16_t err = kOk;
  for (int16_t layer = 0; layer < l.count && err == kOk; ++layer) {
    SelectLayer(layer);
    // The list is read afresh for each object: a writer may call services that move it.
    for (int32_t i = 1; i < g_export->layers.objectCount && err == kOk; ++i) {
      err = visit(g_export->layers.objects[i]);
      RefreshLayerState();
    }
  }
  SelectLayer(l.firstLayer);
  return err;
}

// ---- items ------------------------------------------------------------------------------------

std::string CountedText(const uint8_t* counted) { return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]); }

std::string IntegerText(int32_t value) {
  uint8_t text[256] = {};
  HostLongToText(value, text);
  return CountedText(text);
}

// HostFixedToPText drops a whole number's decimal point; a real always carries one here.
std::string RealText(Fixed value) {
  uint8_t text[256] = {};
  HostFixedToPText(value, text, 10000);
  std::string t = CountedText(text);
  if (t.find('.') == std::string::npos) t += ".0";
  return t;
}

int16_t WriteIntegerItem(int32_t value, char delimiter) { return Sec().WriteItem(IntegerText(value), delimiter); }
int16_t WriteRealItem(Fixed value, char delimiter) { return Sec().WriteItem(RealText(value), delimiter); }
int16_t WriteExtendedItem(long double value, char delimiter) {
  return Sec().WriteItem(ExtendedText(value), delimiter);
}
int16_t WriteHollerithItem(const std::string& text, char delimiter) {
  return Sec().WriteItem(MakeHollerith(text), delimiter);
}

Fixed SaturatedFixed(long double v) {
  v = std::nearbyint(v);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<Fixed>(v);
}

// Document points to IGES inches (16.16): x = h / 72, y = 10 - v / 72.
Fixed IgesX(Fixed h) { return SaturatedFixed(static_cast<long double>(h) / 72.0L); }
Fixed IgesY(Fixed v) { return SaturatedFixed(static_cast<long double>(kYOrigin) - static_cast<long double>(v) / 72.0L); }

int16_t WritePointItem(const LongPt& p, char delimiter, bool withZ) {
  if (int16_t err = WriteRealItem(IgesX(p.h), kParam)) return err;
  if (int16_t err = WriteRealItem(IgesY(p.v), withZ ? kParam : delimiter)) return err;
  return withZ ? WriteRealItem(0, delimiter) : kOk;
}

// ---- entities ---------------------------------------------------------------------------------

int32_t ColorNumberOf(const uint16_t rgb[3]) {
  if (int32_t n = StandardColorNumber(rgb)) return n;
  ColorEntry* e = g_export->colors.Items();
  for (int32_t i = 0; e && i < g_export->colors.Count(); ++i) {
    if (std::memcmp(e[i].rgb, rgb, sizeof e[i].rgb) == 0) return e[i].pointer;
  }
  return 0;
}

int32_t LineFontOf(const DashRecord& dash) {
  int16_t index = HostCall814(&dash);
  LineFontEntry* e = g_export->lineFonts.Items();
  for (int32_t i = 0; index && e && i < g_export->lineFonts.Count(); ++i) {
    if (e[i].index == index) return e[i].pointer;
  }
  for (int i = 0; i < 4; ++i) {
    if (HostCompareRecord(&kStandardDashes[i], &dash) == 1) return i + 2;
  }
  return 1;
}

Fixed PenFixed(int8_t whole, uint8_t fraction) { return static_cast<Fixed>(whole) * kOne + fraction * 256; }

DirectoryEntry InitDirectoryEntry(int16_t object, int32_t type, int32_t form) {
  DirectoryEntry e;
  e.entityType = type;
  e.parameterPointer = Sec().Next(kParameter);
  e.structure = 1;
  e.lineFontPattern = 1;
  if (HostObjectHasDash(object)) {
    DashRecord dash{};
    HostGetObjectDash(object, &dash);
    e.lineFontPattern = LineFontOf(dash);
  }
  e.level = g_export->layers.current + 1;
  e.sequenceNumber = Sec().Next(kDirectory);
  e.parameterLineCount = 1;
  e.formNumber = form < 0 ? kNone : form;
  e.object = object;
  if (const ObjectHeader* h = HostGetObjectHeader(object)) {
    e.lineWeight = LineWeightOf(PenFixed(h->penWidth, h->penWidthFraction), PenFixed(h->penHeight, h->penHeightFraction));
    uint16_t rgb[3];
    std::memcpy(rgb, h->foreColor, sizeof rgb);
    e.colorNumber = ColorNumberOf(rgb);
  }
  e.blankStatus = g_export->layers.visible ? 0 : 1;
  e.hierarchy = 1;
  return e;
}

// Entities begin on a new P line; their D pointer is the D section's next number.
void BeginEntity(DirectoryEntry& e) {
  e.parameterPointer = Sec().Next(kParameter);
  e.sequenceNumber = Sec().Next(kDirectory);
  Sec().Select(kParameter);
  Sec().SetOwner(e.sequenceNumber);
}

int16_t EndEntity(DirectoryEntry& e) {
  if (int16_t err = Sec().EndLine()) return err;
  e.parameterLineCount = Sec().Next(kParameter) - e.parameterPointer;
  return Sec().WriteDirectoryEntry(e);
}

#define TRY(expr)                     \
  do {                                \
    if (int16_t err_ = (expr)) return err_; \
  } while (0)

int16_t WriteLineEntity(DirectoryEntry& e, const LongPt& a, const LongPt& b) {
  e.entityType = 110;
  e.formNumber = kNone;
  e.transformationMatrix = kNone;
  BeginEntity(e);
  TRY(WriteIntegerItem(110, kParam));
  TRY(WritePointItem(a, kParam, true));
  TRY(WritePointItem(b, kRecord, true));
  return EndEntity(e);
}

// The lines from each point to the next; their pointers are appended to `members`.
int16_t BuildLineChain(DirectoryEntry e, const LongPt* points, int32_t count, std::vector<int32_t>& members) {
  e.subordinateSwitch = 1;
  for (int32_t i = 0; i + 1 < count; ++i) {
    members.push_back(Sec().Next(kDirectory));
    TRY(WriteLineEntity(e, points[i], points[i + 1]));
  }
  return kOk;
}

int16_t WriteCompositeCurve(DirectoryEntry& e, const std::vector<int32_t>& members, int16_t inGroup) {
  e.entityType = 102;
  e.formNumber = kNone;
  e.transformationMatrix = kNone;
  e.subordinateSwitch = inGroup;
  BeginEntity(e);
  TRY(WriteIntegerItem(102, kParam));
  TRY(WriteIntegerItem(static_cast<int32_t>(members.size()), members.empty() ? kRecord : kParam));
  for (size_t i = 0; i < members.size(); ++i) {
    TRY(WriteIntegerItem(members[i], i + 1 == members.size() ? kRecord : kParam));
  }
  return EndEntity(e);
}

// Conic arc (104, form 1) of the ellipse in `rect`, from `start` clockwise over `sweep` degrees
// in the host's convention. The coefficients are written in extended precision: in 16.16 they
// overflow for an ellipse far from the IGES origin.
//
// An ellipse taller than wide is written in standard position, as the wide ellipse it is turned
// a quarter, placed by a transformation matrix (124) written before it: readers take the longer
// axis of a conic in general form to lie along x, and would draw a tall one crosswise.
int16_t WriteConicArc(DirectoryEntry& e, int start, int sweep, const LongRect& rect) {
  const long double f = 65536.0L * 72.0L;
  long double x0 = (static_cast<long double>(rect.left) + rect.right) / 2 / f;
  long double y0 = 10.0L - (static_cast<long double>(rect.top) + rect.bottom) / 2 / f;
  long double a = (static_cast<long double>(rect.right) - rect.left) / 2 / f;
  long double b = (static_cast<long double>(rect.bottom) - rect.top) / 2 / f;
  const bool turned = b > a;
  e.transformationMatrix = kNone;
  if (turned) {
    DirectoryEntry m = e;
    m.entityType = 124;
    m.formNumber = 0;
    m.lineFontPattern = m.lineWeight = m.colorNumber = kNone;
    m.subordinateSwitch = 1;
    BeginEntity(m);
    TRY(WriteIntegerItem(124, kParam));
    const long double row[12] = {0, -1, 0, x0, 1, 0, 0, y0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i) TRY(WriteExtendedItem(row[i], i == 11 ? kRecord : kParam));
    TRY(EndEntity(m));
    e.transformationMatrix = m.sequenceNumber;
    std::swap(a, b);  // the definition's x is the drawing's y
  }
  e.entityType = 104;
  e.formNumber = 1;
  BeginEntity(e);
  long double A = b * b, C = a * a, D = -2 * b * b * x0, E = -2 * a * a * y0;
  long double F = b * b * x0 * x0 + a * a * y0 * y0 - a * a * b * b;
  if (turned) D = E = 0, F = -a * a * b * b;
  // The coefficients of a conic may all be multiplied by one number. Four decimals of a small
  // ellipse's b squared (a rounded corner's 0.0123) would move its centre and radii by hundredths
  // of an inch, and the pieces of a composite would no longer meet: the coefficients are scaled
  // by a power of ten until the largest reaches a million.
  long double largest = std::max({std::fabs(A), std::fabs(C), std::fabs(D), std::fabs(E), std::fabs(F)});
  for (int k = 0; k < 12 && largest > 0 && largest < 1e6L; ++k) {
    largest *= 10;
    A *= 10, C *= 10, D *= 10, E *= 10, F *= 10;
  }
  int from = sweep >= 0 ? start + sweep : start;
  int to = sweep >= 0 ? start : start + sweep;
  TRY(WriteIntegerItem(104, kParam));
  for (long double c : {A, 0.0L, C, D, E, F}) TRY(WriteExtendedItem(c, kParam));
  TRY(WriteRealItem(0, kParam));
  for (int end = 0; end < 2; ++end) {
    const LongPt p = EllipsePointAt(rect, end == 0 ? from : to);
    const char delimiter = end == 0 ? kParam : kRecord;
    if (!turned) {
      TRY(WritePointItem(p, delimiter, false));
      continue;
    }
    // Into the definition's frame: the matrix turns its x onto the drawing's y.
    const long double px = p.h / f, py = 10.0L - p.v / f;
    TRY(WriteExtendedItem(py - y0, kParam));
    TRY(WriteExtendedItem(x0 - px, delimiter));
  }
  return EndEntity(e);
}

LongRect BoundsOf(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

int16_t WriteLineObject(int16_t object, int16_t inGroup, bool* wrote) {
  const auto* ends = static_cast<const LongPt*>(HostGetObjectData(object));
  if (!ends) return kOk;
  DirectoryEntry e = InitDirectoryEntry(object, 110, -1);
  e.subordinateSwitch = inGroup;
  *wrote = true;
  return WriteLineEntity(e, ends[0], ends[1]);
}

// A point list in a host block the caller frees.
struct PointBlock {
  HostHandle block = 0;
  ~PointBlock() {
    if (block) HostFreeHandle(block);
  }
  const PointList* List() const { return block ? static_cast<const PointList*>(HostLockHandle(block)) : nullptr; }
};

int32_t CountOf(const PointList* list) {
  if (!list || list->count < 0) return 0;
  return list->count;
}

int16_t WriteRectObject(int16_t object, int16_t inGroup, bool* wrote) {
  LongRect r = BoundsOf(object);
  PointBlock outline;
  outline.block = HostRectToPolygon(&r);
  const PointList* list = outline.List();
  if (!list) return kNoMemory;
  DirectoryEntry e = InitDirectoryEntry(object, 110, -1);
  std::vector<int32_t> members;
  *wrote = true;
  TRY(BuildLineChain(e, list->Points(), CountOf(list), members));
  return WriteCompositeCurve(e, members, inGroup);
}

int16_t WriteRoundRectObject(int16_t object, int16_t inGroup, bool* wrote) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return kOk;
  LongRect r = BoundsOf(object);
  const Fixed width = r.right - r.left, height = r.bottom - r.top;
  const Fixed dh = std::min<Fixed>(static_cast<Fixed>(h->param1) * kOne, width);
  const Fixed dv = std::min<Fixed>(static_cast<Fixed>(h->param2) * kOne, height);
  const Fixed rx = dh / 2, ry = dv / 2;
  auto corner = [&](Fixed cv, Fixed ch) { return LongRect{cv - ry, ch - rx, cv - ry + dv, ch - rx + dh}; };
  DirectoryEntry e = InitDirectoryEntry(object, 110, -1);
  e.subordinateSwitch = 1;
  std::vector<int32_t> members;
  *wrote = true;
  auto line = [&](LongPt a, LongPt b) -> int16_t {
    if (a.v == b.v && a.h == b.h) return kOk;
    members.push_back(Sec().Next(kDirectory));
    return WriteLineEntity(e, a, b);
  };
  auto arc = [&](Fixed cv, Fixed ch, int start) -> int16_t {
    // Square corners have no arc: a conic of no size would have no coefficients at all.
    if (dh <= 0 || dv <= 0) return kOk;
    TRY(WriteConicArc(e, start, -90, corner(cv, ch)));
    members.push_back(e.sequenceNumber);  // the arc's, after the matrix a tall corner has
    return kOk;
  };
  TRY(line({r.top + ry, r.left}, {r.bottom - ry, r.left}));
  TRY(arc(r.bottom - ry, r.left + rx, 270));
  TRY(line({r.bottom, r.left + rx}, {r.bottom, r.right - rx}));
  TRY(arc(r.bottom - ry, r.right - rx, 180));
  TRY(line({r.bottom - ry, r.right}, {r.top + ry, r.right}));
  TRY(arc(r.top + ry, r.right - rx, 90));
  TRY(line({r.top, r.right - rx}, {r.top, r.left + rx}));
  TRY(arc(r.top + ry, r.left + rx, 0));
  return WriteCompositeCurve(e, members, inGroup);
}

int16_t WriteOvalObject(int16_t object, int16_t inGroup, bool* wrote) {
  DirectoryEntry e = InitDirectoryEntry(object, 104, 1);
  e.subordinateSwitch = inGroup;
  *wrote = true;
  // A closed conic, its start and end both the top point, is the whole ellipse. An arc one degree
  // short of it would leave a gap, and readers take that gap's two ends, hundredths of an inch
  // apart, for a one-degree arc.
  return WriteConicArc(e, 0, 360, BoundsOf(object));
}

int16_t WriteArcObject(int16_t object, int16_t inGroup, bool* wrote) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return kOk;
  int16_t start = h->param1, sweep = h->param2;
  LongRect r = BoundsOf(object);
  HostArcOvalRect(start, sweep, &r, 0);
  DirectoryEntry e = InitDirectoryEntry(object, 104, 1);
  e.subordinateSwitch = inGroup;
  *wrote = true;
  return WriteConicArc(e, start, sweep, r);
}

int16_t WritePolylineObject(int16_t object, int16_t inGroup, bool* wrote) {
  const auto* data = static_cast<const PointList*>(HostGetObjectData(object));
  if (!data) return kOk;
  // The points are copied first: writing the lines may move the object's data.
  const int32_t count = CountOf(data);
  std::vector<LongPt> points(data->Points(), data->Points() + count);
  DirectoryEntry e = InitDirectoryEntry(object, 110, -1);
  std::vector<int32_t> members;
  *wrote = true;
  TRY(BuildLineChain(e, points.data(), count, members));
  return WriteCompositeCurve(e, members, inGroup);
}

// Parametric spline (112): one cubic per four points (start, two controls, end).
int16_t WriteSplineObject(int16_t object, int16_t inGroup, bool fromPolygon, bool* wrote) {
  PointBlock curve;
  std::vector<LongPt> points;
  if (fromPolygon) {
    curve.block = HostObjectToCurve(object);
    const PointList* list = curve.List();
    if (!list) return kNoMemory;
    points.assign(list->Points(), list->Points() + CountOf(list));
  } else {
    const auto* data = static_cast<const PointList*>(HostGetObjectData(object));
    if (!data) return kOk;
    points.assign(data->Points(), data->Points() + CountOf(data));
  }
  const int32_t n = static_cast<int32_t>(points.size() / 4);
  DirectoryEntry e = InitDirectoryEntry(object, 112, -1);
  e.subordinateSwitch = inGroup;
  *wrote = true;
  BeginEntity(e);
  TRY(WriteIntegerItem(112, kParam));
  TRY(WriteIntegerItem(3, kParam));
  TRY(WriteIntegerItem(1, kParam));
  TRY(WriteIntegerItem(2, kParam));
  TRY(WriteIntegerItem(n, kParam));
  for (int32_t i = 0; i <= n; ++i) TRY(WriteRealItem(i * kOne, kParam));
  Fixed last[2][4] = {};  // the last segment's coefficients, x and y
  for (int32_t s = 0; s < n; ++s) {
    const LongPt* q = &points[static_cast<size_t>(s) * 4];
    Fixed c[2][4];
    for (int axis = 0; axis < 2; ++axis) {
      Fixed p[4];
      for (int k = 0; k < 4; ++k) p[k] = axis == 0 ? IgesX(q[k].h) : IgesY(q[k].v);
      c[axis][0] = p[0];
      c[axis][1] = 3 * (p[1] - p[0]);
      c[axis][2] = 3 * p[0] - 6 * p[1] + 3 * p[2];
      c[axis][3] = p[3] - p[0] + 3 * p[1] - 3 * p[2];
    }
    for (int axis = 0; axis < 2; ++axis) {
      for (int k = 0; k < 4; ++k) TRY(WriteRealItem(c[axis][k], kParam));
    }
    for (int k = 0; k < 4; ++k) TRY(WriteRealItem(0, kParam));
    std::memcpy(last, c, sizeof last);
  }
  // The terminal point and its derivatives; 0.0 with no segment to take them from.
  for (int axis = 0; axis < 2; ++axis) {
    const Fixed* c = last[axis];
    TRY(WriteRealItem(c[0] + c[1] + c[2] + c[3], kParam));
    TRY(WriteRealItem(c[1] + 2 * c[2] + 3 * c[3], kParam));
    TRY(WriteRealItem(c[2] + 3 * c[3], kParam));
    TRY(WriteRealItem(c[3], kParam));
  }
  for (int k = 0; k < 4; ++k) TRY(WriteRealItem(0, k == 3 ? kRecord : kParam));
  return EndEntity(e);
}

int16_t WriteObjectEntity(int16_t object, int16_t inGroup);

// ---- text notes ---------------------------------------------------------------------------------

// One text object at a time: the host draws it twice through the capture's table, the first
// time to count its runs, the second to write them as the note's strings.
struct TextCapture {
  int16_t object = 0;
  int32_t runsCounted = 0, runsWritten = 0;
  PortRecord* port = nullptr;
  HostProc* drawProcs = nullptr;
  HostProc* defaultProcs = nullptr;
  HostProc* outputProcs = nullptr;
  int16_t failure = kOk;  // the first failed write of the writing pass
};
TextCapture g_text;

uint8_t RunFlags(const WizPtrParms* state) {
  uint8_t f = 0;
  if (state) std::memcpy(&f, reinterpret_cast<const uint8_t*>(state) + kRunFlagsOffset, 1);
  return f;
}

// The characters of a string with its count before H; the count and the characters break at the
// last data column and go on at column 1, and so does the delimiter when no column is left. A
// control character (a line break, a tab) would break the file's fixed lines: it goes out as a
// space, as the host draws it.
int16_t WriteNoteText(const uint8_t* text, int16_t count, char delimiter) {
  std::string chars(reinterpret_cast<const char*>(text), static_cast<size_t>(count));
  for (char& c : chars) c = static_cast<unsigned char>(c) < 32 ? ' ' : c;
  return Sec().WriteRawText(std::to_string(count) + "H" + chars + delimiter);
}

// The run's height in points (16.16): the host's whole-point size times the run's vertical scale.
Fixed RunHeight(const StyleParms& style) {
  long double h = style.size;
  if (style.vScaleNum > 0 && style.vScaleDen > 0) h = h * style.vScaleNum / style.vScaleDen;
  return SaturatedFixed(h * kOne);
}

int16_t WriteNoteString(int16_t count, const uint8_t* text, const StyleParms& style) {
  const TextCapture& t = g_text;
  const LongRect box = BoundsOf(t.object);
  const long double width = static_cast<long double>(box.right) - box.left;
  TRY(WriteIntegerItem(count, kParam));
  TRY(WriteRealItem(SaturatedFixed(width * kOne / kUnitsPerInch), kParam));
  TRY(WriteRealItem(SaturatedFixed(static_cast<long double>(RunHeight(style)) * kOne / kUnitsPerInch), kParam));
  TRY(WriteIntegerItem(1, kParam));
  TRY(Sec().WriteItem("", kParam));  // the slant: the default
  TRY(WriteRealItem(0, kParam));
  TRY(WriteIntegerItem(0, kParam));
  TRY(WriteIntegerItem(0, kParam));
  TRY(WritePointItem(t.port ? t.port->penPosition : LongPt{}, kParam, true));
  return WriteNoteText(text, count, t.runsWritten == t.runsCounted ? kRecord : kParam);
}

// Draws the text object once through the capture's table, between the output's pass brackets.
void RenderTextPass() {
  if (g_text.outputProcs) OutputProc<OP_BEGIN_PASS>(g_text.outputProcs)();
  HostRenderObject(g_text.object);
  if (g_text.outputProcs) OutputProc<OP_END_PASS>(g_text.outputProcs)();
}

int16_t CaptureTextRuns(int16_t object) {
  TextCapture& t = g_text;
  t = TextCapture{};
  t.object = object;
  HostGetSetValue(HV_PORT, &t.port, kValueGet);
  HostBeginTextCapture(0, 3, -1);
  HostGetSetValue(HV_OUTPUT_PROCS, &t.outputProcs, kValueGet);
  t.drawProcs = HostGetDrawProcs();
  int16_t err = kOk;
  if (t.drawProcs) {
    t.defaultProcs = PreviousProcTable(t.drawProcs);
    t.drawProcs[DP_TEXT_RUN] = reinterpret_cast<HostProc>(&CountTextProc);
    t.drawProcs[DP_TEXT_BEGIN] = reinterpret_cast<HostProc>(&WriteTextBegin);
    if (t.defaultProcs) {
      for (int slot : {58, 59}) t.drawProcs[slot] = t.defaultProcs[slot];
    }
    RenderTextPass();
    err = WriteIntegerItem(t.runsCounted, t.runsCounted == 0 ? kRecord : kParam);
    if (err == kOk && t.runsCounted > 0) {
      t.drawProcs[DP_TEXT_RUN] = reinterpret_cast<HostProc>(&WriteTextProc);
      RenderTextPass();
      err = t.failure;
      // A pass that saw other runs than the count left the note without its last delimiter (or
      // with strings past NS): the export fails instead of writing a broken entity.
      if (err == kOk && t.runsWritten != t.runsCounted) err = kTextRunsDiffer;
    }
    HostRestoreDrawProcs();
  } else {
    err = kNoMemory;
  }
  HostEndTextCapture();
  t.drawProcs = t.defaultProcs = nullptr;
  return err;
}

int16_t WriteTextObject(int16_t object, int16_t inGroup, bool* wrote) {
  DirectoryEntry e = InitDirectoryEntry(object, 212, 0);
  e.subordinateSwitch = inGroup;
  e.entityUseFlag = 1;
  e.hierarchy = 1;
  BeginEntity(e);
  TRY(WriteIntegerItem(212, kParam));
  TRY(CaptureTextRuns(object));
  *wrote = true;
  return EndEntity(e);
}

// ---- groups as subfigures -----------------------------------------------------------------------

int16_t MemberCount(int16_t group) { return std::max<int16_t>(HostGetListItem(group, kListCount), 0); }

int16_t WriteSubfigureDefinition(int16_t group, int16_t inGroup) {
  Export& x = *g_export;
  if (x.written.Pointer(group) != -1) return kOk;
  DirectoryEntry e = InitDirectoryEntry(group, 308, -1);
  e.subordinateSwitch = inGroup;
  e.entityUseFlag = 2;
  e.hierarchy = 1;
  BeginEntity(e);
  const int16_t count = MemberCount(group);
  int32_t depth = 0;
  std::vector<int32_t> pointers;
  for (int16_t i = 0; i < count; ++i) {
    int16_t member = HostGetListItem(group, i);
    const ObjectHeader* h = HostGetObjectHeader(member);
    if (h && (h->kind == OBJ_GROUP || (h->kind == OBJ_TOOL && HostCanConvertObject(member) != 0))) ++depth;
    int32_t p = x.written.Pointer(member);
    if (p != -1) pointers.push_back(p);
  }
  TRY(WriteIntegerItem(308, kParam));
  TRY(WriteIntegerItem(depth, kParam));
  TRY(WriteHollerithItem("Group" + std::to_string(x.groupCount), kParam));
  TRY(WriteIntegerItem(static_cast<int32_t>(pointers.size()), pointers.empty() ? kRecord : kParam));
  for (size_t i = 0; i < pointers.size(); ++i) {
    TRY(WriteIntegerItem(pointers[i], i + 1 == pointers.size() ? kRecord : kParam));
  }
  TRY(EndEntity(e));
  ++x.groupCount;
  return x.written.Record(group, e.sequenceNumber);
}

int16_t WriteSubfigureInstance(int16_t group) {
  DirectoryEntry e = InitDirectoryEntry(group, 408, -1);
  e.subordinateSwitch = 0;
  e.entityUseFlag = 0;
  e.hierarchy = 1;
  BeginEntity(e);
  TRY(WriteIntegerItem(408, kParam));
  TRY(WriteIntegerItem(g_export->written.Pointer(group), kParam));
  for (int k = 0; k < 3; ++k) TRY(WriteRealItem(0, kParam));
  TRY(WriteRealItem(kOne, kRecord));
  return EndEntity(e);
}

int g_groupDepth = 0;

int16_t WriteGroupObject(int16_t group, int16_t inGroup) {
  if (g_groupDepth >= kGroupDepthLimit) return kOk;
  ++g_groupDepth;
  int16_t err = kOk;
  const int16_t count = MemberCount(group);
  for (int16_t i = 0; i < count && err == kOk; ++i) err = WriteObjectEntity(HostGetListItem(group, i), 1);
  if (err == kOk) err = WriteSubfigureDefinition(group, inGroup);
  if (err == kOk) err = WriteSubfigureInstance(group);
  --g_groupDepth;
  return err;
}

// ---- tool-owned objects -----------------------------------------------------------------------

int16_t WriteConvertedObject(int16_t object, int16_t inGroup, bool* wrote) {
  if (HostCanConvertObject(object) == 0) return kOk;
  Export& x = *g_export;
  int16_t copy = 0;
  for (int32_t i = 0; i < x.converted.Count(); ++i) {
    if (x.converted.Items()[i].object == object) copy = x.converted.Items()[i].copy;
  }
  if (copy == 0) {
    copy = HostConvertObject(object, 0);
    if (copy <= 0) return kConvertFailed;
    if (int16_t err = x.converted.Append(ConvertedEntry{object, copy})) {
      HostDisposeObject(copy);
      return err;
    }
  }
  const int32_t before = Sec().Next(kDirectory);
  TRY(WriteObjectEntity(copy, inGroup));
  *wrote = Sec().Next(kDirectory) != before;
  return kOk;
}

int16_t WriteObjectEntity(int16_t object, int16_t inGroup) {
  if (g_export->written.Pointer(object) != -1) return kOk;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return kOk;
  uint8_t kind = h->kind;
  const uint16_t flags = h->flags;
  // The host answers 1 for every object of a hidden layer; those are written with blank status
  // 1. Only an object hidden on a visible layer is left out.
  if (g_export->layers.visible && HostIsObjectHidden(object)) kind = 0;
  bool wrote = false;
  int16_t err = kOk;
  switch (kind) {
    case OBJ_LINE: err = WriteLineObject(object, inGroup, &wrote); break;
    case OBJ_RECT: err = WriteRectObject(object, inGroup, &wrote); break;
    case OBJ_ROUND_RECT: err = WriteRoundRectObject(object, inGroup, &wrote); break;
    case OBJ_OVAL: err = WriteOvalObject(object, inGroup, &wrote); break;
    case OBJ_ARC: err = WriteArcObject(object, inGroup, &wrote); break;
    case OBJ_POLYGON:
      err = (flags & OBJ_FLAG_SMOOTHED) ? WriteSplineObject(object, inGroup, true, &wrote)
                                        : WritePolylineObject(object, inGroup, &wrote);
      break;
    case OBJ_CURVE: err = WriteSplineObject(object, inGroup, false, &wrote); break;
    case OBJ_TEXT: err = WriteTextObject(object, inGroup, &wrote); break;
    // A group records itself by its 308 entry; its 408 is never recorded.
    case OBJ_GROUP: err = WriteGroupObject(object, inGroup); break;
    case OBJ_TOOL: err = WriteConvertedObject(object, inGroup, &wrote); break;
    default: break;  // bitmaps have no entity
  }
  HostBusyTick();
  if (err == kOk && wrote) err = g_export->written.Record(object, Sec().Next(kDirectory) - 2);
  return err == kOk ? kOk : ReportIgesError(err, kErrorContext);
}

// ---- sections -----------------------------------------------------------------------------------

const char kStartText[] =
    "IGES file generated from a Draxel\xAA drawing by the IGES Windows tool, version 1.0,from Quorla Software Inc.";

int16_t WriteStartSection() {
  Sec().Select(kStart);
  TRY(Sec().WriteRawText(kStartText));
  return Sec().EndLine();
}

// The largest right or bottom coordinate of any object and the document's size words, in
// whole points, as inches.
Fixed IgesModelExtent() {
  bool any = false;
  LongRect all{};
  ForEachLayerObject([&](int16_t object) -> int16_t {
    LongRect r = BoundsOf(object);
    if (!any) {
      all = r;
      any = true;
    } else {
      HostUnionLongRect(&all, &r, &all);
    }
    return kOk;
  });
  int32_t extent = 0;
  if (any) extent = std::max(all.right >> 16, all.bottom >> 16);
  if (uint8_t* d = g_export->layers.document) {
    extent = std::max<int32_t>(extent, DocGet<int16_t>(d, kSizeWordA));
    extent = std::max<int32_t>(extent, DocGet<int16_t>(d, kSizeWordB));
  }
  return SaturatedFixed(static_cast<long double>(extent) * 65536.0L / 72.0L);
}

// The date and time as IGES readers expect them: YYYYMMDD.HHNNSS.
std::string Timestamp() {
  uint16_t date = 0, time = 0;
  HostGetDosDateTime(&date, &time);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d.%02d%02d%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

int16_t WriteGlobalSection() {
  Sec().Select(kGlobal);
  const std::string& path = g_export->path;
  // The product's name is the path without its extension; a path too short to have one names
  // nothing, and the parameter is left empty.
  auto product = [&]() -> int16_t {
    if (path.size() < 4) return Sec().WriteItem("", kParam);
    return WriteHollerithItem(path.substr(0, path.size() - 4), kParam);
  };
  TRY(Sec().WriteRawText(",,"));
  TRY(product());
  TRY(WriteHollerithItem(path, kParam));
  TRY(WriteHollerithItem("Draxel/Windows 1.0", kParam));
  TRY(WriteHollerithItem("IGES Tool 1.0", kParam));
  for (int32_t v : {32, 38, 6, 99, 15}) TRY(WriteIntegerItem(v, kParam));
  TRY(product());
  TRY(WriteIntegerItem(1, kParam));
  TRY(WriteIntegerItem(1, kParam));
  TRY(Sec().WriteItem("4HINCH", kParam));
  TRY(WriteIntegerItem(32767, kParam));
  TRY(WriteRealItem(HostFixedDivide(127 * kOne, kUnitsPerInch), kParam));
  TRY(WriteHollerithItem(Timestamp(), kParam));
  TRY(Sec().WriteItem("1.0D-8", kParam));
  TRY(WriteRealItem(IgesModelExtent(), kParam));
  TRY(WriteHollerithItem("IGES Tool Authors", kParam));
  TRY(WriteHollerithItem("Quorla Software Inc.", kParam));
  TRY(WriteIntegerItem(7, kParam));
  TRY(WriteIntegerItem(0, kRecord));
  return Sec().EndLine();
}

// Every non-standard foreground colour, once, in the order first met (group members included).
int16_t CollectColor(int16_t object, int depth) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return kOk;
  if (h->kind == OBJ_GROUP) {
    if (depth > 64) return kOk;
    for (int16_t i = 0;; ++i) {
      int16_t member = HostGetListItem(object, i);
      if (member <= 0) break;
      TRY(CollectColor(member, depth + 1));
    }
    return kOk;
  }
  uint16_t rgb[3];
  std::memcpy(rgb, h->foreColor, sizeof rgb);
  if (StandardColorNumber(rgb) != 0) return kOk;
  const ColorEntry* known = g_export->colors.Items();
  for (int32_t i = 0; known && i < g_export->colors.Count(); ++i) {
    if (std::memcmp(known[i].rgb, rgb, sizeof rgb) == 0) return kOk;
  }
  ColorEntry e{};
  std::memcpy(e.rgb, rgb, sizeof rgb);
  return g_export->colors.Append(e);
}

// Definitions take the visibility of the layer current when the export began.
void DefinitionStatus(DirectoryEntry& e) {
  e.blankStatus = g_export->layers.visible ? 0 : 1;
  e.subordinateSwitch = 0;
  e.entityUseFlag = 2;
  e.hierarchy = 0;
}

int16_t WriteColorDefinitions() {
  ColorEntry* entries = g_export->colors.Items();
  for (int32_t i = 0; i < g_export->colors.Count(); ++i) {
    entries = g_export->colors.Items();
    DirectoryEntry e;
    e.entityType = 314;
    BeginEntity(e);
    entries[i].pointer = -e.sequenceNumber;
    TRY(WriteIntegerItem(314, kParam));
    for (int c = 0; c < 3; ++c) {
      Fixed percent = HostRealToFixed(static_cast<long double>(entries[i].rgb[c]) / 65535.0L * 100.0L);
      TRY(WriteRealItem(percent, c == 2 ? kRecord : kParam));
    }
    DefinitionStatus(e);
    TRY(EndEntity(e));
  }
  return kOk;
}

int16_t CollectLineFonts() {
  const int16_t count = HostGetTableCount();
  for (int16_t i = 1; i <= count; ++i) {
    uint8_t buffer[62] = {};
    DashRecord dash;
    if (!HostGetTableEntry(i, reinterpret_cast<DashRecord*>(buffer))) return kDashTableMissing;
    std::memcpy(&dash, buffer, sizeof dash);
    bool standard = false;
    for (const DashRecord& s : kStandardDashes) standard = standard || HostCompareRecord(&s, &dash) == 1;
    if (!standard) TRY(g_export->lineFonts.Append(LineFontEntry{i, 0}));
  }
  return kOk;
}

int16_t WriteLineFontDefinitions() {
  for (int32_t i = 0; i < g_export->lineFonts.Count(); ++i) {
    DirectoryEntry e;
    e.entityType = 304;
    e.formNumber = 2;
    BeginEntity(e);
    g_export->lineFonts.Items()[i].pointer = -e.sequenceNumber;
    uint8_t buffer[62] = {};
    DashRecord dash;
    if (!HostGetTableEntry(g_export->lineFonts.Items()[i].index, reinterpret_cast<DashRecord*>(buffer))) {
      return kDashEntryMissing;
    }
    std::memcpy(&dash, buffer, sizeof dash);
    const int m = std::clamp<int>(dash.count, 0, kDashMaxSegments);
    TRY(WriteIntegerItem(304, kParam));
    TRY(WriteIntegerItem(m, kParam));
    for (int k = 0; k < m; ++k) TRY(WriteRealItem(HostFixedDivide(dash.lengths[k], kUnitsPerInch), kParam));
    TRY(Sec().WriteItem(kPatternText[m], kRecord));
    e.lineFontPattern = e.sequenceNumber;
    DefinitionStatus(e);
    TRY(EndEntity(e));
  }
  return kOk;
}

int16_t WriteLayerObjects() {
  return ForEachLayerObject([](int16_t object) { return WriteObjectEntity(object, 0); });
}

int16_t AllocExportBuffers() {
  TRY(Sec().Allocate());
  TRY(g_export->colors.Allocate());
  TRY(g_export->lineFonts.Allocate());
  int32_t objects = g_export->layers.document ? DocGet<int16_t>(g_export->layers.document, doc::kObjectCount) : 0;
  TRY(g_export->written.Allocate(objects + 1));
  return g_export->converted.Allocate();
}

// Writes what the sections hold, S to T, and frees everything the export allocated.
int16_t FlushSections() {
  Export& x = *g_export;
  x.colors.Free();
  int16_t err = kOk;
  for (Section s : {kStart, kGlobal, kDirectory, kParameter, kTerminate}) {
    int32_t count = Sec().Used(s);
    if (err == kOk && count > 0) {
      if (HostFileWrite(x.file, &count, Sec().Bytes(s)) != 0) err = -1;
    }
    Sec().Free(s);
  }
  x.lineFonts.Free();
  x.written.Free();
  if (x.converted.Count() > 0) {
    uint8_t busy = 0;
    HostGetSetValue(HV_BUSY, &busy, kValueGet);
    uint8_t on = 1;
    HostGetSetValue(HV_BUSY, &on, kValueSet);
    for (int32_t i = 0; i < x.converted.Count(); ++i) HostDisposeObject(x.converted.Items()[i].copy);
    HostGetSetValue(HV_BUSY, &busy, kValueSet);
  }
  x.converted.Free();
  return err;
}

}  // namespace

// ---- shared routines ----------------------------------------------------------------------------

int16_t ReportIgesError(int16_t code, int16_t context) {
  if (code == kOk || code == kErrorShown) return code;
  char text[16];
  std::snprintf(text, sizeof text, "%s", context < 1999 ? "ERROR...1" : "ERROR...2");
  HostReportError(text, code, static_cast<uint32_t>(static_cast<int32_t>(context)));
  return kErrorShown;
}

const DashRecord* StandardDashes() { return kStandardDashes; }

const uint16_t* StandardColor(int n) { return kStandardColors[n >= 1 && n <= 8 ? n : 1]; }

int32_t StandardColorNumber(const uint16_t rgb[3]) {
  for (int n = 1; n <= 8; ++n) {
    if (std::memcmp(kStandardColors[n], rgb, sizeof kStandardColors[n]) == 0) return n;
  }
  return 0;
}

int32_t LineWeightOf(Fixed penWidth, Fixed penHeight) {
  const long double gradation = (127.0L / 72.0L) / 32767.0L;
  const long double inches = (static_cast<long double>(penWidth) + penHeight) / 2.0L / 65536.0L / 72.0L;
  // The quotient of a whole point count is within rounding of a whole number of gradations only
  // by accident; a hair of slack keeps an exact product from falling one short.
  return static_cast<int32_t>(std::floor(inches / gradation + 1e-9L));
}

LongPt EllipsePointAt(const LongRect& rect, int theta) {
  while (theta < 0) theta += 360;
  while (theta >= 360) theta -= 360;
  const long double ch = (static_cast<long double>(rect.left) + rect.right) / 2;
  const long double cv = (static_cast<long double>(rect.top) + rect.bottom) / 2;
  auto point = [](long double v, long double h) { return LongPt{SaturatedFixed(v), SaturatedFixed(h)}; };
  switch (theta) {
    case 0: return point(rect.top, ch);
    case 90: return point(cv, rect.right);
    case 180: return point(rect.bottom, ch);
    case 270: return point(cv, rect.left);
    default: break;
  }
  int phi = theta < 90 ? 90 - theta : theta < 180 ? theta - 90 : theta < 270 ? 270 - theta : theta - 270;
  const long double t = std::tan(static_cast<long double>(phi) * 3.14159265358979323846264338327950288L / 180.0L);
  const long double hw = (static_cast<long double>(rect.right) - rect.left) / 2;
  const long double hh = (static_cast<long double>(rect.bottom) - rect.top) / 2;
  const long double denominator = hh * hh + t * t * hw * hw;
  const long double x = denominator == 0 ? 0 : std::sqrt(hh * hh * hw * hw / denominator);
  const long double y = t * x;
  const long double h = theta <= 180 ? ch + x : ch - x;
  const long double v = (theta < 90 || theta > 270) ? cv - y : cv + y;
  return point(v, h);
}

std::string ExtendedText(long double value) {
  long double magnitude = std::fabs(value);
  long double scaled = std::floor(magnitude * 10000.0L + 0.5L);
  if (scaled > 9e18L) scaled = 9e18L;
  const auto units = static_cast<long long>(scaled);
  std::string digits = std::to_string(units % 10000 + 10000).substr(1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return (value < 0 && units != 0 ? "-" : "") + std::to_string(units / 10000) + "." + digits;
}

int16_t WriteIgesFile(const FileIoRecord& record) {
  HostSetValueLong(HV_100, 0);
  if (HostCheckMemory()) return IO_NOT_STARTED;
  Export x;
  g_export = &x;
  x.file = record.outputHandle;
  x.path.assign(record.path, strnlen(record.path, sizeof record.path));
  RefreshLayerState();
  x.layers.firstLayer = x.layers.current;
  const bool firstVisible = x.layers.visible;
  int16_t err = AllocExportBuffers();
  if (err == kOk) err = WriteStartSection();
  if (err == kOk) err = WriteGlobalSection();
  if (err == kOk) {
    err = ForEachLayerObject([](int16_t object) { return CollectColor(object, 0); });
  }
  x.layers.visible = firstVisible;
  if (err == kOk) err = WriteColorDefinitions();
  if (err == kOk) err = CollectLineFonts();
  if (err == kOk) err = WriteLineFontDefinitions();
  if (err == kOk) err = WriteLayerObjects();
  if (err == kOk) err = Sec().WriteTerminate();
  err = ReportIgesError(err, kErrorContext);
  // A failed write after a failure already shown is not shown again.
  int16_t written = FlushSections();
  if (err == kOk) err = ReportIgesError(written, kErrorContext);
  g_export = nullptr;
  return err;
}

}  // namespace iges

// The capture's procedures. Runs flagged 0x10 are drawn for something else and are skipped (-1);
// the text's own runs (0x08) are counted (-1) or written; any other run is left to the host (0).
DX_EXPORT int16_t CountTextProc(int16_t, const uint8_t*, StyleParms*, WizPtrParms* state) {
  const uint8_t f = iges::RunFlags(state);
  if (f & kRunDrawnForOther) return -1;
  if (f & kRunOwnCharacters) {
    ++iges::g_text.runsCounted;
    return -1;
  }
  return 0;
}

DX_EXPORT int16_t WriteTextProc(int16_t count, const uint8_t* text, StyleParms* style, WizPtrParms* state) {
  const uint8_t f = iges::RunFlags(state);
  if (f & kRunDrawnForOther) return -1;
  if (!(f & kRunOwnCharacters)) return 0;
  iges::TextCapture& t = iges::g_text;
  ++t.runsWritten;
  // After a failed write (or past the counted runs) nothing more goes into the note: the export
  // fails once the pass is over.
  if (t.failure != iges::kOk || t.runsWritten > t.runsCounted) return t.failure;
  if (count < 0 || (count > 0 && !text) || !style) {
    t.failure = iges::kTextRunsDiffer;
    return t.failure;
  }
  t.failure = iges::WriteNoteString(count, text, *style);
  return t.failure;
}

DX_EXPORT void WriteTextBegin() {}

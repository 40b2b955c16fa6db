// The host of the selection by attributes: how an object's colours, arrow and picture-ness are
// compared with a criteria set, the arrow type pop-up, the current arrow of the attribute
// palette and the pattern brushes the set's samples are drawn with. docs/host.md, "Selection by
// attributes".
//
// What this host decides where the tools leave it open:
// - Colours compare as the object is drawn: the red, green and blue words of the header. A CMYK
//   record is a colour the object must have been given as such: the kept record's flags and its
//   four ink words must be the record's too (names aside), so a CMYK set never matches an RGB
//   object that happens to show the same light.
// - An object's arrow record is its 30-byte head record and the ends word at +30. A document's
//   lines and open paths carry their head at the end, so the ends word is 1 for every object
//   with a head: the arrow type of an object is 1 or 0.
#include <cstring>
#include <string>

#include "bind.h"
#include "docrec.h"
#include "host/arrow.h"
#include "host/document.h"
#include "table_popup.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

constexpr size_t kArrowRecordSize = 32;  // the head record, then the ends word
constexpr size_t kEndsWord = 30;
constexpr int16_t kArrowControl = 7;     // the attribute palette's arrow control
constexpr int kArrowTypes = 11;          // 1 .. 11; 0 is none

// The object's head record with its ends word; false (the record zeroed) when it has no head.
bool ArrowsOf(int16_t object, uint8_t* record) {
  std::memset(record, 0, kArrowRecordSize);
  const intptr_t has[] = {object};
  if (Dispatch(HostObjectHasArrows.kNumber, has, 1) == 0) return false;
  const intptr_t get[] = {object, reinterpret_cast<intptr_t>(record)};
  Dispatch(HostGetObjectArrowheads.kNumber, get, 2);
  const uint16_t ends = 1;
  std::memcpy(record + kEndsWord, &ends, 2);
  return true;
}

bool ColorIs(const HostObject& o, const ColorRecord* c, bool fore) {
  const uint16_t* rgb = fore ? o.header->foreColor : o.header->backColor;
  if (c->red != rgb[0] || c->green != rgb[1] || c->blue != rgb[2]) return false;
  if (!(c->flags & COLOR_CMYK)) return true;
  const ColorRecord kept = KeptColorRecord(o, fore);
  return std::memcmp(&kept, c, offsetof(ColorRecord, nameLength)) == 0;
}

int16_t SameColor(S& s, int service, const ColorRecord* c, int16_t object, bool fore) {
  if (!c) {
    s.Fail(service, "null colour record");
    return 0;
  }
  HostObject* o = object >= 3 ? FindObject(s, object) : nullptr;
  if (!o) return 0;
  if (ColorIs(*o, c, fore)) return 1;
  // The text an object holds is what the user sees coloured.
  HostObject* text = o->header->attachedObject >= 3 ? FindObject(s, o->header->attachedObject) : nullptr;
  return text && text->header->kind == OBJ_TEXT && ColorIs(*text, c, fore) ? 1 : 0;
}

#if DX_HAVE_USER
int16_t ArrowTypeOf(const void* record) {
  int16_t type = 0;
  std::memcpy(&type, static_cast<const uint8_t*>(record) + kEndsWord, 2);
  return type;
}

std::string ArrowTypeName(int16_t type) { return type == 0 ? "None" : "Arrow Type " + std::to_string(type); }

// A head at x pointing away from the line's middle (dir -1 to the left, 1 to the right).
void Head(HDC dc, int x, int y, int dir) {
  const POINT p[3] = {{static_cast<int16_t>(x), static_cast<int16_t>(y)},
                      {static_cast<int16_t>(x - 5 * dir), static_cast<int16_t>(y - 3)},
                      {static_cast<int16_t>(x - 5 * dir), static_cast<int16_t>(y + 3)}};
  Polygon(dc, p, 3);
}

// The button: a line across with heads where the type puts them (the right end, the left end,
// both), or the type's name for the types that put heads elsewhere.
void DrawArrowType(HDC dc, const RECT& r, const void* record) {
  const int16_t type = ArrowTypeOf(record);
  const int y = (r.top + r.bottom) / 2, left = r.left + 4, right = r.right - 4;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  MoveTo(dc, left, y);
  LineTo(dc, right, y);
  const int ends = type >= 1 && type <= 7 ? ((type - 1) % 4) + 1 : (type >= 9 ? type - 8 : 0);
  if (ends == 1 || ends == 3) Head(dc, right, y, 1);
  if (ends == 2 || ends == 3) Head(dc, left, y, -1);
  if (type >= 9) Head(dc, (left + right) / 2, y, ends == 2 ? -1 : 1);
  SelectObject(dc, oldBrush);
}

const TablePopupKind kArrowTypePopup{
    "Arrow Type", kArrowTypes + 1, &DrawArrowType,
    [](S&, int chosen, void* record) {
      const int16_t type = static_cast<int16_t>(chosen - 1);
      std::memcpy(static_cast<uint8_t*>(record) + kEndsWord, &type, 2);
    },
    nullptr, [](int i) { return ArrowTypeName(static_cast<int16_t>(i - 1)); },
    [](const void* record) { return ArrowTypeName(ArrowTypeOf(record)); },
};

HBRUSH PatternBrush(S& s, int16_t pattern) {
  const uint8_t* rec = s.Record();
  const HGLOBAL table = static_cast<HGLOBAL>(doc::Get<uint32_t>(rec, doc::kPatternTable));
  const int count = doc::Get<int16_t>(rec, doc::kPatternCount);
  if (pattern < 1 || pattern > count || !table || GlobalSize(table) < static_cast<DWORD>(2 + 8 * pattern)) {
    return CreateSolidBrush(RGB(0, 0, 0));
  }
  const auto* bits = static_cast<const uint8_t*>(GlobalLock(table)) + 2 + 8 * (pattern - 1);
  const intptr_t args[] = {reinterpret_cast<intptr_t>(bits)};
  const auto brush = static_cast<HBRUSH>(Dispatch(HostPatternToBrush.kNumber, args, 1));
  GlobalUnlock(table);
  return brush;
}
#endif

}  // namespace

void BindSelectionServices() {
  Bind<HostCall647>([](S& s, const ColorRecord* color, int16_t object) -> int16_t {
    return SameColor(s, HostCall647.kNumber, color, object, true);
  });
  Bind<HostCall648>([](S& s, const ColorRecord* color, int16_t object) -> int16_t {
    return SameColor(s, HostCall648.kNumber, color, object, false);
  });
  Bind<HostCall645>([](S&, int16_t object) -> int16_t {
    uint8_t record[kArrowRecordSize];
    ArrowsOf(object, record);
    int16_t type = 0;
    std::memcpy(&type, record + kEndsWord, 2);
    return type;
  });
  Bind<HostGetObjectArrows>([](S& s, int16_t object, void* arrows) -> int16_t {
    if (!arrows) {
      s.Fail(HostGetObjectArrows.kNumber, "null arrow record");
      return 0;
    }
    return ArrowsOf(object, static_cast<uint8_t*>(arrows)) ? 1 : 0;
  });
  Bind<HostIsImageObject>([](S& s, int16_t object) -> int16_t {
    HostObject* o = object >= 3 ? FindObject(s, object) : nullptr;
    return o && o->header->kind == OBJ_BITMAP ? 1 : 0;
  });
  Bind<HostTestState642>([](S& s) -> int16_t {
    if (s.document.empty()) return 0;
    for (int i = 0; i < LayerCount(s); ++i) {
      if (!ReadLayerList(s, i).empty()) return 1;
    }
    return 0;
  });
  Bind<HostShowSwatch717>([](S& s, HostWinHandle window, int16_t control, void* record) {
    if (!record) return s.Fail(HostShowSwatch717.kNumber, "null record");
    auto* out = static_cast<uint8_t*>(record);
    std::memset(out, 0, kArrowRecordSize);
    bool known = false;
    const auto palette = static_cast<HostWinHandle>(ReadValue(s, HV_PALETTE_WINDOW, &known));
    if (!window || window != palette || control != kArrowControl) return;
    const int16_t current = doc::Get<int16_t>(s.Record(), doc::kCurrentArrowhead);
    const int index = current < 0 || current >= kArrowTableSize ? 0 : current;
    std::memcpy(out, s.Record() + doc::kArrowheads + doc::kArrowheadRecordSize * static_cast<size_t>(index),
                sizeof(ArrowheadRecord));
    const uint16_t ends = 1;
    std::memcpy(out + kEndsWord, &ends, 2);
  });
#if DX_HAVE_USER
  Bind<HostBindPopup384>([](S& s, HostWinHandle dialog, int16_t control, int16_t label, void* arrows) {
    if (!BindTablePopup(kArrowTypePopup, dialog, control, 0, arrows)) {
      s.Fail(HostBindPopup384.kNumber, "no control " + std::to_string(control) + " or no variable");
    }
  });
  Bind<HostGetBrush733>([](S& s, int16_t pattern) -> HostWinHandle {
    return static_cast<HostWinHandle>(PatternBrush(s, pattern));
  });
#endif
}

}  // namespace hostapp

// The macro tool ("Macr"): the "&Macros" menu, masters made from the selection under a name, and
// the instances the tool places from them. An instance is a tool object owned by this tool whose
// data is its reference rectangle and edit log (macro_log.h); every time it is drawn it shows a
// fresh copy of its master fitted to its rectangle, with its own edits played back onto the copy.
//
// The host may call the entry again from inside a dialog or a host service, so the parameter
// block of the running call is kept in a global that every call saves and restores.
#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <new>

#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_value.h"
#include "macro_log.h"
#include "macro_names.h"
#include "macro_set.h"
#include "shapehub/element_list.h"
#include "shapehub/offscreen_port.h"
#include "windows.h"

using namespace macros;

DX_EXPORT BOOL NEWMACRODLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT int16_t ReindexAMacro(int16_t object, void* index);
DX_EXPORT int16_t UnlinkAMacro(int16_t object, void* unlink);
DX_EXPORT intptr_t MacroPaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam);

// What UnlinkAMacro collects into: the macro's index (-1 every macro) and the handle that grows
// by one object number for each instance found.
struct ULMStruct {
  int16_t index;
  HostHandle* handle;
};

namespace {

constexpr uint32_t kSignature = FourCC("Macr");
constexpr int16_t kMacrosMenuKind = 13;
constexpr int16_t kMacrosMenuPosition = 256;
constexpr int kMaxMacros = 1000;
constexpr int kMaxDrawDepth = 5;    // a sixth nested drawing of an instance is skipped
constexpr int kMaxUnlinkDepth = 5;
constexpr Fixed kSixteenth = 4096;
constexpr int kClickUnits = 10;     // a placement smaller than this both ways was a click

enum : UINT {
  kMacrosText = 101, kDeleteText = 102, kReplaceText = 103, kSaveQuestion = 301, kSetName = 4998, kCaption = 4999,
  kSetFilter = 5002, kClearQuestion = 5003,
  kDeleteQuestion = 5001, kReplaceQuestion = 5004, kReplaceFailed = 5005, kCannotBeMacro = 5006,
};
enum : int { kNameEdit = 200, kOkButton = 201, kCancelButton = 202 };
enum : int16_t { kAddCommand = 1, kUnlinkCommand = 4, kLoadCommand = 6, kSaveCommand = 7, kClearCommand = 8 };
// Positions in the macro menu.
enum : int { kAddItem = 0, kDeleteItem = 1, kReplaceItem = 2, kUnlinkItem = 3, kSaveItem = 6, kClearItem = 7 };

HINSTANCE g_instance = 0;
ToolParams* g_pb = nullptr;
uint8_t* g_doc = nullptr;
int16_t g_currentMacro = 1;
int g_drawDepth = 0;
int g_unlinkDepth = 0;
char g_name[kNameSize] = {};
bool g_macroSetChanged = false;
bool g_collectFailed = false;  // UnlinkAMacro's handle could not grow during the last walk
HMENU g_menus[3] = {};
bool g_menuHung[3] = {};
HWND g_palette = 0;  // the "Macros" palette while it is open
char g_paletteTitle[] = "Macros";
const char kSampleText[] = "XX";  // its height sizes the palette's items

// The pictures of the macros, one 60 x 80 bitmap per macro in index order, for the document whose
// key (HV_59) was read when they were made. `handle` is a locked block of `count` bitmap words;
// 0 and 0 when there is none.
struct PreviewCache {
  HostHandle handle = 0;
  int count = 0;
  int32_t key = 0;
};
PreviewCache g_cache;

using dxws::SetValue;
using dxws::Value;

std::string LoadText(UINT id) {
  char text[256] = {};
  LoadString(g_instance, id, text, sizeof text);
  return text;
}

int16_t KindM() { return g_pb ? static_cast<int16_t>(g_pb->toolData >> 16) : 0; }
int16_t KindD() { return g_pb ? static_cast<int16_t>(g_pb->toolData & 0xFFFF) : 0; }

int16_t MacroList() { return Value<int16_t>(HV_MACRO_LIST); }
int MacroCount() {
  const int16_t list = MacroList();
  return list > 2 ? std::max<int>(0, HostGetListItem(list, -1)) : 0;
}

int Message(UINT text, UINT flags, int32_t owner) {
  return MessageBox(Value<HWND>(owner), LoadText(text).c_str(), LoadText(kCaption).c_str(), flags);
}

LongRect BoundsOf(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

void InitInstanceHeader(ObjectHeader* h) {
  h->owner = kSignature;
  h->penWidth = 15;
  h->penHeight = 15;
  h->penWidthFraction = 0;
  h->penHeightFraction = 0;
  h->penMode = 8;
  h->penPattern = 255;
  h->fillPattern = 255;
  h->host44 = 0;
  for (int i = 0; i < 3; ++i) {
    h->foreColor[i] = 0;
    h->backColor[i] = 65535;
  }
}

// The master's bounds and bounds fractions: an instance's reference rectangle.
bool MasterRect(int16_t index, uint8_t* out) {
  const int16_t list = MacroList();
  const int16_t master = list > 2 ? HostGetListItem(list, index) : 0;
  const ObjectHeader* m = master > 2 ? HostGetObjectHeader(master) : nullptr;
  if (!m) return false;
  std::memcpy(out, m->bounds, 8);
  std::memcpy(out + 8, m->boundsFraction, 8);
  return true;
}

// ---- Menus

void InstallMacroMenus(ToolParams* pb) {
  const char* names[3] = {"MACROMENU", "DELMACROMENU", "REPMACROMENU"};
  for (int i = 0; i < 3; ++i) g_menus[i] = LoadMenu(g_instance, names[i]);
  uint16_t handle = static_cast<uint16_t>(g_menus[0]);
  const int16_t kindM = HostInsertMenuItem(LoadText(kMacrosText).c_str(), kMacrosMenuKind, kSignature, kMacrosMenuPosition, &handle);
  g_menuHung[0] = handle != 0;
  handle = static_cast<uint16_t>(g_menus[1]);
  const int16_t kindD = HostInsertMenuItem(LoadText(kDeleteText).c_str(), kindM, kSignature, 2, &handle);
  g_menuHung[1] = handle != 0;
  handle = static_cast<uint16_t>(g_menus[2]);
  HostInsertMenuItem(LoadText(kReplaceText).c_str(), kindM, kSignature, 3, &handle);
  g_menuHung[2] = handle != 0;
  pb->toolData = static_cast<uint16_t>(kindD) | static_cast<uint32_t>(static_cast<uint16_t>(kindM)) << 16;
}

void FreeMacroMenus() {
  // A menu the host hung under its item is the host's; one it did not take is still ours.
  for (int i = 0; i < 3; ++i) {
    if (g_menus[i] && !g_menuHung[i]) DestroyMenu(g_menus[i]);
    g_menus[i] = 0;
    g_menuHung[i] = false;
  }
}

const MenuEntry* EntryOf(ToolParams* pb) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int16_t row = msgArgLo(pb);
  if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return nullptr;
  return rows + row;
}

void UpdateMacroMenus(ToolParams* pb) {
  const int16_t documents = HostGetValueShort(HV_DOCUMENT_COUNT);
  if (documents == 0) return;
  const MenuEntry* e = EntryOf(pb);
  if (!e) return;
  const HMENU menu = static_cast<HMENU>(e->menu & 0xFFFF);
  if (e->kind == kMacrosMenuKind) {
    if (documents > 0) EnableMenuItem(menu, e->position - 1u, MF_BYPOSITION | MF_ENABLED);
    return;
  }
  if (e->kind != static_cast<uint16_t>(KindM())) {
    // The Delete and Replace lists: the names of the set, in order, rebuilt every time.
    const HostWinHandle list = static_cast<HostWinHandle>(e->menu & 0xFFFF);
    for (int n = HostGetMenuItemCount(list); n > 0; --n) HostDeleteMenuItem(list, 1);
    HostCall973(list, 0);
    char name[kNameSize];
    for (int i = 0, count = MacroCount(); i < count; ++i) {
      GetMacroName(g_doc, i, name);
      HostInsertMenuText(list, 0, 0, HostCall971(list, 0), name);
    }
    return;
  }
  auto set = [&](int position, bool on) {
    EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  };
  const int selected = HostCountSelected();
  if (selected != 0 && DocGet<int16_t>(g_doc, doc::kSelection) == 1) {
    set(kReplaceItem, true);
    const bool oneInstance = selected == 1 && IsOwnedByMacros(HostGetListItem(1, 0));
    set(kAddItem, !oneInstance);
    if (selected == 1) {
      set(kUnlinkItem, oneInstance);
      if (oneInstance) set(kReplaceItem, false);
    } else {
      set(kUnlinkItem, true);
      for (int i = 0; i < selected; ++i) {
        if (!IsOwnedByMacros(HostGetListItem(1, static_cast<int16_t>(i)))) {
          set(kUnlinkItem, false);
          break;
        }
      }
    }
  } else {
    set(kAddItem, false);
    set(kReplaceItem, false);
    set(kUnlinkItem, false);
  }
  const bool any = MacroCount() > 0;
  set(kDeleteItem, any);
  set(kSaveItem, any);
  set(kClearItem, any);
  if (!any) set(kReplaceItem, false);
}

// ---- Previews

constexpr int kPreviewWidth = 60, kPreviewHeight = 80, kPreviewPicture = 60;

uint16_t* PreviewWords() { return g_cache.handle ? static_cast<uint16_t*>(HostLockHandle(g_cache.handle)) : nullptr; }

void ClampCurrentMacro(int count) {
  if (g_currentMacro < 1 || g_currentMacro > count) g_currentMacro = 1;
}

// Every cached bitmap deleted and the block freed: no cache.
void FreePreviews() {
  if (uint16_t* words = PreviewWords()) {
    for (int i = 0; i < g_cache.count; ++i) {
      if (words[i]) DeleteObject(static_cast<HBITMAP>(words[i]));
    }
  }
  if (g_cache.handle) HostFreeHandle(g_cache.handle);
  g_cache.handle = 0;
  g_cache.count = 0;
}

// The height of `text` in the font selected into the desktop's device context (the default one,
// or the ANSI variable font with `ansi`).
int TextHeight(const char* text, bool ansi) {
  HDC dc = GetDC(0);
  if (!dc) return 0;
  HGDIOBJ old = ansi ? SelectObject(dc, GetStockObject(ANSI_VAR_FONT)) : 0;
  SIZE size{};
  GetTextExtentPoint(dc, text, static_cast<int>(std::strlen(text)), &size);
  if (ansi) SelectObject(dc, old);
  ReleaseDC(0, dc);
  return size.cy;
}

// A half of `d` rounded toward minus infinity.
Fixed FloorHalf(Fixed d) { return static_cast<Fixed>(static_cast<int32_t>(d) >> 1); }

// The master drawn small into a 60 x 80 bitmap, its name in the band below; 0 when no port can
// be had.
HBITMAP MakeMacroPreview(int index, const char* name, int16_t object) {
  const Fixed aspect = HostFixedDivide(50 << 16, 72 << 16);
  char stored[kNameSize] = {};
  if (!name) {
    GetMacroName(g_doc, index, stored);
    name = stored;
  }
  const ObjectHeader* h = object > 2 ? HostGetObjectHeader(object) : nullptr;
  if (!h) return 0;
  auto* port = new (std::nothrow) HostOffscreenPort;
  if (!port) return 0;
  port->slots = HostOffscreenPortClass();
  SetValue<int16_t>(HV_227, 2);
  SetValue<int16_t>(HV_38, 0);
  LongRect r = BoundsOf(object);
  const Fixed pw = static_cast<Fixed>(h->penWidth) * 65536 + h->penWidthFraction * 256;
  const Fixed ph = static_cast<Fixed>(h->penHeight) * 65536 + h->penHeightFraction * 256;
  const int16_t whole[4] = {h->bounds[0], h->bounds[1], h->bounds[2], h->bounds[3]};
  HostInsetLongRect(&r, -(pw + 5), -(ph + 5));
  // Fitted to the picture's proportions, centred: the shorter way grows on both sides.
  const Fixed w = r.right - r.left, ht = r.bottom - r.top;
  if (HostFixedDivide(w, ht) > aspect) {
    const Fixed half = FloorHalf(HostFixedDivide(w, aspect) - ht);
    r.top -= half;
    r.bottom += half;
  } else {
    const Fixed half = FloorHalf(HostFixedMultiply(ht, aspect) - w);
    r.left -= half;
    r.right += half;
  }
  const int t = TextHeight(name, true) * 13 / 10;
  // The band for the name, in the frame's units (64-bit: a large master's product would not fit).
  r.bottom += static_cast<Fixed>(static_cast<int64_t>(r.bottom - r.top) * t / 60);
  auto fail = [&]() -> HBITMAP {
    SetValue<int16_t>(HV_227, 0);
    OffscreenCall<OSP_DESTROY>(port)(port);
    return 0;
  };
  if (OffscreenCall<OSP_CREATE>(port)(port, &r, 0, kPreviewWidth, kPreviewHeight, 0, 0, 0, 0x8003) != 0) return fail();
  if (OffscreenCall<OSP_BEGIN_DRAWING>(port)(port) != 0) return fail();
  HostRedrawObjectRects(object, whole, whole);
  HostCall774(object);
  HDC dc = static_cast<HDC>(port->dc);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SetTextAlign(dc, 24);
  const RECT band{0, kPreviewPicture, kPreviewWidth, static_cast<int16_t>(kPreviewPicture + t)};
  HostDrawTextInRect(dc, &band, name, static_cast<int16_t>(std::strlen(name)));
  SelectObject(dc, old);
  SetValue<int16_t>(HV_227, 0);
  OffscreenCall<OSP_END_DRAWING>(port)(port);
  const HBITMAP bitmap = static_cast<HBITMAP>(port->bitmap);
  port->bitmap = 0;  // the bitmap is the cache's now, not the port's
  OffscreenCall<OSP_DESTROY>(port)(port);
  return bitmap;
}

void RebuildPreviews(int count, bool force) {
  const int32_t key = Value<int32_t>(HV_59);
  if (g_cache.handle && g_cache.key == key && !force) return;
  g_cache.key = key;
  FreePreviews();
  ClampCurrentMacro(count);
  if (count <= 0) return;
  // No block: no cache (every picture drawn as nothing), and the next use tries again.
  const HostHandle handle = HostNewHandle(count * 2);
  if (!handle || !HostLockHandle(handle)) {
    if (handle) HostFreeHandle(handle);
    return;
  }
  std::memset(HostLockHandle(handle), 0, static_cast<size_t>(count) * 2);
  g_cache.handle = handle;
  g_cache.count = count;
  const int16_t list = MacroList();
  for (int i = 0; i < count; ++i) {
    const HBITMAP bitmap = MakeMacroPreview(i, nullptr, HostGetListItem(list, static_cast<int16_t>(i)));
    if (uint16_t* words = PreviewWords()) words[i] = static_cast<uint16_t>(bitmap);
  }
}

void AddPreview(HBITMAP bitmap) {
  const int count = g_cache.count + 1;
  bool grown = false;
  if (!g_cache.handle) {
    g_cache.handle = HostNewHandle(2);
    grown = g_cache.handle != 0 && HostLockHandle(g_cache.handle) != nullptr;
  } else {
    HostSetHandleSize(&g_cache.handle, count * 2);
    grown = HostMemError() == 0 && HostGetHandleSize(g_cache.handle) >= count * 2;
  }
  if (!grown) {
    if (bitmap) DeleteObject(bitmap);
    FreePreviews();
    return;
  }
  g_cache.count = count;
  PreviewWords()[count - 1] = static_cast<uint16_t>(bitmap);
}

void RemovePreview(int index) {
  if (uint16_t* words = PreviewWords(); words && index >= 0 && index < g_cache.count) {
    if (words[index]) DeleteObject(static_cast<HBITMAP>(words[index]));
    std::memmove(words + index, words + index + 1, static_cast<size_t>(g_cache.count - index - 1) * 2);
    if (--g_cache.count == 0) {
      HostFreeHandle(g_cache.handle);
      g_cache.handle = 0;
    } else {
      // A block that cannot shrink keeps its tail: the count says what is there.
      HostSetHandleSize(&g_cache.handle, g_cache.count * 2);
    }
  }
  ClampCurrentMacro(g_cache.count);
}

// `index` from 1.
void SetPreview(HBITMAP bitmap, int index) {
  if (!g_cache.handle) {
    const int count = MacroCount();
    const HostHandle handle = count > 0 ? HostNewHandle(count * 2) : 0;
    if (!handle || !HostLockHandle(handle)) {
      if (handle) HostFreeHandle(handle);
      if (bitmap) DeleteObject(bitmap);
      return;
    }
    std::memset(HostLockHandle(handle), 0, static_cast<size_t>(count) * 2);
    g_cache.handle = handle;
    g_cache.count = count;
  }
  uint16_t* words = PreviewWords();
  if (!words || index < 1 || index > g_cache.count) {
    if (bitmap) DeleteObject(bitmap);
    return;
  }
  if (words[index - 1]) DeleteObject(static_cast<HBITMAP>(words[index - 1]));
  words[index - 1] = static_cast<uint16_t>(bitmap);
}

void RefreshPalette() {
  if (g_palette) HostPaletteRefresh(g_palette);
}

void SelectMacro(int index, bool activate) {
  g_currentMacro = static_cast<int16_t>(index);
  GetMacroName(g_doc, index - 1, g_name);
  if (activate) HostActivateTool(kSignature);
}

// ---- New Macro

int32_t NewMacro() {
  const int16_t list = MacroList();
  const int16_t selection = HostGetValueShort(HV_SELECTION_LIST);
  const int16_t source = selection == 1 && HostGetListItem(1, -1) == 1 ? HostGetListItem(1, 0) : selection;
  g_macroSetChanged = true;
  int16_t flag = 1;
  if (list == -1 || MacroCount() >= kMaxMacros || HostCanBeMacro(source, &flag) == 0) {
    Message(kCannotBeMacro, MB_OK, HV_MAIN_WINDOW);
    return 0;
  }
  const int16_t copy = HostDuplicateObject(source);
  if (copy <= 0) return 0;
  HostSendCommand26(TM_LINK_DUPLICATE, 2, 4096, 0, 0, 0, copy);
  HostUnlinkObject(copy);
  ObjectHeader* h = HostGetObjectHeader(copy);
  h->stackingPosition = static_cast<int16_t>(MacroCount());
  HostOffsetObject(copy, -static_cast<Fixed>(h->bounds[1]) * 65536, -static_cast<Fixed>(h->bounds[0]) * 65536, 0, 0);
  std::memset(g_name, 0, sizeof g_name);
  if (DialogBox(g_instance, "NEWMACRO", Value<HWND>(HV_MAIN_WINDOW), reinterpret_cast<DLGPROC>(NEWMACRODLGPROC)) != 0) {
    HostDisposeObject(copy);
    return 0;
  }
  HostInsertIntoGroup(list, copy, 1);
  if (HostMemError() != 0) {  // the list could not take it: the set stays as it was
    HostDisposeObject(copy);
    return 0;
  }
  g_macroSetChanged = true;
  const int count = MacroCount();
  AddPreview(MakeMacroPreview(count - 1, g_name, copy));
  SetMacroName(g_doc, count - 1, g_name);
  g_currentMacro = static_cast<int16_t>(count);
  GetMacroName(g_doc, count - 1, g_name);
  HostActivateTool(kSignature);
  RefreshPalette();
  return 0;
}

// ---- Unlinking

void UnlinkInstance(int16_t object, bool apply) {
  if (++g_unlinkDepth > kMaxUnlinkDepth) {
    --g_unlinkDepth;
    return;
  }
  const ObjectHeader* h = HostGetObjectHeader(object);
  const int16_t copy = h ? CopyMaster(h->param2) : 0;
  if (copy > 0) {
    if (apply) {
      ApplyEditsToCopy(object, copy);
      const LongRect b = BoundsOf(object);
      FitObjectToRect(&b, copy);
    }
    HostReplaceObject(copy, object);
    HostDisposeObject(copy);
  }
  --g_unlinkDepth;
}

int32_t UnlinkCommand() {
  const int selected = HostCountSelected();
  std::vector<int16_t> instances;
  if (selected > 1) {
    for (int i = 0; i < selected; ++i) {
      const int16_t m = HostGetListItem(1, static_cast<int16_t>(i));
      if (IsOwnedByMacros(m)) instances.push_back(m);
    }
  } else if (selected == 1 && IsOwnedByMacros(HostGetListItem(1, 0))) {
    instances.push_back(HostGetListItem(1, 0));
  }
  for (int16_t m : instances) UnlinkInstance(m, true);
  HostDeselectAll();
  return 0;
}

// Every instance of macro `index` (-1: of every macro) in the drawing and in the masters, made
// into ordinary objects that look as they did.
// The copies that will replace the instances, each with its instance's edits and fitted to it,
// all made before any instance changes: false (and none kept) when one cannot be made.
bool PrepareUnlinks(const std::vector<int16_t>& objects, std::vector<std::pair<int16_t, int16_t>>* out) {
  for (int16_t n : objects) {
    const ObjectHeader kept = *HostGetObjectHeader(n);
    const int16_t copy = CopyMaster(kept.param2);
    if (copy <= 0) {
      for (const auto& [object, made] : *out) HostDisposeObject(made);
      out->clear();
      return false;
    }
    ApplyEditsToCopy(n, copy);
    const LongRect b = BoundsOf(n);
    FitObjectToRect(&b, copy);
    *HostGetObjectHeader(n) = kept;  // the pen the copy gave back waits for the replacement
    out->push_back({n, copy});
  }
  return true;
}

int32_t UnlinkAllInstances(int16_t index) {
  HostHandle found = HostNewHandle(0);
  if (!found) return -108;
  ULMStruct u{index, &found};
  g_collectFailed = false;
  HostForEachDocumentObject(UnlinkAMacro, &u);
  if (!g_collectFailed) HostForEachListObject(MacroList(), UnlinkAMacro, &u);
  std::vector<int16_t> objects(static_cast<size_t>(HostGetHandleSize(found) / 2));
  if (!objects.empty()) std::memcpy(objects.data(), HostLockHandle(found), objects.size() * 2);
  HostFreeHandle(found);
  // Unlinking is all or nothing: an instance left linked to a macro that goes would name another
  // once the rest are renumbered. So one that could not even be collected stops it all.
  std::vector<std::pair<int16_t, int16_t>> copies;
  if (g_collectFailed || !PrepareUnlinks(objects, &copies)) return -108;
  for (const auto& [object, copy] : copies) {
    HostReplaceObject(copy, object);
    HostDisposeObject(copy);
  }
  return 0;
}

int32_t DeleteMacro() {
  const int16_t list = MacroList();
  if (list == -1 || MacroCount() == 0 || g_currentMacro == 0) return 0;
  const int16_t a = static_cast<int16_t>(g_currentMacro - 1);
  if (a < 0 || a >= MacroCount()) return 0;
  char name[kNameSize];
  GetMacroName(g_doc, a, name);
  char question[300];
  wsprintf(question, LoadText(kDeleteQuestion).c_str(), name);
  if (MessageBox(Value<HWND>(HV_DRAW_WINDOW), question, LoadText(kCaption).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) {
    return 0;
  }
  g_macroSetChanged = true;
  if (UnlinkAllInstances(a) != 0) return -108;  // nothing changed: the host tells of the memory
  HostForEachDocumentObject(ReindexAMacro, reinterpret_cast<void*>(static_cast<intptr_t>(a)));
  HostForEachListObject(list, ReindexAMacro, reinterpret_cast<void*>(static_cast<intptr_t>(a)));
  DeleteMacroName(g_doc, a);
  const int16_t master = HostGetListItem(list, a);
  if (ObjectHeader* m = master > 2 ? HostGetObjectHeader(master) : nullptr) m->parent = 0;
  HostDisposeObject(master);
  // The list's member words behind it move down; each master's stacking position is its index.
  auto* words = static_cast<int16_t*>(HostGetObjectData(list));
  const int count = words ? words[0] : 0;
  for (int i = a; i + 1 < count; ++i) {
    words[1 + i] = words[2 + i];
    if (ObjectHeader* m = HostGetObjectHeader(words[1 + i])) m->stackingPosition = static_cast<int16_t>(i);
    words = static_cast<int16_t*>(HostGetObjectData(list));
  }
  if (words && count > 0) words[0] = static_cast<int16_t>(count - 1);
  RemovePreview(a);
  RefreshPalette();
  return 0;
}

// After a master was replaced: every instance of macro m (1-based) in the layers is changed, so
// the host draws it again.
void TouchInstances(int m) {
  const int layers = HostGetValueShort(HV_26);
  const HGLOBAL table = DocGet<HostHandle>(g_doc, doc::kLayerTable);
  const auto* rows = static_cast<const uint8_t*>(GlobalLock(table));
  for (int layer = layers - 1; rows && layer >= 0; --layer) {
    const uint8_t* row = rows + layer * sizeof(LayerRecord);
    const HGLOBAL objects = DocGet<HostHandle>(row, 0);
    const int n = DocGet<int16_t>(row, 4) - 1;
    const auto* words = static_cast<const int16_t*>(GlobalLock(objects));
    const int fit = words ? static_cast<int>(GlobalSize(objects) / 2) - 1 : 0;
    for (int i = 0; i < std::min(n, fit); ++i) {
      const int16_t object = words[1 + i];
      const ObjectHeader* h = IsOwnedByMacros(object) ? HostGetObjectHeader(object) : nullptr;
      if (h && h->param2 + 1 == m) {
        HostBeginObjectChange(object);
        HostEndObjectChange(object);
      }
    }
    if (words) GlobalUnlock(objects);
  }
  if (rows) GlobalUnlock(table);
  UpdateWindow(Value<HWND>(HV_DRAW_WINDOW));
}

int32_t ReplaceMacro() {
  const int16_t list = MacroList();
  const int16_t selection = HostGetValueShort(HV_SELECTION_LIST);
  if (list < 1 || selection < 1) return 0;
  if (MessageBox(Value<HWND>(HV_MAIN_WINDOW), LoadText(kReplaceQuestion).c_str(), LoadText(kCaption).c_str(), MB_YESNOCANCEL) !=
      IDYES) {
    return 0;
  }
  const int16_t source = HostGetListItem(1, -1) == 1 ? HostGetListItem(1, 0) : selection;
  g_macroSetChanged = true;
  int16_t flag = 1;
  const int16_t at = static_cast<int16_t>(g_currentMacro - 1);
  if (HostCanBeMacro(source, &flag) == 0 || at < 0 || at >= MacroCount()) {
    Message(kCannotBeMacro, MB_OK, HV_MAIN_WINDOW);
    return 0;
  }
  const int16_t copy = HostDuplicateObject(source);
  if (copy <= 0) {
    Message(kReplaceFailed, MB_OK, HV_MAIN_WINDOW);
    return 0;
  }
  HostUnlinkObject(copy);
  ObjectHeader* h = HostGetObjectHeader(copy);
  HostOffsetObject(copy, -static_cast<Fixed>(h->bounds[1]) * 65536, -static_cast<Fixed>(h->bounds[0]) * 65536, 0, 0);
  const int16_t old = HostGetListItem(list, at);
  h = HostGetObjectHeader(copy);
  ObjectHeader* o = HostGetObjectHeader(old);
  h->stackingPosition = o ? o->stackingPosition : at;
  h->parent = list;
  if (auto* words = static_cast<int16_t*>(HostGetObjectData(list))) words[1 + at] = copy;
  if (o) o->parent = 0;
  HostDisposeObject(old);
  HostUpdateObjectBounds(list);
  g_macroSetChanged = true;
  SetPreview(MakeMacroPreview(at, g_name, copy), g_currentMacro);
  RefreshPalette();
  TouchInstances(g_currentMacro);
  return 0;
}

// ---- Set files

// The file dialog on a set file: the file reference, or -1.
int16_t SetFileDialog(int16_t mode, int32_t owner) {
  char name[256] = {};
  const std::string proposed = LoadText(kSetName);
  std::memcpy(name, proposed.c_str(), std::min<size_t>(proposed.size(), sizeof name - 1));
  const std::string filter = LoadText(kSetFilter);
  uint8_t reply[64] = {};
  return HostFileDialog(Value<HostWinHandle>(owner), name, filter.c_str(), mode, reply);
}

// 0 written, -1 a write or the close failed, 1 the user cancelled.
int32_t WriteMacroSetFile(HostHandle a) {
  const int16_t file = SetFileDialog(4, HV_DRAW_WINDOW);
  if (file == -1) return 1;
  return WriteMacroSetToFile(file, a, g_doc);
}

void SaveMacroSet() {
  const int16_t list = MacroList();
  if (MacroCount() <= 0) {
    MessageBeep(0);
    return;
  }
  HostHandle a = HostNewHandle(0);
  const HostHandle b = HostNewHandle(0);
  SetValue<int32_t>(HV_274, static_cast<int32_t>(b));
  int32_t written = -1;
  if (!a || !b || HostMacroFileOp323(list, &a) != 0) {
    MessageBeep(0);
  } else {
    written = WriteMacroSetFile(a);
    if (written == -1) MessageBeep(0);
  }
  if (const auto held = static_cast<HostHandle>(Value<int32_t>(HV_274))) HostFreeHandle(held);
  SetValue<int32_t>(HV_274, 0);
  if (a) HostFreeHandle(a);
  // Only a set that reached its file counts as saved: after a cancel or a failed write the
  // next Clear Set still asks.
  if (written == 0) g_macroSetChanged = false;
}

// Instances inside loaded masters name the file's indexes: they move behind the set's own.
int16_t ShiftLoadedInstance(int16_t object, void* by) {
  if (!IsOwnedByMacros(object)) return 0;
  HostGetObjectHeader(object)->param2 += static_cast<int16_t>(reinterpret_cast<intptr_t>(by));
  return 0;
}

void LoadMacroSet() {
  const int16_t file = SetFileDialog(0, HV_MAIN_WINDOW);
  if (file == -1) return;
  const int16_t g = HostNewObject();
  if (g <= 2) {
    HostFileClose(file);
    return;
  }
  HostSetObjectKind(99, g);
  HostHandle names = 0;
  HostElementList* pending = nullptr;
  const HostHandle a = ReadMacroSetFile(file, &names, &pending);
  if (ObjectHeader* h = HostGetObjectHeader(g)) h->parent = 1;
  HostUnlinkObject(g);
  if (!a || !names) {
    HostDisposeObject(g);
    return;
  }
  int16_t added = 0;
  if (HostMacroFileOp322(a, g, &added) != 0) {
    MessageBeep(0);
    HostDisposeObject(g);
    HostFreeHandle(a);
    if (const auto b = static_cast<HostHandle>(Value<int32_t>(HV_274))) HostFreeHandle(b);
    SetValue<int32_t>(HV_274, 0);
    HostFreeHandle(names);
    if (pending) ElementCall<HEL_DESTROY>(pending)(pending);
    return;
  }
  HostFreeHandle(a);
  if (const auto b = static_cast<HostHandle>(Value<int32_t>(HV_274))) HostFreeHandle(b);
  SetValue<int32_t>(HV_274, 0);
  if (pending) {
    if (HostCall926(pending) != 0) HostCall925(g, pending);
    ElementCall<HEL_DESTROY>(pending)(pending);
  }
  const int16_t list = MacroList();
  const int before = MacroCount();
  HostForEachListObject(g, ShiftLoadedInstance, reinterpret_cast<void*>(static_cast<intptr_t>(before)));
  // The members first: inserting one elsewhere takes it out of G.
  const int n = std::max<int>(0, HostGetListItem(g, -1));
  std::vector<int16_t> members(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) members[static_cast<size_t>(i)] = HostGetListItem(g, static_cast<int16_t>(i));
  char name[kNameSize];
  for (int i = 0; i < n && list > 2; ++i) {
    const int16_t m = members[static_cast<size_t>(i)];
    // G as the target: a group takes no attributes, so each master keeps its own pen and fill.
    HostCopyObjectAttributes(m, g);
    if (MacroCount() >= kMaxMacros) break;
    HostInsertIntoGroup(list, m, 1);
    if (HostMemError() != 0 || HostGetListItem(list, static_cast<int16_t>(MacroCount() - 1)) != m) break;
    const int index = MacroCount() - 1;
    HostGetObjectHeader(m)->stackingPosition = static_cast<int16_t>(index);
    NameFromBlock(names, i, name);
    SetMacroName(g_doc, index, name);
  }
  HostFreeHandle(names);
  // What the list did not take goes with G.
  if (ObjectHeader* h = HostGetObjectHeader(g); h && HostGetListItem(g, -1) == 0) h->kind = 4;
  HostDisposeObject(g);
  RebuildPreviews(MacroCount(), true);
  RefreshPalette();
}

// 1 when the user cancelled, else 0.
int16_t AskSaveMacroSet() {
  const int answer = Message(kSaveQuestion, MB_YESNOCANCEL | MB_ICONQUESTION, HV_DRAW_WINDOW);
  if (answer == IDCANCEL) return 1;
  if (answer == IDYES) SaveMacroSet();
  return 0;
}

void ClearMacroSet() {
  if (g_macroSetChanged && AskSaveMacroSet() == 1) return;
  if (Message(kClearQuestion, MB_YESNOCANCEL | MB_ICONQUESTION, HV_DRAW_WINDOW) != IDYES) return;
  if (UnlinkAllInstances(-1) != 0) {
    HostReportError("standard string", -108, 0);  // nothing changed
    return;
  }
  FreePreviews();
  const int16_t list = MacroList();
  if (list > 2) {
    for (int i = MacroCount() - 1; i >= 0; --i) {
      const int16_t master = HostGetListItem(list, static_cast<int16_t>(i));
      if (ObjectHeader* m = master > 2 ? HostGetObjectHeader(master) : nullptr) m->parent = 0;
      HostDisposeObject(master);
    }
    if (auto* words = static_cast<int16_t*>(HostGetObjectData(list))) words[0] = 0;
  }
  RebuildPreviews(0, true);
  if (g_palette) {
    DestroyWindow(GetParent(g_palette));
    g_palette = 0;
  }
  g_macroSetChanged = false;
}

// ---- Instances carried between documents

constexpr int kNameRecord = kNameSize;
constexpr int kMaxCarryDepth = 8;

// Calls `step` on every instance reached from `object`: the members of groups, and after each
// instance what its private master copy (+38) holds then.
template <typename Step>
void WalkInstances(int16_t object, Step& step, int depth = 0) {
  const ObjectHeader* h = object > 0 ? HostGetObjectHeader(object) : nullptr;
  if (!h || depth > kMaxCarryDepth) return;
  if (object == 1 || h->kind == OBJ_GROUP) {
    const int n = HostGetListItem(object, -1);
    std::vector<int16_t> members;
    for (int i = 0; i < n; ++i) members.push_back(HostGetListItem(object, static_cast<int16_t>(i)));
    for (int16_t m : members) WalkInstances(m, step, depth + 1);
    return;
  }
  if (!IsOwnedByMacros(object)) return;
  step(object, depth);
}

// The host keeps an object's data length in its header.
int32_t DataSize(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h ? h->kindLong : -1;
}

// The copy a carried instance holds at +38, taken off it and disposed.
void DropPrivateCopy(int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  const int16_t copy = h ? h->attachedObject : 0;
  if (copy <= 2) return;
  h->attachedObject = 0;
  if (ObjectHeader* c = HostGetObjectHeader(copy)) c->attachedTo = 0;
  HostDisposeObject(copy);
}

// Before a copy: the first instance of each macro gets its macro's name after its data and a
// private copy of the master at +38, so the copy carries them to another document.
void AttachMasters() {
  const int16_t list = MacroList();
  if (list == -1) return;
  const int n = MacroCount();
  std::vector<bool> marked(static_cast<size_t>(std::max(n, 0)));
  std::function<void(int16_t, int)> attach;
  auto step = [&](int16_t object, int depth) {
    ObjectHeader* h = HostGetObjectHeader(object);
    const int k = h->param2;
    if (k < 0 || k >= n || marked[static_cast<size_t>(k)] || h->attachedObject) return;
    marked[static_cast<size_t>(k)] = true;
    const int32_t old = DataSize(object);
    if (old < 0 || HostSetObjectDataSize(object, old + kNameRecord, 0) < 0) return;
    char name[kNameSize] = {};
    GetMacroName(g_doc, k, name);
    if (auto* d = static_cast<uint8_t*>(HostGetObjectData(object))) std::memcpy(d + old, name, kNameRecord);
    const int16_t copy = CopyMaster(static_cast<int16_t>(k));
    h = HostGetObjectHeader(object);
    h->linkedObject = static_cast<uint32_t>(old);
    h->param1 = static_cast<int16_t>(n);
    if (copy <= 0) return;
    HostUnlinkObject(copy);
    ObjectHeader* c = HostGetObjectHeader(copy);
    c->parent = 0;
    c->attachedTo = object;  // the host's copies take an attached object that names its carrier
    HostGetObjectHeader(object)->attachedObject = copy;
    attach(copy, depth + 1);
  };
  attach = [&](int16_t object, int depth) { WalkInstances(object, step, depth); };
  attach(1, 0);
}

// After the copy: the originals give back what they carried.
void DetachMasters() {
  if (MacroList() == -1) return;
  auto step = [&](int16_t object, int) {
    ObjectHeader* h = HostGetObjectHeader(object);
    if (!h->attachedObject) return;
    const int32_t size = DataSize(object);
    if (size >= kRefRectSize + kNameRecord) HostSetObjectDataSize(object, size - kNameRecord, 0);
    h = HostGetObjectHeader(object);
    h->linkedObject = 0;
    DropPrivateCopy(object);
  };
  WalkInstances(1, step);
}

// The name record an instance carries, when it lies inside its data after the first 16 bytes.
bool CarriedName(int16_t object, char* name, int32_t* at) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  const int32_t size = DataSize(object);
  const auto offset = static_cast<int64_t>(h->linkedObject);
  const auto* d = static_cast<const uint8_t*>(HostGetObjectData(object));
  if (!d || offset < kRefRectSize || offset + kNameRecord > size) return false;
  std::memset(name, 0, kNameSize);
  std::memcpy(name, d + offset, kNameChars);
  *at = static_cast<int32_t>(offset);
  return true;
}

// The name record at `at` cut out of the data (what lies behind it moves down).
void CutNameRecord(int16_t object, int32_t at) {
  const int32_t size = DataSize(object);
  if (auto* d = static_cast<uint8_t*>(HostGetObjectData(object)); d && at + kNameRecord <= size) {
    std::memmove(d + at, d + at + kNameRecord, static_cast<size_t>(size - at - kNameRecord));
    if (HostSetObjectDataSize(object, size - kNameRecord, 0) < 0 && (d = static_cast<uint8_t*>(HostGetObjectData(object)))) {
      // The data could not shrink: one stepped-over record covers the 20 stale bytes, so they
      // are never played as edits.
      const uint16_t cover[2] = {kRecStepped, kNameRecord - 4};
      std::memcpy(d + size - kNameRecord, cover, sizeof cover);
    }
  }
}

void MakeOrdinary(int16_t object) {
  char name[kNameSize];
  int32_t at = 0;
  if (CarriedName(object, name, &at)) CutNameRecord(object, at);
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->linkedObject = 0;
  DropPrivateCopy(object);
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->kind = 4;
  HostCall526(object);
}

// After a paste: each pasted instance names the macro of its name here, or brings its master in
// under that name; one that can do neither becomes an ordinary object.
void ResolveMasters() {
  const int16_t list = MacroList();
  if (list == -1) return;
  HostHandle table = 0;
  int entries = 0;
  bool tried = false, added = false;
  std::function<void(int16_t, int)> walk;
  auto step = [&](int16_t object, int depth) {
    ObjectHeader* h = HostGetObjectHeader(object);
    const int k = h->param2;
    if (!tried) {
      tried = true;
      entries = std::clamp<int>(h->param1, 0, kMaxMacros);
      table = entries > 0 ? HostNewHandle(entries * 2) : 0;
      if (table) std::fill_n(static_cast<int16_t*>(HostLockHandle(table)), entries, int16_t{-1});
    }
    if (!table) {
      MakeOrdinary(object);
      return;
    }
    auto* map = static_cast<int16_t*>(HostLockHandle(table));
    const bool known = k >= 0 && k < entries;  // an index outside the table maps nothing
    char name[kNameSize];
    int32_t at = 0;
    const bool named = h->attachedObject > 2 && CarriedName(object, name, &at);
    if (!known) {  // an index outside what the source had maps nothing
      MakeOrdinary(object);
      return;
    }
    if (map[k] != -1) {
      h->param2 = map[k];
      if (named) CutNameRecord(object, at);
    } else if (!named) {
      MakeOrdinary(object);
      return;
    } else if (const int found = FindMacroName(g_doc, MacroCount(), name); found >= 0) {
      h->param2 = static_cast<int16_t>(found);
      if (known) map[k] = static_cast<int16_t>(found);
      CutNameRecord(object, at);
    } else {
      const int16_t copy = h->attachedObject;
      CutNameRecord(object, at);
      h = HostGetObjectHeader(object);
      h->attachedObject = 0;
      ObjectHeader* c = HostGetObjectHeader(copy);
      c->attachedTo = 0;
      HostInsertIntoGroup(list, copy, 1);
      if (HostMemError() != 0 || HostGetListItem(list, static_cast<int16_t>(MacroCount() - 1)) != copy) {
        h->attachedObject = copy;
        c->attachedTo = object;
        MakeOrdinary(object);
        return;
      }
      const int index = MacroCount() - 1;
      HostGetObjectHeader(copy)->stackingPosition = static_cast<int16_t>(index);
      SetMacroName(g_doc, index, name);
      h = HostGetObjectHeader(object);
      h->param2 = static_cast<int16_t>(index);
      if (known) static_cast<int16_t*>(HostLockHandle(table))[k] = static_cast<int16_t>(index);
      added = true;
      walk(copy, depth + 1);
    }
    h = HostGetObjectHeader(object);
    h->linkedObject = 0;
    DropPrivateCopy(object);
  };
  walk = [&](int16_t object, int depth) { WalkInstances(object, step, depth); };
  walk(1, 0);
  if (table) HostFreeHandle(table);
  if (added) {
    RebuildPreviews(MacroCount(), true);
    RefreshPalette();
    LongRect r{};
    HostGetObjectBounds(&r, 1);
    RECT window{};
    HostDocRectToWindow(&r, &window);
    InflateRect(&window, 5, 5);
    HostInvalidateWindowRect(&window);
  }
}

int32_t RunMacroCommand(ToolParams* pb) {
  const MenuEntry* e = EntryOf(pb);
  if (!e) return 0;
  const int k = e->kind & 0x3FF;
  const int16_t sub = msgArgHi(pb);
  if (k == (KindM() & 0x3FF)) {
    if (sub == kAddCommand) return NewMacro();
    if (sub == kUnlinkCommand) return UnlinkCommand();
    if (sub == kLoadCommand) LoadMacroSet();
    if (sub == kSaveCommand) SaveMacroSet();
    if (sub == kClearCommand) ClearMacroSet();
    return 0;
  }
  if (e->kind == kMacrosMenuKind) return 0;
  // The Delete and Replace lists: the macro chosen becomes the current one (deleting and
  // replacing it come with the lists built from the names).
  g_currentMacro = sub;
  GetMacroName(g_doc, sub - 1, g_name);
  return k == (KindD() & 0x3FF) ? DeleteMacro() : ReplaceMacro();
}

// ---- Placing and drawing

void PlaceInstance(ToolParams* pb) {
  auto* req = reinterpret_cast<ObjectRequest*>(pb->msgArg);
  const auto* event = reinterpret_cast<const ToolEvent*>(pb->msgData);
  if (!req || !event) return;
  const int16_t object = req->object;
  if (MacroCount() == 0) {
    HostDisposeObject(object);
    return;
  }
  POINT p{event->x, event->y};
  ScreenToClient(Value<HWND>(HV_DRAW_WINDOW), &p);
  LongPt at{};
  HostWindowToDocPoint(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), &at);
  LongRect r{at.v, at.h, at.v + kSixteenth, at.h + kSixteenth};
  HostSetObjectBounds(&r, object);
  ObjectHeader* h = HostGetObjectHeader(object);
  h->owner = kSignature;
  h->param2 = static_cast<int16_t>(g_currentMacro - 1);
  InitInstanceHeader(h);
  const int16_t index = static_cast<int16_t>(std::clamp<int>(g_currentMacro - 1, 0, MacroCount() - 1));
  uint8_t ref[kRefRectSize] = {};
  MasterRect(index, ref);
  if (AppendInstanceData(object, ref, kRefRectSize, 0) != 0) {
    HostDisposeObject(object);
    HostReportError("standard string", -108, 0);
    return;
  }
  HostBeginObjectChange(object);
  const int16_t busy = replayBusy;
  replayBusy = 1;
  HostBeginChangeBlock();
  HostPlaceObjectAt(object, &at, 3);
  HostEndChangeBlock();
  replayBusy = busy;
  h = HostGetObjectHeader(object);
  const bool owned = IsOwnedByMacros(object);
  if (h->bounds[2] - h->bounds[0] < kClickUnits && h->bounds[3] - h->bounds[1] < kClickUnits) {
    // A click: the master at its own size, its top-left at the click.
    const int16_t list = MacroList();
    const LongRect m = BoundsOf(HostGetListItem(list, index));
    r = LongRect{m.top + at.v, m.left + at.h, m.bottom + at.v, m.right + at.h};
    if (HostGetValueShort(HV_29) == 30) {
      HostPaintModeRect(list, &r);
      if (HostGetValueShort(HV_9) != 0) {
        HostPaintModeFlush();
        SetValue<int16_t>(HV_9, 0);
      }
    }
    if (owned) {
      HostSetObjectBounds(&r, object);
    } else {
      HostSetObjectRect(object, &r, 1);
      int16_t window[4] = {};
      HostConvertRect747(&r, window);
      HostRedrawObjectRects(object, window, window);
      HostUpdateObjectBounds(object);
    }
  } else if (owned) {
    if (auto* d = static_cast<uint8_t*>(HostGetObjectData(object))) std::memcpy(d, ref, kRefRectSize);
  }
  if (owned) {
    InitInstanceHeader(HostGetObjectHeader(object));
    if (NoteInstanceRect(object, true) < 0) {
      // A dragged size the log cannot keep: no instance rather than one that forgets its size.
      HostEndObjectChange(object);
      HostDisposeObject(object);
      HostReportError("standard string", -108, 0);
      return;
    }
  } else {
    HostDeselectAll();
    HostSelectObject(object);
  }
  HostEndObjectChange(object);
}

void DrawInstance(int16_t object) {
  if (g_drawDepth > kMaxDrawDepth) return;
  ++g_drawDepth;
  HostBeginInteraction();
  const int16_t changes = Value<int16_t>(HV_58);
  ObjectHeader* h = HostGetObjectHeader(object);
  bool draw = h != nullptr;
  if (draw && h->host58 && h->attachedObject) {
    HostDisposeObject(h->attachedObject);
    h = HostGetObjectHeader(object);
    h->attachedObject = 0;
    h->host58 = 0;
  }
  const int n = MacroCount();
  if (draw && (h->param2 < 0 || h->param2 >= n)) {
    if (h->attachedObject) {
      draw = false;
    } else {
      h->param2 = static_cast<int16_t>(h->param2 < 0 ? 0 : n > 0 ? n - 1 : 0);
      draw = n > 0;
    }
  }
  const int16_t copy = draw ? CopyMaster(h->param2) : 0;
  if (copy > 0) {
    const LongRect r = BoundsOf(object);
    ApplyEditsToCopy(object, copy);
    if (HostGetValueShort(HV_312) != 0) {
      HostSetObjectRect(copy, &r, 0);
    } else {
      FitObjectToRect(&r, copy);
      HostRenderObject(copy);
    }
    HostDisposeObject(copy);
  }
  SetValue<int16_t>(HV_58, changes);
  HostEndInteraction();
  --g_drawDepth;
}

void Reshaped(ToolParams* pb) {
  struct Arg {
    int16_t object;
    LongRect* rect;
  };
  const auto* arg = reinterpret_cast<const Arg*>(pb->msgArg);
  if (!arg || !arg->rect) return;
  const LongRect before = BoundsOf(arg->object);
  HostSetObjectBounds(arg->rect, arg->object);
  // A size the log cannot keep is refused: the instance keeps its bounds.
  if (NoteInstanceRect(arg->object, replayBusy == 0) < 0) HostSetObjectBounds(&before, arg->object);
}

void ResetInstance(int16_t object) {
  if (!IsMacroInstance(object)) return;
  HostResizeObjectData(object, kRefRectSize);
  ObjectHeader* h = HostGetObjectHeader(object);
  InitInstanceHeader(h);
  const int16_t list = MacroList();
  const int16_t master = list > 2 ? HostGetListItem(list, h->param2) : 0;
  if (master <= 2) return;
  const LongRect m = BoundsOf(master), b = BoundsOf(object);
  const LongRect r{m.top + b.top, m.left + b.left, m.bottom + b.top, m.right + b.left};
  HostSetObjectBounds(&r, object);
}

void Dispatch(int32_t msg, ToolParams* pb, int32_t* result) {
  switch (msg) {
    case TM_DRAW_OUTLINE: {
      auto* req = reinterpret_cast<ObjectRequest*>(pb->msgArg);
      if (!req) return;
      const int16_t object = req->object;
      DrawInstance(object);
      req->object = object;
      return;
    }
    case TM_OBJECT_RESHAPED: Reshaped(pb); return;
    case TM_CURSOR:
      HostSetCursorHandle(LoadCursor(Value<HINSTANCE>(HV_HOST_INSTANCE), MAKEINTRESOURCE(5)));
      return;
    case TM_INIT: InstallMacroMenus(pb); return;
    case TM_QUIT:
      FreeMacroMenus();
      FreePreviews();
      return;
    case TM_OPEN_PALETTE:
      if (MacroCount() > 0 && pb->msgArg) {
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(pb->msgArg) + 4, sizeof value);
        *result = static_cast<int32_t>(HostRegisterPaletteProc(&MacroPaletteProc, value, -1, reinterpret_cast<void*>(pb->msgArg)));
      }
      return;
    case TM_MOUSE_DOWN: PlaceInstance(pb); return;
    case TM_MENU_UPDATE: UpdateMacroMenus(pb); return;
    case TM_MENU_COMMAND: *result = RunMacroCommand(pb); return;
    case TM_TRANSFORM:
      RecordTransform(static_cast<int16_t>(pb->msgData & 0xFFFF), reinterpret_cast<const uint8_t*>(pb->msgArg));
      return;
    case TM_OBJECT_71: RecordTextEdit(reinterpret_cast<const uint8_t*>(pb->msgArg)); return;
    case TM_MACRO_LINK: ResetInstance(msgArgLo(pb)); return;
    case TM_MACRO_UPDATE: NoteInstanceRect(msgArgLo(pb), replayBusy == 0); return;
    case TM_117: *result = 1; return;
    case TM_NOTIFY_139: {
      int16_t code = -1;
      if (pb->msgArg) std::memcpy(&code, reinterpret_cast<const void*>(pb->msgArg), sizeof code);
      if (code == 0 || code == 1) AttachMasters();
      return;
    }
    case TM_NOTIFY_131:
      if (pb->msgArg == 1) DetachMasters();
      if (pb->msgArg == 2) ResolveMasters();
      return;
    case TM_NOTIFY_132:
      RecordAttributeEdit(static_cast<int16_t>(pb->msgData & 0xFFFF), msgArgLo(pb));
      return;
    default: return;
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL NEWMACRODLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SendDlgItemMessage(dialog, kNameEdit, EM_LIMITTEXT, kNameSize, 0);
  } else if (msg == WM_COMMAND && LOWORD(wParam) == kOkButton) {
    std::memset(g_name, 0, sizeof g_name);
    SendDlgItemMessage(dialog, kNameEdit, WM_GETTEXT, kNameSize, reinterpret_cast<LPARAM>(g_name));
    g_name[kNameSize - 1] = 0;
    EndDialog(dialog, 0);
  } else if (msg == WM_COMMAND && LOWORD(wParam) == kCancelButton) {
    EndDialog(dialog, 1);
  }
  // Escape (IDCANCEL) closes nothing: only OK and Cancel end the dialog.
  return FALSE;
}

// For the host's walks after a macro was deleted: instances of the macros behind it move down one.
DX_EXPORT int16_t ReindexAMacro(int16_t object, void* index) {
  const auto a = static_cast<int32_t>(reinterpret_cast<intptr_t>(index));
  if (!IsOwnedByMacros(object)) return 0;
  ObjectHeader* h = HostGetObjectHeader(object);
  if (h->param2 > a || a == -1) --h->param2;
  return 0;
}

// Collects the instances of one macro (or of all): -108 when the handle cannot grow, which ends
// the walk; what was collected so far stays.
DX_EXPORT int16_t UnlinkAMacro(int16_t object, void* unlink) {
  auto* u = static_cast<ULMStruct*>(unlink);
  if (!u || !u->handle || !IsOwnedByMacros(object)) return 0;
  if (u->index != -1 && HostGetObjectHeader(object)->param2 != u->index) return 0;
  const int32_t size = HostGetHandleSize(*u->handle);
  HostSetHandleSize(u->handle, size + 2);
  if (HostMemError() != 0) {
    g_collectFailed = true;
    return -108;
  }
  std::memcpy(static_cast<uint8_t*>(HostLockHandle(*u->handle)) + size, &object, 2);
  return 0;
}

// The "Macros" palette: a picture of every macro; picking one makes it the current macro with
// the macro tool active.
DX_EXPORT intptr_t MacroPaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  // The host calls the palette outside the tool's entry: the document may have changed since.
  g_doc = static_cast<uint8_t*>(Value<void*>(HV_DOCUMENT));
  auto* record = reinterpret_cast<PaletteRecord*>(lParam);
  switch (msg) {
    case WM_CREATE:
      g_palette = window;
      return 0;
    case WM_DESTROY:
      g_palette = 0;
      return HostDefPaletteProc(window, msg, wParam, lParam);
    case PM_SETUP: {
      const intptr_t answer = HostDefPaletteProc(window, msg, wParam, lParam);
      if (record) {
        record->words[0] = 85;
        char* title = g_paletteTitle;
        std::memcpy(reinterpret_cast<uint8_t*>(record) + offsetof(PaletteRecord, title), &title, sizeof title);
      }
      return answer;
    }
    case PM_REFRESH: {
      const int count = MacroCount();
      if (count == 0) {
        DestroyWindow(GetParent(window));
        return 0;
      }
      RebuildPreviews(count, true);
      ClampCurrentMacro(count);
      SetWindowWord(window, 2, static_cast<WORD>(count));
      HostPaletteRelayout(GetParent(window));
      return HostDefPaletteProc(window, msg, wParam, lParam);
    }
    case PM_LAYOUT: {
      const int count = MacroCount();
      if (record) {
        int16_t words[7] = {533, static_cast<int16_t>(count), 0, 0, 72, static_cast<int16_t>(72 + TextHeight(kSampleText, false)), 0};
        RebuildPreviews(count, false);
        HostPaletteGrid(static_cast<int16_t>(count), &words[3], &words[2]);
        words[3] = std::min<int16_t>(words[3], 4);
        words[2] = std::min<int16_t>(words[2], 8);
        std::memcpy(record->words, words, sizeof words);
      }
      return HostDefPaletteProc(window, msg, wParam, lParam);
    }
    case PM_DRAW_CELL: {
      const int item = static_cast<int>(wParam);
      const uint16_t* words = PreviewWords();
      if (!record || !words || item < 1 || item > g_cache.count || !words[item - 1]) return 0;
      HDC dc = GetDC(window);
      HostDrawBitmapStretch(dc, reinterpret_cast<const void*>(lParam), static_cast<HostWinHandle>(words[item - 1]), SRCCOPY);
      ReleaseDC(window, dc);
      return 0;
    }
    case PM_CURRENT_CELL: return g_currentMacro;
    case PM_CLICK: {
      const intptr_t answer = HostDefPaletteProc(window, msg, wParam, lParam);
      SelectMacro(static_cast<int>(wParam), true);
      return answer;
    }
    default: return HostDefPaletteProc(window, msg, wParam, lParam);
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  ToolParams* const outer = g_pb;
  g_pb = pb;
  g_doc = static_cast<uint8_t*>(Value<void*>(HV_DOCUMENT));
  if (g_currentMacro < 1) g_currentMacro = 1;
  Dispatch(msg, pb, result);
  g_pb = outer;
  if (outer) g_doc = static_cast<uint8_t*>(Value<void*>(HV_DOCUMENT));
}

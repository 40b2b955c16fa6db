// Cursors, icons and bitmaps from resources, beeps and help (recorded), the clipboard, module
// resources, foreign windows and resetting the whole USER state.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "dxwin/kernel_hooks.h"
#include "user_internal.h"
#include "dxwin/shown_count.h"
#include "win/kernel.h"

namespace dxwin::detail {

// Loads cursors, icons and bitmaps out of module resources, keeps the clipboard, records beeps,
// flashes and help calls, and resets the USER state. Resource bytes come through ResourceData;
// LoadGroup follows a group to its first image, makes a CursorObj of it and remembers the handle
// by name, so the cursor table and that name cache have to change together. The clipboard is one
// list of format and handle pairs, and getting or setting data needs OpenClipboard first.
// ResetUser destroys the windows before it clears the tables and input state they use.
bool ResourceData(HINSTANCE instance, LPCSTR type, LPCSTR name, const uint8_t** data,
                  size_t* size) {
  if (!instance || !name) return false;
  std::span<const uint8_t> bytes = ResourceBytes(instance, type, name);
  // No bytes counts as not found, and the caller's data and size are then left as they were.
  if (bytes.empty()) return false;
  *data = bytes.data();
  *size = bytes.size();
  return true;
}

// Gives a printable name for messages and cache keys: MAKEINTRESOURCE(5) becomes #5, and a string
// stays as it is.
std::string ResourceName(LPCSTR name) {
  if (!name) return "#0";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(uintptr_t(name));
  return name;
}

namespace {

uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

std::map<std::string, HANDLE>& loadedCursors() {
  static auto& m = *new std::map<std::string, HANDLE>;  // never destroyed, as the rest of the layer
  return m;
}

// The tag keeps a cursor and an icon of the same name apart: instance 7 and number 101 give
// 7:icon:#101 or 7:cursor:#101.
std::string CursorKey(HINSTANCE instance, LPCSTR name, bool icon) {
  return std::to_string(instance) + (icon ? ":icon:" : ":cursor:") + ResourceName(name);
}

}  // namespace

uint16_t FirstGroupImage(const uint8_t* dir, size_t dirSize) {
  // The directory is a 6-byte header, with the image count at offset 4, followed by 14-byte
  // entries. At least one whole entry must be present, or the answer is 0, which LoadGroup takes
  // as no image.
  if (!dir || dirSize < 6 + 14 || Rd16(dir + 4) == 0) return 0;
  // The image's resource id is the last word of an entry, so the first one is at offset 6 + 12 =
  // 18.
  return Rd16(dir + 6 + 12);
}

// Fills out only on success. A cursor image has its hot spot in 4 bytes before the bitmap header
// and an icon image has none, so a cursor needs at least 44 bytes and an icon 40.
bool ReadCursorImage(const uint8_t* img, size_t imgSize, bool icon, CursorObj* out) {
  if (!img) return false;
  CursorObj c;
  c.isIcon = icon;
  size_t at = 0;
  if (!icon) {
    if (imgSize < 4) return false;
    c.hot = POINT{int16_t(Rd16(img)), int16_t(Rd16(img + 2))};
    at = 4;
  }
  if (imgSize < at + 40) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, img + at, sizeof h);
  c.width = int(h.biWidth);
  c.height = int(h.biHeight / 2);  // colour and mask images one above the other
  // The stored bytes begin at the bitmap header, past any hot spot, which is the layout
  // DrawIconImage expects.
  c.image.assign(img + at, img + imgSize);
  *out = c;
  return true;
}

namespace {

// A cursor or icon group resource names its images; the first image is the one used.
HANDLE LoadGroup(HINSTANCE instance, LPCSTR name, bool icon) {
  UserState& u = U();
  std::string key = CursorKey(instance, name, icon);
  auto it = loadedCursors().find(key);
  // A cached handle counts only while the cursor table still holds it; otherwise the image is
  // loaded again and the cache entry overwritten below.
  if (it != loadedCursors().end() && u.cursors.count(it->second)) return it->second;
  const uint8_t* dir = nullptr;
  size_t dirSize = 0;
  if (!ResourceData(instance, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR, name, &dir, &dirSize))
    return 0;
  uint16_t imageId = FirstGroupImage(dir, dirSize);
  if (imageId == 0) return 0;
  const uint8_t* img = nullptr;
  size_t imgSize = 0;
  if (!ResourceData(instance, icon ? RT_ICON : RT_CURSOR, MAKEINTRESOURCE(imageId), &img, &imgSize))
    return 0;
  CursorObj c;
  if (!ReadCursorImage(img, imgSize, icon, &c)) return 0;
  HANDLE hc = AllocHandle(icon ? HKind::Icon : HKind::Cursor);
  if (!hc) return 0;
  u.cursors[hc] = c;
  loadedCursors()[key] = hc;
  return hc;
}

HANDLE SystemCursor(int id, bool icon) {
  UserState& u = U();
  // Cursor and icon ids overlap, so icons are filed under the negated id: 32512 is a cursor's key
  // and -32512 an icon's.
  int key = icon ? -id : id;
  auto it = u.systemCursors.find(key);
  if (it != u.systemCursors.end()) return it->second;
  static const int kCursors[] = {32512, 32513, 32514, 32515, 32516, 32640,
                                 32641, 32642, 32643, 32644, 32645};
  static const int kIcons[] = {32512, 32513, 32514, 32515, 32516};
  bool known = icon ? std::count(std::begin(kIcons), std::end(kIcons), id)
                    : std::count(std::begin(kCursors), std::end(kCursors), id);
  if (!known) return 0;
  HANDLE h = AllocHandle(icon ? HKind::Icon : HKind::Cursor);
  if (!h) return 0;
  CursorObj c;
  // A nonzero systemId marks the object as shared: DestroyCursor, DestroyIcon and ResetUser leave
  // such entries in place, so the handle kept in systemCursors stays valid.
  c.systemId = id;
  c.isIcon = icon;
  if (!icon && id == 32515) c.hot = POINT{15, 15};  // the cross's centre
  if (!icon && id == 32513) c.hot = POINT{15, 15};
  u.cursors[h] = c;
  u.systemCursors[key] = h;
  return h;
}

namespace {

// What the clipboard held in one format goes: a bitmap or palette object, or a global block (a
// metafile picture's block with the metafile it owns).
void FreeClipboardData(UINT fmt, HGLOBAL h) {
  if (fmt == CF_BITMAP || fmt == CF_PALETTE) {
    DeleteObject(HGDIOBJ(h));
    return;
  }
  // The program may have freed the block itself; a handle that is no longer live is skipped, so it
  // is not freed twice.
  if (!h || !IsLiveGlobal(h)) return;
  // The size is checked before the block is read as a METAFILEPICT. The metafile has to go first,
  // because its handle is stored inside the block freed below.
  if (fmt == CF_METAFILEPICT && GlobalSize(h) >= sizeof(METAFILEPICT)) {
    if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(h))) {
      DeleteMetaFile(pict->hMF);
      GlobalUnlock(h);
    }
  }
  GlobalFree(h);
}

}  // namespace

void ForgetClipboardData() {
  UserState& u = U();
  for (const auto& [fmt, h] : u.clip) FreeClipboardData(fmt, h);
  u.clip.clear();
}

// Paints the whole client area in one colour, read from the window's extra bytes at offset 0,
// where PlaceForeignWindow stores it. Other messages get the default handling.
LRESULT ForeignProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(h, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLong(h, 0)));
  FillRect(dc, &rc, b);
  DeleteObject(b);
  EndPaint(h, &ps);
  return 0;
}

}  // namespace

void ResetInputState();

// The AND mask keeps the screen where its bits are set, then the XOR image is combined in: a
// transparent pixel has mask 1 and colour 0. The image is an icon resource's bytes as a module
// holds them (outside bytes): every size and count is checked against them.
bool DrawIconImage(HDC dc, int x, int y, const uint8_t* img, size_t size) {
  if (!img || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, img, sizeof h);
  const long width = h.biWidth, height = h.biHeight / 2;
  const int bpp = h.biBitCount;
  // Beyond refusing odd formats, the limit of 256 on each side keeps the size sums below from
  // overflowing.
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || h.biSize < sizeof h || h.biSize > size ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)) {
    return false;
  }
  // biClrUsed of 0 means the full table for the depth, 16 entries at 4 bits; 24-bit images get no
  // table here.
  const size_t colours = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bpp)) : 0;
  if (colours > 256) return false;
  // Rows are padded to 4 bytes. A 32 x 32 image at 4 bits has colour rows of 16 bytes and mask
  // rows of 4, so with a 40-byte header the colours start at 104, the mask at 616, and the image
  // needs 744 bytes.
  const size_t xorStride = (size_t(width) * size_t(bpp) + 31) / 32 * 4, andStride = (size_t(width) + 31) / 32 * 4;
  const size_t xorAt = h.biSize + 4 * colours, andAt = xorAt + xorStride * size_t(height);
  if (andAt + andStride * size_t(height) > size) return false;
  // The colour image as its own DIB: the header with one image's height and its colours.
  std::vector<uint8_t> colour(sizeof(BITMAPINFOHEADER) + 4 * colours);
  BITMAPINFOHEADER ch = h;
  // The resource's header may be longer than 40 bytes, but only 40 are copied, so the size must
  // say so; the colour table is then read from behind the original header.
  ch.biSize = sizeof ch;
  ch.biHeight = height;
  ch.biSizeImage = 0;
  ch.biCompression = BI_RGB;
  std::memcpy(colour.data(), &ch, sizeof ch);
  if (colours) std::memcpy(colour.data() + sizeof ch, img + h.biSize, 4 * colours);
  // The mask as a two-colour DIB: 0 black, 1 white.
  std::vector<uint8_t> mask(sizeof(BITMAPINFOHEADER) + 8, 0);
  BITMAPINFOHEADER mh = ch;
  mh.biBitCount = 1;
  mh.biClrUsed = 2;
  std::memcpy(mask.data(), &mh, sizeof mh);
  // Sets blue, green and red of the second colour entry to 255; the first entry is left at zero,
  // which is black.
  std::memset(mask.data() + sizeof mh + 4, 0xFF, 3);
  StretchDIBits(dc, x, y, int(width), int(height), 0, 0, int(width), int(height), img + andAt,
                reinterpret_cast<const BITMAPINFO*>(mask.data()), DIB_RGB_COLORS, SRCAND);
  // Where the mask was 0 the step before left black, and black XOR the colour gives the colour
  // itself. Swapping the two calls would blacken the opaque pixels.
  StretchDIBits(dc, x, y, int(width), int(height), 0, 0, int(width), int(height), img + xorAt,
                reinterpret_cast<const BITMAPINFO*>(colour.data()), DIB_RGB_COLORS, SRCINVERT);
  return true;
}

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

extern "C" {

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (!name) return 0;
  // Without an instance only the numbered system cursors exist, so a string name gives 0.
  if (instance == 0) return IS_INTRESOURCE(name) ? SystemCursor(int(uintptr_t(name)), false) : 0;
  return LoadGroup(instance, name, false);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  auto it = U().cursors.find(icon);
  if (it == U().cursors.end()) return FALSE;
  const std::vector<uint8_t>& img = it->second.image;
  return DrawIconImage(dc, x, y, img.data(), img.size()) ? TRUE : FALSE;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  if (!name) return 0;
  if (instance == 0) return IS_INTRESOURCE(name) ? SystemCursor(int(uintptr_t(name)), true) : 0;
  return LoadGroup(instance, name, true);
}

BOOL DestroyCursor(HCURSOR cursor) {
  UserState& u = U();
  auto it = u.cursors.find(cursor);
  // An icon handle is refused, although both kinds share one table; DestroyIcon refuses cursors in
  // the same way.
  if (it == u.cursors.end() || it->second.isIcon) return FALSE;
  if (it->second.systemId) return TRUE;  // system cursors are shared and stay
  u.cursors.erase(it);
  // The cache is keyed by name, so the entry is searched by handle. If it stayed, a later load
  // could return this handle once its number was in use again.
  for (auto l = loadedCursors().begin(); l != loadedCursors().end(); ++l)
    if (l->second == cursor) {
      loadedCursors().erase(l);
      break;
    }
  // Keeps GetCursor from returning a handle that no longer exists.
  if (u.currentCursor == cursor) u.currentCursor = 0;
  FreeHandle(cursor);
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  UserState& u = U();
  auto it = u.cursors.find(icon);
  if (it == u.cursors.end() || !it->second.isIcon) return FALSE;
  if (it->second.systemId) return TRUE;
  u.cursors.erase(it);
  for (auto l = loadedCursors().begin(); l != loadedCursors().end(); ++l)
    if (l->second == icon) {
      loadedCursors().erase(l);
      break;
    }
  FreeHandle(icon);
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  UserState& u = U();
  HCURSOR old = u.currentCursor;
  u.currentCursor = cursor;
  // Each call is recorded, also when the cursor is the same as before or 0.
  KeepShown(u.shown.cursors, cursor);
  return old;
}

HCURSOR GetCursor(void) { return U().currentCursor; }

// Keeps a count, not a switch: two hides from 0 give -2, and two shows are needed to get back to
// 0.
int ShowCursor(BOOL show) {
  UserState& u = U();
  u.cursorShow += show ? 1 : -1;
  return u.cursorShow;
}

namespace {

// The system's arrow bitmaps (LoadBitmap with no instance): 16 x 16, white face in a black frame
// and a black triangle pointing its way; the pressed form has a doubled frame and the triangle a
// pixel down and to the right, as a button pushed in.
HBITMAP SystemArrow(int id) {
  int way = -1;  // 0 up, 1 down, 2 left, 3 right
  bool pressed = false;
  switch (id) {
    case OBM_UPARROW: way = 0; break;
    case OBM_DNARROW: way = 1; break;
    case OBM_LFARROW: way = 2; break;
    case OBM_RGARROW: way = 3; break;
    case OBM_UPARROWD: way = 0; pressed = true; break;
    case OBM_DNARROWD: way = 1; pressed = true; break;
    case OBM_LFARROWD: way = 2; pressed = true; break;
    case OBM_RGARROWD: way = 3; pressed = true; break;
    default: return 0;
  }
  uint8_t rows[32];
  std::memset(rows, 0xFF, sizeof rows);
  auto ink = [&](int x, int y) {
    if (x < 0 || y < 0 || x > 15 || y > 15) return;
    // A row is 2 bytes, leftmost pixel in the highest bit, and a cleared bit is black: x 10, y 2
    // clears 0x20 in rows[5].
    rows[2 * y + x / 8] = uint8_t(rows[2 * y + x / 8] & ~(0x80 >> (x % 8)));
  };
  for (int i = 0; i < 16; ++i) {
    ink(i, 0), ink(i, 15), ink(0, i), ink(15, i);
    // The second frame line runs along the top and left edges only.
    if (pressed) ink(i, 1), ink(1, i);
  }
  const int shift = pressed ? 1 : 0;
  // A triangle of four rows: 1, 3, 5 and 7 pixels across, its point at the arrow's side.
  for (int r = 0; r < 4; ++r) {
    // For the up arrow, r = 0 inks the single pixel (7, 6) and r = 3 inks x 4 to 10 on row 9. Down
    // and right count from 9 back to 6, which turns the point to the other side.
    for (int a = -r; a <= r; ++a) {
      int along = 0;
      switch (way) {
        case 0: along = 6 + r; ink(7 + a + shift, along + shift); break;
        case 1: along = 9 - r; ink(7 + a + shift, along + shift); break;
        case 2: along = 6 + r; ink(along + shift, 7 + a + shift); break;
        default: along = 9 - r; ink(along + shift, 7 + a + shift); break;
      }
    }
  }
  return CreateBitmap(16, 16, 1, 1, rows);
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  if (!instance) return IS_INTRESOURCE(name) ? SystemArrow(int(reinterpret_cast<uintptr_t>(name))) : 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!ResourceData(instance, RT_BITMAP, name, &data, &size)) return 0;
  if (size < 40) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  // The 12-byte core header has its own field layout, so its size is worked out below and not by
  // DibHeaderSize.
  size_t hs = h.biSize == 12 ? size_t(12) : DibHeaderSize(h, DIB_RGB_COLORS);
  if (h.biSize == 12) {
    // Core header: 3-byte colour entries.
    WORD bpp = Rd16(data + 10);
    // At 4 bits this gives 12 + 16 * 3 = 60 bytes before the pixels; above 8 bits there is no
    // colour table.
    hs = 12 + (bpp <= 8 ? (size_t(1) << bpp) * 3 : 0);
  }
  // The header and colours must fit in the resource, or size - hs below would wrap round to a huge
  // count.
  if (hs == 0 || hs > size) return 0;
  Surface s;
  std::string error;
  if (!DecodeDib(data, size, data + hs, size - hs, DIB_RGB_COLORS, &s, &error)) return 0;
  return NewBitmapFromSurface(std::move(s), __builtin_return_address(0));
}

void MessageBeep(UINT type) {
  KeepShown(U().shown.beeps, type);
  dxwin::detail::CountBeep();
}

// A flashing caption is all a person sees of it: the call is recorded and the window's active
// look is not changed.
BOOL FlashWindow(HWND window, BOOL invert) {
  KeepShown(U().shown.flashes, FlashRecord{window, invert});
  // The answer tells whether the window is the active one; invert is recorded but does not affect
  // it.
  return window && window == GetActiveWindow() ? TRUE : FALSE;
}

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
  HelpRecord r;
  r.file = helpFile ? helpFile : "";
  r.command = command;
  r.data = data;
  U().shown.help.push_back(r);
  return TRUE;
}

// ---- Clipboard ------------------------------------------------------------------------------

UINT RegisterClipboardFormat(LPCSTR name) {
  if (!name || !*name) return 0;
  UserState& u = U();
  std::string key = name;
  // Names are matched without regard to case, while clipNames keeps the first spelling:
  // registering RichText and then richtext gives one number, and its name reads back as RichText.
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto it = u.clipFormats.find(key);
  if (it != u.clipFormats.end()) return it->second;
  // 0xFFFF is never handed out; once the counter reaches it, new names get 0 while known ones
  // still answer.
  if (u.nextClipFormat == 0xFFFF) return 0;
  UINT f = u.nextClipFormat++;
  u.clipFormats[key] = f;
  u.clipNames[f] = name;
  return f;
}

int GetClipboardFormatName(UINT format, LPSTR buffer, int size) {
  auto it = U().clipNames.find(format);
  if (it == U().clipNames.end() || !buffer || size <= 0) return 0;
  int n = std::min(int(it->second.size()), size - 1);
  std::memcpy(buffer, it->second.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

BOOL OpenClipboard(HWND owner) {
  UserState& u = U();
  // The same owner may open again, but opens are not counted: a single CloseClipboard ends them
  // all.
  if (u.clipOpen && u.clipOpener != owner) return FALSE;
  u.clipOpen = true;
  u.clipOpener = owner;
  return TRUE;
}

BOOL CloseClipboard(void) {
  UserState& u = U();
  if (!u.clipOpen) return FALSE;
  u.clipOpen = false;
  // Only the opener is forgotten; the contents and their owner stay for the next one to open.
  u.clipOpener = 0;
  return TRUE;
}

BOOL EmptyClipboard(void) {
  UserState& u = U();
  if (!u.clipOpen) return FALSE;
  // The old owner is told while the data still exists, and only if it is another window that is
  // still alive.
  if (u.clipOwner && u.clipOwner != u.clipOpener && Win(u.clipOwner))
    SendMessage(u.clipOwner, WM_DESTROYCLIPBOARD, 0, 0);
  ForgetClipboardData();
  // Ownership passes here, not in SetClipboardData, so a program has to empty the clipboard to
  // become its owner.
  u.clipOwner = u.clipOpener;
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
  UserState& u = U();
  if (!u.clipOpen || format == 0) return 0;
  for (auto& [f, h] : u.clip) {
    if (f != format) continue;
    // Data set before in this format is freed, unless the same handle is set again, which would
    // free the block just being stored. The pair keeps its place, so the order of enumeration does
    // not change.
    if (h && h != data) FreeClipboardData(format, h);
    h = data;
    return data;
  }
  u.clip.push_back({format, data});
  return data;
}

HGLOBAL GetClipboardData(UINT format) {
  UserState& u = U();
  if (!u.clipOpen) return 0;
  // The handle still belongs to the clipboard, which frees it when the format is replaced or the
  // clipboard emptied, so the caller must not free it.
  for (const auto& [f, h] : u.clip)
    if (f == format) return h;
  return 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  for (const auto& [f, h] : U().clip)
    if (f == format) return TRUE;
  return FALSE;
}

UINT EnumClipboardFormats(UINT format) {
  UserState& u = U();
  if (!u.clipOpen) return 0;
  if (format == 0) return u.clip.empty() ? 0 : u.clip.front().first;
  // Answers the format after the given one. With formats 1 and 8 held, 0 gives 1, 1 gives 8, and 8
  // gives 0 as the end; a format not held gives 0 too.
  for (size_t i = 0; i + 1 < u.clip.size(); ++i)
    if (u.clip[i].first == format) return u.clip[i + 1].first;
  return 0;
}

int CountClipboardFormats(void) { return int(U().clip.size()); }

HWND GetClipboardOwner(void) { return U().clipOwner; }

}  // extern "C"

namespace dxwin {

bool CursorInfo(HCURSOR cursor, int* width, int* height, POINT* hotSpot) {
  auto& c = detail::U().cursors;
  auto it = c.find(cursor);
  if (it == c.end()) return false;
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  if (hotSpot) *hotSpot = it->second.hot;
  return true;
}

HWND PlaceForeignWindow(const RECT& screen, COLORREF fill) {
  // The class is registered once, on the first call; if that fails, later calls return 0 as well.
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = detail::ForeignProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = "DxForeignWindow";
    return RegisterClass(&wc) != 0;
  }();
  if (!registered) return 0;
  HWND h = CreateWindow("DxForeignWindow", "", WS_POPUP, screen.left, screen.top,
                        screen.right - screen.left, screen.bottom - screen.top, 0, 0, 0, nullptr);
  if (!h) return 0;
  // The colour is stored while the window is still hidden, so the first WM_PAINT finds it.
  SetWindowLong(h, 0, LONG_PTR(fill));
  // Shown without being activated, so the active window stays as it was; UpdateWindow then paints
  // it at once.
  ShowWindow(h, SW_SHOWNA);
  UpdateWindow(h);
  return h;
}

size_t InstalledHookCount() { return detail::U().hooks.size(); }

void ResetUser() {
  detail::UserState& u = detail::U();
  // Works on a copy because destroying windows changes the list of top-level windows.
  std::vector<HWND> tops = u.topLevel;
  for (HWND t : tops) DestroyWindow(t);
  // Cleared after the windows are gone, since their procedures still run during DestroyWindow and
  // can post messages or set state that is reset from here on.
  u.queue.clear();
  u.quit = false;
  u.focus = u.active = u.capture = 0;
  u.hooks.clear();
  u.timers.clear();
  u.clock = 100000;
  u.lastMsgTime = 0;
  u.lastExtra = 0;
  u.sendDepth = 0;
  u.cursor = POINT{kScreenWidth / 2, kScreenHeight / 2};
  std::memset(u.asyncDown, 0, sizeof u.asyncDown);
  std::memset(u.syncDown, 0, sizeof u.syncDown);
  std::memset(u.toggled, 0, sizeof u.toggled);
  u.script.clear();
  u.mouseReference = 0;
  u.emptyReleases = 0;
  u.idlePolls = 0;
  u.dialogs.clear();
  u.currentCursor = 0;
  u.cursorShow = 0;
  u.focusReleased = false;
  detail::DestroyAllMenus();
  for (auto it = u.cursors.begin(); it != u.cursors.end();) {
    // System cursors stay because systemCursors still maps their ids to these handles.
    if (it->second.systemId) {
      ++it;
      continue;
    }
    // The handle is freed before the erase because it is read from the entry, and erase then
    // supplies the next position for the loop.
    detail::FreeHandle(it->first);
    it = u.cursors.erase(it);
  }
  // The handles in the cache were all freed by the loop above, so no name may lead to them any
  // more.
  detail::loadedCursors().clear();
  u.clip.clear();
  u.clipOpen = false;
  u.clipOwner = u.clipOpener = 0;
  u.shown = ShownRecord{};
  detail::ResetInputState();
}

}  // namespace dxwin

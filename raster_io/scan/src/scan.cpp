// The scan tool's work: the source manager loaded from the Windows directory and bound by name,
// the operations with their state flags and messages, the acquisition loop, and each delivered
// picture made into a selected bitmap object at the drawing's origin.
//
// What a source sends is checked before it is written anywhere: a picture's size against the
// largest bitmap block, every strip clipped to the picture's rows, to its row bytes and to the
// bytes the buffer holds, and a palette to the entries the depth has room for.
#include "scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "raster_tool.h"

using namespace twain;

namespace scan {
namespace {

constexpr UINT kLibraryName = 500;

void Alert(UINT id) {
  char text[256] = {};
  LoadString(S().instance, id, text, sizeof text);
  HostShowAlert(text);
}

TW_UINT16 Call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  State& s = S();
  if (!s.entry) return TWRC_FAILURE;
  return s.entry(&s.appIdentity, dest, dg, dat, msg, data);
}
TW_UINT16 Source(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  return Call(&S().sourceIdentity, dg, dat, msg, data);
}

void Copy(char* to, const char* text, size_t size) {
  std::memset(to, 0, size);
  std::strncpy(to, text, size - 1);
}

// The Windows directory, however long the home folder's path.
std::string WindowsDirectory() {
  const UINT need = GetWindowsDirectory(nullptr, 0);
  std::vector<char> buffer(static_cast<size_t>(need) + 1, '\0');
  const UINT got = GetWindowsDirectory(buffer.data(), static_cast<UINT>(buffer.size()));
  return got && got < buffer.size() ? std::string(buffer.data(), got) : std::string();
}

bool OpenSourceManager() {
  State& s = S();
  if (s.managerOpen) return true;
  std::string path = WindowsDirectory();
  if (path.empty() || path.back() != '\\') path += '\\';
  char name[64] = {};
  LoadString(s.instance, kLibraryName, name, sizeof name);
  path += name;
  OFSTRUCT of{};
  if (OpenFile(path.c_str(), &of, OF_EXIST) == HFILE_ERROR) {
    Alert(kNoLibrary);
    return false;
  }
  s.library = LoadLibrary(path.c_str());
  if (s.library >= 32) {
    s.entry = reinterpret_cast<DsmEntryProc>(GetProcAddress(s.library, "DSM_ENTRY"));
    HWND parent = s.parent;
    if (s.entry && Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS) s.managerOpen = true;
  }
  if (!s.managerOpen) {
    if (s.library >= 32) FreeLibrary(s.library);
    s.library = 0;
    s.entry = nullptr;
    Alert(kNoManager);
    return false;
  }
  return true;
}

bool CloseSourceManager() {
  State& s = S();
  if (!s.managerOpen) return false;
  HWND parent = s.parent;
  if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) != TWRC_SUCCESS) return false;
  s.managerOpen = false;
  FreeLibrary(s.library);
  s.library = 0;
  s.entry = nullptr;
  return true;
}

void OpenSource() {
  State& s = S();
  if (!s.managerOpen || s.sourceOpen) return;
  if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &s.sourceIdentity) == TWRC_SUCCESS) s.sourceOpen = true;
  if (!s.sourceOpen) Alert(kOpenFailed);
}

bool CloseSource() {
  State& s = S();
  if (!s.sourceOpen || s.sourceEnabled) return false;
  const bool ok = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &s.sourceIdentity) == TWRC_SUCCESS;
  if (ok) {
    s.sourceOpen = false;
    s.sourceIdentity.Id = 0;
  } else {
    Alert(kCloseFailed);
  }
  return ok;
}

void EnableSource() {
  State& s = S();
  if (!s.sourceOpen || s.sourceEnabled) return;
  TW_USERINTERFACE ui{1, 0, static_cast<TW_HANDLE>(s.parent)};
  if (Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS) s.sourceEnabled = true;
  if (!s.sourceEnabled) Alert(kEnableFailed);
}

bool DisableSource() {
  State& s = S();
  if (!s.sourceEnabled) return false;
  TW_USERINTERFACE ui{1, 0, static_cast<TW_HANDLE>(s.parent)};
  const bool ok = Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS;
  if (ok) {
    s.sourceEnabled = false;
  } else {
    Alert(kDisableFailed);
  }
  return ok;
}

// Disable, close and close the manager, each only after the one before succeeded; whether the
// disabling did.
bool CloseChain() {
  const bool disabled = DisableSource();
  if (disabled && CloseSource()) CloseSourceManager();
  return disabled;
}

void SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
  const HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
  if (!h) return;
  auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
  one->ItemType = type;
  one->Item = value;
  GlobalUnlock(h);
  TW_CAPABILITY c{cap, TWON_ONEVALUE, h};
  Source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
  GlobalFree(h);
}

void SetTransferCapabilities() {
  SetOneValue(CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT32>(static_cast<uint16_t>(-1)));
  SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
  SetOneValue(ICAP_UNITS, TWTY_INT16, 0);
}

// The source's flavor of a black-and-white picture: vanilla only when it says so in a one-value
// container.
uint32_t PixelFlavor() {
  TW_CAPABILITY c{ICAP_PIXELFLAVOR, TWON_ONEVALUE, 0};
  if (Source(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c) != TWRC_SUCCESS) return TWPF_CHOCOLATE;
  uint32_t flavor = TWPF_CHOCOLATE;
  if (c.hContainer && GlobalSize(c.hContainer) >= sizeof(TW_ONEVALUE)) {
    const auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(c.hContainer));
    if (c.ConType == TWON_ONEVALUE && one) flavor = one->Item;
    GlobalUnlock(c.hContainer);
  }
  if (c.hContainer) GlobalFree(c.hContainer);
  return flavor;
}

uint16_t EndTransfer() {
  TW_PENDINGXFERS p{};
  if (Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p) != TWRC_SUCCESS) return 0;
  return p.Count;
}

struct Picture {
  int32_t width = 0, height = 0;
  int bits = 0;
  int64_t stride = 0, imageSize = 0;
  uint32_t paletteCount = 0;
  bool chocolate = false;
};

void FillPalette(uint8_t* data, const Picture& p, int16_t pixelType, bool* chocolate) {
  auto* q = reinterpret_cast<RGBQUAD*>(data + kPaintPaletteOffset);
  auto set = [&](uint32_t i, uint8_t r, uint8_t g, uint8_t b) {
    if (i < p.paletteCount) q[i] = RGBQUAD{b, g, r, 0};
  };
  if (p.bits == 24) return;
  switch (pixelType) {
    case TWPT_BW: {
      const bool vanilla = PixelFlavor() == TWPF_VANILLA;
      *chocolate = !vanilla;
      set(0, vanilla ? 255 : 0, vanilla ? 255 : 0, vanilla ? 255 : 0);
      set(1, vanilla ? 0 : 255, vanilla ? 0 : 255, vanilla ? 0 : 255);
      break;
    }
    case TWPT_GRAY:
      // As many steps as the depth has entries, black to white.
      for (uint32_t i = 0; i < p.paletteCount; ++i) {
        const auto v = static_cast<uint8_t>(p.paletteCount > 1 ? i * 255 / (p.paletteCount - 1) : 0);
        set(i, v, v, v);
      }
      break;
    case TWPT_RGB:
      break;
    default: {
      TW_PALETTE8 pal{};
      if (Source(DG_IMAGE, DAT_PALETTE8, MSG_GET, &pal) != TWRC_SUCCESS) break;
      const uint32_t n = std::min<uint32_t>({pal.NumColors, p.paletteCount, 256});
      for (uint32_t i = 0; i < n; ++i) set(i, pal.Colors[i].Channel1, pal.Colors[i].Channel2, pal.Colors[i].Channel3);
      break;
    }
  }
}

// One strip into the bottom-up rows, clipped to the picture and to what the buffer holds.
void CopyStrip(uint8_t* rows, const Picture& p, const TW_IMAGEMEMXFER& x, const uint8_t* buffer, uint64_t bufferSize) {
  uint64_t have = bufferSize;
  if (x.BytesWritten != kDontCare32) have = std::min<uint64_t>(have, x.BytesWritten);
  const uint64_t byteX = static_cast<uint64_t>(x.XOffset) * static_cast<uint64_t>(p.bits) / 8;
  const uint64_t rowBytes = static_cast<uint64_t>((int64_t{p.width} * p.bits + 7) / 8);
  if (byteX >= rowBytes || x.BytesPerRow == 0) return;
  const uint64_t take = std::min<uint64_t>(x.BytesPerRow, rowBytes - byteX);
  for (uint64_t i = 0; i < x.Rows; ++i) {
    const uint64_t y = uint64_t{x.YOffset} + i;
    if (y >= static_cast<uint64_t>(p.height)) break;
    const uint64_t from = i * x.BytesPerRow;
    if (from >= have) break;
    const uint64_t n = std::min<uint64_t>(take, have - from);
    std::memcpy(rows + (static_cast<uint64_t>(p.height) - 1 - y) * static_cast<uint64_t>(p.stride) + byteX, buffer + from, n);
  }
}

void PlaceScannedImage(int16_t object, const Picture& p, const TW_IMAGEINFO& info) {
  if (p.bits == 1 && p.chocolate) {
    // Chocolate pictures have 0 for black; the host draws set bits black.
    uint32_t stride = 0;
    if (uint8_t* rows = rastertool::BitmapRows(object, &stride)) rastertool::InvertBytes(rows, static_cast<uint32_t>(p.imageSize));
  }
  auto res = [](TW_FIX32 f) { return static_cast<long double>(f.Whole) + f.Frac / 65536.0L; };
  auto units = [](int32_t pixels, long double dpi) {
    // Without a resolution a pixel is a unit.
    return dpi > 0 ? pixels * 72.0L / dpi : static_cast<long double>(pixels);
  };
  const LongRect bounds{0, 0, HostRealToFixed(units(p.height, res(info.YResolution))),
                        HostRealToFixed(units(p.width, res(info.XResolution)))};
  HostSetObjectBounds(&bounds, object);
  HostSelectObject(object);
}

// A picture's sizes from its information, or false when it cannot be a bitmap object: an
// unknown depth, no size, a row past the block's 16-bit stride, or a block past the largest.
bool Measure(const TW_IMAGEINFO& info, Picture* p) {
  p->width = info.ImageWidth;
  p->height = info.ImageLength;
  p->bits = info.BitsPerPixel;
  if (!BitmapDepthAllowed(p->bits) || p->width < 1 || p->height < 1) return false;
  p->stride = BitmapRowStride(p->width, p->bits);
  if (p->stride > 0xFFFF) return false;
  p->imageSize = p->stride * p->height;
  p->paletteCount = p->bits == 24 ? 0 : 1u << p->bits;
  return BitmapRowsOffset(p->paletteCount) + p->imageSize <= kMaxBitmapBlock;
}

}  // namespace

State& S() {
  static State s;
  return s;
}

void Init(HINSTANCE instance, HWND parent) {
  State& s = S();
  s = State{};
  s.instance = instance;
  s.parent = parent;
  TW_IDENTITY& a = s.appIdentity;
  a.Id = 0;
  a.Version.MajorNum = 3;
  a.Version.MinorNum = 52;
  a.Version.Language = 13;
  a.Version.Country = 1;
  Copy(a.Version.Info, "Draxel Scan Tool 1.0", sizeof a.Version.Info);
  a.ProtocolMajor = 1;
  a.ProtocolMinor = 5;
  a.SupportedGroups = DG_CONTROL | DG_IMAGE;
  Copy(a.Manufacturer, "Quorla Software Inc.", sizeof a.Manufacturer);
  Copy(a.ProductFamily, "Draxel 3.5.2", sizeof a.ProductFamily);
  Copy(a.ProductName, "Draxel Scan Tool", sizeof a.ProductName);
}

void Quit() {
  // Whatever is still open goes with the tool: an enabled source by the chain, and also a source
  // or manager a failure left open (an enable that failed leaves the manager open until the next
  // command, and there may be none).
  State& s = S();
  if (s.sourceEnabled) {
    CloseChain();
    return;
  }
  if (s.sourceOpen && !CloseSource()) return;
  CloseSourceManager();
}

bool MenuEnabled() { return HostGetValueShort(HV_DOCUMENT_COUNT) != 0 && !S().sourceEnabled; }

void SelectSource() {
  State& s = S();
  if (!OpenSourceManager()) return;
  if (!s.sourceOpen) {
    TW_IDENTITY chosen{};
    Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen);
    const TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
    if (rc == TWRC_SUCCESS) {
      s.sourceIdentity = chosen;
    } else if (rc == TWRC_FAILURE) {
      Alert(kManagerCallFailed);
    }
  }
  CloseSourceManager();
}

namespace {

void RunAcquireLoop() {
  State& s = S();
  MSG m{};
  for (;;) {
    const BOOL got = GetMessage(&m, 0, 0, 0);
    const bool ended = !got || m.message == WM_CHAR || m.message == WM_CLOSE || m.message == WM_QUIT;
    const bool parentActive = GetActiveWindow() == s.parent;
    if (ended || parentActive) {
      if (s.memoryError) {
        Alert(kNoMemory);
      } else {
        HostBeginObjectChange(kSelectionObject);
        HostEndObjectChange(kSelectionObject);
        HostUpdateDocument();
      }
      // A loop that ends with the source still up (the user went back to the drawing, or the
      // application is quitting) takes it down.
      if ((parentActive || !got) && s.sourceEnabled) CloseChain();
      s.memoryError = false;
      if (!got) PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    if (!ProcessSourceEvent(&m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

}  // namespace

void AcquireImages() {
  State& s = S();
  if (!OpenSourceManager()) return;
  s.sourceIdentity.Id = 0;
  if (!s.sourceOpen) OpenSource();
  if (!s.sourceOpen) return;
  SetTransferCapabilities();
  EnableSource();
  if (s.sourceEnabled) {
    RunAcquireLoop();
  } else {
    CloseSource();
  }
}

bool ProcessSourceEvent(MSG* msg) {
  State& s = S();
  if (!s.sourceEnabled) return false;
  TW_EVENT e{msg, MSG_NULL};
  const TW_UINT16 rc = Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &e);
  if (e.TWMessage == MSG_XFERREADY) {
    HostDeselectAll();
    TransferImages();
    HostSetCursor(5);
    const bool disabled = CloseChain();
    if (!s.memoryError || disabled) PostMessage(s.parent, WM_CHAR, 0, 0);
  } else if (e.TWMessage == MSG_CLOSEDSREQ) {
    CloseChain();
    PostMessage(s.parent, WM_CHAR, 0, 0);
  }
  return rc == TWRC_DSEVENT;
}

void TransferImages() {
  State& s = S();
  uint16_t pending = 0;
  do {
    TW_IMAGEINFO info{};
    Picture p;
    if (Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
      pending = EndTransfer();
      continue;
    }
    if (!Measure(info, &p)) {
      // Too big for a bitmap object, or no picture at all: as short of memory.
      s.memoryError = true;
      pending = EndTransfer();
      continue;
    }
    PaintObjectData head{};
    head.rowsOffset = static_cast<uint32_t>(BitmapRowsOffset(p.paletteCount));
    head.rowStride = static_cast<uint16_t>(p.stride);
    head.paletteCount = static_cast<uint16_t>(p.paletteCount);
    head.info.biSize = 40;
    head.info.biWidth = p.width;
    head.info.biHeight = p.height;
    head.info.biPlanes = 1;
    head.info.biBitCount = static_cast<uint16_t>(p.bits);
    head.info.biSizeImage = static_cast<uint32_t>(p.imageSize);
    TW_SETUPMEMXFER setup{};
    Source(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    const int16_t object = HostNewObject();
    if (object < 1) {
      s.memoryError = true;
      pending = EndTransfer();
      continue;
    }
    HostSetObjectKind(OBJ_BITMAP, object);
    const int32_t total = static_cast<int32_t>(head.rowsOffset + p.imageSize);
    if (HostSetObjectData(object, &head, sizeof head) != 1 || HostSetObjectDataSize(object, total, 0) <= 0) {
      s.memoryError = true;
      HostDisposeObject(object);
      pending = EndTransfer();
      continue;
    }
    const HGLOBAL buffer = setup.Preferred ? GlobalAlloc(GHND, setup.Preferred) : 0;
    if (!buffer) {
      // The object without its picture is of no use: it goes.
      s.memoryError = true;
      HostDisposeObject(object);
      pending = EndTransfer();
      continue;
    }
    auto* data = static_cast<uint8_t*>(HostGetObjectData(object));
    FillPalette(data, p, info.PixelType, &p.chocolate);
    if (info.PixelType == TWPT_BW && p.bits == 1) {
      auto* h = reinterpret_cast<PaintObjectData*>(data);
      h->info.biClrUsed = 2;  // all a 1-bit picture has (another count would disagree with the block)
    }
    const uint64_t bufferSize = GlobalSize(buffer);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(buffer));
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS) {
      TW_IMAGEMEMXFER x{};
      x.Compression = kDontCare16;
      x.BytesPerRow = x.Columns = x.Rows = x.XOffset = x.YOffset = x.BytesWritten = kDontCare32;
      x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
      x.Memory.Length = static_cast<uint32_t>(bufferSize);
      x.Memory.TheMem = bytes;
      rc = Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) CopyStrip(data + head.rowsOffset, p, x, bytes, bufferSize);
    }
    if (p.bits == 24) {  // the source's RGB as the block's BGR (rows not sent are 0)
      for (int32_t y = 0; y < p.height; ++y) {
        uint8_t* r = data + head.rowsOffset + static_cast<size_t>(y) * p.stride;
        for (int32_t i = 0; i < p.width; ++i) std::swap(r[3 * i], r[3 * i + 2]);
      }
    }
    if (rc == TWRC_FAILURE) {
      TW_PENDINGXFERS status{};
      Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &status);
    }
    // A picture cut short keeps what came and is placed like a whole one.
    PlaceScannedImage(object, p, info);
    GlobalUnlock(buffer);
    GlobalFree(buffer);
    pending = EndTransfer();
  } while (pending != 0);
}

}  // namespace scan

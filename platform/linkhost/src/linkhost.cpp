// LINKHOST ordinal 48: the drawing rendered into a metafile file. The host draws the document
// through its own pipeline into a recording DC (CreateMetaFile) in document units; the metafile
// is then written with its header at 0 and the records from 40, so a caller can put the 22-byte
// placeable header in front by moving the 18-byte header alone.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "hostapp/drawing.h"
#include "hostapp/host.h"
#include "host/services.h"
#include "host/values.h"
#include "linkhost/linkhost.h"
#include "linkhost/testing.h"
#include "windows.h"

namespace {

linkhost::RenderOutcome g_outcome = linkhost::RenderOutcome::kNormal;
int g_renders = 0;
uint8_t g_hv293 = 0;
int32_t g_hv39 = 0;

constexpr size_t kHeaderBytes = sizeof(METAHEADER);

constexpr int kEmptyInch = 72;

// The drawing (or, without `bounds`, the empty inch) as the bits of a metafile in memory; 0 when
// it could not be made.
HGLOBAL RenderedBits(hostapp::Host& host, const LongRect* bounds) {
  const bool emptyInch = bounds == nullptr;
  HDC dc = CreateMetaFile(nullptr);
  if (!dc) return 0;
  // The window is the drawing's box in document units, as the export's header declares it:
  // players that map the window onto the picture put every record in its place.
  int left = 0, top = 0, right = kEmptyInch, bottom = kEmptyInch;
  if (bounds) {
    left = static_cast<int>(std::floor(bounds->left / 65536.0));
    top = static_cast<int>(std::floor(bounds->top / 65536.0));
    right = static_cast<int>(std::ceil(bounds->right / 65536.0));
    bottom = static_cast<int>(std::ceil(bounds->bottom / 65536.0));
  }
  SetWindowOrg(dc, left, top);
  SetWindowExt(dc, std::max(1, right - left), std::max(1, bottom - top));
  if (emptyInch) {
    HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, kEmptyInch, kEmptyInch);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
  } else {
    // The host's own procedures draw: its DrawImage is called with flags 3 for a picture alone,
    // where the metafile tool's image procedure would frame every picture (bit 0), a rectangle
    // the window never shows (docs/host.md, "Metafiles out").
    // Host value 315 names the DC the metafile procedures draw into while the drawing renders.
    int16_t before = 0, recording = static_cast<int16_t>(dc);
    HostGetSetValue(HV_315, &before, kValueGet);
    HostGetSetValue(HV_315, &recording, kValueSet);
    hostapp::DrawDocumentInDc(host, dc);
    HostGetSetValue(HV_315, &before, kValueSet);
  }
  HMETAFILE metafile = CloseMetaFile(dc);
  return metafile ? GetMetaFileBits(metafile) : 0;
}

bool WriteAll(HFILE file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const UINT chunk = static_cast<UINT>(std::min<size_t>(size, 0x7FFF0000u));
    if (_lwrite(file, data, chunk) != chunk) return false;
    data += chunk;
    size -= chunk;
  }
  return true;
}

// The metafile's bits into the file at `path`: header, `gap` zero bytes, records. False when any
// of it could not be written (the file is then removed).
bool WriteMetafile(const char* path, const uint8_t* bits, size_t size, size_t gap) {
  HFILE file = _lcreat(path, 0);
  if (file == HFILE_ERROR) return false;
  // The header as the recording DC made it, type 1: LibreOffice draws nothing of a placeable
  // metafile whose header says type 2.
  std::vector<uint8_t> bytes(bits, bits + kHeaderBytes);
  bytes.resize(kHeaderBytes + gap, 0);
  bytes.insert(bytes.end(), bits + kHeaderBytes, bits + size);
  const bool written = WriteAll(file, bytes.data(), bytes.size());
  const bool closed = _lclose(file) != HFILE_ERROR;
  if (written && closed) return true;
  OFSTRUCT info{};
  OpenFile(path, &info, OF_DELETE);
  return false;
}

}  // namespace

DX_LINKHOST_API int16_t RenderDrawingToMetafile(LinkRenderOptions, int16_t, const char* path) {
  hostapp::Host* host = hostapp::Host::Current();
  if (!host || !path || !*path) return 0;
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  ++g_renders;
  HostGetSetValue(HV_293, &g_hv293, kValueGet);
  HostGetSetValue(HV_39, &g_hv39, kValueGet);
  if (g_outcome == linkhost::RenderOutcome::kFail) return 0;

  // Readers that size a picture by what it draws refuse one that draws nothing: a drawing without
  // objects is an empty inch, a rectangle without pen or fill over (0, 0)-(72, 72), the box the
  // export declares for it.
  LongRect bounds{};
  HGLOBAL bits = RenderedBits(*host, hostapp::ShownBounds(*host, &bounds) ? &bounds : nullptr);
  if (!bits) return 0;
  const size_t size = GlobalSize(bits);
  const auto* data = static_cast<const uint8_t*>(GlobalLock(bits));
  bool written = false;
  if (data && size >= kHeaderBytes) {
    const size_t gap = g_outcome == linkhost::RenderOutcome::kRecordsAt18 ? 0 : kLinkRecordsAt - kHeaderBytes;
    written = WriteMetafile(path, data, size, gap);
  }
  GlobalUnlock(bits);
  GlobalFree(bits);
  if (written && g_outcome == linkhost::RenderOutcome::kNoFile) {
    OFSTRUCT info{};
    OpenFile(path, &info, OF_DELETE);
  }
  return written ? 1 : 0;
}

namespace linkhost {

DX_LINKHOST_API_CPP void SetRenderOutcome(RenderOutcome outcome) { g_outcome = outcome; }
DX_LINKHOST_API_CPP int RenderCount() { return g_renders; }
DX_LINKHOST_API_CPP uint8_t LastRenderHv293() { return g_hv293; }
DX_LINKHOST_API_CPP int32_t LastRenderHv39() { return g_hv39; }

}  // namespace linkhost

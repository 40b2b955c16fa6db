// The scanner stand-in's source manager and its one source, answering the triplets a tool
// sends through DSM_ENTRY with the protocol's states: 3 the manager open, 4 the source open,
// 5 enabled (its window up), 6 a transfer ready, 7 transferring. A triplet out of its state
// fails with the sequence error; the condition code of the last failure is DAT_STATUS's answer.
//
// The source's window has a Scan and a Close button: the scripted user's click becomes
// MSG_XFERREADY or MSG_CLOSEDSREQ at the next MSG_PROCESSEVENT (a message is posted to wake
// the tool's loop). Its pictures come from the scanner folder (scanner.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "scanner.h"
#include "twain/twain.h"
#include "windows.h"

using namespace twain;

namespace {

constexpr int kChooserDialog = 100, kSourceDialog = 200;
constexpr int kChooserList = 101, kSourceText = 101;
// FillIdentity gives the source this Id, and DSM_ENTRY accepts no other as the destination.
constexpr uint32_t kSourceId = 2;

// The whole state of the one manager and its one source. The triplet handlers and the dialog
// procedures meet only here, and LibMain resets it.
struct Manager {
  int state = 1;  // 1 nothing, 3 manager open, 4 source open, 5 enabled, 6 ready, 7 transferring
  HINSTANCE instance = 0;
  HWND parent = 0;
  HWND window = 0;  // the source's window while enabled
  // Kept from the last failure until DAT_STATUS reads it; a later success does not clear it.
  uint16_t condition = TWCC_SUCCESS;
  // Set by a click in SourceProc and handed to the tool by the next MSG_PROCESSEVENT.
  uint16_t pendingEvent = MSG_NULL;
  twainstub::ScannerSetup setup;
  // Equal to the number of pictures once all are done; Current then answers null.
  size_t image = 0;    // the picture being delivered
  int32_t nextRow = 0;  // its first row not yet sent
  // Raised at the start of each Strip call, so it is 1 during the first and can be compared with
  // the 1-based failStrip and cancelStrip.
  int32_t strip = 0;    // strips sent of it
} g;

// Lets a handler record the reason and return the failure in one statement.
TW_UINT16 Fail(uint16_t condition) {
  g.condition = condition;
  return TWRC_FAILURE;
}

// Overwrites the caller's whole structure. Each copy stops one byte short of its field, and the
// zero fill supplies the terminator.
void FillIdentity(TW_IDENTITY* id) {
  std::memset(id, 0, sizeof *id);
  id->Id = kSourceId;
  id->Version.MajorNum = 1;
  id->Version.Language = 13;
  id->Version.Country = 1;
  std::strncpy(id->Version.Info, "1.0", sizeof id->Version.Info - 1);
  id->ProtocolMajor = 1;
  id->ProtocolMinor = 5;
  id->SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strncpy(id->Manufacturer, "Test Images", sizeof id->Manufacturer - 1);
  std::strncpy(id->ProductFamily, "Stand-in", sizeof id->ProductFamily - 1);
  std::strncpy(id->ProductName, g.setup.name.c_str(), sizeof id->ProductName - 1);
}

// The chooser lists the one source. The button's id passes through EndDialog to become DialogBox's
// answer in MSG_USERSELECT.
BOOL CALLBACK ChooserProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SendDlgItemMessage(dialog, kChooserList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g.setup.name.c_str()));
    SendDlgItemMessage(dialog, kChooserList, LB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    EndDialog(dialog, static_cast<int>(wParam));
    return TRUE;
  }
  return FALSE;
}

BOOL CALLBACK SourceProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    const std::string text = std::to_string(g.setup.images.size()) + " pictures ready";
    SetDlgItemText(dialog, kSourceText, text.c_str());
    return TRUE;
  }
  if (msg == WM_COMMAND && (wParam == 1 || wParam == 2)) {
    // Clicks count only in state 5: once a transfer is ready or running they are swallowed. A
    // second click before the event is fetched replaces the first.
    if (g.state == 5) {
      g.pendingEvent = wParam == 1 ? MSG_XFERREADY : MSG_CLOSEDSREQ;
      PostMessage(dialog, WM_NULL, 0, 0);  // the tool's loop hears of it at its next message
    }
    return TRUE;
  }
  return FALSE;
}

// Climbs the chain of parents, so a message for a button inside the source's window counts as the
// window's own. A null handle answers false.
bool OwnWindow(HWND w) {
  for (; w; w = GetParent(w))
    if (w == g.window) return true;
  return false;
}

// The pointer leads into g.setup and holds only until the setup is replaced, which happens when
// the manager is opened.
twainstub::ScanImage* Current() { return g.image < g.setup.images.size() ? &g.setup.images[g.image] : nullptr; }

TW_UINT16 ManagerTriplet(TW_IDENTITY* origin, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  if (dat == DAT_PARENT && msg == MSG_OPENDSM) {
    if (g.state != 1) return Fail(TWCC_SEQERROR);
    std::string why;
    g.setup = twainstub::ScannerSetup{};
    // A folder that cannot be read does not fail the opening: the setup goes back to its defaults,
    // with no pictures, and MSG_GETDEFAULT then reports that there is no source.
    if (!twainstub::LoadScanner(&g.setup, &why)) g.setup = twainstub::ScannerSetup{};
    // Can be asked only after the load, since the list of failing operations comes from the
    // folder.
    if (g.setup.Fails("opendsm")) return Fail(TWCC_BUMMER);
    g.parent = data ? *static_cast<HWND*>(data) : 0;
    if (origin) origin->Id = 1;
    g.state = 3;
    return TWRC_SUCCESS;
  }
  if (dat == DAT_PARENT && msg == MSG_CLOSEDSM) {
    if (g.state != 3) return Fail(TWCC_SEQERROR);
    g.state = 1;
    return TWRC_SUCCESS;
  }
  if (dat == DAT_STATUS && msg == MSG_GET && data) {
    auto* s = static_cast<TW_STATUS*>(data);
    s->ConditionCode = g.condition;
    s->Reserved = 0;
    // Reading the condition clears it, so a second DAT_STATUS in a row answers success.
    g.condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (dat != DAT_IDENTITY || !data) return Fail(TWCC_BADVALUE);
  auto* id = static_cast<TW_IDENTITY*>(data);
  switch (msg) {
    case MSG_GETDEFAULT:
      if (g.state < 3) return Fail(TWCC_SEQERROR);
      // A description with only fail lines still counts as a source; one with neither pictures nor
      // failures does not.
      if (g.setup.images.empty() && g.setup.failing.empty()) return Fail(TWCC_NODS);
      FillIdentity(id);
      return TWRC_SUCCESS;
    case MSG_USERSELECT: {
      if (g.state != 3) return Fail(TWCC_SEQERROR);
      if (g.setup.Fails("select")) return Fail(TWCC_BUMMER);
      const int answer = DialogBox(g.instance, MAKEINTRESOURCE(kChooserDialog), g.parent, ChooserProc);
      // A cancel is not a failure, so the condition code stays untouched.
      if (answer == IDCANCEL) return TWRC_CANCEL;
      if (answer != IDOK) return Fail(TWCC_BUMMER);
      FillIdentity(id);
      return TWRC_SUCCESS;
    }
    case MSG_OPENDS:
      if (g.state != 3) return Fail(TWCC_SEQERROR);
      if (g.setup.Fails("opends")) return Fail(TWCC_BUMMER);
      // An empty product name opens the one source there is; any other must match its name.
      if (id->ProductName[0] && std::strncmp(id->ProductName, g.setup.name.c_str(), sizeof id->ProductName) != 0)
        return Fail(TWCC_NODS);
      FillIdentity(id);
      g.state = 4;
      return TWRC_SUCCESS;
    case MSG_CLOSEDS:
      // State 4 is required, so an enabled source must be disabled before it can be closed.
      if (g.state != 4) return Fail(TWCC_SEQERROR);
      if (g.setup.Fails("closeds")) return Fail(TWCC_BUMMER);
      g.state = 3;
      return TWRC_SUCCESS;
    default:
      return Fail(TWCC_BADVALUE);
  }
}

// Puts up the source's window and goes from state 4 to 5. The state changes last, so a failure
// leaves the source open but not enabled.
TW_UINT16 Enable(const TW_USERINTERFACE* ui) {
  if (g.state != 4) return Fail(TWCC_SEQERROR);
  if (g.setup.Fails("enable")) return Fail(TWCC_BUMMER);
  g.window = CreateDialog(g.instance, MAKEINTRESOURCE(kSourceDialog), ui ? ui->hParent : g.parent, SourceProc);
  if (!g.window) return Fail(TWCC_LOWMEMORY);
  ShowWindow(g.window, SW_SHOW);
  SetActiveWindow(g.window);
  // Every enabling starts again from the first picture, whatever was delivered before.
  g.image = 0;
  g.nextRow = 0;
  g.strip = 0;
  g.pendingEvent = MSG_NULL;
  g.state = 5;
  return TWRC_SUCCESS;
}

// Works from state 5 only: with pictures still pending the tool must first end them with
// MSG_ENDXFER until the count is 0.
TW_UINT16 Disable() {
  if (g.state != 5) return Fail(TWCC_SEQERROR);
  // Checked before anything is undone, so a forced failure leaves the window up and the state at
  // 5.
  if (g.setup.Fails("disable")) return Fail(TWCC_BUMMER);
  if (g.window) DestroyWindow(g.window);
  g.window = 0;
  if (g.parent) SetActiveWindow(g.parent);
  g.state = 4;
  return TWRC_SUCCESS;
}

TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
  if (!cap || g.state < 4) return Fail(g.state < 4 ? TWCC_SEQERROR : TWCC_BADVALUE);
  if (msg == MSG_SET) {
    if (cap->ConType != TWON_ONEVALUE || !cap->hContainer) return Fail(TWCC_BADVALUE);
    const auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(cap->hContainer));
    // Memory transfer is the only mechanism accepted. For other capabilities a one-value container
    // is accepted, but its value is not stored.
    const bool ok = one && (cap->Cap != ICAP_XFERMECH || one->Item == TWSX_MEMORY);
    GlobalUnlock(cap->hContainer);
    return ok ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
  }
  if (msg == MSG_GETCURRENT && cap->Cap == ICAP_PIXELFLAVOR) {
    const twainstub::ScanImage* img = Current();
    // The tool receives this handle in the container and, by the TWAIN rules, frees it. GHND makes
    // the block movable and zeroed.
    const HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!h) return Fail(TWCC_LOWMEMORY);
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = TWTY_UINT16;
    // With no current picture the answer is chocolate.
    one->Item = img ? img->flavor : TWPF_CHOCOLATE;
    GlobalUnlock(h);
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = h;
    return TWRC_SUCCESS;
  }
  return Fail(TWCC_BADCAP);
}

TW_UINT16 ImageInfo(TW_IMAGEINFO* info) {
  const twainstub::ScanImage* img = Current();
  if (!info || (g.state != 6 && g.state != 7) || !img) return Fail(TWCC_SEQERROR);
  std::memset(info, 0, sizeof *info);
  info->XResolution = info->YResolution = img->resolution;
  info->ImageWidth = img->width;
  info->ImageLength = img->height;
  info->SamplesPerPixel = img->pixelType == TWPT_RGB ? 3 : 1;
  // img->bits counts a whole pixel, 24 for RGB, while this field wants the bits of one sample.
  info->BitsPerSample[0] = img->pixelType == TWPT_RGB ? 8 : img->bits;
  if (img->pixelType == TWPT_RGB) info->BitsPerSample[1] = info->BitsPerSample[2] = 8;
  info->BitsPerPixel = img->bits;
  info->PixelType = img->pixelType;
  return TWRC_SUCCESS;
}

// Sends the next rows of the current picture, as many as the strip size, the rows left and the
// tool's buffer allow. The first call moves state 6 to 7.
TW_UINT16 Strip(TW_IMAGEMEMXFER* xfer) {
  twainstub::ScanImage* img = Current();
  if (!xfer || (g.state != 6 && g.state != 7) || !img) return Fail(TWCC_SEQERROR);
  g.state = 7;
  ++g.strip;
  // The strip is counted before this check but no row is consumed. With failStrip 2 the second
  // call fails, and a third would send the rows the second did not.
  if (g.strip == img->failStrip) return Fail(TWCC_BUMMER);
  if (g.strip == img->cancelStrip) return TWRC_CANCEL;
  const uint32_t row = img->RowBytes();
  const int32_t left = img->height - g.nextRow;
  int64_t rows = std::min<int64_t>(img->stripRows, left);
  // Only whole rows are sent: with strips of 16 rows, 40 rows left and a buffer of 1050 bytes for
  // rows of 100, 10 rows go out.
  if (row) rows = std::min<int64_t>(rows, xfer->Memory.Length / row);
  // Reached with 0 rows when the buffer is smaller than one row or the picture has already been
  // sent in full.
  if (rows < 1 || !xfer->Memory.TheMem) return Fail(TWCC_BADVALUE);
  std::memcpy(xfer->Memory.TheMem, img->rows.data() + static_cast<size_t>(row) * g.nextRow, static_cast<size_t>(row * rows));
  xfer->Compression = 0;
  // The forced values change only what is reported. The copy above and BytesWritten use the real
  // row size and count.
  xfer->BytesPerRow = img->bytesPerRow >= 0 ? static_cast<uint32_t>(img->bytesPerRow) : row;
  xfer->Columns = static_cast<uint32_t>(img->width);
  xfer->Rows = img->rowsClaimed >= 0 ? static_cast<uint32_t>(img->rowsClaimed) : static_cast<uint32_t>(rows);
  xfer->XOffset = img->xOffset >= 0 ? static_cast<uint32_t>(img->xOffset) : 0;
  xfer->YOffset = static_cast<uint32_t>(g.nextRow + img->yOffsetAdd);
  xfer->BytesWritten = static_cast<uint32_t>(row * rows);
  g.nextRow += static_cast<int32_t>(rows);
  // The strip that completes the picture answers TWRC_XFERDONE: 40 rows in strips of 16 give
  // success at 16 and 32, and done at 40.
  return g.nextRow >= img->height ? TWRC_XFERDONE : TWRC_SUCCESS;
}

TW_UINT16 SourceTriplet(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  if (g.state < 4) return Fail(TWCC_SEQERROR);
  if (dg == DG_CONTROL) {
    switch (dat) {
      case DAT_CAPABILITY:
        return Capability(msg, static_cast<TW_CAPABILITY*>(data));
      case DAT_USERINTERFACE:
        if (msg == MSG_ENABLEDS) return Enable(static_cast<const TW_USERINTERFACE*>(data));
        if (msg == MSG_DISABLEDS) return Disable();
        return Fail(TWCC_BADVALUE);
      case DAT_EVENT: {
        auto* e = static_cast<TW_EVENT*>(data);
        if (msg != MSG_PROCESSEVENT || !e || g.state < 5) return Fail(TWCC_SEQERROR);
        e->TWMessage = MSG_NULL;
        // A waiting click goes out before the message itself is looked at. It is cleared once
        // delivered, so the tool hears of it once.
        if (g.pendingEvent != MSG_NULL) {
          e->TWMessage = g.pendingEvent;
          // Scan with no pictures leaves the source in state 5, and the next line turns the event
          // into MSG_NULL, so no transfer is announced.
          if (g.pendingEvent == MSG_XFERREADY) g.state = g.setup.images.empty() ? 5 : 6;
          if (g.pendingEvent == MSG_XFERREADY && g.setup.images.empty()) e->TWMessage = MSG_NULL;
          g.pendingEvent = MSG_NULL;
          return TWRC_DSEVENT;
        }
        const MSG* m = static_cast<const MSG*>(e->pEvent);
        // OwnWindow comes first so that messages for the tool's other windows are never offered to
        // this dialog. Those answer TWRC_NOTDSEVENT, and the tool handles them itself.
        if (m && g.window && OwnWindow(m->hwnd) && IsDialogMessage(g.window, const_cast<MSG*>(m))) return TWRC_DSEVENT;
        return TWRC_NOTDSEVENT;
      }
      case DAT_SETUPMEMXFER: {
        const twainstub::ScanImage* img = Current();
        auto* s = static_cast<TW_SETUPMEMXFER*>(data);
        if (msg != MSG_GET || !s || !img || g.state < 6) return Fail(TWCC_SEQERROR);
        // A picture shorter than a strip needs only its own height: 10 rows of 100 bytes with
        // strips of 16 give 1000.
        const uint32_t size = img->RowBytes() * static_cast<uint32_t>(std::min(img->stripRows, std::max(img->height, 1)));
        // One row is the least a buffer may hold, as Strip sends whole rows only.
        s->MinBufSize = img->RowBytes();
        s->MaxBufSize = s->Preferred = std::max<uint32_t>(size, 1);
        return TWRC_SUCCESS;
      }
      case DAT_PENDINGXFERS: {
        auto* p = static_cast<TW_PENDINGXFERS*>(data);
        if (!p || g.state < 6) return Fail(TWCC_SEQERROR);
        if (msg == MSG_ENDXFER) {
          // Ends the current picture however much of it was sent, and resets the row and strip
          // counts for the next.
          ++g.image;
          g.nextRow = 0;
          g.strip = 0;
        } else if (msg != MSG_GET) {
          return Fail(TWCC_BADVALUE);
        }
        // The picture just ended is no longer counted: ending the first of 3 leaves 2. The min
        // keeps the unsigned difference from wrapping below 0.
        p->Count = static_cast<uint16_t>(g.setup.images.size() - std::min(g.image, g.setup.images.size()));
        p->Reserved = 0;
        // With nothing left the state drops to 5, from which the source can be disabled or Scan
        // clicked again. MSG_GET only reports the count.
        if (msg == MSG_ENDXFER) g.state = p->Count ? 6 : 5;
        return TWRC_SUCCESS;
      }
      default:
        return Fail(TWCC_BADVALUE);
    }
  }
  if (dg != DG_IMAGE || msg != MSG_GET) return Fail(TWCC_BADVALUE);
  switch (dat) {
    case DAT_IMAGEINFO:
      return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGEMEMXFER:
      return Strip(static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_PALETTE8: {
      const twainstub::ScanImage* img = Current();
      auto* p = static_cast<TW_PALETTE8*>(data);
      if (!p || !img || img->palette.empty()) return Fail(TWCC_BADVALUE);
      std::memset(p, 0, sizeof *p);
      const size_t n = std::min<size_t>(img->palette.size(), 256);
      std::copy_n(img->palette.begin(), n, p->Colors);
      // A forced count changes this field alone; Colors still holds the n real entries, with zeros
      // after them.
      p->NumColors = static_cast<uint16_t>(img->numColors >= 0 ? img->numColors : static_cast<int32_t>(n));
      return TWRC_SUCCESS;
    }
    default:
      return Fail(TWCC_BADVALUE);
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Loading the library starts from a closed manager with an empty setup; the instance is kept for
  // finding the dialog templates.
  g = Manager{};
  g.instance = instance;
  return 1;
}

DX_EXPORT TW_UINT16 DSM_ENTRY(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              void* data) {
  // No destination means the triplet is for the manager itself, which answers control triplets
  // only.
  if (!dest) {
    if (dg != DG_CONTROL) return Fail(TWCC_BADVALUE);
    return ManagerTriplet(origin, dat, msg, data);
  }
  // The Id must be the one filled in by MSG_OPENDS, and the source must still be open.
  if (g.state < 4 || dest->Id != kSourceId) return Fail(TWCC_NODS);
  return SourceTriplet(dg, dat, msg, data);
}

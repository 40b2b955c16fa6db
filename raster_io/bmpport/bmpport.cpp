// bmpport ("WBmp"): the Windows bitmap import and export tool. It registers one file type,
// "Bitmap File" with the extension "bmp", and works on the file the host opened, through the
// host's file services: import reads Windows (40-byte and longer headers; uncompressed, RLE8,
// RLE4) and OS/2 (12-byte header) bitmaps into one bitmap object; export writes the rendered
// drawing or selection as a Windows, Windows RLE or OS/2 bitmap, with the pixel and file size
// shown as the options change.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bmp_rle.h"
#include "host/dialogbind.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "raster_tool.h"
#include "windows.h"

// Declared ahead because ExportBmp passes its address to RunExportDialog, long before the
// definition at the end.
DX_EXPORT BOOL EXPORTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT int32_t GetObjInfo(int16_t object, void* data);

namespace bmpport {

// ShowBmpError derives the caption from the id's hundred, so the export messages stay in 31xx and
// the import ones in 32xx; 3102 takes its caption from string 3100.
constexpr UINT kNothingVisible = 3101, kExportNoMemory = 3102, kCannotWrite = 3103;
constexpr UINT kImportNoMemory = 3201, kNotWindowsBitmap = 3202, kUnknownCompression = 3203;

namespace {

constexpr int kExportDialog = 1;
constexpr int kOk = 3001, kCancel = 3002, kHelp = 3003;
// Normal, RLE and OS/2 must keep consecutive ids, as CheckRadioButton clears everything between
// the first and the last of them.
constexpr int kNormal = 3006, kRle = 3007, kOs2 = 3008, kSelectionBox = 3009, kDpiEdit = 3020;
constexpr int kWidthText = 3025, kHeightText = 3026, kSizeText = 3027;
// Each id is 4100 plus its depth; WM_INITDIALOG relies on that to find the button for the screen's
// depth.
constexpr int kBit1 = 4101, kBit4 = 4104, kBit8 = 4108, kBit24 = 4124;
constexpr Fixed kInchesPerMetre = 0x00275EBD;  // 39.37

enum Format : int16_t { kWindowsNormal = 0, kWindowsRle = 1, kOs2Compatible = 2 };

HINSTANCE g_instance = 0;

int16_t WalkSelected(int16_t object, void*) {
  rastertool::AddToExtent(object);
  return 0;
}

// The export settings, kept from one export to the next.
struct Settings {
  int16_t format = kWindowsNormal;
  int16_t depth = 24;
  int16_t dpi = 0;
  bool selectionOnly = false;
  int16_t width = 0, height = 0;  // the previewed pixel size
  int32_t pixelWidth = 0, pixelHeight = 0, sizeKb = 0;  // what the dialog's statics show
};
// Global because the dialog's controls are bound to the addresses of its fields, and because
// ExportBmp reads the choices after the dialog has closed.
Settings g;

void ShowBmpError(UINT id) {
  MessageBeep(1);
  char text[256] = "", caption[256] = "";
  LoadString(g_instance, id, text, sizeof text);
  LoadString(g_instance, id / 100 * 100, caption, sizeof caption);
  MessageBox(0, text, caption, MB_OK);
}

// Rows are padded to whole 32-bit words: 10 pixels at 8 bits are 80 bits, (80 + 31) / 32 = 3
// words, 12 bytes. The product is taken in 64 bits so that a large width cannot overflow it.
int32_t RowStride(int32_t width, int depth) { return static_cast<int32_t>((int64_t{width} * depth + 31) / 32 * 4); }

// The extent of what is exported: the selection with "Selection Only" while one is in use, else
// the drawing; then the pixel size by this tool's rule and the file's size.
void UpdateBmpPreview(HWND dialog) {
  g.selectionOnly = IsDlgButtonChecked(dialog, kSelectionBox) != 0;
  if (!g.selectionOnly || !rastertool::SelectionExtent(&WalkSelected))
    rastertool::ExportExtent();
  rastertool::RoundExtent();
  int16_t w = 0, h = 0;
  // Without a usable size the preview shows 0 x 0, and ExportBmp refuses such a size before it
  // renders.
  if (!rastertool::BmpPixelSize(g.dpi, &w, &h)) w = h = 0;
  g.width = w;
  g.height = h;
  // A 24-bit file has no palette. For 61 x 36 at 4 bits the stride is 32, so the rows take 1152
  // bytes; with 14 + 4 * 16 + 40 that makes 1270 as a Windows file, with 14 + 3 * 16 + 12 it makes
  // 1226 as OS/2.
  const int64_t colours = g.depth == 24 ? 0 : int64_t{1} << g.depth;
  const int64_t size = int64_t{RowStride(w, g.depth)} * h + 14 +
                       (g.format == kOs2Compatible ? 3 * colours + 12 : 4 * colours + 40);
  g.pixelWidth = w;
  g.pixelHeight = h;
  // Rounds up to whole kilobytes: 1024 bytes show as 1, 1025 as 2.
  g.sizeKb = static_cast<int32_t>(size / 1024 + (size % 1024 ? 1 : 0));
  for (auto [id, value] : {std::pair{kWidthText, &g.pixelWidth}, {kHeightText, &g.pixelHeight}, {kSizeText, &g.sizeKb}})
    SendDlgItemMessage(dialog, id, HCM_REBIND, 1, reinterpret_cast<LPARAM>(value));
}

// Moves the choice off RLE before the button is disabled, so a greyed button is not left checked.
// The size text is shown again because choosing RLE had hidden it.
void SetRleAllowed(HWND dialog, bool allowed) {
  if (!allowed && IsDlgButtonChecked(dialog, kRle)) {
    CheckRadioButton(dialog, kNormal, kOs2, kNormal);
    g.format = kWindowsNormal;
    ShowWindow(GetDlgItem(dialog, kSizeText), SW_SHOW);
  }
  EnableWindow(GetDlgItem(dialog, kRle), allowed);
}

// Commands that change a setting break out of the inner switch and reach the preview update at its
// end; OK, Cancel, Help and unknown commands return from within it.
BOOL DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      rastertool::ExportExtent();
      HWND desktop = GetDesktopWindow();
      HDC dc = GetDC(desktop);
      // Bits per pixel and planes are multiplied because a planar screen splits its depth: four
      // planes of one bit are 4 bits.
      int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
      ReleaseDC(desktop, dc);
      if (depth == 1 || depth == 4 || depth == 8 || depth == 24) {
        CheckDlgButton(dialog, 4100 + depth, 1);
        g.depth = static_cast<int16_t>(depth);
      }
      EnableWindow(GetDlgItem(dialog, kRle), depth != 1 && depth != 24);
      CheckRadioButton(dialog, kNormal, kOs2, kNormal);
      g.format = kWindowsNormal;
      CheckDlgButton(dialog, kSelectionBox, 0);
      g.dpi = HostGetResolution();
      HostBindDialogControl(dialog, kDpiEdit, kBindInteger, 0, 1, 2600, &g.dpi);
      // The statics show what the last preview found until the first command updates them.
      HostBindDialogControl(dialog, kWidthText, kBindValueText, 0, 0, 0, &g.pixelWidth);
      HostBindDialogControl(dialog, kHeightText, kBindValueText, 0, 0, 0, &g.pixelHeight);
      HostBindDialogControl(dialog, kSizeText, kBindValueText, 0, 0, 0, &g.sizeKb);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kNormal:
        case kOs2:
          g.format = LOWORD(wParam) == kNormal ? kWindowsNormal : kOs2Compatible;
          ShowWindow(GetDlgItem(dialog, kSizeText), SW_SHOW);
          break;
        case kRle:
          // An RLE file's size is not known before it is written.
          g.format = kWindowsRle;
          ShowWindow(GetDlgItem(dialog, kSizeText), SW_HIDE);
          break;
        case kBit1:
        case kBit24:
          g.depth = LOWORD(wParam) == kBit1 ? 1 : 24;
          SetRleAllowed(dialog, false);
          break;
        case kBit4:
        case kBit8:
          g.depth = LOWORD(wParam) == kBit4 ? 4 : 8;
          SetRleAllowed(dialog, true);
          break;
        // Nothing to store here: the preview reads the check box itself, and the resolution edit
        // is bound to g.dpi.
        case kSelectionBox:
        case kDpiEdit:
          break;
        case IDOK:
        case kOk:
          // OK takes the settings from the buttons as they stand rather than from earlier
          // commands. With no depth button checked the depth becomes 24.
          g.selectionOnly = IsDlgButtonChecked(dialog, kSelectionBox) != 0;
          g.format = IsDlgButtonChecked(dialog, kRle) ? kWindowsRle : IsDlgButtonChecked(dialog, kOs2) ? kOs2Compatible
                                                                                                         : kWindowsNormal;
          g.depth = IsDlgButtonChecked(dialog, kBit1) ? 1 : IsDlgButtonChecked(dialog, kBit4) ? 4
                    : IsDlgButtonChecked(dialog, kBit8) ? 8 : 24;
          // Must come after the settings are read: it leaves the extent and the pixel size that
          // ExportBmp goes on to use.
          UpdateBmpPreview(dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
        case kCancel:
          EndDialog(dialog, 0);
          return TRUE;
        case kHelp:
          HostShowHelp();
          return TRUE;
        default:
          return FALSE;
      }
      UpdateBmpPreview(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- writing

class FileOut {
 public:
  explicit FileOut(int16_t file) : file_(file) {}
  // A failure sticks: after one failed or short write, later calls return false without reaching
  // the host. The host reports the bytes written through `count`, so a short write is caught even
  // when the call itself succeeds. An empty write is skipped, which lets an empty palette vector
  // pass.
  bool Write(const void* bytes, size_t n) {
    if (!ok_ || n == 0) return ok_;
    int32_t count = static_cast<int32_t>(n);
    ok_ = HostFileWrite(file_, &count, bytes) == 0 && count == static_cast<int32_t>(n);
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  int16_t file_;
  bool ok_ = true;
};

// Stored byte by byte, low byte first, so the result depends on neither the machine's byte order
// nor the alignment of `p`; the size field at offset 2 of the file header is not 4-byte aligned.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The four reserved bytes at offset 6 stay zero from the initializer.
bool FileHeader(FileOut& out, uint32_t size, uint32_t rowsOffset) {
  uint8_t h[14] = {'B', 'M'};
  Put32(h + 2, size);
  Put32(h + 10, rowsOffset);
  return out.Write(h, sizeof h);
}

// Writes the block in one of three layouts chosen by g.format. The header inside the block is
// changed in place, so the block must be writable and still belong to the caller.
bool WriteBmpFile(int16_t file, PaintObjectData* block, int32_t blockSize, int16_t dpi) {
  FileOut out(file);
  DibInfoHeader& info = block->info;
  // Pels per metre from the resolution, in 32 bits (a 16.16 product would wrap past 832 dpi).
  info.biXPelsPerMeter = info.biYPelsPerMeter = static_cast<int32_t>(std::lround(dpi * 39.37));
  const auto* base = reinterpret_cast<const uint8_t*>(block);
  const uint32_t colours = block->paletteCount;
  const uint8_t* palette = base + kPaintPaletteOffset;
  const uint8_t* rows = base + block->rowsOffset;
  const int depth = info.biBitCount;
  const uint32_t rowsBytes = static_cast<uint32_t>(block->rowStride) * static_cast<uint32_t>(info.biHeight);
  if (g.format == kOs2Compatible) {
    // The 12-byte header has no field for a colour count, so a reader expects the full 2^depth
    // entries. A shorter palette is filled up with its last colour: 12 colours at 4 bits repeat
    // entry 11 in places 12 to 15, and the rows start at 26 + 48 = 74.
    const uint32_t entries = depth == 24 ? 0 : 1u << depth;
    const uint32_t offset = 26 + 3 * entries;
    uint8_t core[12];
    Put32(core, 12);
    Put16(core + 4, static_cast<uint16_t>(info.biWidth));
    Put16(core + 6, static_cast<uint16_t>(info.biHeight));
    Put16(core + 8, 1);
    Put16(core + 10, static_cast<uint16_t>(depth));
    std::vector<uint8_t> triples;
    for (uint32_t i = 0; i < entries && colours; ++i) {
      const uint8_t* e = palette + 4 * std::min(i, colours - 1);
      triples.insert(triples.end(), {e[0], e[1], e[2]});
    }
    return FileHeader(out, rowsBytes + offset, offset) && out.Write(core, sizeof core) &&
           out.Write(triples.data(), triples.size()) && out.Write(rows, rowsBytes) && HostFileSetPos(file, 2, 0) == 0;
  }
  const uint32_t offset = 54 + 4 * colours;
  // RLE exists only for 4 and 8 bits; at another depth the choice falls through to the
  // uncompressed form below.
  if (g.format == kWindowsRle && (depth == 8 || depth == 4)) {
    std::vector<uint8_t> coded;
    BmpEncodeRows(rows, block->rowStride, info.biWidth, info.biHeight, depth, coded);
    // This first pass writes provisional headers, with no compression and the offset as the file
    // size, to put the palette and the codes in their places.
    bool ok = FileHeader(out, offset, offset) && out.Write(&info, sizeof info) && out.Write(palette, 4 * colours) &&
              out.Write(coded.data(), coded.size());
    // The sizes are known now: the headers again.
    ok = ok && HostFileSetPos(file, 1, 0) == 0 && FileHeader(out, static_cast<uint32_t>(coded.size()) + offset, offset);
    // Both passes write 14 + 40 header bytes, so the second covers the first exactly and leaves
    // the palette after it alone. The codes 1 and 2 are the ones ImportBmp accepts for RLE8 and
    // RLE4.
    info.biCompression = depth == 8 ? 1 : 2;
    info.biSizeImage = static_cast<uint32_t>(coded.size());
    ok = ok && out.Write(&info, sizeof info);
    // The rows in memory are still uncompressed, so the block's header goes back to saying so.
    info.biCompression = 0;
    info.biSizeImage = 0;
    return ok && HostFileSetPos(file, 2, 0) == 0;
  }
  // Header, palette and rows lie together in the block after its first 12 bytes, so one write
  // starting at `info` covers them all. The file is blockSize - 12 + 14 bytes, hence the + 2: a
  // block of 1196 gives 1184 bytes written here and a file of 1198.
  return FileHeader(out, static_cast<uint32_t>(blockSize) + 2, offset) &&
         out.Write(&info, static_cast<size_t>(blockSize) - 12) && HostFileSetPos(file, 2, 0) == 0;
}

// ---- reading

class FileIn : public RleSource {
 public:
  explicit FileIn(int16_t file) : file_(file) {}
  // Reads in pieces of at most 1 MB, which keeps each count within the host's 32 bits. A short
  // piece is a failure, though the bytes before it have already been stored in `to`.
  bool Read(uint8_t* to, size_t n) override {
    while (n > 0) {
      int32_t want = static_cast<int32_t>(std::min<size_t>(n, 1u << 20)), count = want;
      if (HostFileRead(file_, &count, to) != 0 || count != want) return false;
      to += want;
      n -= static_cast<size_t>(want);
    }
    return true;
  }
  // Skips by reading, so a distance that runs past the end of the file fails here instead of going
  // unnoticed.
  bool Skip(uint64_t n) {
    uint8_t scratch[4096];
    while (n > 0) {
      size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof scratch));
      if (!Read(scratch, k)) return false;
      n -= k;
    }
    return true;
  }

 private:
  int16_t file_;
};

// The top byte is widened to unsigned before its shift, as a value of 0x80 or more would otherwise
// reach the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A side in document units from pixels and pels per metre: one unit a pixel without them.
Fixed Side(int32_t pixels, int32_t pelsPerMetre) {
  // A 16.16 value cannot hold 32768, so the side is held to 32767 units: 40000 pixels give 32767.
  if (pelsPerMetre <= 0) return static_cast<Fixed>(std::min<int64_t>(pixels, 32767)) * 65536;
  // Dots per inch and the size in wide arithmetic: pels per metre past 32767 would wrap in 16.16.
  const double dpi = pelsPerMetre / (kInchesPerMetre / 65536.0);
  // With a host resolution of 72, 144 pixels at 5669 pels per metre (about 144 dpi) come to about
  // 72 units.
  const double units = static_cast<double>(pixels) * HostGetResolution() / dpi;
  return static_cast<Fixed>(std::clamp(units, 0.0, 32767.0) * 65536);
}

// Pass 0 while no object exists. Once NewBitmapObject has succeeded every refusal must pass the
// object, or it would stay behind in the document.
int16_t Refuse(int16_t object, UINT id) {
  if (object > 0) HostDisposeObject(object);
  ShowBmpError(id);
  return IO_STOPPED;
}

int16_t ImportBmp(int16_t file, FileIoRecord* record, bool noPlacement) {
  FileIn in(file);
  uint8_t head[14];
  // Until the signature and the header size are accepted the answer is IO_NOT_STARTED, without a
  // message; later failures go through Refuse, which tells the user.
  if (!in.Read(head, sizeof head) || head[0] != 'B' || head[1] != 'M') return IO_NOT_STARTED;
  const uint32_t rowsAt = Get32(head + 10);
  uint8_t sizeBytes[4];
  if (!in.Read(sizeBytes, 4)) return IO_NOT_STARTED;
  const uint32_t headerSize = Get32(sizeBytes);
  const bool os2 = headerSize == 12;
  // Sixteen bytes are the least that hold the size, width, height, planes and bit count; fields
  // beyond a short header count as 0, which means no compression.
  if (!os2 && headerSize < 16) return IO_NOT_STARTED;
  DibInfoHeader info{};
  info.biSize = 40;
  if (os2) {
    uint8_t core[8];
    if (!in.Read(core, sizeof core)) return Refuse(0, kNotWindowsBitmap);
    info.biWidth = Get16(core);
    info.biHeight = Get16(core + 2);
    info.biPlanes = Get16(core + 4);
    info.biBitCount = Get16(core + 6);
  } else {
    // At most the 36 bytes after the size are kept; a longer header's rest is read and dropped.
    uint8_t rest[36] = {};
    // A 124-byte header has 120 bytes after its size: 36 are kept and 84 skipped, which leaves the
    // file at the palette.
    const uint32_t kept = std::min<uint32_t>(headerSize - 4, sizeof rest);
    if (!in.Read(rest, kept) || !in.Skip(headerSize - 4 - kept)) return Refuse(0, kNotWindowsBitmap);
    uint8_t whole[40] = {};
    Put32(whole, 40);
    std::memcpy(whole + 4, rest, sizeof rest);
    std::memcpy(&info, whole, sizeof info);
    info.biSize = 40;
  }
  // Depths an object holds, bottom-up rows only, and a palette no longer than the depth allows.
  if (info.biPlanes != 1 || !BitmapDepthAllowed(info.biBitCount) || info.biWidth < 1 || info.biHeight < 1)
    return Refuse(0, kNotWindowsBitmap);
  const uint32_t most = info.biBitCount == 24 ? 0 : 1u << info.biBitCount;
  info.biClrUsed = std::min(info.biClrUsed, most);
  const uint32_t compression = info.biCompression;
  if (!(compression == 0 || (compression == 1 && info.biBitCount == 8) || (compression == 2 && info.biBitCount == 4)))
    return Refuse(0, kUnknownCompression);
  // The object will hold plain rows, so its header must not claim compression. The stream's size
  // is saved first, as it becomes the decoder's budget.
  info.biCompression = 0;
  const int64_t sizeImage = info.biSizeImage;
  info.biSizeImage = 0;

  int16_t object = rastertool::NewBitmapObject();
  if (object <= 0) return Refuse(0, kImportNoMemory);
  // The sides are top, left, bottom, right, so the height comes before the width.
  LongRect bounds{0, 0, Side(info.biHeight, info.biYPelsPerMeter), Side(info.biWidth, info.biXPelsPerMeter)};
  HostSetObjectBounds(&bounds, object);
  const int64_t colours = BitmapPaletteCount(info.biBitCount, info.biClrUsed);
  std::vector<uint8_t> palette(static_cast<size_t>(4 * colours), 0);
  const size_t entry = os2 ? 3 : 4;
  std::vector<uint8_t> raw(static_cast<size_t>(colours) * entry);
  if (!in.Read(raw.data(), raw.size())) return Refuse(object, kNotWindowsBitmap);
  // Copies the three colour bytes and leaves the fourth 0, which also widens the 3-byte OS/2
  // entries to the 4 bytes an object's palette uses.
  for (int64_t i = 0; i < colours; ++i) std::memcpy(&palette[4 * i], &raw[entry * i], 3);
  if (!rastertool::FillBitmapObject(object, info, colours ? palette.data() : nullptr)) return Refuse(object, kImportNoMemory);
  HostSetObjectBounds(&bounds, object);
  uint32_t stride = 0;
  uint8_t* rows = rastertool::BitmapRows(object, &stride);
  if (!rows) return Refuse(object, kImportNoMemory);
  const size_t rowsBytes = static_cast<size_t>(stride) * static_cast<size_t>(info.biHeight);
  // Rows that start past the palette (a gap the writer left) are read where the file says.
  const uint32_t paletteEnd = 14 + headerSize + static_cast<uint32_t>(raw.size());
  int32_t fileSize = 0;
  HostFileGetEOF(file, &fileSize);
  // A 1-bit file claiming 300 colours has 2 read, so the palette ends at 62 while its rows start
  // at 54 + 1200 = 1254, and 1192 bytes are skipped. An offset before the palette's end or past
  // the end of the file is ignored, and the rows are read from the current place.
  if (rowsAt > paletteEnd && static_cast<int64_t>(rowsAt) < fileSize && !in.Skip(rowsAt - paletteEnd))
    return Refuse(object, kNotWindowsBitmap);
  if (compression == 0) {
    if (!in.Read(rows, rowsBytes)) return Refuse(object, kNotWindowsBitmap);
  } else {
    // What an RLE stream leaves unset stays 0; without a size the rest of the file is the budget.
    std::memset(rows, 0, rowsBytes);
    int64_t budget = sizeImage;
    // Counted from where reading really stands, the later of the stated offset and the palette's
    // end, and held at 0 or more.
    if (budget == 0) budget = std::max<int64_t>(0, fileSize - std::max<int64_t>(rowsAt, paletteEnd));
    if (!BmpDecodeRle(in, budget, rows, stride, info.biWidth, info.biHeight, info.biBitCount))
      return Refuse(object, kNotWindowsBitmap);
  }
  // The object's set bits are black: a file whose entry 0 is the darker has them clear.
  if (info.biBitCount == 1) {
    auto lum = [&](int i) { return palette[4 * i] + palette[4 * i + 1] + palette[4 * i + 2]; };
    // The count is tested first, as lum(1) would read past a one-entry palette. With black as
    // entry 0, a row byte 0xF0 (left half white) becomes 0x0F, whose set bits are the black half.
    if (colours < 2 || lum(0) <= lum(1)) rastertool::InvertBytes(rows, static_cast<uint32_t>(rowsBytes));
  }
  // The object is handed over only here, after the last step that can refuse the file.
  record->importedObject = object;
  if (!noPlacement) HostPlaceImport(&bounds);
  return IO_DONE;
}

// Runs the dialog, renders at the size its last preview found, writes the file and frees the
// picture. A cancelled dialog is IO_STOPPED, a dialog that failed is IO_FAILED.
int16_t ExportBmp(int16_t file) {
  int answer = rastertool::RunExportDialog(g_instance, kExportDialog, &EXPORTDLGPROC);
  if (answer == 0) return IO_STOPPED;
  if (answer != 1) return IO_FAILED;
  if (rastertool::Extent().count == 0) {
    ShowBmpError(kNothingVisible);
    return IO_FAILED;
  }
  rastertool::RenderedBitmap picture;
  // The size is tested first, so an empty preview never reaches the renderer. The picture is
  // released on this path too, whatever the renderer left in it.
  if (g.width < 1 || g.height < 1 ||
      !rastertool::RenderToBitmap(g.width, g.height, g.depth, g.dpi, g.selectionOnly ? kSelectionObject : 0, false,
                                  &picture) ||
      !picture.block) {
    picture.Release();
    ShowBmpError(kExportNoMemory);
    return IO_FAILED;
  }
  PaintObjectData* block = picture.block;
  // The reverse of the inversion in ImportBmp. It has to precede WriteBmpFile, which takes the
  // rows as they stand.
  if (block->info.biBitCount == 1)
    rastertool::InvertBytes(reinterpret_cast<uint8_t*>(block) + block->rowsOffset,
                            static_cast<uint32_t>(block->rowStride) * static_cast<uint32_t>(block->info.biHeight));
  bool ok = WriteBmpFile(file, block, picture.BlockSize(), picture.BlockDpi());
  // Released before the result is looked at, so success and failure both free it.
  picture.Release();
  if (!ok) {
    ShowBmpError(kCannotWrite);
    return IO_FAILED;
  }
  return IO_DONE;
}

int16_t Import(FileIoRecord* record, bool noPlacement) { return ImportBmp(record->fileHandle, record, noPlacement); }

}  // namespace
}  // namespace bmpport

// Keeps the instance that ShowBmpError loads its strings from and ExportBmp opens its dialog with.
DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  bmpport::g_instance = instance;
  return 1;
}

// The exported entry for the dialog; DialogProc itself has internal linkage and cannot be reached
// from outside.
DX_EXPORT BOOL EXPORTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return bmpport::DialogProc(dialog, msg, wParam, lParam);
}

DX_EXPORT int32_t GetObjInfo(int16_t object, void*) {
  rastertool::AddToExtent(object);
  return 0;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Comes before the Host calls below, which need the dispatch of the host that is calling.
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetValueLong(HV_DOCUMENT);
  // This tool reads and writes the file the host opened.
  static constexpr rastertool::FileMessages kMessages{&bmpport::Import, nullptr, false, &bmpport::ExportBmp};
  rastertool::AnswerFileMessage(msg, pb, result, bmpport::g_instance, kMessages);
}

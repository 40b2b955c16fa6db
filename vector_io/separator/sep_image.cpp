// Bitmaps on a process plate: each pixel becomes the plate's gray level (0 full ink, 255 none)
// by the same under-colour removal the procedure set applies to colours, written as hex samples
// of an 8-bit image for the procedure set's `separationimage`. Spot and composite plates and
// 1-bit images are drawn by the host's own image procedure.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/bitmap.h"
#include "sep_job.h"

namespace sep {

namespace {

HostProc g_kept = nullptr;  // the host's image procedure while ours is in slot 48

void EmitSeparationImage(const PaintObjectData* image, const LongRect* dest) {
  const int16_t kind = TheJob().plateKind;
  const int32_t w = image->info.biWidth, h = image->info.biHeight;
  const int bpp = image->info.biBitCount;
  if (w <= 0 || h <= 0) return;
  const int64_t stride = (int64_t{w} * bpp + 31) / 32 * 4;
  const auto* base = reinterpret_cast<const uint8_t*>(image);
  uint8_t levels[256];
  PlateLevelTable(base + sizeof(PaintObjectData), bpp <= 8 ? image->paletteCount : 0, kind, levels);
  IntOperand(w);
  IntOperand(h);
  FixedOperand(dest->right - dest->left);
  FixedOperand(dest->bottom - dest->top);
  FixedOperand(dest->left);
  FixedOperand(dest->top);
  for (const char* l : {"translate scale", "cvi/_h xdf", "cvi/_w xdf", "/st0 _w string def", "_w _h 8 _imatrix",
                        "{currentfile st0 readhexstring pop}", "separationimage"})
    Line(l);
  const uint8_t* rows = base + image->rowsOffset;
  std::string out;
  for (int32_t r = 0; r < h; ++r) {
    HostBusyTick();
    const uint8_t* row = rows + stride * r;
    out = PlateImageRow(row, w, bpp, levels, kind);
    Raw(out);
    if (HostCheckAbort() != 0) return;
  }
}

void SeparationImageProc(int16_t flags, const LongRect* dest, const PaintObjectData* image) {
  const Job& job = TheJob();
  const int bpp = image ? image->info.biBitCount : 0;
  if (job.plateKind > kPlateBlack || bpp == 1 || !job.postScript) {
    if (g_kept) reinterpret_cast<DrawImageProc>(g_kept)(flags, dest, image);
    return;
  }
  if ((flags & 0x2) && bpp >= 2 && dest && (bpp <= 8 || bpp == 16 || bpp == 24 || bpp == 32) && (8 % bpp == 0 || bpp > 8))
    EmitSeparationImage(image, dest);
}

}  // namespace

// Slot 48 of the table in force when the page is drawn (the PostScript driver's, once it is on).
HostProc* g_table = nullptr;

void InstallImageProc() {
  if (g_kept) return;
  FetchTables();
  g_table = TheJob().drawProcs;
  if (!g_table) return;
  g_kept = g_table[DP_DRAW_IMAGE];
  SetDrawProc<DP_DRAW_IMAGE>(g_table, &SeparationImageProc);
}

void RemoveImageProc() {
  if (!g_table || !g_kept) return;
  g_table[DP_DRAW_IMAGE] = g_kept;
  g_kept = nullptr;
  g_table = nullptr;
}

}  // namespace sep

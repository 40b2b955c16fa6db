// Printer device contexts: what a printer driver would be to the host. A raster printer's DC
// draws into a page-sized picture and each EndPage writes it as a PNG file; a PostScript
// printer's DC draws nothing itself (the host writes the job's PostScript into the printer's
// file), but answers the device capabilities of the page.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace dxwin {

enum class PrinterKind { Raster, PostScript };

// A printer DC for a page of width x height device units (72 a inch). `output`: the raster
// printer's PNG name (page n, from 1, goes to "<output without .png>-<n>.png"); the PostScript
// printer's file. 0 when the page size is not 1..8192 on each side.
HDC CreatePrinterDc(PrinterKind kind, const std::string& output, int width, int height);
// True for a DC CreatePrinterDc made and DeleteDC has not deleted.
bool IsPrinterDc(HDC dc);
// The PNG files the raster printer's DC wrote so far, in page order.
std::vector<std::string> PrinterPagesWritten(HDC dc);
// The file the page of a raster printer goes to.
std::string RasterPagePath(const std::string& output, int page);

// Called by DeleteDC: the printer's page picture goes with its DC.
void ReleasePrinterDc(HDC dc);

}  // namespace dxwin

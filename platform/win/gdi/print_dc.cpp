// Printer device contexts and the page calls (dxwin/printer.h). A printer DC is a memory DC with
// a page-sized picture selected; the raster printer's EndPage writes that picture as one PNG
// file a page, the PostScript printer's pages leave no picture (its job is the host's file).
#include <map>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/printer.h"
#include "win/gdi.h"

namespace dxwin {
namespace {

// One printer DC's page bitmap and job state, kept from CreatePrinterDc to ReleasePrinterDc.
// StartDoc sets inDoc, StartPage needs it before setting inPage, and EndPage, EndDoc and AbortDoc
// clear them, so inPage is never set outside a document. The page count restarts with each
// document, while written gathers paths for the DC's whole life.
struct Printer {
  PrinterKind kind = PrinterKind::Raster;
  std::string output;
  int width = 0;
  int height = 0;
  HBITMAP page = 0;
  HGDIOBJ old = 0;
  bool inDoc = false;
  bool inPage = false;
  int pages = 0;
  std::vector<std::string> written;
};

std::map<HDC, Printer>& Printers() {
  static std::map<HDC, Printer> printers;
  return printers;
}

Printer* Find(HDC dc) {
  auto it = Printers().find(dc);
  return it == Printers().end() ? nullptr : &it->second;
}

int jobs = 0;

}  // namespace

// The number goes before the extension: "out.png" and "out" both give "out-2.png" for page 2. The
// match is case-sensitive, and a bare ".png" is kept whole as the base.
std::string RasterPagePath(const std::string& output, int page) {
  std::string base = output;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
  return base + "-" + std::to_string(page) + ".png";
}

HDC CreatePrinterDc(PrinterKind kind, const std::string& output, int width, int height) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return 0;
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return 0;
  HBITMAP page = CreateBitmap(width, height, 1, 32, nullptr);
  if (!page) {
    DeleteDC(dc);
    return 0;
  }
  Printer p;
  p.kind = kind;
  p.output = output;
  p.width = width;
  p.height = height;
  p.page = page;
  p.old = SelectObject(dc, page);
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  SetDeviceCaps(dc, TECHNOLOGY, DT_RASPRINTER);
  SetDeviceCaps(dc, HORZRES, width);
  SetDeviceCaps(dc, VERTRES, height);
  // At 72 pixels an inch one pixel is one point: a page 612 wide measures 8.5 inches.
  SetDeviceCaps(dc, LOGPIXELSX, 72);
  SetDeviceCaps(dc, LOGPIXELSY, 72);
  Printers()[dc] = p;
  return dc;
}

bool IsPrinterDc(HDC dc) { return Find(dc) != nullptr; }

std::vector<std::string> PrinterPagesWritten(HDC dc) {
  const Printer* p = Find(dc);
  return p ? p->written : std::vector<std::string>{};
}

void ReleasePrinterDc(HDC dc) {
  auto it = Printers().find(dc);
  if (it == Printers().end()) return;
  Printer p = it->second;
  Printers().erase(it);  // first: the calls below must not find it again
  // The page must leave the DC before it is deleted, since GDI does not delete a bitmap that is
  // still selected.
  SelectObject(dc, p.old);
  DeleteObject(p.page);
}

}  // namespace dxwin



int StartDoc(HDC hdc, const DOCINFO*) {
  dxwin::Printer* p = dxwin::Find(hdc);
  if (!p || p->inDoc) return SP_ERROR;
  p->inDoc = true;
  p->pages = 0;
  return ++dxwin::jobs;
}

int StartPage(HDC hdc) {
  dxwin::Printer* p = dxwin::Find(hdc);
  if (!p || !p->inDoc || p->inPage) return SP_ERROR;
  p->inPage = true;
  // All pages share one bitmap, so the last page's drawing has to be wiped here.
  PatBlt(hdc, 0, 0, p->width, p->height, WHITENESS);
  return 1;
}

int EndPage(HDC hdc) {
  dxwin::Printer* p = dxwin::Find(hdc);
  if (!p || !p->inPage) return SP_ERROR;
  // The page is closed and counted before the write: a failed write still uses up its number, but
  // its path never reaches written.
  p->inPage = false;
  ++p->pages;
  if (p->kind != dxwin::PrinterKind::Raster) return 1;
  const std::string path = dxwin::RasterPagePath(p->output, p->pages);
  std::string why;
  if (!dxwin::WriteBitmapPng(p->page, path, &why)) return SP_ERROR;
  p->written.push_back(path);
  return 1;
}

int EndDoc(HDC hdc) {
  dxwin::Printer* p = dxwin::Find(hdc);
  if (!p || !p->inDoc) return SP_ERROR;
  if (p->inPage) EndPage(hdc);
  p->inDoc = false;
  return 1;
}

// Drops the open page without writing it; files of pages already ended stay, as do their entries
// in written.
int AbortDoc(HDC hdc) {
  dxwin::Printer* p = dxwin::Find(hdc);
  if (!p || !p->inDoc) return SP_ERROR;
  p->inDoc = p->inPage = false;
  return 1;
}

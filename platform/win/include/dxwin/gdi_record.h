// Test and host view of GDI: the record of every drawing call, the pixels that drawing left on
// the screen and in bitmaps, PNG output, device capabilities and the live-object counter.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "win/types.h"

namespace dxwin {

// The desktop every top-level window sits on.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Pixels, row by row from the top, each 0x00RRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  // The pixel as a COLORREF (0x00BBGGRR); 0xFFFFFFFF outside the picture.
  COLORREF At(int x, int y) const;
};

// One GDI call as it was made: the arguments decoded into numbers (coordinates in the logical
// units the caller passed, handles, colours as COLORREF) and a readable text form such as
// "LineTo(10, 20)" or "TextOut(4, 4, \"Width:\")".
struct GdiCall {
  HDC dc = 0;
  uint32_t dcSerial = 0;  // tells apart DCs that reused one handle
  HWND window = 0;        // the window the DC draws into, 0 for memory DCs
  std::string name;
  std::vector<int64_t> args;
  std::string text;
};

// The record is kept only while asked for (off at start): a test that reads it turns it on
// before the drawing it looks at.
void RecordGdiCalls(bool on);
const std::vector<GdiCall>& GdiCalls();
// Calls made through the DC that has (or last had) this handle.
std::vector<GdiCall> GdiCallsOf(HDC dc);
// Calls made through any DC of the window.
std::vector<GdiCall> GdiCallsOfWindow(HWND window);
void ClearGdiCalls();

// Off, every primitive takes the general path (its pixels as a region, clipped, combined pixel
// by pixel): the pictures the row fills, blits and one-pixel lines make are checked against it.
void SetGdiFastPaths(bool on);

// The screen, a window's client area as it is on the screen, a bitmap's pixels.
Picture ScreenPicture();
Picture WindowPicture(HWND window);
Picture BitmapPicture(HBITMAP bitmap);

bool WritePng(const Picture& picture, const std::string& path, std::string* error);
// A bitmap's pixels as a PNG, without a Picture copied from them first.
bool WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error);
bool ReadPng(const std::string& path, Picture* picture, std::string* error);
// Pixels whose channels differ by more than tolerance (0..255) in any channel; a size
// mismatch counts every pixel of the larger picture.
int CountDifferingPixels(const Picture& a, const Picture& b, int tolerance);

// TextOut whose glyphs combine with the surface through the DC's raster operation (SetROP2), as
// GDI's TextOut never does: feedback text drawn twice in exclusive-or is gone again.
BOOL TextOutInRop(HDC hdc, int x, int y, LPCSTR text, int count);

// Live GDI objects (stock objects excluded) by creator: the file name of the module, program
// or library whose code created them.
std::map<std::string, int> LiveGdiObjects();
int LiveGdiObjectCount(const std::string& creator);

// GetDeviceCaps answers: the default for every new DC, or one DC's own value.
void SetDefaultDeviceCaps(int index, int value);
void SetDeviceCaps(HDC dc, int index, int value);

// Clears the screen to the desktop colour and forgets the recorded calls. Objects stay.
void ResetGdi();

}  // namespace dxwin

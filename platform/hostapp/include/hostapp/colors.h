// The host's colour sets and file dialog as tests and dxhost see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// One HostFileDialog as it was shown and answered.
struct FileDialogRecord {
  int mode = 0;          // 0 open, 3 choose (nothing opened), 4 save
  std::string proposed;  // the name passed in
  std::string filter;    // "description,pattern"
  std::string chosen;    // the path the script gave; empty when cancelled
  int file = -1;         // the reference answered, -1 for none
};

std::vector<FileDialogRecord> FileDialogs(Host& host);
// The k-th write through the host's file services from now (1 = the next) moves fewer bytes
// than asked (half of them, rounded down) and fails; 0 cancels a pending failure.
void FailFileWrite(Host& host, int k);
// How often the tools said the document's colour set (714) or its colours (712) changed.
int ColorSetChangedCount(Host& host);
int ColorsChangedCount(Host& host);

// Paint mode (services_colormanager.cpp): the open document gets a paint palette of these
// colours at DocumentRecord +7030, HV_29 = 30 and the states 551, 559 and 560 answering 1.
// The script's `paint N` / `paint off` do the same.
struct PaintColor {
  uint16_t red = 0, green = 0, blue = 0;
  bool operator==(const PaintColor&) const = default;
};
void SetPaintPalette(Host& host, const std::vector<PaintColor>& colors);
void ClearPaintPalette(Host& host);
std::vector<PaintColor> PaintColors(Host& host);

// What the colour manager asked of the host: 844 (the paint colours changed), 986 (closed with
// OK), the palettes 981 was given and the cells 982 brought into view.
struct ColorManagerCalls {
  int paintChanged = 0;
  int closedWithOk = 0;
  std::vector<int> prepared;
  std::vector<int32_t> shown;
};
ColorManagerCalls ColorManagerCallCounts(Host& host);
// The script's `paint N` / `paint off`; false with `error` for anything else.
bool PaintScriptCommand(Host& host, const std::vector<std::string>& words, std::string* error);

}  // namespace hostapp

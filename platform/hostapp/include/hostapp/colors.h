// The host's colour sets and file dialog as tests and dxhost see them.
#pragma once

#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// One HostFileDialog as it was shown and answered.
struct FileDialogRecord {
  int mode = 0;          // 0 open, 4 save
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

}  // namespace hostapp

// The scan tool: the source manager bound at run time, the operations on it and on the source,
// the acquisition loop and the making of a bitmap object from each picture the source sends.
#pragma once

#include <cstdint>

#include "twain/twain.h"
#include "windows.h"

namespace scan {

constexpr uint32_t kSignature = 0x69616373;  // 'scai'
constexpr int16_t kAcquire = 101, kSelectSource = 102;

// Message strings.
constexpr UINT kNoLibrary = 301, kNoManager = 302, kOpenFailed = 303, kEnableFailed = 304, kCloseFailed = 305,
               kDisableFailed = 306, kManagerCallFailed = 307, kNoMemory = 308;

struct State {
  HINSTANCE instance = 0;
  twain::TW_IDENTITY appIdentity{};
  twain::TW_IDENTITY sourceIdentity{};
  HWND parent = 0;
  HINSTANCE library = 0;
  twain::DsmEntryProc entry = nullptr;
  bool managerOpen = false, sourceOpen = false, sourceEnabled = false, memoryError = false;
};
State& S();

// TM_INIT's part: the identity and the parent window.
void Init(HINSTANCE instance, HWND parent);
// TM_QUIT's chain.
void Quit();
// Greyed with no document or while the source is enabled.
bool MenuEnabled();
void SelectSource();
void AcquireImages();

// The loop's pieces, reachable for tests and the fuzz target (with a manager entry of their
// own in S().entry and the flags set by hand).
bool ProcessSourceEvent(MSG* msg);
void TransferImages();

}  // namespace scan

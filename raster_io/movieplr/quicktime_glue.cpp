// The glue to the movie library: both of its libraries loaded by name and every call bound by
// name, once, when the module is loaded.
#include "movieplr.h"

namespace movieplr {
namespace {

// While this mode is set, a file that can't be found makes the load fail quietly instead of
// raising a system message box.
constexpr UINT kNoOpenFileErrorBox = 0x8000;

// GetVersion keeps the major number in the low byte and the minor in the next: 3.10 arrives as
// 0x0A03, giving 3 and 10, which passes, while 3.0 fails.
bool SystemFits() {
  const DWORD v = GetVersion();
  const int major = v & 0xFF, minor = (v >> 8) & 0xFF;
  if (major < 3 || (major == 3 && minor < 10)) return false;
  return (GetWinFlags() & (WF_CPU386 | WF_CPU486)) != 0;
}

// LoadLibrary reports failure as a small error code, not as null; codes below HINSTANCE_ERROR
// become 0 here so that callers can test the handle as a truth value.
HINSTANCE Load(const char* name) {
  const UINT mode = SetErrorMode(kNoOpenFileErrorBox);
  const HINSTANCE h = LoadLibrary(name);
  // The error mode outlasts the call, so the previous one is put back whether or not the load
  // worked.
  SetErrorMode(mode);
  return h < HINSTANCE_ERROR ? HINSTANCE(0) : h;
}

// F is deduced from the field bound to, and the cast is unchecked: the field's declared signature
// must match the library's export.
template <typename F>
bool Bind(HINSTANCE library, const char* name, F* to) {
  *to = reinterpret_cast<F>(GetProcAddress(library, name));
  return *to != nullptr;
}

}  // namespace

// All or nothing: on any failure the table ends up cleared. Handles already in it are overwritten
// without being freed, so release a loaded table first.
bool LoadQuickTime(QuickTime* qt) {
  *qt = QuickTime{};
  if (!SystemFits()) return false;
  qt->movies = Load("QTIM.DLL");
  qt->controllers = qt->movies ? Load("QTIMCMGR.DLL") : HINSTANCE(0);
  // Covers both libraries, as the second is tried only after the first has loaded.
  if (!qt->controllers) {
    ReleaseQuickTime(qt);
    return false;
  }
  const HINSTANCE m = qt->movies, c = qt->controllers;
  // The chain stops at the first missing name, leaving the later pointers null.
  const bool bound =
      Bind(m, "EnterMovies", &qt->EnterMovies) && Bind(m, "ExitMovies", &qt->ExitMovies) &&
      Bind(m, "OpenMovieFile", &qt->OpenMovieFile) && Bind(m, "NewMovieFromFile", &qt->NewMovieFromFile) &&
      Bind(m, "CloseMovieFile", &qt->CloseMovieFile) && Bind(m, "GetMovieBox", &qt->GetMovieBox) &&
      Bind(m, "SetMovieBox", &qt->SetMovieBox) && Bind(m, "SetMovieActive", &qt->SetMovieActive) &&
      Bind(m, "GetMovieVolume", &qt->GetMovieVolume) && Bind(m, "GetMovieTimeScale", &qt->GetMovieTimeScale) &&
      Bind(m, "GetMoviePreferredRate", &qt->GetMoviePreferredRate) &&
      Bind(m, "GetMovieDuration", &qt->GetMovieDuration) && Bind(m, "GetMoviePict", &qt->GetMoviePict) &&
      Bind(m, "GetMoviePosterPict", &qt->GetMoviePosterPict) && Bind(m, "DrawPicture", &qt->DrawPicture) &&
      Bind(m, "KillPicture", &qt->KillPicture) && Bind(m, "DisposeMovie", &qt->DisposeMovie) &&
      Bind(c, "NewMovieController", &qt->NewMovieController) && Bind(c, "MCSetMovie", &qt->MCSetMovie) &&
      Bind(c, "MCEnableEditing", &qt->MCEnableEditing) && Bind(c, "MCDoAction", &qt->MCDoAction) &&
      Bind(c, "MCSetVisible", &qt->MCSetVisible) && Bind(c, "MCGetVisible", &qt->MCGetVisible) &&
      Bind(c, "MCGetControllerInfo", &qt->MCGetControllerInfo) &&
      Bind(c, "MCGetControllerBoundsRect", &qt->MCGetControllerBoundsRect) &&
      Bind(c, "MCSetActionFilter", &qt->MCSetActionFilter) && Bind(c, "MCIsPlayerMessage", &qt->MCIsPlayerMessage) &&
      Bind(c, "MCGetCurrentTime", &qt->MCGetCurrentTime) &&
      Bind(c, "DisposeMovieController", &qt->DisposeMovieController);
  if (!bound) {
    ReleaseQuickTime(qt);
    return false;
  }
  return true;
}

// Copes with a half-loaded table, and a repeated call does nothing because the handles are
// cleared. Calls through the table must come before this.
void ReleaseQuickTime(QuickTime* qt) {
  if (qt->controllers) FreeLibrary(qt->controllers);
  if (qt->movies) FreeLibrary(qt->movies);
  *qt = QuickTime{};
}

}  // namespace movieplr

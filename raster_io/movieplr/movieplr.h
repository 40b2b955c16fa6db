// The movie tool (`QTim`): movie objects that show a movie file's poster or the picture at a
// stored time, with a picture of a controller bar or a grow box, and play in place under a
// movie controller when opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/tool.h"
#include "quicktime/movies.h"
#include "windows.h"

namespace movieplr {

constexpr uint32_t kSignature = FourCC("QTim");
constexpr int kPathBytes = 144;
constexpr int kBar = 18;          // the bar's height and the grow box's side, in window pixels
constexpr int kBarMinimum = 36;   // the smallest side of a rectangle that has a bar
constexpr int kFullBar = 120;     // the width from which the bar shows its buttons
constexpr int kSmallPlacement = 10;
constexpr UINT WM_MOVIE_REPAINT = 1250;
constexpr int kHostArrowCursor = 5;
constexpr int kNameBuffer = 256;  // the file dialog's name: any path the host answers

enum Bitmap : int16_t { kPlay = 100, kStepBack = 101, kStepForward = 102, kVolume = 103, kSize = 104, kGrow = 105, kGrowPressed = 106 };

#pragma pack(push, 1)
// The object's data block, as documents store it.
struct MovieObjectData {
  char path[kPathBytes];    // NUL-terminated
  Fixed barHeight;          // document units of the bar included at the bottom of the bounds
  int16_t controllerState;  // 1 bar shown, -1 hidden (grow box)
  int32_t movieTime;        // 0: the poster
  int16_t volume;
};
#pragma pack(pop)
static_assert(sizeof(MovieObjectData) == 156);
static_assert(offsetof(MovieObjectData, barHeight) == 144 && offsetof(MovieObjectData, controllerState) == 148 &&
              offsetof(MovieObjectData, movieTime) == 150 && offsetof(MovieObjectData, volume) == 154);

// The movie library's calls, bound when the module is loaded (quicktime_glue.cpp).
struct QuickTime {
  HINSTANCE movies = 0;       // QTIM.DLL
  HINSTANCE controllers = 0;  // QTIMCMGR.DLL
  quicktime::EnterMoviesProc EnterMovies = nullptr;
  quicktime::ExitMoviesProc ExitMovies = nullptr;
  quicktime::OpenMovieFileProc OpenMovieFile = nullptr;
  quicktime::NewMovieFromFileProc NewMovieFromFile = nullptr;
  quicktime::CloseMovieFileProc CloseMovieFile = nullptr;
  quicktime::GetMovieBoxProc GetMovieBox = nullptr;
  quicktime::SetMovieBoxProc SetMovieBox = nullptr;
  quicktime::SetMovieActiveProc SetMovieActive = nullptr;
  quicktime::GetMovieVolumeProc GetMovieVolume = nullptr;
  quicktime::GetMovieTimeScaleProc GetMovieTimeScale = nullptr;
  quicktime::GetMoviePreferredRateProc GetMoviePreferredRate = nullptr;
  quicktime::GetMovieDurationProc GetMovieDuration = nullptr;
  quicktime::GetMoviePictProc GetMoviePict = nullptr;
  quicktime::GetMoviePosterPictProc GetMoviePosterPict = nullptr;
  quicktime::DrawPictureProc DrawPicture = nullptr;
  quicktime::KillPictureProc KillPicture = nullptr;
  quicktime::DisposeMovieProc DisposeMovie = nullptr;
  quicktime::NewMovieControllerProc NewMovieController = nullptr;
  quicktime::MCSetMovieProc MCSetMovie = nullptr;
  quicktime::MCEnableEditingProc MCEnableEditing = nullptr;
  quicktime::MCDoActionProc MCDoAction = nullptr;
  quicktime::MCSetVisibleProc MCSetVisible = nullptr;
  quicktime::MCGetVisibleProc MCGetVisible = nullptr;
  quicktime::MCGetControllerInfoProc MCGetControllerInfo = nullptr;
  quicktime::MCGetControllerBoundsRectProc MCGetControllerBoundsRect = nullptr;
  quicktime::MCSetActionFilterProc MCSetActionFilter = nullptr;
  quicktime::MCIsPlayerMessageProc MCIsPlayerMessage = nullptr;
  quicktime::MCGetCurrentTimeProc MCGetCurrentTime = nullptr;
  quicktime::DisposeMovieControllerProc DisposeMovieController = nullptr;
};

// Windows 3.10 or later on a processor above the 286, then both libraries and every entry;
// false (nothing left loaded) when anything is missing.
bool LoadQuickTime(QuickTime* qt);
void ReleaseQuickTime(QuickTime* qt);

struct ModuleState {
  HINSTANCE instance = 0;
  QuickTime qt;
  bool available = false;  // the libraries loaded and the Movie Toolbox started
  bool creating = false;   // while TM_SETUP_OBJECT runs
};
ModuleState& State();

// The object's data when its block holds a whole record whose path ends within its field.
bool ReadData(int16_t object, MovieObjectData* out);
bool WriteData(int16_t object, const MovieObjectData& data);

// 0 when the movie is made; 3, 4 or 7 when the file could not be opened, read or closed.
int16_t OpenMovie(const char* path, quicktime::Movie* movie);

void CreateMovieObject(int16_t object);
bool AdjustMovieBounds(int16_t object, LongRect* bounds);
void DrawMovieObject(int16_t object, const LongRect& bounds);
// The bar in the bottom `barPixels` of the rectangle (the window's 18, or what they are on another output).
void DrawControllerBar(HDC dc, const RECT& rect, int barPixels = kBar);
void DrawGrowBox(HDC dc, const RECT& rect);
// Bitmap `id` framed in black in the rectangle (the grow box's pictures).
void DrawFramedBitmap(HDC dc, const RECT& rect, int16_t id);
bool HasBar(const RECT& r);
RECT WindowRectOf(const LongRect& bounds);

void PlayMovieInPlace(int16_t object, int32_t clickPoint);
bool TrackGrowBox(HWND window, const RECT& rect, POINT point);

}  // namespace movieplr

// The module's exported Windows procedures (playback.cpp).
DX_EXPORT LRESULT WINDOWHOOKPROC(int code, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT VIEWWNDSUBCLASSPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT GROWBOXSUBCLASSPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT uint8_t MOVIEACTIONFILTER(quicktime::MovieController controller, int16_t action, void* params,
                                    intptr_t reference);

// The movie library stand-in's calls (QTIM.DLL and QTIMCMGR.DLL), as the tools bind them by
// name with GetProcAddress. The glue is this system's own: pointers stay native, rectangles are
// the Windows layer's RECT in the window's pixels, Fixed is 16.16.
#pragma once

#include <cstdint>

#include "windows.h"

namespace quicktime {

struct MovieRecord;
struct PictureRecord;
struct ControllerRecord;
using Movie = MovieRecord*;
using PicHandle = PictureRecord*;
using MovieController = ControllerRecord*;
using OSErr = int16_t;
using Fixed16 = int32_t;

constexpr OSErr kNoErr = 0;
constexpr OSErr kFileNotFound = -43;
constexpr OSErr kBadFile = -2048;     // not a movie file
constexpr OSErr kBadRef = -2049;      // a file reference that is not open
constexpr OSErr kNotEntered = -2050;  // EnterMovies was not called
constexpr OSErr kBadController = -9994;

constexpr int16_t kNewMovieActive = 1;
constexpr int32_t kControllerFlags = 11;  // what the movie tool asks of NewMovieController

// MCDoAction's actions and MCGetControllerInfo's playing flag.
constexpr int16_t kActionIdle = 1;
constexpr int16_t kActionDraw = 2;
constexpr int16_t kActionPlay = 8;         // params: the rate (Fixed) as the pointer's value; 0 stops
constexpr int16_t kActionGoToTime = 12;    // params: TimeRecord*
constexpr int16_t kActionSetVolume = 14;   // params: the volume as the pointer's value
constexpr int16_t kActionGetVolume = 15;   // params: int16_t*
constexpr int16_t kActionSetKeysEnabled = 32;  // params: 0 or 1 as the pointer's value
constexpr int32_t kInfoIsPlaying = 0x40;

// The controller is control 0 of the window it was made for; its grow box is its control 2.
constexpr int kControllerId = 0;
constexpr int kGrowBoxId = 2;
constexpr int kBarHeight = 18;

#pragma pack(push, 1)
struct TimeRecord {
  int32_t value;
  int32_t base;   // 0: the movie's own time base
  int32_t scale;  // units a second of `value`
};
#pragma pack(pop)

using MovieActionFilter = uint8_t (*)(MovieController, int16_t action, void* params, intptr_t reference);

// QTIM.DLL
using EnterMoviesProc = OSErr (*)();
using ExitMoviesProc = void (*)();
using OpenMovieFileProc = OSErr (*)(const char* path, int16_t* file, int8_t permission);
using NewMovieFromFileProc = OSErr (*)(Movie* movie, int16_t file, int16_t* resourceId, char* resourceName,
                                       int16_t flags, uint8_t* dataRefWasChanged);
using CloseMovieFileProc = OSErr (*)(int16_t file);
using GetMovieBoxProc = void (*)(Movie, RECT*);
using SetMovieBoxProc = void (*)(Movie, const RECT*);
using SetMovieActiveProc = void (*)(Movie, uint8_t active);
using GetMovieVolumeProc = int16_t (*)(Movie);
using GetMovieTimeScaleProc = int32_t (*)(Movie);
using GetMoviePreferredRateProc = Fixed16 (*)(Movie);
using GetMovieDurationProc = int32_t (*)(Movie);
using GetMoviePictProc = PicHandle (*)(Movie, int32_t time);
using GetMoviePosterPictProc = PicHandle (*)(Movie);
using DrawPictureProc = void (*)(HDC, PicHandle, const RECT*, void* reserved);
using KillPictureProc = void (*)(PicHandle);
using DisposeMovieProc = void (*)(Movie);

// QTIMCMGR.DLL
using NewMovieControllerProc = MovieController (*)(Movie, const RECT*, int32_t flags, HWND window);
using MCSetMovieProc = OSErr (*)(MovieController, Movie, HWND, POINT where);
using MCEnableEditingProc = OSErr (*)(MovieController, uint8_t enabled);
using MCDoActionProc = OSErr (*)(MovieController, int16_t action, void* params);
using MCSetVisibleProc = OSErr (*)(MovieController, uint8_t visible);
using MCGetVisibleProc = int16_t (*)(MovieController);
using MCGetControllerInfoProc = OSErr (*)(MovieController, int32_t* flags);
using MCGetControllerBoundsRectProc = OSErr (*)(MovieController, RECT*);
using MCSetActionFilterProc = OSErr (*)(MovieController, MovieActionFilter, intptr_t reference);
using MCIsPlayerMessageProc = int16_t (*)(MovieController, HWND, UINT, WPARAM, LPARAM);
using MCGetCurrentTimeProc = int32_t (*)(MovieController, int32_t* scale);
using DisposeMovieControllerProc = void (*)(MovieController);

}  // namespace quicktime

// What the two libraries of the movie library stand-in share: the movie and picture records
// behind their handles, the frames read from the movie's file, and the drawing of a picture.
#pragma once

#include <string>

#include "quicktime/movie_file.h"
#include "quicktime/movies.h"

namespace quicktime {

struct MovieRecord {
  MovieInfo info;
  std::string path;  // the frames are read from it as they are asked for
  RECT box{};        // where the movie shows, in its window's pixels
  bool active = false;
};

struct PictureRecord {
  int16_t width = 0;   // the movie's box
  int16_t height = 0;
  bool decoded = false;
  Frame frame;         // when decoded
  int32_t time = 0;    // the movie time it shows, written on a picture that is not decoded
  int32_t timeScale = 600;
};

// Reads a movie file through the Windows layer's file calls.
bool ReadMovieFile(const std::string& path, MovieInfo* out, std::string* why);
// The picture at a movie time: the frame decoded, or a grey picture with the time on it.
PicHandle MakePicture(const MovieRecord& movie, int32_t time);
// Stretches the picture into the rectangle of the device context.
void DrawPictureInto(HDC dc, const PictureRecord& picture, const RECT& rect);

}  // namespace quicktime

// Pictures as PNG files, through cairo.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "dxwin/file_writer.h"
#include "gdi_internal.h"
#include "gdi_objects.h"

namespace dxwin {
namespace {

// Rows of width pixels, one after the other, as a PNG.
bool WritePixels(const uint32_t* pixels, int width, int height, const std::string& path, std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "empty picture";
    return false;
  }
  // The pixels are 0x00RRGGBB words row after row, which is cairo's RGB24 layout (its stride is
  // four bytes a pixel): the encoder reads them where they are, without a copy.
  cairo_surface_t* s = nullptr;
  if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width) == width * 4)
    s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)),
                                            CAIRO_FORMAT_RGB24, width, height, width * 4);
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "cannot make an image surface";
    if (s) cairo_surface_destroy(s);
    return false;
  }
  // Encoded in memory and written by the replacing writer: a failed write leaves the previous
  // picture, and two runs writing one picture leave one of the two whole.
  std::string png;
  cairo_status_t st = cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) {
    if (error) *error = std::string("cannot encode the picture: ") + cairo_status_to_string(st);
    return false;
  }
  std::string why;
  if (!WriteFileReplacing(path, png, &why)) {
    // The writer's text names the file already ("cannot write P: ..."): callers add nothing.
    if (error) *error = why;
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const Picture& picture, const std::string& path, std::string* error) {
  if (picture.pixels.size() < size_t(std::max(picture.width, 0)) * size_t(std::max(picture.height, 0))) {
    if (error) *error = "empty picture";
    return false;
  }
  return WritePixels(picture.pixels.data(), picture.width, picture.height, path, error);
}

bool WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error) {
  detail::GdiObj* o = detail::Obj(bitmap, detail::HKind::Bitmap);
  if (!o) {
    if (error) *error = "no such bitmap";
    return false;
  }
  return WritePixels(o->bitmap.px.data(), o->bitmap.width, o->bitmap.height, path, error);
}

bool ReadPng(const std::string& path, Picture* picture, std::string* error) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = std::string("cannot read ") + path + ": " +
                        cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  cairo_format_t fmt = cairo_image_surface_get_format(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  picture->width = w;
  picture->height = h;
  picture->pixels.assign(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < w; ++x) {
      uint32_t v = row[x];
      if (fmt == CAIRO_FORMAT_ARGB32) {
        // Premultiplied: pictures are opaque, but undo it for any partly transparent pixel.
        unsigned a = v >> 24;
        if (a != 0 && a != 255) {
          unsigned r = ((v >> 16) & 255) * 255 / a, g = ((v >> 8) & 255) * 255 / a,
                   b = (v & 255) * 255 / a;
          v = (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
        }
      }
      picture->pixels[size_t(y) * size_t(w) + size_t(x)] = v & 0xFFFFFF;
    }
  }
  cairo_surface_destroy(s);
  return true;
}

int CountDifferingPixels(const Picture& a, const Picture& b, int tolerance) {
  if (a.width != b.width || a.height != b.height)
    return std::max(a.width * a.height, b.width * b.height);
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    uint32_t p = a.pixels[i], q = b.pixels[i];
    for (int sh = 0; sh < 24; sh += 8) {
      int d = std::abs(int((p >> sh) & 255) - int((q >> sh) & 255));
      if (d > tolerance) {
        ++n;
        break;
      }
    }
  }
  return n;
}

}  // namespace dxwin

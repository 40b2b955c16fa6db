// The traced outlines beside potrace's on the same bitmaps: text from pbmtext, shapes from
// pbmmake and ImageMagick, and a figure with noise from pamaddnoise. Our Bézier output (the tool
// as the user chooses it) is filled through the host's renderer, potrace's paths through cairo,
// and each result's overlap (intersection over union) with the source bitmap is reported.
//
// The trace follows the ring of white pixels around the black areas, and a point stands for its
// pixel's centre: the filled outline is the black area grown by half a pixel on every side, and
// where two black areas lie two pixels apart or less their rings share pixels,
// which only one contour can take (the other is cut there). Contours of fewer than 10 pixels (a
// speck's ring) make nothing. So the overlap falls short of potrace's little on broad shapes and
// much on text and noise. What is held: on broad shapes at a tight tolerance the outline covers
// the picture and the overlap lies within 0.05 of potrace's; the other figures are reported.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <potracelib.h>
}

#include "raster_pictures.h"
#include "tracer.h"
#include "tracer_testing.h"

namespace {

using Mask = std::vector<uint8_t>;  // one byte a pixel, 1 black, top row first

struct Input {
  const char* name;
  const char* command;  // writes in.pbm
  bool broad;           // shapes much wider than a pixel
};

// The share of `source`'s black pixels that `traced` holds.
double Covered(const Mask& traced, const Mask& source) {
  size_t black = 0, held = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    black += source[i];
    held += source[i] && traced[i];
  }
  return black ? double(held) / double(black) : 1.0;
}

// The traced outline pixels of every contour, filled: an outline and its hole cancel (even-odd).
double Overlap(const Mask& a, const Mask& b) {
  size_t both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? double(both) / double(either) : 1.0;
}

Mask PotraceMask(const Mask& source, int w, int h) {
  const int bits = 8 * sizeof(potrace_word);
  const int dy = (w + bits - 1) / bits;
  std::vector<potrace_word> map(size_t(dy) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (source[size_t(y) * w + x]) map[size_t(y) * dy + x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
  potrace_bitmap_t bm{w, h, dy, map.data()};
  potrace_param_t* param = potrace_param_default();
  potrace_state_t* st = potrace_trace(param, &bm);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (potrace_path_t* p = st ? st->plist : nullptr; p; p = p->next) {
    const potrace_curve_t& c = p->curve;
    cairo_move_to(cr, c.c[c.n - 1][2].x, c.c[c.n - 1][2].y);
    for (int i = 0; i < c.n; ++i) {
      if (c.tag[i] == POTRACE_CURVETO) {
        cairo_curve_to(cr, c.c[i][0].x, c.c[i][0].y, c.c[i][1].x, c.c[i][1].y, c.c[i][2].x, c.c[i][2].y);
      } else {
        cairo_line_to(cr, c.c[i][1].x, c.c[i][1].y);
        cairo_line_to(cr, c.c[i][2].x, c.c[i][2].y);
      }
    }
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  cairo_surface_flush(surface);
  Mask out(size_t(w) * h, 0);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[size_t(y) * w + x] = data[size_t(y) * stride + x] >= 128;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (st) potrace_state_free(st);
  potrace_param_free(param);
  return out;
}

class TracerPeerTest : public dxtest::ToolKit<tracer::kSignature> {
 protected:
  // Our curves, each filled alone through the host's renderer at a unit a pixel, combined
  // even-odd.
  Mask OurMask(const std::vector<std::vector<LongPt>>& curves, int w, int h) {
    Mask out(size_t(w) * h, 0);
    for (const auto& points : curves) {
      Run("document\n");
      const ObjectNumber c = MakeCurve(points);
      ObjectHeader* hd = host().Header(c);
      hd->fillPattern = 1;
      hd->penPattern = 0;
      for (int i = 0; i < 3; ++i) hd->foreColor[i] = hd->backColor[i] = 0;
      SetView(1, 0, 0);
      const dxtest::Image image = Render(w, h, "fill");
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(y) * w + x] ^= image.IsWhite(x, y) ? 0 : 1;
    }
    return out;
  }
};

TEST_F(TracerPeerTest, OurCurvesCoverTheBitmapAsPotracesDo) {
  const std::string dir = dxtest::FreshDir("peer");
  const Input inputs[] = {
      {"text", "pbmtext -builtin bdf 'Trace 42' | pnmenlarge 3 | pnmpad -white -left 8 -right 8 -top 8 -bottom 8 > in.pbm", false},
      {"shapes",
       "pbmmake -white 220 140 > blank.pbm && convert blank.pbm -fill black -draw 'circle 60,70 60,20' "
       "-draw 'rectangle 130,25 200,115' -fill white -draw 'circle 60,70 60,45' -monochrome in.pbm",
       true},
      {"noisy",
       "convert -size 200x150 xc:white -fill black -draw 'ellipse 100,75 70,45 0,360' -fill white "
       "-draw 'polygon 70,60 130,60 100,110' pgm:- | pamaddnoise -type gaussian -sigma1 30 -seed 7 | "
       "pgmtopbm -threshold > in.pbm",
       false},
  };
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    ASSERT_TRUE(rastertest::Shell(dir, in.command));
    const rastertest::Rgb pic = rastertest::ReadPnm(dir + "/in.pbm");
    ASSERT_GT(pic.width, 0);
    const int w = pic.width, h = pic.height;
    Mask source(size_t(w) * h, 0);
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((pic.At(x, y) & 0xFF) < 128) source[size_t(y) * w + x] = 1, rows[y][x] = '#';

    // Ours: the picture at (0, 0), a unit a pixel, traced as the user does.
    Run("document\n");
    const ObjectNumber picture = tracertest::Paint(MakeBitmap(dxtest::LTWH(0, 0, w, h), w, h, 1), rows);
    Run("pick " + std::to_string(picture) + "\nchoose \"Bézier Curve\"\n");
    const ObjectNumber group = host().LayerObjects().back();
    std::vector<std::vector<LongPt>> curves;
    for (int16_t i = 0; i < HostGetListItem(group, kListCount); ++i) curves.push_back(PathPoints(HostGetListItem(group, i)));
    ASSERT_FALSE(curves.empty());
    const Mask traced = OurMask(curves, w, h);
    const double ours = Overlap(traced, source);
    const double theirs = Overlap(PotraceMask(source, w, h), source);
    // The same trace at the tightest preset's tolerance, through the engine linked here.
    Run("document\n");
    const ObjectNumber again = tracertest::Paint(MakeBitmap(dxtest::LTWH(0, 0, w, h), w, h, 1), rows);
    Pick({again});
    tracer::Settings().tolerance = 36063;
    tracer::TraceSelection(tracer::kCurveCommand);
    tracer::Settings() = tracer::TraceSettings{};
    const ObjectNumber tight = host().LayerObjects().back();
    std::vector<std::vector<LongPt>> tightCurves;
    for (int16_t i = 0; i < HostGetListItem(tight, kListCount); ++i) tightCurves.push_back(PathPoints(HostGetListItem(tight, i)));
    const Mask tracedTight = OurMask(tightCurves, w, h);
    const double oursTight = Overlap(tracedTight, source);
    std::printf("[ overlap ] %-8s ours %.3f (tolerance 0.55: %.3f)  potrace %.3f\n", in.name, ours, oursTight, theirs);
    std::printf("[ covered ] %-8s ours %.3f\n", in.name, Covered(tracedTight, source));
    if (in.broad) {
      EXPECT_GT(Covered(tracedTight, source), 0.98);
      EXPECT_GT(oursTight, theirs - 0.05);
    }
  }
}

}  // namespace

// The shape drawing of dxbench::MakeShapeDrawing, drawn by cairo onto any surface: the peer's
// side of the export benchmarks (the same rectangles, ovals and lines, each stroked).
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>

namespace dxbench {

// `box` places shape i at (x, y), as the host-side drawing of the same benchmark does.
template <typename Box>
void DrawCairoShapes(cairo_t* cr, int64_t count, Box box) {
  cairo_set_line_width(cr, 1);
  for (int64_t i = 0; i < count; ++i) {
    int x, y;
    box(i, &x, &y);
    if (i % 3 == 0) {
      cairo_rectangle(cr, x, y, 15, 12);
    } else if (i % 3 == 1) {
      cairo_save(cr);
      cairo_translate(cr, x + 7.5, y + 6);
      cairo_scale(cr, 7.5, 6);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
    } else {
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + 15, y + 12);
    }
    cairo_stroke(cr);
  }
}

}  // namespace dxbench

// The preview subclass: eleven operations of the base table replaced so that the engine moves
// four sample rectangles of the dialog and draws them. Everything the engine decides runs
// unchanged; the order lists still come from host memory.
#include "align_preview.h"

#include "host/services.h"
#include "win/gdi.h"
#include "win/user.h"

namespace lineup {
namespace {

// Shared by SnapPoint and the grid lines in Finish, so samples snap onto the lines that are drawn.
constexpr int kGridPixels = 20;

// The cast is unchecked, so the preview table may only run on an engine that really is an
// AlignPreview.
AlignPreview* P(AlignEngine* e) { return static_cast<AlignPreview*>(e); }

// Rounds to the nearest whole pixel with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
int16_t Whole(Fixed v) { return static_cast<int16_t>((v + 0x8000) >> 16); }
// The shift is done on an unsigned value because v can be negative.
Fixed Pixels(int v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

LongRect ControlRect(HWND dialog, int id) {
  LongRect r{};
  HostGetWindowLongRect(GetDlgItem(dialog, id), &r);
  return r;
}

// Rereads the control rectangles on every run, so the engine starts from the dialog's layout and
// not from an earlier result.
bool Begin(AlignEngine* e, const AlignSpecs* specs) {
  AlignPreview* p = P(e);
  for (int i = 0; i < 4; ++i) p->samples[i] = ControlRect(p->dialog, kFirstSampleControl + i);
  LongRect f = ControlRect(p->dialog, kFrameControl);
  // One pixel is taken off each side of the control: 10..110 becomes 11..109.
  p->frame = RECT{static_cast<int16_t>(Whole(f.left) + 1), static_cast<int16_t>(Whole(f.top) + 1),
                  static_cast<int16_t>(Whole(f.right) - 1), static_cast<int16_t>(Whole(f.bottom) - 1)};
  LongRect l = ControlRect(p->dialog, kSampleLineControl);
  if (specs->alignTo == kAlignToLine) {
    // LongPt takes the vertical coordinate first. The line is the diagonal from the control's top
    // left to its bottom right.
    p->lineStart = LongPt{l.top, l.left};
    p->lineEnd = LongPt{l.bottom, l.right};
  } else if (specs->alignTo == kAlignToPoint) {
    // The point lies a quarter of the way into the line control on both axes: a side from 40 to 80
    // gives 50. Both line ends get the same point.
    LongPt q{l.top + ((l.bottom - l.top) >> 2), l.left + ((l.right - l.left) >> 2)};
    p->lineStart = q;
    p->lineEnd = q;
  }
  // ObjectAt tests this handle, so it must be zero until an order list exists.
  p->order = 0;
  return true;
}

void DocumentRect(AlignEngine* e, LongRect* rect) {
  // The far sides are one pixel short because Finish draws shapes up to and including their right
  // and bottom. A sample aligned right therefore ends on the frame's own last column, f.right - 1.
  const RECT& f = P(e)->frame;
  *rect = LongRect{Pixels(f.top), Pixels(f.left), Pixels(f.bottom - 1), Pixels(f.right - 1)};
}

// The frame is the only page.
void AlignPerPage(AlignEngine* e, int16_t count) {
  LongRect r{};
  // Both calls go through the table, so they reach the preview's DocumentRect and whatever
  // AlignToRect the table holds.
  e->ops->DocumentRect(e, &r);
  e->ops->AlignToRect(e, &r, count);
}

void CommonRect(AlignEngine* e, LongRect* rect) {
  const LongRect* s = P(e)->samples;
  *rect = s[0];
  for (int i = 1; i < 4; ++i) {
    if (s[i].top < rect->top) rect->top = s[i].top;
    if (s[i].left < rect->left) rect->left = s[i].left;
    if (s[i].bottom > rect->bottom) rect->bottom = s[i].bottom;
    if (s[i].right > rect->right) rect->right = s[i].right;
  }
}

void ObjectBounds(AlignEngine* e, int16_t object, LongRect* rect) {
  // Numbers outside 0..3, kTaken among them, give an empty rectangle instead of reading beyond the
  // array.
  if (object < 0 || object > 3) {
    *rect = LongRect{};
    return;
  }
  *rect = P(e)->samples[object];
}

void MoveObject(AlignEngine* e, int16_t object, int32_t dh, int32_t dv) {
  if (object < 0 || object > 3) return;
  // Opposite sides shift by the same amount, so the size is kept. Only the copy in samples
  // changes; the dialog's controls stay where they are.
  LongRect& r = P(e)->samples[object];
  r.top += dv;
  r.bottom += dv;
  r.left += dh;
  r.right += dh;
}

int16_t ObjectCount(AlignEngine*) { return 4; }

// Without an order list the index is itself the sample number; once there is one, the base lookup
// applies.
int16_t ObjectAt(AlignEngine* e, int16_t index) { return e->order ? base::ObjectAt(e, index) : index; }

// No sample acts as an anchor, so the engine may move all four.
bool IsFixed(AlignEngine*, int16_t) { return false; }

// A 20-pixel grid lined up with the grid the preview draws.
void SnapPoint(AlignEngine* e, LongPt* point) {
  const RECT& f = P(e)->frame;
  // The offsets repeat the first grid lines of Finish, f.left + 5 and f.top + 4. With f.left = 11
  // the lines stand at 16, 36, 56, and h = 40 gives (40 - 16 + 10) / 20 * 20 + 16 = 36.
  const int ox = (f.left + 5) % kGridPixels, oy = (f.top + 4) % kGridPixels;
  const int h = point->h >> 16, v = point->v >> 16;
  point->h = Pixels((h - ox + kGridPixels / 2) / kGridPixels * kGridPixels + ox);
  point->v = Pixels((v - oy + kGridPixels / 2) / kGridPixels * kGridPixels + oy);
}

// ---- Drawing the result

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  // LineTo does not paint its end point, so callers pass an end one pixel further on.
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// Three strokes of 1, 3 and 5 pixels, the shortest next to the frame.
void GuideMarks(HDC dc, const RECT& g, bool vertical, int at) {
  // Stroke k runs from at - k up to but not including at + k + 1, which is 2k + 1 pixels: for at =
  // 50 and k = 2, pixels 48 to 52.
  for (int k = 0; k < 3; ++k) {
    if (vertical) {  // an x guide: marks above and below
      Line(dc, at - k, g.top - 1 - k, at + k + 1, g.top - 1 - k);
      Line(dc, at - k, g.bottom + k, at + k + 1, g.bottom + k);
    } else {  // a y guide: marks left and right
      Line(dc, g.left - 1 - k, at - k, g.left - 1 - k, at + k + 1);
      Line(dc, g.right + k, at - k, g.right + k, at + k + 1);
    }
  }
}

void Finish(AlignEngine* e) {
  AlignPreview* p = P(e);
  // PreviewResult sets neither field, so its run ends here with the moved samples and no drawing.
  if (!p->dc || !p->pens) return;
  HDC dc = p->dc;
  const AlignSpecs& s = *p->specs;
  const RECT& f = p->frame;
  RECT px[4];
  for (int i = 0; i < 4; ++i) {
    const LongRect& r = p->samples[i];
    px[i] = RECT{Whole(r.left), Whole(r.top), Whole(r.right), Whole(r.bottom)};
  }
  // Guide positions of each sample.
  int xs[4][2] = {}, ys[4][2] = {};
  // Extent fills both slots of a sample, the other edges only the first. A slot left at 0 means no
  // guide.
  for (int i = 0; i < 4; ++i) {
    const RECT& r = px[i];
    if (s.hMode != kModeNone) {
      switch (s.hEdge) {
        case kEdgeLow: xs[i][0] = r.left; break;
        case kEdgeCenter: xs[i][0] = r.left + ((r.right - r.left) >> 1); break;
        case kEdgeHigh: xs[i][0] = r.right; break;
        case kEdgeExtent: xs[i][0] = r.left; xs[i][1] = r.right; break;
        default: break;
      }
    }
    if (s.vMode != kModeNone) {
      switch (s.vEdge) {
        case kEdgeLow: ys[i][0] = r.top; break;
        case kEdgeCenter: ys[i][0] = r.top + ((r.bottom - r.top) >> 1); break;
        case kEdgeHigh: ys[i][0] = r.bottom; break;
        case kEdgeExtent: ys[i][0] = r.top; ys[i][1] = r.bottom; break;
        default: break;
      }
    }
  }

  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // The margin of 5 pixels is exactly what the guide marks cover, a gap of 2 and three strokes, so
  // white pen and brush wipe the marks of an earlier paint.
  Rectangle(dc, f.left - 5, f.top - 5, f.right + 5, f.bottom + 5);
  Rectangle(dc, f.left, f.top, f.right, f.bottom);
  // With no fill, the guides and overlapping samples stay visible through each shape.
  SelectObject(dc, GetStockObject(NULL_BRUSH));

  SelectObject(dc, p->pens->dotted);
  if (s.alignTo == kAlignToGrid) {
    for (int y = f.top + 4; y < f.bottom; y += kGridPixels) Line(dc, f.left, y, f.right, y);
    for (int x = f.left + 5; x < f.right; x += kGridPixels) Line(dc, x, f.top, x, f.bottom);
  } else {
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 2; ++k) {
        if (xs[i][k]) Line(dc, xs[i][k], f.top, xs[i][k], f.bottom);
        if (ys[i][k]) Line(dc, f.left, ys[i][k], f.right, ys[i][k]);
      }
    }
  }

  SelectObject(dc, GetStockObject(BLACK_PEN));
  if (s.alignTo == kAlignToLine) {
    Line(dc, Whole(p->lineStart.h), Whole(p->lineStart.v), Whole(p->lineEnd.h), Whole(p->lineEnd.v));
  }

  SelectObject(dc, p->pens->blue);
  // GDI leaves out the right and bottom edges of these shapes, hence the + 1.
  Rectangle(dc, px[0].left, px[0].top, px[0].right + 1, px[0].bottom + 1);
  SelectObject(dc, p->pens->green);
  Ellipse(dc, px[1].left, px[1].top, px[1].right + 1, px[1].bottom + 1);
  SelectObject(dc, p->pens->red);
  RoundRect(dc, px[3].left, px[3].top, px[3].right + 1, px[3].bottom + 1, 15, 15);
  SelectObject(dc, p->pens->magenta);
  const RECT& t = px[2];
  // Polyline does not close a figure, so the apex is given again as the fourth point.
  POINT tri[4] = {{static_cast<int16_t>(t.left + ((t.right - t.left) >> 1)), t.top},
                  {t.right, t.bottom},
                  {t.left, t.bottom},
                  {static_cast<int16_t>(t.left + ((t.right - t.left) >> 1)), t.top}};
  Polyline(dc, tri, 4);

  SelectObject(dc, GetStockObject(BLACK_PEN));
  RECT g{static_cast<int16_t>(f.left - 2), static_cast<int16_t>(f.top - 2), static_cast<int16_t>(f.right + 2),
         static_cast<int16_t>(f.bottom + 2)};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 2; ++k) {
      if (xs[i][k]) GuideMarks(dc, g, true, xs[i][k]);
      if (ys[i][k]) GuideMarks(dc, g, false, ys[i][k]);
    }
  }
  // The caller's pen and brush go back in, so none of the preview pens stays selected in the
  // device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

AlignOps MakePreviewOps() {
  // Starting from a copy keeps the base function in every slot not assigned below, such as Run and
  // the sorts.
  AlignOps ops = BaseAlignOps();
  ops.Begin = &Begin;
  ops.AlignPerPage = &AlignPerPage;
  ops.Finish = &Finish;
  ops.DocumentRect = &DocumentRect;
  ops.CommonRect = &CommonRect;
  ops.ObjectBounds = &ObjectBounds;
  ops.MoveObject = &MoveObject;
  ops.ObjectCount = &ObjectCount;
  ops.ObjectAt = &ObjectAt;
  ops.IsFixed = &IsFixed;
  ops.SnapPoint = &SnapPoint;
  return ops;
}

void RunOn(AlignPreview& p, const AlignSpecs& specs) {
  // The table and the specs must be set before Run; Finish reads the specs through the pointer.
  p.ops = &PreviewAlignOps();
  p.specs = &specs;
  p.ops->Run(&p, &specs);
}

}  // namespace

const AlignOps& PreviewAlignOps() {
  static const AlignOps ops = MakePreviewOps();
  return ops;
}

void RunPreview(HWND dialog, HDC dc, const PreviewPens& pens, const AlignSpecs& specs) {
  AlignPreview p;
  p.dialog = dialog;
  p.dc = dc;
  p.pens = &pens;
  RunOn(p, specs);
}

void PreviewResult(HWND dialog, const AlignSpecs& specs, LongRect out[4]) {
  AlignPreview p;
  p.dialog = dialog;
  RunOn(p, specs);
  for (int i = 0; i < 4; ++i) out[i] = p.samples[i];
}

}  // namespace lineup

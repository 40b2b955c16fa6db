// The alignment engine: moves the selected objects so that an edge or centre of each lines up,
// or so that they are spread evenly, relative to each other, a picked line or point, the grid,
// each page or the whole drawing.
//
// The engine is a class family driven through a table of 32 operations. Every operation is
// reached through the table, also from inside the engine, so a subclass that replaces some of
// them (the dialog's preview, which runs the same algorithm on four sample shapes) changes the
// behaviour everywhere. All geometry is Fixed 16.16 in document units; the arithmetic is the
// engine's exact integer rules: halving is an arithmetic shift right, the centre of a..b is
// a + ((b - a) >> 1), and a distance divided by a count truncates toward zero.
#pragma once

#include <cstdint>

#include "align_settings.h"
#include "host/geometry.h"
#include "host/services.h"

namespace lineup {

struct AlignEngine;

// The operation table, in slot order. Objects are 16-bit host object numbers.
struct AlignOps {
  void (*Run)(AlignEngine* e, const AlignSpecs* specs);                               // 0
  bool (*Begin)(AlignEngine* e, const AlignSpecs* specs);                             // 1
  void (*SnapAllToGrid)(AlignEngine* e, int16_t count);                               // 2
  void (*SnapToGrid)(AlignEngine* e, int16_t object);                                 // 3
  void (*AlignToLine)(AlignEngine* e, int16_t count);                                 // 4
  void (*ProjectHorizontally)(AlignEngine* e, int16_t object, long double slope, long double intercept);  // 5
  void (*ProjectVertically)(AlignEngine* e, int16_t object, long double slope, long double intercept);    // 6
  void (*LineBounds)(AlignEngine* e);                                                 // 7
  void (*AlignPerPage)(AlignEngine* e, int16_t count);                                // 8
  void (*AlignToRect)(AlignEngine* e, const LongRect* rect, int16_t count);           // 9
  void (*ArrangeInRect)(AlignEngine* e, const LongRect* rect, int16_t count);         // 10
  void (*PlaceHorizontally)(AlignEngine* e, int16_t object);                          // 11
  void (*PlaceVertically)(AlignEngine* e, int16_t object);                            // 12
  void (*PrepareHorizontal)(AlignEngine* e, int16_t count);                           // 13
  void (*PrepareVertical)(AlignEngine* e, int16_t count);                             // 14
  void (*Finish)(AlignEngine* e);                                                     // 15
  int16_t (*CollectInRect)(AlignEngine* e, const LongRect* rect, int16_t count);      // 16
  void (*EndCollect)(AlignEngine* e);                                                 // 17
  int16_t (*BuildOrder)(AlignEngine* e, int16_t count);                               // 18
  void (*FreeOrder)(AlignEngine* e);                                                  // 19
  void (*SortByLeft)(AlignEngine* e, int16_t first, int16_t last);                    // 20
  void (*SortByTop)(AlignEngine* e, int16_t first, int16_t last);                     // 21
  void (*SwapOrder)(AlignEngine* e, int16_t i, int16_t j);                            // 22
  void (*DocumentRect)(AlignEngine* e, LongRect* rect);                               // 23
  void (*PageRect)(AlignEngine* e, int16_t column, int16_t row, LongRect* rect);      // 24
  void (*CommonRect)(AlignEngine* e, LongRect* rect);                                 // 25
  void (*ObjectBounds)(AlignEngine* e, int16_t object, LongRect* rect);               // 26
  void (*MoveObject)(AlignEngine* e, int16_t object, int32_t dh, int32_t dv);         // 27
  int16_t (*ObjectCount)(AlignEngine* e);                                             // 28
  int16_t (*ObjectAt)(AlignEngine* e, int16_t index);                                 // 29
  bool (*IsFixed)(AlignEngine* e, int16_t object);                                    // 30
  void (*SnapPoint)(AlignEngine* e, LongPt* point);                                   // 31
};
static_assert(sizeof(AlignOps) == 32 * sizeof(void*), "the table has 32 slots");

// One engine per apply, in automatic storage. The caller fills `ops`, `specs` and, for Line and
// Point, `lineStart` and `lineEnd`, then calls Run(specs) through the table.
struct AlignEngine {
  const AlignOps* ops = nullptr;
  const AlignSpecs* specs = nullptr;
  HostHandle order = 0;       // the order list: 16-bit object numbers in processing order
  HostHandle savedOrder = 0;  // the full order list while a page's list is current
  int16_t orderCount = 0;     // entries of the full order list
  LongPt lineStart{};
  LongPt lineEnd{};
  LongRect refRect{};
  Fixed hCursor = 0;
  Fixed vCursor = 0;
  Fixed hStep = 0;
  Fixed vStep = 0;
};

// An order list entry that a page has already taken.
constexpr int16_t kTaken = -1;

// The table of the base engine, which works on the host's selection.
const AlignOps& BaseAlignOps();

// The base operations by name, for subclasses that extend one rather than replace it.
namespace base {
void Run(AlignEngine* e, const AlignSpecs* specs);
int16_t ObjectAt(AlignEngine* e, int16_t index);
void AlignToRect(AlignEngine* e, const LongRect* rect, int16_t count);
}  // namespace base

}  // namespace lineup

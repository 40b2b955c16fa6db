// What the gradient fill's host pieces share across the host's files (services_gradient.cpp,
// services_clip.cpp, builder.cpp, primitives.cpp, render.cpp). Private to the library.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geometry.h"
#include "host/procs.h"
#include "state.h"
#include "win/types.h"

namespace hostapp {

// Verb 254 of HostDrawObjectMode: the object's shape filled with the colour the colour slots set
// (no frame, the object's own colours not loaded): the mask of a gradient.
constexpr int16_t kDrawMask = 254;

void BindClipServices();     // services_clip.cpp
void BindGradientServices(); // services_gradient.cpp
void BindGradientFillServices();  // services_gradfill.cpp: HostQueryObject136

// services_clip.cpp: the band clipped to the outline (both polygons, or both cubic lists with
// `curves`); false when nothing is left.
bool ClipToOutline(const std::vector<LongPt>& outline, const std::vector<LongPt>& band, bool curves,
                   std::vector<LongPt>* out);

// services_clip.cpp: a device polygon's fill cut to `box` (the pieces fill even-odd as the
// polygon did with `evenOdd`, else by winding).
std::vector<std::vector<POINT>> ClipDeviceFill(const std::vector<POINT>& polygon, const RECT& box, bool evenOdd);

// services_gradient.cpp: a device polygon drawn with verb 128 joins the clip path that slot 50
// applies.
void AddToClipPath(const std::vector<POINT>& devicePolygon);
// DrawProcTable slots 24, 26 and 50 of the host's table.
void FillOutputKindSlots(HostProc* table);

// builder.cpp: the object builder for the host's own use (HostCall940).
HostProc* OpenBuilder(Host::State& s);
void CloseBuilder(Host::State& s);
void BuilderBeginGroup();
int16_t BuilderEndGroup(Host::State& s, bool keep);

}  // namespace hostapp

// The exclusive-or feedback layer: what a gesture's feedback still shows on the drawing window.
//
// Drawing a figure twice under XOR restores the screen, so the layer keeps each distinct figure
// with the parity of its drawings: a second drawing of the same figure removes it. A line is the
// same figure whichever end it is drawn from (the screen cannot tell), every other figure is the
// same when its flags and points are. A figure drawn in a pattern inverts only the pattern's
// pixels: the layer keeps the exclusive-or of the patterns a figure was drawn with, and the figure
// is gone when that is blank.
#include <cstdio>
#include <cstring>

#include "pipeline.h"

namespace hostapp {
namespace {

std::vector<int64_t> KeyOf(const FeedbackShape& s) {
  std::vector<int64_t> key{static_cast<int64_t>(s.kind), s.flags};
  std::vector<LongPt> pts = s.points;
  if (s.kind == FeedbackShape::Kind::Line && pts.size() == 2) {
    auto before = [](const LongPt& a, const LongPt& b) { return a.v != b.v ? a.v < b.v : a.h < b.h; };
    if (before(pts[1], pts[0])) std::swap(pts[0], pts[1]);
  }
  for (const LongPt& p : pts) {
    key.push_back(p.v);
    key.push_back(p.h);
  }
  return key;
}

std::string Units(Fixed f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", f / 65536.0);
  return buf;
}

std::string PointText(const LongPt& p) { return "(" + Units(p.v) + "," + Units(p.h) + ")"; }

}  // namespace

void FeedbackLayer::Toggle(const FeedbackShape& shape, const uint8_t pattern[8]) {
  std::vector<int64_t> key = KeyOf(shape);
  auto it = shapes_.find(key);
  if (it == shapes_.end()) {
    Entry e{shape, {}};
    std::memcpy(e.pattern.data(), pattern, 8);
    shapes_.emplace(std::move(key), std::move(e));
    return;
  }
  // The pixels still inverted are those of the patterns' exclusive-or.
  bool any = false;
  for (int i = 0; i < 8; ++i) any |= (it->second.pattern[static_cast<size_t>(i)] ^= pattern[i]) != 0;
  if (!any) shapes_.erase(it);
}

std::vector<FeedbackShape> FeedbackLayer::Visible() const {
  std::vector<FeedbackShape> out;
  for (const auto& [key, entry] : shapes_) out.push_back(entry.shape);
  return out;
}

std::string FeedbackShape::Text() const {
  static const char* kNames[] = {"line", "rect", "roundrect", "oval", "arc", "polygon", "smooth", "bezier"};
  std::string out = kNames[static_cast<int>(kind)];
  if (kind != Kind::Line) out += " " + std::to_string(flags);
  for (size_t i = 0; i < points.size(); ++i) out += (i ? "-" : " ") + PointText(points[i]);
  return out;
}

bool FeedbackEmpty(Host&) { return !ThePipeline() || ThePipeline()->xorLayer.Empty(); }

std::vector<FeedbackShape> VisibleFeedback(Host&) {
  return ThePipeline() ? ThePipeline()->xorLayer.Visible() : std::vector<FeedbackShape>{};
}

}  // namespace hostapp

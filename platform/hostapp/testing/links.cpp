// The link invariant (links.h), written from the geometry of the connectors as a user sees it,
// in double precision: it shares no code with the tool, so a fault of the tool's cannot hide in
// the checker too.
#include "hostapp/testing/links.h"

#include <cmath>
#include <cstring>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "host/chain.h"
#include "host/object.h"

namespace dxtest {
namespace {

// Walks the drawing and checks that smart lines and the link records of the objects they join
// agree with each other. It first gathers the objects reachable from the layer lists, going down
// into groups, and then checks each of them. A line's named ends must be listed in the target's
// record and lie on the attachment point given there. In the other direction, a record's entries
// must name lines that name the object back. Faults gather as text, one per line, and an empty
// result means that none was found.
constexpr uint32_t kLinkSignature = 0x6B6E4C4F;  // 'OLnk'
constexpr int16_t kRecordSubtype = 0, kLineSubtype = 1;
constexpr int16_t kSquareKind = 4;
// In units: an end 0.05 off its point passes, one 0.07 off is a fault.
constexpr double kTolerance = 1.0 / 16;
constexpr double kCornerPull = 46341.0 / 65536;  // the ellipse at 45 degrees

struct Line {
  double sv, sh, ev, eh;  // start and end, units
  int16_t startObject, endObject, kind;
  bool vStart, vStop;
};

// A read that would run past the block gives zero, so callers that must tell a short block from a
// zero check the size themselves.
template <typename T>
T At(const std::vector<uint8_t>& b, size_t off) {
  T v{};
  if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}
// Coordinates are 16.16 fixed point: 98304 becomes 1.5.
double Units(int32_t f) { return f / 65536.0; }

// The kind is compared modulo 100, so 52 and 152 both pass; the owner signature and the subtype
// then tell a record from a line.
bool IsLinkObject(const ObjectHeader* h, int16_t subtype) {
  return h && h->kind % 100 == 52 && h->owner == kLinkSignature && h->link == subtype;
}

class Checker {
 public:
  explicit Checker(hostapp::Host& host) : host_(host) {}

  std::string Run() {
    for (int layer = 0; layer < host_.LayerCount(); ++layer)
      for (ObjectNumber n : host_.LayerObjects(layer)) Live(n, 0);
    // Needs the finished live_ set, since a line may name an object that a later layer or group
    // brings in.
    for (ObjectNumber n : live_) {
      const ObjectHeader* h = host_.Header(n);
      if (IsLinkObject(h, kLineSubtype)) CheckLine(n);
      CheckRecord(n);
    }
    return faults_.str();
  }

 private:
  void Live(ObjectNumber n, int depth) {
    const ObjectHeader* h = host_.Header(n);
    // The insert ends the walk at an object already met, so a group that contains itself cannot
    // recurse for ever.
    if (!h || depth > 64 || !live_.insert(n).second) return;
    if (h->kind != OBJ_GROUP) return;
    const std::vector<uint8_t> d = host_.ObjectData(n);
    const int16_t count = At<int16_t>(d, 0);
    // The data is a 16-bit count, then 16-bit member numbers. A count too large for the block is
    // cut to what fits: 3 claimed in 6 bytes visits two members.
    for (int i = 0; i < count && 2 + 2 * static_cast<size_t>(i) + 2 <= d.size(); ++i) Live(At<int16_t>(d, 2 + 2 * i), depth + 1);
  }

  // The first record on the object's attachment chain wins; 0 means that the object has none.
  ObjectNumber RecordOf(ObjectNumber n) {
    const auto chain = hostchain::ChainOf(static_cast<int16_t>(n), [this](int16_t m) -> const ObjectHeader* {
      return host_.Header(m);
    });
    for (int16_t m : chain)
      if (IsLinkObject(host_.Header(m), kRecordSubtype)) return m;
    return 0;
  }

  // The record's entries {line, code, end}; false when the count does not fit its block.
  bool Entries(ObjectNumber record, int16_t* owner, std::vector<std::array<int16_t, 3>>* out) {
    const std::vector<uint8_t> d = host_.ObjectData(record);
    const int16_t count = At<int16_t>(d, 0);
    *owner = At<int16_t>(d, 2);
    // A 4-byte head and 6 bytes an entry: two entries need 16 bytes. The negative count is turned
    // down first, before the cast to size_t could make it huge.
    if (count < 0 || 4 + 6 * static_cast<size_t>(count) > d.size()) return false;
    for (int i = 0; i < count; ++i) {
      const size_t at = 4 + 6 * static_cast<size_t>(i);
      // Only the low byte of the second word is the point's code: 0x0104 reads as 4.
      out->push_back({At<int16_t>(d, at), static_cast<int16_t>(At<uint16_t>(d, at + 2) & 0xFF), At<int16_t>(d, at + 4)});
    }
    return true;
  }

  bool ReadLine(ObjectNumber n, Line* l) {
    const std::vector<uint8_t> d = host_.ObjectData(n);
    // Checked once here, so the fixed offsets below all lie inside the block; on false the
    // caller's Line is left as it was.
    if (d.size() < 136) return false;
    l->sv = Units(At<int32_t>(d, 0));
    l->sh = Units(At<int32_t>(d, 4));
    l->ev = Units(At<int32_t>(d, 8));
    l->eh = Units(At<int32_t>(d, 12));
    l->startObject = At<int16_t>(d, 34);
    l->endObject = At<int16_t>(d, 36);
    l->kind = At<int16_t>(d, 38);
    l->vStart = At<uint16_t>(d, 40) != 0;
    l->vStop = At<uint16_t>(d, 42) != 0;
    return true;
  }

  // The attachment point of code `code` on object `n`: the 3 x 3 grid over its bounds (a smart
  // line's: the rectangle its ends span), an oval's corners on the ellipse, a round rectangle's
  // on its corner arcs, a Square line with unequal legs at its elbow.
  bool Attachment(ObjectNumber n, int code, double* v, double* h) {
    const ObjectHeader* hd = host_.Header(n);
    if (!hd) return false;
    double top, left, bottom, right;
    Line l{};
    const bool line = IsLinkObject(hd, kLineSubtype) && ReadLine(n, &l);
    if (line) {
      top = l.sv, left = l.sh, bottom = l.ev, right = l.eh;
      // A line that is vertical at just one end has one elbow, which stands in for the centre.
      // Leaving the start vertically, it turns at the end's v and the start's h, which is grid
      // point 6; otherwise at point 2.
      if (l.kind == kSquareKind && l.vStart != l.vStop && code == 4) code = l.vStart ? 6 : 2;
    } else {
      const LongRect b = host_.Bounds(n);
      top = Units(b.top), left = Units(b.left), bottom = Units(b.bottom), right = Units(b.right);
    }
    const double cv = (top + bottom) / 2, ch = (left + right) / 2;
    // Codes run row by row from the top left: 5 is row 1, column 2, the middle of the right side.
    const int row = code / 3, col = code % 3;
    *v = row == 0 ? top : row == 1 ? cv : bottom;
    *h = col == 0 ? left : col == 1 ? ch : right;
    const bool corner = code == 0 || code == 2 || code == 6 || code == 8;
    // An oval's corner moves towards the centre: with bounds 0 to 100, point 0 lands at about 14.6
    // on both axes.
    if (!line && corner && hd->kind % 100 == OBJ_OVAL) {
      *v = cv + (*v - cv) * kCornerPull;
      *h = ch + (*h - ch) * kCornerPull;
    } else if (!line && corner && hd->kind % 100 == OBJ_ROUND_RECT) {
      // param2 gives the vertical radius and param1 the horizontal one, both halved. With param2
      // at 20 and the top at 0, the corner's v is 10 - 7.07, about 2.93.
      const double r1 = hd->param2 / 2.0, r2 = hd->param1 / 2.0;
      *v = row == 0 ? top + r1 - r1 * kCornerPull : bottom - r1 + r1 * kCornerPull;
      *h = col == 0 ? left + r2 - r2 * kCornerPull : right - r2 + r2 * kCornerPull;
    }
    return true;
  }

  void CheckLine(ObjectNumber n) {
    Line l{};
    if (!ReadLine(n, &l)) {
      faults_ << "line #" << n << ": data shorter than a smart line's\n";
      return;
    }
    for (int end = 0; end < 2; ++end) {
      const int16_t object = end == 0 ? l.startObject : l.endObject;
      // Zero marks an end attached to nothing, which may lie anywhere.
      if (object == 0) continue;
      const char* which = end == 0 ? "start" : "end";
      if (!live_.count(object)) {
        faults_ << "line #" << n << ": its " << which << " names #" << object << ", which is not in the drawing\n";
        continue;
      }
      const ObjectNumber record = RecordOf(object);
      int16_t owner = 0;
      std::vector<std::array<int16_t, 3>> entries;
      if (!record || !Entries(record, &owner, &entries)) {
        faults_ << "line #" << n << ": its " << which << " names #" << object << ", which has no link record\n";
        continue;
      }
      const std::array<int16_t, 3>* found = nullptr;
      // The end must match as well as the line, because both ends of one line may be attached to
      // the same object.
      for (const auto& e : entries)
        if (e[0] == n && e[2] == end) found = &e;
      if (!found) {
        faults_ << "line #" << n << ": its " << which << " names #" << object << ", whose record does not list it\n";
        continue;
      }
      double v = 0, h = 0;
      Attachment(object, (*found)[1], &v, &h);
      const double pv = end == 0 ? l.sv : l.ev, ph = end == 0 ? l.sh : l.eh;
      if (std::fabs(pv - v) > kTolerance || std::fabs(ph - h) > kTolerance)
        faults_ << "line #" << n << ": its " << which << " (" << ph << ", " << pv << ") is off #" << object
                << "'s point " << (*found)[1] << " (" << h << ", " << v << ")\n";
    }
  }

  void CheckRecord(ObjectNumber n) {
    const ObjectNumber record = RecordOf(n);
    if (!record) return;
    int16_t owner = 0;
    std::vector<std::array<int16_t, 3>> entries;
    if (!Entries(record, &owner, &entries)) {
      faults_ << "#" << n << ": its link record #" << record << " does not fit its block\n";
      return;
    }
    // A wrong owner does not stop the check; the entries are still compared with n itself.
    if (owner != n) faults_ << "#" << n << ": its link record #" << record << " names #" << owner << " as owner\n";
    for (const auto& e : entries) {
      Line l{};
      // The last test also fills l, which the comparison below reads, so it has to stay in this
      // condition.
      if (!live_.count(e[0]) || !IsLinkObject(host_.Header(e[0]), kLineSubtype) || !ReadLine(e[0], &l)) {
        faults_ << "#" << n << ": its record lists #" << e[0] << ", which is no smart line in the drawing\n";
        continue;
      }
      const int16_t named = e[2] == 0 ? l.startObject : l.endObject;
      if (named != n)
        faults_ << "#" << n << ": its record lists line #" << e[0] << " at its " << (e[2] == 0 ? "start" : "end")
                << ", which names #" << named << "\n";
    }
  }

  hostapp::Host& host_;
  // Objects reached through layers and groups only; link records are found through the chains and
  // need not be in here.
  std::set<ObjectNumber> live_;
  std::ostringstream faults_;
};

}  // namespace

std::string CheckLinks(hostapp::Host& host) { return Checker(host).Run(); }

}  // namespace dxtest

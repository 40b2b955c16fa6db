// Every creating tool dragged into each corner of the coordinate range, through the script's
// `draw` at a view that shows the corner: whatever the tool makes there has ordered bounds, and
// so does every member of it, and the drawing stays sound. The arithmetic at the range's end
// is what this watches (the sanitizer builds see any signed overflow on these paths).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/object.h"
#include "host/tool.h"
#include "hostapp/testing/kit.h"

namespace {

class RangeCorners : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(RangeCorners, EveryCreatingToolKeepsOrderedBoundsAtEachCorner) {
  struct Corner {
    int x, y;  // the corner; the drag comes from 12 units inside it
    int sx, sy;
  } corners[] = {{32767, 32767, -1, -1}, {-32767, -32767, 1, 1}, {32767, -32767, -1, 1}, {-32767, 32767, 1, -1}};
  int creating = 0, made = 0;
  for (int t = 0; t < host_->ToolCount(); ++t) {
    const hostapp::ToolInfo& tool = host_->Tool(t);
    if (!(tool.descriptor.kindFlags & TOOL_KIND_CREATES)) continue;
    ++creating;
    const std::string sig(reinterpret_cast<const char*>(&tool.descriptor.signature), 4);
    for (const Corner& c : corners) {
      for (const char* keys : {"", "ctrl "}) {
        char setup[160], draw[96];
        // The view puts the corner in the window (the window reaching past the range's end on the
        // far side), the way a user scrolls there.
        std::snprintf(setup, sizeof setup, "document\nview 1 %d %d\ntool \"%s\"\n", c.x > 0 ? c.x - 400 : c.x,
                      c.y > 0 ? c.y - 300 : c.y, tool.name.c_str());
        std::snprintf(draw, sizeof draw, "draw %s%d %d %d %d\n", keys, c.x + 12 * c.sx, c.y + 12 * c.sy, c.x, c.y);
        SCOPED_TRACE(std::string(setup) + draw);
        Run(setup);
        std::string out, error;
        // A tool may turn the press down (a dialog it opens finds no answer); what it leaves counts.
        if (TryRun(draw, &out, &error) && out.rfind("drew #", 0) == 0) ++made;
        for (ObjectNumber n = 1; n < 512; ++n) {
          if (!host_->Header(n)) continue;
          const LongRect b = host_->Bounds(n);
          EXPECT_TRUE(b.top <= b.bottom && b.left <= b.right)
              << tool.name << " (" << sig << ") #" << n << " " << dxtest::Text(b);
        }
        ExpectSoundDocument(tool.name);
      }
    }
  }
  EXPECT_GE(creating, 12);
  EXPECT_GE(made, 8 * 9) << "most tools make their object in every corner";
}

}  // namespace

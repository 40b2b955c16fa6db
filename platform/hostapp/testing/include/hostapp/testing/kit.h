// The one test kit: every module test and every host test runs on the real headless host through
// this fixture. It starts the host on a private home folder and a tool folder of the test's
// choosing, turns every call of a service the host does not implement into a test failure naming
// it, and offers what tests keep needing: finding a tool, sending it a message, making objects and
// reading them back, running a script through the very code `dxhost run` uses (gestures, menus,
// dialogs, views), rendering the drawing to a picture, and a recording drawing table.
//
// A test built with dx_add_tool_test() gets DX_TEST_TOOL_DIR (a folder holding exactly the tool
// files it named) and DX_TEST_DATA_DIR; StartHost() without arguments uses the former.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "host/color.h"
#include "host/geometry.h"
#include "host/object.h"
#include "host/procs.h"
#include "host/tool.h"
#include "hostapp/host.h"
#include "hostapp/testing/sweep.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace dxtest {

// ---- numbers -----------------------------------------------------------------------------------

// Fixed from document units.
constexpr Fixed U(double units) {
  return static_cast<Fixed>(units * 65536.0 + (units < 0 ? -0.5 : 0.5));
}
// A point from x (to the right) and y (downward), in units.
constexpr LongPt XY(double x, double y) { return LongPt{U(y), U(x)}; }
// A rectangle from its left, top, right and bottom edges, in units.
constexpr LongRect LTRB(double left, double top, double right, double bottom) {
  return LongRect{U(top), U(left), U(bottom), U(right)};
}
// A rectangle from its left and top edges, width and height, in units.
constexpr LongRect LTWH(double left, double top, double width, double height) {
  return LTRB(left, top, left + width, top + height);
}
// Units from Fixed, for messages and tolerances.
inline double Units(Fixed f) { return f / 65536.0; }
// "{l 10 t 20 r 30 b 40}" in units.
std::string Text(const LongRect& r);
std::string Text(const LongPt& p);
std::string Text(const std::vector<LongPt>& points);
std::string Text(const std::vector<LongRect>& rects);

// A point list's bytes (the count at +4, the points from +8) and back; PointsOf answers nothing
// when the bytes are not a whole point list.
std::vector<uint8_t> PointListBytes(const std::vector<LongPt>& points);
std::vector<LongPt> PointsOf(const std::vector<uint8_t>& bytes);

// Compares `bytes` with the golden file at `path` (a failure names it); with DX_UPDATE_GOLDEN=1
// in the environment the file is rewritten instead.
void CheckGolden(const std::string& path, const std::string& bytes);

// A fresh, empty folder for this test (under the test's temporary directory, named after the
// running test and `name`), removed when the test passes.
std::string FreshDir(const std::string& name);

// ---- pictures ----------------------------------------------------------------------------------

// A rendered picture with pixel access. Pixels are 0x00RRGGBB.
struct Image {
  dxwin::Picture picture;
  std::string path;  // where it was written, for a person to look at

  int width() const { return picture.width; }
  int height() const { return picture.height; }
  uint32_t Rgb(int x, int y) const;  // 0xFFFFFFFF outside the picture
  bool IsWhite(int x, int y) const { return Rgb(x, y) == 0xFFFFFF; }
  // Pixels in the rectangle [x0, x1) x [y0, y1) that are not white.
  int InkIn(int x0, int y0, int x1, int y1) const;
  int Ink() const { return InkIn(0, 0, width(), height()); }
};

// Reads a PNG (fails the test when it cannot).
Image LoadPng(const std::string& path);

// ---- printing ----------------------------------------------------------------------------------

// Runs Ghostscript ("gs -q -dSAFER -dBATCH -dNOPAUSE", then `args`) on the job file; answers its
// exit status and appends what it printed (both streams) to `printed`.
int Ghostscript(const std::string& args, const std::string& job, std::string* printed);
// The bytes of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// Colour records as the host keeps them: an RGB colour, and inks (CMYK by default; spot with
// COLOR_SPOT and a name) whose RGB is what the screen shows of them.
ColorRecord RgbColor(uint16_t red, uint16_t green, uint16_t blue);
ColorRecord InkColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k, uint16_t flags = COLOR_CMYK, const char* name = "");

// ---- the recording drawing table ----------------------------------------------------------------

// One call of a recorded drawing slot.
struct DrawCall {
  int slot = 0;  // DP_LINE, DP_RECT or DP_OVAL
  int verb = 0;  // DrawRect / DrawOval
  LongRect rect{};
  LongPt from{}, to{};  // DrawLine

  bool operator==(const DrawCall& o) const {
    return slot == o.slot && verb == o.verb && rect == o.rect && from == o.from && to == o.to;
  }
};
DrawCall OvalCall(int verb, const LongRect& r);
DrawCall RectCall(int verb, const LongRect& r);
DrawCall LineCall(const LongPt& from, const LongPt& to);
std::ostream& operator<<(std::ostream& os, const DrawCall& c);

// A DrawProcTable whose line, rectangle and oval slots record their calls; any other slot fails
// the test when called. One recorder is active at a time.
class DrawRecorder {
 public:
  DrawRecorder();
  ~DrawRecorder();
  DrawRecorder(const DrawRecorder&) = delete;
  DrawRecorder& operator=(const DrawRecorder&) = delete;
  HostProc* Table() { return table_.data(); }
  // Makes the table the host's HV_DRAW_PROCS.
  void Install(hostapp::Host& host);
  std::vector<DrawCall> calls;

 private:
  std::vector<HostProc> table_;
};

// ---- the fixture -------------------------------------------------------------------------------

class HostKit : public ::testing::Test {
 protected:
  // Starts the real host on a fresh home folder and `toolDir` ("" loads no tools), points this
  // process's service stubs at it (so a test may call a module's internal code directly), and
  // fails the test when a tool file did not load.
  void StartHost(const std::string& toolDir);
#ifdef DX_TEST_TOOL_DIR
  // The tool folder dx_add_tool_test() made for this test.
  void StartHost() { StartHost(DX_TEST_TOOL_DIR); }
#endif
  void StartHostWithoutTools() { StartHost(std::string()); }
  // Starts with options of the test's own (home and failure hook are still the kit's).
  void StartHostWith(hostapp::HostOptions options);
  // Makes the fresh home folder the next StartHost...() starts on, before any host runs, and
  // answers it: a test leaves settings there (WIN.INI) that the tools read when they start.
  const std::string& PrepareHome();
  void TearDown() override;

  hostapp::Host& host() { return *host_; }

  // A test that provokes host failures on purpose: they are collected in failures_ instead of
  // failing the test.
  void ExpectHostFailures(bool on = true) { expectFailures_ = on; }

  // --- tools and services
  // The index of the loaded tool with this signature ("Spir" or FourCC); fails the test when none.
  int ToolIndex(uint32_t signature);
  int ToolIndex(const char* signature);
  int32_t Send(int tool, int32_t msg, intptr_t msgArg = 0, intptr_t msgData = 0) {
    return host_->SendMessage(tool, msg, msgArg, msgData);
  }
  intptr_t Call(int service, std::initializer_list<intptr_t> args) { return host_->Call(service, args); }
  uint32_t ToolData(int tool) { return host_->Params(tool)->toolData; }
  // The kind and the two flag words of the tool's descriptor, as its resource gives them.
  void ExpectDescriptor(int tool, uint32_t kindFlags, uint32_t flagsB, uint32_t flagsC);
  // Drags with `tool` from the rectangle's top-left to its bottom-right corner, in document
  // units, as the script's `draw` does; the object the drag left (fails the test when none).
  ObjectNumber DragWith(int tool, const LongRect& r);
  // The user's drag of the selection with the arrow tool from `from` to `to` (document points),
  // as the script's `grab` does; a refused grab fails the test.
  void Grab(const LongPt& from, const LongPt& to);
  // Queues actions for the scripted user (`type 21 "6"`, `click 1`, `answer ok`, ...) for the
  // next dialog, message box or mouse loop; a line that does not parse fails the test.
  void QueueUser(const std::string& actions);
#if DX_HAVE_USER
  // Sends `msg` to `tool` with only `actions` queued for the dialog it opens (a manager's
  // TM_OPEN_MANAGER); answers the last dialog shown. An action that did not fit, or no dialog at
  // all, fails the test.
  dxwin::DialogRecord OpenDialog(int tool, const std::string& actions, int32_t msg = TM_OPEN_MANAGER);
#endif

  // --- objects (in the current layer, in front)
  ObjectNumber MakeRect(const LongRect& r);
  ObjectNumber MakeOval(const LongRect& r);
  ObjectNumber MakeRoundRect(const LongRect& r);
  ObjectNumber MakeLine(const LongPt& from, const LongPt& to);
  // Rectangles, made in the order given.
  std::vector<ObjectNumber> MakeRects(const std::vector<LongRect>& rects);
  // A polygon (kind 9) or curve (kind 10; four points a cubic) holding `points`.
  ObjectNumber MakePath(uint8_t kind, const std::vector<LongPt>& points);
  ObjectNumber MakePolygon(const std::vector<LongPt>& points) { return MakePath(OBJ_POLYGON, points); }
  ObjectNumber MakeCurve(const std::vector<LongPt>& points) { return MakePath(OBJ_CURVE, points); }
  // A group of `members` (taken out of the layer into the group, in order).
  ObjectNumber MakeGroup(const std::vector<ObjectNumber>& members);
  // A text object in `frame` holding `text` (the system's 8-bit characters).
  ObjectNumber MakeText(const LongRect& frame, const std::string& text);
  // A bitmap object (kind 55) over `dest`: `width` x `height` pixels of `bits` per pixel (1, 4,
  // 8, 24), a grey ramp across, with a grey palette.
  ObjectNumber MakeBitmap(const LongRect& dest, int32_t width, int32_t height, int bits);
  std::vector<LongPt> PathPoints(ObjectNumber object) { return PointsOf(host_->ObjectData(object)); }
  std::vector<LongRect> BoundsOf(const std::vector<ObjectNumber>& objects);
  // Selects `objects` in this order, as the script's `pick` does; answers them.
  std::vector<ObjectNumber> Pick(const std::vector<ObjectNumber>& objects);
  // The bytes of an ObjectRequest for an existing object (its bounds, header and number), as the
  // host would pass them.
  std::vector<uint8_t> RequestFor(ObjectNumber object);
  // Every object the drawing holds, layer by layer in list order, each with its members, carried
  // objects and attachment chain: its number, header and data bytes in hex and whether it is
  // locked, one line each. Two drawings that give the same text are the same byte for byte.
  std::string DrawingBytes();
  // The host's check of the document (hostapp/undo.h DocumentFaults) finds nothing: every list
  // is sound and every object is held by a layer, the clipboard or the host's undo step.
  void ExpectSoundDocument(const std::string& when = "");
  // DocumentInvariantFaults (hostapp/testing/sweep.h) with the test's rules_ finds nothing, nor
  // does ExpectSoundDocument's check.
  void ExpectWholeDocument(const std::string& when = "");

  // --- failure sweeps (hostapp/testing/sweep.h, docs/testing.md): each run restarts the host
  // on the test's tool folder, so the test's own objects and indexes are gone afterwards.
  SweepResult SweepFailures(const SweepCase& sweep, const SweepOptions& options = {});
  // Several cases, one after the other; the first fault stops them.
  void SweepFailures(const std::vector<SweepCase>& sweeps, const SweepOptions& options = {});
  // One run of a whole script (a showcase scene) on a fresh host with the k-th failure of `kind`
  // armed (none for k = 0), a line that met it and told the user failing too
  // (hostapp::FailToldLines): whether every line ran; the objects left (DumpObjects) and whether
  // the failure was reached go to `dump` and `reached`. A whole-scene sweep calls it per position.
#ifdef DX_TEST_TOOL_DIR
  bool PlayWithFailure(const std::string& script, hostapp::FailureKind kind, int k, std::string* dump, bool* reached) {
    return PlayWithFailure(DX_TEST_TOOL_DIR, script, kind, k, dump, reached);
  }
#endif
  bool PlayWithFailure(const std::string& toolDir, const std::string& script, hostapp::FailureKind kind, int k,
                       std::string* dump, bool* reached);
  // The lines of a showcase scene file for such a run, without its pictures (`render` and `shown`
  // lines: those are the gallery's); with `importFolder`, its `import` lines read from there.
  static std::string SceneScript(const std::string& path, const std::string& importFolder = "");

  // --- scripts: the very code `dxhost run` uses
  // Runs `script`; a failing line fails the test (with the line and why). Answers what it printed.
  std::string Run(const std::string& script);
  // Runs `script`; false with `error` on the first failing line, without failing the test.
  bool TryRun(const std::string& script, std::string* out, std::string* error);
  std::string RunFile(const std::string& path);
  // The user's edit commands on the selection, as the script's lines of the same names run them.
  std::string CopySelection() { return Run("copy\n"); }
  std::string PasteClipboard() { return Run("paste\n"); }
  std::string DuplicateSelection() { return Run("duplicate\n"); }
  std::string DeleteSelection() { return Run("delete\n"); }
  std::string UndoLast() { return Run("undo\n"); }
  // The view later gestures and renders use: zoom, and the document point at the window's
  // top-left corner.
  void SetView(double zoom, double scrollX, double scrollY);

  // --- pictures
  // Renders the drawing through the host's pipeline at the current view into
  // <build>/test-pictures/<suite>.<test>[-name].png (so it can be looked at) and loads it.
  Image Render(int width, int height, const std::string& name = "");
  // Where a test's pictures go (created on demand).
  static std::string PictureDir();

  std::unique_ptr<hostapp::Host> host_;
  std::string home_;
  std::vector<std::string> failures_;  // what the failure hook saw
  bool expectFailures_ = false;
  bool homePrepared_ = false;
  std::string toolDir_;  // the tool folder the host started on
  DocumentRules rules_;  // the module's rules for ExpectWholeDocument
};

#ifdef DX_TEST_TOOL_DIR
// The fixture of a test of one tool: the host on the test's tool folder, tool_ the index of the
// tool with this signature. `using SpiralToolTest = dxtest::ToolKit<spiral::kSignature>;`
template <uint32_t Signature>
class ToolKit : public HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(Signature);
  }
  int tool_ = -1;
};
#endif

}  // namespace dxtest

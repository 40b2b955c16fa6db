// The movie tool on the real host: placing a movie (the file dialog, the size, the stored
// record), its picture (the still and the bar or grow box at every view), playing it in place
// (the controller, the loop's ways out, what the object keeps), and the module's refusal to
// load on a system without the movie library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/colors.h"
#include "hostapp/testing/kit.h"
#include "hostapp/testing/sweep.h"
#include "hostapp/trace.h"
#include "movieplr.h"
#include "quicktime/movie_file.h"
#include "twain/pnm.h"
#include "win/user.h"

namespace {

using dxtest::FreshDir;
using dxtest::LTWH;
using dxtest::U;
using movieplr::MovieObjectData;

std::string Fixture(const std::string& name) { return std::string(DX_TEST_DATA_DIR) + "/" + name; }

// The bar height stays 0, so the bounds given with such a record are the movie's alone, and the
// first draw adds the bar to them. The path is cut to 143 characters and stays terminated.
MovieObjectData Record(const std::string& path, int16_t state = 1, int32_t time = 0, int16_t volume = 256) {
  MovieObjectData d{};
  std::strncpy(d.path, path.c_str(), sizeof d.path - 1);
  d.controllerState = state;
  d.movieTime = time;
  d.volume = volume;
  return d;
}

// A library function of the movie library stand-in, for the tests' own questions of it.
template <typename F>
F StandIn(const char* library, const char* name) {
  // GetModuleHandle does not load anything, so the library has to be loaded already, by the tool
  // or by the test itself.
  return reinterpret_cast<F>(GetProcAddress(GetModuleHandle(library), name));
}

class MovieToolTest : public dxtest::ToolKit<movieplr::kSignature> {
 protected:
  // Builds the object directly, without the file dialog or the setup message, so a test can store
  // a record that placing would not produce.
  ObjectNumber MakeMovie(const LongRect& bounds, const MovieObjectData& data) {
    const ObjectNumber n = host().CreateObject(OBJ_TOOL, bounds);
    ObjectHeader& h = *host().Header(n);
    h.owner = movieplr::kSignature;
    h.penPattern = 0;  // as a placed movie has them
    h.fillPattern = 3;
    EXPECT_TRUE(host().SetObjectData(n, &data, sizeof data));
    return n;
  }
  MovieObjectData DataOf(ObjectNumber n) {
    const std::vector<uint8_t> b = host().ObjectData(n);
    MovieObjectData d{};
    EXPECT_EQ(b.size(), sizeof d);
    // Copies no more than the block holds; after a failed size check the rest of the record reads
    // as zeros.
    std::memcpy(&d, b.data(), std::min(b.size(), sizeof d));
    return d;
  }
  LongRect Bounds(ObjectNumber n) { return BoundsOf({n})[0]; }
  RECT WindowRect(ObjectNumber n) {
    const LongRect b = Bounds(n);
    RECT r{};
    Call(HostDocRectToWindow.kNumber, {reinterpret_cast<intptr_t>(&b), reinterpret_cast<intptr_t>(&r)});
    return r;
  }
  // The bar's 18 pixels in document units at the current view, so the answer changes with the
  // zoom.
  Fixed BarUnits() { return static_cast<Fixed>(Call(HostPixelsToDocV.kNumber, {movieplr::kBar})); }
  ObjectNumber Drawn(const std::string& out) {
    // Reads the number from the script's output: "drew #12" gives 12, and output without the
    // phrase gives 0, which the tests take as no object.
    const size_t at = out.find("drew #");
    return at == std::string::npos ? 0 : static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
  }
  HWND View() { return static_cast<HWND>(host().GetValueInt(HV_DRAW_WINDOW)); }
};

// ---- Placing a movie

TEST_F(MovieToolTest, DescriptorAndStrings) { ExpectDescriptor(tool_, 0x0001, 0x90020082, 0x00240000); }

TEST_F(MovieToolTest, PlacingTakesTheChosenMovieOrDisposesOfTheObject) {
  // The file exists but holds plain text, so the dialog succeeds and it is OpenMovie that fails.
  const std::string notMovie = FreshDir("files") + "/notes.mov";
  FILE* f = std::fopen(notMovie.c_str(), "wb");
  std::fputs("not a movie at all", f);
  std::fclose(f);
  struct Case {
    const char* what;
    std::string answer;
    bool made;
  } cases[] = {
      {"cancelled", "file cancel", false},
      {"unopenable", "file \"" + notMovie + "\"", false},
      {"a movie", "file \"" + Fixture("raw.mov") + "\"", true},
      {"another codec", "file \"" + Fixture("mjpeg.mov") + "\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t changes = host().GetValueInt(HV_58);
    const size_t before = host().LayerObjects().size();
    const std::string out = Run("view 2 30 20\ntool QTim\n" + c.answer + "\ndraw 40 40 140 120\n");
    EXPECT_EQ(Drawn(out) != 0, c.made) << out;
    // A failed placement must leave the layer with as many objects as before, which shows that
    // CreateMovieObject disposed of the one it was handed.
    EXPECT_EQ(host().LayerObjects().size(), before + (c.made ? 1 : 0));
    if (!c.made) {
      // CreateMovieObject adds its 2 even when nothing was placed.
      EXPECT_EQ(host().GetValueInt(HV_58), changes + 2);
    }
    const std::vector<hostapp::FileDialogRecord> dialogs = hostapp::FileDialogs(host());
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().mode, 3);
    // The proposed name and the filter are the module's strings 201 and 200.
    EXPECT_EQ(dialogs.back().proposed, "*.mov");
    EXPECT_EQ(dialogs.back().filter, "QuickTime Movie, *.mov");
  }
}

TEST_F(MovieToolTest, TheRecordAndHeaderOfANewMovie) {
  const ObjectNumber n = Drawn(Run("tool QTim\nfile \"" + Fixture("raw.mov") + "\"\ndraw 20 20 120 100\n"));
  ASSERT_GT(n, 0);
  const ObjectHeader& h = *host().Header(n);
  EXPECT_EQ(+h.kind, OBJ_TOOL);
  EXPECT_EQ(+h.owner, movieplr::kSignature);
  EXPECT_EQ(+h.penPattern, 0);
  EXPECT_EQ(+h.fillPattern, 3);
  EXPECT_EQ(+h.penWidth, 0);
  EXPECT_EQ(+h.penHeight, 0);
  EXPECT_EQ(+h.penWidthFraction, 1);
  EXPECT_EQ(+h.penHeightFraction, 1);
  const MovieObjectData d = DataOf(n);
  EXPECT_EQ(std::string(d.path), Fixture("raw.mov"));
  // The plus sign turns the field into a plain value: the record is packed, and gtest takes its
  // arguments by reference, which a packed field may not be bound to.
  EXPECT_EQ(+d.controllerState, 1);
  EXPECT_EQ(+d.movieTime, 0);
  EXPECT_EQ(+d.volume, 256);
  // A rectangle of 10 pixels or more keeps its size; the bar drawn since is included below.
  const LongRect b = Bounds(n);
  EXPECT_EQ(b.right - b.left, U(100));
  // The host draws the object after placing it, and that draw adds the bar to the bounds; without
  // it the 80 units of the drag are left.
  EXPECT_EQ(b.bottom - b.top - d.barHeight, U(80));
}

TEST_F(MovieToolTest, AClickTakesTheMoviesOwnSizeAtEveryView) {
  for (double zoom : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(zoom);
    // The drag is 2 by 1 units: 4 by 2 pixels at view 2 and less at the others, so it stays under
    // the 10 pixel limit at all three.
    const std::string out = Run("view " + std::to_string(zoom) + " 10 10\ntool QTim\nfile \"" + Fixture("raw.mov") +
                                "\"\ndraw 50 50 52 51\n");
    const ObjectNumber n = Drawn(out);
    ASSERT_GT(n, 0) << out;
    const LongRect b = Bounds(n);
    EXPECT_EQ(+b.top, U(50));
    EXPECT_EQ(+b.left, U(50));
    // 40 by 30 is the movie's own size. A conversion at the current view would give 20 by 15 at
    // zoom 2 and 80 by 60 at zoom 0.5.
    EXPECT_EQ(b.right - b.left, U(40));
    EXPECT_EQ(b.bottom - b.top - DataOf(n).barHeight, U(30));
  }
}

// The record keeps 143 bytes of path: a longer one is refused with a word on why, never cut.
TEST_F(MovieToolTest, APathTooLongForTheRecordIsRefused) {
  // The folder name of 150 characters is past the limit by itself, so the test does not depend on
  // how long the path of the test directory is.
  std::string dir = FreshDir("long") + "/" + std::string(150, 'm');
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(Fixture("raw.mov"), dir + "/raw.mov");
  const int64_t changes = host().GetValueInt(HV_58);
  const std::string out = Run("tool QTim\nfile \"" + dir + "/raw.mov\"\ndraw 20 20 120 100\n");
  EXPECT_EQ(Drawn(out), 0) << out;
  // The refusal leaves by the same end as a cancelled dialog: object gone, 2 added.
  EXPECT_EQ(host().GetValueInt(HV_58), changes + 2);
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_NE(dxwin::Shown().messageBoxes.back().text.find("longer than 143"), std::string::npos);
}

// ---- The picture

struct Call0 {
  std::string name;
  std::vector<int64_t> args;
};

// Returns copies, so the result stays usable after the recorder is cleared.
std::vector<Call0> CallsNamed(const std::string& name) {
  std::vector<Call0> out;
  for (const dxwin::GdiCall& c : dxwin::GdiCalls())
    if (c.name == name) out.push_back({c.name, c.args});
  return out;
}

// Compares the leading arguments and ignores further ones, so a test can name a rectangle without
// the values that follow it in the call.
bool Drew(const std::string& name, const std::vector<int64_t>& args) {
  for (const Call0& c : CallsNamed(name))
    if (c.args.size() >= args.size() && std::equal(args.begin(), args.end(), c.args.begin())) return true;
  return false;
}

std::vector<std::pair<int, int>> BlitPlaces() {
  std::vector<std::pair<int, int>> out;
  for (const Call0& c : CallsNamed("BitBlt")) out.emplace_back(int(c.args[0]), int(c.args[1]));
  // Sorted, so the comparison does not depend on the order in which the bitmaps are drawn.
  std::sort(out.begin(), out.end());
  return out;
}

// Runs each size, state and mode at three views, draws once with the GDI calls recorded, and works
// out from the resulting window rectangle which bitmaps and frames must be among them.
TEST_F(MovieToolTest, TheBarOrGrowBoxByTheObjectsSizeAtEveryView) {
  struct Case {
    const char* what;
    int width, height;  // window pixels of the placed object
    int16_t state;
    int16_t hitMode;
  } cases[] = {
      {"too narrow", 30, 60, 1, 0},  {"too low with the bar", 200, 10, 1, 0}, {"low, with the bar", 200, 20, 1, 0},
      {"too low for the grow box", 200, 30, -1, 0}, {"a plain slot", 80, 60, 1, 0},
      {"the full bar", 200, 60, 1, 0}, {"the grow box", 200, 60, -1, 0}, {"hit mode", 200, 60, 1, 1},
  };
  for (double zoom : {1.0, 2.0, 0.5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(zoom));
      Run("document\n");
      SetView(zoom, 0, 0);
      // The sizes are divided by the zoom so that they come out as the same window pixels at each
      // view: 200 pixels are 100 units at zoom 2 and 400 at zoom 0.5.
      const ObjectNumber n = MakeMovie(LTWH(20 / zoom, 20 / zoom, c.width / zoom, c.height / zoom), Record(Fixture("raw.mov"), c.state));
      host().SetValueInt(HV_1, c.hitMode);
      dxwin::RecordGdiCalls(true);
      // Cleared right before the draw, so calls made while the object was set up are not counted.
      dxwin::ClearGdiCalls();
      Render(320, 200);
      dxwin::RecordGdiCalls(false);
      // Put back before the checks, since the `continue` lines below would otherwise carry the
      // mode into the next case.
      host().SetValueInt(HV_1, 0);
      // Read after the draw, because drawing is what adds the bar to the bounds.
      const RECT r = WindowRect(n);
      const std::vector<std::pair<int, int>> blits = BlitPlaces();
      if (c.hitMode) {
        EXPECT_TRUE(blits.empty());
        EXPECT_TRUE(CallsNamed("StretchDIBits").empty());
        continue;
      }
      // The still is drawn once even where the object is too small for a bar or a grow box.
      EXPECT_EQ(CallsNamed("StretchDIBits").size(), 1u);
      // The bar is included in the bounds: an object of 18 pixels or more shows it.
      const bool bar = c.state == 1 && c.width >= 36 && c.height + movieplr::kBar >= 36;
      // The grow box adds nothing to the bounds, so the height must reach 36 by itself: 30 pixels
      // are too few here, while 20 are enough with a bar, as 20 + 18 = 38.
      const bool grow = c.state == -1 && c.width >= 36 && c.height >= 36;
      if (!bar && !grow) {
        EXPECT_TRUE(blits.empty());
        // The bar that was tried and did not fit must not stay in the record, or the next draw
        // would take it off the bounds a second time.
        EXPECT_EQ(DataOf(n).barHeight, 0);
        continue;
      }
      if (!bar) {
        // The grow box: bitmap 104 framed at the bottom-right square.
        EXPECT_EQ(blits, (std::vector<std::pair<int, int>>{{r.right - 17, r.bottom - 17}}));
        continue;
      }
      // Kept in document units of this view: the 18 pixels are 9 units at zoom 2 and 36 at zoom
      // 0.5.
      EXPECT_EQ(DataOf(n).barHeight, BarUnits());
      EXPECT_EQ(r.bottom - r.top, c.height + movieplr::kBar);
      const int top = r.bottom - movieplr::kBar;
      if (c.width < 120) {
        EXPECT_TRUE(blits.empty());
        // Too narrow for buttons: the slot takes the whole width of the bar.
        EXPECT_TRUE(Drew("Rectangle", {r.left, top, r.right, r.bottom}));
        continue;
      }
      // For a bar from 0 to 200 these are x 1, 18, 149, 166 and 183: play, step back, step
      // forward, volume and the grow box.
      std::vector<std::pair<int, int>> want = {{r.left + 1, top + 1},   {r.left + 18, top + 1},  {r.right - 51, top + 1},
                                               {r.right - 34, top + 1}, {r.right - 17, top + 1}};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(blits, want);
      EXPECT_TRUE(Drew("Rectangle", {r.left + 34, top, r.right - 51, r.bottom}));
      EXPECT_TRUE(Drew("FrameRect", {r.left, top, r.right, r.bottom}));
    }
  }
}

// The still: the poster for time 0, else the frame showing at the stored time, pixel for pixel.
TEST_F(MovieToolTest, ThePosterOrTheFrameAtTheStoredTime) {
  pnm::Image first, fifth;
  std::string error;
  ASSERT_TRUE(pnm::ReadFile(Fixture("frame0.ppm"), &first, &error)) << error;
  ASSERT_TRUE(pnm::ReadFile(Fixture("frame5.ppm"), &fifth, &error)) << error;
  int differ = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) differ += first.Rgb(x, y) != fifth.Rgb(x, y);
  // The two frames must differ clearly, or the comparison below would pass whichever of them was
  // drawn.
  ASSERT_GT(differ, 20);
  for (int32_t time : {0, 500}) {
    SCOPED_TRACE(time);
    Run("document\n");
    SetView(1, 0, 0);
    // Hidden bar and only 30 pixels of height: no bar and no grow box, so nothing covers the
    // pixels that are compared.
    MakeMovie(LTWH(10, 10, 40, 30), Record(Fixture("raw.mov"), -1, time));
    const dxtest::Image picture = Render(100, 80);
    // The movie has ten frames in 1000 time units, so time 500 falls in frame 5.
    const pnm::Image& want = time == 0 ? first : fifth;
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) wrong += picture.Rgb(10 + x, 10 + y) != want.Rgb(x, y);
    EXPECT_EQ(wrong, 0);
  }
  // A codec the library does not decode: a grey picture with the time written on it.
  Run("document\n");
  MakeMovie(LTWH(10, 10, 40, 30), Record(Fixture("mjpeg.mov"), -1, 500));
  const dxtest::Image grey = Render(100, 80, "other codec");
  // The picture covers x 10 to 49 and y 10 to 39. These two points lie just inside opposite
  // corners, away from the written time.
  EXPECT_EQ(grey.Rgb(11, 11), 0x808080u);
  EXPECT_EQ(grey.Rgb(48, 38), 0x808080u);
  int white = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 50; ++x) white += grey.Rgb(x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 10);  // the time
}

// A record from a document that does not hold a whole record, or whose path runs on past its
// field, shows no movie: only the bar, and nothing is read past the block.
TEST_F(MovieToolTest, AFaultyStoredRecordDrawsOnlyTheBar) {
  MovieObjectData unterminated = Record(Fixture("raw.mov"));
  // Fills all 144 bytes, so no NUL is left in the field and a string read would run on into the
  // bar height.
  std::memset(unterminated.path, 'a', sizeof unterminated.path);
  // 156 bytes give a whole record with a bad path; 100 bytes end inside the path field itself.
  for (size_t size : {sizeof(MovieObjectData), size_t{100}}) {
    SCOPED_TRACE(size);
    Run("document\n");
    const ObjectNumber n = host().CreateObject(OBJ_TOOL, LTWH(10, 10, 200, 60));
    host().Header(n)->owner = movieplr::kSignature;
    ASSERT_TRUE(host().SetObjectData(n, &unterminated, size));
    dxwin::RecordGdiCalls(true);
    dxwin::ClearGdiCalls();
    Render(320, 200);
    dxwin::RecordGdiCalls(false);
    EXPECT_TRUE(CallsNamed("StretchDIBits").empty());
    // All five bitmaps of the full bar: the missing or zeroed height does not matter, because the
    // state counts as shown and the object is 200 pixels wide.
    EXPECT_EQ(BlitPlaces().size(), 5u);
    // Drawing must not enlarge a short block; WriteData leaves one alone.
    EXPECT_EQ(host().ObjectData(n).size(), size);
    ToolEvent event{};
    Send(tool_, TM_OPEN_OBJECT, n, reinterpret_cast<intptr_t>(&event));
    // Opening the object must leave its kind as it was, as there is no movie to play.
    EXPECT_EQ(host().Header(n)->kind, OBJ_TOOL);
  }
}

TEST_F(MovieToolTest, ASetAsideObjectIsNotDrawn) {
  const ObjectNumber n = MakeMovie(LTWH(10, 10, 80, 60), Record(Fixture("raw.mov")));
  host().Header(n)->kind = OBJ_SET_ASIDE;
  EXPECT_EQ(Render(120, 100).Ink(), 0);
}

// ---- Playing in place

class MoviePlayTest : public MovieToolTest {
 protected:
  void SetUp() override {
    MovieToolTest::SetUp();
    SetView(1, 0, 0);
    movie_ = MakeMovie(LTWH(20, 20, 120, 90), Record(Fixture("raw.mov")));
    // This draw takes the object from 120 by 90 to 120 by 108 pixels. At 120 wide it just reaches
    // the full bar, whose grow box a later test presses.
    Render(200, 160);  // the bar is included in the bounds
    // Taken after the draw, so the comparisons with it include the bar.
    before_ = Bounds(movie_);
    // Remembered so that Play can tell whether the view has its own window procedure back.
    viewProc_ = GetWindowLong(View(), GWL_WNDPROC);
  }
  // Plays with the actions queued first; what the object keeps, and nothing left behind.
  MovieObjectData Play(const std::string& actions) {
    // The actions come before the open command because playing runs its own message loop, which
    // has to find them waiting.
    Run(actions + "open " + std::to_string(movie_) + "\n");
    EXPECT_EQ(host().Header(movie_)->kind, OBJ_TOOL);
    EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{movie_});
    // From here on the checks look for leftovers: an installed hook, a replaced window procedure,
    // a child window, a live controller or a live movie record.
    EXPECT_EQ(dxwin::InstalledHookCount(), 0u);
    EXPECT_EQ(GetWindowLong(View(), GWL_WNDPROC), viewProc_);
    EXPECT_EQ(GetDlgItem(View(), 0), 0);
    EXPECT_EQ(StandIn<int (*)()>("qtimcmgr", "TestLiveControllers")(), 0);
    EXPECT_EQ(StandIn<int (*)()>("qtim", "TestLiveMovieRecords")(), 0);
    return DataOf(movie_);
  }
  ObjectNumber movie_ = 0;
  LongRect before_{};
  LONG_PTR viewProc_ = 0;
};

TEST_F(MoviePlayTest, PlaysFromTheStoredTimeUntilEsc) {
  // The wait after Esc catches a loop that ignores the key: the movie would reach its end, and the
  // stored time would be 0 instead of 400 or more.
  MovieObjectData d = Play("wait 400\nkey ESC\nwait 900\n");
  EXPECT_GE(+d.movieTime, 400);
  EXPECT_LT(+d.movieTime, 700);
  EXPECT_EQ(+d.controllerState, 1);
  EXPECT_EQ(Bounds(movie_), before_);
  // Again from there: the time goes on from where it stopped.
  const int32_t stopped = d.movieTime;
  d = Play("wait 100\nkey ESC\n");
  // At least 100 past the earlier stop, so playback began at the stored time and not at the
  // poster.
  EXPECT_GE(+d.movieTime, stopped + 100);
}

TEST_F(MoviePlayTest, EveryWayOutStopsPlayback) {
  const HWND foreign = dxwin::PlaceForeignWindow(RECT{700, 500, 800, 600}, RGB(0, 200, 0));
  // The timer callback below is passed as a plain function pointer and so cannot capture; it reads
  // the window and the kind of action from these statics.
  static HWND s_foreign;
  static bool s_mouse;
  s_foreign = foreign;
  struct Case {
    const char* what;
    std::string actions;
    bool activate;
  } cases[] = {
      {"Esc", "key ESC\n", false},
      {"a click outside", "press 5 5\nrelease 5 5\n", false},
      {"a right click outside", "press 300 300 right\nrelease 300 300 right\n", false},
      {"another window activated", "wait 10\nwait 10\nwait 10\nwait 10\nwait 10\n", true},
      {"another application's window clicked", "wait 10\nwait 10\nwait 10\nwait 10\nwait 10\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieObjectData d = DataOf(movie_);
    // Each case starts from the poster. Otherwise the time left by the one before would add up and
    // break the upper limit below.
    d.movieTime = 0;
    host().SetObjectData(movie_, &d, sizeof d);
    if (c.activate) {
      // The other application comes to the front a little after playback started.
      s_mouse = std::string(c.what).find("clicked") != std::string::npos;
      // Fires at 25 ms, within the five short waits of 10 ms each.
      SetTimer(foreign, 7, 25, [](HWND w, UINT, UINT id, DWORD) {
        // Makes the timer fire just once.
        KillTimer(w, id);
        if (s_mouse) {
          SendMessage(s_foreign, WM_MOUSEACTIVATE, 0, 0);
        } else {
          SetActiveWindow(s_foreign);
        }
      });
    }
    // Had it gone on, the long wait would have played the movie to its end.
    d = Play(c.actions + "wait 2000\n");
    // Above 0 shows that the movie did start and did not run to its end, which stores 0; below 300
    // shows that it stopped long before the 2000 ms were over.
    EXPECT_GT(+d.movieTime, 0);
    EXPECT_LT(+d.movieTime, 300);
  }
}

TEST_F(MoviePlayTest, TabHidesTheBarAndTheObjectKeepsIt) {
  // Read before playing, since hiding the bar sets the stored height to 0.
  const Fixed bar = DataOf(movie_).barHeight;
  ASSERT_GT(bar, 0);
  MovieObjectData d = Play("key TAB\nkey ESC\n");
  EXPECT_EQ(+d.controllerState, -1);
  EXPECT_EQ(+d.barHeight, 0);
  LongRect shorter = before_;
  // The bottom edge moves up by the bar's height and the other edges stay, so the movie itself
  // keeps its size.
  shorter.bottom -= bar;
  EXPECT_EQ(Bounds(movie_), shorter);
  // A second round must bring back the same height and bounds, with nothing lost or gained.
  d = Play("key TAB\nkey ESC\n");
  EXPECT_EQ(+d.controllerState, 1);
  EXPECT_EQ(+d.barHeight, bar);
  EXPECT_EQ(Bounds(movie_), before_);
}

// Played to its end, the object starts from the poster next time; the volume set on the
// controller is read back. The script running out is the application's quit: the loop ends on
// it and hands it on.
TEST_F(MoviePlayTest, PlayedToItsEndTheTimeIsZeroAndTheQuitIsPassedOn) {
  MovieObjectData d = DataOf(movie_);
  // A placed movie has 256, so 100 coming back shows that the stored volume was used and not the
  // movie's own.
  d.volume = 100;
  host().SetObjectData(movie_, &d, sizeof d);
  // The movie lasts 1000 ms, so this wait goes past its end.
  d = Play("wait 1500\n");
  EXPECT_EQ(+d.movieTime, 0);
  EXPECT_EQ(+d.volume, 100);
  MSG m;
  // Looks for the quit message alone and takes it off the queue, so it does not stay there after
  // the test.
  EXPECT_TRUE(PeekMessage(&m, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The bar's grow box hides the bar when released on it; in grow-box mode a press on the
// movie's grow box shows the bar again. A press that leaves the box changes nothing.
TEST_F(MoviePlayTest, TheGrowBoxHidesAndShowsTheBar) {
  const RECT r = WindowRect(movie_);  // the bar's grow box is its bottom-right 18 pixels
  // 9 pixels in from both edges is the middle of the 18 pixel box.
  const int x = r.right - 9, y = r.bottom - 9;
  auto at = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
  // The pointer is 40 pixels away, outside the box, when the button comes up, so the bar must
  // stay.
  MovieObjectData d = Play("press " + at(x, y) + "\nmove " + at(x - 40, y - 40) + "\nrelease " + at(x - 40, y - 40) + "\nkey ESC\n");
  EXPECT_EQ(+d.controllerState, 1);
  d = Play("press " + at(x, y) + "\nrelease " + at(x, y) + "\nkey ESC\n");
  EXPECT_EQ(+d.controllerState, -1);
  // Hidden, the grow box sits at the bottom right of the movie, the bar's height higher.
  const RECT hidden = WindowRect(movie_);
  d = Play("press " + at(hidden.right - 9, hidden.bottom - 9) + "\nrelease " + at(hidden.right - 9, hidden.bottom - 9) +
           "\nkey ESC\n");
  EXPECT_EQ(+d.controllerState, 1);
  EXPECT_EQ(Bounds(movie_), before_);
}

TEST_F(MovieToolTest, NoFailureHalfPlacesOrPlaysAMovie) {
  const std::string raw = Fixture("raw.mov");
  const std::string placed = "view 2 30 20\ntool QTim\nfile \"" + raw + "\"\ndraw 40 40 140 120\n";
  dxtest::SweepOptions options;
  // The rule for a stored movie record: exactly 156 bytes, a path that ends within its field, and
  // a state of 1 or -1. An empty answer means that the record is sound.
  options.rules.toolData[movieplr::kSignature] = [](const ObjectHeader&, const std::vector<uint8_t>& data) -> std::string {
    // Comes first, because the copy below needs a full record.
    if (data.size() != sizeof(MovieObjectData)) return "a movie record of " + std::to_string(data.size()) + " bytes";
    MovieObjectData d;
    std::memcpy(&d, data.data(), sizeof d);
    if (!std::memchr(d.path, 0, sizeof d.path)) return "a path without its end";
    if (d.controllerState != 1 && d.controllerState != -1) return "controller state " + std::to_string(d.controllerState);
    return "";
  };
  // Each case has its setup and the command under test; playing is marked as not undoable, while
  // placing and undoing are not.
  SweepFailures({
      {"place", "view 2 30 20\ntool QTim\n", "file \"" + raw + "\"\ndraw 40 40 140 120\n"},
      {.name = "play", .setup = placed, .command = "wait 200\nkey TAB\nkey ESC\nopen 3\n", .undoable = false},
      {"undo", placed, "undo\n"},
  }, options);
}

// ---- The module's load

class MovieLoadTest : public dxtest::HostKit {};

// Starts a host for each system and asks whether it found the tool. LibMain answers 0 when
// LoadQuickTime fails, and the tool must then be absent.
TEST_F(MovieLoadTest, NoToolWithoutTheMovieLibraryOrOnAnOldSystem) {
  struct Case {
    const char* what;
    // The version holds the major number in its lowest byte and the minor in the next, so
    // 0x05000003 reads as Windows 3.0.
    DWORD version, flags;
    const char* missing;
  } cases[] = {
      {"Windows 3.0", 0x05000003, dxwin::kDefaultWinFlags, nullptr},
      {"a 286", dxwin::kDefaultVersion, WF_PMODE | WF_CPU286 | WF_STANDARD, nullptr},
      {"no QTIM.DLL", dxwin::kDefaultVersion, dxwin::kDefaultWinFlags, "QTIM.DLL"},
      {"no QTIMCMGR.DLL", dxwin::kDefaultVersion, dxwin::kDefaultWinFlags, "QTIMCMGR.DLL"},
      {"all there", dxwin::kDefaultVersion, dxwin::kDefaultWinFlags, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the host starts, because the tool asks for them while it is being loaded.
    dxwin::SetSystemAnswers(c.version, c.flags);
    if (c.missing) dxwin::SetLibraryMissing(c.missing, true);
    hostapp::HostOptions options;
    options.toolDir = DX_TEST_TOOL_DIR;
    options.homeDir = FreshDir("home");
    std::string error;
    auto host = hostapp::Host::Start(options, &error);
    ASSERT_TRUE(host) << error;
    const bool present = c.missing == nullptr && c.version == dxwin::kDefaultVersion && c.flags == dxwin::kDefaultWinFlags;
    EXPECT_EQ(host->FindTool(movieplr::kSignature) >= 0, present);
    host->Shutdown();
    // The missing library and the system's answers outlive the host, so both are put back for the
    // next case.
    if (c.missing) dxwin::SetLibraryMissing(c.missing, false);
    dxwin::SetSystemAnswers(dxwin::kDefaultVersion, dxwin::kDefaultWinFlags);
    // Neither library may stay loaded. This covers the case where one was found and the other was
    // not, and also the normal shutdown.
    EXPECT_EQ(GetModuleHandle("qtim"), 0);
    EXPECT_EQ(GetModuleHandle("qtimcmgr"), 0);
  }
}

TEST_F(MovieLoadTest, WhenTheMovieToolboxDoesNotStartEveryMessageIsIgnored) {
  // The test's own reference keeps the library in memory, so the failure set in it is still there
  // when the tool loads the same library.
  const HINSTANCE library = LoadLibrary("qtim.dll");
  // LoadLibrary reports an error as a value below HINSTANCE_ERROR, not as 0.
  ASSERT_GE(library, HINSTANCE_ERROR);
  // Has to come before the host starts: EnterMovies is called while the tool handles TM_INIT.
  reinterpret_cast<void (*)(int)>(GetProcAddress(library, "TestFailEnterMovies"))(1);
  StartHost();
  const int tool = host().FindTool(movieplr::kSignature);
  ASSERT_GE(tool, 0);
  MovieObjectData d = Record(Fixture("raw.mov"));
  const ObjectNumber n = host().CreateObject(OBJ_TOOL, LTWH(10, 10, 200, 60));
  host().Header(n)->owner = movieplr::kSignature;
  host().SetObjectData(n, &d, sizeof d);
  // Switched on after the object is made, so that the trace holds nothing of the test's own
  // preparation.
  hostapp::TraceServices(host(), true);
  const std::vector<uint8_t> request = RequestFor(n);
  for (int32_t msg : {TM_DRAW_OUTLINE, TM_DRAW_FILL, TM_CURSOR, TM_SETUP_OBJECT}) {
    host().SendMessage(tool, msg, reinterpret_cast<intptr_t>(request.data()));
  }
  ToolEvent event{};
  host().SendMessage(tool, TM_OPEN_OBJECT, n, reinterpret_cast<intptr_t>(&event));
  // An empty trace shows that the tool returned before its first host service, for all five
  // messages.
  EXPECT_TRUE(hostapp::TracedServices(host()).empty());
  hostapp::TraceServices(host(), false);
  // The failure is taken back before the reference is given up, so later tests find a library that
  // starts.
  reinterpret_cast<void (*)(int)>(GetProcAddress(library, "TestFailEnterMovies"))(0);
  FreeLibrary(library);
}

// ---- What a user does: placed at zoom 2, scrolled, drawn, played, drawn again.

TEST_F(MovieToolTest, PlacedPlayedAndDrawnAgainAtAZoomedScrolledView) {
  // The drag of 60 by 45 units is 120 by 90 pixels at zoom 2, well over the limit, so the object
  // keeps the dragged size.
  const std::string out = Run("view 2 30 20\ntool QTim\nfile \"" + Fixture("raw.mov") + "\"\ndraw 40 40 100 85\n");
  const ObjectNumber n = Drawn(out);
  ASSERT_GT(n, 0) << out;
  const dxtest::Image poster = Render(320, 240, "poster");
  Run("wait 500\nkey ESC\nopen " + std::to_string(n) + "\n");
  const MovieObjectData d = DataOf(n);
  EXPECT_GT(+d.movieTime, 400);
  const dxtest::Image later = Render(320, 240, "later");
  // The movie's picture in the window: (40 - 30) * 2 = 20 to (100 - 30) * 2 = 140 across.
  int changed = 0;
  // Every second pixel, a little inside the picture's edges and above the bar, so that a change in
  // the frame or the bar does not count.
  for (int y = 44; y < 120; y += 2)
    for (int x = 22; x < 138; x += 2) changed += poster.Rgb(x, y) != later.Rgb(x, y);
  EXPECT_GT(changed, 50);
  // The picture's area in the window: x 20 to 140 and, from (40 - 20) * 2 and (85 - 20) * 2, y 40
  // to 130. It must be well filled and not just outlined.
  EXPECT_GT(later.InkIn(20, 40, 140, 130), 4000);
}

// ---- The movie file reader

TEST(MovieFileTest, TheFixturesAtomsAndFrames) {
  struct Case {
    const char* file;
    bool decodes;
  } cases[] = {{"raw.mov", true}, {"mjpeg.mov", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FILE* f = std::fopen(Fixture(c.file).c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> bytes(1 << 20);
    // The buffer starts at 1 MiB and is cut to the bytes that were read, so bytes.size() is the
    // file's length below.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const auto read = [&](uint64_t at, void* to, size_t n) {
      // The offset is checked first, so the subtraction cannot wrap, and no sum is formed that
      // could overflow.
      if (at > bytes.size() || n > bytes.size() - at) return false;
      std::memcpy(to, bytes.data() + at, n);
      return true;
    };
    quicktime::MovieInfo m;
    std::string why;
    ASSERT_TRUE(quicktime::ReadMovie(read, bytes.size(), &m, &why)) << why;
    EXPECT_EQ(+m.width, 40);
    EXPECT_EQ(+m.height, 30);
    EXPECT_EQ(+m.timeScale, 1000);
    EXPECT_EQ(+m.duration, 1000);
    EXPECT_EQ(+m.preferredRate, 0x10000);
    // Ten frames over 1000 units make 100 units a frame, which the next three checks rest on.
    EXPECT_EQ(m.sizes.size(), 10u);
    EXPECT_EQ(quicktime::FrameAt(m, 0), 0);
    // 549 lies between 500 and 600, so the frame number is rounded down to 5.
    EXPECT_EQ(quicktime::FrameAt(m, 549), 5);
    // A time past the end gives the last frame, 9.
    EXPECT_EQ(quicktime::FrameAt(m, 5000), 9);
    EXPECT_EQ(quicktime::CanDecode(m), c.decodes);
    // Every prefix of the file is refused or read, never read past.
    for (size_t cut : {size_t{0}, size_t{7}, bytes.size() / 2, bytes.size() - 1}) {
      quicktime::MovieInfo partial;
      // Refuses a read that goes past the cut, even though the full bytes are still behind it. The
      // reader's answer is ignored: it may accept or refuse a shortened file.
      const auto short_read = [&](uint64_t at, void* to, size_t n) { return at <= cut && n <= cut - at && read(at, to, n); };
      (void)quicktime::ReadMovie(short_read, cut, &partial, &why);
    }
  }
}

}  // namespace

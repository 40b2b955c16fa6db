/*
 * Backs host tests with one fixture and the small tools around it: it starts a host on a throwaway
 * home, makes objects, drives tools, scripts and dialogs, and turns results into text or pixels a
 * test can compare. A test starts the host first, as nearly all fixture methods go through host_;
 * TearDown shuts it down before the kernel state is reset. Failures are reported through gtest,
 * mostly without stopping the test, so makers also hand back what they got. The drawing recorder
 * works apart from the fixture and reaches its callbacks through one global pointer.
 */
#include "hostapp/testing/kit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "dxwin/kernel_hooks.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/bitmaps.h"
#include "hostapp/drawing.h"
#include "hostapp/grab.h"
#include "hostapp/text.h"
#include "hostapp/undo.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace dxtest {
namespace {

// The name goes into file and folder names, so the slash gtest puts into parameterized names must
// go. Outside a running test the name is "x".
std::string TestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "x";
  for (char& c : test) {
    if (c == '/') c = '_';  // parameterized tests
  }
  return test;
}

// Whole units print bare and others with four decimals: 131072 gives "2" and 98304 gives "1.5000".
// Fractions finer than the fourth decimal are rounded, so two different values can print alike.
std::string UnitsText(Fixed f) {
  char buf[32];
  if (f % 65536 == 0) {
    std::snprintf(buf, sizeof buf, "%d", f / 65536);
  } else {
    std::snprintf(buf, sizeof buf, "%.4f", f / 65536.0);
  }
  return buf;
}

// The drawing slots are plain functions with no argument for a context, so they find their
// recorder here. Only one recorder receives calls at a time, the one constructed last, and the
// Record functions need it to be alive.
DrawRecorder* g_recorder = nullptr;

void RecordLine(const LongPt* from, const LongPt* to) { g_recorder->calls.push_back(LineCall(*from, *to)); }
void RecordRect(int16_t verb, const LongRect* r) { g_recorder->calls.push_back(RectCall(verb, *r)); }
void RecordOval(int16_t verb, const LongRect* r) { g_recorder->calls.push_back(OvalCall(verb, *r)); }
// Fails the test but returns, so the drawing goes on and later calls are still recorded.
void Unexpected() { ADD_FAILURE() << "a drawing slot the recorder does not expect was called"; }

}  // namespace

std::string Text(const LongRect& r) {
  return "{l " + UnitsText(r.left) + " t " + UnitsText(r.top) + " r " + UnitsText(r.right) + " b " +
         UnitsText(r.bottom) + "}";
}

std::string Text(const LongPt& p) { return "(" + UnitsText(p.h) + "," + UnitsText(p.v) + ")"; }

std::string Text(const std::vector<LongPt>& points) {
  std::string s;
  for (const LongPt& p : points) s += (s.empty() ? "" : " ") + Text(p);
  return s;
}

std::string Text(const std::vector<LongRect>& rects) {
  std::string s;
  for (const LongRect& r : rects) s += (s.empty() ? "" : " ") + Text(r);
  return s;
}

// The layout is four bytes left zero, a 32-bit count at offset 4, then eight bytes a point from
// offset 8. Two points make 24 bytes with a count of 2; no points make the 8-byte head alone.
std::vector<uint8_t> PointListBytes(const std::vector<LongPt>& points) {
  std::vector<uint8_t> bytes(8 + 8 * points.size());
  const int32_t count = static_cast<int32_t>(points.size());
  std::memcpy(bytes.data() + 4, &count, 4);
  if (!points.empty()) std::memcpy(bytes.data() + 8, points.data(), 8 * points.size());
  return bytes;
}

// Reads the layout PointListBytes writes. Data that is too short for its head or its count, or has
// a negative count, gives an empty list: a count of 3 needs 32 bytes, so 31 give nothing. Bytes
// after the last counted point are ignored.
std::vector<LongPt> PointsOf(const std::vector<uint8_t>& bytes) {
  std::vector<LongPt> out;
  if (bytes.size() < 8) return out;
  int32_t count;
  std::memcpy(&count, bytes.data() + 4, 4);
  if (count < 0 || bytes.size() < 8 + 8 * static_cast<size_t>(count)) return out;
  out.resize(static_cast<size_t>(count));
  if (count > 0) std::memcpy(out.data(), bytes.data() + 8, 8 * out.size());
  return out;
}

// With DX_UPDATE_GOLDEN=1 the file is written and nothing is compared. A missing and an empty
// golden file fail alike, and the ASSERT leaves only this function, so the calling test runs on.
void CheckGolden(const std::string& path, const std::string& bytes) {
  if (const char* update = std::getenv("DX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream want;
  want << in.rdbuf();
  ASSERT_FALSE(want.str().empty()) << "no golden file " << path;
  EXPECT_EQ(bytes, want.str()) << path << " differs; DX_UPDATE_GOLDEN=1 rewrites it";
}

namespace {

// The folders FreshDir made for the running test go when it passes: each holds a home with the
// loader's code cache, and thousands of runs would fill the disk. A failed test keeps them to be
// looked at.
class FreshDirCleaner : public ::testing::EmptyTestEventListener {
 public:
  static FreshDirCleaner& Get() {
    // The initializer runs once per process, so the listener is added once however many folders
    // are made. It must not be deleted here, since gtest deletes its listeners itself.
    static FreshDirCleaner* cleaner = [] {
      auto* c = new FreshDirCleaner;
      ::testing::UnitTest::GetInstance()->listeners().Append(c);  // gtest owns it
      return c;
    }();
    return *cleaner;
  }
  void Add(const std::string& dir) { dirs_.push_back(dir); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (info.result() && !info.result()->Failed()) {  // skipped ones too
      std::error_code ec;
      // The error code overload keeps a folder that cannot be removed from throwing out of the
      // listener.
      for (const std::string& d : dirs_) std::filesystem::remove_all(d, ec);
    }
    // The list is emptied after a failed test too; otherwise the next passing test would remove
    // the folders that were meant to stay.
    dirs_.clear();
  }

 private:
  std::vector<std::string> dirs_;
};

}  // namespace

std::string FreshDir(const std::string& name) {
  // The process id and test name keep test processes running side by side apart. Within one test
  // the same name means the same folder, so a second call with it wipes what the first one held.
  std::string dir = ::testing::TempDir() + "/dxtest_" + std::to_string(::getpid()) + "_" + TestName() + "_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  FreshDirCleaner::Get().Add(dir);
  return dir;
}

// ---- pictures ----------------------------------------------------------------------------------

uint32_t Image::Rgb(int x, int y) const {
  // Pixels are masked to 24 bits, so the value for a point outside the picture can never equal a
  // real color.
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return 0xFFFFFFFF;
  return picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)] &
         0xFFFFFF;
}

// Counts the pixels that are not white. The right and bottom edges are excluded and the area is
// clipped to the picture, so an area outside it or turned inside out counts 0.
int Image::InkIn(int x0, int y0, int x1, int y1) const {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height(), y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width(), x1); ++x) n += IsWhite(x, y) ? 0 : 1;
  }
  return n;
}

Image LoadPng(const std::string& path) {
  Image image;
  image.path = path;
  std::string error;
  EXPECT_TRUE(dxwin::ReadPng(path, &image.picture, &error)) << path << ": " << error;
  return image;
}

// ---- printing ----------------------------------------------------------------------------------

int Ghostscript(const std::string& args, const std::string& job, std::string* printed) {
  // The shell splits args into options, while job is one quoted word and must hold no single
  // quote. Error output is joined to the normal output, so messages land in printed as well.
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE " + args + " '" + job + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) printed->append(chunk, n);
  // This is the wait status, not the bare exit code: 0 means success, and an exit code of 1 shows
  // as 256 on Linux. Output is appended to printed, so text already there stays in front.
  return pclose(pipe);
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

ColorRecord RgbColor(uint16_t red, uint16_t green, uint16_t blue) {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  c.red = red, c.green = green, c.blue = blue;
  return c;
}

// Each screen component is 65535 less its ink and less black, held at 0. With c 40000, m 0 and k
// 30000, red would be -4465 and becomes 0, while green is 35535. The name is cut to the size of
// its field, and nameLength rather than a terminator marks its end.
ColorRecord InkColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k, uint16_t flags, const char* name) {
  ColorRecord rec{};
  rec.flags = flags;
  rec.cyan = c, rec.magenta = m, rec.yellow = y, rec.black = k;
  // The screen shows the inks as the host turns them into RGB.
  auto rgb = [&](uint16_t ink) { return static_cast<uint16_t>(std::max(0, 65535 - ink - k)); };
  rec.red = rgb(c), rec.green = rgb(m), rec.blue = rgb(y);
  rec.nameLength = static_cast<uint8_t>(std::min<size_t>(std::strlen(name), sizeof rec.name));
  std::memcpy(rec.name, name, rec.nameLength);
  return rec;
}

// ---- the recording drawing table ----------------------------------------------------------------

DrawCall OvalCall(int verb, const LongRect& r) { return DrawCall{DP_OVAL, verb, r, {}, {}}; }
DrawCall RectCall(int verb, const LongRect& r) { return DrawCall{DP_RECT, verb, r, {}, {}}; }
// A line has no verb; the 0 only fills the field, and the printed form leaves it out.
DrawCall LineCall(const LongPt& from, const LongPt& to) { return DrawCall{DP_LINE, 0, {}, from, to}; }

std::ostream& operator<<(std::ostream& os, const DrawCall& c) {
  if (c.slot == DP_LINE) return os << "line " << Text(c.from) << "-" << Text(c.to);
  return os << (c.slot == DP_OVAL ? "oval " : "rect ") << c.verb << " " << Text(c.rect);
}

// Every slot first gets the failing stand-by, then the three recorded ones are replaced, so
// drawing through any other slot fails the test.
DrawRecorder::DrawRecorder() : table_(kDrawProcSlots, reinterpret_cast<HostProc>(&Unexpected)) {
  table_[DP_LINE] = reinterpret_cast<HostProc>(&RecordLine);
  table_[DP_RECT] = reinterpret_cast<HostProc>(&RecordRect);
  table_[DP_OVAL] = reinterpret_cast<HostProc>(&RecordOval);
  g_recorder = this;
}

DrawRecorder::~DrawRecorder() {
  // A recorder made later may have taken the pointer over, and it must keep it when this one goes.
  if (g_recorder == this) g_recorder = nullptr;
}

void DrawRecorder::Install(hostapp::Host& host) {
  HostProc* table = Table();
  // What is set is the pointer to the table, hence its address and the size of a pointer. The
  // recorder has to outlive all drawing done through its slots.
  host.SetValue(HV_DRAW_PROCS, &table, sizeof table);
}

// ---- the fixture -------------------------------------------------------------------------------

void HostKit::StartHost(const std::string& toolDir) {
  hostapp::HostOptions options;
  options.toolDir = toolDir;
  StartHostWith(options);
}

// Call this before the start when files must lie in the home beforehand; the next start then uses
// this folder instead of making one.
const std::string& HostKit::PrepareHome() {
  home_ = FreshDir("home");
  ::setenv("DXHOST_HOME", home_.c_str(), 1);
  homePrepared_ = true;
  return home_;
}

void HostKit::StartHostWith(hostapp::HostOptions options) {
  if (!homePrepared_) PrepareHome();
  // The prepared home serves one start. Another start in the same test without a new PrepareHome
  // gets the same folder, emptied.
  homePrepared_ = false;
#if DX_HAVE_USER
  dxwin::ResetUser();
#endif
  options.homeDir = home_;
  toolDir_ = options.toolDir;
  std::string error;
  host_ = hostapp::Host::Start(options, &error);
  // The ASSERT leaves only this function, so after a failed start the caller goes on with host_
  // null.
  ASSERT_TRUE(host_) << error;
  // Each failure is kept in failures_, and fails the test unless expectFailures_ is set. The hook
  // goes in after the start, so tools that failed to load are checked separately through
  // LoadErrors.
  host_->SetFailureHook([this](int, const std::string& what) {
    failures_.push_back(what);
    if (!expectFailures_) ADD_FAILURE() << "host failure: " << what;
  });
  ASSERT_TRUE(host_->LoadErrors().empty()) << host_->LoadErrors().front();
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
}

void HostKit::TearDown() {
  // host_ is null when the start failed or never happened, and the teardown still has to finish.
  if (host_) host_->Shutdown();
  host_.reset();
  dxwin::ResetKernelState();
  // A passing test's home goes (a settings store and its journal are megabytes, and suites make
  // thousands); a failing test's stays for a look.
  if (!home_.empty() && !::testing::Test::HasFailure()) {
    std::error_code ignored;
    // FreshDirCleaner goes over the same folder when the test ends; removing a path that is
    // already gone is no error.
    std::filesystem::remove_all(home_, ignored);
  }
}

int HostKit::ToolIndex(uint32_t signature) {
  const int index = host_->FindTool(signature);
  EXPECT_GE(index, 0) << "tool not loaded";
  return index;
}

// Packs the first four characters with the first in the lowest byte, filling up with spaces: "ab"
// becomes 0x20206261. Further characters are ignored.
int HostKit::ToolIndex(const char* signature) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    // The length test keeps the read inside a short string, and the byte cast below keeps
    // characters above 127 from spreading their sign into the higher bytes.
    const char c = signature[0] && std::strlen(signature) > static_cast<size_t>(i) ? signature[i] : ' ';
    code |= static_cast<uint32_t>(static_cast<uint8_t>(c)) << (8 * i);
  }
  return ToolIndex(code);
}

void HostKit::ExpectDescriptor(int tool, uint32_t kindFlags, uint32_t flagsB, uint32_t flagsC) {
  const ToolDescriptor& d = host_->Tool(tool).descriptor;
  EXPECT_EQ(d.kindFlags, kindFlags) << "kind of " << host_->Tool(tool).name;
  EXPECT_EQ(d.flagsB, flagsB) << "second flags of " << host_->Tool(tool).name;
  EXPECT_EQ(d.flagsC, flagsC) << "third flags of " << host_->Tool(tool).name;
}

ObjectNumber HostKit::DragWith(int tool, const LongRect& r) {
  std::string error;
  // Points are written vertical first, so the drag runs from the top left corner to the bottom
  // right.
  const ObjectNumber o = host_->DragWithTool(tool, {r.top, r.left}, {r.bottom, r.right}, &error);
  EXPECT_GT(o, 0) << "the drag over " << Text(r) << " left no object: " << error;
  return o;
}

void HostKit::Grab(const LongPt& from, const LongPt& to) {
  std::string error;
  EXPECT_TRUE(hostapp::GrabSelection(*host_, from, to, &error)) << error;
}

void HostKit::QueueUser(const std::string& actions) {
#if DX_HAVE_USER
  std::string error;
  EXPECT_TRUE(dxwin::ScriptLoad(actions, &error)) << error << "\nactions:\n" << actions;
#else
  ADD_FAILURE() << "no scripted user without the window system";
#endif
}

#if DX_HAVE_USER
dxwin::DialogRecord HostKit::OpenDialog(int tool, const std::string& actions, int32_t msg) {
  // Actions left from an earlier step would otherwise answer this dialog. The new ones must be
  // queued before the message is sent, because the record of shown dialogs is read as soon as Send
  // returns.
  dxwin::ScriptClear();
  QueueUser(actions);
  Send(tool, msg);
  const dxwin::ShownRecord& shown = dxwin::Shown();
  EXPECT_TRUE(shown.scriptErrors.empty()) << shown.scriptErrors.front();
  EXPECT_FALSE(shown.dialogs.empty()) << "no dialog was shown";
  // The last dialog shown is the one returned; with none, the test has failed and the caller gets
  // an empty record.
  return shown.dialogs.empty() ? dxwin::DialogRecord{} : shown.dialogs.back();
}
#endif

namespace {

// The shape's data is the same rectangle as its bounds. When no object was made, the number is
// returned before any data is set on it.
ObjectNumber MakeShape(hostapp::Host& host, uint8_t kind, const LongRect& r) {
  const ObjectNumber n = host.CreateObject(kind, r);
  EXPECT_GT(n, 0) << "no object made";
  if (n <= 0) return n;
  LongRect data = r;
  host.SetObjectData(n, &data, sizeof data);
  return n;
}

}  // namespace

ObjectNumber HostKit::MakeRect(const LongRect& r) { return MakeShape(*host_, OBJ_RECT, r); }
ObjectNumber HostKit::MakeOval(const LongRect& r) { return MakeShape(*host_, OBJ_OVAL, r); }
ObjectNumber HostKit::MakeRoundRect(const LongRect& r) { return MakeShape(*host_, OBJ_ROUND_RECT, r); }

ObjectNumber HostKit::MakeLine(const LongPt& from, const LongPt& to) {
  // The bounds are put in order while the data keeps the direction. From h 10, v 50 to h 40, v 20
  // the bounds are top 20, left 10, bottom 50, right 40, and the first stored end is still the one
  // at v 50.
  LongRect bounds{std::min(from.v, to.v), std::min(from.h, to.h), std::max(from.v, to.v), std::max(from.h, to.h)};
  const ObjectNumber n = host_->CreateObject(OBJ_LINE, bounds);
  EXPECT_GT(n, 0) << "no object made";
  if (n <= 0) return n;
  LongPt ends[2] = {from, to};
  host_->SetObjectData(n, ends, sizeof ends);
  return n;
}

std::vector<ObjectNumber> HostKit::MakeRects(const std::vector<LongRect>& rects) {
  std::vector<ObjectNumber> made;
  // A failed rectangle still takes its place in the list, so results line up with the input by
  // index.
  for (const LongRect& r : rects) made.push_back(MakeRect(r));
  return made;
}

std::vector<LongRect> HostKit::BoundsOf(const std::vector<ObjectNumber>& objects) {
  std::vector<LongRect> out;
  for (ObjectNumber n : objects) out.push_back(host_->Bounds(n));
  return out;
}

std::vector<ObjectNumber> HostKit::Pick(const std::vector<ObjectNumber>& objects) {
  // The notice goes out while the old selection still stands; the list value is set last, to -1
  // for an empty selection and 1 otherwise.
  hostapp::NotifySelectionChange(*host_);
  host_->Select(objects);
  host_->SetValueInt(HV_SELECTION_LIST, objects.empty() ? -1 : 1);
  return objects;
}

ObjectNumber HostKit::MakePath(uint8_t kind, const std::vector<LongPt>& points) {
  const ObjectNumber n = host_->CreateObject(kind, LongRect{});
  EXPECT_GT(n, 0) << "no object made";
  if (n <= 0) return n;
  const std::vector<uint8_t> bytes = PointListBytes(points);
  EXPECT_TRUE(host_->SetObjectData(n, bytes.data(), bytes.size()));
  // The object starts with empty bounds, and the finishing call comes only once its points are
  // stored.
  host_->Call(HostFinishNewObject.kNumber, {n});
  return n;
}

ObjectNumber HostKit::MakeGroup(const std::vector<ObjectNumber>& members) {
  const ObjectNumber group = host_->CreateObject(OBJ_GROUP, LongRect{});
  EXPECT_GT(group, 0) << "no group made";
  for (ObjectNumber m : members) host_->Call(HostAddToGroup.kNumber, {group, m});
  return group;
}

ObjectNumber HostKit::MakeText(const LongRect& frame, const std::string& text) {
  const ObjectNumber n = hostapp::CreateTextObject(*host_, frame);
  EXPECT_GT(n, 0) << "no text object made";
  if (n <= 0) return n;
  EXPECT_TRUE(hostapp::EditTextObject(*host_, n));
  EXPECT_TRUE(hostapp::TypeText(*host_, text));
  // Ends the edit opened above, so the text object is not left in editing when the caller gets it.
  hostapp::EndTextEdit(*host_);
  return n;
}

// Makes a bitmap with a gray ramp from black at the left to white at the right. All rows are
// alike, so their order in the block does not matter. Depths other than 24 must divide 8, as a
// pixel is never split over two bytes.
ObjectNumber HostKit::MakeBitmap(const LongRect& dest, int32_t width, int32_t height, int bits) {
  const int64_t palette = BitmapPaletteCount(bits, 0);
  const int64_t stride = BitmapRowStride(width, bits);
  // The block starts zeroed, which the packed rows rely on: their pixels are OR-ed in.
  std::vector<uint8_t> block(static_cast<size_t>(BitmapBlockSize(width, height, bits, 0)));
  auto* head = reinterpret_cast<PaintObjectData*>(block.data());
  head->rowsOffset = static_cast<uint32_t>(BitmapRowsOffset(palette));
  head->rowStride = static_cast<uint16_t>(stride);
  head->paletteCount = static_cast<uint16_t>(palette);
  head->info.biSize = 40;
  head->info.biWidth = width;
  head->info.biHeight = height;
  head->info.biPlanes = 1;
  head->info.biBitCount = static_cast<uint16_t>(bits);
  for (int64_t i = 0; i < palette; ++i) {
    // Spreads the grays evenly: 16 entries give steps of 17, from 0 to 255. A single entry is
    // black, which also avoids dividing by zero.
    const uint8_t g = static_cast<uint8_t>(palette > 1 ? i * 255 / (palette - 1) : 0);
    uint8_t* q = block.data() + kPaintPaletteOffset + 4 * i;
    q[0] = q[1] = q[2] = g;
  }
  uint8_t* rows = block.data() + head->rowsOffset;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // A width of 5 gives 0, 63, 127, 191 and 255; a width of 1 gives black, without a division
      // by zero.
      const int level = width > 1 ? x * 255 / (width - 1) : 0;
      uint8_t* row = rows + stride * y;
      if (bits == 24) {
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(level);
      } else {
        const int value = level * static_cast<int>(palette - 1) / 255;
        const int bit = x * bits;
        // The leftmost pixel takes the highest bits. With 4 bits and a width of 5, x 3 has level
        // 191 and value 11; its bit 12 lies in byte 1 with shift 0, the low half, while x 2 takes
        // the high half.
        row[bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
      }
    }
  }
  const ObjectNumber n = hostapp::MakeBitmapObject(*host_, dest, head, static_cast<int64_t>(block.size()));
  EXPECT_GT(n, 0) << "no bitmap object made";
  return n;
}

// The object must exist, as its header is copied without a check. The request is a snapshot: later
// changes to the object do not show in it.
std::vector<uint8_t> HostKit::RequestFor(ObjectNumber object) {
  ObjectRequest r{};
  r.bounds = host_->Bounds(object);
  std::memcpy(&r.header, host_->Header(object), sizeof r.header);
  r.object = object;
  std::vector<uint8_t> bytes(sizeof r);
  std::memcpy(bytes.data(), &r, sizeof r);
  return bytes;
}

namespace {

// Writes one line for an object, with its number, lock state, header and data in hex, then goes on
// to its group members and attachments. The seen set is shared by the whole walk, so each object
// appears once and chains that lead back end.
void DescribeHeld(hostapp::Host& host, ObjectNumber n, std::set<ObjectNumber>& seen, std::string* out, int depth) {
  const ObjectHeader* h = host.Header(n);
  // The insert comes last, so an object turned away for its depth is not marked and can still be
  // written when met by a shorter way.
  if (!h || n < 3 || depth > 64 || !seen.insert(n).second) return;
  static const char kHex[] = "0123456789abcdef";
  std::string line = "#" + std::to_string(n) + (HostIsObjectLocked(n) ? " locked " : " ");
  auto hex = [&](const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      line += kHex[p[i] >> 4];
      line += kHex[p[i] & 15];
    }
  };
  // The header's bytes, kind and links are all read from this copy, so the recursion does not
  // depend on h staying valid.
  const ObjectHeader header = *h;
  hex(reinterpret_cast<const uint8_t*>(&header), sizeof header);
  line += " ";
  const std::vector<uint8_t> data = host.ObjectData(n);
  hex(data.data(), data.size());
  *out += line + "\n";
  if (header.kind == OBJ_GROUP) {
    // A group's data is a 16-bit count followed by 16-bit member numbers. The data size limits the
    // loop as well as the count: a count of 3 in 6 bytes visits two members, and a negative count,
    // huge once cast, still stops at the end of the data.
    for (size_t i = 0; data.size() >= 2 && i < static_cast<size_t>(*reinterpret_cast<const int16_t*>(data.data())) &&
                       2 + 2 * i + 2 <= data.size();
         ++i) {
      DescribeHeld(host, *reinterpret_cast<const int16_t*>(data.data() + 2 + 2 * i), seen, out, depth + 1);
    }
  }
  // attachedTo leads back to the owner, which the seen set usually holds already; following it
  // also brings in an owner met first through its attachment.
  for (ObjectNumber a : {header.attachedTo, header.attachedObject, header.attachedObject2}) {
    DescribeHeld(host, a, seen, out, depth + 1);
  }
}

}  // namespace

// Meant for comparing the drawing before and after a step. The walk follows layer and object
// order, so a changed order shows as a difference too; objects that no layer leads to are left
// out.
std::string HostKit::DrawingBytes() {
  std::string out;
  std::set<ObjectNumber> seen;
  for (int layer = 0; layer < host_->LayerCount(); ++layer) {
    out += "layer " + std::to_string(layer) + "\n";
    for (ObjectNumber n : host_->LayerObjects(layer)) DescribeHeld(*host_, n, seen, &out, 0);
  }
  return out;
}

void HostKit::ExpectSoundDocument(const std::string& when) {
  EXPECT_EQ(hostapp::DocumentFaults(*host_), "") << when;
}

void HostKit::ExpectWholeDocument(const std::string& when) {
  ExpectSoundDocument(when);
  // Adds the checks that go by rules_, the rules a module gives for its own objects. Neither check
  // stops the test, so the faults of both are shown.
  EXPECT_EQ(DocumentInvariantFaults(*host_, rules_), "") << when;
}

std::string HostKit::Run(const std::string& script) {
  std::string out, error;
  EXPECT_TRUE(host_->RunScript(script, &out, &error)) << error << "\nscript:\n" << script;
  return out;
}

// For scripts that may fail: the result goes to the caller and the test is not failed. Either
// pointer may be null when its text is not wanted.
bool HostKit::TryRun(const std::string& script, std::string* out, std::string* error) {
  std::string o, e;
  const bool ok = host_->RunScript(script, out ? out : &o, error ? error : &e);
  return ok;
}

std::string HostKit::RunFile(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  return Run(text.str());
}

void HostKit::SetView(double zoom, double scrollX, double scrollY) {
  char line[128];
  // Six significant digits are passed on, so a scroll of 12345.678 reaches the script as 12345.7.
  std::snprintf(line, sizeof line, "view %.6g %.6g %.6g\n", zoom, scrollX, scrollY);
  Run(line);
}

std::string HostKit::PictureDir() {
#ifdef DX_BINARY_DIR
  std::string dir = std::string(DX_BINARY_DIR) + "/test-pictures";
#else
  std::string dir = ::testing::TempDir() + "/test-pictures";
#endif
  // This folder is not handed to FreshDirCleaner, so pictures stay after a passing test.
  std::filesystem::create_directories(dir);
  return dir;
}

Image HostKit::Render(int width, int height, const std::string& name) {
  // Several pictures in one test need different names, or the later one replaces the earlier.
  const std::string path = PictureDir() + "/" + TestName() + (name.empty() ? "" : "-" + name) + ".png";
  std::string error;
  EXPECT_TRUE(hostapp::RenderToPng(*host_, path, width, height, &error)) << error;
  return LoadPng(path);
}

}  // namespace dxtest

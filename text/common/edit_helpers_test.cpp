// The shared edit helpers on the real host's window layer: the dot check, a control's rectangle
// in its dialog's client coordinates, and the numeric key filter on a live edit.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "dxwin/shown_count.h"
#include "edit_helpers.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

class EditHelpersTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

TEST(EditHelpers, Dots) {
  for (const char* ok : std::initializer_list<const char*>{"", "12", "12.5", ".", nullptr}) EXPECT_TRUE(dxtext::HasAtMostOneDot(ok)) << (ok ? ok : "null");
  for (const char* bad : {"1.2.5", "..", "1..2"}) EXPECT_FALSE(dxtext::HasAtMostOneDot(bad)) << bad;
}

WNDPROC g_previous = nullptr;
LRESULT CALLBACK Filtered(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  return dxtext::FilterNumericKey(g_previous, edit, msg, wParam, lParam);
}

TEST_F(EditHelpersTest, RectangleAndKeyFilter) {
  HWND frame = CreateWindow("STATIC", "", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200, 0, 0, 0, nullptr);
  ASSERT_TRUE(frame);
  HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 20, 30, 80, 16, frame, static_cast<HMENU>(7), 0, nullptr);
  ASSERT_TRUE(edit);
  RECT r{};
  GetWindowRect(edit, &r);
  dxtext::RectScreenToClient(frame, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 46);

  g_previous = reinterpret_cast<WNDPROC>(SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Filtered)));
  const uint64_t beeps = dxwin::BeepsHeard();
  for (char c : std::string("1x2.-5\b")) SendMessage(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
  char text[32] = {};
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "12.");  // 'x' and '-' dropped with a beep each, the backspace took the 5
  EXPECT_EQ(dxwin::BeepsHeard() - beeps, 2u);
  DestroyWindow(frame);
}

}  // namespace

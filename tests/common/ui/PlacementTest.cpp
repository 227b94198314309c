/*
 * Checks where windows land on the screen, how the close box and quitting treat a window, and how
 * controls are sized to their labels. Expected positions and widths are worked out from the actual
 * screen frame and font, so the tests don't depend on one resolution or typeface. Windows are made
 * on the heap and end with Lock() and Quit(), which deletes them and their views; a recorder on
 * the stack is removed before that.
 */
#include "UITestSupport.h"

#include <Button.h>
#include <CheckBox.h>
#include <KORWin.h>
#include <MenuField.h>
#include <PopUpMenu.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <UIHelpers.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PosCase {
  const char* name;
  // When false the window is centred and point is ignored.
  bool usePoint;
  BPoint point;
  // Expected place from the screen's right/bottom and the window's size.
  BPoint (*expected)(BRect screen, BRect bounds);
};

TEST(KORWin, SetPosCentresOrKeepsTheWindowInsideTheScreen) {
  widget_app();
  auto* window = new TKORWin(BRect(0, 0, 199, 99), "pos", B_TITLED_WINDOW, 0);
  BRect screen = BScreen(window).Frame();
  ASSERT_TRUE(screen.IsValid());
  // A width here is right minus left, so this window measures 199 by 99. On a screen whose right
  // edge is 1919, centring gives x = (1919 - 199) / 2 = 860, and the pull back from the edge gives
  // 1919 - 199 - 5 = 1715.
  BRect b = window->Bounds();
  const PosCase cases[] = {
      {"centred", false, BPoint(),
       [](BRect s, BRect w) { return BPoint((s.right - w.Width()) * 0.5f, (s.bottom - w.Height()) * 0.5f); }},
      {"inside", true, BPoint(30, 40), [](BRect, BRect) { return BPoint(30, 40); }},
      {"past the right and bottom edges", true, BPoint(screen.right - 50, screen.bottom - 10),
       [](BRect s, BRect w) { return BPoint(s.right - w.Width() - 5, s.bottom - w.Height() - 5); }},
      {"negative", true, BPoint(-30, -7), [](BRect, BRect) { return BPoint(0, 0); }},
  };
  for (const PosCase& c : cases) {
    BPoint expected = c.expected(screen, b);
    // The returned point and the real frame are checked separately: the first is what callers are
    // told, the second is where the window went.
    EXPECT_EQ(window->SetPos(c.usePoint, c.point), expected) << c.name;
    EXPECT_EQ(window->Frame().LeftTop(), expected) << c.name;
  }
  window->Lock();
  window->Quit();
}

TEST(KORWin, MoveWindowIntoScreenAtTheEdges) {
  widget_app();
  auto* window = new BWindow(BRect(0, 0, 199, 99), "edges", B_TITLED_WINDOW, 0);
  BRect screen = BScreen(window).Frame();
  // Sticking out right and bottom: 5 pixels inside.
  window->MoveTo(screen.right - 100, screen.bottom - 20);
  // Kept because the returned rectangle joins the new left top to the old right bottom. Its width
  // is therefore not the window's; Frame() has the true one.
  BRect before = window->Frame();
  BRect r = korval::move_window_into_screen(window);
  EXPECT_EQ(r.LeftTop(), BPoint(screen.right - 199 - 5, screen.bottom - 99 - 5));
  EXPECT_EQ(r.RightBottom(), before.RightBottom());
  EXPECT_EQ(window->Frame().LeftTop(), r.LeftTop());
  // Inside: left where it is.
  window->MoveTo(50, 60);
  EXPECT_EQ(korval::move_window_into_screen(window).LeftTop(), BPoint(50, 60));
  // Wider and higher than the screen: left 5, top 24 (the title bar stays reachable).
  window->ResizeTo(screen.Width() + 100, screen.Height() + 100);
  window->MoveTo(10, 10);
  EXPECT_EQ(korval::move_window_into_screen(window).LeftTop(), BPoint(5, 24));
  window->Lock();
  window->Quit();
}

TEST(KORWin, TheCloseBoxHidesAndAQuitWithoutMessageAgrees) {
  widget_app();
  auto* window = new TKORWin(BRect(0, 0, 99, 99), "close", B_TITLED_WINDOW, 0);
  window->Show();
  QCloseEvent close;
  // The close event only starts the process; the hiding is waited for in the loop. The window
  // survives it, so the pointer can still be used below.
  QApplication::sendEvent(window->Widget(), &close);
  ASSERT_TRUE(run_loop_until([&] { return window->IsHidden(); }, kDeadline));
  EXPECT_TRUE(window->QuitRequested());  // no current message: the application quits
  window->Appear();
  EXPECT_FALSE(window->IsHidden());
  window->Lock();
  window->Quit();
}

TEST(Helpers, WidthsFollowTheLabels) {
  widget_app();
  auto* window = new BWindow(BRect(0, 0, 399, 199), "widths", B_TITLED_WINDOW, 0);
  // The check box, string and button start 10 wide, too narrow for their labels, so the helpers
  // have to widen them.
  auto* box = new BCheckBox(BRect(10, 10, 20, 28), "box", "Note-on flash", nullptr);
  auto* text = new BStringView(BRect(10, 40, 20, 52), "text", "Channel 16");
  auto* control = new BTextControl(BRect(10, 60, 200, 80), "title", "Title", "", nullptr);
  auto* field = new BMenuField(BRect(10, 90, 260, 112), "field", "Language", new BPopUpMenu("-"));
  auto* button = new BButton(BRect(10, 120, 20, 144), "button", "A long button label", nullptr);
  for (BView* v : {static_cast<BView*>(box), static_cast<BView*>(text), static_cast<BView*>(control),
                   static_cast<BView*>(field), static_cast<BView*>(button)})
    window->AddChild(v);
  korval::adjust_cbox_width(box);
  korval::adjust_strview_width(text);
  korval::adjust_txtctrl_width(control);
  korval::adjust_mfield_width(field);
  korval::adjust_button_width(button);
  // Text widths are fractional, so they are rounded up before the fixed margin is added; rounding
  // down could cut off the last letter.
  EXPECT_EQ(box->Frame().Width(), std::ceil(box->StringWidth("Note-on flash")) + 22);
  // Only the width may change: 28 - 10 = 18 is the height it was made with.
  EXPECT_EQ(box->Frame().Height(), 18);
  EXPECT_LE(box->Widget()->sizeHint().width(), box->Widget()->width());  // the label fits
  EXPECT_EQ(text->Frame().Width(), std::ceil(text->StringWidth("Channel 16")) + 2);
  // For controls with a label beside the field, the divider is what follows the label's width.
  EXPECT_EQ(control->Divider(), std::ceil(control->StringWidth("Title")) + 2);
  EXPECT_EQ(field->Divider(), std::ceil(field->StringWidth("Language")) + 2);
  float preferred = 0;
  button->GetPreferredSize(&preferred, nullptr);
  // The button takes its own preferred width, rounded up, not text width plus a margin.
  EXPECT_EQ(button->Frame().Width(), std::ceil(preferred));
  EXPECT_GT(button->Frame().Width(), button->StringWidth("A long button label"));
  EXPECT_EQ(button->Frame().Height(), 24);
  window->Lock();
  window->Quit();
}

TEST(Helpers, ClickButtonInvokesAndReleases) {
  widget_app();
  auto* window = new BWindow(BRect(0, 0, 99, 99), "click", B_TITLED_WINDOW, 0);
  Recorder recorder;
  window->AddHandler(&recorder);
  auto* button = new BButton(BRect(0, 0, 50, 20), "b", "B", new BMessage('clik'));
  window->AddChild(button);
  button->SetTarget(&recorder);
  window->Show();
  korval::click_button(nullptr);  // nothing happens
  korval::click_button(button);
  // Checked before the loop runs: the button is already released when click_button() returns,
  // while its message still has to be delivered.
  EXPECT_EQ(button->Value(), 0);
  ASSERT_TRUE(run_loop_until([&] { return recorder.got.size() == 1; }, kDeadline));
  EXPECT_EQ(recorder.got[0].what, uint32('clik'));
  // Without a panel there is nothing to set, and the result says so.
  EXPECT_FALSE(korval::set_file_panel_priority(nullptr, 5));
  window->RemoveHandler(&recorder);
  window->Lock();
  window->Quit();
}

}  // namespace

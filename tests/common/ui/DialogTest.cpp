/*
 * Sends Qt key events to a small dialog and checks whether Enter, Control with a letter, and plain
 * letters end up as button clicks, check box toggles or typed text. The fixture gives a key to the
 * focused widget, the view collects the messages its controls send, and the test runs the loop
 * until enough have arrived. Focus decides the outcome, so the key tests set it first. The last
 * test needs no keys: it covers the window's own target, message and priority.
 */
#include "UITestSupport.h"

#include <Button.h>
#include <CheckBox.h>
#include <KORDlgView.h>
#include <KORDlgWin.h>
#include <TextControl.h>
#include <UIHelpers.h>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class DialogView : public TKORDlgView {
 public:
  DialogView() : TKORDlgView(BRect(0, 0, 299, 149), "dialog", B_FOLLOW_ALL, B_WILL_DRAW) {
    name = new BTextControl(BRect(10, 10, 200, 30), "name", "N) Name", "", new BMessage('name'));
    flash = new BCheckBox(BRect(10, 40, 150, 58), "flash", "F) Flash", new BMessage('cbox'));
    // The buttons sit one level deeper than the other controls, so targeting and shortcuts have to
    // reach into nested views too.
    auto* group = new BView(BRect(150, 80, 299, 149), "group", B_FOLLOW_NONE, 0);
    ok = new BButton(BRect(0, 0, 60, 24), "ok", "O) OK", new BMessage('ok  '));
    cancel = new BButton(BRect(70, 0, 140, 24), "cancel", "C) Cancel", new BMessage('cncl'));
    group->AddChild(ok);
    group->AddChild(cancel);
    AddChild(name);
    AddChild(flash);
    AddChild(group);
  }
  void AllAttached() override {
    // Done here and not in the constructor, since Window() is null until the view is attached.
    SetTargetToThis(this);
    Window()->SetDefaultButton(ok);
  }
  void MessageReceived(BMessage* message) override {
    // Stored as a copy, because the looper frees the message once it has been handled.
    if (message->what == 'ok  ' || message->what == 'cncl' || message->what == 'cbox')
      got.push_back(*message);
    else
      TKORDlgView::MessageReceived(message);
  }
  BTextControl* name;
  BCheckBox* flash;
  BButton* ok;
  BButton* cancel;
  std::vector<BMessage> got;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widget_app();
    window = new TKORDlgWin(BRect(100, 100, 399, 249), "dialog", B_TITLED_WINDOW, 0);
    view = new DialogView;
    window->AddMainChild(view);
    window->Show();
  }
  void TearDown() override {
    window->Lock();
    // Deletes the window together with its views, so view is invalid from here on.
    window->Quit();
  }
  // Sends a key to whichever widget Qt gives the focus, as the keyboard would.
  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QWidget* target = window->Widget()->focusWidget();
    QTest::keyClick(target != nullptr ? target : window->Widget(), k, mods);
  }
  bool wait_for(size_t count) {
    // Returns false when the deadline passes first. More messages than count also satisfy it.
    return run_loop_until([&] { return view->got.size() >= count; }, kDeadline);
  }
  TKORDlgWin* window = nullptr;
  DialogView* view = nullptr;
};

TEST_F(DialogTest, EnterClicksTheFocusedButtonNotTheDefault) {
  view->cancel->MakeFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(view->got[0].what, uint32('cncl'));
  EXPECT_EQ(view->cancel->Value(), 0);  // released again after the click
}

TEST_F(DialogTest, EnterInATextFieldClicksTheDefaultButton) {
  view->name->MakeFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(view->got[0].what, uint32('ok  '));
}

TEST_F(DialogTest, ControlLetterClicksTheButtonWhileATextFieldHasTheFocus) {
  view->name->MakeFocus();
  key(Qt::Key_O, Qt::ControlModifier);
  // Both keys go out before any waiting, so the order of the two messages is tested as well.
  key(Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(wait_for(2));
  EXPECT_EQ(view->got[0].what, uint32('ok  '));
  EXPECT_EQ(view->got[1].what, uint32('cncl'));
  EXPECT_STREQ(view->name->Text(), "");  // the field did not get the letter
}

TEST_F(DialogTest, ALetterTogglesTheCheckBoxWhichReportsItsNewValue) {
  // With the focus on a button the letter acts as a shortcut; in the text field it would be typed.
  view->ok->MakeFocus();
  key(Qt::Key_F);
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(view->got[0].what, uint32('cbox'));
  // The default of -1 tells a missing value from an unchecked box, which reports 0.
  EXPECT_EQ(view->got[0].GetInt32("be:value", -1), 1);
  EXPECT_EQ(view->flash->Value(), 1);
  EXPECT_TRUE(view->flash->IsFocus());
  key(Qt::Key_F);
  ASSERT_TRUE(wait_for(2));
  EXPECT_EQ(view->got[1].GetInt32("be:value", -1), 0);
}

TEST_F(DialogTest, PlainLettersInATextFieldAreTyped) {
  view->name->MakeFocus();
  key(Qt::Key_O);
  ASSERT_TRUE(run_loop_until([&] { return std::string(view->name->Text()) == "o"; }, kDeadline));
  // 30 ms for a wrongly triggered click to arrive before got is checked to be empty.
  run_loop_for(30000);
  EXPECT_TRUE(view->got.empty());
}

TEST(DialogWindow, MessageTargetAndPriorities) {
  widget_app();
  auto* window = new TKORDlgWin(BRect(10, 10, 109, 59), "d", B_TITLED_WINDOW, 0);
  BMessage probe('prob');
  EXPECT_EQ(window->Invoke(&probe), B_NO_INIT);  // no target
  // Kept in a unique_ptr because a refused message stays with the caller; the accepted one further
  // down is passed as a bare pointer.
  auto refused = std::make_unique<BMessage>('stor');
  EXPECT_EQ(window->SetMessage(refused.get()), B_NO_INIT);  // no dialog view yet: not taken
  EXPECT_EQ(window->Message(), nullptr);
  Recorder recorder;
  window->AddHandler(&recorder);
  window->SetTarget(&recorder);
  EXPECT_EQ(window->Invoke(), B_BAD_VALUE);  // nothing to send
  window->AddMainChild(new TKORDlgView(BRect(0, 0, 99, 49), "v", B_FOLLOW_ALL, 0));
  EXPECT_EQ(window->SetMessage(new BMessage('stor')), B_OK);
  window->Show();
  EXPECT_EQ(window->Priority(), 15);
  EXPECT_EQ(window->Invoke(), B_OK);
  EXPECT_EQ(window->Invoke(&probe), B_OK);
  ASSERT_TRUE(run_loop_until([&] { return recorder.got.size() == 2; }, kDeadline));
  EXPECT_EQ(recorder.got[0].what, uint32('stor'));
  EXPECT_EQ(recorder.got[1].what, uint32('prob'));
  window->Hide();
  EXPECT_EQ(window->Priority(), 5);
  // recorder is on the stack, so it leaves the window before Quit().
  window->RemoveHandler(&recorder);
  window->Lock();
  window->Quit();
}

}  // namespace

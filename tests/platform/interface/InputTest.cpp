/*
 * Sends synthetic Qt events to real windows and checks which hooks and messages come out at the
 * other end. PressView and DropView record what reaches a view, while TestWindow and Recorder
 * record quit requests and messages. Results may arrive later through the window's queue, so the
 * tests run the event loop until the record shows up or kDeadline passes. A Recorder lives on the
 * test's stack and therefore leaves the window before the test ends; each test finishes by locking
 * and quitting its window.
 */
#include "InterfaceTestSupport.h"

#include <Button.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One MouseDown call. The counts are -1 when there was no current message or it lacked the field.
struct Press {
  BPoint where;
  int32 buttons;
  int32 clicks;
  bool hadMessage;
};

// Records mouse and key hooks. It is 100 by 50 pixels, so the points clicked in the tests lie
// inside it.
class PressView : public BView {
 public:
  PressView() : BView(BRect(10, 10, 109, 59), "press", B_FOLLOW_NONE, B_WILL_DRAW) {}
  void MouseDown(BPoint where) override {
    // The hook receives only the position; buttons and clicks have to be read from the message
    // being dispatched.
    BMessage* m = Window()->CurrentMessage();
    presses.push_back({where, m ? m->GetInt32("buttons", -1) : -1, m ? m->GetInt32("clicks", -1) : -1,
                       m != nullptr && m->what == B_MOUSE_DOWN});
  }
  void MouseUp(BPoint) override { ups++; }
  void KeyDown(const char* bytes, int32 numBytes) override {
    // Copied by length, because the bytes are kept after the call returns.
    keys.emplace_back(bytes, size_t(numBytes));
    BView::KeyDown(bytes, numBytes);
  }
  std::vector<Press> presses;
  std::vector<std::string> keys;
  int ups = 0;
};

TEST(WindowInput, CloseBoxAsksQuitRequestedWithTheMessage) {
  widget_app();
  auto* window = new TestWindow;
  window->Show();
  QCloseEvent close;
  QApplication::sendEvent(window->Widget(), &close);
  ASSERT_TRUE(run_loop_until([&] { return window->quitRequests == 1; }, kDeadline));
  EXPECT_TRUE(window->hadCurrent);
  EXPECT_FALSE(window->IsHidden());  // it said no
  // Quit does not ask QuitRequested, which would refuse again. It needs the lock and destroys the
  // window, so the pointer is dead afterwards.
  window->Lock();
  window->Quit();
}

TEST(WindowInput, MouseDownCarriesWhereButtonsAndClicks) {
  widget_app();
  auto* window = new TestWindow;
  auto* view = new PressView;
  window->AddChild(view);
  window->Show();
  QTest::mouseClick(view->Widget(), Qt::LeftButton, {}, QPoint(7, 9));
  QTest::mouseClick(view->Widget(), Qt::LeftButton, {}, QPoint(7, 9));
  // The 1000 is a delay in milliseconds before the press, which sets it apart from the double
  // click.
  QTest::mousePress(view->Widget(), Qt::RightButton, {}, QPoint(3, 4), 1000);
  QTest::mouseRelease(view->Widget(), Qt::RightButton, {}, QPoint(3, 4));
  // Waiting for all three presses also makes the indexes used below valid.
  ASSERT_TRUE(run_loop_until([&] { return view->presses.size() == 3 && view->ups == 3; }, kDeadline));
  EXPECT_EQ(view->presses[0].where, BPoint(7, 9));
  EXPECT_EQ(view->presses[0].buttons, int32(B_PRIMARY_MOUSE_BUTTON));
  EXPECT_TRUE(view->presses[0].hadMessage);
  EXPECT_EQ(view->presses[0].clicks, 1);
  EXPECT_EQ(view->presses[1].clicks, 2);  // the second press came at once, at the same place
  EXPECT_EQ(view->presses[2].buttons, int32(B_SECONDARY_MOUSE_BUTTON));
  EXPECT_EQ(view->presses[2].where, BPoint(3, 4));
  window->Lock();
  window->Quit();
}

TEST(WindowInput, KeysGoToTheFocusViewAndShortcutsToTheirTarget) {
  widget_app();
  auto* window = new TestWindow;
  auto* view = new PressView;
  auto* text = new BTextControl(BRect(10, 70, 200, 90), "text", "Name", "", new BMessage('txtc'));
  window->AddChild(view);
  window->AddChild(text);
  Recorder recorder;
  // A handler has to belong to a looper before messages can be delivered to it, so this comes
  // before the shortcut that targets it.
  window->AddHandler(&recorder);
  window->AddShortcut('N', B_COMMAND_KEY, new BMessage('new '), &recorder);
  window->Show();

  view->MakeFocus();
  QTest::keyClick(view->Widget(), Qt::Key_Slash);
  // Qt's control modifier stands for B_COMMAND_KEY here.
  QTest::keyClick(view->Widget(), Qt::Key_N, Qt::ControlModifier);
  // Waits for both results, so that the exact comparison of keys also shows that Ctrl+N left no
  // key press behind.
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty() && !view->keys.empty(); }, kDeadline));
  EXPECT_EQ(view->keys, std::vector<std::string>{"/"});  // the shortcut is not a key press
  EXPECT_EQ(recorder.got[0].what, uint32('new '));

  // A text field gets its typing back from the window's queue, in order.
  text->MakeFocus();
  // Types into whichever widget holds the Qt focus, as a user would; that may be an editor inside
  // the control and not the control's own widget.
  QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : text->Widget(), "a&b");
  ASSERT_TRUE(run_loop_until([&] { return std::string(text->Text()) == "a&b"; }, kDeadline))
      << text->Text();
  // Tab moves the focus on, and the window knows where it went.
  auto* second = new BTextControl(BRect(10, 100, 200, 120), "second", "", "", nullptr);
  window->AddChild(second);
  text->MakeFocus();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : text->Widget(), Qt::Key_Tab);
  ASSERT_TRUE(run_loop_until([&] { return window->CurrentFocus() == second; }, kDeadline));
  window->RemoveHandler(&recorder);
  window->Lock();
  window->Quit();
}

TEST(WindowInput, EnterPressesTheDefaultButton) {
  widget_app();
  auto* window = new TestWindow;
  auto* view = new PressView;
  auto* ok = new BButton(BRect(10, 100, 90, 124), "ok", "OK", new BMessage('_ok'));
  window->AddChild(view);
  window->AddChild(ok);
  Recorder recorder;
  window->AddHandler(&recorder);
  ok->SetTarget(&recorder);
  window->SetDefaultButton(ok);
  window->Show();
  // The focus is deliberately not on the button, so Return can reach it only as the window's
  // default.
  view->MakeFocus();
  QTest::keyClick(view->Widget(), Qt::Key_Return);
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  EXPECT_EQ(recorder.got[0].what, uint32('_ok'));
  EXPECT_TRUE(recorder.got[0].HasInt64("when"));
  // Space on a focused button clicks it (press and release both reach Qt's button).
  ok->MakeFocus();
  QTest::keyClick(ok->Widget(), Qt::Key_Space);
  ASSERT_TRUE(run_loop_until([&] { return recorder.got.size() == 2; }, kDeadline));
  EXPECT_EQ(recorder.got[1].what, uint32('_ok'));
  window->RemoveHandler(&recorder);
  window->Lock();
  window->Quit();
}

// Keeps copies of dropped data, since a message is not kept past its handler, and passes
// everything else to the base class.
class DropView : public BView {
 public:
  DropView() : BView(BRect(0, 0, 99, 99), "drop", B_FOLLOW_NONE, 0) {}
  void MessageReceived(BMessage* message) override {
    if (message->what == B_SIMPLE_DATA) drops.push_back(*message);
    else BView::MessageReceived(message);
  }
  std::vector<BMessage> drops;
};

// Qt expects a drag to enter a widget before it drops, so both events are sent. The point is in
// window coordinates and the data stays with the caller.
void drop_on(QWidget* window, QMimeData* data, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(window, &drop);
}

TEST(WindowInput, DroppedFilesArriveAsRefsAndOtherDropsAreIgnored) {
  widget_app();
  auto* window = new TestWindow;
  auto* view = new DropView;
  window->AddChild(view);
  window->Show();
  QMimeData text;
  text.setText("just text");
  drop_on(window->Widget(), &text, QPoint(20, 20));
  QMimeData files;
  // One local file and one web address in the same drop: only the file may become a ref, so index
  // 1 must stay empty.
  files.setUrls({QUrl::fromLocalFile("/tmp/some dir/song.kvop"), QUrl("https://example.org/x")});
  drop_on(window->Widget(), &files, QPoint(30, 40));
  ASSERT_TRUE(run_loop_until([&] { return !view->drops.empty(); }, kDeadline));
  // Runs on for a moment, so that a surplus message would still arrive and be counted.
  run_loop_for(50000);
  ASSERT_EQ(view->drops.size(), 1u);  // the text drop made no message
  const BMessage& m = view->drops[0];
  EXPECT_TRUE(m.WasDropped());
  EXPECT_TRUE(m.IsSourceRemote());
  entry_ref ref;
  ASSERT_EQ(m.FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), "/tmp/some dir/song.kvop");
  EXPECT_FALSE(m.HasRef("refs", 1));  // a web address is no file
  window->Lock();
  window->Quit();
}

}  // namespace

#include <Alert.h>
#include <Invoker.h>

#include <QMessageBox>

namespace {

TEST(Alert, AnAsynchronousAlertSendsTheButtonPressed) {
  widget_app();
  auto* window = new TestWindow;
  Recorder recorder;
  window->AddHandler(&recorder);
  window->Show();
  auto* alert = new BAlert("Title", "Text", "A) Again", "S) Stop", nullptr);
  // Shortcuts go by button index from 0, so S belongs to button 1 and "which" must be 1.
  alert->SetShortcut(0, 'a');
  alert->SetShortcut(1, 's');
  EXPECT_EQ(alert->Go(new BInvoker(new BMessage('alrt'), &recorder)), B_OK);  // returns at once
  QMessageBox* box = nullptr;
  // The dialog is looked up among Qt's top-level widgets and taken only once visible, when it can
  // receive the key.
  ASSERT_TRUE(run_loop_until([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) box = b;
    return box != nullptr;
  }, kDeadline));
  QTest::keyClick(box, Qt::Key_S);
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  EXPECT_EQ(recorder.got[0].what, uint32('alrt'));
  EXPECT_EQ(recorder.got[0].GetInt32("which", -1), 1);
  window->RemoveHandler(&recorder);
  window->Lock();
  window->Quit();
}

}  // namespace

/*
 * Replays mouse gestures as Qt events on one view and compares the hooks called with the list
 * expected for each. A table row holds the steps and the hook names; send() turns a step into an
 * event, and HookView logs what comes out. The rows share one view, so the remembered buttons and
 * the log are reset before each.
 */
#include "UITestSupport.h"

#include <KORView.h>
#include <KORWin.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HookView : public TKORView {
 public:
  HookView() : TKORView(BRect(0, 0, 399, 299), "hooks", B_FOLLOW_ALL, B_WILL_DRAW) {}
  void MouseClickLeftDouble(BPoint) override { log.push_back("click left double"); }
  void MouseClickLeftSingle(BPoint) override { log.push_back("click left single"); }
  void MouseClickRightDouble(BPoint) override { log.push_back("click right double"); }
  void MouseClickRightSingle(BPoint) override { log.push_back("click right single"); }
  void MouseDownLeft(BPoint) override { log.push_back("down left"); }
  void MouseDownRight(BPoint) override { log.push_back("down right"); }
  // Only the left drag keeps its point, so the later right drag in the table doesn't overwrite it.
  void MouseDragLeft(BPoint p) override { log.push_back("drag left"); dragPoint = p; }
  void MouseDragRight(BPoint) override { log.push_back("drag right"); }
  std::vector<std::string> log;
  BPoint dragPoint;
};

// One step of a gesture: a press, a move with buttons held, or a release.
struct Step {
  QEvent::Type type;
  int dx;  // from the gesture's start point
  Qt::MouseButton button;
  // For a press, send() adds the pressed button, so a row lists only the others: right pressed
  // with L held arrives as left and right together.
  Qt::MouseButtons held;  // after the event
};

struct Gesture {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> hooks;
};

constexpr auto L = Qt::LeftButton;
constexpr auto R = Qt::RightButton;
constexpr auto kPress = QEvent::MouseButtonPress;
constexpr auto kMove = QEvent::MouseMove;
constexpr auto kRelease = QEvent::MouseButtonRelease;

void send(QWidget* widget, QPoint at, const Step& s) {
  // Steps move sideways only. Each offset counts from the start point, not from the step before.
  QPoint local = at + QPoint(s.dx, 0);
  QMouseEvent event(s.type, QPointF(local), QPointF(widget->mapToGlobal(local)), s.button,
                    s.type == kPress ? (s.held | s.button) : s.held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST(KORView, SortsPressesIntoPressClickAndDragHooks) {
  widget_app();
  // Three pixels of movement still make a click, four make a drag. The second press of a double
  // click calls no press hook; its click hook says double instead. With both buttons down no hook
  // is called at all.
  const Gesture gestures[] = {
      {"left click", {{kPress, 0, L, {}}, {kRelease, 0, L, {}}}, {"down left", "click left single"}},
      {"both buttons", {{kPress, 0, R, L}, {kRelease, 0, R, L}, {kRelease, 0, L, {}}}, {}},
      {"left right after right (the desktop counts 2 clicks)",
       {{kPress, 0, R, {}}, {kRelease, 0, R, {}}, {kPress, 0, L, {}}, {kRelease, 0, L, {}}},
       {"down right", "click right single", "down left", "click left single"}},
      {"3 pixels is still a click", {{kPress, 0, L, {}}, {kMove, 3, Qt::NoButton, L}, {kRelease, 3, L, {}}},
       {"down left", "click left single"}},
      {"4 pixels is a drag", {{kPress, 0, L, {}}, {kMove, 4, Qt::NoButton, L}, {kRelease, 4, L, {}}},
       {"down left", "drag left"}},
      {"double click",
       {{kPress, 0, L, {}}, {kRelease, 0, L, {}}, {kPress, 0, L, {}}, {kRelease, 0, L, {}}},
       {"down left", "click left single", "click left double"}},
      {"triple click: a press hook, no click hook",
       {{kPress, 0, L, {}}, {kRelease, 0, L, {}}, {kPress, 0, L, {}}, {kRelease, 0, L, {}},
        {kPress, 0, L, {}}, {kRelease, 0, L, {}}},
       {"down left", "click left single", "click left double", "down left"}},
      {"right drag", {{kPress, 0, R, {}}, {kMove, -5, Qt::NoButton, R}, {kRelease, -5, R, {}}},
       {"down right", "drag right"}},
  };
  auto* window = new TKORWin(BRect(50, 50, 449, 349), "hooks", B_TITLED_WINDOW, 0);
  auto* view = new HookView;
  window->AddMainChild(view);
  window->Show();
  int row = 0;
  for (const Gesture& g : gestures) {
    // Each gesture elsewhere, so the desktop does not count it into the previous one.
    QPoint at(30 + 40 * (row % 8), 40 + 60 * (row / 8));
    row++;
    // The remembered buttons are reset through a static call, not on the view, so one gesture
    // can't influence the next.
    TKORView::ResetPreviousButtons();
    view->log.clear();
    for (const Step& s : g.steps) send(view->Widget(), at, s);
    // Lets hooks that are called from the loop arrive before the log is compared.
    run_loop_for(30000);
    EXPECT_EQ(view->log, g.hooks) << g.name;
  }
  // The four-pixel drag is row 4, so it started at x = 30 + 160 = 190; the release was at 194.
  EXPECT_EQ(view->dragPoint, BPoint(30 + 40 * 4, 40));  // a drag reports the press point
  window->Lock();
  window->Quit();
}

}  // namespace

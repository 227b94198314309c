/*
 * Joins a QTabBar to a container view that holds the tabs' views. A click reaches Select through
 * currentChanged, and Select hides the old view, shows the new one and moves the bar. fSelection
 * is -1 until AddTab adds the first tab and selects it.
 */
#include "TabView.h"

#include "InterfacePrivate.h"

#include <QTabBar>

using namespace kalvo_interface;

BTab::BTab(BView* view) : fView(view) {
  if (view != nullptr && view->Name() != nullptr) fLabel = view->Name();
}

BTab::~BTab() = default;

void BTab::SetLabel(const char* label) {
  fLabel = label != nullptr ? label : "";
  if (fTabView != nullptr) fTabView->UpdateLabels();
}

bool BTab::IsSelected() const {
  return fTabView != nullptr && fTabView->TabAt(fTabView->Selection()) == this;
}

BTabView::BTabView(BRect frame, const char* name, button_width_tab, uint32 resizingMode,
                   uint32 flags)
    : BView(frame, name, resizingMode, flags, new QWidget) {
  fBar = new QTabBar(Widget());
  fBar->setDrawBase(true);
  fBar->setExpanding(false);
  float tab = TabHeight();
  fContainer = new BView(BRect(0, tab, frame.Width(), frame.Height()), "view container",
                         B_FOLLOW_ALL, B_WILL_DRAW);
  fContainer->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  AddChild(fContainer);
  // Select rejects the -1 that the bar reports when no tab is current.
  QObject::connect(fBar, &QTabBar::currentChanged, fBar, [this](int index) {
    if (index != fSelection) Select(index);
  });
  LayoutWidget();
}

BTabView::~BTabView() {
  // Target views are children of the container, so ~BView deletes them, not this loop.
  for (BTab* tab : fTabs) delete tab;
}

void BTabView::AddTab(BView* target, BTab* tab) {
  if (tab == nullptr) tab = new BTab(target);
  else if (tab->fView == nullptr) tab->fView = target;
  tab->fTabView = this;
  fTabs.push_back(tab);
  if (target != nullptr) {
    target->MoveTo(0, 0);
    fContainer->AddChild(target);
    target->Hide();
  }
  {
    // QTabBar makes its first tab current by itself; with its signals blocked, the selection is
    // left to Select(0) below.
    QSignalBlocker block(fBar);
    fBar->addTab(literal_label(tab->Label()));
  }
  // The row of tabs has its height only once it holds a tab.
  LayoutWidget();
  if (fSelection < 0) Select(0);
}

BTab* BTabView::TabAt(int32 index) const {
  if (index < 0 || index >= CountTabs()) return nullptr;
  return fTabs[size_t(index)];
}

void BTabView::Select(int32 index) {
  if (index < 0 || index >= CountTabs()) return;
  if (BTab* old = TabAt(fSelection); old != nullptr && old->View() != nullptr) old->View()->Hide();
  fSelection = index;
  if (BView* view = fTabs[size_t(index)]->View()) view->Show();
  QSignalBlocker block(fBar);
  fBar->setCurrentIndex(index);
}

float BTabView::TabHeight() const { return float(fBar->sizeHint().height()); }

void BTabView::UpdateLabels() {
  for (int32 i = 0; i < CountTabs(); i++) fBar->setTabText(i, literal_label(fTabs[size_t(i)]->Label()));
}

void BTabView::LayoutWidget() {
  if (fBar == nullptr) return;
  const float tab = TabHeight();
  fBar->setGeometry(0, 0, Widget()->width(), int(tab));
  // A container already at this height needs nothing: B_FOLLOW_ALL resizes it with the tab view.
  if (fContainer == nullptr || fContainer->Frame().top == tab) return;
  BRect frame = Bounds();
  // With a tab row of 24 in bounds (0, 0, 200, 100) the container gets (0, 24, 200, 100).
  frame.top = tab;
  fContainer->MoveTo(frame.LeftTop());
  fContainer->ResizeTo(frame.Width(), frame.Height());
}

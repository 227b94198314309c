// BTabView: a row of tabs above a container view that shows one tab's view at a time.
#pragma once

#include <View.h>

#include <string>
#include <vector>

class QTabBar;

enum button_width_tab { B_WIDTH_AS_USUAL_TAB = 0, B_WIDTH_FROM_WIDEST_TAB, B_WIDTH_FROM_LABEL_TAB };

class BTab {
 public:
  explicit BTab(BView* view = nullptr);
  virtual ~BTab();
  // Defaults to the view's name.
  virtual void SetLabel(const char* label);
  const char* Label() const { return fLabel.c_str(); }
  BView* View() const { return fView; }
  bool IsSelected() const;

 private:
  friend class BTabView;
  std::string fLabel;
  BView* fView;
  class BTabView* fTabView = nullptr;
};

class BTabView : public BView {
 public:
  BTabView(BRect frame, const char* name, button_width_tab width = B_WIDTH_AS_USUAL_TAB,
           uint32 resizingMode = B_FOLLOW_ALL, uint32 flags = B_FULL_UPDATE_ON_RESIZE |
           B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS | B_NAVIGABLE);
  ~BTabView() override;

  // The tab view owns the tab; the target view becomes a child of the container, at (0, 0).
  virtual void AddTab(BView* target, BTab* tab = nullptr);
  BTab* TabAt(int32 index) const;
  int32 CountTabs() const { return int32(fTabs.size()); }
  virtual void Select(int32 index);
  int32 Selection() const { return fSelection; }
  float TabHeight() const;
  BView* ContainerView() const { return fContainer; }
  // Relabels the Qt tabs after BTab::SetLabel.
  void UpdateLabels();

 protected:
  void LayoutWidget() override;

 private:
  QTabBar* fBar = nullptr;
  BView* fContainer = nullptr;
  std::vector<BTab*> fTabs;
  int32 fSelection = -1;
};

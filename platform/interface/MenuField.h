// BMenuField: a label and, right of the divider, a button that opens a menu. When the menu
// is label-from-marked the button shows the marked item's label, else the menu's name.
// Items without a target send to the field's window.
#pragma once

#include <Menu.h>
#include <View.h>

#include <string>

class QLabel;
class QMenu;
class QPushButton;

class BMenuField : public BView {
 public:
  // The field owns the menu.
  BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
             uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  BMenuField(BRect frame, const char* name, const char* label, BMenu* menu, bool fixedSize,
             uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  explicit BMenuField(BMessage* archive);
  ~BMenuField() override;

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // Adds "_label", "_divider", "_disabled" and the menu's deep archive as "_menu".
  status_t Archive(BMessage* archive, bool deep = true) const override;

  void SetLabel(const char* label);
  const char* Label() const { return fLabel.c_str(); }
  BMenu* Menu() const { return fMenu; }
  void SetDivider(float x);
  float Divider() const { return fDivider; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return fEnabled; }
  void MakeFocus(bool focus = true) override;
  // Opens the menu under the button, as a click does.
  void OpenMenu();
  // The text the button shows now.
  std::string MenuLabel() const;

 protected:
  void LayoutWidget() override;
  bool TakesKey(const BMessage* keyDown) const override;

 private:
  void Build();
  void UpdateButton();

  BMenu* fMenu = nullptr;
  std::string fLabel;
  float fDivider = 0;
  bool fEnabled = true;
  QLabel* fLabelWidget = nullptr;
  QPushButton* fButton = nullptr;
  QMenu* fOpenMenu = nullptr;  // while the menu is open
};

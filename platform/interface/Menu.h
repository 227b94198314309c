// BMenu: a list of items, shown by Qt when it opens (as a pop-up, from a menu field, or as
// the submenu of an item). A menu owns its items; an item owns its submenu.
// Radio mode: choosing an item marks it and unmarks the others. Label from marked: the menu
// field (or super item) shows the marked item's label.
#pragma once

#include <Archiving.h>
#include <Messenger.h>

#include <functional>
#include <string>
#include <vector>

class BHandler;
class BMenuItem;
class QMenu;
class QWidget;

enum menu_layout { B_ITEMS_IN_ROW, B_ITEMS_IN_COLUMN, B_ITEMS_IN_MATRIX };

class BMenu : public BArchivable {
 public:
  explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
  explicit BMenu(BMessage* archive);
  ~BMenu() override;
  BMenu(const BMenu&) = delete;
  BMenu& operator=(const BMenu&) = delete;

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // "_name", "_layout", "_radio", "_lfm", "_disabled" and with deep the items as "_items".
  status_t Archive(BMessage* archive, bool deep = true) const override;

  bool AddItem(BMenuItem* item);
  bool AddItem(BMenuItem* item, int32 index);
  bool AddItem(BMenu* submenu);
  bool AddItem(BMenu* submenu, int32 index);
  bool AddSeparatorItem();
  // Removing gives the item back to the caller.
  BMenuItem* RemoveItem(int32 index);
  bool RemoveItem(BMenuItem* item);
  bool RemoveItem(BMenu* submenu);
  bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

  BMenuItem* ItemAt(int32 index) const;
  BMenu* SubmenuAt(int32 index) const;
  int32 CountItems() const { return int32(fItems.size()); }
  int32 IndexOf(const BMenuItem* item) const;
  int32 IndexOf(const BMenu* submenu) const;
  BMenuItem* FindItem(const char* label) const;  // at any depth
  BMenuItem* FindItem(uint32 command) const;     // at any depth
  BMenuItem* FindMarked() const;
  int32 FindMarkedIndex() const;

  // The target of every item of this menu (not of its submenus).
  virtual status_t SetTargetForItems(BHandler* target);
  virtual status_t SetTargetForItems(BMessenger messenger);
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const;
  virtual void SetRadioMode(bool on);
  bool IsRadioMode() const { return fRadioMode; }
  virtual void SetLabelFromMarked(bool on);
  bool IsLabelFromMarked() const { return fLabelFromMarked; }
  const char* Name() const { return fName.c_str(); }
  void SetName(const char* name) { fName = name != nullptr ? name : ""; }
  menu_layout Layout() const { return fLayout; }
  BMenu* Supermenu() const;
  BMenuItem* Superitem() const { return fSuperitem; }

  // The Qt menu for this menu and its submenus; onChosen runs with the item chosen (at any
  // depth, after radio marking). The QMenu deletes itself once closed.
  QMenu* BuildQMenu(QWidget* parent, std::function<void(BMenuItem*)> onChosen);

  // Called when the user chose an item of this menu (after marking).
  virtual void ItemChosen(BMenuItem* item);
  // Invoked when a marked item changed, for menu fields that show it.
  std::function<void()> fMarkChanged;

 private:
  friend class BMenuItem;
  void MarkChanged(BMenuItem* item);

  std::string fName;
  menu_layout fLayout;
  std::vector<BMenuItem*> fItems;
  BMenuItem* fSuperitem = nullptr;
  bool fRadioMode = false;
  bool fLabelFromMarked = false;
  bool fEnabled = true;
};

// BMenuItem: one entry of a menu: a label, a message, an optional shortcut shown beside it,
// a mark and an enabled state; or the entry that opens a submenu. An entry that opens a
// submenu and carries a message is invoked when it is chosen itself.
#pragma once

#include <Archiving.h>
#include <Invoker.h>

#include <string>

class BMenu;

class BMenuItem : public BArchivable, public BInvoker {
 public:
  BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
  // The item owns the submenu.
  explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
  explicit BMenuItem(BMessage* archive);
  ~BMenuItem() override;

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // "_label", "_msg", "_shortcut", "_mods", "_marked", "_disabled", with deep "_submenu".
  status_t Archive(BMessage* archive, bool deep = true) const override;

  virtual void SetLabel(const char* label);
  const char* Label() const { return fLabel.c_str(); }
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const;  // false also while the menu holding it is disabled
  virtual void SetMarked(bool marked);
  bool IsMarked() const { return fMarked; }
  // B_COMMAND_KEY is always part of the shortcut.
  virtual void SetShortcut(char shortcut, uint32 modifiers);
  char Shortcut(uint32* modifiers = nullptr) const;
  // The key that chooses the item while its menu is open (0: none). Labels are shown
  // literally, so the trigger is not underlined.
  virtual void SetTrigger(char trigger) { fTrigger = trigger; }
  char Trigger() const { return fTrigger; }
  BMenu* Submenu() const { return fSubmenu; }
  BMenu* Menu() const { return fMenu; }

  // Sends the message with "when", "source" (this item) and "index" (its place in its menu).
  status_t Invoke(BMessage* message = nullptr) override;

  // Whether an item object still exists (menus shown by Qt hold plain pointers).
  static bool IsAlive(const BMenuItem* item);

 private:
  friend class BMenu;
  void Register();

  std::string fLabel;
  BMenu* fSubmenu = nullptr;
  BMenu* fMenu = nullptr;
  char fShortcut = 0;
  char fTrigger = 0;
  uint32 fModifiers = 0;
  bool fMarked = false;
  bool fEnabled = true;
};

class BSeparatorItem : public BMenuItem {
 public:
  BSeparatorItem();
  explicit BSeparatorItem(BMessage* archive);
  static BArchivable* Instantiate(BMessage* archive);
  status_t Archive(BMessage* archive, bool deep = true) const override;
  void SetEnabled(bool) override {}
};

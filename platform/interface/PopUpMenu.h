// BPopUpMenu: a menu that opens at a screen point.
#pragma once

#include <Menu.h>
#include <Point.h>
#include <Rect.h>

class BPopUpMenu : public BMenu {
 public:
  BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
             menu_layout layout = B_ITEMS_IN_COLUMN);
  explicit BPopUpMenu(BMessage* archive);

  static BArchivable* Instantiate(BMessage* archive);
  status_t Archive(BMessage* archive, bool deep = true) const override;

  // Opens the menu with its top-left corner at screenPoint. Synchronous: waits (in a nested
  // loop) and returns the chosen item, or nullptr. Asynchronous: returns nullptr at once.
  // deliversMessage: the chosen item is invoked (sends its message to its target).
  // openAnyway is implied: the menu stays open after a quick release.
  BMenuItem* Go(BPoint screenPoint, bool deliversMessage = false, bool openAnyway = false,
                bool async = false);
  BMenuItem* Go(BPoint screenPoint, bool deliversMessage, bool openAnyway, BRect clickToOpen,
                bool async = false);
  // Asynchronous menus built with new may delete themselves when closed.
  void SetAsyncAutoDestruct(bool on) { fAutoDestruct = on; }
  bool AsyncAutoDestruct() const { return fAutoDestruct; }

 private:
  bool fAutoDestruct = false;
};

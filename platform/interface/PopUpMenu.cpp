/*
 * Opens a menu at a screen point, either waiting for the choice or returning at once. Both ways
 * build a QMenu and learn of the chosen item through its callback. The asynchronous way can invoke
 * the item right there; the synchronous one notes it and acts after its nested event loop ends.
 */
#include "PopUpMenu.h"

#include "MenuItem.h"

#include <QEventLoop>
#include <QMenu>
#include <QPointer>

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout) {
  SetRadioMode(radioMode);
  SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::BPopUpMenu(BMessage* archive) : BMenu(archive) {}

BArchivable* BPopUpMenu::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BPopUpMenu")) return nullptr;
  return new BPopUpMenu(archive);
}

status_t BPopUpMenu::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  archive->AddString("class", "BPopUpMenu");
  return BMenu::Archive(archive, deep);
}

BMenuItem* BPopUpMenu::Go(BPoint screenPoint, bool deliversMessage, bool openAnyway, bool async) {
  return Go(screenPoint, deliversMessage, openAnyway, BRect(), async);
}

BMenuItem* BPopUpMenu::Go(BPoint screenPoint, bool deliversMessage, bool, BRect, bool async) {
  QPoint at(int(screenPoint.x), int(screenPoint.y));
  if (async) {
    bool destruct = fAutoDestruct;
    QMenu* menu = BuildQMenu(nullptr, [deliversMessage](BMenuItem* item) {
      if (deliversMessage) item->Invoke();
    });
    // Deletion waits for the end of the QMenu, since its callback uses items this menu owns.
    if (destruct) QObject::connect(menu, &QObject::destroyed, [this] { delete this; });
    menu->popup(at);
    return nullptr;
  }
  BMenuItem* chosen = nullptr;
  QEventLoop loop;
  QPointer<QMenu> menu = BuildQMenu(nullptr, [&chosen](BMenuItem* item) { chosen = item; });
  // Qt may hide the menu before it reports the choice; queueing the quit lets the callback set
  // chosen first.
  QObject::connect(menu, &QMenu::aboutToHide, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  menu->popup(at);
  loop.exec();
  // Other events ran in the loop and one may have deleted the item, so the pointer is checked
  // before use.
  if (chosen != nullptr && !BMenuItem::IsAlive(chosen)) chosen = nullptr;
  if (chosen != nullptr && deliversMessage) chosen->Invoke();
  return chosen;
}

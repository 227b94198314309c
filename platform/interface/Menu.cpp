/*
 * Keeps a menu as a tree of items and submenus, archives it, and turns it into Qt popups on
 * demand. BuildQMenu() copies the tree's state into one MenuPopup per level, so later changes to
 * the items do not reach an open popup. A chosen item goes through the root popup's Deliver() to
 * its own menu's ItemChosen(), which marks it in radio mode, and then to the caller's callback. A
 * menu deletes the items it still holds, while a removed item belongs to whoever removed it.
 */
#include "Menu.h"

#include "InterfacePrivate.h"
#include "MenuItem.h"

#include <Handler.h>
#include <Looper.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace kalvo_interface;

namespace {

// fill() stored the pointer, and the item may have been deleted since. A separator has no pointer
// and gives null.
BMenuItem* item_of(const QAction* action) {
  if (action == nullptr) return nullptr;
  auto* item = static_cast<BMenuItem*>(action->data().value<void*>());
  return BMenuItem::IsAlive(item) ? item : nullptr;
}

// One open level of a menu. Qt opens a submenu on its item instead of choosing it; an item
// that opens a submenu and carries a message is chosen when it is clicked itself.
class MenuPopup : public QMenu {
 public:
  // A null root makes this popup the root. Submenus get an empty callback, since choices are
  // delivered by the root.
  MenuPopup(QWidget* parent, MenuPopup* root, std::function<void(BMenuItem*)> onChosen)
      : QMenu(parent), fRoot(root != nullptr ? root : this), fOnChosen(std::move(onChosen)) {}

  void Choose(BMenuItem* item) {
    MenuPopup* root = fRoot;
    // Close every level first, as Qt does for ordinary items.
    for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
      auto* menu = qobject_cast<QMenu*>(w);
      if (menu == nullptr) break;
      menu->hide();
      if (menu == root) break;
    }
    // Hiding the root only schedules its deletion for the event loop, so it can still deliver the
    // item here.
    root->Deliver(item);
  }

  void Deliver(BMenuItem* item) {
    if (!BMenuItem::IsAlive(item)) return;
    if (BMenu* menu = item->Menu()) menu->ItemChosen(item);
    // ItemChosen() can run the mark callback, which may delete the item, so it is checked again.
    if (fOnChosen && BMenuItem::IsAlive(item)) fOnChosen(item);
  }

  MenuPopup* Root() const { return fRoot; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QAction* action = actionAt(event->position().toPoint());
    if (ChooseSubmenuItem(action)) return;
    QMenu::mouseReleaseEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        ChooseSubmenuItem(activeAction()))
      return;
    if (ChooseByTrigger(event->text())) return;
    QMenu::keyPressEvent(event);
  }

 private:
  // False leaves the event to Qt: a plain item is triggered, and a submenu item without a message
  // opens its submenu.
  bool ChooseSubmenuItem(QAction* action) {
    if (action == nullptr || action->menu() == nullptr) return false;
    BMenuItem* item = item_of(action);
    if (item == nullptr || item->Message() == nullptr || !item->IsEnabled()) return false;
    Choose(item);
    return true;
  }

  // An item without a trigger of its own takes the first letter or digit of its label that
  // no earlier item of the menu uses ("F) File" answers F, a recent entry "1) song" answers 1).
  static int AutoTrigger(const BMenuItem* item, const std::string& used) {
    const char* label = item->Label();
    for (const char* c = label ? label : ""; *c != '\0'; c++) {
      const int key = std::tolower(static_cast<unsigned char>(*c));
      if (std::isalnum(static_cast<unsigned char>(*c)) && used.find(char(key)) == std::string::npos)
        return key;
    }
    return 0;
  }

  bool ChooseByTrigger(const QString& text) {
    if (text.size() != 1) return false;
    int key = std::tolower(text.at(0).toLatin1());
    // Triggers set on the items are collected first, so an automatic one never takes a letter that
    // a later item has set.
    std::string used;
    for (QAction* action : actions())
      if (BMenuItem* item = item_of(action); item != nullptr && item->Trigger() != 0)
        used += char(std::tolower(static_cast<unsigned char>(item->Trigger())));
    for (QAction* action : actions()) {
      BMenuItem* item = item_of(action);
      if (item == nullptr) continue;
      int trigger = std::tolower(static_cast<unsigned char>(item->Trigger()));
      if (trigger == 0) {
        trigger = AutoTrigger(item, used);
        // Letters are given out in menu order: "File" takes f, then "Find" takes i. Disabled items
        // take theirs as well, so the letters stay the same when an item is enabled.
        if (trigger != 0) used += char(trigger);
      }
      if (trigger == 0 || !item->IsEnabled()) continue;
      if (trigger != key) continue;
      if (action->menu() != nullptr && item->Message() == nullptr) {
        setActiveAction(action);
        action->menu()->popup(mapToGlobal(actionGeometry(action).topRight()));
      } else {
        Choose(item);
      }
      return true;
    }
    return false;
  }

  MenuPopup* fRoot;
  std::function<void(BMenuItem*)> fOnChosen;
};

Qt::KeyboardModifiers qt_modifiers(uint32 modifiers) {
  Qt::KeyboardModifiers mods;
  // The reverse of modifiers_from_qt(), except that either bit alone is enough for Ctrl and
  // B_MENU_KEY is dropped.
  if (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) mods |= Qt::ControlModifier;
  if (modifiers & B_SHIFT_KEY) mods |= Qt::ShiftModifier;
  if (modifiers & B_OPTION_KEY) mods |= Qt::AltModifier;
  return mods;
}

void fill(MenuPopup* root, QMenu* qmenu, BMenu* menu) {
  for (int32 i = 0; BMenuItem* item = menu->ItemAt(i); i++) {
    if (dynamic_cast<BSeparatorItem*>(item) != nullptr) {
      qmenu->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (BMenu* sub = item->Submenu()) {
      // The submenu's popup is filled by recursion with the same root, so choices at any depth end
      // there.
      auto* subPopup = new MenuPopup(qmenu, root, nullptr);
      fill(root, subPopup, sub);
      action = qmenu->addMenu(subPopup);
    } else {
      action = qmenu->addAction(QString());
      QObject::connect(action, &QAction::triggered, root, [root, item] {
        if (BMenuItem::IsAlive(item)) root->Deliver(item);
      });
    }
    action->setText(literal_label(item->Label()));
    action->setData(QVariant::fromValue<void*>(item));
    action->setEnabled(item->IsEnabled());
    // Qt shows a check only on a checkable action, so a marked item must be checkable; in radio
    // mode the whole menu is.
    bool checkable = item->IsMarked() || menu->IsRadioMode();
    action->setCheckable(checkable);
    action->setChecked(item->IsMarked());
    uint32 mods = 0;
    char key = item->Shortcut(&mods);
    if (key != 0) {
      // Qt's key codes for letters are the capitals: 's' becomes 0x53, Qt::Key_S.
      int qtKey = std::toupper(static_cast<unsigned char>(key));
      action->setShortcut(QKeySequence(QKeyCombination(qt_modifiers(mods), Qt::Key(qtKey))));
      // Shown in the menu only: window shortcuts are the window's (BWindow::AddShortcut).
      action->setShortcutContext(Qt::WidgetShortcut);
      action->setShortcutVisibleInContextMenu(true);
    }
  }
}

}  // namespace

BMenu::BMenu(const char* name, menu_layout layout) : fName(name != nullptr ? name : ""), fLayout(layout) {}

// Missing fields take their defaults, and a layout out of range leaves a column. The radio flag is
// read before the items are added, so AddItem() can clear earlier marks: of two marked items the
// later one keeps its mark.
BMenu::BMenu(BMessage* archive) : fLayout(B_ITEMS_IN_COLUMN) {
  if (archive == nullptr) return;
  fName = archive->GetString("_name", "");
  int32 layout = archive->GetInt32("_layout", B_ITEMS_IN_COLUMN);
  if (layout >= B_ITEMS_IN_ROW && layout <= B_ITEMS_IN_MATRIX) fLayout = menu_layout(layout);
  fRadioMode = archive->GetBool("_radio", false);
  fLabelFromMarked = archive->GetBool("_lfm", false);
  fEnabled = !archive->GetBool("_disabled", false);
  BMessage itemArchive;
  for (int32 i = 0; archive->FindMessage("_items", i, &itemArchive) == B_OK; i++) {
    BArchivable* object = instantiate_object(&itemArchive);
    if (auto* item = dynamic_cast<BMenuItem*>(object)) AddItem(item);
    else delete object;
  }
}

// The list is emptied and each item's fMenu cleared before its delete, so an item's destructor
// cannot reach back into this menu. The superitem, if it lives on, is left without a dangling
// submenu pointer.
BMenu::~BMenu() {
  if (fSuperitem != nullptr && fSuperitem->fSubmenu == this) fSuperitem->fSubmenu = nullptr;
  std::vector<BMenuItem*> items;
  items.swap(fItems);
  for (BMenuItem* item : items) {
    item->fMenu = nullptr;
    delete item;
  }
}

BArchivable* BMenu::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BMenu")) return nullptr;
  return new BMenu(archive);
}

// An absent field passes, as the constructor has a default for it; one of another type gives
// B_BAD_TYPE. The items are then validated in turn up to the first failure.
status_t BMenu::ValidateArchive(const BMessage* archive) {
  struct Want {
    const char* name;
    type_code type;
  };
  static const Want wants[] = {{"_name", B_STRING_TYPE}, {"_layout", B_INT32_TYPE},
                               {"_radio", B_BOOL_TYPE},  {"_lfm", B_BOOL_TYPE},
                               {"_disabled", B_BOOL_TYPE}, {"_items", B_MESSAGE_TYPE}};
  for (const Want& w : wants) {
    type_code type = 0;
    int32 count = 0;
    if (archive->GetInfo(w.name, &type, &count) == B_OK && type != w.type) return B_BAD_TYPE;
  }
  BMessage item;
  for (int32 i = 0; archive->FindMessage("_items", i, &item) == B_OK; i++) {
    status_t status = validate_archive(&item);
    if (status != B_OK) return status;
  }
  return B_OK;
}

// Without deep only the menu's own fields are stored. A failure leaves what was already added in
// the archive.
status_t BMenu::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  archive->AddString("class", "BMenu");
  status_t status = archive->AddString("_name", fName);
  if (status == B_OK) status = archive->AddInt32("_layout", fLayout);
  if (status == B_OK) status = archive->AddBool("_radio", fRadioMode);
  if (status == B_OK) status = archive->AddBool("_lfm", fLabelFromMarked);
  if (status == B_OK && !fEnabled) status = archive->AddBool("_disabled", true);
  if (status != B_OK || !deep) return status;
  for (const BMenuItem* item : fItems) {
    BMessage itemArchive;
    status = item->Archive(&itemArchive, true);
    if (status == B_OK) status = archive->AddMessage("_items", &itemArchive);
    if (status != B_OK) return status;
  }
  return B_OK;
}

bool BMenu::AddItem(BMenuItem* item) { return AddItem(item, CountItems()); }

// An item can be in one menu at a time, and an index equal to the count appends. On false the item
// still belongs to the caller. A marked item goes through MarkChanged(), so in a radio menu it
// takes over the mark.
bool BMenu::AddItem(BMenuItem* item, int32 index) {
  if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems()) return false;
  fItems.insert(fItems.begin() + index, item);
  item->fMenu = this;
  if (item->IsMarked()) MarkChanged(item);
  return true;
}

bool BMenu::AddItem(BMenu* submenu) { return AddItem(submenu, CountItems()); }

bool BMenu::AddItem(BMenu* submenu, int32 index) {
  if (submenu == nullptr || submenu->fSuperitem != nullptr) return false;
  auto* item = new BMenuItem(submenu);
  if (!AddItem(item, index)) {
    // Both links are cut before the delete, so the submenu is left as it came and the caller still
    // owns it.
    item->fSubmenu = nullptr;
    submenu->fSuperitem = nullptr;
    delete item;
    return false;
  }
  return true;
}

bool BMenu::AddSeparatorItem() { return AddItem(new BSeparatorItem); }

BMenuItem* BMenu::RemoveItem(int32 index) {
  if (index < 0 || index >= CountItems()) return nullptr;
  BMenuItem* item = fItems[size_t(index)];
  fItems.erase(fItems.begin() + index);
  item->fMenu = nullptr;
  // A menu field must not go on showing an item that is gone.
  if (item->fMarked && fMarkChanged) fMarkChanged();
  return item;
}

bool BMenu::RemoveItem(BMenuItem* item) { return RemoveItem(IndexOf(item)) != nullptr; }

bool BMenu::RemoveItem(BMenu* submenu) {
  int32 index = IndexOf(submenu);
  if (index < 0) return false;
  BMenuItem* item = RemoveItem(index);
  // Only the wrapping item is deleted; the submenu goes back to the caller with both links cut.
  item->fSubmenu = nullptr;
  submenu->fSuperitem = nullptr;
  delete item;
  return true;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems) {
  if (index < 0 || count < 0 || index + count > CountItems()) return false;
  // The range was checked as a whole, so a wrong one removes nothing. The items close up after
  // each removal, so index stays the same: index 1 with count 2 takes the second and third item.
  for (int32 i = 0; i < count; i++) {
    BMenuItem* item = RemoveItem(index);
    if (deleteItems) delete item;
  }
  return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const {
  if (index < 0 || index >= CountItems()) return nullptr;
  return fItems[size_t(index)];
}

BMenu* BMenu::SubmenuAt(int32 index) const {
  BMenuItem* item = ItemAt(index);
  return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const {
  auto at = std::find(fItems.begin(), fItems.end(), item);
  return at == fItems.end() ? -1 : int32(at - fItems.begin());
}

int32 BMenu::IndexOf(const BMenu* submenu) const {
  for (size_t i = 0; i < fItems.size(); i++)
    if (submenu != nullptr && fItems[i]->Submenu() == submenu) return int32(i);
  return -1;
}

// Searches depth first: an item is tested, then its submenu, before the next item, and the first
// match in that order wins.
BMenuItem* BMenu::FindItem(const char* label) const {
  if (label == nullptr) return nullptr;
  for (BMenuItem* item : fItems) {
    if (std::strcmp(item->Label(), label) == 0) return item;
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = item->Submenu()->FindItem(label)) return found;
  }
  return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const {
  for (BMenuItem* item : fItems) {
    if (item->Message() != nullptr && item->Message()->what == command) return item;
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = item->Submenu()->FindItem(command)) return found;
  }
  return nullptr;
}

BMenuItem* BMenu::FindMarked() const {
  for (BMenuItem* item : fItems)
    if (item->IsMarked()) return item;
  return nullptr;
}

int32 BMenu::FindMarkedIndex() const { return IndexOf(FindMarked()); }

// A failing item does not stop the others; the last failure is returned. Items inside submenus are
// not visited here.
status_t BMenu::SetTargetForItems(BHandler* target) {
  status_t result = B_OK;
  for (BMenuItem* item : fItems) {
    status_t status = item->SetTarget(target);
    if (status != B_OK) result = status;
  }
  return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger) {
  status_t result = B_OK;
  for (BMenuItem* item : fItems) {
    status_t status = item->SetTarget(messenger);
    if (status != B_OK) result = status;
  }
  return result;
}

void BMenu::SetEnabled(bool enabled) { fEnabled = enabled; }

// A menu counts as enabled only if each menu above it does too; the state of the items between
// them is not asked.
bool BMenu::IsEnabled() const {
  if (!fEnabled) return false;
  BMenu* super = Supermenu();
  return super == nullptr || super->IsEnabled();
}

void BMenu::SetRadioMode(bool on) {
  fRadioMode = on;
  if (fMarkChanged) fMarkChanged();
}

void BMenu::SetLabelFromMarked(bool on) {
  fLabelFromMarked = on;
  // The label needs a single marked item, so radio mode comes on too. Switching the label off
  // leaves radio mode on.
  if (on) fRadioMode = true;
  // A menu field shows the marked item from now on.
  if (fMarkChanged) fMarkChanged();
}

BMenu* BMenu::Supermenu() const { return fSuperitem != nullptr ? fSuperitem->Menu() : nullptr; }

void BMenu::ItemChosen(BMenuItem* item) {
  if (fRadioMode && item != nullptr) item->SetMarked(true);
}

void BMenu::MarkChanged(BMenuItem* item) {
  if (item->IsMarked() && fRadioMode) {
    // fMarked is cleared directly, not through SetMarked(), so the others send no notice of their
    // own and the callback below runs once.
    for (BMenuItem* other : fItems)
      if (other != item && other->fMarked) other->fMarked = false;
  }
  if (fLabelFromMarked && fSuperitem != nullptr && item->IsMarked())
    fSuperitem->SetLabel(item->Label());
  if (fMarkChanged) fMarkChanged();
}

// The root popup is deleted after it hides, so a new one has to be built for each showing.
QMenu* BMenu::BuildQMenu(QWidget* parent, std::function<void(BMenuItem*)> onChosen) {
  auto* root = new MenuPopup(parent, nullptr, std::move(onChosen));
  root->setAttribute(Qt::WA_DeleteOnClose);
  root->setObjectName(QString::fromStdString(fName));
  fill(root, root, this);
  QObject::connect(root, &QMenu::aboutToHide, root, [root] { root->deleteLater(); });
  return root;
}

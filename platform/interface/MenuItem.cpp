/*
 * Holds the state of a menu entry, stores and restores it, and sends its message when it is
 * invoked. Construction ends in Register, which enters the item's address in a set of live items;
 * the destructor takes it out, and IsAlive answers from that set. An item in a menu points back at
 * it, so the destructor leaves the menu before it deletes the owned submenu. Mark changes are
 * passed on to the menu.
 */
#include "MenuItem.h"

#include "Menu.h"

#include <InterfaceDefs.h>
#include <Message.h>

#include <unordered_set>

namespace {
// The addresses are only compared, so asking about a deleted item never touches its memory.
std::unordered_set<const BMenuItem*>& live_items() {
  static std::unordered_set<const BMenuItem*> items;
  return items;
}
}  // namespace

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : fLabel(label != nullptr ? label : "") {
  SetMessage(message);
  SetShortcut(shortcut, modifiers);
  Register();
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message) : fSubmenu(submenu) {
  SetMessage(message);
  if (submenu != nullptr) {
    fLabel = submenu->Name();
    submenu->fSuperitem = this;
  }
  Register();
}

BMenuItem::BMenuItem(BMessage* archive) {
  if (archive != nullptr) {
    fLabel = archive->GetString("_label", "");
    BMessage stored;
    // The invoker takes over the message it is given, so it gets a heap copy and not the local
    // one.
    if (archive->FindMessage("_msg", &stored) == B_OK) SetMessage(new BMessage(stored));
    fShortcut = char(archive->GetInt32("_shortcut", 0));
    fModifiers = archive->GetUInt32("_mods", 0);
    fMarked = archive->GetBool("_marked", false);
    fEnabled = !archive->GetBool("_disabled", false);
    BMessage sub;
    if (archive->FindMessage("_submenu", &sub) == B_OK) {
      BArchivable* object = instantiate_object(&sub);
      fSubmenu = dynamic_cast<BMenu*>(object);
      if (fSubmenu == nullptr) delete object;
      else fSubmenu->fSuperitem = this;
    }
  }
  Register();
}

void BMenuItem::Register() {
  SetInvokeSource(this);
  live_items().insert(this);
}

BMenuItem::~BMenuItem() {
  // Taken out first, so IsAlive is already false for whatever runs during the rest of the
  // teardown.
  live_items().erase(this);
  if (fMenu != nullptr) fMenu->RemoveItem(this);
  delete fSubmenu;
}

bool BMenuItem::IsAlive(const BMenuItem* item) { return live_items().count(item) != 0; }

BArchivable* BMenuItem::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BMenuItem")) return nullptr;
  return new BMenuItem(archive);
}

status_t BMenuItem::ValidateArchive(const BMessage* archive) {
  struct Want {
    const char* name;
    type_code type;
  };
  static const Want wants[] = {{"_label", B_STRING_TYPE}, {"_msg", B_MESSAGE_TYPE},
                               {"_shortcut", B_INT32_TYPE}, {"_mods", B_UINT32_TYPE},
                               {"_marked", B_BOOL_TYPE},  {"_disabled", B_BOOL_TYPE},
                               {"_submenu", B_MESSAGE_TYPE}};
  for (const Want& w : wants) {
    type_code type = 0;
    int32 count = 0;
    // Absent fields pass; only a present one of another type fails.
    if (archive->GetInfo(w.name, &type, &count) == B_OK && type != w.type) return B_BAD_TYPE;
  }
  BMessage sub;
  if (archive->FindMessage("_submenu", &sub) == B_OK) return validate_archive(&sub);
  return B_OK;
}

status_t BMenuItem::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  archive->AddString("class", "BMenuItem");
  status_t status = archive->AddString("_label", fLabel);
  if (status == B_OK && Message() != nullptr) status = archive->AddMessage("_msg", Message());
  if (status == B_OK && fShortcut != 0) status = archive->AddInt32("_shortcut", fShortcut);
  if (status == B_OK && fShortcut != 0) status = archive->AddUInt32("_mods", fModifiers);
  if (status == B_OK && fMarked) status = archive->AddBool("_marked", true);
  if (status == B_OK && !fEnabled) status = archive->AddBool("_disabled", true);
  if (status == B_OK && deep && fSubmenu != nullptr) {
    BMessage sub;
    status = fSubmenu->Archive(&sub, true);
    if (status == B_OK) status = archive->AddMessage("_submenu", &sub);
  }
  return status;
}

void BMenuItem::SetLabel(const char* label) { fLabel = label != nullptr ? label : ""; }

void BMenuItem::SetEnabled(bool enabled) { fEnabled = enabled; }

// An item also counts as disabled while its submenu is. Its own flag is untouched by the state of
// either menu, so the item comes back when they are enabled again.
bool BMenuItem::IsEnabled() const {
  if (!fEnabled) return false;
  if (fSubmenu != nullptr && !fSubmenu->IsEnabled()) return false;
  return fMenu == nullptr || fMenu->IsEnabled();
}

void BMenuItem::SetMarked(bool marked) {
  // Marking a marked item again still refreshes what shows it (a menu field's label).
  if (marked == fMarked && !marked) return;
  // Set before the menu is told, so that whoever looks up the mark from the callback finds the new
  // state.
  fMarked = marked;
  if (fMenu != nullptr) fMenu->MarkChanged(this);
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers) {
  fShortcut = shortcut;
  // For 'S' with B_SHIFT_KEY this stores shift and command; for shortcut 0 it stores 0 whatever
  // modifiers were passed.
  fModifiers = shortcut != 0 ? (modifiers | B_COMMAND_KEY) : 0;
}

char BMenuItem::Shortcut(uint32* modifiers) const {
  if (modifiers != nullptr) *modifiers = fModifiers;
  return fShortcut;
}

status_t BMenuItem::Invoke(BMessage* message) {
  if (message == nullptr && Message() == nullptr) return B_BAD_VALUE;
  // A message passed in wins over the item's own. The copy keeps the stored message free of the
  // index, which would otherwise pile up with each call. The third item of a menu sends 2, an item
  // in no menu -1.
  BMessage copy(message != nullptr ? *message : *Message());
  copy.AddInt32("index", fMenu != nullptr ? fMenu->IndexOf(this) : -1);
  return BInvoker::Invoke(&copy);
}

// SetEnabled does nothing in this class, so the base version is named to switch the item off.
BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr) { BMenuItem::SetEnabled(false); }

BSeparatorItem::BSeparatorItem(BMessage* archive) : BMenuItem(archive) {
  BMenuItem::SetEnabled(false);
}

BArchivable* BSeparatorItem::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BSeparatorItem")) return nullptr;
  return new BSeparatorItem(archive);
}

status_t BSeparatorItem::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  // Goes in before the base class adds its own name, so the separator's class is the first one
  // listed.
  archive->AddString("class", "BSeparatorItem");
  return BMenuItem::Archive(archive, deep);
}

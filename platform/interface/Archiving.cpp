/*
 * Maps class names to the functions that check an archive and build an object from it.
 * instantiate_object() first runs validate_archive(), which picks the entry by the archive's first
 * "class" value and calls its validator; only after that passes does it call the entry's make
 * function. The registry is shared by the whole process, while the nesting count belongs to one
 * thread.
 */
#include "Archiving.h"

#include "Bitmap.h"
#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "Control.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "StringView.h"
#include "TextControl.h"
#include "View.h"

#include <map>
#include <string>

namespace {

struct ClassEntry {
  // Required; register_instantiation() turns away a null one.
  instantiation_func make;
  // May be null, in which case validate_archive() accepts the archive on its class name alone.
  validation_func validate;
};

// Built in here, not by static registrars, so that linking the library is enough.
std::map<std::string, ClassEntry>& registry() {
  // Filled on the first call, so a registration made during static initialisation already finds
  // the built-in names, and can replace them. BPopUpMenu and BSeparatorItem are checked by the
  // validators of BMenu and BMenuItem.
  static std::map<std::string, ClassEntry> classes = {
      {"BView", {BView::Instantiate, BView::ValidateArchive}},
      {"BControl", {BControl::Instantiate, BControl::ValidateArchive}},
      {"BButton", {BButton::Instantiate, BButton::ValidateArchive}},
      {"BCheckBox", {BCheckBox::Instantiate, BCheckBox::ValidateArchive}},
      {"BRadioButton", {BRadioButton::Instantiate, BRadioButton::ValidateArchive}},
      {"BTextControl", {BTextControl::Instantiate, BTextControl::ValidateArchive}},
      {"BStringView", {BStringView::Instantiate, BStringView::ValidateArchive}},
      {"BBox", {BBox::Instantiate, BBox::ValidateArchive}},
      {"BMenuField", {BMenuField::Instantiate, BMenuField::ValidateArchive}},
      {"BMenu", {BMenu::Instantiate, BMenu::ValidateArchive}},
      {"BPopUpMenu", {BPopUpMenu::Instantiate, BMenu::ValidateArchive}},
      {"BMenuItem", {BMenuItem::Instantiate, BMenuItem::ValidateArchive}},
      {"BSeparatorItem", {BSeparatorItem::Instantiate, BMenuItem::ValidateArchive}},
  };
  return classes;
}

// Archives nest (views in views, menus in items); deeper than this is not one of ours.
constexpr int kMaxDepth = 32;
// Validators now running on this thread. With 0 at the outermost archive, 32 levels pass and the
// 33rd gets B_BAD_DATA.
thread_local int gDepth = 0;

}  // namespace

BArchivable::BArchivable(BMessage*) {}
BArchivable::~BArchivable() = default;

// Stores nothing itself; derived classes add the fields.
status_t BArchivable::Archive(BMessage* archive, bool) const {
  return archive != nullptr ? B_OK : B_BAD_VALUE;
}

void register_instantiation(const char* className, instantiation_func make, validation_func validate) {
  if (className == nullptr || make == nullptr) return;
  registry()[className] = {make, validate};
}

status_t validate_archive(const BMessage* archive) {
  if (archive == nullptr) return B_BAD_VALUE;
  type_code type = 0;
  int32 count = 0;
  if (archive->GetInfo("class", &type, &count) != B_OK) return B_BAD_VALUE;
  if (type != B_STRING_TYPE) return B_BAD_TYPE;
  const char* name = nullptr;
  if (archive->FindString("class", &name) != B_OK) return B_BAD_VALUE;
  // Only the first name is looked up, so an unknown derived class fails even if its base is
  // registered.
  auto at = registry().find(name);
  if (at == registry().end()) return B_NAME_NOT_FOUND;
  if (at->second.validate == nullptr) return B_OK;
  if (gDepth >= kMaxDepth) return B_BAD_DATA;
  gDepth++;
  status_t status = at->second.validate(archive);
  gDepth--;
  return status;
}

BArchivable* instantiate_object(BMessage* archive, status_t* error) {
  status_t status = validate_archive(archive);
  BArchivable* object = nullptr;
  if (status == B_OK) {
    const char* name = nullptr;
    archive->FindString("class", &name);
    // The validation above found this name, so operator[] does not insert an empty entry here.
    object = registry()[name].make(archive);
    if (object == nullptr) status = B_BAD_VALUE;
  }
  if (error != nullptr) *error = status;
  return object;
}

bool validate_instantiation(const BMessage* archive, const char* className) {
  if (archive == nullptr || className == nullptr) return false;
  const char* name = nullptr;
  // Looks at every level, so BControl's check also accepts a BButton archive that lists both
  // names. FindString fails past the last value and ends the loop.
  for (int32 i = 0; archive->FindString("class", i, &name) == B_OK; i++)
    if (std::string(name) == className) return true;
  return false;
}

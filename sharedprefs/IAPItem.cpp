/*
 * Holds the shared preference items: each value lives in its item and in a file of its own, and
 * travels between programs in messages. An item's constructor loads the file and falls back to the
 * built-in default; GetValue packs the value with the fields that name its source, and SetValue
 * unpacks such a message and decides whether to write the file. MakeConfigurationView builds the
 * row whose control sends the change message that starts this round. The base class does the file
 * work and the source check, and calls the virtual getters for defaults. The signature has to be
 * set before anything is saved or compared with a message's source.
 */
#include "IAPItem.h"

#include <SystemHelpers.h>

#include <AtomicFile.h>
#include <CheckBox.h>
#include <Entry.h>
#include <File.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <View.h>

#include <unistd.h>

namespace {

// Names come from the items' code, but one that could leave the shared folder is refused.
bool item_entry(const std::string& name, BEntry* entry) {
  // The name becomes part of a path, so "../x" is refused for its slash; "FlatToolBar" passes and
  // gives "FlatToolBar.arc".
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return false;
  std::string file = name + IAP_FILE_EXT;
  return korval::get_entry(file.c_str(), entry, korval::BASE_DIR_USER_SETTINGS,
                           IAP_SHARED_FOLDER);
}

// Rows of the common preferences window have this size; the window lays them out.
const BRect kControlFrame(0, 0, 250, 25);

// The plain view that carries an item's one control, named after the item.
BView* wrap_control(BView* control) {
  // The row takes over the control's name, because TIAPView finds rows by the name of its direct
  // children and accepts an archive only if that name is the item's.
  auto* row = new BView(control->Bounds(), control->Name(), B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW);
  row->AddChild(control);
  return row;
}

}  // namespace

TIAPItem::TIAPItem(const std::string& name) : fName(name) {}

// An item overrides the accessors that fit its type and inherits these for the rest, so GetBool on
// the accelerator format answers B_ERROR.
status_t TIAPItem::MakeConfigurationView(BView**, bool) { return B_ERROR; }
status_t TIAPItem::GetValue(BMessage*, bool) const { return B_ERROR; }
status_t TIAPItem::SetValue(const BMessage&) { return B_ERROR; }
status_t TIAPItem::GetBool(bool*, bool) const { return B_ERROR; }
status_t TIAPItem::SetBool(bool) { return B_ERROR; }
status_t TIAPItem::GetString(std::string*, bool) const { return B_ERROR; }
status_t TIAPItem::SetString(const std::string&) { return B_ERROR; }

// Keeps the pointer, not a copy, so the string must outlive the item. While it is null, files are
// written with an empty signature and no message counts as the item's own.
status_t TIAPItem::SetAppSignatureRef(const char* signature) {
  fAppSignature = signature;
  return B_OK;
}

status_t TIAPItem::SetLLTRef(TLLT* llt) {
  fLLT = llt;
  return B_OK;
}

// Adds fields without replacing any, so it expects a message that does not have them yet; a second
// call would append second values.
void TIAPItem::AddDefaultInfo(BMessage* message) const {
  if (message == nullptr) return;
  message->AddString(IAP_SRC_APP, fAppSignature != nullptr ? fAppSignature : "");
  message->AddString(IAP_SRC_ITEM, fName);
  message->AddInt32(IAP_SRC_TEAM, int32(getpid()));
}

// With two copies of one program running as teams 210 and 214, a message naming team 210 is own in
// the first copy and foreign in the second.
bool TIAPItem::IsOwnContribution(const BMessage& message) const {
  std::string source;
  if (fAppSignature == nullptr || message.FindString(IAP_SRC_APP, &source) != B_OK ||
      source != fAppSignature)
    return false;
  // A message that names no team comes from a contributor that does not tell its copies
  // apart; every copy of that signature takes it as its own.
  int32 team = 0;
  return message.FindInt32(IAP_SRC_TEAM, &team) != B_OK || team == int32(getpid());
}

// The caller gets B_BAD_VALUE for a refused name, the file's own error when it cannot be opened,
// and Unflatten's error when the content is no message.
status_t TIAPItem::Load(BMessage* message) const {
  if (message == nullptr) return B_BAD_VALUE;
  BEntry entry;
  if (!item_entry(fName, &entry)) return B_BAD_VALUE;
  BFile file(&entry, B_READ_ONLY);
  if (file.InitCheck() != B_OK) return file.InitCheck();
  return message->Unflatten(&file);
}

// Takes the message by value, so the signature added here does not show up in the caller's copy.
// Commit comes last: a return before it leaves the old file in place.
status_t TIAPItem::Save(BMessage message) const {
  BEntry entry;
  if (!item_entry(fName, &entry)) return B_BAD_VALUE;
  status_t status = message.AddString(IAP_SRC_APP, fAppSignature != nullptr ? fAppSignature : "");
  if (status != B_OK) return status;
  BAtomicFile file;
  if ((status = file.SetTo(&entry)) != B_OK) return status;
  if ((status = message.Flatten(&file)) != B_OK) return status;
  return file.Commit();
}

// A missing file, an unreadable one and a field of another type all end in the same place, the
// virtual GetBool asked for the default.
status_t TIAPItem::LoadBool(bool* value) const {
  if (value == nullptr) return B_BAD_VALUE;
  BMessage message;
  if (Load(&message) == B_OK && message.FindBool(fName.c_str(), value) == B_OK) return B_OK;
  return GetBool(value, true);
}

// Works like LoadBool with GetString as the fallback. The length is not checked here; the
// accelerator format does that itself after loading.
status_t TIAPItem::LoadString(std::string* value) const {
  if (value == nullptr) return B_BAD_VALUE;
  BMessage message;
  if (Load(&message) == B_OK && message.FindString(fName.c_str(), value) == B_OK) return B_OK;
  return GetString(value, true);
}

status_t TIAPItem::SaveBool(bool value) const {
  BMessage message;
  status_t status = message.AddBool(fName.c_str(), value);
  return status == B_OK ? Save(message) : status;
}

status_t TIAPItem::SaveString(const std::string& value) const {
  BMessage message;
  status_t status = message.AddString(fName.c_str(), value);
  return status == B_OK ? Save(message) : status;
}

// --- accelerator format -------------------------------------------------------------------

TIAPItemAccKeyFormat::TIAPItemAccKeyFormat() : TIAPItem(NAME) {
  // Inside this constructor the virtual call already reaches this class's GetString, so a failed
  // load yields DEFAULT.
  LoadString(&fValue);
  if (fValue.size() > MAX_LENGTH) fValue = DEFAULT;  // a damaged file
}

status_t TIAPItemAccKeyFormat::GetString(std::string* value, bool useDefault) const {
  if (value == nullptr) return B_BAD_VALUE;
  *value = useDefault ? std::string(DEFAULT) : fValue;
  return B_OK;
}

// The value changes in memory before the save, so it stays in force even when an error is
// returned.
status_t TIAPItemAccKeyFormat::SetString(const std::string& value) {
  fValue = value;
  return SaveString(fValue);
}

status_t TIAPItemAccKeyFormat::GetValue(BMessage* message, bool useDefault) const {
  if (message == nullptr) return B_BAD_VALUE;
  AddDefaultInfo(message);
  message->what = IAP_VALUE_MSG;
  return message->AddString(NAME, useDefault ? std::string(DEFAULT) : fValue);
}

// Both checks come before the assignment, so a refused message leaves the old format. Copies that
// did not contribute the item still adopt the value, but leave the writing to the one that did.
status_t TIAPItemAccKeyFormat::SetValue(const BMessage& message) {
  std::string value;
  if (message.FindString(NAME, &value) != B_OK || value.size() > MAX_LENGTH) return B_ERROR;
  fValue = value;
  if (IsOwnContribution(message)) return SaveString(fValue);
  return B_OK;
}

// Each menu item needs a message of its own. For a shown value of "a) " the first item is marked;
// a stored format that is not in the list marks none.
status_t TIAPItemAccKeyFormat::MakeConfigurationView(BView** view, bool useDefault) {
  if (view == nullptr) return B_BAD_VALUE;
  std::string shown;
  GetString(&shown, useDefault);
  auto* menu = new BMenu(MENU_NAME, B_ITEMS_IN_COLUMN);
  // nullptr marks the separator before the empty format.
  for (const char* format : {"a) ", "a・", "a - ", static_cast<const char*>(nullptr), ""}) {
    if (format == nullptr) {
      menu->AddSeparatorItem();
      continue;
    }
    auto* message = new BMessage;
    // GetValue supplies the source fields and creates the NAME field that ReplaceString needs
    // below. It also sets the message code, so the control's code has to be set after it.
    GetValue(message, false);
    message->what = IAP_CONTROL_CHANGED_MSG;
    message->ReplaceString(NAME, format);
    // The empty format would give an item without text, so its label is NONE_LABEL while its
    // message still carries the empty string.
    auto* item = new BMenuItem(*format != '\0' ? format : NONE_LABEL, message);
    item->SetMarked(shown == format);
    menu->AddItem(item);
  }
  *view = wrap_control(new BMenuField(kControlFrame, NAME, LABEL, menu,
                                      B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE));
  return B_OK;
}

// --- flat tool bar ------------------------------------------------------------------------

TIAPItemFlatToolBar::TIAPItemFlatToolBar() : TIAPItem(NAME) { LoadBool(&fValue); }

status_t TIAPItemFlatToolBar::GetBool(bool* value, bool useDefault) const {
  if (value == nullptr) return B_BAD_VALUE;
  *value = useDefault ? DEFAULT : fValue;
  return B_OK;
}

status_t TIAPItemFlatToolBar::SetBool(bool value) {
  fValue = value;
  return B_OK;
}

status_t TIAPItemFlatToolBar::GetValue(BMessage* message, bool useDefault) const {
  if (message == nullptr) return B_BAD_VALUE;
  AddDefaultInfo(message);
  message->what = IAP_VALUE_MSG;
  return message->AddBool(NAME, useDefault ? DEFAULT : fValue);
}

// Accepts two shapes of message, and unlike the accelerator format saves without asking
// IsOwnContribution.
status_t TIAPItemFlatToolBar::SetValue(const BMessage& message) {
  bool value = false;
  if (message.FindBool(NAME, &value) != B_OK) {
    // A broadcast of the window carries the check box's archive instead of the bool.
    BMessage view;
    // The archived row holds its control as the first child, hence index 0.
    if (message.FindMessage(IAP_VIEWS, 0, &view) != B_OK) return B_ERROR;
    int32 checked = 0;
    // An archive without the value field counts as unchecked, not as an error.
    value = view.FindInt32(IAP_CHECK_VALUE, &checked) == B_OK && checked != 0;
  }
  fValue = value;
  return SaveBool(fValue);
}

status_t TIAPItemFlatToolBar::MakeConfigurationView(BView** view, bool useDefault) {
  if (view == nullptr) return B_BAD_VALUE;
  bool value = DEFAULT;
  GetBool(&value, useDefault);
  // Carries the source fields but no bool: that would be the value from when the row was built,
  // not the one after a click. SetValue reads the check box's archive instead.
  auto* message = new BMessage(IAP_CONTROL_CHANGED_MSG);
  AddDefaultInfo(message);
  auto* box = new BCheckBox(kControlFrame, NAME, LABEL, message, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                            B_WILL_DRAW | B_NAVIGABLE);
  box->SetValue(value ? B_CONTROL_ON : B_CONTROL_OFF);
  *view = wrap_control(box);
  return B_OK;
}

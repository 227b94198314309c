/*
 * Runs the rows of the preferences window and the values behind them. Requests and control reports
 * arrive in MessageReceived; an add request is checked, turned into rows by AddComponent and
 * recorded in the item store. A changed control leads to IAPControlChanged, which archives its
 * row, stores that as the current value and broadcasts it. Default and Cancel rebuild the rows
 * from another stored value, while OK copies the current values over the committed ones. Rows and
 * store fields are matched by item name, and the last row's pointer decides where the next row and
 * the buttons go.
 */
#include "IAPView.h"

#include "IAPItem.h"
#include "SharedPrefsProtocol.h"

#include <Button.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Roster.h>
#include <Window.h>

#include <algorithm>
#include <string>

namespace {

constexpr const char* kContainerName = "ButtonContainer";

// A value message of the item `name` that builds its row: '_ipc' with the item's source and
// name, merged with the archive of a plain view of that name whose whole tree the platform
// can build.
bool is_item_row(const BMessage& message, const std::string& name) {
  std::string source, item, view, kind;
  return message.what == IAP_VALUE_MSG && message.FindString(IAP_SRC_APP, &source) == B_OK &&
         message.FindString(IAP_SRC_ITEM, &item) == B_OK && item == name &&
         message.FindString("_name", &view) == B_OK && view == name &&
         message.FindString("class", 0, &kind) == B_OK && kind == "BView" &&
         validate_archive(&message) == B_OK;
}

// The names of the item store's fields, copied before the store changes under them.
std::vector<std::string> item_names(const BMessage& store) {
  std::vector<std::string> names;
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  // The index counts message fields alone, so fields of other types in a request are passed over.
  for (int32 i = 0; store.GetInfo(B_MESSAGE_TYPE, i, &name, &type, &count) == B_OK; i++)
    names.emplace_back(name);
  return names;
}

}  // namespace

// Lays the buttons out from left to right, each placed from the frame of the one before. With
// widths of 80, Default spans 10 to 90, Cancel 120 to 200 and OK 210 to 290, which makes the
// container 300 wide.
TIAPView::TIAPView(BRect frame) : TKORDlgView(frame, "IAPView", B_FOLLOW_ALL, B_WILL_DRAW) {
  fButtonContainer = new BView(BRect(0, 0, 100, 50), kContainerName, B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW);
  const BRect size(0, 0, 80, 25);
  auto button = [&](const char* name, const char* label, uint32 command, float x) {
    auto* made = new BButton(size, name, label, new BMessage(command), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                             B_WILL_DRAW | B_NAVIGABLE);
    made->MoveTo(x, 10);
    fButtonContainer->AddChild(made);
    return made;
  };
  fDefault = button("ButtonDefault", "Default", MSG_DEFAULT, 10);
  fCancel = button("ButtonCancel", "Cancel", MSG_CANCEL, fDefault->Frame().right + 30);
  fOK = button("ButtonOK", "OK", MSG_OK, fCancel->Frame().right + 10);
  fButtonContainer->ResizeTo(fOK->Frame().right + 10, fOK->Frame().bottom + 10);
  fButtonContainer->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  // Sized before the container goes in, so that the container, which follows the view's
  // width, keeps its own.
  ResizeTo(fButtonContainer->Bounds().Width(), fButtonContainer->Bounds().Height());
  AddChild(fButtonContainer);
}

// The default button can be set only once there is a window, so this cannot move to the
// constructor.
void TIAPView::AttachedToWindow() {
  TKORDlgView::AttachedToWindow();
  Window()->SetDefaultButton(fOK);
  SetTargetToThis(this);
}

// Requests forwarded by the port thread, reports from the rows' controls and the three buttons all
// meet here, so the store and the rows change on one thread.
void TIAPView::MessageReceived(BMessage* message) {
  switch (message->what) {
    case IAP_ADD_COMPONENTS_MSG:
      IAPAddComponentsRqtd(message);
      break;
    case IAP_ACTIVATE_WINDOW_MSG:
      IAPActivateWindowRqtd();
      break;
    case B_QUIT_REQUESTED:
      // The window hides as on its close box.
      if (Window() != nullptr) Window()->PostMessage(B_QUIT_REQUESTED);
      break;
    case IAP_CONTROL_CHANGED_MSG:
      IAPControlChanged(message);
      break;
    case MSG_DEFAULT:
      ButtonDefaultClicked();
      break;
    case MSG_CANCEL:
      ButtonCancelClicked();
      break;
    case MSG_OK:
      ButtonOKClicked();
      break;
    default:
      TKORDlgView::MessageReceived(message);
  }
}

BView* TIAPView::Row(const char* name) const {
  if (name == nullptr) return nullptr;
  for (int32 i = 0; BView* child = ChildAt(i); i++) {
    // Without this an item called "ButtonContainer" would be taken for a row that already exists.
    if (child == fButtonContainer) continue;
    const char* childName = child->Name();
    if (childName != nullptr && std::string(childName) == name) return child;
  }
  return nullptr;
}

// Callers check the archive with is_item_row before it gets here or take it from the store. An
// object that is no view is deleted, and the null return tells the caller that nothing was added.
BView* TIAPView::AddComponent(const BMessage& archive, float y) {
  BMessage copy(archive);
  BArchivable* object = instantiate_object(&copy);
  auto* row = dynamic_cast<BView*>(object);
  if (row == nullptr) {
    delete object;
    return nullptr;
  }
  // The archive carries the frame the row had when it was archived, so the position is set anew.
  row->MoveTo(10, y);
  row->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  AddChild(row);
  if (auto* field = dynamic_cast<BMenuField*>(row->ChildAt(0))) {
    BMenu* menu = field->Menu();
    menu->SetLabelFromMarked(true);
    menu->SetRadioMode(true);
    // Marking the marked item again, now that the modes are on, makes the menu take its label from
    // it.
    if (BMenuItem* marked = menu->FindMarked()) marked->SetMarked(true);
    menu->SetTargetForItems(this);
  }
  // Also for rows that replace others later: a control without a target would report to the
  // window, which does not know its message.
  SetTargetToThis(row);
  return row;
}

// Reads the value at index 0 and the default at index 2 of each field; index 1 is not looked at. A
// bad default rejects the whole item, a missing one does not.
void TIAPView::IAPAddComponentsRqtd(BMessage* request) {
  float width = Bounds().Width();
  int32 rows = CountChildren() - 1;  // all but the button container
  for (const std::string& name : item_names(*request)) {
    if (Row(name.c_str()) != nullptr) continue;  // offered by another application first
    BMessage current, fallback;
    if (request->FindMessage(name.c_str(), 0, &current) != B_OK || !is_item_row(current, name))
      continue;
    const bool hasDefault = request->FindMessage(name.c_str(), 2, &fallback) == B_OK;
    if (hasDefault && !is_item_row(fallback, name)) continue;
    if (rows >= MAX_ROWS) break;
    // With rows 25 high the first spans 10 to 35, the second starts at 45 and ends at 70, and the
    // buttons then move to 80.
    const float y = fLastRow != nullptr ? fLastRow->Frame().bottom + 10 : 10;
    BView* row = AddComponent(current, y);
    if (row == nullptr) continue;
    // The order of these calls fixes the indexes: committed, current, default. The first two start
    // out equal, so Cancel before any change brings back the value that arrived.
    fItems.AddMessage(name.c_str(), &current);
    fItems.AddMessage(name.c_str(), &current);
    if (hasDefault) fItems.AddMessage(name.c_str(), &fallback);
    fLastRow = row;
    rows++;
    // The width starts from the present one and only grows: a row 250 wide ends at 260 and asks
    // for 270, which changes nothing in a view 300 wide.
    width = std::max(width, row->Frame().right + 10);
  }
  SetTargetToThis(this);
  if (fLastRow != nullptr) fButtonContainer->MoveTo(0, fLastRow->Frame().bottom + 10);
  if (Window() != nullptr) Window()->ResizeTo(width, fButtonContainer->Frame().bottom);
}

void TIAPView::IAPActivateWindowRqtd() {
  BWindow* window = Window();
  if (window == nullptr) return;
  if (window->IsHidden())
    window->Show();
  else
    window->Activate(true);
}

// Reports for unknown items are ignored. The control's message already names the item; merging the
// row's archive into it gives receivers the new state and lets SetComponents rebuild the row
// later. The committed value is left alone so that Cancel can still return to it.
void TIAPView::IAPControlChanged(BMessage* message) {
  std::string name;
  if (message->FindString(IAP_SRC_ITEM, &name) != B_OK) return;
  BView* row = Row(name.c_str());
  if (row == nullptr || !fItems.HasMessage(name.c_str())) return;
  // The invoker's pointer to the control means nothing in the other processes.
  message->RemoveName("source");
  row->Archive(message, true);
  message->what = IAP_VALUE_MSG;
  fItems.ReplaceMessage(name.c_str(), 1, message);
  SendMessage(message);
}

// An item without a value at this index, such as one sent without a default, keeps its row and is
// not broadcast. If the new row cannot be built the old one stays, but the value is still stored
// and sent.
void TIAPView::SetComponents(int32 index) {
  for (const std::string& name : item_names(fItems)) {
    BMessage value;
    if (fItems.FindMessage(name.c_str(), index, &value) != B_OK) continue;
    if (BView* old = Row(name.c_str())) {
      if (BView* fresh = AddComponent(value, old->Frame().top)) {
        // Must happen before the delete, or the next layout would read the frame of a deleted
        // view.
        if (fLastRow == old) fLastRow = fresh;
        RemoveChild(old);
        delete old;
      }
    }
    fItems.ReplaceMessage(name.c_str(), 1, &value);
    SendMessage(&value);
  }
}

void TIAPView::ButtonDefaultClicked() { SetComponents(2); }

void TIAPView::ButtonCancelClicked() {
  // Hide calls nest, so hiding a hidden window again would leave it hidden after the single Show
  // of IAPActivateWindowRqtd.
  if (Window() != nullptr && !Window()->IsHidden()) Window()->Hide();
  // Changes were broadcast as they were made, so undoing them takes another broadcast of the
  // committed values.
  SetComponents(0);
}

// Sends nothing, since the applications already have the current values; from here on Cancel
// returns to these.
void TIAPView::ButtonOKClicked() {
  if (Window() != nullptr && !Window()->IsHidden()) Window()->Hide();
  for (const std::string& name : item_names(fItems)) {
    BMessage current;
    if (fItems.FindMessage(name.c_str(), 1, &current) == B_OK)
      fItems.ReplaceMessage(name.c_str(), 0, &current);
  }
}

void TIAPView::SendMessage(BMessage* message) { be_roster->Broadcast(message); }

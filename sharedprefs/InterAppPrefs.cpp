/*
 * Keeps the items by name and passes gets, sets and incoming value messages to the item they name.
 * For the common window it first looks the port up: a found port gets an activate request, a
 * missing one leads to a window made here. Either way this application's rows follow through
 * SendMessage. QuitWindow and Window instead reach the window object, through a messenger that may
 * outlive it.
 */
#include "InterAppPrefs.h"

#include "IAPPortManager.h"
#include "IAPWin.h"
#include "SharedPrefsProtocol.h"

#include <View.h>

#include <memory>
#include <vector>

status_t TInterAppPrefs::SetAppSignatureRef(const char* signature) {
  fAppSignature = signature;
  for (auto& [name, item] : fItems) item->SetAppSignatureRef(signature);
  return B_OK;
}

status_t TInterAppPrefs::SetLLTRef(TLLT* llt) {
  fLLT = llt;
  for (auto& [name, item] : fItems) item->SetLLTRef(llt);
  return B_OK;
}

status_t TInterAppPrefs::AddItem(TIAPItem* item) {
  if (item == nullptr) return B_BAD_VALUE;
  std::unique_ptr<TIAPItem> owned(item);
  owned->SetAppSignatureRef(fAppSignature);
  owned->SetLLTRef(fLLT);
  // Name() is still valid here: std::move is only a cast, and the item changes hands after both
  // sides are evaluated. An earlier item of that name is deleted, so pointers to it from ItemAt
  // dangle.
  fItems[owned->Name()] = std::move(owned);
  return B_OK;
}

TIAPItem* TInterAppPrefs::ItemAt(const char* name) const {
  if (name == nullptr) return nullptr;
  auto it = fItems.find(name);
  return it == fItems.end() ? nullptr : it->second.get();
}

status_t TInterAppPrefs::GetBool(const char* name, bool* value) const {
  TIAPItem* item = ItemAt(name);
  return item != nullptr ? item->GetBool(value, false) : B_ERROR;
}

status_t TInterAppPrefs::SetBool(const char* name, bool value) {
  TIAPItem* item = ItemAt(name);
  return item != nullptr ? item->SetBool(value) : B_ERROR;
}

status_t TInterAppPrefs::GetString(const char* name, std::string* value) const {
  TIAPItem* item = ItemAt(name);
  return item != nullptr ? item->GetString(value, false) : B_ERROR;
}

status_t TInterAppPrefs::SetString(const char* name, const std::string& value) {
  TIAPItem* item = ItemAt(name);
  return item != nullptr ? item->SetString(value) : B_ERROR;
}

status_t TInterAppPrefs::SetValue(const BMessage& message) {
  if (message.FlattenedSize() > MAX_VALUE_MESSAGE_SIZE) return B_ERROR;
  std::string name;
  if (message.FindString(IAP_SRC_ITEM, &name) != B_OK) return B_ERROR;
  TIAPItem* item = ItemAt(name.c_str());
  return item != nullptr ? item->SetValue(message) : B_ERROR;
}

status_t TInterAppPrefs::ShowWindow(BRect frame) {
  port_id port = find_port(IAP_PORT_NAME);
  if (port < 0)
    port = CreateAndShowWindow(frame);
  else
    ActivateWindow(port);
  return AddComponents(port);
}

port_id TInterAppPrefs::CreateAndShowWindow(BRect frame) {
  auto* window = new TIAPWin(frame);
  // Must come before the wait: Show makes the port manager, and without one Port() stays
  // PORT_NOT_MADE and the loop never ends. PORT_FAILED ends it too.
  window->Show();
  // The port manager's thread makes the port; it needs nothing of this thread to do so.
  while (window->Port() == TIAPPortManager::PORT_NOT_MADE) snooze(PORT_POLL_INTERVAL);
  fWindowMadeHere = true;
  fWindow = BMessenger(nullptr, window);
  return window->Port();
}

status_t TInterAppPrefs::AddComponents(port_id port) {
  BMessage request(IAP_ADD_COMPONENTS_MSG);
  // Current, current again, then the default: the window keeps them as committed, current
  // and default.
  auto add = [&](TIAPItem& item, bool useDefault, int copies) {
    BView* view = nullptr;
    if (item.MakeConfigurationView(&view, useDefault) != B_OK || view == nullptr) return false;
    std::unique_ptr<BView> owned(view);
    BMessage value;
    if (owned->Archive(&value, true) != B_OK || item.GetValue(&value, useDefault) != B_OK)
      return false;
    for (int i = 0; i < copies; i++) request.AddMessage(item.Name().c_str(), &value);
    return true;
  };
  // An item whose current value fails gets no default either, as the default would land at [0],
  // where the current value belongs.
  for (auto& [name, item] : fItems)
    if (add(*item, false, 2)) add(*item, true, 1);
  return SendMessage(port, &request);
}

void TInterAppPrefs::ActivateWindow(port_id port) const {
  BMessage request(IAP_ACTIVATE_WINDOW_MSG);
  SendMessage(port, &request);
}

status_t TInterAppPrefs::CloseWindow(bool force) const {
  port_id port = find_port(IAP_PORT_NAME);
  if (port < 0) return B_OK;
  if (!force && !fWindowMadeHere) return B_ERROR;
  BMessage request(B_QUIT_REQUESTED);
  SendMessage(port, &request);
  return B_OK;
}

status_t TInterAppPrefs::SendMessage(port_id port, BMessage* message) const {
  if (port < 0 || message == nullptr) return B_BAD_VALUE;
  ssize_t size = message->FlattenedSize();
  // A negative size is an error code; cast to size_t it would ask for a huge buffer.
  if (size < 0) return status_t(size);
  std::vector<char> data(size_t(size), 0);
  status_t status = message->Flatten(data.data(), size);
  if (status != B_OK) return status;
  // A full port holds the caller for at most 2000000 microseconds, 2 s.
  return write_port_etc(port, 0, data.data(), data.size(), B_RELATIVE_TIMEOUT,
                        PORT_WRITE_TIMEOUT);
}

void TInterAppPrefs::QuitWindow() {
  BLooper* looper = nullptr;
  fWindow.Target(&looper);
  // Quit needs the lock and deletes the window, so no Unlock follows.
  if (looper != nullptr && looper->Lock()) looper->Quit();
  fWindow = BMessenger();
}

TIAPWin* TInterAppPrefs::Window() const {
  BLooper* looper = nullptr;
  fWindow.Target(&looper);
  return dynamic_cast<TIAPWin*>(looper);
}

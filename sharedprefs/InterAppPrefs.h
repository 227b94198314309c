// The store of items shared with the maker's other applications (the global gIAP).
//
// Each application puts its items here at start; labels read "AccKeyFormat" from it. A
// '_ipc' value message that reaches the application is handed to SetValue. The store owns
// its items; the signature and the language table are borrowed. Used on the application's
// and the windows' threads one at a time; no lock of its own.
//
// The common preferences window (IAPWin.h) exists once per user. ShowWindow makes it here
// when no application shows it yet, or brings forward the one another application shows,
// and offers this application's items to it through the port "KORVALIAPPort"
// (SharedPrefsProtocol.h). Writes to the port wait a bounded time, so a hung or vanished
// window never stops the caller.
#pragma once

#include "IAPItem.h"

#include <Messenger.h>
#include <OS.h>
#include <Rect.h>

#include <map>
#include <memory>
#include <string>

class TIAPWin;

class TInterAppPrefs {
 public:
  TInterAppPrefs() = default;
  TInterAppPrefs(const TInterAppPrefs&) = delete;
  TInterAppPrefs& operator=(const TInterAppPrefs&) = delete;

  // Given to every item already added and to those added later.
  status_t SetAppSignatureRef(const char* signature);
  status_t SetLLTRef(TLLT* llt);

  // Takes the item over; an item of the same name replaces the earlier one.
  status_t AddItem(TIAPItem* item);

  // B_ERROR for a name that is not in the store; the caller's variable is left alone then.
  status_t GetBool(const char* name, bool* value) const;
  status_t SetBool(const char* name, bool value);
  status_t GetString(const char* name, std::string* value) const;
  status_t SetString(const char* name, const std::string& value);
  // The item named by "IAP:SrcIAPItem" takes the message. B_ERROR for a missing name, an
  // item not in the store, and a message larger than MAX_VALUE_MESSAGE_SIZE.
  status_t SetValue(const BMessage& message);

  // Brings forward the window another application shows (found by its port), or makes it
  // here at frame; either way then offers this application's items to it.
  status_t ShowWindow(BRect frame);
  // Makes and shows the window, waits until its port exists and returns it
  // (TIAPPortManager::PORT_FAILED when it could not be made).
  port_id CreateAndShowWindow(BRect frame);
  // Sends 'iacr' with every item's rows for its current and default values.
  status_t AddComponents(port_id port);
  void ActivateWindow(port_id port) const;
  // '_QRQ' to the window when its port exists and force is set or the window was made here
  // (B_OK); B_ERROR without sending when the port exists but neither holds; B_OK without it.
  status_t CloseWindow(bool force) const;
  // Flattens the message and writes it to the port with code 0; the write's status.
  status_t SendMessage(port_id port, BMessage* message) const;
  // Destroys the window made here, which ends its port; for the application's quit, after
  // CloseWindow. Nothing when none was made here or it is gone.
  void QuitWindow();

  // Null for a name that is not in the store.
  TIAPItem* ItemAt(const char* name) const;
  bool WindowMadeHere() const { return fWindowMadeHere; }
  // The window made here while it exists, else null.
  TIAPWin* Window() const;

  // A value message of the window is a few kilobytes; far more is not one.
  static constexpr ssize_t MAX_VALUE_MESSAGE_SIZE = 64 * 1024;
  // How long a write to the window's port may wait for room.
  static constexpr bigtime_t PORT_WRITE_TIMEOUT = 2000000;
  static constexpr bigtime_t PORT_POLL_INTERVAL = 20000;

 private:
  bool fWindowMadeHere = false;
  const char* fAppSignature = nullptr;
  std::map<std::string, std::unique_ptr<TIAPItem>> fItems;
  TLLT* fLLT = nullptr;
  BMessenger fWindow;  // the window made here; windows delete themselves when they quit
};

// The store of items shared with the maker's other applications (the global gIAP).
//
// Each application puts its items here at start; labels read "AccKeyFormat" from it. A
// '_ipc' value message that reaches the application is handed to SetValue. The store owns
// its items; the signature and the language table are borrowed. Used on the application's
// and the windows' threads one at a time; no lock of its own.
#pragma once

#include "IAPItem.h"

#include <map>
#include <memory>
#include <string>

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
  // The item named by "IAP:SrcIAPItem" takes the message.
  status_t SetValue(const BMessage& message);

  // Null for a name that is not in the store.
  TIAPItem* ItemAt(const char* name) const;
  bool WindowMadeHere() const { return fWindowMadeHere; }

 private:
  bool fWindowMadeHere = false;
  const char* fAppSignature = nullptr;
  std::map<std::string, std::unique_ptr<TIAPItem>> fItems;
  TLLT* fLLT = nullptr;
};

#include "InterAppPrefs.h"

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
  std::string name;
  if (message.FindString(IAP_SRC_ITEM, &name) != B_OK) return B_ERROR;
  TIAPItem* item = ItemAt(name.c_str());
  return item != nullptr ? item->SetValue(message) : B_ERROR;
}

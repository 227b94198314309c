// Items of the store shared by all of the maker's applications: one value each, kept in a file
// of its own, "<name>.arc" in the settings folder "KORVAL/Shared".
//
// An item file holds one flattened message: the value under the item's name and
// "IAP:SrcApp", the signature of the application that wrote it. A missing, damaged or
// wrongly typed file gives the item its default. Files are replaced atomically; a failed
// write is returned as an error and the old file stays.
#pragma once

#include "SharedPrefsProtocol.h"

#include <Message.h>
#include <SupportDefs.h>

#include <string>

class BView;
class TLLT;

// Fields of item files and value messages.
inline constexpr const char* IAP_SRC_APP = "IAP:SrcApp";
inline constexpr const char* IAP_SRC_ITEM = "IAP:SrcIAPItem";
inline constexpr const char* IAP_VIEWS = "_views";
inline constexpr const char* IAP_CHECK_VALUE = "_val";
inline constexpr const char* IAP_SHARED_FOLDER = "Shared";
inline constexpr const char* IAP_FILE_EXT = ".arc";

class TIAPItem {
 public:
  explicit TIAPItem(const std::string& name);
  virtual ~TIAPItem() = default;
  TIAPItem(const TIAPItem&) = delete;
  TIAPItem& operator=(const TIAPItem&) = delete;

  // All B_ERROR here; useDefault asks for the item's built-in default.
  virtual status_t MakeConfigurationView(BView** view, bool useDefault);
  virtual status_t GetValue(BMessage* message, bool useDefault) const;
  virtual status_t SetValue(const BMessage& message);
  virtual status_t GetBool(bool* value, bool useDefault) const;
  virtual status_t SetBool(bool value);
  virtual status_t GetString(std::string* value, bool useDefault) const;
  virtual status_t SetString(const std::string& value);

  std::string Name() const { return fName; }
  const char* AppSignatureRef() const { return fAppSignature; }
  status_t SetAppSignatureRef(const char* signature);
  TLLT* LLTRef() const { return fLLT; }
  status_t SetLLTRef(TLLT* llt);

  void AddDefaultInfo(BMessage* message) const;
  // The item file into message; an error when it is missing or not a message.
  status_t Load(BMessage* message) const;
  // Adds "IAP:SrcApp" and replaces the item file with the message.
  status_t Save(BMessage message) const;
  status_t LoadBool(bool* value) const;
  status_t LoadString(std::string* value) const;
  status_t SaveBool(bool value) const;
  status_t SaveString(const std::string& value) const;

 private:
  const char* fAppSignature = nullptr;  // borrowed from the store's owner
  std::string fName;
  TLLT* fLLT = nullptr;  // borrowed; may be none
};

// The format in which menu and button labels show accelerator letters.
class TIAPItemAccKeyFormat : public TIAPItem {
 public:
  static constexpr const char* NAME = "AccKeyFormat";
  static constexpr const char* DEFAULT = "a) ";

  TIAPItemAccKeyFormat();

  status_t GetValue(BMessage* message, bool useDefault) const override;
  // Only the application that contributed the item writes its file.
  status_t SetValue(const BMessage& message) override;
  status_t GetString(std::string* value, bool useDefault) const override;
  // Stores and saves; the save's result is returned.
  status_t SetString(const std::string& value) override;

 private:
  std::string fValue = DEFAULT;
};

// Flat or raised tool bar buttons, for applications that have a tool bar.
class TIAPItemFlatToolBar : public TIAPItem {
 public:
  static constexpr const char* NAME = "FlatToolBar";
  static constexpr bool DEFAULT = true;

  TIAPItemFlatToolBar();

  status_t GetValue(BMessage* message, bool useDefault) const override;
  // Takes the bool of a value message or the check box value of the window's archive, then
  // saves (every receiver writes this item's file).
  status_t SetValue(const BMessage& message) override;
  status_t GetBool(bool* value, bool useDefault) const override;
  // Stores only.
  status_t SetBool(bool value) override;

 private:
  bool fValue = DEFAULT;
};

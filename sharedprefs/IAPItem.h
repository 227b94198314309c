// Items of the store shared by all of the maker's applications: one value each, kept in a file
// of its own, "<name>.arc" in the settings folder "KORVAL/Shared".
//
// An item file holds one flattened message: the value under the item's name and
// "IAP:SrcApp", the signature of the application that wrote it. A missing, damaged or
// wrongly typed file gives the item its default. Files are replaced atomically; a failed
// write is returned as an error and the old file stays.
//
// Each item also makes its configuration view, the row the common preferences window shows
// for it: a plain view named after the item holding one control. The view travels to the
// window, which may live in another process, as its deep archive, so it is built only from
// the platform's own classes.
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
// The process of the contributing application. Copies of one program share its signature;
// this tells them apart, so that only the copy whose item the window shows writes the file.
inline constexpr const char* IAP_SRC_TEAM = "IAP:SrcTeam";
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

  // "IAP:SrcApp", "IAP:SrcIAPItem" and "IAP:SrcTeam" (this process).
  void AddDefaultInfo(BMessage* message) const;
  // Whether a value message was contributed by this very process (same signature and, when
  // the message names one, the same team).
  bool IsOwnContribution(const BMessage& message) const;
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
  static constexpr const char* LABEL = "Accelerator Format: ";
  static constexpr const char* MENU_NAME = "Select ...";
  static constexpr const char* NONE_LABEL = "(None)";
  // A format is a few bytes around the letter; anything longer is not one and is refused.
  static constexpr size_t MAX_LENGTH = 32;

  TIAPItemAccKeyFormat();

  // A menu field offering the formats, each item sending 'ictc' with its format.
  status_t MakeConfigurationView(BView** view, bool useDefault) override;
  status_t GetValue(BMessage* message, bool useDefault) const override;
  // Only the application that contributed the item writes its file. B_ERROR (and nothing
  // changes) without a string value or with one longer than MAX_LENGTH.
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
  static constexpr const char* LABEL = "Flat Tool Bar";

  TIAPItemFlatToolBar();

  // A check box sending 'ictc'.
  status_t MakeConfigurationView(BView** view, bool useDefault) override;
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

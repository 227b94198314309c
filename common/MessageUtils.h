// Small helpers around messages: the file a save panel asked for, a message chained to
// another to be sent later ("NextMsg" to the handler in "NextMsgTgt"), stored messages, and
// the exception type the project reader raises and catches inside its operations.
#pragma once

#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include <string>

class BHandler;
class BResources;

namespace korval {

// From the save panel's "directory" and "name"; the file need not exist, links are not
// followed. Always true: a bad folder or name shows when the file is opened.
bool get_save_ref(const BMessage* message, entry_ref* ref);
bool get_ref(const entry_ref& folder, const char* name, entry_ref* ref);
BPath path_for_ref(const entry_ref* ref);

bool add_next_msg(BMessage* message, const BMessage& next, const BHandler* target);
// Copies both fields, or nothing (false) unless both are there.
bool copy_next_msg(BMessage* to, const BMessage& from);
// Posts "NextMsg" to "NextMsgTgt" through the handler's looper; false without both fields.
bool invoke_next_msg(const BMessage* message);

// Messages kept in resources ('RAWT' by name) or as sub-messages of a flattened file.
class TRsrcMsg {
 public:
  bool SetTo(const BEntry& file);
  bool Unset();
  bool GetMessage(const char* name, BMessage* message, BResources* resources = nullptr);
  bool GetMessageFromRsrc(const char* name, BMessage* message, BResources* resources);
  bool GetMessageFromFlattened(const char* name, BMessage* message);

 private:
  bool fFromFile = false;
  BEntry fEntry;
};

class TException {
 public:
  TException(uint32 id, const char* text) : fID(id), fText(text != nullptr ? text : "") {}
  explicit TException(const char* text) : TException(0, text) {}
  uint32 ID() const { return fID; }
  const char* String() const { return fText.c_str(); }

 private:
  uint32 fID;
  std::string fText;
};

}  // namespace korval

/*
 * Works out the file a save request names, carries a follow-up message and its handler inside
 * another message, and loads stored messages by name. The follow-up travels as two fields that are
 * added together and copied only together. TRsrcMsg looks in resources until SetTo gives it a
 * file, and again after Unset.
 */
#include "MessageUtils.h"

#include <File.h>
#include <Resources.h>

namespace korval {

bool get_save_ref(const BMessage* message, entry_ref* ref) {
  entry_ref folder;
  const char* name = "";
  if (message != nullptr) {
    message->FindRef("directory", &folder);
    message->FindString("name", &name);
  }
  return get_ref(folder, name, ref);
}

bool get_ref(const entry_ref& folder, const char* name, entry_ref* ref) {
  if (ref == nullptr) return true;
  BPath path(&folder);
  // Each step runs only if the one before succeeded. If no ref results, one is put together below
  // from the folder's path and the name as given.
  if (path.InitCheck() == B_OK && path.Append(name != nullptr ? name : "") == B_OK &&
      get_ref_for_path(path.Path(), ref) == B_OK)
    return true;
  *ref = entry_ref(folder.directory.empty() ? std::string() : folder.Path(),
                   name != nullptr ? name : "");
  return true;
}

BPath path_for_ref(const entry_ref* ref) { return BPath(ref); }

bool add_next_msg(BMessage* message, const BMessage& next, const BHandler* target) {
  message->AddMessage("NextMsg", &next);
  // Only the address is stored, so the handler must still exist when the message is sent on.
  message->AddPointer("NextMsgTgt", target);
  return true;
}

bool copy_next_msg(BMessage* to, const BMessage& from) {
  BMessage next;
  void* target = nullptr;
  // A handler pointer from another process would be followed later as if it were ours.
  if (from.IsSourceRemote()) return false;
  // Both fields are fetched before the target message is touched, so a source with one of them
  // leaves it unchanged.
  if (from.FindMessage("NextMsg", &next) != B_OK || from.FindPointer("NextMsgTgt", &target) != B_OK)
    return false;
  to->AddMessage("NextMsg", &next);
  to->AddPointer("NextMsgTgt", target);
  return true;
}

bool TRsrcMsg::SetTo(const BEntry& file) {
  fFromFile = true;
  // Only the entry is kept here; whether the file can be read shows in GetMessage, which opens it
  // anew each time.
  fEntry = file;
  return true;
}

bool TRsrcMsg::Unset() {
  fFromFile = false;
  return true;
}

bool TRsrcMsg::GetMessage(const char* name, BMessage* message, BResources* resources) {
  return fFromFile ? GetMessageFromFlattened(name, message)
                   : GetMessageFromRsrc(name, message, resources);
}

bool TRsrcMsg::GetMessageFromRsrc(const char* name, BMessage* message, BResources* resources) {
  BResources own;  // the program's own table, as BApplication::AppResources() gives it
  if (resources == nullptr) resources = &own;
  size_t size = 0;
  const void* data = resources->LoadResource(B_RAW_TYPE, name, &size);
  if (data == nullptr) return false;
  // The data belong to the BResources object, so they are unflattened while own still lives.
  return message->Unflatten(static_cast<const char*>(data), size) == B_OK;
}

bool TRsrcMsg::GetMessageFromFlattened(const char* name, BMessage* message) {
  BFile file(&fEntry, B_READ_ONLY);
  if (file.InitCheck() != B_OK) return false;
  BMessage all;
  if (all.Unflatten(&file) != B_OK) return false;
  return all.FindMessage(name, message) == B_OK;
}

}  // namespace korval

/*
 * Converts the exit state to and from a flat message, after the base class has handled its own
 * part. Both directions share the field names below, so renaming one makes existing files lose
 * that field. Neither stops at the first bad field: each carries on and reports the failure in its
 * result.
 */
#include "ExitState.h"

#include "Globals.h"

#include <Entry.h>

namespace {

constexpr const char* kMidiIns = "MDIn";
constexpr const char* kMidiOuts = "MDOu";
constexpr const char* kVersion = "_Ver";
constexpr const char* kPanelFolder = "_FPF";
constexpr const char* kWinFrame = "_WFr";

bool add_all(BMessage* archive, const char* name, const std::vector<std::string>& values) {
  bool ok = true;
  // AddString stands before ok in the condition, so the remaining values are still added after one
  // fails.
  for (const std::string& value : values) ok = archive->AddString(name, value) == B_OK && ok;
  return ok;
}

}  // namespace

bool TExitState::Archive(BMessage* archive) {
  if (archive == nullptr || !korval::TArchivable::Archive(archive)) return false;
  bool ok = add_all(archive, kMidiIns, fMidiIns);
  ok = add_all(archive, kMidiOuts, fMidiOuts) && ok;
  ok = archive->AddString(kVersion, gAppVer) == B_OK && ok;
  std::string folder = fPanelFolder.Path();
  if (!folder.empty()) ok = archive->AddString(kPanelFolder, folder) == B_OK && ok;
  ok = archive->AddRect(kWinFrame, fWinFrame) == B_OK && ok;
  return ok;
}

bool TExitState::Unarchive(const BMessage& archive) {
  bool ok = korval::TArchivable::Unarchive(archive);
  std::string name;
  // Names are appended, so reading into an object that already holds some adds to its lists.
  for (int32 i = 0; FindString(archive, kMidiIns, i, &name) == B_OK; i++) fMidiIns.push_back(name);
  for (int32 i = 0; FindString(archive, kMidiOuts, i, &name) == B_OK; i++)
    fMidiOuts.push_back(name);
  if (FindString(archive, kVersion, &fVersion) != B_OK) ok = false;
  std::string folder;
  if (FindString(archive, kPanelFolder, &folder) == B_OK) {
    entry_ref ref;
    // A folder that no longer resolves leaves fPanelFolder as it was and does not count as a
    // failure, unlike a missing field.
    if (get_ref_for_path(folder.c_str(), &ref) == B_OK) fPanelFolder = ref;
  } else {
    ok = false;
  }
  if (FindRect(archive, kWinFrame, &fWinFrame) != B_OK) ok = false;
  return ok;
}

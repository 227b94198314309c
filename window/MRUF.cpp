/*
 * Keeps a list of recent file paths, newest first and without duplicates, and writes it into a
 * menu as items that carry a file reference. Paths are brought to one form by NormalPath both when
 * stored and when searched, which is what makes the duplicate test work. Changing the list does
 * not touch the menu; the owner calls GenerateMenu afterwards.
 */
#include "MRUF.h"

#include <TextUtils.h>

#include <AppDefs.h>
#include <Entry.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuItem.h>

#include <algorithm>
#include <filesystem>

TMRUF::TMRUF() : fTemplate(B_REFS_RECEIVED) {}

bool TMRUF::Archive(BMessage* archive) {
  if (archive == nullptr || !korval::TArchivable::Archive(archive)) return false;
  bool ok = true;
  // Written oldest first, because Unarchive adds the paths one by one at the front. Saving C, B, A
  // and adding them in that order gives A, B, C again, and if the maximum is smaller the oldest
  // drop out.
  for (auto it = fPaths.rbegin(); it != fPaths.rend(); ++it)
    ok = archive->AddString(ARCHIVE_FIELD, *it) == B_OK && ok;
  return ok;
}

bool TMRUF::Unarchive(const BMessage& archive) {
  korval::TArchivable::Unarchive(archive);
  ClearMRUF();
  std::string path;
  for (int32 i = 0; FindString(archive, ARCHIVE_FIELD, i, &path) == B_OK; i++)
    AddMRUF(path.c_str());
  return true;
}

std::string TMRUF::NormalPath(const char* path) {
  entry_ref ref;
  // A path that cannot be turned into a reference is kept as given, so it can still be listed and
  // found by the same text.
  if (get_ref_for_path(path, &ref) == B_OK) return ref.Path();
  return path;
}

int32 TMRUF::FindMRUF(const char* path) const {
  if (path == nullptr) return -1;
  const std::string normal = NormalPath(path);
  auto it = std::find(fPaths.begin(), fPaths.end(), normal);
  return it == fPaths.end() ? -1 : int32(it - fPaths.begin());
}

void TMRUF::AddMRUF(const char* path) {
  if (path == nullptr) return;
  int32 found = FindMRUF(path);
  // A known path only moves to the front. The count stays the same, so no trimming is needed.
  if (found >= 0) {
    std::string moved = std::move(fPaths[size_t(found)]);
    fPaths.erase(fPaths.begin() + found);
    fPaths.push_front(std::move(moved));
    return;
  }
  fPaths.push_front(NormalPath(path));
  DeleteExtraMRUF();
}

std::optional<std::string> TMRUF::RemoveMRUF(int32 index) {
  if (index < 0 || index >= CountMRUFs()) return std::nullopt;
  std::string removed = std::move(fPaths[size_t(index)]);
  fPaths.erase(fPaths.begin() + index);
  return removed;
}

std::optional<std::string> TMRUF::RemoveMRUF(const char* path) {
  int32 found = FindMRUF(path);
  if (found < 0) return std::nullopt;
  return RemoveMRUF(found);
}

const char* TMRUF::MRUFAt(int32 index) const {
  if (index < 0 || index >= CountMRUFs()) return nullptr;
  return fPaths[size_t(index)].c_str();
}

void TMRUF::DeleteExtraMRUF() {
  while (CountMRUFs() > fMaximum) fPaths.pop_back();
}

void TMRUF::SetMaxMRUF(int32 maximum) {
  // At least one entry is allowed, so trimming cannot remove a path that was just added to the
  // front.
  fMaximum = std::clamp(maximum, int32(1), MAX_LIMIT);
  DeleteExtraMRUF();
}

void TMRUF::SetMessage(BMessage* message) {
  if (message == nullptr) return;
  // Takes ownership: the message is copied into the template and deleted, so the caller must not
  // use it again. Null leaves the template as it was.
  fTemplate = *message;
  delete message;
}

std::string TMRUF::TriggerLetter(int32 n) {
  if (n >= 0 && n <= 9) return std::string(1, char('0' + n));
  // 10 gives A and 35 gives Z; from 36 on, or below 0, there is no letter.
  if (n >= 10 && n < 10 + 26) return std::string(1, char('A' + (n - 10)));
  return {};
}

std::string TMRUF::EntryLabel(int32 index) const {
  const char* path = MRUFAt(index);
  if (path == nullptr) return {};
  return korval::merge_accelerator_key(fSeparator, TriggerLetter(index + fTriggerBase), "") +
         extract_file_name(path);
}

BMessage TMRUF::EntryMessage(int32 index) const {
  BMessage message(fTemplate);
  const char* path = MRUFAt(index);
  if (path == nullptr) return message;
  entry_ref ref;
  if (get_ref_for_path(path, &ref) != B_OK) {
    const std::filesystem::path whole(path);
    // The reference is put together from the text when the lookup fails, so the item still names
    // its file. A bare file name gets "." as its folder.
    ref = entry_ref(whole.has_parent_path() ? whole.parent_path().string() : ".",
                    whole.filename().string());
  }
  message.AddRef("refs", &ref);
  return message;
}

void TMRUF::GenerateMenu() {
  if (fTargetMenu == nullptr) return;
  for (;;) {
    BMenuItem* item = fTargetMenu->ItemAt(fTargetBase);
    if (item == nullptr || dynamic_cast<BSeparatorItem*>(item) != nullptr) break;
    // Removing shifts the next item into the same index, so the index never advances. RemoveItem
    // hands the item back to the caller, which has to delete it.
    delete fTargetMenu->RemoveItem(fTargetBase);
  }
  for (int32 i = 0; i < CountMRUFs(); i++) {
    int32 n = i + fTriggerBase;
    // Only single digits can be shortcuts: with a trigger base of 1, entries 0 to 8 get 1 to 9 and
    // the tenth gets none.
    char shortcut = fShowShortcuts && n >= 0 && n <= 9 ? char('0' + n) : 0;
    auto* item = new BMenuItem(EntryLabel(i).c_str(), new BMessage(EntryMessage(i)), shortcut,
                               shortcut != 0 ? uint32(B_SHIFT_KEY) : 0u);
    item->SetTarget(fTargetHandler);
    fTargetMenu->AddItem(item, fTargetBase + i);
  }
}

std::string mruf_delete_question(const std::string& format, const std::string& fileName,
                                 size_t limit) {
  std::string text = format;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, fileName);
  if (text.size() <= limit) return text;
  // The limit counts bytes. If a two-byte character occupies bytes 9 and 10 and the limit is 10,
  // the cut moves back to 9 and the whole character is dropped.
  size_t cut = limit;
  // Back up over continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
  text.resize(cut);
  return text;
}

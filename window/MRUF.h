// The list of recently used files: newest first, at most 1 to 20 paths, each once.
//
// Every path the list takes in or looks up is first put in one form (NormalPath), so a file
// reached through a linked folder is one entry; then paths are compared byte for byte (case
// counts). The list can generate its entries into a menu, each sending a copy of the message
// template with the file's "refs", and it keeps itself in a settings archive: one "MRUF"
// string per path, oldest first, so reading adds them back in order and the newest ends in
// front. Used on one thread (the main window's); no lock of its own.
#pragma once

#include <Archivable.h>

#include <Message.h>

#include <deque>
#include <optional>
#include <string>

class BHandler;
class BMenu;

class TMRUF : public korval::TArchivable {
 public:
  static constexpr const char* ARCHIVE_FIELD = "MRUF";
  static constexpr int32 DEFAULT_MAX = 10;
  static constexpr int32 MAX_LIMIT = 20;
  static constexpr const char* DEFAULT_SEPARATOR = "\xe3\x83\xbb";  // U+30FB, no "a": no prefix

  TMRUF();

  bool Archive(BMessage* archive) override;
  // Replaces the list with the archive's paths; always true.
  bool Unarchive(const BMessage& archive) override;

  // Moves a path already listed to the front, else puts a copy there and drops the oldest
  // beyond the maximum.
  void AddMRUF(const char* path);
  // The one form of a path in the list: absolute, with "." and ".." gone and its folder's
  // links resolved, its leaf kept (a link to a file is an entry of its own). It is the form
  // of the references the entries carry. A path whose folder is gone keeps its own form.
  static std::string NormalPath(const char* path);
  // The removed path; nothing for an index outside the list or a path not in it.
  std::optional<std::string> RemoveMRUF(int32 index);
  std::optional<std::string> RemoveMRUF(const char* path);
  int32 FindMRUF(const char* path) const;  // -1 when absent
  // Null for an index outside the list. Valid until the list changes.
  const char* MRUFAt(int32 index) const;
  int32 CountMRUFs() const { return int32(fPaths.size()); }
  void ClearMRUF() { fPaths.clear(); }
  void DeleteExtraMRUF();

  // Kept to 1..20; a lower maximum drops the oldest entries at once.
  void SetMaxMRUF(int32 maximum);
  int32 MaxMRUF() const { return fMaximum; }

  // Stored only; GenerateMenu applies them. Menu and handler are borrowed.
  void SetTgtMenu(BMenu* menu) { fTargetMenu = menu; }
  void SetTgtHandler(BHandler* handler) { fTargetHandler = handler; }
  void SetTgtBase(int32 index) { fTargetBase = index; }
  void SetTriggerBase(int32 number) { fTriggerBase = number; }
  void SetShowSC(bool show) { fShowShortcuts = show; }
  void SetSeparator(const std::string& format) { fSeparator = format; }
  // Copies the message into the template and deletes it.
  void SetMessage(BMessage* message);

  // Replaces the entries from the target base up to the next separator (or the menu's end)
  // by one entry per path. Nothing without a target menu.
  void GenerateMenu();

  // The accelerator letter of trigger number n: "0".."9", then "A".."Z"; empty beyond.
  static std::string TriggerLetter(int32 n);
  // The label of entry index: the accelerator in the separator format, then the file name.
  std::string EntryLabel(int32 index) const;
  // The message of entry index. A path that no longer resolves (its folder was deleted)
  // still gets its "refs", split from the path as it stands, so opening it reports the
  // missing file and it can still be removed from the history.
  BMessage EntryMessage(int32 index) const;

 private:
  bool fShowShortcuts = false;
  int32 fTargetBase = 0;
  int32 fTriggerBase = 0;
  int32 fMaximum = DEFAULT_MAX;
  std::deque<std::string> fPaths;  // index 0 is the newest
  std::string fSeparator = DEFAULT_SEPARATOR;
  BHandler* fTargetHandler = nullptr;
  BMenu* fTargetMenu = nullptr;
  BMessage fTemplate;
};

// The question of deleting one entry: format with its first "%s" replaced by the file's
// name, literally (a language file may hold any text, so it is never a printf format).
// The result is cut to at most limit bytes, never inside a UTF-8 character.
std::string mruf_delete_question(const std::string& format, const std::string& fileName,
                                 size_t limit = 2047);

// The language text table: every visible text of the program is looked up here by key.
//
// Filled from a language file (INI syntax, header "LLT File Format 100") or from the
// built-in text, resource 'CSTR' 3000. Loading adds to what the table holds; assign a fresh
// TLLT first for a clean table. No lock of its own: the language semaphore serialises
// reloading against the windows that read it.
#pragma once

#include <SupportDefs.h>

#include <map>
#include <string>

class BResources;
class TIniFile;

class TLLT {
 public:
  static constexpr const char* HEADER = "LLT File Format 100";
  static constexpr const char* MISSING_TEXT = "! ERROR !";
  static constexpr int32 LINE_LIMIT = 2048;
  static constexpr int32 BUILTIN_TEXT_ID = 3000;
  // A language file is tens of kilobytes. A larger file is refused unread: parsing one of
  // tens of megabytes would hold up every window while a language list is built.
  static constexpr off_t MAX_FILE_SIZE = 4 << 20;

  // What a lookup of a missing key shows while debug info is on. The user-interface layer
  // installs korval::show_msg here; this library does not link the widgets.
  using TDebugAlert = void (*)(const char* title, const char* key);
  static void SetDebugAlert(TDebugAlert alert);

  TLLT() = default;
  TLLT(const TLLT&) = default;
  TLLT& operator=(const TLLT&) = default;

  // -1 when the file is missing, unreadable, larger than MAX_FILE_SIZE or not a language file.
  int32 Load(const char* path);
  // resources null: the application's own. -1 when there is no 'CSTR' resource of that id.
  int32 Load(BResources* resources, long id);
  // 0, or -1 when the header is missing or wrong (the table is then untouched).
  int32 Load(TIniFile* ini);

  // The decoded text, "" for an empty one, "! ERROR !" for a key not in the table. Valid
  // until the table next changes.
  const char* Text(const char* key) const;

  void SET_SHOW_DB_INFO(bool show) { fShowDebugInfo = show; }
  std::string LanguageName() const { return fLanguageName; }
  std::string Writer() const { return fWriter; }
  std::string SpecialThanks() const { return fSpecialThanks; }
  const std::map<std::string, std::string>& TextMap() const { return fTextMap; }

 private:
  void Decode(std::string* text, const char* pattern, const char* replacement);
  void ResolveReferences();

  bool fShowDebugInfo = false;
  std::map<std::string, std::string> fTextMap;
  std::string fLanguageName;
  std::string fSpecialThanks;
  std::string fWriter;
};

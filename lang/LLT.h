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
  // A language file is some ten kilobytes; one larger than this is not a language file.
  static constexpr int64 MAX_FILE_SIZE = 256 * 1024;

  // What a lookup of a missing key shows while debug info is on. The user-interface layer
  // installs korval::show_msg here; this library does not link the widgets.
  using TDebugAlert = void (*)(const char* title, const char* key);
  static void SetDebugAlert(TDebugAlert alert);

  TLLT() = default;
  TLLT(const TLLT&) = default;
  TLLT& operator=(const TLLT&) = default;

  // -1 also for anything but a regular file (links followed) of at most MAX_FILE_SIZE bytes.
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

/*
 * Builds a map from language names to files by loading each candidate, because the name comes from
 * the loaded table and not from the file name.
 */
#include "LangFiles.h"

#include <LLT.h>

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include <cstring>

namespace korval {

namespace {

bool ends_in_llt(const char* path) {
  const size_t length = std::strlen(path);
  // The length test keeps the pointer from starting before a path shorter than three bytes.
  return length >= 3 && std::strcmp(path + length - 3, "llt") == 0;
}

}  // namespace

void get_lang_files(const char* folder, TLangList* list) {
  if (list == nullptr) return;
  BDirectory directory(folder != nullptr ? folder : "");
  // A folder that cannot be opened is skipped quietly; the built-in entry is added all the same.
  if (directory.InitCheck() == B_OK) {
    BEntry entry;
    while (directory.GetNextEntry(&entry, true) == B_OK) {
      BPath path;
      if (entry.GetPath(&path) != B_OK || path.Path() == nullptr || !ends_in_llt(path.Path()))
        continue;
      TLLT table;
      if (table.Load(path.Path()) == 0) (*list)[table.LanguageName()] = path.Path();
    }
  }
  TLLT builtin;
  builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID);
  (*list)[builtin.LanguageName()] = "";
}

void get_lang_files(const std::vector<std::string>& folders, TLangList* list) {
  for (const std::string& folder : folders) get_lang_files(folder.c_str(), list);
  // With no folders the loop adds nothing, so this call supplies the built-in entry.
  if (folders.empty()) get_lang_files(nullptr, list);
}

bool is_lang_file(const char* path) {
  TLLT language;
  return path != nullptr && language.Load(path) == 0;
}

}  // namespace korval

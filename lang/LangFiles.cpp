/*
 * Tests each candidate by loading it into a scratch TLLT, keeping only its language name and path.
 */
#include "LangFiles.h"

#include "LLT.h"

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

namespace korval {

void get_lang_files(const char* folder, TLangList* list) {
  if (list == nullptr) return;
  BDirectory dir(folder != nullptr ? folder : "");
  BEntry entry;
  while (dir.InitCheck() == B_OK && dir.GetNextEntry(&entry, false) == B_OK) {
    BPath path;
    if (entry.GetPath(&path) != B_OK || path.Path() == nullptr) continue;
    // The path in the folder, even for a link: that is what the preference keeps.
    const std::string full = path.Path();
    // Without the size test, size() - 3 could wrap round and compare would throw.
    if (full.size() < 3 || full.compare(full.size() - 3, 3, "llt") != 0) continue;
    // Fresh each time: a file without "Language" would otherwise be listed under the previous
    // file's name.
    TLLT language;
    if (language.Load(full.c_str()) == 0) (*list)[language.LanguageName()] = full;
  }
  TLLT builtin;
  if (builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID) == 0) (*list)[builtin.LanguageName()] = "";
}

bool is_lang_file(const char* path) {
  TLLT language;
  return path != nullptr && language.Load(path) == 0;
}

}  // namespace korval

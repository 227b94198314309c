// The languages a user can choose: the language files of a folder and the built-in text.
#pragma once

#include <map>
#include <string>

namespace korval {

// Language name (the file's "Language", "" when it has none) to the file's full path; the
// built-in text maps its name to "". Ordered byte-wise, the order the menus show.
using TLangList = std::map<std::string, std::string>;

// Adds every file of folder whose name ends in "llt" (that case, no dot needed) and that
// loads as a language file, then the built-in text, which so wins over a file of its name.
// Among files of one name the one the walk meets last wins. The list is not cleared first.
// A missing folder adds the built-in text only.
void get_lang_files(const char* folder, TLangList* list);

// Whether path leads to a file that loads as a language file (its name does not matter).
bool is_lang_file(const char* path);

}  // namespace korval

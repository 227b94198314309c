// The list of languages the program can show: every language file of a folder, and the
// built-in text. It reads each file through the text table, so it sits in the library's
// half above the table rather than beside the other system helpers.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace korval {

// Language name → full path of its file; the built-in text's name maps to "". Ordered
// byte-wise by name, the order menus show.
using TLangList = std::map<std::string, std::string>;

// Adds an entry for each file of folder (links followed) whose path ends in "llt" (no dot
// needed, case matters) and that loads as a language file, then one for the built-in text.
// Names met again replace what was there: among files the one walked last wins, and the
// built-in text wins over every file. The list is not cleared first.
void get_lang_files(const char* folder, TLangList* list);
// The same for each folder in turn: a name in a later folder replaces an earlier one's.
void get_lang_files(const std::vector<std::string>& folders, TLangList* list);

// Whether path leads to a file that loads as a language file (its name does not matter).
bool is_lang_file(const char* path);

}  // namespace korval

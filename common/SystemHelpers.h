// System helpers without user interface: where files live, and copying a file with its
// attributes. The alerts, help and web page helpers are in the UI half of the library.
#pragma once

#include <Entry.h>

namespace korval {

enum TBaseDir : int32 {
  BASE_DIR_PATH = 0,           // the folder given as the last argument
  BASE_DIR_APPLICATION = 1,    // the program folder, then the subfolder
  BASE_DIR_USER_SETTINGS = 2,  // the settings folder, "KORVAL", then the subfolder
};

// Points entry at name in the base folder, making missing folders; the file need not exist.
// A name that begins with "/" is used as it is.
bool get_entry(const char* name, BEntry* entry, TBaseDir kind, const char* subfolder);

// Data and attributes of source into target (a file, or a folder to copy into). The file is
// replaced as a whole; paths never pass through a shell. B_ERROR if the copy fails.
status_t copy_file(const char* source, const char* target);

double abs(double value);

}  // namespace korval

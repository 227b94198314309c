// Standard folders of the user and the system, after the XDG base directory rules, and the
// folder of the running program.
#pragma once

#include "Path.h"

enum directory_which {
  B_USER_DIRECTORY,           // $HOME
  B_USER_SETTINGS_DIRECTORY,  // $XDG_CONFIG_HOME, else ~/.config
  B_USER_DATA_DIRECTORY,      // $XDG_DATA_HOME, else ~/.local/share
  B_USER_CACHE_DIRECTORY,     // $XDG_CACHE_HOME, else ~/.cache
  B_SYSTEM_TEMP_DIRECTORY,    // $TMPDIR, else /tmp
};

// An XDG variable that is unset, empty or relative is ignored, as the XDG rules say. With
// create, a missing folder is made (with its parents, mode 0700 as XDG asks).
status_t find_directory(directory_which which, BPath* path, bool create = false);

// The running executable (through /proc/self/exe, so links and a bare argv[0] do not matter).
status_t get_executable_path(BPath* path);
// The folder that holds it: where Language/ and the help file sit.
status_t get_program_folder(BPath* path);

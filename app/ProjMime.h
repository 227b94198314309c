// The project file type at the first start of a build that was not installed: the files of
// app/DesktopFiles.h under the user's own $XDG_DATA_HOME (else ~/.local/share), the program
// as the type's default application in $XDG_CONFIG_HOME/mimeapps.list, and the databases
// refreshed when their tools exist. An installed program brought these files with it under
// its prefix and writes nothing. Files are replaced atomically.
#pragma once

#include "DesktopFiles.h"

#include <ProjectFile.h>  // PROJ_MIME_TYPE, PROJ_EXT

#include <string>

namespace kalvo_mime {

// Writes every file for the program at programPath, unless it was installed with them. False
// when any of them could not be written or the path cannot be named in a desktop entry; what
// was written stays.
bool register_project_type(const std::string& programPath);

// mimeapps.list text with `type` defaulting to `desktopId` in [Default Applications]; every
// other line is kept as it was.
std::string with_default_application(const std::string& mimeapps, const std::string& type,
                                     const std::string& desktopId);

}  // namespace kalvo_mime

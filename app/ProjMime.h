// The project file type on the desktop's MIME database: a shared-mime-info package (the type
// and the glob "*.kvop"), a desktop entry that names the program for the type, the program
// as the type's default application, and the icons. Everything goes under the user's own
// $XDG_DATA_HOME (else ~/.local/share) and $XDG_CONFIG_HOME (mimeapps.list); the databases
// are refreshed when their tools exist. Files are replaced atomically.
#pragma once

#include <ProjectFile.h>  // PROJ_MIME_TYPE, PROJ_EXT

#include <string>

namespace kalvo_mime {

inline constexpr const char* DESKTOP_ID = "korval-vintarokalivox.desktop";
inline constexpr const char* APP_ICON_NAME = "korval-vintarokalivox";
// The icon name of the type, as shared-mime-info derives it (the "/" becomes "-").
inline constexpr const char* PROJ_ICON_NAME = "text-x-vnd.KORVAL-VintaroKalivox-Project";

// Writes every file for the program at programPath. False when any of them could not be
// written or the path cannot be named in a desktop entry; what was written stays.
bool register_project_type(const std::string& programPath);

// The program path as one argument of a desktop entry's Exec key (quoted and escaped so no
// character of it acts as a field code or separator); empty when it holds a control
// character, which no Exec line can carry.
std::string desktop_exec_argument(const std::string& path);

// mimeapps.list text with `type` defaulting to `desktopId` in [Default Applications]; every
// other line is kept as it was.
std::string with_default_application(const std::string& mimeapps, const std::string& type,
                                     const std::string& desktopId);

}  // namespace kalvo_mime

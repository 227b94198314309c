// The files that make the program known to a freedesktop desktop: a shared-mime-info package
// for the project type (glob "*.kvop"), a desktop entry that opens projects with the program,
// and the program's icon in the hicolor theme, for the program and for the type. One writer
// serves both places they go: <prefix>/share when the program is installed, and
// $XDG_DATA_HOME at the first start of a build that was not (app/ProjMime.h), so the two
// never differ but for the program's path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo_mime {

inline constexpr const char* DESKTOP_ID = "korval-vintarokalivox.desktop";
inline constexpr const char* MIME_PACKAGE_NAME = "korval-vintarokalivox.xml";
inline constexpr const char* APP_ICON_NAME = "korval-vintarokalivox";
// The icon name of the type, as shared-mime-info derives it (the "/" becomes "-").
inline constexpr const char* PROJ_ICON_NAME = "text-x-vnd.KORVAL-VintaroKalivox-Project";

// The program path as one argument of a desktop entry's Exec key, escaped so that no
// character of it acts as a field code or separator (quoted only when it holds one of the
// characters the key reserves); empty when it holds a control character, which no Exec line
// can carry.
std::string desktop_exec_argument(const std::string& path);

std::string mime_package();
// The desktop entry for the program at programPath; empty when the path cannot be named in it.
std::string desktop_entry(const std::string& programPath);

// Writes the MIME package, the desktop entry and the icons into the data folder dataFolder
// (a freedesktop data folder such as ~/.local/share or /usr/share), making missing folders;
// files are replaced whole. False when any could not be written or the program's path cannot
// be named; what was written stays, and is added to `written` when it is given.
bool write_desktop_files(const std::filesystem::path& dataFolder, const std::string& programPath,
                         std::vector<std::filesystem::path>* written = nullptr);

// Replaces the file at path with data as a whole (making missing folders), or leaves it as it
// was; false then.
bool replace_file(const std::filesystem::path& path, std::string_view data);

// True when the program at programPath (<prefix>/lib/kalvo/kalvo) was installed with these
// files in <prefix>/share: the desktop knows it already.
bool installed_with_desktop_files(const std::string& programPath);

}  // namespace kalvo_mime

/*
 * Generates the MIME package and desktop entry as text and writes them, with the icons, into a
 * data folder. write_desktop_files drives the rest: it builds the entry around the escaped program
 * path, then passes each file to replace_file and collects the outcome.
 * installed_with_desktop_files looks for the package and the entry under the same names, so a
 * change of name or layout must reach both functions.
 */
#include "DesktopFiles.h"

#include <AppIcons.h>
#include <AtomicFile.h>
#include <ProjectFile.h>  // PROJ_MIME_TYPE, PROJ_EXT

#include <cstring>

namespace kalvo_mime {

namespace fs = std::filesystem;

bool replace_file(const fs::path& path, std::string_view data) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  BAtomicFile file;
  if (file.SetTo(path.c_str()) != B_OK) return false;
  // A short write counts as a failure: returning before Commit leaves the old file in place.
  if (file.Write(data.data(), data.size()) != ssize_t(data.size())) return false;
  return file.Commit() == B_OK;
}

std::string desktop_exec_argument(const std::string& path) {
  // Quoting rules of the Exec key, then the escapes of a desktop entry's string values.
  bool reserved = false;
  for (char c : path) {
    // The cast keeps UTF-8 bytes above 0x7f from turning negative where char is signed and being
    // taken for control characters. Refusing the zero byte here also matters to strchr below,
    // which would match it against the string's terminator.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    reserved = reserved || std::strchr(" \t\"'\\><~|&;$*?#`()", c) != nullptr;
  }
  std::string quoted = reserved ? "\"" : "";
  // A percent sign is doubled because a single one starts a field code; it does not by itself call
  // for quotes, so /a%b becomes /a%%b.
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (reserved) quoted += '"';
  std::string escaped;
  // The second layer doubles every backslash the first one added: /a$b is first quoted as "/a\$b"
  // and ends as "/a\\$b".
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string mime_package() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         PROJ_MIME_TYPE +
         "\">\n"
         "    <comment>Vintaro Kalivox project</comment>\n"
         "    <sub-class-of type=\"text/plain\"/>\n"
         "    <icon name=\"" +
         PROJ_ICON_NAME +
         "\"/>\n"
         "    <glob pattern=\"*." +
         PROJ_EXT +
         "\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string desktop_entry(const std::string& programPath) {
  const std::string exec = desktop_exec_argument(programPath);
  if (exec.empty()) return {};
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Vintaro Kalivox\n"
             "GenericName=MIDI Filter\n"
             "Comment=MIDI filter that chooses the instrument of every channel\n"
             "Exec=") +
         exec +
         " %F\n"
         "Icon=" +
         APP_ICON_NAME +
         "\n"
         "Terminal=false\n"
         "Categories=AudioVideo;Audio;Midi;\n"
         "Keywords=MIDI;JACK;General MIDI;Program Change;Instrument;\n"
         "MimeType=" +
         PROJ_MIME_TYPE +
         ";\n"
         // Qt names the window's class after the executable.
         "StartupWMClass=kalvo\n";
}

bool write_desktop_files(const fs::path& dataFolder, const std::string& programPath,
                         std::vector<fs::path>* written) {
  // Built before anything is written, so a path that cannot be named leaves the folder untouched.
  const std::string entry = desktop_entry(programPath);
  if (entry.empty()) return false;
  bool ok = true;
  // A failed file only clears ok; the remaining files are still tried.
  auto write = [&](const fs::path& path, std::string_view data) {
    if (!replace_file(path, data)) {
      ok = false;
      return;
    }
    if (written != nullptr) written->push_back(path);
  };
  write(dataFolder / "mime" / "packages" / MIME_PACKAGE_NAME, mime_package());
  write(dataFolder / "applications" / DESKTOP_ID, entry);
  for (int size : kalvo_app_icon_sizes()) {
    const std::string_view png = kalvo_app_icon_png(size);
    const fs::path theme = dataFolder / "icons" / "hicolor" /
                           (std::to_string(size) + "x" + std::to_string(size));
    write(theme / "apps" / (std::string(APP_ICON_NAME) + ".png"), png);
    // The same picture serves the program and the project type, under two names: size 48 goes to
    // 48x48/apps and 48x48/mimetypes.
    write(theme / "mimetypes" / (std::string(PROJ_ICON_NAME) + ".png"), png);
  }
  return ok;
}

bool installed_with_desktop_files(const std::string& programPath) {
  const fs::path folder = fs::path(programPath).parent_path();
  // For /usr/lib/kalvo/kalvo the folder is /usr/lib/kalvo, and two levels up from it gives
  // /usr/share.
  if (folder.filename() != "kalvo" || folder.parent_path().filename() != "lib") return false;
  const fs::path share = folder.parent_path().parent_path() / "share";
  // With an error code passed, a folder that cannot be examined counts as missing instead of
  // throwing.
  std::error_code error;
  return fs::exists(share / "applications" / DESKTOP_ID, error) &&
         fs::exists(share / "mime" / "packages" / MIME_PACKAGE_NAME, error);
}

}  // namespace kalvo_mime

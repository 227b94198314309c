/*
 * Registers the project type for the current user: desktop files first, then the default
 * application in mimeapps.list, then the refresh tools, which read what was just written.
 * with_default_application works on text alone and leaves reading and replacing the file to
 * register_project_type.
 */
#include "ProjMime.h"

#include <FindDirectory.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kalvo_mime {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultSection = "[Default Applications]";

// A file that is missing or cannot be opened gives an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a refresh tool when it exists; never through a shell. A tool that hangs is stopped.
void run_tool(const char* tool, const std::string& argument) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QString::fromUtf8(tool), QStringList{QString::fromStdString(argument)});
  if (!process.waitForStarted()) return;  // not installed
  if (!process.waitForFinished(10000)) {
    // The second wait collects the killed process before the QProcess object is destroyed.
    process.kill();
    process.waitForFinished();
  }
}

}  // namespace

std::string with_default_application(const std::string& mimeapps, const std::string& type,
                                     const std::string& desktopId) {
  // Replaces the first entry for the type in the default section, or else adds one. For the lines
  // "[Default Applications]", "a=b", "" and "[Other]", sectionEnd is 3, the step back over the
  // blank line gives 2, and the entry lands directly under "a=b". Empty input gives just the
  // header and the entry.
  const std::string line = type + "=" + desktopId;
  std::vector<std::string> lines;
  std::istringstream in(mimeapps);
  for (std::string l; std::getline(in, l);) lines.push_back(l);

  auto trimmed = [](const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  bool inSection = false, sectionSeen = false, done = false;
  // This value stands when no other header follows the section.
  size_t sectionEnd = lines.size();
  for (size_t i = 0; i < lines.size() && !done; i++) {
    std::string t = trimmed(lines[i]);
    if (!t.empty() && t[0] == '[') {
      if (inSection) {
        sectionEnd = i;
        break;
      }
      inSection = t == kDefaultSection;
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    size_t eq = t.find('=');
    // The whole key must match, so a line commented out with # is not taken for the entry.
    if (eq != std::string::npos && trimmed(t.substr(0, eq)) == type) {
      lines[i] = line;
      done = true;
    }
  }
  if (!done) {
    if (sectionSeen) {
      // Right after the section's last entry, before the blank lines that part it from the next.
      size_t at = sectionEnd;
      while (at > 0 && trimmed(lines[at - 1]).empty()) at--;
      lines.insert(lines.begin() + long(at), line);
    } else {
      if (!lines.empty() && !trimmed(lines.back()).empty()) lines.push_back("");
      lines.push_back(kDefaultSection);
      lines.push_back(line);
    }
  }
  // Every line gets a newline, so a last line that had none gains one.
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool register_project_type(const std::string& programPath) {
  if (installed_with_desktop_files(programPath)) return true;
  if (desktop_exec_argument(programPath).empty()) return false;
  BPath data, config;
  if (find_directory(B_USER_DATA_DIRECTORY, &data, true) != B_OK ||
      find_directory(B_USER_SETTINGS_DIRECTORY, &config, true) != B_OK)
    return false;
  const fs::path dataHome = data.Path(), configHome = config.Path();
  bool ok = write_desktop_files(dataHome, programPath);
  const fs::path mimeapps = configHome / "mimeapps.list";
  // The call stands left of && so that it runs even when the desktop files failed.
  ok = replace_file(mimeapps, with_default_application(read_all(mimeapps), PROJ_MIME_TYPE,
                                                       DESKTOP_ID)) &&
       ok;
  run_tool("update-mime-database", (dataHome / "mime").string());
  run_tool("update-desktop-database", (dataHome / "applications").string());
  return ok;
}

}  // namespace kalvo_mime

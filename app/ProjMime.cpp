#include "ProjMime.h"

#include <AppIcons.h>
#include <AtomicFile.h>
#include <FindDirectory.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kalvo_mime {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultSection = "[Default Applications]";
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

bool write_atomically(const fs::path& path, const std::string& data) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  BAtomicFile file;
  if (file.SetTo(path.c_str()) != B_OK) return false;
  if (file.Write(data.data(), data.size()) != ssize_t(data.size())) return false;
  return file.Commit() == B_OK;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string png_of(int size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!kalvo_app_icon(size).save(&buffer, "PNG")) return {};
  return bytes.toStdString();
}

// Runs a refresh tool when it exists; never through a shell. A tool that hangs is stopped.
void run_tool(const char* tool, const std::string& argument) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QString::fromUtf8(tool), QStringList{QString::fromStdString(argument)});
  if (!process.waitForStarted()) return;  // not installed
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
  }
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

std::string desktop_entry(const std::string& exec) {
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Vintaro Kalivox\n"
             "Comment=MIDI filter that chooses the instrument of every channel\n"
             "Exec=") +
         exec +
         " %F\n"
         "Icon=" +
         APP_ICON_NAME +
         "\n"
         "Terminal=false\n"
         "Categories=AudioVideo;Audio;Midi;\n"
         "MimeType=" +
         PROJ_MIME_TYPE + ";\n";
}

}  // namespace

std::string desktop_exec_argument(const std::string& path) {
  // Quoting rules of the Exec key, then the escapes of a desktop entry's string values.
  std::string quoted = "\"";
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string with_default_application(const std::string& mimeapps, const std::string& type,
                                     const std::string& desktopId) {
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
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool register_project_type(const std::string& programPath) {
  BPath data, config;
  if (find_directory(B_USER_DATA_DIRECTORY, &data, true) != B_OK ||
      find_directory(B_USER_SETTINGS_DIRECTORY, &config, true) != B_OK)
    return false;
  const fs::path dataHome = data.Path(), configHome = config.Path();
  const std::string exec = desktop_exec_argument(programPath);
  if (exec.empty()) return false;

  bool ok = write_atomically(dataHome / "mime" / "packages" / "korval-vintarokalivox.xml",
                             mime_package());
  ok = write_atomically(dataHome / "applications" / DESKTOP_ID, desktop_entry(exec)) && ok;
  const fs::path mimeapps = configHome / "mimeapps.list";
  ok = write_atomically(mimeapps, with_default_application(read_all(mimeapps), PROJ_MIME_TYPE,
                                                           DESKTOP_ID)) &&
       ok;
  for (int size : kIconSizes) {
    std::string png = png_of(size);
    const fs::path theme = dataHome / "icons" / "hicolor" /
                           (std::to_string(size) + "x" + std::to_string(size));
    ok = !png.empty() && write_atomically(theme / "mimetypes" / (std::string(PROJ_ICON_NAME) + ".png"), png) &&
         write_atomically(theme / "apps" / (std::string(APP_ICON_NAME) + ".png"), png) && ok;
  }
  run_tool("update-mime-database", (dataHome / "mime").string());
  run_tool("update-desktop-database", (dataHome / "applications").string());
  return ok;
}

}  // namespace kalvo_mime

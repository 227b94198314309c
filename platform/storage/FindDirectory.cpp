/*
 * Works out folder paths from environment variables, with the password database as the last source
 * for the home folder, and finds the running program through /proc. find_directory picks the
 * folder, creates it if asked, and sets the caller's BPath as its last step.
 */
#include "FindDirectory.h"

#include "Directory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

std::string home_folder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  // The call can return 0 with found null when the user has no entry. pw_dir points into the local
  // buffer, and the returned std::string copies it before the buffer goes away.
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::string xdg_folder(const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  std::string home = home_folder();
  if (home.empty()) return {};
  // With HOME=/home/user and XDG_DATA_HOME unset, this gives /home/user/.local/share.
  return (std::filesystem::path(home) / fallback).string();
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool create) {
  if (path == nullptr) return B_BAD_VALUE;
  std::string folder;
  switch (which) {
    case B_USER_DIRECTORY: folder = home_folder(); break;
    case B_USER_SETTINGS_DIRECTORY: folder = xdg_folder("XDG_CONFIG_HOME", ".config"); break;
    case B_USER_DATA_DIRECTORY: folder = xdg_folder("XDG_DATA_HOME", ".local/share"); break;
    case B_USER_CACHE_DIRECTORY: folder = xdg_folder("XDG_CACHE_HOME", ".cache"); break;
    case B_SYSTEM_TEMP_DIRECTORY: {
      const char* tmp = getenv("TMPDIR");
      folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
      break;
    }
    default: return B_BAD_VALUE;
  }
  if (folder.empty()) return B_ENTRY_NOT_FOUND;
  if (create) {
    status_t status = create_directory(folder.c_str(), 0700);
    if (status != B_OK) return status;
  }
  return path->SetTo(folder.c_str());
}

status_t get_executable_path(BPath* path) {
  if (path == nullptr) return B_BAD_VALUE;
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) return b_status_from_errno(errno);
  // readlink cuts a long path without an error, so a result that fills the whole space offered may
  // be incomplete and is refused. It writes no NUL either, hence the next line.
  if (size_t(n) >= sizeof buffer - 1) return B_NAME_TOO_LONG;
  buffer[n] = '\0';
  return path->SetTo(buffer);
}

status_t get_program_folder(BPath* path) {
  if (path == nullptr) return B_BAD_VALUE;
  BPath exe;
  status_t status = get_executable_path(&exe);
  if (status != B_OK) return status;
  return exe.GetParent(path);
}

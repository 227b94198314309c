#include "StoragePrivate.h"

#include "StorageDefs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvo::storage {

status_t absolute_path(const char* path, std::string* out) {
  if (path == nullptr || *path == '\0') return B_BAD_VALUE;
  std::string full;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return b_status_from_errno(errno);
    full = cwd;
    full += '/';
  }
  full += path;

  std::vector<std::string> parts;
  size_t i = 0;
  while (i < full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string result;
  for (const auto& p : parts) {
    result += '/';
    result += p;
  }
  if (result.empty()) result = "/";
  status_t status = check_length(result);
  if (status != B_OK) return status;
  *out = std::move(result);
  return B_OK;
}

void split_path(const std::string& path, std::string* folder, std::string* leaf) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder->clear();
    *leaf = path;
  } else if (path == "/") {
    *folder = "/";
    leaf->clear();
  } else {
    *folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    *leaf = path.substr(slash + 1);
  }
}

std::string join_path(const std::string& folder, const std::string& leaf) {
  if (leaf.empty()) return folder;
  if (folder == "/") return "/" + leaf;
  return folder + "/" + leaf;
}

status_t resolve_folder(std::string* path) {
  if (*path == "/") return B_OK;
  std::string folder, leaf;
  split_path(*path, &folder, &leaf);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return b_status_from_errno(errno);
  struct stat st;
  if (stat(resolved, &st) != 0) return b_status_from_errno(errno);
  if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
  std::string result = join_path(resolved, leaf);
  status_t status = check_length(result);
  if (status != B_OK) return status;
  *path = std::move(result);
  return B_OK;
}

status_t check_length(const std::string& path) {
  if (path.size() >= B_PATH_NAME_LENGTH) return B_NAME_TOO_LONG;
  size_t slash = path.rfind('/');
  size_t leaf = slash == std::string::npos ? path.size() : path.size() - slash - 1;
  if (leaf >= B_FILE_NAME_LENGTH) return B_NAME_TOO_LONG;
  return B_OK;
}

}  // namespace kalvo::storage

/*
 * Turns path text into the form the storage helpers work with: absolute_path makes it absolute and
 * folded, and resolve_folder then replaces the folder part with its real location. Both build the
 * result apart and store it only after check_length accepts it, so a failure leaves the caller's
 * string as it was.
 */
#include "StoragePrivate.h"

#include "StorageDefs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace kalvo::storage {

status_t absolute_path(const char* path, std::string* out) {
  if (path == nullptr || *path == '\0') return B_BAD_VALUE;
  std::error_code error;
  std::string result = std::filesystem::absolute(path, error).lexically_normal().string();
  if (error) return b_status_from_errno(error.value());
  // A folder is named without the slash that lexical folding leaves after it.
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  status_t status = check_length(result);
  if (status != B_OK) return status;
  *out = std::move(result);
  return B_OK;
}

void split_path(const std::string& path, std::string* folder, std::string* leaf) {
  const std::filesystem::path whole(path);
  *folder = whole.parent_path().string();
  *leaf = whole.filename().string();
}

std::string join_path(const std::string& folder, const std::string& leaf) {
  // Appending an empty leaf through std::filesystem would end the result in a slash, "/a/" instead
  // of "/a".
  if (leaf.empty()) return folder;
  return (std::filesystem::path(folder) / leaf).string();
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
  // Following links can make the path longer than the one passed in, so the result is what gets
  // measured.
  status_t status = check_length(result);
  if (status != B_OK) return status;
  *path = std::move(result);
  return B_OK;
}

status_t check_length(const std::string& path) {
  // A size equal to the limit is refused too. Sizes count bytes, not characters.
  if (path.size() >= B_PATH_NAME_LENGTH) return B_NAME_TOO_LONG;
  if (std::filesystem::path(path).filename().native().size() >= B_FILE_NAME_LENGTH)
    return B_NAME_TOO_LONG;
  return B_OK;
}

}  // namespace kalvo::storage

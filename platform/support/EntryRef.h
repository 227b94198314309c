// The reference to a file system entry that messages carry ("refs", "directory").
// On Linux an entry is named by its folder's absolute path and its leaf name; the leaf is not
// resolved, so a reference to a symbolic link stays a reference to the link.
#pragma once

#include <filesystem>
#include <string>

struct entry_ref {
  std::string directory;  // absolute path of the folder that holds the entry; empty when unset
  std::string name;       // the entry's name inside that folder

  entry_ref() = default;
  entry_ref(std::string dir, std::string leaf) : directory(std::move(dir)), name(std::move(leaf)) {}

  bool IsSet() const { return !directory.empty() && !name.empty(); }
  // "/dir/name", "/name" for an entry of the root, or empty when unset.
  std::string Path() const {
    if (!IsSet()) return {};
    if (directory == "/") return "/" + name;
    return directory + "/" + name;
  }
  bool operator==(const entry_ref&) const = default;
};

// The reference to the entry an absolute path names, its leaf not resolved; unset for a
// relative path or one that names no leaf ("/").
inline entry_ref entry_ref_for_path(const std::filesystem::path& path) {
  if (!path.is_absolute() || !path.has_filename()) return entry_ref();
  return entry_ref(path.parent_path().string(), path.filename().string());
}

// A scratch folder per test, and a small file system mounted for the cases that need one.
#pragma once

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

class ScratchDir {
 public:
  ScratchDir() : fPath(fFolder.Path().string()) {}
  // Unmounted before the folder goes.
  ~ScratchDir() {
    if (fMounted) umount2(fPath.c_str(), MNT_DETACH);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return fPath; }
  std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

  // Mounts a fresh file system here; false (and the test should skip) where that is not allowed.
  bool Mount(const char* type, const char* options) {
    if (mount(type, fPath.c_str(), type, 0, options) != 0) return false;
    fMounted = true;
    return true;
  }
  bool RemountReadOnly(const char* type) {
    return mount(type, fPath.c_str(), type, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  kalvo_test::TempFolder fFolder{"kalvo-storage"};
  std::string fPath;
  bool fMounted = false;
};

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline size_t count_entries(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Some build machines keep /tmp on a file system without user attributes.
inline bool user_xattrs_supported(const std::string& path) {
  if (setxattr(path.c_str(), "user.kalvo_probe", "1", 1, 0) != 0) return false;
  removexattr(path.c_str(), "user.kalvo_probe");
  return true;
}

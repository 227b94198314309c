// A fresh folder of the test's own in the temporary folder, removed with everything in it
// when the object goes. Its path has no links in it, so it compares equal to the paths the
// code under test resolves.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kalvo_test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "kalvo") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    std::error_code ec;
    fPath = std::filesystem::canonical(pattern, ec);
    if (ec) fPath = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& Path() const { return fPath; }
  std::filesystem::path operator/(const std::string& leaf) const { return fPath / leaf; }

 private:
  std::filesystem::path fPath;
};

}  // namespace kalvo_test

// Makes `program` the desktop's opener (xdg-open) for the code under test by putting a folder
// that holds it first on PATH; without a program, PATH holds no opener at all. PATH is as it
// was once the object goes.
#pragma once

#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kalvo_test {

class OpenerOnPath {
 public:
  explicit OpenerOnPath(const std::filesystem::path& program = {}) : fFolder("kalvo-opener") {
    const char* path = std::getenv("PATH");
    fHadPath = path != nullptr;
    if (fHadPath) fOldPath = path;
    std::string newPath = fFolder.Path().string();
    if (!program.empty()) {
      const std::filesystem::path opener = fFolder / "xdg-open";
      std::ofstream(opener) << "#!/bin/sh\nexec '" << program.string() << "' \"$@\"\n";
      std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
      if (fHadPath) newPath += ":" + fOldPath;
    }
    setenv("PATH", newPath.c_str(), 1);
  }
  ~OpenerOnPath() {
    if (fHadPath) setenv("PATH", fOldPath.c_str(), 1);
    else unsetenv("PATH");
  }
  OpenerOnPath(const OpenerOnPath&) = delete;
  OpenerOnPath& operator=(const OpenerOnPath&) = delete;

 private:
  TempFolder fFolder;
  std::string fOldPath;
  bool fHadPath = false;
};

}  // namespace kalvo_test

// Install step: writes the desktop's files for the installed program (its path as the
// desktop will start it) into a data folder under the install's root.
//   kalvo-desktop-files <program path> <data folder>
// Prints every file it wrote, one a line, for the install's manifest.
#include <DesktopFiles.h>

#include <cstdio>
#include <filesystem>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program path> <data folder>\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> written;
  bool ok = kalvo_mime::write_desktop_files(argv[2], argv[1], &written);
  for (const auto& path : written) std::printf("%s\n", path.c_str());
  if (!ok) std::fprintf(stderr, "%s: cannot write the desktop's files under %s\n", argv[0], argv[2]);
  return ok ? 0 : 1;
}

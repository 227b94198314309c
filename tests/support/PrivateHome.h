// A fresh $HOME and $XDG_CONFIG_HOME for each test, so settings never touch the user's own.
#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class PrivateHome : public ::testing::Test {
 protected:
  void SetUp() override {
    fFolder = std::make_unique<kalvo_test::TempFolder>("kalvo-home");
    fHome = fFolder->Path();
    ASSERT_FALSE(fHome.empty());
    fConfig = fHome / ".config";
    setenv("HOME", fHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(Settings(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::permissions(Shared(), std::filesystem::perms::owner_all, ignored);
    fFolder.reset();
  }

  std::filesystem::path Settings() const { return fConfig / "KORVAL" / "VintaroKalivox"; }
  std::filesystem::path Shared() const { return fConfig / "KORVAL" / "Shared"; }

  static void Write(const std::filesystem::path& path, const std::string& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The folder exists but cannot be written (tests run as root, who ignores modes, so the
  // folder is replaced by a file that sits where it should be).
  static void MakeUnwritable(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    Write(folder, "not a folder");
  }

  std::unique_ptr<kalvo_test::TempFolder> fFolder;
  std::filesystem::path fHome;
  std::filesystem::path fConfig;
};

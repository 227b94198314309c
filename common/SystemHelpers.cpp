/*
 * Turns a name and a kind of base folder into an entry, and copies files with their attributes.
 * For the application and settings kinds the folder is created before the entry is set; a name
 * that begins with "/" bypasses the kind. copy_file works in two stages, first the data through an
 * atomic file, then the attributes on the reopened target, so an error in the second stage comes
 * after the data are in place.
 */
#include "SystemHelpers.h"

#include "TextUtils.h"

#include <AtomicFile.h>
#include <Directory.h>
#include <File.h>
#include <FindDirectory.h>
#include <Node.h>
#include <Path.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace korval {

namespace {

std::string joined(const std::string& folder, const char* sub) {
  if (sub == nullptr || sub[0] == '\0') return folder;
  // The path operator replaces the folder if sub begins with "/": "/a" and "b" give "/a/b", but
  // "/a" and "/b" give "/b".
  return (std::filesystem::path(folder) / sub).string();
}

bool set_in(BEntry* entry, const std::string& folder, const char* name) {
  BPath path(folder.c_str(), name);
  return path.InitCheck() == B_OK && entry->SetTo(path.Path()) == B_OK;
}

}  // namespace

bool get_entry(const char* name, BEntry* entry, TBaseDir kind, const char* subfolder) {
  if (name == nullptr || name[0] == '\0' || entry == nullptr) return false;
  if (name[0] == '/') {
    entry->SetTo(name);
    return true;
  }
  switch (kind) {
    case BASE_DIR_PATH: {
      // Normalized, so that "." or another relative folder becomes an absolute path before the
      // name is added.
      BPath folder(subfolder != nullptr && subfolder[0] != '\0' ? subfolder : ".", nullptr, true);
      return folder.InitCheck() == B_OK && set_in(entry, folder.Path(), name);
    }
    case BASE_DIR_APPLICATION: {
      BPath program;
      if (get_program_folder(&program) != B_OK) return false;
      std::string folder = joined(program.Path(), subfolder);
      create_directory(folder.c_str(), 0777);
      return set_in(entry, folder, name);
    }
    case BASE_DIR_USER_SETTINGS: {
      BPath settings;
      if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true) != B_OK) return false;
      std::string folder = joined(joined(settings.Path(), "KORVAL"), subfolder);
      create_directory(folder.c_str(), 0777);
      set_in(entry, folder, name);
      return true;
    }
  }
  return true;
}

status_t copy_file(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return B_ERROR;
  std::string to = target;
  // Links are followed here, so a link to a folder counts as a folder: "/a/x.txt" copied to "/b"
  // becomes "/b/x.txt".
  if (BEntry(target, true).IsDirectory())
    to = (std::filesystem::path(to) / extract_file_name(source)).string();

  BFile in(source, B_READ_ONLY);
  if (in.InitCheck() != B_OK) return B_ERROR;
  // Replaced as a whole, so a watcher of the folder never sees half a file.
  BAtomicFile out;
  if (out.SetTo(to.c_str()) != B_OK) return B_ERROR;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = in.Read(buffer.data(), buffer.size());
    if (n < 0) return B_ERROR;
    if (n == 0) break;
    if (out.Write(buffer.data(), size_t(n)) != n) return B_ERROR;
  }
  // Must come before the attributes are copied, because those go to the file opened under its
  // final name.
  if (out.Commit() != B_OK) return B_ERROR;

  BFile copy(to.c_str(), B_READ_WRITE);
  if (copy.InitCheck() != B_OK) return B_ERROR;
  // Attribute errors are ignored: the data are what matters.
  char name[B_ATTR_NAME_LENGTH];
  in.RewindAttrs();
  while (in.GetNextAttrName(name) == B_OK) {
    attr_info info;
    if (in.GetAttrInfo(name, &info) != B_OK || info.size < 0) continue;
    std::vector<char> data(size_t(info.size));
    ssize_t n = in.ReadAttr(name, info.type, 0, data.data(), data.size());
    // Writes the n bytes really read, which can be fewer than info.size.
    if (n >= 0) copy.WriteAttr(name, info.type, 0, data.data(), size_t(n));
  }
  return B_OK;
}

double abs(double value) { return std::fabs(value); }

}  // namespace korval

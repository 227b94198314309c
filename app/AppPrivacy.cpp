/*
 * Splits the program file's path into name and folder, derives the language folders from it, and
 * owns the named semaphore for the object's lifetime. The folder getters depend on AnaExePath or
 * SetProgramFile having run first.
 */
#include "AppPrivacy.h"

#include <FindDirectory.h>
#include <Path.h>

TAppPrivacy::TAppPrivacy() : fLangSem(create_sem(1, LANG_SEM_NAME)) {}

TAppPrivacy::~TAppPrivacy() {
  if (fLangSem < 0) return;
  // The count is below 1 while someone holds the semaphore; a failing get_sem_count also ends the
  // wait.
  int32 count = 0;
  while (get_sem_count(fLangSem, &count) == B_OK && count < 1) snooze(LANG_SEM_POLL);
  delete_sem(fLangSem);
}

std::string TAppPrivacy::UserLanguageFolder() const {
  BPath data;
  if (find_directory(B_USER_DATA_DIRECTORY, &data, false) != B_OK || data.Path() == nullptr) return "";
  return std::string(data.Path()) + "/KORVAL/VintaroKalivox/Language";
}

std::vector<std::string> TAppPrivacy::LanguageFolders() const {
  std::vector<std::string> folders{LanguageFolder()};
  std::string user = UserLanguageFolder();
  if (!user.empty() && user != folders.front()) folders.push_back(std::move(user));
  return folders;
}

void TAppPrivacy::AnaExePath(const char* argv0) {
  BPath exe;
  if (get_executable_path(&exe) == B_OK) SetProgramFile(exe.Path());
  else SetProgramFile(argv0);
}

void TAppPrivacy::SetProgramFile(const char* path) {
  BPath file(path);
  BPath folder;
  if (path == nullptr || *path == '\0' || file.GetParent(&folder) != B_OK) {
    fExeName.clear();
    fExePath.clear();
    return;
  }
  fExeName = file.Leaf();
  fExePath = folder.Path();
  // A program directly under the root has the folder "/", which must not get a second slash.
  if (fExePath.back() != '/') fExePath += '/';
}

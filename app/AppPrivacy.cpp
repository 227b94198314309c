#include "AppPrivacy.h"

#include <TextUtils.h>

#include <FindDirectory.h>
#include <Path.h>

#include <sys/stat.h>

TAppPrivacy::TAppPrivacy() : fLangSem(create_sem(1, LANG_SEM_NAME)) {}

TAppPrivacy::~TAppPrivacy() {
  if (fLangSem < 0) return;
  int32 count = 0;
  while (get_sem_count(fLangSem, &count) == B_OK && count < 1) snooze(LANG_SEM_POLL);
  delete_sem(fLangSem);
}

void TAppPrivacy::AnaExePath(const char* argv0) {
  std::string given = argv0 != nullptr ? argv0 : "";
  struct stat info {};
  bool isLink = !given.empty() && lstat(given.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  if (given.find('/') == std::string::npos || isLink) {
    BPath exe;
    if (get_executable_path(&exe) == B_OK) given = exe.Path();
  }
  fExeName = extract_file_name(given);
  size_t slash = given.rfind('/');
  fExePath = slash == std::string::npos ? std::string() : given.substr(0, slash + 1);
}

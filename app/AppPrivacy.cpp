#include "AppPrivacy.h"

#include <FindDirectory.h>
#include <Path.h>

TAppPrivacy::TAppPrivacy() : fLangSem(create_sem(1, LANG_SEM_NAME)) {}

TAppPrivacy::~TAppPrivacy() {
  if (fLangSem < 0) return;
  int32 count = 0;
  while (get_sem_count(fLangSem, &count) == B_OK && count < 1) snooze(LANG_SEM_POLL);
  delete_sem(fLangSem);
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
  if (fExePath.back() != '/') fExePath += '/';
}

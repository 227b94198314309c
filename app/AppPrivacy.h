// Where the program lives, and the language semaphore.
//
// The semaphore "KalvoLangSem" (count 1) is held while the language table is reloaded and
// while a window relabels itself. It exists from before main until after it: the destructor
// waits until nobody holds it before deleting it, so a window still relabelling at exit
// never loses it under its feet.
#pragma once

#include <OS.h>

#include <string>
#include <vector>

class TAppPrivacy {
 public:
  static constexpr const char* LANG_SEM_NAME = "KalvoLangSem";
  static constexpr bigtime_t LANG_SEM_POLL = 20000;

  TAppPrivacy();
  ~TAppPrivacy();
  TAppPrivacy(const TAppPrivacy&) = delete;
  TAppPrivacy& operator=(const TAppPrivacy&) = delete;

  // The program file is the running executable, asked of the system, so the folder is
  // absolute with links resolved however the program was started (a relative path from
  // another folder, the installed link in <prefix>/bin, PATH). argv0 is used only when the
  // system cannot tell. Called once at start: the folder then stays put whatever the working
  // folder does, and language paths built from it are stored.
  void AnaExePath(const char* argv0);
  // Name and folder of the program file at path (taken against the working folder when
  // relative). For callers that lay out a program folder of their own.
  void SetProgramFile(const char* path);

  std::string ExePath() const { return fExePath; }  // ends in "/", or empty
  // Where language files are looked for: the program folder's "Language", no trailing "/".
  std::string LanguageFolder() const { return fExePath + "Language"; }
  // The user's own language folder, for a program folder the user cannot write (a system
  // install): the user data folder's KORVAL/VintaroKalivox/Language, no trailing "/"; empty
  // when the system names no user data folder.
  std::string UserLanguageFolder() const;
  // The folders languages are listed from, the program's first, so that a file of the
  // user's own wins over one of the same language name beside the program.
  std::vector<std::string> LanguageFolders() const;
  std::string ExeName() const { return fExeName; }
  sem_id LangSem() const { return fLangSem; }

 private:
  std::string fExeName;
  std::string fExePath;
  sem_id fLangSem;
};

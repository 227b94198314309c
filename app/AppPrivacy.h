// Where the program lives, and the language semaphore.
//
// The semaphore "KalvoLangSem" (count 1) is held while the language table is reloaded and
// while a window relabels itself. It exists from before main until after it: the destructor
// waits until nobody holds it before deleting it, so a window still relabelling at exit
// never loses it under its feet.
#pragma once

#include <OS.h>

#include <string>

class TAppPrivacy {
 public:
  static constexpr const char* LANG_SEM_NAME = "KalvoLangSem";
  static constexpr bigtime_t LANG_SEM_POLL = 20000;

  TAppPrivacy();
  ~TAppPrivacy();
  TAppPrivacy(const TAppPrivacy&) = delete;
  TAppPrivacy& operator=(const TAppPrivacy&) = delete;

  // From the first command-line argument: the name after its last "/", the folder up to and
  // including it. When the argument names no folder (found through PATH) or is a symbolic
  // link (the installed link in <prefix>/bin), the running executable is asked instead, so
  // the language folder and the help file are found beside the real program.
  void AnaExePath(const char* argv0);

  std::string ExePath() const { return fExePath; }  // ends in "/", or empty
  std::string ExeName() const { return fExeName; }
  sem_id LangSem() const { return fLangSem; }

 private:
  std::string fExeName;
  std::string fExePath;
  sem_id fLangSem;
};

// What the main view takes from the application shell, which is built later than this
// folder: the language table, the note-on flash preference, the language semaphore and the
// program's icons. The shell fills kalvo_view_env() in before it makes the main window:
//   texts        = &gLLT
//   noteOnFlash  = a function that reads gPref's note-on flash flag
//   langSem      = the "KalvoLangSem" semaphore of gAppPrivacy
//   getIcons     = get_icons (large 32×32 and mini 16×16 B_CMAP8 bitmaps)
//   confirm      = confirm (Globals.h)
//   accKeyFormat = a function that reads "AccKeyFormat" from gIAP
//   clock        = left null: the system's (ViewClock.h)
// Everything here is read on the main window's thread only. The main window, above this
// folder, shares it (and takes the rest of what it needs from window/WinEnv.h).
#pragma once

#include <OS.h>

#include <string>

class BBitmap;
class TLLT;
class TViewClock;

struct TKalvoViewEnv {
  const TLLT* texts = nullptr;           // null: every text reads as a missing key
  bool (*noteOnFlash)() = nullptr;       // null: on, the preference's default
  sem_id langSem = -1;                   // a language change is applied only while held
  void (*getIcons)(BBitmap* large, BBitmap* mini) = nullptr;  // null: see-through icons
  // confirm of the settings (the no-confirm preference skips the question); null: always asked.
  int32 (*confirm)(const char* message, const char* button0, const char* button1,
                   const char* button2) = nullptr;
  // The shared "AccKeyFormat" value; null: "a) ".
  std::string (*accKeyFormat)() = nullptr;
  TViewClock* clock = nullptr;  // read when a view is made; null: TViewClock::System()
};

TKalvoViewEnv& kalvo_view_env();

// How long a language change waits for langSem. Every looper shares the main thread, so
// waiting without end for a holder on another thread would freeze the program: a holder that
// keeps it longer costs the change.
constexpr bigtime_t LANG_SEM_TIMEOUT = 500000;

// The current language's text of `key` ("! ERROR !" for a missing key or no table).
const char* kalvo_text(const char* key);
bool kalvo_note_on_flash();
std::string kalvo_acc_key_format();
// The shell's question (skipped by the no-confirm preference): the index of the chosen button.
// Without a shell it is always asked, in a box titled "Alert_Caption".
int32 kalvo_confirm(const char* message, const char* button0, const char* button1,
                    const char* button2 = nullptr);

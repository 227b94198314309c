/*
 * Defines the program's globals and moves two of them, the exit state and the preferences, to and
 * from their settings files. Loading and saving go through settings_entry for the file's place and
 * then through the object's own archiving. The reset chord is asked for at each load and save, not
 * remembered, so what counts is the keys held at that moment.
 */
#include "Globals.h"

#include <SystemHelpers.h>

#include <Alert.h>
#include <Entry.h>

#include <cctype>

// One unit, so this order of construction holds (and its reverse at exit).
TAppPrivacy gAppPrivacy;
TExitState gExitState;
TInterAppPrefs gIAP;
TLLT gLLT;
TPref gPref;

namespace {

bool load_from(korval::TArchivable* object, const char* name) {
  BEntry entry;
  return settings_entry(name, &entry) && object->Load(entry);
}

bool save_to(korval::TArchivable* object, const char* name) {
  BEntry entry;
  return settings_entry(name, &entry) && object->Save(entry);
}

}  // namespace

bool settings_entry(const char* name, BEntry* entry) {
  return korval::get_entry(name, entry, korval::BASE_DIR_USER_SETTINGS, SETTINGS_FOLDER);
}

bool reset_chord_held() { return is_reset_chord(modifiers()); }

bool load_global() {
  if (reset_chord_held()) {
    // Forced, because save_pref would otherwise refuse while the chord is held. gPref has not been
    // loaded yet, so its defaults are what gets written.
    save_pref(true);
    return false;
  }
  // Both loads run before the results are combined, so a missing exit state does not keep the
  // preferences from being read.
  bool exitState = load_from(&gExitState, TExitState::FILE_NAME);
  bool pref = load_from(&gPref, TPref::FILE_NAME);
  return exitState && pref;
}

bool save_exit_state() {
  if (reset_chord_held()) return false;
  return save_to(&gExitState, TExitState::FILE_NAME);
}

bool save_pref(bool force) {
  if (!force && reset_chord_held()) return false;
  return save_to(&gPref, TPref::FILE_NAME);
}

int32 confirm(const char* message, const char* button0, const char* button1,
              const char* button2) {
  if (gPref.NoConfirm()) return button2 != nullptr ? 2 : 1;
  if (button0 == nullptr) button0 = "";
  if (button1 == nullptr) button1 = "";
  auto* alert = new BAlert("Title", message != nullptr ? message : "", button0, button1, button2,
                           B_WIDTH_AS_USUAL, B_WARNING_ALERT);
  alert->SetShortcut(0, char(B_ESCAPE));
  // A label "OK" gives the shortcut 'o'; an empty label gives the zero byte.
  alert->SetShortcut(1, char(std::tolower(static_cast<unsigned char>(button1[0]))));
  if (button2 != nullptr) alert->SetShortcut(2, button2[0]);
  int32 answer = alert->Go();
  return answer < 0 ? 0 : answer;
}

// The program's lasting state: five globals that live from before main until after it, the
// settings files that carry two of them across a restart, and the reset chord.
//
// Construction order is gAppPrivacy, gExitState, gIAP, gLLT, gPref (all defined in one unit
// so the order holds); destruction is the reverse. Settings files lie in
// <settings>/KORVAL/VintaroKalivox/ and are replaced atomically.
//
// The reset chord is Shift, Command, Control and Option held together (on this desktop:
// Shift+Ctrl+Alt). Held at start it writes the default preferences and ignores the exit
// state; held at quit it keeps the exit-state file as it was.
#pragma once

#include "AppPrivacy.h"
#include "AppSignature.h"
#include "ExitState.h"
#include "Pref.h"

#include <InterAppPrefs.h>
#include <InterfaceDefs.h>
#include <LLT.h>
#include <ProjectFile.h>  // SETTINGS_FOLDER

inline constexpr const char* gAppName = "Vintaro Kalivox";
inline constexpr const char* gAppVer = "Ver 3.43";
inline constexpr const char* gCrightPrfx = "Copyright (C) 2003 ";
inline constexpr const char* gBuild = "2003/08/27";

class BEntry;
// Points entry at `name` in the settings folder's SETTINGS_FOLDER, making missing folders (the
// file need not exist).
bool settings_entry(const char* name, BEntry* entry);

extern TAppPrivacy gAppPrivacy;
extern TExitState gExitState;
extern TInterAppPrefs gIAP;
extern TLLT gLLT;
extern TPref gPref;

inline constexpr uint32 RESET_CHORD = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
constexpr bool is_reset_chord(uint32 modifierState) {
  return (modifierState & RESET_CHORD) == RESET_CHORD;
}
// Asks modifiers(), which answers before the application object exists.
bool reset_chord_held();

// Reads the exit state, then the preferences. False when the chord is held (the default
// preferences are written then and nothing is read) or when either file is missing, damaged
// or lacks a field; whatever was read is kept, the rest stays at its defaults.
bool load_global();
// False when the chord is held (nothing written) or the file could not be replaced.
bool save_exit_state();
// force: write even while the chord is held. The preferences are written only when they are
// settled: with force by load_global at a reset start, without it on OK in the preferences
// window and when a language file is dropped on the program. Never at exit.
bool save_pref(bool force);

// The yes/no question that the no-confirm preference skips: the index of the chosen button.
// Skipped, it answers the last button, which callers make the one that goes ahead. Escape
// answers button 0; button 1 takes the lower-case first byte of its label, button 2 the
// first byte as it is. An alert that cannot be shown answers 0, so nothing goes ahead unasked.
int32 confirm(const char* message, const char* button0, const char* button1,
              const char* button2 = nullptr);

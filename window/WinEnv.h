// What the main window takes from the application shell above it, the way the main view takes
// its own (ViewEnv.h, whose texts, language semaphore, question and accelerator format the
// window shares). The shell fills kalvo_win_env() in before it makes the window:
//   exitState     = &gExitState
//   settingsEntry = the entry of a file in the program's settings folder
//   programName   = the program's file name, whose task-list entry the window renames
// Everything here is read on the main window's thread only.
#pragma once

#include <EntryRef.h>
#include <Rect.h>

#include <string>
#include <vector>

class BEntry;

// The part of the exit state that the window reads and keeps up to date: the remembered
// endpoint names (in menu order), the folder the file panels showed last (unset until one
// did; it may be gone) and the window's frame. The shell's exit state adds the rest and
// writes it to its file.
class TWinExitState {
 public:
  const std::vector<std::string>& MidiIns() const { return fMidiIns; }
  void SetMidiIns(std::vector<std::string> names) { fMidiIns = std::move(names); }
  const std::vector<std::string>& MidiOuts() const { return fMidiOuts; }
  void SetMidiOuts(std::vector<std::string> names) { fMidiOuts = std::move(names); }
  const entry_ref& PanelFolder() const { return fPanelFolder; }
  void SetPanelFolder(const entry_ref& folder) { fPanelFolder = folder; }
  BRect WinFrame() const { return fWinFrame; }
  void SetWinFrame(BRect frame) { fWinFrame = frame; }

  static constexpr BRect DEFAULT_FRAME{5, 24, 100, 100};

 protected:
  std::vector<std::string> fMidiIns;
  std::vector<std::string> fMidiOuts;
  entry_ref fPanelFolder;
  BRect fWinFrame = DEFAULT_FRAME;
};

struct TKalvoWinEnv {
  TWinExitState* exitState = nullptr;  // null: remembered only while the program runs
  // False (or null): the recent-projects list is neither read nor kept.
  bool (*settingsEntry)(const char* name, BEntry* entry) = nullptr;
  std::string (*programName)() = nullptr;  // null: the task-list entry keeps its name
};

TKalvoWinEnv& kalvo_win_env();

// The shell's exit state, or one of the window's own when the shell gave none.
TWinExitState& kalvo_win_exit_state();

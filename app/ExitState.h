// What the user was doing when the program last quit, kept in "Kalvo_ExitStates.arc".
//
// Archive fields: "MDIn" / "MDOu" one string per connected MIDI input / output, in menu
// order; "_Ver" the version of the program that wrote the file (compared at start to decide
// whether the project type must be registered again); "_FPF" the path of the folder the file
// panels showed last, written only when it is set; "_WFr" the main window's frame. A field
// missing or of another type leaves its member as it was.
#pragma once

#include <Archivable.h>

#include <EntryRef.h>
#include <Rect.h>

#include <string>
#include <vector>

class TExitState : public korval::TArchivable {
 public:
  static constexpr const char* FILE_NAME = "Kalvo_ExitStates.arc";
  static constexpr BRect DEFAULT_FRAME{5, 24, 100, 100};

  bool Archive(BMessage* archive) override;
  // True when "_Ver", "_FPF" and "_WFr" were all found.
  bool Unarchive(const BMessage& archive) override;

  const std::vector<std::string>& MidiIns() const { return fMidiIns; }
  void SetMidiIns(std::vector<std::string> names) { fMidiIns = std::move(names); }
  const std::vector<std::string>& MidiOuts() const { return fMidiOuts; }
  void SetMidiOuts(std::vector<std::string> names) { fMidiOuts = std::move(names); }
  // Unset until a panel has shown a folder; it may name a folder that is gone.
  const entry_ref& PanelFolder() const { return fPanelFolder; }
  void SetPanelFolder(const entry_ref& folder) { fPanelFolder = folder; }
  // As read at start; saving always writes the running version.
  const std::string& Version() const { return fVersion; }
  BRect WinFrame() const { return fWinFrame; }
  void SetWinFrame(BRect frame) { fWinFrame = frame; }

 private:
  std::vector<std::string> fMidiIns;
  std::vector<std::string> fMidiOuts;
  entry_ref fPanelFolder;
  std::string fVersion;
  BRect fWinFrame = DEFAULT_FRAME;
};

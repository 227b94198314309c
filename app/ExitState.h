// What the user was doing when the program last quit, kept in "Kalvo_ExitStates.arc": the
// window's part (window/WinEnv.h: endpoint names, panel folder, window frame) and the
// version of the program that wrote the file.
//
// Archive fields: "MDIn" / "MDOu" one string per connected MIDI input / output, in menu
// order; "_Ver" the version of the program that wrote the file (compared at start to decide
// whether the project type must be registered again); "_FPF" the path of the folder the file
// panels showed last, written only when it is set; "_WFr" the main window's frame. A field
// missing or of another type leaves its member as it was.
#pragma once

#include <Archivable.h>
#include <WinEnv.h>

#include <string>

class TExitState : public korval::TArchivable, public TWinExitState {
 public:
  static constexpr const char* FILE_NAME = "Kalvo_ExitStates.arc";

  bool Archive(BMessage* archive) override;
  // True when "_Ver", "_FPF" and "_WFr" were all found.
  bool Unarchive(const BMessage& archive) override;

  // As read at start; saving always writes the running version.
  const std::string& Version() const { return fVersion; }

 private:
  std::string fVersion;
};

// TKORApp: an application that turns the Help ('_hlp') and web page ('_jaw') commands into
// hooks, and has a hook for its own relabelling when the language changed.
#pragma once

#include <Application.h>

enum : uint32 {
  MSG_HELP = '_hlp',
  MSG_AUTHOR_WEB = '_jaw',
};

class TKORApp : public BApplication {
 public:
  explicit TKORApp(const char* signature);
  // Empty here; the message is the one that announced the change.
  virtual void LanguageChanged(BMessage* message);
  virtual void MItemAuthorWebClicked();
  virtual void MItemHelpClicked();
  void MessageReceived(BMessage* message) override;
};

// TKORApp: an application that turns the Help ('_hlp') and web page ('_jaw') commands into
// hooks, and has one for a change of language.
#pragma once

#include <Application.h>

enum : uint32 {
  MSG_HELP = '_hlp',        // Help menu → application
  MSG_AUTHOR_WEB = '_jaw',  // Help menu → application: open the maker's web page
};

class TKORApp : public BApplication {
 public:
  explicit TKORApp(const char* signature);
  virtual void LanguageChanged(BMessage* message);
  virtual void MItemAuthorWebClicked();
  virtual void MItemHelpClicked();
  void MessageReceived(BMessage* message) override;
};

/*
 * Routes two menu commands to virtual hooks that do nothing until a subclass overrides them; other
 * messages go on to BApplication.
 */
#include "KORApp.h"

TKORApp::TKORApp(const char* signature) : BApplication(signature) {}

void TKORApp::LanguageChanged(BMessage*) {}
void TKORApp::MItemAuthorWebClicked() {}
void TKORApp::MItemHelpClicked() {}

void TKORApp::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_HELP: MItemHelpClicked(); break;
    case MSG_AUTHOR_WEB: MItemAuthorWebClicked(); break;
    default: BApplication::MessageReceived(message); break;
  }
}

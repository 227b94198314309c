// The program: restore the settings, run the application, keep the exit state.
#include "KalvoApp.h"
#include "LanguageHandover.h"

#include <Globals.h>

int main(int argc, char** argv) {
  // Nothing of this start is kept: the running copy has the settings.
  if (hand_language_files_over(argc, argv)) return 0;
  gAppPrivacy.AnaExePath(argv[0]);
  load_global();
  auto* app = new TKalvoApp;
  if (app->IsRunable()) app->Run();
  delete app;
  // The preferences are not written here: only when the user settles them.
  save_exit_state();
  return 0;
}

// The program: restore the settings, run the application, keep the exit state.
#include "KalvoApp.h"

#include <Globals.h>

int main(int /*argc*/, char** argv) {
  gAppPrivacy.AnaExePath(argv[0]);
  load_global();
  auto* app = new TKalvoApp;
  if (app->IsRunable()) app->Run();
  delete app;
  save_exit_state();
  // The language file may have been made a full path at start; keep it so.
  save_pref(false);
  return 0;
}

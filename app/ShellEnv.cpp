/*
 * Fills the two environment structures with addresses of globals and with functions. The functions
 * look values up when called, so later preference changes are seen, while the semaphore id is read
 * once, here.
 */
#include "ShellEnv.h"

#include "Globals.h"
#include "KalvoApp.h"

#include <IAPItem.h>
#include <ViewEnv.h>
#include <WinEnv.h>

namespace {

bool note_on_flash() { return gPref.NoteOnFlash(); }

std::string acc_key_format() {
  // The default stands unless GetString writes over it.
  std::string format = TIAPItemAccKeyFormat::DEFAULT;
  gIAP.GetString(TIAPItemAccKeyFormat::NAME, &format);
  return format;
}

std::string program_name() { return gAppPrivacy.ExeName(); }

}  // namespace

void install_shell_env() {
  TKalvoViewEnv& view = kalvo_view_env();
  view.texts = &gLLT;
  view.noteOnFlash = note_on_flash;
  view.langSem = gAppPrivacy.LangSem();
  view.getIcons = get_icons;
  view.confirm = confirm;
  view.accKeyFormat = acc_key_format;
  TKalvoWinEnv& win = kalvo_win_env();
  win.exitState = &gExitState;
  win.settingsEntry = settings_entry;
  win.programName = program_name;
}

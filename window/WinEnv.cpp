/*
 * Keeps function-local statics made on first use, and looks up the shell's exit state anew at each
 * call.
 */
#include "WinEnv.h"

TKalvoWinEnv& kalvo_win_env() {
  static TKalvoWinEnv env;
  return env;
}

TWinExitState& kalvo_win_exit_state() {
  static TWinExitState own;
  TWinExitState* shell = kalvo_win_env().exitState;
  return shell != nullptr ? *shell : own;
}

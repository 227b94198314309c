// Commands of the main window's menus that the main window or the application handles. The
// window also handles the main view's requests (ChannelProtocol.h), '_lgc' (LangProtocol.h),
// '_ipc' (SharedPrefsProtocol.h) and the system's '_RRC', 'DATA', 'SAVE', '_CNC', 'PSET'
// (AppDefs.h); what only the main view understands it posts on to the view.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  MSG_OPEN_PROJ = 'open',      // File menu, Command+O → main window: show the open panel
  MSG_DEL_ALL_MRUPS = 'damr',  // recent-projects menu → main window
  MSG_PREFS = 'pref',          // Tool menu → application
  MSG_SHARED_PREFS = 'scpr',   // Tool menu → application
};

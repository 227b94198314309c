// Messages of the language chain: choosing, watching and reloading the language. The
// application handles the first three and then tells every window with '_lgc'. Fields:
// 'lgfd' carries the dropped file's "refs"; '_nlc' may carry "LangFolderName" string; the
// others none.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  MSG_PREF_LANGUAGE_CHANGED = 'plgc',  // preferences view, application → application
  MSG_NODE_LANGUAGE_CHANGED = '_nlc',  // language folder watch → application
  MSG_LANG_FILE_DROPPED = 'lgfd',      // main window → application: a language file dropped
  MSG_LANGUAGE_CHANGED = '_lgc',       // application → windows → their views: relabel
};

// The string field of '_nlc' that names the language folders, one string each in listing
// order (the application's first '_nlc' to the about window).
inline constexpr const char* LANG_FOLDER_FIELD = "LangFolderName";

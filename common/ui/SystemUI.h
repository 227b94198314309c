// System helpers of the common library that talk to the user or the desktop.
#pragma once

#include <Alert.h>
#include <SupportDefs.h>

class BBitmap;

namespace korval {

// The window name of every message box, and the button label when none is given.
constexpr const char* kMsgBoxTitle = "Title";
constexpr const char* kDefaultButton = "ＯＫ";

// A modal box showing caption, an empty line and text, with up to three buttons (button1 and
// button2 may be nullptr). Escape presses the button at escapeIndex; every other button is
// pressed by the first letter of its label in lower case. Returns the index pressed.
int32 show_alert(const char* caption, const char* text, const char* button0, const char* button1,
                 const char* button2, int32 escapeIndex, alert_type type);
// A modal box with one button (kDefaultButton when button is nullptr) and no shortcut; 0.
int32 show_msg(const char* caption, const char* text, const char* button, alert_type type);
// Opens the help file (beside the program, or the absolute path) with the desktop's opener.
// When it cannot be opened: a warning box with errorPrefix + the file's full path; false.
bool show_help(const char* fileName, const char* caption, const char* errorPrefix);
// Opens a web address in the desktop's browser; a warning box and false when that fails.
bool show_url(const char* url, const char* caption, const char* errorPrefix);
// The desktop has no Deskbar: the program's entry in its task list is the application's
// display name, which becomes newLabel. True.
bool set_deskbar_title(const char* currentLabel, const char* newLabel);
// New 32 × 32 and 16 × 16 bitmaps (B_CMAP8) of the program's icon; either may be nullptr and
// is then not made. The caller owns them. B_OK.
int32 get_icons(BBitmap** large, BBitmap** small);

}  // namespace korval

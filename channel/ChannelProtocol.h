// Messages of the main view, and the properties other programs can set by scripting.
//
// Handled by the main view:
//   'isrs'  "Channel" int16 (CHANNEL_MASTER or 0–15), "CurInstrument" int16, "when" int64
//           an instrument menu item was chosen (the item adds "when")
//   'rndt'  "Channel" int16   a random-voice timer fired
//   'd4pt'  "Channel" int16   a playback timer fired
//   'cd4'   —                 the record check box was clicked (three characters)
//   'vich'  "Channel" int16 (0–15 or CHANNEL_ALL), "Hide" bool (read for CHANNEL_ALL only)
//   'pnfc'  —                 the note-on flash preference changed
//   'mdin'  "be:id" int32 (a producer's roster ID, or ALL_ENDPOINTS), "AllConnect" bool
//           (read for ALL_ENDPOINTS only), "be:name" string (not read)
//           a MIDI IN menu entry was chosen
//   'mdot'  the same for a consumer: a MIDI OUT menu entry was chosen
//   'new', 'save', 'sava'     — the File menu's commands ('new' has three characters)
//   and '_lgc' (LangProtocol.h), the roster's 'MIDI' (Midi2Defs.h), the filter's 'prgc',
//   'nosr', 'gmso' (FilterProtocol.h).
// Posted by the main view to its window, no fields: 'umvr', 'ummr', 'recr', 'pumr', 'sspr'.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  MSG_INST_SELECTED = 'isrs',         // a row's instrument menu → main view
  MSG_RAND_TIMER = 'rndt',            // a random-voice timer → main view
  MSG_D4_TIMER = 'd4pt',              // a playback timer → main view
  MSG_CBOX_D4 = 'cd4',                // record check box → main view
  MSG_VIEW_CHANNEL = 'vich',          // View menu → main view
  MSG_NOTE_ON_FLASH_CHANGED = 'pnfc', // preferences window → application → window → view
  MSG_MIDI_IN = 'mdin',               // MIDI IN menu → main view
  MSG_MIDI_OUT = 'mdot',              // MIDI OUT menu → main view
  MSG_NEW_PROJ = 'new',               // File menu, Command+N → main view
  MSG_SAVE_PROJ = 'save',             // File menu, Command+S → main view
  MSG_SAVE_PROJ_AS = 'sava',          // File menu, Command+2 → main view

  MSG_UPDATE_MENU_VIEW_RQTD = 'umvr',        // main view → main window: mark the View menu
  MSG_UPDATE_MENU_MIDI_RQTD = 'ummr',        // main view → main window: rebuild the port menus
  MSG_REFLECT_EXIT_CONNECTED_RQTD = 'recr',  // main view → main window: reconnect those of exit
  MSG_POPUP_MAIN_MENU_RQTD = 'pumr',         // main view → main window: pop up the main menu
  MSG_SHOW_SAVE_PANEL_RQTD = 'sspr',         // main view → main window: show the save panel
};

// "be:id" of 'mdin' and 'mdot' for the Connect all and Disconnect all entries.
inline constexpr int32 ALL_ENDPOINTS = -2;
// Consumers of this name are left out of the MIDI OUT menu and of its Connect all and
// Disconnect all.
inline constexpr const char* ANONYMOUS_ENDPOINT = "<anonymous>";

// Scripting: what other programs can set. A B_SET_PROPERTY ('PSET') message sent to the
// application, with the new value in "data" and a stack of specifiers (outermost last). The application takes the request when the outermost specifier's
// "property" is exactly one of the three below, and the main view carries it out.
//
//   "ConnectedMidiIn"  by name ("name" string: a producer's name)  "data" bool
//       true connects that producer to the filter's input, false disconnects it
//   "ConnectedMidiOut" by name ("name" string: a consumer's name)  "data" bool
//       true connects the output to that consumer, false disconnects and silences it
//   "Voice" of "Channel" by index ("index" int32 0–16; 0 is the master)  "data" int32
//       -9 original, -8 random once, -7 random every 10 to 29 s, 1–128 voices 0–127
//   "Hidden" of "Channel" by index ("index" int32 1–16)  "data" bool
//
// The names are compared exactly (letter case counts). The innermost specifier must be the
// last one named above: a request that addresses something inside it is not understood.
//
// The reply has no fields; its what is the result:
//   B_REPLY ('RPLY')                  done
//   B_MESSAGE_NOT_UNDERSTOOD ('MNOT') no or unknown specifier, a field missing or of
//                                     another type
//   B_BAD_INDEX                       a channel or voice out of range
//   B_NAME_NOT_FOUND                  no endpoint of that side has that name
//   B_ERROR                           the endpoint went away, the pair is the program's own
//                                     output into its own input (never connected), or
//                                     silencing failed
//   0                                 the main window could not be locked; nothing was done
inline constexpr const char* SCRIPT_CONNECTED_MIDI_IN = "ConnectedMidiIn";
inline constexpr const char* SCRIPT_CONNECTED_MIDI_OUT = "ConnectedMidiOut";
inline constexpr const char* SCRIPT_CHANNEL = "Channel";
inline constexpr const char* SCRIPT_VOICE = "Voice";
inline constexpr const char* SCRIPT_HIDDEN = "Hidden";

// Messages of the main view.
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

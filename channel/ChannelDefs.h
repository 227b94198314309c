// Message codes, colours and sizes of the main view and its channel rows.
//
// Handled by the main view:
//   'isrs'  "Channel" int16 (CHANNEL_MASTER or 0–15), "CurInstrument" int16, "when" int64
//           an instrument menu item was chosen (the item adds "when")
//   'rndt'  "Channel" int16   a random-voice timer fired
//   'd4pt'  "Channel" int16   a playback timer fired
//   'cd4'   —                 the record check box was clicked (three characters)
//   'vich'  "Channel" int16 (0–15 or CHANNEL_ALL), "Hide" bool (read for CHANNEL_ALL only)
//   'pnfc'  —                 the note-on flash preference changed
//   '_lgc'  —                 the language changed
//   'mdin'  "be:id" int32 (a producer's roster ID, or -2 for all), "AllConnect" bool (read
//           for -2 only), "be:name" string (not read)   a MIDI IN menu entry was chosen
//   'mdot'  the same for a consumer                      a MIDI OUT menu entry was chosen
//   'MIDI'  "be:op" int32, "be:consumer" int32           a roster notice (Midi2Defs.h)
//   and the filter's 'prgc', 'nosr', 'gmso' (FilterConsumer.h).
// Posted by the main view to its window, no fields:
//   'umvr' update the View menu's marks    'ummr' rebuild the MIDI port menus
//   'recr' reconnect the endpoints of exit  'pumr' pop up the main menu
#pragma once

#include <InterfaceDefs.h>
#include <SupportDefs.h>

enum : uint32 {
  MSG_INST_SELECTED = 'isrs',
  MSG_RAND_TIMER = 'rndt',
  MSG_D4_TIMER = 'd4pt',
  MSG_CBOX_D4 = 'cd4',
  MSG_VIEW_CHANNEL = 'vich',
  MSG_PREF_NOTE_ON_FLASH = 'pnfc',
  MSG_LANGUAGE_CHANGED = '_lgc',
  MSG_MENU_MIDI_IN = 'mdin',
  MSG_MENU_MIDI_OUT = 'mdot',

  MSG_UPDATE_MENU_VIEW_RQTD = 'umvr',
  MSG_UPDATE_MENU_MIDI_RQTD = 'ummr',
  MSG_REFLECT_EXIT_CONNECTED_RQTD = 'recr',
  MSG_POPUP_MAIN_MENU_RQTD = 'pumr',
};

inline constexpr rgb_color COLOR_FLASH = {255, 220, 220, 255};
inline constexpr rgb_color COLOR_WHITE = {255, 255, 255, 255};
inline constexpr rgb_color COLOR_BEVEL_LEFTTOP1 = {152, 152, 152, 255};
inline constexpr rgb_color COLOR_BEVEL_LEFTTOP2 = {239, 239, 239, 255};
inline constexpr rgb_color COLOR_BEVEL_RIGHTBOTTOM1 = {179, 179, 179, 255};
inline constexpr rgb_color COLOR_BEVEL_RIGHTBOTTOM2 = {96, 96, 96, 255};
inline constexpr rgb_color COLOR_BEVEL_RIGHTBOTTOM3 = {184, 184, 184, 255};

// A row is 220 × 30; frames are inclusive, so its bounds end at (219, 29).
inline constexpr float ROW_RIGHT = 219;
inline constexpr float ROW_BOTTOM = 29;
inline constexpr BRect ROW_LABEL_FRAME(5, 7, 36, 24);
inline constexpr BRect ROW_FIELD_FRAME(41, 7, 210, 25);
inline constexpr BRect ICON_FRAME(0, 0, 31, 31);

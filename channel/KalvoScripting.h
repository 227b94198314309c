// What other programs can set through the scripting protocol: a B_SET_PROPERTY ('PSET')
// message sent to the application, with the new value in "data" and a stack of specifiers
// (outermost last). The application takes the request when the outermost specifier's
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
#pragma once

inline constexpr const char* SCRIPT_CONNECTED_MIDI_IN = "ConnectedMidiIn";
inline constexpr const char* SCRIPT_CONNECTED_MIDI_OUT = "ConnectedMidiOut";
inline constexpr const char* SCRIPT_CHANNEL = "Channel";
inline constexpr const char* SCRIPT_VOICE = "Voice";
inline constexpr const char* SCRIPT_HIDDEN = "Hidden";

// Constants of the MIDI kit: the roster's notice, its operations and the MIDI status bytes.
#pragma once

#include <SupportDefs.h>

using uchar = unsigned char;

// Roster notice. Every change of the JACK MIDI graph reaches each watcher
// (BMidiRoster::StartWatching) as a message of this code with these fields:
//   "be:op"       int32   one of the operations below
//   "be:id"       int32   the endpoint's ID (registered, unregistered, name and property changes)
//   "be:type"     string  "producer" or "consumer" (the endpoint of "be:id")
//   "be:name"     string  the endpoint's name (the new name for B_MIDI_CHANGED_NAME)
//   "be:producer" int32   the producer's ID (connected, disconnected)
//   "be:consumer" int32   the consumer's ID (connected, disconnected)
enum : uint32 { B_MIDI_EVENT = 'MIDI' };

enum : int32 {
  B_MIDI_REGISTERED = 1,          // a port appeared
  B_MIDI_UNREGISTERED = 2,        // a port went away
  B_MIDI_CONNECTED = 3,           // producer → consumer connection made
  B_MIDI_DISCONNECTED = 4,        // producer → consumer connection broken
  B_MIDI_CHANGED_NAME = 5,        // a port was renamed
  B_MIDI_CHANGED_PROPERTIES = 6,  // one of our endpoints got new properties
  B_MIDI_CHANGED_LATENCY = 7,     // reserved; not produced on JACK
  // The server went away: every endpoint is invalid until B_MIDI_SERVER_BACK, when our
  // endpoints are registered again under their names and the roster lists the new graph
  // (whose endpoints have new IDs). Both carry "be:op" only.
  B_MIDI_SERVER_GONE = 8,
  B_MIDI_SERVER_BACK = 9,
};

// Names of the roster's property fields.
#define B_MIDI_LARGE_ICON_NAME "be:large_icon"  // B_LARGE_ICON_TYPE
#define B_MIDI_MINI_ICON_NAME "be:mini_icon"    // B_MINI_ICON_TYPE

enum : uchar {
  // Channel messages (low nibble = channel)
  B_NOTE_OFF = 0x80,
  B_NOTE_ON = 0x90,
  B_KEY_PRESSURE = 0xA0,
  B_CONTROL_CHANGE = 0xB0,
  B_PROGRAM_CHANGE = 0xC0,
  B_CHANNEL_PRESSURE = 0xD0,
  B_PITCH_BEND = 0xE0,

  // System common
  B_SYS_EX_START = 0xF0,
  B_MIDI_TIME_CODE = 0xF1,
  B_SONG_POSITION = 0xF2,
  B_SONG_SELECT = 0xF3,
  B_TUNE_REQUEST = 0xF6,
  B_SYS_EX_END = 0xF7,

  // System real time
  B_TIMING_CLOCK = 0xF8,
  B_TICK = 0xF9,
  B_START = 0xFA,
  B_CONTINUE = 0xFB,
  B_STOP = 0xFC,
  B_ACTIVE_SENSING = 0xFE,
  B_SYSTEM_RESET = 0xFF,
};

// Controllers with a meaning of their own.
enum : uchar {
  B_ALL_SOUND_OFF = 120,
  B_RESET_ALL_CONTROLLERS = 121,
  B_ALL_NOTES_OFF = 123,
};

enum : status_t {
  B_MIDI_NOT_REGISTERED = B_MIDI_SERVICE_UNAVAILABLE + 1,  // the endpoint has no JACK port
  B_MIDI_TOO_MANY_ENDPOINTS,                               // every real-time slot is taken
};

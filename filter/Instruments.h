// Instrument codes and the MIDI constants the filter and the main view share.
#pragma once

#include <SupportDefs.h>

// Instrument codes (int16). 0–127 are General MIDI program numbers.
enum : int16 {
  INST_RAND_DYNAMIC = -7,  // a random voice, drawn again every 10 to 29 seconds
  INST_RAND_STATIC = -8,   // a random voice, drawn once when chosen
  INST_ORG = -9,           // incoming program numbers pass through unchanged
  INST_GENERAL = -10,      // a row's display code only: the row shows a plain voice
};

inline constexpr int16 INST_FIRST_VOICE = 0;
inline constexpr int16 INST_LAST_VOICE = 127;
inline constexpr int MIDI_CHANNEL_COUNT = 16;

// Channel arguments of the main view.
enum : int16 {
  CHANNEL_MASTER = -1,
  CHANNEL_ALL = -2,
};

// The first bytes of a General MIDI System On between F0 and F7: universal non-real-time,
// all devices, General MIDI, System On. 7E 7F 09 02 (System Off) is not one.
inline constexpr uint8 MIDI_NRT_GMSYSTEMON[4] = {0x7E, 0x7F, 0x09, 0x01};
inline constexpr size_t MIDI_NRT_GMSYSTEMON_LENGTH = sizeof(MIDI_NRT_GMSYSTEMON);

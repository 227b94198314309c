// The endpoints' icons as the JACK client's metadata, where the server keeps metadata.
//
// Icons come as the roster's property fields (B_MIDI_LARGE_ICON_NAME 32×32 and
// B_MIDI_MINI_ICON_NAME 16×16, 8-bit colour-map indices, 255 transparent). JACK wants
// base64 PNG, the large one bigger than 32 pixels, so it is doubled. One client, one pair of
// icons: the last endpoint to publish wins. Not real-time; the caller holds the roster lock
// and the client is open.
#pragma once

#include <SupportDefs.h>

#include <jack/jack.h>

#include <string>

class BMessage;

namespace kalvo_midi {

void PublishIcons(jack_client_t* client, const BMessage& properties);

// `side` × `side` indices, each drawn `scale` × `scale` pixels, as base64 PNG; empty on
// failure.
std::string IconToPngBase64(const uint8* indices, int side, int scale);

}  // namespace kalvo_midi

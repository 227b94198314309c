// The roster: every MIDI port of the JACK graph, and its changes.
//
// One JACK client per application, opened on first use with JackNoStartServer (a server
// is never started from here) under the name set by SetClientName ("VintaroKalivox" by
// default, or $KALVO_JACK_CLIENT_NAME; JACK adds a suffix for a second copy). MidiRoster() is non-null exactly while
// that client is open: null when no server answers (asked again on each call), and null
// while the server is away (jack shutdown): every endpoint is then invalid, sprays are
// dropped and nothing blocks. The roster asks for a server every quarter second and, when
// one answers, opens its client again and registers our endpoints again under their names
// (watchers get B_MIDI_SERVER_GONE and B_MIDI_SERVER_BACK, Midi2Defs.h).
//
// Endpoints. Producers are the JACK MIDI output ports, consumers the MIDI input ports, of
// every client, ours included. Each gets an int32 ID on first sight, counting up from 1;
// IDs are never reused while the program runs and are never -2. Next…(&id) walks in ID
// order: start with *id = 0; each call returns the next listed endpoint after *id and
// stores its ID; null at the end. Find…(id) is null for an unknown or vanished ID; the
// `locate` flag is accepted and ignored. See MidiEndpoint.h for lifetime: looked-up
// endpoints stay readable until the program ends and need no Release.
//
// Notices. StartWatching(messenger) registers a watcher; each change then arrives as a
// B_MIDI_EVENT ('MIDI') message whose fields Midi2Defs.h lists:
//   be:op 1 registered / 2 unregistered / 5 renamed: "be:id", "be:type", "be:name"
//   be:op 3 connected / 4 disconnected: "be:producer", "be:consumer"
//   be:op 6 properties changed (our own endpoints): "be:id", "be:type", "be:name"
//   be:op 8 server gone / 9 server back: no other field
// in the order JACK reported the changes. JACK's notification thread only queues them;
// a worker thread of the roster queries JACK and posts through the messengers. The
// private producer and its connections produce no notices.
#pragma once

#include <MidiConsumer.h>
#include <MidiProducer.h>

class BMessenger;

class BMidiRoster {
 public:
  static BMidiRoster* MidiRoster();

  // Before first use only: B_NOT_ALLOWED once the client is open, B_BAD_VALUE for an
  // empty name.
  static status_t SetClientName(const char* name);
  // The JACK client's actual name (with JACK's suffix), empty while no client is open.
  static std::string ClientName();

  static BMidiEndpoint* NextEndpoint(int32* id);
  static BMidiProducer* NextProducer(int32* id);
  static BMidiConsumer* NextConsumer(int32* id);

  static BMidiEndpoint* FindEndpoint(int32 id, bool locate = false);
  static BMidiProducer* FindProducer(int32 id, bool locate = false);
  static BMidiConsumer* FindConsumer(int32 id, bool locate = false);

  static void StartWatching(const BMessenger* messenger);
  // Removes that watcher, or every watcher when `messenger` is null.
  static void StopWatching(const BMessenger* messenger = nullptr);

  // Waits until the worker has handled every JACK notice received so far. For tests and
  // for callers that want the roster to reflect their own changes. B_TIMED_OUT on deadline.
  static status_t Sync(bigtime_t timeout);

 private:
  BMidiRoster() = default;
};

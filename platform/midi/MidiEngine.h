// Inside of the MIDI kit, not a public header. One Engine per program, made on first use
// and never freed (endpoint objects and JACK's threads may reach it while the program ends).
// It owns one part per job, each with its contract in its own header:
//   Client    (MidiClient.h)    the JACK client and the server's life
//   Records   (MidiRecords.h)   what the roster knows of every port, and our own ports
//   Notices   (MidiNotices.h)   JACK's notifications turned into roster notices for watchers
//   RealTime  (MidiRealTime.h)  everything the process callback touches
//   icons     (MidiIcon.h)      the endpoints' icons published as JACK metadata
//
// The roster lock (Lock()) guards the client handle against closing, the records and the
// watchers. It is never taken in the process callback, and never held while waiting for
// the process thread (see RealTime::WaitForCycles).
#pragma once

#include <MidiClient.h>
#include <MidiNotices.h>
#include <MidiRealTime.h>
#include <MidiRecords.h>
#include <MidiRoster.h>

#include <mutex>

namespace kalvo_midi {

class Engine {
  std::mutex fLock;

 public:
  static Engine& Get();

  std::mutex& Lock() { return fLock; }

  Client client{*this};
  Records records{*this};
  Notices notices{*this};
  RealTime realTime;

 private:
  Engine() = default;
};

}  // namespace kalvo_midi

// The program's one JACK client and the life of the server behind it.
//
// - Opened on first use (Ensure) with JackNoStartServer: a server is never started from
//   here. While no server answers, Ensure fails and is tried again on the next use. An open
//   that gets no answer is given up after kOpenTime (a server that takes clients in and
//   never answers them would hold the caller, and the roster lock, for good).
// - Once open, the client's callbacks go to the other parts: the process callback to
//   RealTime, port notifications to Notices; the ports that exist already are adopted by
//   Records without notices.
// - When the server goes away (JACK's shutdown callback) the client is dead for the rest
//   of the program: Available() turns false, every operation fails at once and none waits
//   on the server. The dead client is not closed then (see Notices' worker): it goes at
//   exit with the others.
// - At exit (atexit, before static objects go) the client is closed; after that no
//   process callback runs any more (RealTime::StopCycles). A close that hangs in libjack
//   (a server stopping at the same moment) is given up after kCloseTime.
//
// Threads: any but the process thread. Ensure, SetName, Name and CloseAtExit take the
// roster lock; Handle() is for callers that hold it (it never changes while it is held).
#pragma once

#include <SupportDefs.h>

#include <jack/jack.h>

#include <atomic>
#include <string>

namespace kalvo_midi {

class Engine;

// True when the libjack in use is PipeWire's, whose JACK differs from JACK2 in a few ways
// the kit makes up for (MidiClient.cpp, Records::Rename).
bool ServesLikePipeWire();

class Client {
 public:
  explicit Client(Engine& engine) : fEngine(engine) {}

  bool Ensure();
  bool Available() const { return fHandle.load() != nullptr && !fDead.load(); }
  bool Dead() const { return fDead.load(); }
  jack_client_t* Handle() const { return fHandle.load(); }

  // Before the client is open only.
  status_t SetName(const char* name);
  // JACK's name of the open client (with JACK's suffix), empty while none is open.
  std::string Name();

  void CloseAtExit();

 private:
  static constexpr bigtime_t kCloseTime = 2000000;
  static constexpr bigtime_t kOpenTime = 3000000;  // a server that answers at all does by then

  static std::string DefaultName();
  static void OnShutdown(jack_status_t code, const char* reason, void* arg);
  static void OnPlainShutdown(void* arg);

  Engine& fEngine;
  std::atomic<jack_client_t*> fHandle{nullptr};  // written under the roster lock
  std::atomic<bool> fDead{false};
  bool fClosed = false;
  std::string fWantedName = DefaultName();
};

}  // namespace kalvo_midi

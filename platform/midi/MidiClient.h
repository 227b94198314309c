// The program's one JACK client and the life of the server behind it.
//
// - Opened on first use (Ensure) with JackNoStartServer: a server is never started from
//   here. While no server has answered yet, Ensure fails and is tried again on the next use.
//   An open that gets no answer is given up after kOpenTime: a server that takes clients in
//   and never answers them (PipeWire's libjack waits for it without a limit) would hold the
//   caller, and the roster lock, for good. No open begins while an open or a close of ours
//   that was given up on is still inside libjack (an open frees clients and shared state).
//   A server that answers but refuses the client is asked three more times, kRefusedPause
//   apart (JACK2 does so for a moment after a client of the same name was killed).
// - Once open, the client's callbacks go to the other parts: the process callback to
//   RealTime, port notifications to Notices; the ports that exist already are adopted by
//   Records without notices.
// - When the server goes away (JACK's shutdown callback, or a JACK call that does not
//   return within kCallTime) the client is dead: Available() turns false, every operation
//   fails at once and none waits on the server. The program's state stays as it is.
// - A reviver thread (normal priority, never the process thread) then lets Records forget
//   the graph, tells the watchers (B_MIDI_SERVER_GONE) and asks for a server every
//   kPollTime. When one answers, it opens a client of the same wanted name (JACK adds its
//   suffix when another client holds it), registers our endpoints' ports again under their
//   names, adopts the new graph and tells the watchers (B_MIDI_SERVER_BACK). The open
//   runs without the roster lock, so a server that hangs while it is asked holds up only
//   the reviver. A client whose server shut down is not closed while the program runs: a
//   socket closed under a stopping jackd kills it with SIGPIPE, and libjack itself frees
//   such clients when the process opens its next client (the reviver's first try), so the
//   handle is not used again after the shutdown. At exit it is closed only if no open came
//   since. A client given up by our own time limit, whose server may still hold its ports
//   and its name, is closed before the next open, once no call of ours is inside it any
//   more (a close under a call frees what the call uses); the open waits for that close.
// - At exit (atexit, before static objects go) the client is closed; after that no
//   process callback runs any more (RealTime::StopCycles). A close that hangs in libjack
//   (a server stopping at the same moment) is given up after kCloseTime.
//
// Threads: any but the process thread. Ensure, SetName, Name and CloseAtExit take the
// roster lock; Handle() and Call() are for callers that hold it (the handle never changes
// while it is held).
#pragma once

#include <SupportDefs.h>

#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalvo_midi {

class Engine;

// True when the libjack in use is PipeWire's, whose JACK differs from JACK2 in a few ways
// the kit makes up for (MidiClient.cpp, Records::Rename, RealTime::Attach).
bool ServesLikePipeWire();

class Client {
 public:
  explicit Client(Engine& engine) : fEngine(engine) {}

  bool Ensure();
  bool Available() const { return fHandle.load() != nullptr && !Dead(); }
  bool Dead() const {
    const Life* life = fLife.load();
    return life != nullptr && life->dead.load();
  }
  jack_client_t* Handle() const { return fHandle.load(); }
  // How many times a client was opened (1 after the first open; +1 for each server back).
  uint32 Opens() const { return fOpens.load(); }

  // Before the client is open only.
  status_t SetName(const char* name);
  // JACK's name of the open client (with JACK's suffix), empty while none is open.
  std::string Name();

  // Lock held. A JACK call on the client that may block while the server dies: it runs
  // on a thread of its own and is waited for at most kCallTime; then the server counts as
  // gone (the call is left in libjack) and `failed` is returned.
  template <typename Result, typename Fn>
  Result Call(Fn call, Result failed) {
    auto result = std::make_shared<Result>(failed);  // written late by a call given up
    return Run([result, call](jack_client_t* client) { *result = call(client); }) ? *result
                                                                                 : failed;
  }

  void CloseAtExit();

 private:
  static constexpr bigtime_t kCloseTime = 2000000;
  static constexpr bigtime_t kOpenTime = 3000000;  // a server that answers at all does by then
  static constexpr bigtime_t kRefusedPause = 100000;  // before asking a refusing server again
  static constexpr bigtime_t kCallTime = 2000000;
  static constexpr bigtime_t kPollTime = 250000;

  // One per opened client, never freed: JACK's shutdown callback of an old client may
  // still name it.
  struct Life {
    Client* client = nullptr;
    jack_client_t* handle = nullptr;
    std::atomic<bool> dead{false};
    std::atomic<bool> shutDown{false};  // JACK reported it (not our own time limit)
    bool freedByJack = false;           // an open came after the shutdown (under fOpenLock)
    std::shared_ptr<std::atomic<bool>> closed;  // the reviver's close of a given-up client
    std::atomic<int> calls{0};  // Call()s still inside libjack, given up ones included
  };

  static std::string DefaultName();
  static void OnShutdown(jack_status_t code, const char* reason, void* arg);
  static void OnPlainShutdown(void* arg);
  // Opens and activates a client with its callbacks; null when no server takes it.
  // `refused`: a server answered but made no client.
  jack_client_t* Open(Life* life, bool* refused = nullptr);
  // Lock held: the opened client becomes the program's.
  void Install(Life* life);
  void MarkDead(Life* life);
  // Call's work: true when `job` returned within kCallTime.
  bool Run(std::function<void(jack_client_t*)> job);
  void ReviveLoop();
  bool Reopen();
  static bool CloseWithin(jack_client_t* client, bigtime_t timeout);
  // The close on a thread of its own; the flag turns true when it returned (null: no thread).
  static std::shared_ptr<std::atomic<bool>> StartClose(jack_client_t* client);
  static bool WaitClosed(const std::shared_ptr<std::atomic<bool>>& closed, bigtime_t timeout);

  Engine& fEngine;
  std::atomic<jack_client_t*> fHandle{nullptr};  // written under the roster lock
  std::atomic<Life*> fLife{nullptr};
  std::vector<Life*> fLives;  // under the roster lock
  std::atomic<uint32> fOpens{0};
  bool fClosed = false;
  bool fStarted = false;  // the notice worker, the reviver and the exit hook run
  std::string fWantedName = DefaultName();

  std::mutex fReviveLock;  // never held with the roster lock taken after it
  // fOpening is true across jack_client_open, which frees the clients of a server that shut
  // down; no open begins once the program is ending.
  std::mutex fOpenLock;
  std::condition_variable fOpenDone;
  bool fOpening = false;
  std::condition_variable fReviveWake;
  std::atomic<bool> fExiting{false};
};

}  // namespace kalvo_midi

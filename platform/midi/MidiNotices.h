// Changes of the JACK graph turned into roster notices for the watchers.
//
// - JACK's notification thread only queues what it reports (ports registered,
//   unregistered, connected, disconnected, renamed) and returns; it never calls into JACK.
//   Changes JACK does not report (new properties of our endpoints, a rename JACK does not
//   see) are queued by Records the same way.
// - One worker thread takes them in order, lets Records follow each change and posts the
//   resulting B_MIDI_EVENT message (fields in Midi2Defs.h) through every watcher's
//   messenger. The worker runs at normal priority, never in real time.
// - While the server is away nothing is queued and what was left is dropped (ServerGone);
//   Sync then returns at once. The watchers get B_MIDI_SERVER_GONE, and B_MIDI_SERVER_BACK
//   once a new client is open (ServerBack), in order with the other notices. The worker
//   lives as long as the program.
//
// Threads: any but the process thread.
#pragma once

#include <Messenger.h>

#include <jack/jack.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kalvo_midi {

class Engine;

class Notices {
 public:
  explicit Notices(Engine& engine) : fEngine(engine) {}

  // The client's: its notification callbacks, then the worker once it is active.
  void Listen(jack_client_t* client);
  void Start();
  void Wake();  // the server went away; any thread
  // The reviver's, roster lock held.
  void ServerGone();
  void ServerBack();

  // Records' (its lock may be held): a change JACK does not report.
  void Changed(int32 recordId, int32 op);

  void StartWatching(const BMessenger* messenger);
  void StopWatching(const BMessenger* messenger);
  status_t Sync(bigtime_t timeout);

 private:
  struct Notice {
    enum Kind {
      kRegistered, kUnregistered, kConnected, kDisconnected, kRenamed, kChanged,
      kServer  // op: B_MIDI_SERVER_GONE or B_MIDI_SERVER_BACK
    };
    Kind kind = kChanged;
    jack_port_id_t a = 0, b = 0;
    std::string newName;
    int32 recordId = 0;
    int32 op = 0;  // kChanged, kServer
  };

  static void OnRegistration(jack_port_id_t port, int registered, void* arg);
  static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* arg);
  static void OnRename(jack_port_id_t port, const char* oldName, const char* newName, void* arg);

  void Push(Notice notice);
  void PushServer(int32 op, bool dropPending);
  void WorkerLoop();
  void Handle(const Notice& notice);
  void Post(const BMessage& message);

  Engine& fEngine;
  std::vector<BMessenger> fWatchers;  // under the roster lock

  std::mutex fQueueLock;  // the queue and its counts; may be taken under the roster lock
  std::condition_variable fQueueChanged;
  std::deque<Notice> fQueue;
  uint64 fPushed = 0;
  uint64 fHandled = 0;
};

}  // namespace kalvo_midi

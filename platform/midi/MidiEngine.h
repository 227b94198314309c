// Inside of the MIDI kit: the one JACK client, the endpoint records, the notice worker and
// the real-time slots the process callback walks. Not a public header.
#pragma once

#include <Message.h>
#include <MidiRoster.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BMessenger;

namespace kalvo_midi {

// What the roster knows of one port. Owned by the engine and never freed while the program
// runs, so endpoint objects that point here stay safe after their port is gone.
struct EndpointRecord {
  int32 id = 0;
  bool producer = false;
  bool mine = false;       // a port of our client (a local endpoint's record)
  bool isPrivate = false;  // never listed, no notices
  bool gone = false;       // a foreign port that was unregistered
  bool announced = false;  // a "registered" notice went out and no "unregistered" yet
  jack_port_t* port = nullptr;
  std::string name;        // foreign: full name; ours: the name given
  std::string portName;    // ours: the JACK short name in use
  BMessage properties;
  BMidiEndpoint* proxy = nullptr;  // the object the roster hands out
};

constexpr size_t kMaxLocalEndpoints = 64;
constexpr size_t kQueueBytes = 64 * 1024;

class Engine {
 public:
  static Engine& Get();

  // Opens the client if needed; false while no server answers or after shutdown.
  bool EnsureClient();
  bool Available() const { return fClient != nullptr && !fDead.load(); }
  jack_client_t* Client() const { return fClient; }

  std::mutex& Lock() { return fLock; }
  void CloseAtExit();

  status_t SetClientName(const char* name);
  std::string ClientName();

  EndpointRecord* NewLocalRecord(bool producer, bool isPrivate, const char* name);
  BMidiEndpoint* Next(int32* id, int kind);  // kind: 0 any, 1 producer, 2 consumer
  BMidiEndpoint* Find(int32 id, int kind);

  status_t RegisterLocal(BMidiEndpoint* endpoint);
  status_t UnregisterLocal(BMidiEndpoint* endpoint);
  status_t Rename(EndpointRecord* record, const char* name);
  status_t SetProperties(EndpointRecord* record, const BMessage* properties);
  status_t Link(BMidiEndpoint* producer, BMidiEndpoint* consumer, bool connect);
  bool Linked(const BMidiEndpoint* producer, const BMidiEndpoint* consumer);
  // Full JACK name of the record's port, empty when it has none. Takes the lock.
  std::string PortName(const EndpointRecord* record);

  void StartWatching(const BMessenger* messenger);
  void StopWatching(const BMessenger* messenger);
  status_t Sync(bigtime_t timeout);

  // Real-time side (MidiProcess.cpp).
  static int Process(jack_nframes_t frames, void* arg);
  static bool InProcess();
  void WriteQueued(BMidiLocalProducer* producer, jack_midi_data_t* buffer);
  uint64 CyclesDone() const { return fCyclesDone.load(); }
  jack_nframes_t CycleStart() const { return fCycleStart; }
  bigtime_t ClockOffset() const { return fClockOffset; }
  jack_nframes_t CycleFrames() const { return fCycleFrames; }
  std::mutex& QueueWriterLock() { return fQueueWriter; }

 private:
  Engine() = default;
  static std::string DefaultClientName();
  friend class ::BMidiRoster;

  struct Notice {
    enum Kind { kRegistered, kUnregistered, kConnected, kDisconnected, kRenamed, kProperties,
                kRenamedHere, kShutdown };
    Notice() = default;
    explicit Notice(Kind k) : kind(k) {}
    Kind kind = kShutdown;
    jack_port_id_t a = 0, b = 0;
    std::string newName;
    int32 recordId = 0;
  };

  static void OnRegistration(jack_port_id_t port, int registered, void* arg);
  static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* arg);
  static void OnRename(jack_port_id_t port, const char* oldName, const char* newName, void* arg);
  static void OnShutdown(jack_status_t code, const char* reason, void* arg);

  void Push(Notice notice);
  void WorkerLoop();
  void Handle(const Notice& notice);
  EndpointRecord* RecordOfPort(jack_port_id_t id);  // lock held
  EndpointRecord* NewRecord(bool producer);         // lock held
  void Post(const BMessage& message);
  using Poster = void (*)(Engine&, const BMessage&);
  static void PostToWatchers(Engine& engine, const BMessage& message);  // MidiWatch.cpp
  static void AddEndpointFields(BMessage* message, const EndpointRecord* record);
  std::string UniquePortName(const EndpointRecord* record, const std::string& wanted);
  void PublishIcons(const BMessage& properties);
  void WaitForCycleEnd();
  static std::atomic<void*>* PortSlot(BMidiEndpoint* endpoint);

  std::mutex fLock;  // everything below except the real-time slots and the notice queue
  std::atomic<jack_client_t*> fClient{nullptr};  // written under fLock, read anywhere
  std::atomic<bool> fDead{false};
  bool fClosed = false;
  std::string fWantedName = DefaultClientName();
  int32 fNextId = 1;
  std::map<int32, EndpointRecord*> fRecords;
  std::map<jack_port_t*, EndpointRecord*> fByPort;
  std::map<jack_port_id_t, EndpointRecord*> fByPortId;
  std::vector<std::shared_ptr<BMessenger>> fWatchers;
  Poster fPoster = nullptr;  // set by the first StartWatching  // copies of the watchers

  std::mutex fNoticeLock;
  std::condition_variable fNoticeCond;
  std::deque<Notice> fNotices;
  uint64 fPushed = 0;
  uint64 fHandled = 0;
  std::thread fWorker;

  std::mutex fQueueWriter;  // serialises non-real-time writers of producer queues

 public:
  // Read by the process callback.
  std::array<std::atomic<BMidiLocalConsumer*>, kMaxLocalEndpoints> fConsumers{};
  std::array<std::atomic<BMidiLocalProducer*>, kMaxLocalEndpoints> fProducers{};
  std::atomic<uint64> fCyclesBegun{0};
  std::atomic<uint64> fCyclesDone{0};
  jack_nframes_t fCycleStart = 0;   // written and read on the process thread only
  jack_nframes_t fCycleFrames = 0;
  // system_time() minus JACK's clock, measured at the start of each cycle: JACK2 reads
  // CLOCK_MONOTONIC_RAW, which drifts from CLOCK_MONOTONIC, so every time that crosses
  // between the two is shifted by it. Process thread only.
  bigtime_t fClockOffset = 0;
};

// PNG + base64 form of an 8-bit colour-map icon for JACK's metadata (MidiIcon.cpp).
// `side` × `side` indices, scaled by `scale`; index 255 is transparent.
std::string IconToPngBase64(const uint8* indices, int side, int scale);

}  // namespace kalvo_midi

// REAL TIME: everything the JACK process callback touches lives in RealTime, and only the
// real-time files (MidiProcess.cpp, MidiRealTime.cpp) reach inside it; the rest of the kit
// goes through the operations below.
//
// Each local endpoint takes a slot when it is made and gives it back when it goes. A
// consumer's slot is published while it is registered (the callback then reads its port and
// calls its hooks); a producer's slot is published while it has a port (the callback then
// clears its buffer each cycle, writes what other threads queued, and takes its sprays).
//
// Contract between the two sides:
// - Process (the callback) never allocates, locks, blocks, does I/O or logs.
// - Withdraw stops every cycle that begins afterwards from using the endpoint; the cycle
//   that may already use it is waited for by WaitForCycles before the port or the object
//   goes. That wait ends when the cycle ends, which it always does: the callback never
//   waits, for the server or anything else; and once the client is closed (StopCycles) no
//   cycle runs at all.
// - Slots are never freed, so a stale reference to one (a thru producer that went away)
//   reads memory that is still there; a generation number tells it is stale.
#pragma once

#include <Midi2Defs.h>

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <mutex>

class BMidiEndpoint;
class BMidiLocalConsumer;
class BMidiLocalProducer;

namespace kalvo_midi {

class ByteRing;

constexpr size_t kMaxLocalEndpoints = 64;  // of each kind
constexpr size_t kQueueBytes = 64 * 1024;  // a producer's queue from other threads

// The slots' fields are the real-time files' own: everyone else holds a slot only to hand it
// back to RealTime.
struct ProducerSlot {
 private:
  friend class RealTime;
  std::atomic<const BMidiLocalProducer*> owner{nullptr};
  std::atomic<jack_port_t*> port{nullptr};  // published: non-null
  ByteRing* queue = nullptr;                // other threads → frame 0 of the next cycle
  std::atomic<uint32> generation{0};        // counts owners
  // Process thread only: this cycle's buffer (null: nothing can be written) and the frame
  // of the last event written to it.
  void* buffer = nullptr;
  uint32 lastFrame = 0;
  size_t carried = 0;  // what this cycle's events cost PipeWire (RealTime::fCarryBytes)
  std::atomic<uint64> queued{0};     // events queued by other threads
  std::atomic<uint64> sent{0};       // of those, written into a cycle (or dropped)
  std::atomic<uint64> sentCycle{0};  // the cycle that wrote the last of them
  std::atomic<uint64> dropped{0};
};

struct ConsumerSlot {
 private:
  friend class RealTime;
  std::atomic<const BMidiLocalConsumer*> owner{nullptr};
  std::atomic<BMidiLocalConsumer*> live{nullptr};  // published: the callback calls its hooks
  std::atomic<jack_port_t*> port{nullptr};         // written before `live`; a rename may
                                                   // swap it while live
  std::atomic<bigtime_t> timeoutWhen{-1};          // -1: no timeout armed
  std::atomic<void*> timeoutData{nullptr};
  // The thru producer: 0 for none, else its slot's generation << 32 | (its index + 1).
  std::atomic<uint64> thru{0};
};

class RealTime {
 public:
  RealTime() = default;
  RealTime(const RealTime&) = delete;
  RealTime& operator=(const RealTime&) = delete;

  // --- the client's (MidiClient.cpp) ---
  void Attach(jack_client_t* client);
  void ServerGone() { fServerGone.store(true); }
  void ServerBack() { fServerGone.store(false); }  // after Attach of the new client
  void StopCycles() { fStopped.store(true); }  // after jack_client_close returned
  static int Process(jack_nframes_t frames, void* arg);
  static bool InProcess();

  // --- endpoints' (any thread but the process thread) ---
  // A slot for a new local endpoint; null when every slot is taken.
  ProducerSlot* Take(const BMidiLocalProducer* producer);
  ConsumerSlot* Take(const BMidiLocalConsumer* consumer);
  // Only once the slot is withdrawn and WaitForCycles returned (or it was never published).
  void GiveBack(ProducerSlot* slot);
  void GiveBack(ConsumerSlot* slot);
  // `local` is a BMidiLocalProducer or BMidiLocalConsumer.
  static bool HasSlot(const BMidiEndpoint* local);
  void Publish(BMidiEndpoint* local, jack_port_t* port);
  void Withdraw(BMidiEndpoint* local);
  void WaitForCycles();

  void SetTimeout(ConsumerSlot* slot, bigtime_t when, void* data);
  void SetThru(ConsumerSlot* slot, const BMidiLocalProducer* producer);
  status_t WaitUntilSent(const ProducerSlot* slot, bigtime_t timeout) const;
  static uint64 Dropped(const ProducerSlot* slot);
  // Real-time safe on the process thread; from other threads it queues.
  void Send(ProducerSlot* slot, const uchar* head, size_t headLength, const uchar* body,
            size_t bodyLength, bool eox, bigtime_t time);

 private:
  void WriteQueued(ProducerSlot& slot);
  void Consume(ConsumerSlot& slot, BMidiLocalConsumer* consumer, jack_nframes_t frames);
  ProducerSlot* ThruOf(uint64 thru);
  // Room for `length` bytes at `frame` (never before the slot's last event) in this cycle's
  // buffer; null, counted as dropped, when there is none.
  uchar* Reserve(ProducerSlot& slot, uint32 frame, size_t length);
  bool Fits(ProducerSlot& slot, size_t length);  // and counts it as carried
  bigtime_t TimeOfFrame(uint32 frame) const;
  uint32 FrameOfTime(bigtime_t time) const;
  bool Running() const {
    return fClient != nullptr && !fServerGone.load() && !fStopped.load();
  }

  std::array<ProducerSlot, kMaxLocalEndpoints> fProducers{};
  std::array<ConsumerSlot, kMaxLocalEndpoints> fConsumers{};
  jack_client_t* fClient = nullptr;  // set before the client is activated
  // PipeWire's libjack differs in what one output buffer carries (0 and 0 under JACK2):
  // - it reads past the end of an event that fills the buffer to its last byte (its own
  //   largest event), so that byte is kept free;
  // - it turns the cycle's events into a sequence of its own, of 32 KiB with 16 bytes a
  //   header and 16 bytes plus the data (in 8-byte steps) an event, and drops the whole
  //   cycle when they do not fit: events beyond that are refused one by one instead.
  size_t fRoomKept = 0;
  size_t fCarryBytes = 0;
  std::atomic<bool> fServerGone{false};
  std::atomic<bool> fStopped{false};
  std::atomic<uint64> fCyclesBegun{0};
  std::atomic<uint64> fCyclesDone{0};
  std::mutex fQueueWriters;  // serialises other threads' writers of the queues

  // Process thread only. A frame's time is the cycle's start time plus its share of the
  // cycle's length, as JACK itself computes it, on system_time()'s clock: JACK2 reads
  // CLOCK_MONOTONIC_RAW, which drifts from CLOCK_MONOTONIC, so its times are shifted by
  // the difference measured at the start of each cycle.
  jack_nframes_t fCycleFrames = 0;
  bigtime_t fCycleTime = 0;  // of its first frame
  int64 fCycleSpan = 0;      // µs until the next cycle's first frame; 0 when unknown
  bigtime_t fCycleNow = 0;   // system_time() at the start of the callback
  // The event the hooks are called for: sprays with its time land on its frame at once.
  bigtime_t fEventTime = -1;
  uint32 fEventFrame = 0;
};

}  // namespace kalvo_midi

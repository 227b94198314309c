// The filter's reports on their way from the JACK process thread to the thread that turns
// them into messages for the main view.
//
// REAL TIME: ProgramChanged, NoteStateChanged, GMSystemOn and Flush are called INSIDE the
// JACK process callback. They never allocate, lock, block, do I/O or log: they write fixed
// storage with atomics, and Flush wakes the delivery thread with sem_post, which never
// blocks.
//
// Waking costs the process thread more than reporting (a full fence, and a system call when
// the delivery thread sleeps), so reports do not wake: the reporter calls Flush once it is
// done for a while (the process thread once a cycle). And the delivery thread only sleeps
// when there is nothing to do: after a Drain that found something it takes a short nap and
// looks again, so under a flood there is about one wake a nap.
//
// Nothing that matters is lost, however slow the delivery side is:
// - Program changes are a dirty bit per channel; the receiver reads the channel's state
//   when it delivers, so it always shows the latest state. Any thread may set the bit.
// - Note states and GM System Ons (one producer: the process thread) go through a ring
//   in order. When the ring is full a note state goes to its channel's slot (the newest
//   replaces an older one there) and a GM System On is counted in a tally that keeps the
//   time of the newest. Every entry carries a sequence number, and Drain merges ring,
//   slots and tally by it, so the receiver sees them in the order they happened, only
//   without the note states that a newer state of the same channel overtook, and with
//   every counted GM System On (those of the tally share its newest time; the times handed
//   over never go backwards).
//
// Drain and WaitForWork belong to one delivery thread.
#pragma once

#include <SupportDefs.h>

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>

class TReportSink {
 public:
  virtual ~TReportSink() = default;
  virtual void ProgramChanged(uint8 channel) = 0;
  virtual void NoteStateChanged(uint8 channel, bool turnOn) = 0;
  virtual void GMSystemOn(bigtime_t time) = 0;
};

class TReportQueue {
 public:
  static constexpr size_t kCapacity = 1024;  // ring entries; a power of two
  static constexpr int kChannels = 16;

  TReportQueue();
  ~TReportQueue();
  TReportQueue(const TReportQueue&) = delete;
  TReportQueue& operator=(const TReportQueue&) = delete;

  // Any thread, real-time safe. Delivered after the next Flush at the latest.
  void ProgramChanged(uint8 channel);
  // The process thread only (single producer), real-time safe.
  void NoteStateChanged(uint8 channel, bool turnOn);
  void GMSystemOn(bigtime_t time);
  // Any thread, real-time safe: everything reported before it is delivered without another
  // call (wakes the delivery thread if it sleeps).
  void Flush();

  // Delivery thread: hands pending reports to the sink, oldest first, program changes first,
  // and stops after `limit` (so that program changes are not held back by an endless stream
  // of note states). Returns the number handed over; less than `limit` means none is left.
  size_t Drain(TReportSink& sink, size_t limit = SIZE_MAX);
  // Delivery thread: returns once something may have been reported or Wake was called;
  // after a Drain that handed something over, after kNap µs at the latest.
  void WaitForWork();
  // Any thread, real-time safe: ends the current or the next WaitForWork.
  void Wake();

  static constexpr bigtime_t kNap = 2000;

 private:
  enum : uint8 { kNoteState = 1, kGMSystemOn = 2 };
  struct Entry {
    uint32 seq;
    uint8 kind;
    uint8 channel;
    bool turnOn;
    bigtime_t time;
  };

  bool Push(const Entry& entry);
  void DeliverGMSystemOn(TReportSink& sink, bigtime_t time);
  bool HasWork() const;  // delivery thread

  std::array<Entry, kCapacity> fRing{};
  // Each side's index on a cache line of its own, so neither side's writes slow the other.
  alignas(64) std::atomic<size_t> fWrite{0};  // written by the producer
  size_t fReadSeen = 0;                       // producer only: fRead when last looked at
  uint32 fNextSeq = 1;                        // producer only
  alignas(64) std::atomic<size_t> fRead{0};   // written by the delivery thread

  std::atomic<uint32> fProgramDirty{0};  // one bit a channel
  // Overflow: 0 = empty, else seq << 32 | turnOn << 1 | 1.
  std::array<std::atomic<uint64>, kChannels> fNoteSlots{};
  // Overflow of GM System On: 0 = empty, else seq << 32 | count.
  std::atomic<uint64> fGMTally{0};
  std::atomic<bigtime_t> fGMTallyTime{0};
  bigtime_t fLastGMTime = INT64_MIN;  // delivery thread only

  sem_t fWakeSem;
  // Both written by the delivery thread only when it goes to sleep or wakes, so reporters
  // mostly read them from their own cache.
  alignas(64) std::atomic<bool> fAsleep{false};  // cleared by whoever posts the semaphore
  std::atomic<bool> fWakeRequested{false};        // Wake, until WaitForWork returns
  bool fDelivered = false;                        // delivery thread: the last Drain did
};

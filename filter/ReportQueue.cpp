// REAL TIME: the producer side (ProgramChanged, NoteStateChanged, GMSystemOn, Flush, Wake)
// runs inside the JACK process callback: no allocation, no lock, no blocking, no I/O, no
// logging.
#include "ReportQueue.h"

#include <OS.h>

#include <cerrno>

namespace {

// Sequence numbers wrap; compare them as serial numbers.
bool SeqBefore(uint32 a, uint32 b) { return int32(a - b) < 0; }

uint64 PackNote(uint32 seq, bool turnOn) {
  return (uint64(seq) << 32) | (uint64(turnOn) << 1) | 1u;
}

}  // namespace

TReportQueue::TReportQueue() { sem_init(&fWakeSem, 0, 0); }

TReportQueue::~TReportQueue() { sem_destroy(&fWakeSem); }

void TReportQueue::ProgramChanged(uint8 channel) {
  if (channel >= kChannels) return;
  fProgramDirty.fetch_or(1u << channel, std::memory_order_release);
}

bool TReportQueue::Push(const Entry& entry) {
  const size_t write = fWrite.load(std::memory_order_relaxed);
  if (write - fReadSeen >= kCapacity) {
    fReadSeen = fRead.load(std::memory_order_acquire);
    if (write - fReadSeen >= kCapacity) return false;
  }
  fRing[write & (kCapacity - 1)] = entry;
  fWrite.store(write + 1, std::memory_order_release);
  return true;
}

void TReportQueue::NoteStateChanged(uint8 channel, bool turnOn) {
  if (channel >= kChannels) return;
  const uint32 seq = fNextSeq++;
  if (!Push(Entry{seq, kNoteState, channel, turnOn, 0}))
    fNoteSlots[channel].store(PackNote(seq, turnOn), std::memory_order_release);
}

void TReportQueue::GMSystemOn(bigtime_t time) {
  const uint32 seq = fNextSeq++;
  if (!Push(Entry{seq, kGMSystemOn, 0, false, time})) {
    fGMTallyTime.store(time, std::memory_order_relaxed);
    // Only the delivery thread's claim (to 0) can intervene, so this ends in two rounds.
    uint64 old = fGMTally.load(std::memory_order_relaxed);
    uint64 next;
    do {
      const uint32 count = old != 0 ? uint32(old) + 1 : 1;
      next = (uint64(seq) << 32) | count;
    } while (!fGMTally.compare_exchange_weak(old, next, std::memory_order_release,
                                             std::memory_order_relaxed));
  }
}

void TReportQueue::Flush() {
  // Dekker's pattern with WaitForWork: either this load sees the delivery thread asleep (and
  // the exchange below decides who posts), or its HasWork after announcing sleep sees what
  // was written before this call.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!fAsleep.load(std::memory_order_relaxed)) return;
  if (fAsleep.exchange(false, std::memory_order_acq_rel)) sem_post(&fWakeSem);
}

void TReportQueue::Wake() {
  fWakeRequested.store(true, std::memory_order_relaxed);
  Flush();
}

bool TReportQueue::HasWork() const {
  if (fWakeRequested.load(std::memory_order_relaxed) ||
      fProgramDirty.load(std::memory_order_relaxed) != 0 ||
      fGMTally.load(std::memory_order_relaxed) != 0 ||
      fRead.load(std::memory_order_relaxed) != fWrite.load(std::memory_order_acquire))
    return true;
  for (const auto& slot : fNoteSlots)
    if (slot.load(std::memory_order_relaxed) != 0) return true;
  return false;
}

void TReportQueue::WaitForWork() {
  if (fDelivered) {
    fDelivered = false;
    if (!fWakeRequested.load(std::memory_order_relaxed)) snooze(kNap);
  } else {
    fAsleep.store(true, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Something came before we slept: unless a reporter saw us asleep and posts (then the
    // post is taken below), nobody does.
    if (!HasWork() || !fAsleep.exchange(false, std::memory_order_acq_rel)) {
      while (sem_wait(&fWakeSem) != 0 && errno == EINTR) {
      }
    }
  }
  fWakeRequested.store(false, std::memory_order_relaxed);
}

size_t TReportQueue::Drain(TReportSink& sink, size_t limit) {
  size_t delivered = 0;
  const uint32 dirty = fProgramDirty.exchange(0, std::memory_order_acquire);
  for (uint8 channel = 0; channel < kChannels; ++channel) {
    if (dirty & (1u << channel)) {
      sink.ProgramChanged(channel);
      ++delivered;
    }
  }

  while (delivered < limit) {
    // The oldest overflow entry. Slots are read before the ring: whatever the producer
    // pushed before writing a slot we saw is then visible in the ring too.
    int bestSlot = -1;  // channel, or kChannels for the tally
    uint64 bestValue = 0;
    uint32 bestSeq = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
      const uint64 value = fNoteSlots[channel].load(std::memory_order_acquire);
      if (value != 0 && (bestSlot < 0 || SeqBefore(uint32(value >> 32), bestSeq))) {
        bestSlot = channel;
        bestValue = value;
        bestSeq = uint32(value >> 32);
      }
    }
    const uint64 tally = fGMTally.load(std::memory_order_acquire);
    if (tally != 0 && (bestSlot < 0 || SeqBefore(uint32(tally >> 32), bestSeq))) {
      bestSlot = kChannels;
      bestValue = tally;
      bestSeq = uint32(tally >> 32);
    }

    const size_t read = fRead.load(std::memory_order_relaxed);
    if (read != fWrite.load(std::memory_order_acquire)) {
      const Entry entry = fRing[read & (kCapacity - 1)];
      if (bestSlot < 0 || SeqBefore(entry.seq, bestSeq)) {
        fRead.store(read + 1, std::memory_order_release);
        if (entry.kind == kNoteState)
          sink.NoteStateChanged(entry.channel, entry.turnOn);
        else
          DeliverGMSystemOn(sink, entry.time);
        ++delivered;
        continue;
      }
    }
    if (bestSlot < 0) break;

    if (bestSlot == kChannels) {
      if (!fGMTally.compare_exchange_strong(bestValue, 0, std::memory_order_acquire)) continue;
      const bigtime_t time = fGMTallyTime.load(std::memory_order_relaxed);
      for (uint32 i = uint32(bestValue); i > 0; --i) {
        DeliverGMSystemOn(sink, time);
        ++delivered;
      }
    } else {
      // A failed claim means the producer put a newer state there; look again.
      if (!fNoteSlots[bestSlot].compare_exchange_strong(bestValue, 0,
                                                         std::memory_order_acquire))
        continue;
      sink.NoteStateChanged(uint8(bestSlot), (bestValue & 2u) != 0);
      ++delivered;
    }
  }
  fDelivered = delivered > 0;
  return delivered;
}

void TReportQueue::DeliverGMSystemOn(TReportSink& sink, bigtime_t time) {
  // The tally's time is read after its claim, and by then the producer may have begun a new
  // tally with a newer time; ring entries after the claimed tally would then go back in time.
  // The receiver takes each time as the song's start, so times never go backwards: a raced
  // one shares the newer time, as overflowed ones do.
  if (time < fLastGMTime) time = fLastGMTime;
  fLastGMTime = time;
  sink.GMSystemOn(time);
}

// The other threads' side of the real-time state (MidiRealTime.h): slots taken and given
// back, published and withdrawn, and the waits for the process thread. Not real-time
// itself: nothing here runs in the process callback.
#include <ByteRing.h>
#include <MidiEngine.h>

#include <OS.h>

namespace kalvo_midi {

ProducerSlot* RealTime::Take(const BMidiLocalProducer* producer) {
  for (ProducerSlot& slot : fProducers) {
    const BMidiLocalProducer* expected = nullptr;
    if (!slot.owner.compare_exchange_strong(expected, producer)) continue;
    slot.generation.fetch_add(1);
    slot.queue = new ByteRing(kQueueBytes);
    slot.queued = slot.sent = slot.sentCycle = slot.dropped = 0;
    return &slot;
  }
  return nullptr;
}

ConsumerSlot* RealTime::Take(const BMidiLocalConsumer* consumer) {
  for (ConsumerSlot& slot : fConsumers) {
    const BMidiLocalConsumer* expected = nullptr;
    if (!slot.owner.compare_exchange_strong(expected, consumer)) continue;
    slot.timeoutWhen = -1;
    slot.timeoutData = nullptr;
    return &slot;
  }
  return nullptr;
}

void RealTime::GiveBack(ProducerSlot* slot) {
  if (slot == nullptr) return;
  delete slot->queue;
  slot->queue = nullptr;
  slot->owner.store(nullptr);
}

void RealTime::GiveBack(ConsumerSlot* slot) {
  if (slot == nullptr) return;
  slot->owner.store(nullptr);
}

bool RealTime::HasSlot(const BMidiEndpoint* local) {
  if (local->IsProducer()) return static_cast<const BMidiLocalProducer*>(local)->fSlot != nullptr;
  return static_cast<const BMidiLocalConsumer*>(local)->fSlot != nullptr;
}

void RealTime::Attach(jack_client_t* client) {
  fClient = client;
  const bool pipeWire = ServesLikePipeWire();
  fRoomKept = pipeWire ? 1 : 0;
  fCarryBytes = pipeWire ? 32768 - 16 : 0;
}

void RealTime::Publish(BMidiEndpoint* local, jack_port_t* port) {
  if (local->IsProducer()) {
    if (ProducerSlot* slot = static_cast<BMidiLocalProducer*>(local)->fSlot)
      slot->port.store(port, std::memory_order_release);
    return;
  }
  auto* consumer = static_cast<BMidiLocalConsumer*>(local);
  if (ConsumerSlot* slot = consumer->fSlot) {
    slot->port.store(port, std::memory_order_release);
    slot->live.store(consumer, std::memory_order_release);
  }
}

void RealTime::Withdraw(BMidiEndpoint* local) {
  if (local->IsProducer()) {
    if (ProducerSlot* slot = static_cast<BMidiLocalProducer*>(local)->fSlot)
      slot->port.store(nullptr);
  } else if (ConsumerSlot* slot = static_cast<BMidiLocalConsumer*>(local)->fSlot) {
    slot->live.store(nullptr);
  }
}

// Until no process cycle that may have seen a withdrawn slot still runs. No time limit
// while the server runs: that cycle is our own code, which runs to its end and never
// waits. Only a client closed under a cycle leaves it unfinished, and then no cycle runs
// any more (fStopped); the same holds for a dead client whose threads libjack cancels when
// the next client opens, so once the server is gone the wait ends after kGoneCycleTime,
// far longer than any cycle of ours takes.
void RealTime::WaitForCycles() {
  constexpr bigtime_t kGoneCycleTime = 200000;
  const uint64 begun = fCyclesBegun.load();
  bigtime_t goneSince = -1;
  while (fCyclesDone.load() < begun && !fStopped.load()) {
    if (fServerGone.load()) {
      const bigtime_t now = system_time();
      if (goneSince < 0) goneSince = now;
      if (now - goneSince >= kGoneCycleTime) return;
    }
    snooze(100);
  }
}

void RealTime::SetTimeout(ConsumerSlot* slot, bigtime_t when, void* data) {
  if (slot == nullptr) return;
  slot->timeoutWhen.store(-1);
  slot->timeoutData.store(data);
  slot->timeoutWhen.store(when < 0 ? 0 : when);
}

void RealTime::SetThru(ConsumerSlot* slot, const BMidiLocalProducer* producer) {
  if (slot == nullptr) return;
  const ProducerSlot* target = producer != nullptr ? producer->fSlot : nullptr;
  uint64 thru = 0;
  if (target != nullptr)
    thru = uint64(target->generation.load()) << 32 | uint64(target - fProducers.data() + 1);
  slot->thru.store(thru, std::memory_order_release);
}

uint64 RealTime::Dropped(const ProducerSlot* slot) {
  return slot != nullptr ? slot->dropped.load() : 0;
}

status_t RealTime::WaitUntilSent(const ProducerSlot* slot, bigtime_t timeout) const {
  if (InProcess()) return B_NOT_ALLOWED;
  const bigtime_t start = system_time();
  const bigtime_t deadline =
      timeout >= B_INFINITE_TIMEOUT - start ? B_INFINITE_TIMEOUT : start + timeout;
  const uint64 target = slot != nullptr ? slot->queued.load() : 0;
  // Everything written into a cycle, then that cycle finished, and one more so that a
  // consumer that runs before us in JACK's order has read it too.
  uint64 cycleWanted = 0;
  for (;;) {
    if (!Running()) return B_MIDI_SERVICE_UNAVAILABLE;
    if (slot == nullptr || slot->port.load() == nullptr) return B_MIDI_NOT_REGISTERED;
    if (cycleWanted == 0 && slot->sent.load() >= target) cycleWanted = slot->sentCycle.load() + 1;
    if (cycleWanted != 0 && fCyclesDone.load() >= cycleWanted) return B_OK;
    if (system_time() >= deadline) return B_TIMED_OUT;
    snooze(500);
  }
}

}  // namespace kalvo_midi

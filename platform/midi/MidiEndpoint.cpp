// Endpoint objects: thin handles on the roster's records. Not real-time (the Spray… paths
// are in MidiProcess.cpp).
#include <ByteRing.h>
#include <MidiEngine.h>

#include <chrono>
#include <thread>

using kalvo_midi::Engine;
using kalvo_midi::EndpointRecord;

BMidiEndpoint::BMidiEndpoint(EndpointRecord* record, bool local)
    : fRecord(record), fLocal(local), fRefs(1) {}

BMidiEndpoint::~BMidiEndpoint() = default;

std::string BMidiEndpoint::Name() const {
  std::lock_guard<std::mutex> guard(Engine::Get().Lock());
  return fRecord->name;
}

status_t BMidiEndpoint::SetName(const char* name) {
  if (!fLocal) return B_NOT_ALLOWED;
  return Engine::Get().Rename(fRecord, name);
}

int32 BMidiEndpoint::ID() const { return fRecord->id; }
bool BMidiEndpoint::IsProducer() const { return fRecord->producer; }
bool BMidiEndpoint::IsConsumer() const { return !fRecord->producer; }
bool BMidiEndpoint::IsRemote() const { return !fLocal; }
bool BMidiEndpoint::IsLocal() const { return fLocal; }

bool BMidiEndpoint::IsValid() const {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.Lock());
  return engine.Available() && fRecord->port != nullptr && !fRecord->gone &&
         !fRecord->isPrivate;
}

status_t BMidiEndpoint::Acquire() {
  std::lock_guard<std::mutex> guard(Engine::Get().Lock());
  ++fRefs;
  return B_OK;
}

status_t BMidiEndpoint::Release() {
  // The process callback may be walking this very endpoint; it cannot be freed from there.
  if (fLocal && Engine::InProcess()) return B_NOT_ALLOWED;
  {
    std::lock_guard<std::mutex> guard(Engine::Get().Lock());
    if (fRefs <= 0) return B_ERROR;
    if (--fRefs > 0 || !fLocal) return B_OK;
  }
  // Last reference to one of our endpoints: its port goes, then the object.
  Engine::Get().UnregisterLocal(this);
  delete this;
  return B_OK;
}

status_t BMidiEndpoint::Register() {
  if (!fLocal) return B_NOT_ALLOWED;
  return Engine::Get().RegisterLocal(this);
}

status_t BMidiEndpoint::Unregister() {
  if (!fLocal) return B_NOT_ALLOWED;
  return Engine::Get().UnregisterLocal(this);
}

status_t BMidiEndpoint::SetProperties(const BMessage* properties) {
  return Engine::Get().SetProperties(fRecord, properties);
}

status_t BMidiEndpoint::GetProperties(BMessage* properties) const {
  if (properties == nullptr) return B_BAD_VALUE;
  std::lock_guard<std::mutex> guard(Engine::Get().Lock());
  *properties = fRecord->properties;
  return B_OK;
}

// --- consumers and producers ---------------------------------------------------------

BMidiConsumer::BMidiConsumer(EndpointRecord* record, bool local) : BMidiEndpoint(record, local) {}
BMidiConsumer::~BMidiConsumer() = default;

BMidiLocalConsumer::BMidiLocalConsumer(const char* name)
    : BMidiConsumer(Engine::Get().NewLocalRecord(false, false, name), true) {}

BMidiLocalConsumer::~BMidiLocalConsumer() {
  if (fPort.load() != nullptr) Engine::Get().UnregisterLocal(this);
}

void BMidiLocalConsumer::SetTimeout(bigtime_t when, void* data) {
  fTimeoutWhen.store(-1);
  fTimeoutData.store(data);
  fTimeoutWhen.store(when < 0 ? 0 : when);
}

BMidiProducer::BMidiProducer(EndpointRecord* record, bool local) : BMidiEndpoint(record, local) {}
BMidiProducer::~BMidiProducer() = default;

status_t BMidiProducer::Connect(BMidiConsumer* consumer) {
  return Engine::Get().Link(this, consumer, true);
}

status_t BMidiProducer::Disconnect(BMidiConsumer* consumer) {
  return Engine::Get().Link(this, consumer, false);
}

bool BMidiProducer::IsConnected(BMidiConsumer* consumer) const {
  return Engine::Get().Linked(this, consumer);
}

BMidiLocalProducer::BMidiLocalProducer(const char* name, bool isPrivate)
    : BMidiProducer(Engine::Get().NewLocalRecord(true, isPrivate, name), true),
      fPrivate(isPrivate),
      fQueue(new kalvo_midi::ByteRing(kalvo_midi::kQueueBytes)) {}

BMidiLocalProducer::~BMidiLocalProducer() {
  if (fPort.load() != nullptr) Engine::Get().UnregisterLocal(this);
  delete static_cast<kalvo_midi::ByteRing*>(fQueue);
}

status_t BMidiLocalProducer::WaitUntilSent(bigtime_t timeout) const {
  Engine& engine = Engine::Get();
  if (Engine::InProcess()) return B_NOT_ALLOWED;
  const auto deadline = timeout == B_INFINITE_TIMEOUT
                            ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
  const uint64 target = fQueued.load();
  // Everything written into a cycle, then that cycle finished, and one more so that a
  // consumer that runs before us in JACK's order has read it too.
  uint64 cycleWanted = 0;
  for (;;) {
    if (!engine.Available()) return B_MIDI_SERVICE_UNAVAILABLE;
    if (fPort.load() == nullptr) return B_MIDI_NOT_REGISTERED;
    if (cycleWanted == 0 && fSent.load() >= target) cycleWanted = fSentCycle.load() + 1;
    if (cycleWanted != 0 && engine.CyclesDone() >= cycleWanted) return B_OK;
    if (std::chrono::steady_clock::now() >= deadline) return B_TIMED_OUT;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

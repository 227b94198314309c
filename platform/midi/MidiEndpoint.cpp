// Endpoint objects: thin handles on the roster's records and, for our own endpoints, on
// their real-time slots. Not real-time (the Spray… paths are in MidiProcess.cpp).
#include <MidiEngine.h>

using kalvo_midi::Engine;
using kalvo_midi::EndpointRecord;

// The count starts at 1, the creator's own reference, which a final Release gives back.
BMidiEndpoint::BMidiEndpoint(EndpointRecord* record, bool local)
    : fRecord(record), fLocal(local), fRefs(1) {}

BMidiEndpoint::~BMidiEndpoint() = default;

// The string is copied while the lock is held, so the caller's copy does not change with a later
// rename.
std::string BMidiEndpoint::Name() const {
  std::lock_guard<std::mutex> guard(Engine::Get().Lock());
  return fRecord->name;
}

status_t BMidiEndpoint::SetName(const char* name) {
  if (!fLocal) return B_NOT_ALLOWED;
  return Engine::Get().records.Rename(fRecord, name);
}

int32 BMidiEndpoint::ID() const { return fRecord->id; }
bool BMidiEndpoint::IsProducer() const { return fRecord->producer; }
bool BMidiEndpoint::IsConsumer() const { return !fRecord->producer; }
bool BMidiEndpoint::IsRemote() const { return !fLocal; }
bool BMidiEndpoint::IsLocal() const { return fLocal; }

// All conditions must hold together. A dead client makes every endpoint invalid at once, whatever
// its record says, and a private one is invalid even while it has a port.
bool BMidiEndpoint::IsValid() const {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.Lock());
  return engine.client.Available() && fRecord->port != nullptr && !fRecord->gone &&
         !fRecord->isPrivate;
}

status_t BMidiEndpoint::Acquire() {
  std::lock_guard<std::mutex> guard(Engine::Get().Lock());
  ++fRefs;
  return B_OK;
}

status_t BMidiEndpoint::Release() {
  // The process callback may be walking this very endpoint; it cannot be freed from there.
  if (fLocal && kalvo_midi::RealTime::InProcess()) return B_NOT_ALLOWED;
  {
    // The lock covers only the count; the block ends before Unregister and the delete, which run
    // without it.
    std::lock_guard<std::mutex> guard(Engine::Get().Lock());
    // A count already at zero is reported and not lowered further.
    if (fRefs <= 0) return B_ERROR;
    // From 2 the count drops to 1 and nothing else happens. At 0 only a local endpoint goes on to
    // be deleted; a remote object stays.
    if (--fRefs > 0 || !fLocal) return B_OK;
  }
  // Last reference to one of our endpoints: its port goes, then the object.
  Engine::Get().records.Unregister(this);
  // Unregistering before the delete matters: once a subclass's destructor has run, a hook would no
  // longer reach its override. The endpoint's destructor calls Unregister again, so that call must
  // cope with a repeat. No member may be touched after this line.
  delete this;
  return B_OK;
}

status_t BMidiEndpoint::Register() {
  if (!fLocal) return B_NOT_ALLOWED;
  return Engine::Get().records.Register(this);
}

status_t BMidiEndpoint::Unregister() {
  if (!fLocal) return B_NOT_ALLOWED;
  return Engine::Get().records.Unregister(this);
}

// Unlike SetName and Register, this does not refuse remote endpoints here.
status_t BMidiEndpoint::SetProperties(const BMessage* properties) {
  return Engine::Get().records.SetProperties(fRecord, properties);
}

status_t BMidiEndpoint::GetProperties(BMessage* properties) const {
  if (properties == nullptr) return B_BAD_VALUE;
  // The whole message is copied under the lock, replacing what the caller's message held.
  std::lock_guard<std::mutex> guard(Engine::Get().Lock());
  *properties = fRecord->properties;
  return B_OK;
}

// --- consumers and producers ---------------------------------------------------------

BMidiConsumer::BMidiConsumer(EndpointRecord* record, bool local) : BMidiEndpoint(record, local) {}
BMidiConsumer::~BMidiConsumer() = default;

// The base is built first, so the record exists before the slot is taken. `Take` gets the object
// before any subclass constructor has run.
BMidiLocalConsumer::BMidiLocalConsumer(const char* name)
    : BMidiConsumer(Engine::Get().records.NewLocal(false, false, name), true),
      fSlot(Engine::Get().realTime.Take(this)) {}

BMidiLocalConsumer::~BMidiLocalConsumer() {
  // Unregister waits until no process cycle can still call this consumer.
  Engine::Get().records.Unregister(this);
  // Has to follow Unregister, because until that returns a process cycle may still be using the
  // slot.
  Engine::Get().realTime.GiveBack(fSlot);
}

void BMidiLocalConsumer::SetTimeout(bigtime_t when, void* data) {
  // `fSlot` is null when none was free and is handed on as it is, so RealTime has to expect that.
  Engine::Get().realTime.SetTimeout(fSlot, when, data);
}

void BMidiLocalConsumer::SetThru(BMidiLocalProducer* producer) {
  Engine::Get().realTime.SetThru(fSlot, producer);
}

BMidiProducer::BMidiProducer(EndpointRecord* record, bool local) : BMidiEndpoint(record, local) {}
BMidiProducer::~BMidiProducer() = default;

// Connect and Disconnect share Link; the last argument chooses between making and breaking the
// connection.
status_t BMidiProducer::Connect(BMidiConsumer* consumer) {
  return Engine::Get().records.Link(this, consumer, true);
}

status_t BMidiProducer::Disconnect(BMidiConsumer* consumer) {
  return Engine::Get().records.Link(this, consumer, false);
}

bool BMidiProducer::IsConnected(BMidiConsumer* consumer) const {
  return Engine::Get().records.Linked(this, consumer);
}

// The first flag makes the record a producer. Only producers can be private; the consumer
// constructor passes false for that.
BMidiLocalProducer::BMidiLocalProducer(const char* name, bool isPrivate)
    : BMidiProducer(Engine::Get().records.NewLocal(true, isPrivate, name), true),
      fPrivate(isPrivate),
      fSlot(Engine::Get().realTime.Take(this)) {}

// Same order as for the consumer: unregister first, then give the slot back.
BMidiLocalProducer::~BMidiLocalProducer() {
  Engine::Get().records.Unregister(this);
  Engine::Get().realTime.GiveBack(fSlot);
}

status_t BMidiLocalProducer::WaitUntilSent(bigtime_t timeout) const {
  return Engine::Get().realTime.WaitUntilSent(fSlot, timeout);
}

uint64 BMidiLocalProducer::CountDropped() const {
  return Engine::Get().realTime.Dropped(fSlot);
}

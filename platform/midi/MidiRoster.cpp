// The JACK client, the roster's records and the notice worker. Not real-time: nothing here
// runs in the process callback (see MidiProcess.cpp for that).
#include <MidiEngine.h>


#include <jack/metadata.h>
#include <jack/uuid.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kalvo_midi {

namespace {
void Quiet(const char*) {}

bool IsMidiPort(jack_port_t* port) {
  const char* type = jack_port_type(port);
  return type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0;
}

}  // namespace

// JACK2 names a client's notification socket after the client and the user only, not the
// server, so programs that run side by side on different servers (the tests) must not share
// a client name; KALVO_JACK_CLIENT_NAME gives them one each.
std::string Engine::DefaultClientName() {
  const char* name = std::getenv("KALVO_JACK_CLIENT_NAME");
  return name != nullptr && *name != '\0' ? name : "VintaroKalivox";
}

Engine& Engine::Get() {
  // Never freed: endpoint objects and JACK's threads may still use it while the program ends.
  static Engine* engine = new Engine;
  return *engine;
}

status_t Engine::SetClientName(const char* name) {
  if (name == nullptr || *name == '\0') return B_BAD_VALUE;
  std::lock_guard<std::mutex> guard(fLock);
  if (fClient != nullptr || fDead) return B_NOT_ALLOWED;
  fWantedName = name;
  return B_OK;
}

std::string Engine::ClientName() {
  std::lock_guard<std::mutex> guard(fLock);
  if (fClient == nullptr || fDead) return {};
  const char* name = jack_get_client_name(fClient);
  return name ? name : "";
}

bool Engine::EnsureClient() {
  std::lock_guard<std::mutex> guard(fLock);
  if (fDead) return false;
  if (fClient != nullptr) return true;
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  jack_status_t status;
  jack_client_t* client = jack_client_open(fWantedName.c_str(), JackNoStartServer, &status);
  if (client == nullptr) return false;
  fClient = client;
  jack_set_process_callback(client, &Engine::Process, this);
  jack_set_port_registration_callback(client, &Engine::OnRegistration, this);
  jack_set_port_connect_callback(client, &Engine::OnConnect, this);
  jack_set_port_rename_callback(client, &Engine::OnRename, this);
  jack_on_info_shutdown(client, &Engine::OnShutdown, this);
  if (jack_activate(client) != 0) {
    jack_client_close(client);
    fClient = nullptr;
    return false;
  }
  // Ports that exist already get their IDs now, in JACK's order, without notices.
  if (const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0)) {
    for (const char** n = names; *n != nullptr; ++n) {
      jack_port_t* port = jack_port_by_name(client, *n);
      if (port == nullptr || fByPort.count(port)) continue;
      EndpointRecord* record = NewRecord((jack_port_flags(port) & JackPortIsOutput) != 0);
      record->port = port;
      record->name = *n;
      record->announced = true;
      fByPort[port] = record;
    }
    jack_free(names);
  }
  fWorker = std::thread([this] { WorkerLoop(); });
  fWorker.detach();
  // Before the program's static objects go: the process callback may still reach them.
  std::atexit([] { Engine::Get().CloseAtExit(); });
  return true;
}

// The client leaves the graph with the program. After a shutdown this is also when the
// dead client is closed, long after jackd stopped writing to it.
void Engine::CloseAtExit() {
  std::lock_guard<std::mutex> guard(fLock);
  if (fClient == nullptr || fClosed) return;
  fClosed = true;
  fDead.store(true);
  jack_client_close(fClient);
}

// Lock held.
EndpointRecord* Engine::NewRecord(bool producer) {
  auto* record = new EndpointRecord;
  record->id = fNextId++;
  record->producer = producer;
  if (producer)
    record->proxy = new BMidiProducer(record, false);
  else
    record->proxy = new BMidiConsumer(record, false);
  fRecords[record->id] = record;
  return record;
}

EndpointRecord* Engine::NewLocalRecord(bool producer, bool isPrivate, const char* name) {
  std::lock_guard<std::mutex> guard(fLock);
  EndpointRecord* record = NewRecord(producer);
  record->mine = true;
  record->isPrivate = isPrivate;
  record->name = name ? name : "";
  return record;
}

namespace {
bool Listed(const EndpointRecord* record) {
  return !record->isPrivate && !record->gone && record->port != nullptr;
}
bool KindMatches(const EndpointRecord* record, int kind) {
  return kind == 0 || (kind == 1) == record->producer;
}
}  // namespace

BMidiEndpoint* Engine::Next(int32* id, int kind) {
  if (id == nullptr || !EnsureClient()) return nullptr;
  std::lock_guard<std::mutex> guard(fLock);
  for (auto it = fRecords.upper_bound(*id); it != fRecords.end(); ++it) {
    if (Listed(it->second) && KindMatches(it->second, kind)) {
      *id = it->first;
      return it->second->proxy;
    }
  }
  return nullptr;
}

BMidiEndpoint* Engine::Find(int32 id, int kind) {
  if (!EnsureClient()) return nullptr;
  std::lock_guard<std::mutex> guard(fLock);
  auto it = fRecords.find(id);
  if (it == fRecords.end() || !Listed(it->second) || !KindMatches(it->second, kind))
    return nullptr;
  return it->second->proxy;
}

// Lock held. JACK refuses a second port of one name in a client, and an empty name.
std::string Engine::UniquePortName(const EndpointRecord* record, const std::string& wanted) {
  auto taken = [&](const std::string& candidate) {
    for (const auto& [id, other] : fRecords)
      if (other != record && other->mine && other->port != nullptr && other->portName == candidate)
        return true;
    return false;
  };
  std::string name = wanted;
  if (name.empty()) name = record->producer ? "out" : "in";
  const size_t limit = size_t(jack_port_name_size()) - size_t(jack_client_name_size()) - 8;
  if (name.size() > limit) name.resize(limit);
  if (!taken(name)) return name;
  return name + " #" + std::to_string(record->id);
}

std::atomic<void*>* Engine::PortSlot(BMidiEndpoint* endpoint) {
  if (endpoint->IsProducer()) return &static_cast<BMidiLocalProducer*>(endpoint)->fPort;
  return &static_cast<BMidiLocalConsumer*>(endpoint)->fPort;
}

status_t Engine::RegisterLocal(BMidiEndpoint* endpoint) {
  std::atomic<void*>* portSlot = PortSlot(endpoint);
  if (InProcess()) return B_NOT_ALLOWED;
  if (!EnsureClient()) return B_MIDI_SERVICE_UNAVAILABLE;
  EndpointRecord* record = endpoint->fRecord;
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (fDead) return B_MIDI_SERVICE_UNAVAILABLE;
    if (record->port != nullptr) return B_OK;
    size_t slot = 0;
    for (; slot < kMaxLocalEndpoints; ++slot) {
      const bool free = record->producer ? fProducers[slot].load() == nullptr
                                         : fConsumers[slot].load() == nullptr;
      if (free) break;
    }
    if (slot == kMaxLocalEndpoints) return B_MIDI_TOO_MANY_ENDPOINTS;
    const std::string portName = UniquePortName(record, record->name);
    // The lock is held across the registration so the worker, which sees the new port's
    // notice, finds it already mapped to this record.
    jack_port_t* port =
        jack_port_register(fClient, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                           record->producer ? JackPortIsOutput : JackPortIsInput, 0);
    if (port == nullptr) return B_ERROR;
    record->port = port;
    record->portName = portName;
    fByPort[port] = record;
    portSlot->store(port);
    if (record->producer)
      fProducers[slot].store(static_cast<BMidiLocalProducer*>(endpoint));
    else
      fConsumers[slot].store(static_cast<BMidiLocalConsumer*>(endpoint));
  }
  if (!record->isPrivate) PublishIcons(record->properties);
  return B_OK;
}

// Waits (bounded) until no process cycle that may have seen a cleared slot still runs.
void Engine::WaitForCycleEnd() {
  const uint64 begun = fCyclesBegun.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (fCyclesDone.load() < begun && !fDead && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

status_t Engine::UnregisterLocal(BMidiEndpoint* endpoint) {
  std::atomic<void*>* portSlot = PortSlot(endpoint);
  if (InProcess()) return B_NOT_ALLOWED;
  EndpointRecord* record = endpoint->fRecord;
  jack_port_t* port = nullptr;
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (record->port == nullptr) return B_MIDI_NOT_REGISTERED;
    for (size_t slot = 0; slot < kMaxLocalEndpoints; ++slot) {
      if (record->producer) {
        BMidiLocalProducer* expected = static_cast<BMidiLocalProducer*>(endpoint);
        fProducers[slot].compare_exchange_strong(expected, nullptr);
      } else {
        BMidiLocalConsumer* expected = static_cast<BMidiLocalConsumer*>(endpoint);
        fConsumers[slot].compare_exchange_strong(expected, nullptr);
      }
    }
    port = record->port;
    fByPort.erase(port);
    record->port = nullptr;
  }
  WaitForCycleEnd();
  {
    std::lock_guard<std::mutex> guard(fLock);
    portSlot->store(nullptr);
    if (!fDead && fClient != nullptr) jack_port_unregister(fClient, port);
  }
  return B_OK;
}

status_t Engine::Rename(EndpointRecord* record, const char* name) {
  if (!record->mine) return B_NOT_ALLOWED;
  std::lock_guard<std::mutex> guard(fLock);
  record->name = name ? name : "";
  if (record->port == nullptr || fDead || fClient == nullptr) return B_OK;
  const std::string portName = UniquePortName(record, record->name);
  if (portName == record->portName) {
    // JACK sees no change (the name only became unique-looking or left empty), so the
    // notice that its rename callback would bring is made here.
    if (!record->isPrivate) {
      Notice notice(Notice::kRenamedHere);
      notice.recordId = record->id;
      Push(std::move(notice));
    }
    return B_OK;
  }
  if (jack_port_rename(fClient, record->port, portName.c_str()) != 0) return B_ERROR;
  record->portName = portName;
  return B_OK;
}

std::string Engine::PortName(const EndpointRecord* record) {
  std::lock_guard<std::mutex> guard(fLock);
  if (record->port == nullptr || record->gone || fDead) return {};
  const char* name = jack_port_name(record->port);
  return name ? name : "";
}

status_t Engine::Link(BMidiEndpoint* producer, BMidiEndpoint* consumer, bool connect) {
  if (producer == nullptr || consumer == nullptr) return B_BAD_VALUE;
  if (!producer->IsProducer() || !consumer->IsConsumer()) return B_BAD_VALUE;
  if (!EnsureClient()) return B_MIDI_SERVICE_UNAVAILABLE;
  // The private producer needs no Register: its hidden port is made when first used.
  if (connect && producer->IsLocal() && producer->fRecord->isPrivate &&
      producer->fRecord->port == nullptr) {
    const status_t made = producer->Register();
    if (made != B_OK) return made;
  }
  std::lock_guard<std::mutex> guard(fLock);
  if (fDead) return B_MIDI_SERVICE_UNAVAILABLE;
  const EndpointRecord* from = producer->fRecord;
  const EndpointRecord* to = consumer->fRecord;
  if (from->port == nullptr || from->gone || to->port == nullptr || to->gone) return B_ERROR;
  const char* fromName = jack_port_name(from->port);
  const char* toName = jack_port_name(to->port);
  if (fromName == nullptr || toName == nullptr) return B_ERROR;
  if (connect) {
    const int result = jack_connect(fClient, fromName, toName);
    return result == 0 || result == EEXIST ? B_OK : B_ERROR;
  }
  return jack_disconnect(fClient, fromName, toName) == 0 ? B_OK : B_ERROR;
}

bool Engine::Linked(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) {
  if (producer == nullptr || consumer == nullptr) return false;
  std::lock_guard<std::mutex> guard(fLock);
  if (fDead || fClient == nullptr) return false;
  const EndpointRecord* from = producer->fRecord;
  const EndpointRecord* to = consumer->fRecord;
  if (from->port == nullptr || from->gone || to->port == nullptr || to->gone) return false;
  const char* toName = jack_port_name(to->port);
  return toName != nullptr && jack_port_connected_to(from->port, toName) != 0;
}

status_t Engine::SetProperties(EndpointRecord* record, const BMessage* properties) {
  if (properties == nullptr) return B_BAD_VALUE;
  bool publish = false;
  {
    std::lock_guard<std::mutex> guard(fLock);
    record->properties = *properties;
    publish = record->mine && !record->isPrivate && record->port != nullptr;
  }
  if (publish) {
    PublishIcons(*properties);
    Notice notice(Notice::kProperties);
    notice.recordId = record->id;
    Push(std::move(notice));
  }
  return B_OK;
}

// The client's icons, where the server keeps metadata. Icons are 8-bit colour-map images;
// JACK wants base64 PNG, the large one bigger than 32 pixels, so it is doubled.
void Engine::PublishIcons(const BMessage& properties) {
  struct Icon {
    const char* field;
    type_code type;
    int side, scale;
    const char* key;
  };
  const Icon icons[] = {{B_MIDI_LARGE_ICON_NAME, B_LARGE_ICON_TYPE, 32, 2, JACK_METADATA_ICON_LARGE},
                        {B_MIDI_MINI_ICON_NAME, B_MINI_ICON_TYPE, 16, 1, JACK_METADATA_ICON_SMALL}};
  std::lock_guard<std::mutex> guard(fLock);
  if (fClient == nullptr || fDead) return;
  char* uuidText = jack_get_uuid_for_client_name(fClient, jack_get_client_name(fClient));
  if (uuidText == nullptr) return;
  jack_uuid_t uuid;
  const bool parsed = jack_uuid_parse(uuidText, &uuid) == 0;
  jack_free(uuidText);
  if (!parsed) return;
  for (const Icon& icon : icons) {
    const void* data = nullptr;
    ssize_t size = 0;
    if (properties.FindData(icon.field, icon.type, &data, &size) != B_OK ||
        size != icon.side * icon.side)
      continue;
    const std::string png =
        IconToPngBase64(static_cast<const uint8*>(data), icon.side, icon.scale);
    if (!png.empty()) jack_set_property(fClient, uuid, icon.key, png.c_str(), "image/png;base64");
  }
}

// --- notices -------------------------------------------------------------------------

void Engine::Push(Notice notice) {
  {
    std::lock_guard<std::mutex> guard(fNoticeLock);
    if (fDead.load()) return;  // the worker has stopped
    fNotices.push_back(std::move(notice));
    ++fPushed;
  }
  fNoticeCond.notify_all();
}

// JACK's notification thread: queue and return, never call into JACK here.
void Engine::OnRegistration(jack_port_id_t port, int registered, void* arg) {
  Notice notice(registered ? Notice::kRegistered : Notice::kUnregistered);
  notice.a = port;
  static_cast<Engine*>(arg)->Push(std::move(notice));
}

void Engine::OnConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* arg) {
  Notice notice(connected ? Notice::kConnected : Notice::kDisconnected);
  notice.a = a;
  notice.b = b;
  static_cast<Engine*>(arg)->Push(std::move(notice));
}

void Engine::OnRename(jack_port_id_t port, const char*, const char* newName, void* arg) {
  Notice notice(Notice::kRenamed);
  notice.a = port;
  notice.newName = newName ? newName : "";
  static_cast<Engine*>(arg)->Push(std::move(notice));
}

// May run on any JACK thread, the process thread included: only flags and wakes.
void Engine::OnShutdown(jack_status_t, const char*, void* arg) {
  auto* engine = static_cast<Engine*>(arg);
  engine->fDead.store(true);
  engine->fNoticeCond.notify_all();
}

void Engine::WorkerLoop() {
  for (;;) {
    Notice notice;
    {
      std::unique_lock<std::mutex> guard(fNoticeLock);
      fNoticeCond.wait(guard, [this] { return !fNotices.empty() || fDead.load(); });
      if (fNotices.empty()) break;  // the server went away; nothing more will come

      notice = std::move(fNotices.front());
      fNotices.pop_front();
    }
    if (!fDead.load()) Handle(notice);
    {
      std::lock_guard<std::mutex> guard(fNoticeLock);
      ++fHandled;
    }
    fNoticeCond.notify_all();
  }
  // Shut down. The dead client is deliberately not closed: jackd may still be writing its
  // last notices to our sockets, and a socket closed under it kills jackd with SIGPIPE
  // before it leaves JACK's server registry. The client goes with the process.
  std::lock_guard<std::mutex> guard(fNoticeLock);
  fNotices.clear();
  fHandled = fPushed;
  fNoticeCond.notify_all();
}

// Lock held. The record of a port ID from a notice: by the ID seen at registration, else
// through JACK (ports that existed before we started).
EndpointRecord* Engine::RecordOfPort(jack_port_id_t id) {
  auto it = fByPortId.find(id);
  if (it != fByPortId.end()) return it->second;
  jack_port_t* port = jack_port_by_id(fClient, id);
  auto found = fByPort.find(port);
  return found == fByPort.end() ? nullptr : found->second;
}

void Engine::AddEndpointFields(BMessage* message, const EndpointRecord* record) {
  message->AddInt32("be:id", record->id);
  message->AddString("be:type", record->producer ? "producer" : "consumer");
  message->AddString("be:name", record->name);
}

void Engine::Handle(const Notice& notice) {
  BMessage message(B_MIDI_EVENT);
  bool post = false;
  switch (notice.kind) {
    case Notice::kRegistered: {
      jack_port_t* port = jack_port_by_id(fClient, notice.a);
      if (port == nullptr || !IsMidiPort(port)) break;
      const int flags = jack_port_flags(port);
      const char* name = jack_port_name(port);
      std::lock_guard<std::mutex> guard(fLock);
      EndpointRecord* record = nullptr;
      auto it = fByPort.find(port);
      if (it != fByPort.end()) {
        record = it->second;
      } else {
        record = NewRecord((flags & JackPortIsOutput) != 0);
        record->port = port;
        record->name = name ? name : "";
        fByPort[port] = record;
      }
      fByPortId[notice.a] = record;
      if (!record->announced && !record->isPrivate) {
        record->announced = true;
        message.AddInt32("be:op", B_MIDI_REGISTERED);
        AddEndpointFields(&message, record);
        post = true;
      }
      break;
    }
    case Notice::kUnregistered: {
      std::lock_guard<std::mutex> guard(fLock);
      auto it = fByPortId.find(notice.a);
      EndpointRecord* record = nullptr;
      if (it != fByPortId.end()) {
        record = it->second;
        fByPortId.erase(it);
      } else {
        record = RecordOfPort(notice.a);
      }
      if (record == nullptr) break;
      if (!record->mine) {
        record->gone = true;
        fByPort.erase(record->port);
      }
      if (record->announced) {
        record->announced = false;
        message.AddInt32("be:op", B_MIDI_UNREGISTERED);
        AddEndpointFields(&message, record);
        post = true;
      }
      break;
    }
    case Notice::kConnected:
    case Notice::kDisconnected: {
      std::lock_guard<std::mutex> guard(fLock);
      EndpointRecord* a = RecordOfPort(notice.a);
      EndpointRecord* b = RecordOfPort(notice.b);
      if (a == nullptr || b == nullptr || a->isPrivate || b->isPrivate) break;
      if (a->producer == b->producer) break;
      const EndpointRecord* producer = a->producer ? a : b;
      const EndpointRecord* consumer = a->producer ? b : a;
      message.AddInt32("be:op",
                       notice.kind == Notice::kConnected ? B_MIDI_CONNECTED : B_MIDI_DISCONNECTED);
      message.AddInt32("be:producer", producer->id);
      message.AddInt32("be:consumer", consumer->id);
      post = true;
      break;
    }
    case Notice::kRenamed: {
      std::lock_guard<std::mutex> guard(fLock);
      EndpointRecord* record = RecordOfPort(notice.a);
      if (record == nullptr || record->isPrivate) break;
      if (!record->mine) record->name = notice.newName;
      message.AddInt32("be:op", B_MIDI_CHANGED_NAME);
      AddEndpointFields(&message, record);
      post = record->announced;
      break;
    }
    case Notice::kProperties:
    case Notice::kRenamedHere: {
      std::lock_guard<std::mutex> guard(fLock);
      auto it = fRecords.find(notice.recordId);
      if (it == fRecords.end() || !it->second->announced) break;
      message.AddInt32("be:op", notice.kind == Notice::kProperties ? B_MIDI_CHANGED_PROPERTIES
                                                                   : B_MIDI_CHANGED_NAME);
      AddEndpointFields(&message, it->second);
      post = true;
      break;
    }
    case Notice::kShutdown:
      break;
  }
  if (post) Post(message);
}

void Engine::Post(const BMessage& message) {
  Poster poster = nullptr;
  {
    std::lock_guard<std::mutex> guard(fLock);
    poster = fPoster;
  }
  if (poster != nullptr) poster(*this, message);
}

status_t Engine::Sync(bigtime_t timeout) {
  std::unique_lock<std::mutex> guard(fNoticeLock);
  const uint64 target = fPushed;
  const auto ok = fNoticeCond.wait_for(guard, std::chrono::microseconds(timeout),
                                       [&] { return fHandled >= target; });
  return ok ? B_OK : B_TIMED_OUT;
}

}  // namespace kalvo_midi

// --- BMidiRoster ---------------------------------------------------------------------

using kalvo_midi::Engine;

BMidiRoster* BMidiRoster::MidiRoster() {
  static BMidiRoster roster;
  return Engine::Get().EnsureClient() ? &roster : nullptr;
}

status_t BMidiRoster::SetClientName(const char* name) { return Engine::Get().SetClientName(name); }
std::string BMidiRoster::ClientName() { return Engine::Get().ClientName(); }

BMidiEndpoint* BMidiRoster::NextEndpoint(int32* id) { return Engine::Get().Next(id, 0); }
BMidiProducer* BMidiRoster::NextProducer(int32* id) {
  return static_cast<BMidiProducer*>(Engine::Get().Next(id, 1));
}
BMidiConsumer* BMidiRoster::NextConsumer(int32* id) {
  return static_cast<BMidiConsumer*>(Engine::Get().Next(id, 2));
}
BMidiEndpoint* BMidiRoster::FindEndpoint(int32 id, bool) { return Engine::Get().Find(id, 0); }
BMidiProducer* BMidiRoster::FindProducer(int32 id, bool) {
  return static_cast<BMidiProducer*>(Engine::Get().Find(id, 1));
}
BMidiConsumer* BMidiRoster::FindConsumer(int32 id, bool) {
  return static_cast<BMidiConsumer*>(Engine::Get().Find(id, 2));
}
status_t BMidiRoster::Sync(bigtime_t timeout) { return Engine::Get().Sync(timeout); }

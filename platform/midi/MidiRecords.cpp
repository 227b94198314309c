// The roster's records and our own ports (MidiRecords.h). Not real-time: nothing here runs
// in the process callback.
#include <MidiEngine.h>
#include <MidiIcon.h>
#include <OS.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kalvo_midi {

namespace {

bool IsMidiPort(jack_port_t* port) {
  const char* type = jack_port_type(port);
  return type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0;
}

bool Listed(const EndpointRecord* record) {
  return !record->isPrivate && !record->gone && record->port != nullptr;
}

bool KindMatches(const EndpointRecord* record, EndpointKind kind) {
  return kind == EndpointKind::kAny || (kind == EndpointKind::kProducer) == record->producer;
}

}  // namespace

// Lock held.
EndpointRecord* Records::NewRecord(bool producer) {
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

EndpointRecord* Records::NewLocal(bool producer, bool isPrivate, const char* name) {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  EndpointRecord* record = NewRecord(producer);
  record->mine = true;
  record->isPrivate = isPrivate;
  record->name = name ? name : "";
  return record;
}

void Records::AdoptExisting(jack_client_t* client) {
  const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
  if (names == nullptr) return;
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

BMidiEndpoint* Records::Next(int32* id, EndpointKind kind) {
  if (id == nullptr || !fEngine.client.Ensure()) return nullptr;
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  for (auto it = fRecords.upper_bound(*id); it != fRecords.end(); ++it) {
    if (Listed(it->second) && KindMatches(it->second, kind)) {
      *id = it->first;
      return it->second->proxy;
    }
  }
  return nullptr;
}

BMidiEndpoint* Records::Find(int32 id, EndpointKind kind) {
  if (!fEngine.client.Ensure()) return nullptr;
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  auto it = fRecords.find(id);
  if (it == fRecords.end() || !Listed(it->second) || !KindMatches(it->second, kind))
    return nullptr;
  return it->second->proxy;
}

// Lock held. JACK refuses a second port of one name in a client, and an empty name.
std::string Records::UniquePortName(const EndpointRecord* record, const std::string& wanted) {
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

status_t Records::Register(BMidiEndpoint* local) {
  if (RealTime::InProcess()) return B_NOT_ALLOWED;
  if (!fEngine.client.Ensure()) return B_MIDI_SERVICE_UNAVAILABLE;
  EndpointRecord* record = local->fRecord;
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    if (!fEngine.client.Available()) return B_MIDI_SERVICE_UNAVAILABLE;
    if (record->port != nullptr) return B_OK;
    if (!fEngine.realTime.HasSlot(local)) return B_MIDI_TOO_MANY_ENDPOINTS;
    const std::string portName = UniquePortName(record, record->name);
    // The lock is held across the registration so the worker, which sees the new port's
    // notice, finds it already mapped to this record.
    jack_port_t* port =
        jack_port_register(fEngine.client.Handle(), portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                           record->producer ? JackPortIsOutput : JackPortIsInput, 0);
    if (port == nullptr) return B_ERROR;
    record->port = port;
    record->portName = portName;
    fByPort[port] = record;
    fEngine.realTime.Publish(local, port);
    if (!record->isPrivate) PublishIcons(fEngine.client.Handle(), record->properties);
  }
  return B_OK;
}

status_t Records::Unregister(BMidiEndpoint* local) {
  if (RealTime::InProcess()) return B_NOT_ALLOWED;
  EndpointRecord* record = local->fRecord;
  jack_port_t* port = nullptr;
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    if (record->port == nullptr) return B_MIDI_NOT_REGISTERED;
    fEngine.realTime.Withdraw(local);
    port = record->port;
    fByPort.erase(port);
    record->port = nullptr;
  }
  fEngine.realTime.WaitForCycles();
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    if (fEngine.client.Available()) jack_port_unregister(fEngine.client.Handle(), port);
  }
  return B_OK;
}

status_t Records::Rename(BMidiEndpoint* local, const char* name) {
  EndpointRecord* record = local->fRecord;
  if (!record->mine) return B_NOT_ALLOWED;
  if (RealTime::InProcess()) return B_NOT_ALLOWED;
  std::unique_lock<std::mutex> guard(fEngine.Lock());
  record->name = name ? name : "";
  if (record->port == nullptr || !fEngine.client.Available()) return B_OK;
  const std::string portName = UniquePortName(record, record->name);
  if (portName == record->portName) {
    // JACK sees no change (the name only became unique-looking or left empty), so the
    // notice that its rename callback would bring is made here.
    if (!record->isPrivate) fEngine.notices.Changed(record->id, B_MIDI_CHANGED_NAME);
    return B_OK;
  }
  if (ServesLikePipeWire()) return Remake(local, guard, portName);
  if (jack_port_rename(fEngine.client.Handle(), record->port, portName.c_str()) != 0)
    return B_ERROR;
  record->portName = portName;
  return B_OK;
}

// Lock held on entry (released while cycles are waited for). The old port passes to a
// private record of its own, so that its links' and its end's notices go nowhere.
status_t Records::Remake(BMidiEndpoint* local, std::unique_lock<std::mutex>& guard,
                         const std::string& portName) {
  EndpointRecord* record = local->fRecord;
  jack_client_t* client = fEngine.client.Handle();
  jack_port_t* old = record->port;
  jack_port_t* port =
      jack_port_register(client, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                         record->producer ? JackPortIsOutput : JackPortIsInput, 0);
  if (port == nullptr) return B_ERROR;

  EndpointRecord* retired = NewRecord(record->producer);
  retired->mine = true;
  retired->isPrivate = true;
  retired->port = old;
  fByPort[old] = retired;
  for (auto& [id, owner] : fByPortId)
    if (owner == record) owner = retired;  // only the old port's notices came in so far
  record->port = port;
  record->portName = portName;
  fByPort[port] = record;

  if (const char** peers = jack_port_get_all_connections(client, old)) {
    const char* mine = jack_port_name(port);
    std::vector<std::string> linked;
    for (const char** peer = peers; *peer != nullptr; ++peer) {
      const int result = record->producer ? jack_connect(client, mine, *peer)
                                          : jack_connect(client, *peer, mine);
      if (result != 0) continue;
      linked.emplace_back(*peer);
      auto found = fByPort.find(jack_port_by_name(client, *peer));
      if (found != fByPort.end()) record->relinks.push_back(found->second);
    }
    jack_free(peers);
    // The new links carry events only once they show; until then the old port does.
    auto shown = [&] {
      for (const std::string& peer : linked)
        if (!jack_port_connected_to(port, peer.c_str())) return false;
      return true;
    };
    for (const bigtime_t end = system_time() + kLinkTime; !shown() && system_time() < end;)
      snooze(1000);
  }
  fEngine.realTime.Publish(local, port);
  if (!record->isPrivate) fEngine.notices.Changed(record->id, B_MIDI_CHANGED_NAME);

  guard.unlock();
  fEngine.realTime.WaitForCycles();  // no cycle uses the old port any more
  guard.lock();
  if (fEngine.client.Available()) jack_port_unregister(client, old);
  fByPort.erase(old);
  retired->port = nullptr;
  return B_OK;
}

std::string Records::PortName(const EndpointRecord* record) {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (record->port == nullptr || record->gone || !fEngine.client.Available()) return {};
  const char* name = jack_port_name(record->port);
  return name ? name : "";
}

status_t Records::Link(BMidiEndpoint* producer, BMidiEndpoint* consumer, bool connect) {
  if (producer == nullptr || consumer == nullptr) return B_BAD_VALUE;
  if (!producer->IsProducer() || !consumer->IsConsumer()) return B_BAD_VALUE;
  if (!fEngine.client.Ensure()) return B_MIDI_SERVICE_UNAVAILABLE;
  // The private producer needs no Register: its hidden port is made when first used.
  if (connect && producer->IsLocal() && producer->fRecord->isPrivate &&
      producer->fRecord->port == nullptr) {
    const status_t made = producer->Register();
    if (made != B_OK) return made;
  }
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    if (!fEngine.client.Available()) return B_MIDI_SERVICE_UNAVAILABLE;
    const EndpointRecord* from = producer->fRecord;
    const EndpointRecord* to = consumer->fRecord;
    if (from->port == nullptr || from->gone || to->port == nullptr || to->gone) return B_ERROR;
    const char* fromName = jack_port_name(from->port);
    const char* toName = jack_port_name(to->port);
    if (fromName == nullptr || toName == nullptr) return B_ERROR;
    jack_client_t* client = fEngine.client.Handle();
    if (connect) {
      const int result = jack_connect(client, fromName, toName);
      if (result == EEXIST) return B_OK;
      if (result != 0) return B_ERROR;
    } else if (jack_disconnect(client, fromName, toName) != 0) {
      return B_ERROR;
    }
  }
  // PipeWire makes and breaks the link after jack_connect and jack_disconnect have
  // returned; callers, as with JACK2, see it done when the call returns.
  for (const bigtime_t end = system_time() + kLinkTime; system_time() < end; snooze(1000))
    if (Linked(producer, consumer) == connect) return B_OK;
  return Linked(producer, consumer) == connect ? B_OK : B_ERROR;
}

bool Records::Linked(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) {
  if (producer == nullptr || consumer == nullptr) return false;
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (!fEngine.client.Available()) return false;
  const EndpointRecord* from = producer->fRecord;
  const EndpointRecord* to = consumer->fRecord;
  if (from->port == nullptr || from->gone || to->port == nullptr || to->gone) return false;
  const char* toName = jack_port_name(to->port);
  return toName != nullptr && jack_port_connected_to(from->port, toName) != 0;
}

status_t Records::SetProperties(EndpointRecord* record, const BMessage* properties) {
  if (properties == nullptr) return B_BAD_VALUE;
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  record->properties = *properties;
  if (!record->mine || record->isPrivate || record->port == nullptr) return B_OK;
  if (fEngine.client.Available()) PublishIcons(fEngine.client.Handle(), *properties);
  fEngine.notices.Changed(record->id, B_MIDI_CHANGED_PROPERTIES);
  return B_OK;
}

// --- following the graph (the notice worker) --------------------------------------------

// Lock held. The record of a port ID from a notice: by the ID seen at registration, else
// through JACK (ports that existed before we started).
EndpointRecord* Records::RecordOfPort(jack_port_id_t id) {
  auto it = fByPortId.find(id);
  if (it != fByPortId.end()) return it->second;
  jack_port_t* port = jack_port_by_id(fEngine.client.Handle(), id);
  auto found = fByPort.find(port);
  return found == fByPort.end() ? nullptr : found->second;
}

void Records::AddEndpointFields(BMessage* message, const EndpointRecord* record) {
  message->AddInt32("be:id", record->id);
  message->AddString("be:type", record->producer ? "producer" : "consumer");
  message->AddString("be:name", record->name);
}

bool Records::PortRegistered(jack_port_id_t id, jack_port_t* port, BMessage* notice) {
  if (port == nullptr || !IsMidiPort(port)) return false;
  EndpointRecord* record = nullptr;
  auto it = fByPort.find(port);
  if (it != fByPort.end()) {
    record = it->second;
  } else {
    const char* name = jack_port_name(port);
    record = NewRecord((jack_port_flags(port) & JackPortIsOutput) != 0);
    record->port = port;
    record->name = name ? name : "";
    fByPort[port] = record;
  }
  fByPortId[id] = record;
  if (record->announced || record->isPrivate) return false;
  record->announced = true;
  notice->AddInt32("be:op", B_MIDI_REGISTERED);
  AddEndpointFields(notice, record);
  return true;
}

bool Records::PortUnregistered(jack_port_id_t id, BMessage* notice) {
  auto it = fByPortId.find(id);
  EndpointRecord* record = nullptr;
  if (it != fByPortId.end()) {
    record = it->second;
    fByPortId.erase(it);
  } else {
    record = RecordOfPort(id);
  }
  if (record == nullptr) return false;
  if (!record->mine) {
    record->gone = true;
    fByPort.erase(record->port);
  }
  if (!record->announced) return false;
  record->announced = false;
  notice->AddInt32("be:op", B_MIDI_UNREGISTERED);
  AddEndpointFields(notice, record);
  return true;
}

bool Records::PortsLinked(jack_port_id_t a, jack_port_id_t b, bool connected, BMessage* notice) {
  EndpointRecord* first = RecordOfPort(a);
  EndpointRecord* second = RecordOfPort(b);
  if (first == nullptr || second == nullptr || first->isPrivate || second->isPrivate) return false;
  if (first->producer == second->producer) return false;
  const EndpointRecord* producer = first->producer ? first : second;
  const EndpointRecord* consumer = first->producer ? second : first;
  if (connected) {
    for (EndpointRecord* side : {first, second}) {
      const EndpointRecord* peer = side == first ? second : first;
      auto it = std::find(side->relinks.begin(), side->relinks.end(), peer);
      if (it != side->relinks.end()) {  // a link a remade port took over
        side->relinks.erase(it);
        return false;
      }
    }
  }
  notice->AddInt32("be:op", connected ? B_MIDI_CONNECTED : B_MIDI_DISCONNECTED);
  notice->AddInt32("be:producer", producer->id);
  notice->AddInt32("be:consumer", consumer->id);
  return true;
}

bool Records::PortRenamed(jack_port_id_t id, const std::string& newName, BMessage* notice) {
  EndpointRecord* record = RecordOfPort(id);
  if (record == nullptr || record->isPrivate) return false;
  if (!record->mine) record->name = newName;
  notice->AddInt32("be:op", B_MIDI_CHANGED_NAME);
  AddEndpointFields(notice, record);
  return record->announced;
}

bool Records::RecordChanged(int32 recordId, int32 op, BMessage* notice) {
  auto it = fRecords.find(recordId);
  if (it == fRecords.end() || !it->second->announced) return false;
  notice->AddInt32("be:op", op);
  AddEndpointFields(notice, it->second);
  return true;
}

}  // namespace kalvo_midi

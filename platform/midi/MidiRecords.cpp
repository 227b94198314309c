// The roster's records and our own ports (MidiRecords.h). Not real-time: nothing here runs
// in the process callback.
#include <MidiEngine.h>
#include <MidiIcon.h>
#include <OS.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kalvo_midi {

namespace {

// JACK hands the type back as a string, so it is compared by content. PortRegistered uses this to
// keep audio and other ports out of the roster; jack_get_ports in AdoptExisting filters by the
// same type itself.
bool IsMidiPort(jack_port_t* port) {
  const char* type = jack_port_type(port);
  return type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0;
}

// What the roster shows through Next and Find. An endpoint of ours has a port only while it is
// registered on a running server; a foreign record stays in fRecords after its port went and is
// hidden by `gone`.
bool Listed(const EndpointRecord* record) {
  return !record->isPrivate && !record->gone && record->port != nullptr;
}

// For kConsumer the inner comparison is false, which equals `producer` of a consumer's record; for
// kProducer it is true and equals that of a producer's.
bool KindMatches(const EndpointRecord* record, EndpointKind kind) {
  return kind == EndpointKind::kAny || (kind == EndpointKind::kProducer) == record->producer;
}

}  // namespace

// Lock held.
EndpointRecord* Records::NewRecord(bool producer) {
  auto* record = new EndpointRecord;
  // IDs only count up, so a later record always sorts after an earlier one in fRecords, which is
  // what lets Next use an ID as its cursor.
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

// Takes in the ports that were there before us. Ports already in fByPort are skipped, which is how
// our own, made just before by ServerBack, keep their records.
void Records::AdoptExisting(jack_client_t* client) {
  const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
  if (names == nullptr) return;
  for (const char** n = names; *n != nullptr; ++n) {
    jack_port_t* port = jack_port_by_name(client, *n);
    if (port == nullptr || fByPort.count(port)) continue;
    // JACK names directions from the port's side: an output port sends events into the graph, so
    // it is a producer.
    EndpointRecord* record = NewRecord((jack_port_flags(port) & JackPortIsOutput) != 0);
    record->port = port;
    record->name = *n;
    // Marked as announced without any notice: a registration notice that still comes in for this
    // port is then swallowed by PortRegistered, while its later end is reported by
    // PortUnregistered.
    record->announced = true;
    fByPort[port] = record;
  }
  // The array belongs to the caller and has to go back through JACK's own free function.
  jack_free(names);
}

// `*id` is the cursor: the search starts at the first ID above it, and it moves only when
// something is found. With records 3, 5 (private) and 8, a cursor of 3 passes over 5, returns 8's
// proxy and becomes 8; the next call returns null and leaves 8.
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

// Applies the same two tests as Next, so an ID that Next would pass over is not found here either,
// even though its record still exists.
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
  // Only our own ports can clash, since JACK puts the client's name before each port name. The
  // record itself is left out, so that asking for the name it already has gives that name back
  // unchanged.
  auto taken = [&](const std::string& candidate) {
    for (const auto& [id, other] : fRecords)
      if (other != record && other->mine && other->port != nullptr && other->portName == candidate)
        return true;
    return false;
  };
  std::string name = wanted;
  if (name.empty()) name = record->producer ? "out" : "in";
  // JACK's limit covers the whole "client:port" name, so the client's share is taken off first.
  // The further 8 bytes leave room for a suffix such as " #1234", which is added after the cut.
  const size_t limit = size_t(jack_port_name_size()) - size_t(jack_client_name_size()) - 8;
  if (name.size() > limit) name.resize(limit);
  if (!taken(name)) return name;
  // The ID makes the name unique among our ports: if "Synth" is in use, record 12 becomes "Synth
  // #12". Only the port name gets the suffix; record->name stays as wanted.
  return name + " #" + std::to_string(record->id);
}

// Lock held.
jack_port_t* Records::NewPort(const EndpointRecord* record, const std::string& portName) {
  const unsigned long flags = record->producer ? JackPortIsOutput : JackPortIsInput;
  return fEngine.client.Call(
      [portName, flags](jack_client_t* client) {
        return jack_port_register(client, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
      },
      static_cast<jack_port_t*>(nullptr));
}

// Lock held.
bool Records::MakePort(EndpointRecord* record, const std::string& portName) {
  // record->local must be set before this is called, because Publish asks it for its kind. When
  // JACK refuses the port the record is left untouched and the caller undoes its own part.
  jack_port_t* port = NewPort(record, portName);
  if (port == nullptr) return false;
  record->port = port;
  record->portName = portName;
  fByPort[port] = record;
  // From here on the process callback may use the port, so the record and the map are complete
  // first.
  fEngine.realTime.Publish(record->local, port);
  if (!record->isPrivate) PublishIconsOf(record->properties);
  return true;
}

// Lock held.
void Records::PublishIconsOf(const BMessage& properties) {
  // The lambda shares ownership of this copy, so it does not depend on the caller's message
  // staying alive or unchanged.
  auto copy = std::make_shared<BMessage>(properties);
  fEngine.client.Call(
      [copy](jack_client_t* client) {
        PublishIcons(client, *copy);
        return 0;
      },
      0);
}

// Registering twice is B_OK and keeps the first port. Not allowed in the process callback, as it
// takes the engine's lock and makes a port, neither of which is real-time.
status_t Records::Register(BMidiEndpoint* local) {
  if (RealTime::InProcess()) return B_NOT_ALLOWED;
  if (!fEngine.client.Ensure()) return B_MIDI_SERVICE_UNAVAILABLE;
  EndpointRecord* record = local->fRecord;
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    // Looked at again under the lock, because the server may have gone since Ensure returned.
    if (!fEngine.client.Available()) return B_MIDI_SERVICE_UNAVAILABLE;
    if (record->port != nullptr) return B_OK;
    // The slot was taken when the endpoint was made; without one the callback could never serve
    // the port.
    if (!fEngine.realTime.HasSlot(local)) return B_MIDI_TOO_MANY_ENDPOINTS;
    // The lock is held across the registration so the worker, which sees the new port's
    // notice, finds it already mapped to this record.
    record->local = local;
    if (!MakePort(record, UniquePortName(record, record->name))) {
      // A record with `local` set counts as registered: ServerBack would make a port for it, and
      // Unregister would accept it.
      record->local = nullptr;
      return B_ERROR;
    }
  }
  return B_OK;
}

// Works in three steps: withdraw the endpoint under the lock, wait without the lock for cycles
// that may still use it, and only then remove the JACK port. Removing the port earlier could pull
// it from under a running cycle.
status_t Records::Unregister(BMidiEndpoint* local) {
  if (RealTime::InProcess()) return B_NOT_ALLOWED;
  EndpointRecord* record = local->fRecord;
  jack_port_t* port = nullptr;
  uint32 opens = 0;
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    // Remembered so that the last step can tell whether the client is still the one that made the
    // port.
    opens = fEngine.client.Opens();
    // The test is on `local`, not on the port: after the server went the port is null, yet the
    // endpoint is still registered and would get a new port from ServerBack.
    if (record->local == nullptr) return B_MIDI_NOT_REGISTERED;
    record->local = nullptr;
    fEngine.realTime.Withdraw(local);
    port = record->port;
    // Only the pointer's entry goes. The one in fByPortId stays, so that the unregistration notice
    // still finds this record and can be announced.
    fByPort.erase(port);
    record->port = nullptr;
  }
  // Also when the server took the port: the last cycle of the dead client may still be in
  // the endpoint's hooks.
  fEngine.realTime.WaitForCycles();
  if (port == nullptr) return B_OK;  // nothing left to remove on a server that went
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    // Only on the client that made it: a port of a server that went means nothing now.
    if (fEngine.client.Available() && fEngine.client.Opens() == opens)
      fEngine.client.Call(
          [port](jack_client_t* client) { return jack_port_unregister(client, port); }, -1);
  }
  return B_OK;
}

// Our registered records keep `local`, which tells ServerBack to make their ports again under the
// same IDs. Foreign records are gone for good: their ports get new records, with new IDs, when a
// server is back.
void Records::ServerGone() {
  for (auto& [id, record] : fRecords) {
    if (record->mine) {
      if (record->local != nullptr) fEngine.realTime.Withdraw(record->local);
    } else if (record->port != nullptr) {
      record->gone = true;
    }
    record->port = nullptr;
    // Cleared so that a port of ours made on the next server is announced as registered once more.
    record->announced = false;
  }
  // Port pointers and port IDs mean something only to the client that went, so neither map may
  // outlive it.
  fByPort.clear();
  fByPortId.clear();
}

void Records::ServerBack(jack_client_t* client) {
  // Ours first, so that adopting the graph does not take our new ports for foreign ones.
  for (auto& [id, record] : fRecords)
    if (record->mine && record->local != nullptr && record->port == nullptr)
      MakePort(record, UniquePortName(record, record->name));  // a rename while away counts
  // Skips the ports just made, as MakePort has entered them in fByPort.
  AdoptExisting(client);
}

// The wanted name is stored first. Without a port or a server that is all, and the name is used
// when the port is next made.
status_t Records::Rename(EndpointRecord* record, const char* name) {
  if (!record->mine) return B_NOT_ALLOWED;
  if (RealTime::InProcess()) return B_NOT_ALLOWED;
  std::unique_lock<std::mutex> guard(fEngine.Lock());
  record->name = name ? name : "";
  if (record->port == nullptr || !fEngine.client.Available()) return B_OK;
  const std::string portName = UniquePortName(record, record->name);
  // For example, record 12 has the port "Synth #12" because another endpoint of ours holds
  // "Synth", and is now renamed to "Synth": the port name comes out the same.
  if (portName == record->portName) {
    // JACK sees no change (the name only became unique-looking or left empty), so the
    // notice that its rename callback would bring is made here.
    if (!record->isPrivate) fEngine.notices.Changed(record->id, B_MIDI_CHANGED_NAME);
    return B_OK;
  }
  // Here a rename means a second port with the new name that takes over the links. A JACK rename
  // is used otherwise.
  if (ServesLikePipeWire() && record->local != nullptr) return Remake(record, guard, portName);
  jack_port_t* port = record->port;
  if (fEngine.client.Call(
          [port, portName](jack_client_t* client) {
            return jack_port_rename(client, port, portName.c_str());
          },
          -1) != 0)
    return B_ERROR;
  record->portName = portName;
  return B_OK;
}

// The old port passes to a private record of its own, so that its links' and its end's
// notices go nowhere.
status_t Records::Remake(EndpointRecord* record, std::unique_lock<std::mutex>& guard,
                         const std::string& portName) {
  // Called with the lock held through `guard`. Both ports exist side by side for a while, so
  // `portName` must differ from the old port's name, which Rename has checked. The new port comes
  // first: if it cannot be made, nothing has changed yet.
  jack_port_t* old = record->port;
  jack_port_t* port = NewPort(record, portName);
  if (port == nullptr) return B_ERROR;

  // `mine` keeps PortUnregistered from treating the old port as a foreign one, and `isPrivate`
  // silences its notices. `local` is not set, so ServerBack never makes a port for this record.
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

  // A null array means that there were no connections; the loop and the free below both allow for
  // it.
  const char** peers = jack_port_get_all_connections(fEngine.client.Handle(), old);
  std::vector<std::string> linked;
  for (const char** peer = peers; peer != nullptr && *peer != nullptr; ++peer) {
    const std::string mine = jack_port_name(port), other = *peer;
    const bool producer = record->producer;
    const int result = fEngine.client.Call(
        [mine, other, producer](jack_client_t* client) {
          return producer ? jack_connect(client, mine.c_str(), other.c_str())
                          : jack_connect(client, other.c_str(), mine.c_str());
        },
        -1);
    // A link that cannot be made again is left out of the wait and of `relinks`; the rename goes
    // on without it.
    if (result != 0) continue;
    linked.push_back(other);
    auto found = fByPort.find(jack_port_by_name(fEngine.client.Handle(), other.c_str()));
    // Each entry makes PortsLinked swallow one connection notice with this peer, since to the
    // roster the link never went away.
    if (found != fByPort.end()) record->relinks.push_back(found->second);
  }
  if (peers != nullptr) jack_free(peers);
  // The new links carry events only once they show; until then the old port does.
  auto shown = [&] {
    for (const std::string& peer : linked)
      if (!jack_port_connected_to(port, peer.c_str())) return false;
    return true;
  };
  // The wait is bounded: when the time is up or the server goes, the new port is published with
  // whatever links it has.
  for (const bigtime_t end = system_time() + kLinkTime;
       fEngine.client.Available() && !shown() && system_time() < end;)
    snooze(1000);
  // Swaps the port in the endpoint's slot, so cycles that begin afterwards use the new one. The
  // old port must stay until the wait below is over.
  fEngine.realTime.Publish(record->local, port);
  if (!record->isPrivate) fEngine.notices.Changed(record->id, B_MIDI_CHANGED_NAME);

  guard.unlock();
  fEngine.realTime.WaitForCycles();  // no cycle uses the old port any more
  guard.lock();
  // A server that went meanwhile took the old port along (Records::ServerGone).
  if (retired->port != nullptr && fEngine.client.Available()) {
    fEngine.client.Call(
        [old](jack_client_t* client) { return jack_port_unregister(client, old); }, -1);
    // The old port's ID still leads to the retired record, so its unregistration notice finds a
    // record that was never announced and sends nothing.
    fByPort.erase(old);
  }
  retired->port = nullptr;
  return B_OK;
}

// Gives JACK's full "client:port" name as a copy, or an empty string when the endpoint has no port
// to name.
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
    // Register takes the lock itself, and the lock is not recursive, so this has to come before
    // the block that holds it.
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
    // Copied so that the lambdas below carry their own strings. The order matters to JACK: source
    // first, then destination.
    const std::string fromPort = fromName, toPort = toName;
    if (connect) {
      const int result = fEngine.client.Call(
          [fromPort, toPort](jack_client_t* client) {
            return jack_connect(client, fromPort.c_str(), toPort.c_str());
          },
          -1);
      // The link was already there, so there is nothing to wait for.
      if (result == EEXIST) return B_OK;
      if (result != 0) return B_ERROR;
    } else if (fEngine.client.Call(
                   [fromPort, toPort](jack_client_t* client) {
                     return jack_disconnect(client, fromPort.c_str(), toPort.c_str());
                   },
                   -1) != 0) {
      return B_ERROR;
    }
  }
  // PipeWire makes and breaks the link after jack_connect and jack_disconnect have
  // returned; callers, as with JACK2, see it done when the call returns.
  for (const bigtime_t end = system_time() + kLinkTime; system_time() < end; snooze(1000))
    if (Linked(producer, consumer) == connect) return B_OK;
  // One last look, for a link that changed during the final sleep. Linked takes the lock anew each
  // time, so it is free while the loop sleeps.
  return Linked(producer, consumer) == connect ? B_OK : B_ERROR;
}

// A missing port or server counts as not linked. If the server goes while Link is waiting, a
// disconnect therefore ends with B_OK and a connect runs out its time and fails.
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
  // Stored in any case: for an endpoint of ours without a port, MakePort publishes the icons
  // later. For a foreign or private one nothing goes out.
  record->properties = *properties;
  if (!record->mine || record->isPrivate || record->port == nullptr) return B_OK;
  if (fEngine.client.Available()) PublishIconsOf(*properties);
  fEngine.notices.Changed(record->id, B_MIDI_CHANGED_PROPERTIES);
  return B_OK;
}

// --- following the graph (the notice worker) --------------------------------------------

// Lock held. The record of a port ID from a notice: by the ID seen at registration, else
// through JACK (ports that existed before we started).
EndpointRecord* Records::RecordOfPort(jack_port_id_t id) {
  auto it = fByPortId.find(id);
  if (it != fByPortId.end()) return it->second;
  // An ID that JACK no longer knows gives a null port, which is not in the map, so the result is
  // null.
  jack_port_t* port = jack_port_by_id(fEngine.client.Handle(), id);
  auto found = fByPort.find(port);
  return found == fByPort.end() ? nullptr : found->second;
}

void Records::AddEndpointFields(BMessage* message, const EndpointRecord* record) {
  message->AddInt32("be:id", record->id);
  message->AddString("be:type", record->producer ? "producer" : "consumer");
  // The name as the endpoint was given it, without the suffix that UniquePortName may have added
  // to the port.
  message->AddString("be:name", record->name);
}

// As in the functions that follow, true means that `notice` is filled in and should go out; false
// means there is nothing to tell.
bool Records::PortRegistered(jack_port_id_t id, jack_port_t* port, BMessage* notice) {
  if (port == nullptr || !IsMidiPort(port)) return false;
  EndpointRecord* record = nullptr;
  auto it = fByPort.find(port);
  // Found when the port is one of ours, entered by MakePort, or was taken in by AdoptExisting.
  if (it != fByPort.end()) {
    record = it->second;
  } else {
    const char* name = jack_port_name(port);
    record = NewRecord((jack_port_flags(port) & JackPortIsOutput) != 0);
    record->port = port;
    record->name = name ? name : "";
    fByPort[port] = record;
  }
  // Done before the early return, so that private and already announced ports can be found by ID
  // as well.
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
    // Removed so that a later port with the same ID is not taken for this one.
    fByPortId.erase(it);
  } else {
    record = RecordOfPort(id);
  }
  if (record == nullptr) return false;
  // A record of ours is not marked gone, because its endpoint may register again and get another
  // port.
  if (!record->mine) {
    record->gone = true;
    fByPort.erase(record->port);
  }
  // An end is told only for a port whose start was told or that was adopted, and clearing the flag
  // keeps it from being told twice.
  if (!record->announced) return false;
  record->announced = false;
  notice->AddInt32("be:op", B_MIDI_UNREGISTERED);
  AddEndpointFields(notice, record);
  return true;
}

// The two IDs may come in either order; the producer is picked out by the records. Ports without a
// record, such as audio ports, are ignored.
bool Records::PortsLinked(jack_port_id_t a, jack_port_id_t b, bool connected, BMessage* notice) {
  EndpointRecord* first = RecordOfPort(a);
  EndpointRecord* second = RecordOfPort(b);
  if (first == nullptr || second == nullptr || first->isPrivate || second->isPrivate) return false;
  if (first->producer == second->producer) return false;
  const EndpointRecord* producer = first->producer ? first : second;
  const EndpointRecord* consumer = first->producer ? second : first;
  if (connected) {
    // Either end may be the remade one, so both lists are searched. An entry is used up by its
    // first match, so a later reconnection of the same two is announced as usual.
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
  // Only a foreign record takes the port's name. Ours already has the name its owner gave, and the
  // port's may be shortened or carry a suffix.
  if (!record->mine) record->name = newName;
  notice->AddInt32("be:op", B_MIDI_CHANGED_NAME);
  AddEndpointFields(notice, record);
  // The fields are filled in either way, but a port that was never announced has no name change to
  // tell.
  return record->announced;
}

// Takes an ID instead of a pointer, so an unknown record is simply ignored, as is one that is not
// announced at this moment.
bool Records::RecordChanged(int32 recordId, int32 op, BMessage* notice) {
  auto it = fRecords.find(recordId);
  if (it == fRecords.end() || !it->second->announced) return false;
  notice->AddInt32("be:op", op);
  AddEndpointFields(notice, it->second);
  return true;
}

}  // namespace kalvo_midi

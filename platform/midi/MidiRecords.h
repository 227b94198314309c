// What the roster knows of every MIDI port of the graph, and the life of our own ports.
//
// - Every port gets a record and an ID on first sight (counting up from 1, never reused);
//   records are never freed while the program runs, so endpoint objects that point at one
//   stay readable after their port is gone (MidiEndpoint.h).
// - Foreign ports are adopted when the client opens (without notices) and as Notices
//   reports them; a foreign port that goes is marked gone, never forgotten.
// - Our own ports: Register makes the JACK port and publishes the endpoint to the process
//   callback; Unregister withdraws it, waits until no cycle can still use it, then removes
//   the port. Names are the names given; the JACK port name is made unique and non-empty.
// - A rename renames the JACK port. PipeWire renames a port for its own client only (every
//   other client keeps seeing the old name), so there the port is made anew under the new
//   name, linked to the same peers and swapped in under the running endpoint; the watchers
//   hear of a changed name only, never of the old port's links or its end.
//
// Threads: any but the process thread (which is refused where it would matter). Every
// operation takes the roster lock itself except those marked "lock held".
#pragma once

#include <Message.h>
#include <MidiEndpoint.h>

#include <jack/jack.h>

#include <map>
#include <string>
#include <vector>

namespace kalvo_midi {

class Engine;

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
  BMidiEndpoint* local = nullptr;  // ours: the registered endpoint, kept while the server is away
  // Ours: peers a port made anew under a new name was linked to again (Records::Remake);
  // the notice of each such link is not the watchers' news.
  std::vector<const EndpointRecord*> relinks;
};

enum class EndpointKind { kAny, kProducer, kConsumer };

class Records {
 public:
  explicit Records(Engine& engine) : fEngine(engine) {}

  EndpointRecord* NewLocal(bool producer, bool isPrivate, const char* name);
  // Listed endpoints in ID order after *id / by ID (Next… and Find… of the roster).
  BMidiEndpoint* Next(int32* id, EndpointKind kind);
  BMidiEndpoint* Find(int32 id, EndpointKind kind);

  status_t Register(BMidiEndpoint* local);
  status_t Unregister(BMidiEndpoint* local);
  status_t Rename(EndpointRecord* record, const char* name);
  status_t SetProperties(EndpointRecord* record, const BMessage* properties);
  status_t Link(BMidiEndpoint* producer, BMidiEndpoint* consumer, bool connect);
  bool Linked(const BMidiEndpoint* producer, const BMidiEndpoint* consumer);
  // Full JACK name of the record's port, empty when it has none.
  std::string PortName(const EndpointRecord* record);

  // Lock held. The ports that exist when the client opens, in JACK's order, as announced.
  void AdoptExisting(jack_client_t* client);
  // Lock held. The server went away / a new one took our client.
  void ServerGone();
  void ServerBack(jack_client_t* client);

  // The notice worker's, each with the lock held: the records follow the change and
  // `notice` gets the roster notice's fields; true when watchers are to get it.
  bool PortRegistered(jack_port_id_t id, jack_port_t* port, BMessage* notice);
  bool PortUnregistered(jack_port_id_t id, BMessage* notice);
  bool PortsLinked(jack_port_id_t a, jack_port_id_t b, bool connected, BMessage* notice);
  bool PortRenamed(jack_port_id_t id, const std::string& newName, BMessage* notice);
  // One of our records changed in a way JACK does not report (op B_MIDI_CHANGED_…).
  bool RecordChanged(int32 recordId, int32 op, BMessage* notice);

 private:
  static constexpr bigtime_t kLinkTime = 2000000;  // a link the server accepted shows by then

  EndpointRecord* NewRecord(bool producer);
  EndpointRecord* RecordOfPort(jack_port_id_t id);
  std::string UniquePortName(const EndpointRecord* record, const std::string& wanted);
  // Lock held: a JACK port for the record's endpoint; null when JACK refuses it.
  jack_port_t* NewPort(const EndpointRecord* record, const std::string& portName);
  // Lock held: the JACK port of our endpoint, published to the process callback.
  bool MakePort(EndpointRecord* record, const std::string& portName);
  // Lock held on entry (released while cycles are waited for).
  status_t Remake(EndpointRecord* record, std::unique_lock<std::mutex>& guard,
                  const std::string& portName);
  void PublishIconsOf(const BMessage& properties);
  static void AddEndpointFields(BMessage* message, const EndpointRecord* record);

  Engine& fEngine;
  int32 fNextId = 1;
  std::map<int32, EndpointRecord*> fRecords;
  std::map<jack_port_t*, EndpointRecord*> fByPort;
  std::map<jack_port_id_t, EndpointRecord*> fByPortId;
};

}  // namespace kalvo_midi

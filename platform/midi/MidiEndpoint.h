// An endpoint of the JACK MIDI graph: a MIDI port of any client.
//
// Lifetime. Every endpoint has a shared record that the roster owns and keeps until the
// program ends, so a pointer obtained from the roster (Next…, Find…) never dangles: once
// the port is gone IsValid() turns false and every operation on it fails, but the object
// stays readable. Roster look-ups therefore need no Release (Acquire/Release on them only
// count and never free). The roster hands out its own objects for our own ports too, so
// a look-up never returns a BMidiLocal… object; compare endpoints by ID().
// Local endpoints (BMidiLocalConsumer/BMidiLocalProducer) belong to whoever made them:
// they start with one reference, Release() drops it and, at zero, unregisters the port
// and deletes the object. Their destructors are protected; never delete one directly.
// Unregister (and so the last Release) returns only once no process cycle can still be
// inside the endpoint: it waits for the cycle under way, which takes as long as our own
// callback takes and never depends on the server.
//
// Threads. Everything here is for ordinary threads (not the JACK process callback) and
// may call into JACK; the Spray… and hook paths of the local classes are the only
// real-time ones.
#pragma once

#include <Midi2Defs.h>
#include <SupportDefs.h>

#include <string>

class BMessage;

namespace kalvo_midi {
struct EndpointRecord;
class Records;
class RealTime;
struct ProducerSlot;
struct ConsumerSlot;
}  // namespace kalvo_midi

class BMidiEndpoint {
 public:
  // Full JACK port name ("client:port") for other clients' ports; for our own endpoints
  // the name they were given (which may be empty). A copy, because the roster may rename
  // the endpoint from its worker thread at any moment.
  std::string Name() const;
  // Renames one of our own endpoints (and its JACK port, when it has one). B_NOT_ALLOWED
  // on other clients' ports.
  status_t SetName(const char* name);
  int32 ID() const;

  bool IsProducer() const;
  bool IsConsumer() const;
  bool IsRemote() const;  // not a BMidiLocal… object (roster look-ups are always remote)
  bool IsLocal() const;
  bool IsPersistent() const { return false; }
  // True while the endpoint has a listed JACK port (registered, for our own endpoints)
  // and the server runs. Never true for the private producer, which is not listed.
  bool IsValid() const;

  status_t Acquire();
  // Local endpoints: B_NOT_ALLOWED from the process callback (a hook cannot end an
  // endpoint the callback is walking).
  status_t Release();

  // Our own endpoints: make / remove the JACK port. B_NOT_ALLOWED on other clients' ports,
  // B_MIDI_SERVICE_UNAVAILABLE without a server.
  status_t Register();
  status_t Unregister();

  // The property message is kept as given. For our own endpoints the icons
  // B_MIDI_LARGE_ICON_NAME / B_MIDI_MINI_ICON_NAME are also published as the JACK client's
  // metadata icons where the server keeps metadata. Watchers get B_MIDI_CHANGED_PROPERTIES.
  status_t SetProperties(const BMessage* properties);
  status_t GetProperties(BMessage* properties) const;

  BMidiEndpoint(const BMidiEndpoint&) = delete;
  BMidiEndpoint& operator=(const BMidiEndpoint&) = delete;

 protected:
  explicit BMidiEndpoint(kalvo_midi::EndpointRecord* record, bool local);
  virtual ~BMidiEndpoint();

  kalvo_midi::EndpointRecord* fRecord;  // owned by the roster; outlives this object

 private:
  friend class kalvo_midi::Records;
  const bool fLocal;
  int32 fRefs;  // local endpoints only; guarded by the roster's lock
};

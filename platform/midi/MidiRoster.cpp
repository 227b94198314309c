// BMidiRoster: the public face of the engine's parts (MidiRoster.h). Not real-time.
#include <MidiEngine.h>

using kalvo_midi::Engine;
using kalvo_midi::EndpointKind;

// The roster object holds no data: its address only signals that Ensure() succeeded on this very
// call. The other methods here are static and reach the engine without calling Ensure()
// themselves, so a pointer kept from earlier proves nothing about the client now.
BMidiRoster* BMidiRoster::MidiRoster() {
  static BMidiRoster roster;
  return Engine::Get().client.Ensure() ? &roster : nullptr;
}

status_t BMidiRoster::SetClientName(const char* name) { return Engine::Get().client.SetName(name); }
std::string BMidiRoster::ClientName() { return Engine::Get().client.Name(); }

BMidiEndpoint* BMidiRoster::NextEndpoint(int32* id) {
  return Engine::Get().records.Next(id, EndpointKind::kAny);
}
BMidiProducer* BMidiRoster::NextProducer(int32* id) {
  // The downcast is unchecked and relies on Next() honouring kProducer; the null at the end of a
  // walk stays null through the cast.
  return static_cast<BMidiProducer*>(Engine::Get().records.Next(id, EndpointKind::kProducer));
}
BMidiConsumer* BMidiRoster::NextConsumer(int32* id) {
  return static_cast<BMidiConsumer*>(Engine::Get().records.Next(id, EndpointKind::kConsumer));
}
BMidiEndpoint* BMidiRoster::FindEndpoint(int32 id, bool) {
  return Engine::Get().records.Find(id, EndpointKind::kAny);
}
BMidiProducer* BMidiRoster::FindProducer(int32 id, bool) {
  return static_cast<BMidiProducer*>(Engine::Get().records.Find(id, EndpointKind::kProducer));
}
BMidiConsumer* BMidiRoster::FindConsumer(int32 id, bool) {
  // Asking for kConsumer is what makes this cast valid: a producer's ID must come back as null,
  // not as a mistyped pointer.
  return static_cast<BMidiConsumer*>(Engine::Get().records.Find(id, EndpointKind::kConsumer));
}

void BMidiRoster::StartWatching(const BMessenger* messenger) {
  Engine::Get().notices.StartWatching(messenger);
}
void BMidiRoster::StopWatching(const BMessenger* messenger) {
  Engine::Get().notices.StopWatching(messenger);
}
status_t BMidiRoster::Sync(bigtime_t timeout) { return Engine::Get().notices.Sync(timeout); }

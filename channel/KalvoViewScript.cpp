// Requests of other programs (ChannelProtocol.h), carried out with the window locked by the
// application. Each request gets one result code; only B_REPLY means something changed.
//
// Values are checked as they came, before any narrowing: an index or voice far out of range
// must not wrap round into a valid one.
#include "KalvoView.h"

#include "ChannelProtocol.h"

#include <Message.h>
#include <MidiRoster.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr uint32 NOT_UNDERSTOOD = B_MESSAGE_NOT_UNDERSTOOD;
constexpr uint32 BAD_INDEX = uint32(B_BAD_INDEX);
constexpr uint32 FAILED = uint32(B_ERROR);

// The ID of the first endpoint of one side whose name is exactly `name`; 0 for none (the
// roster's IDs start at 1).
template <typename Endpoint>
int32 first_named(Endpoint* (*next)(int32*), const std::string& name) {
  int32 id = 0;
  while (Endpoint* endpoint = next(&id))
    if (endpoint->Name() == name) return id;
  return 0;
}

// The current specifier is the innermost one: nothing inside it is left unhandled.
bool at_innermost(const BMessage* message) {
  int32 index = -1;
  return message->GetCurrentSpecifier(&index) == B_OK && index == 0;
}

}  // namespace

bool TKalvoView::SetProperty(BMessage* message, BMessage* reply) {
  uint32 result = NOT_UNDERSTOOD;
  BMessage specifier;
  std::string property;
  if (message->GetCurrentSpecifier(nullptr, &specifier) == B_OK &&
      specifier.FindString("property", &property) == B_OK) {
    if (property == SCRIPT_CONNECTED_MIDI_IN)
      result = SetPropertyConnectedMidiIn(message, &specifier);
    else if (property == SCRIPT_CONNECTED_MIDI_OUT)
      result = SetPropertyConnectedMidiOut(message, &specifier);
    else if (property == SCRIPT_CHANNEL)
      result = SetPropertyChannel(message, &specifier);
  }
  reply->what = result;
  return result == B_REPLY;
}

uint32 TKalvoView::SetPropertyConnectedMidiIn(BMessage* message, BMessage* specifier) {
  return SetPropertyConnected(message, specifier, false);
}

uint32 TKalvoView::SetPropertyConnectedMidiOut(BMessage* message, BMessage* specifier) {
  return SetPropertyConnected(message, specifier, true);
}

uint32 TKalvoView::SetPropertyConnected(BMessage* message, BMessage* specifier, bool output) {
  bool connect = false;
  std::string name;
  if (message->FindBool("data", &connect) != B_OK || specifier->FindString("name", &name) != B_OK ||
      !at_innermost(message))
    return NOT_UNDERSTOOD;
  // "<anonymous>" consumers count here, unlike in the menu and the all-entries.
  const int32 id = output ? first_named(BMidiRoster::NextConsumer, name)
                          : first_named(BMidiRoster::NextProducer, name);
  if (id == 0) return uint32(B_NAME_NOT_FOUND);
  const bool listed = output ? BMidiRoster::FindConsumer(id) != nullptr
                             : BMidiRoster::FindProducer(id) != nullptr;
  if (!listed) return FAILED;
  // Disconnecting an output silences the consumer whether it was connected or not.
  bool done = false;
  if (output)
    done = connect ? ConnectMidiOut(id) : DisconnectMidiOut(id);
  else
    done = connect ? ConnectMidiIn(id) : DisconnectMidiIn(id);
  SendUpdateMenuMidiRqtd();
  return done ? B_REPLY : FAILED;
}

uint32 TKalvoView::SetPropertyChannel(BMessage* message, BMessage* specifier) {
  message->PopSpecifier();
  int32 at = -1;
  BMessage next;
  std::string property;
  if (message->GetCurrentSpecifier(&at, &next) != B_OK ||
      next.FindString("property", &property) != B_OK)
    return NOT_UNDERSTOOD;
  // Only a plain index: a reverse index or a range would be taken for another channel.
  int32 index = 0;
  if (specifier->what != B_INDEX_SPECIFIER || specifier->FindInt32("index", &index) != B_OK ||
      at != 0)
    return NOT_UNDERSTOOD;
  // Anything beyond int16 stays out of range rather than wrapping.
  const auto narrow = int16(std::clamp<int32>(index, INT16_MIN, INT16_MAX));
  if (property == SCRIPT_HIDDEN) return SetPropertyChannelHidden(message, &next, narrow);
  if (property == SCRIPT_VOICE) return SetPropertyChannelVoice(message, &next, narrow);
  return NOT_UNDERSTOOD;
}

uint32 TKalvoView::SetPropertyChannelVoice(BMessage* message, BMessage* /*specifier*/, int16 index) {
  if (index < 0 || index > MIDI_CHANNEL_COUNT) return BAD_INDEX;
  const auto channel = int16(index - 1);  // index 0 is the master
  int32 data = 0;
  if (message->FindInt32("data", &data) != B_OK) return NOT_UNDERSTOOD;
  // Voices are counted from 1 here; the special codes keep their values.
  const int32 inst = data < 0 ? data : data - 1;
  if (inst < INST_ORG || inst > INST_LAST_VOICE || !IsChoice(int16(inst))) return BAD_INDEX;
  SetInst(channel, int16(inst), fClock.Now(), true);
  return B_REPLY;
}

uint32 TKalvoView::SetPropertyChannelHidden(BMessage* message, BMessage* /*specifier*/, int16 index) {
  bool hide = false;
  if (message->FindBool("data", &hide) != B_OK) return NOT_UNDERSTOOD;
  const auto channel = int16(index - 1);
  if (index < 1 || !IsChannel(channel)) return BAD_INDEX;
  bool shown[MIDI_CHANNEL_COUNT];
  GetShowTracks(shown);
  shown[channel] = !hide;
  SetShowTracks(shown);
  SendUpdateMenuViewRqtd();
  return B_REPLY;
}

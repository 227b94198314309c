// Connections of the main view's endpoints, the MIDI IN / MIDI OUT menu choices and the
// roster's notices. Window thread only.
//
// Feedback loop: the output producer is never connected to the filter consumer, whichever
// side asks (a MIDI IN or MIDI OUT choice, connect-all, scripting), because every event
// would circulate between them without end. Connecting that pair is refused (false);
// disconnecting it, should another program have made it, is allowed.
#include "KalvoView.h"

#include "ChannelProtocol.h"
#include "ViewEnv.h"

#include <Message.h>
#include <Midi2Defs.h>
#include <MidiRoster.h>
#include <OS.h>

#include <cstring>

namespace {

// How long a muting may hold the window thread: a few JACK periods even at large buffers.
constexpr bigtime_t MUTE_DELIVERY_TIMEOUT = 1000000;
// After the MIDI service came back, how long consumers connected to our output again (the
// remembered ones, as they reappear with the restarted server) hear the chosen programs:
// they lost them with the server, as after a GM System On they would have them again.
constexpr bigtime_t RESEND_INST_AFTER_RESTART = 30000000;

bool is_anonymous(const BMidiEndpoint* endpoint) {
  return endpoint->Name() == ANONYMOUS_ENDPOINT;
}

}  // namespace

void TKalvoView::SetEndpointName() {
  const std::string name = kalvo_text("App_Name");
  fFilter->SetName((name + " IN").c_str());
  fProducer->SetName((name + " OUT").c_str());
}

bool TKalvoView::IsFeedbackPair(int32 producerId, int32 consumerId) const {
  return producerId == fProducer->ID() && consumerId == fFilter->ID();
}

bool TKalvoView::ConnectMidiIn(int32 producerId) {
  BMidiProducer* producer = BMidiRoster::FindProducer(producerId);
  if (producer == nullptr || IsFeedbackPair(producerId, fFilter->ID())) return false;
  producer->Connect(fFilter);
  return true;
}

bool TKalvoView::DisconnectMidiIn(int32 producerId) {
  BMidiProducer* producer = BMidiRoster::FindProducer(producerId);
  if (producer == nullptr) return false;
  producer->Disconnect(fFilter);
  return true;
}

bool TKalvoView::ConnectMidiOut(int32 consumerId) {
  BMidiConsumer* consumer = BMidiRoster::FindConsumer(consumerId);
  if (consumer == nullptr || IsFeedbackPair(fProducer->ID(), consumerId)) return false;
  fProducer->Connect(consumer);
  return true;
}

bool TKalvoView::DisconnectMidiOut(int32 consumerId) {
  BMidiConsumer* consumer = BMidiRoster::FindConsumer(consumerId);
  if (consumer == nullptr) return false;
  fProducer->Disconnect(consumer);
  return MuteMidiOut(consumerId);
}

bool TKalvoView::MuteMidiOut(int32 consumerId) {
  BMidiConsumer* consumer = BMidiRoster::FindConsumer(consumerId);
  if (consumer == nullptr) return false;
  if (fMuteProducer->Connect(consumer) != B_OK) return false;
  for (uchar channel = 0; channel < MIDI_CHANNEL_COUNT; channel++) {
    for (uchar controller : {B_ALL_NOTES_OFF, B_ALL_SOUND_OFF, B_RESET_ALL_CONTROLLERS}) {
      uchar bytes[3] = {uchar(B_CONTROL_CHANGE | channel), controller, 0};
      fMuteProducer->SprayData(bytes, sizeof bytes, false, system_time());
    }
  }
  // Disconnecting before the cycle that carries them has run would lose them.
  const bool delivered = fMuteProducer->WaitUntilSent(MUTE_DELIVERY_TIMEOUT) == B_OK;
  fMuteProducer->Disconnect(consumer);
  return delivered;
}

void TKalvoView::ConnectAllMidiIn() {
  int32 id = 0;
  while (BMidiRoster::NextProducer(&id) != nullptr) ConnectMidiIn(id);
}

void TKalvoView::DisconnectAllMidiIn() {
  int32 id = 0;
  while (BMidiRoster::NextProducer(&id) != nullptr) DisconnectMidiIn(id);
}

void TKalvoView::ConnectAllMidiOut() {
  int32 id = 0;
  while (BMidiConsumer* consumer = BMidiRoster::NextConsumer(&id))
    if (!is_anonymous(consumer)) ConnectMidiOut(id);
}

void TKalvoView::DisconnectAllMidiOut() {
  int32 id = 0;
  while (BMidiConsumer* consumer = BMidiRoster::NextConsumer(&id))
    if (!is_anonymous(consumer)) DisconnectMidiOut(id);
}

void TKalvoView::MenuMidiInClicked(BMessage* message) {
  int32 id = 0;
  message->FindInt32("be:id", &id);
  if (id == ALL_ENDPOINTS) {
    bool connect = false;
    message->FindBool("AllConnect", &connect);
    if (connect)
      ConnectAllMidiIn();
    else
      DisconnectAllMidiIn();
  } else {
    BMidiProducer* producer = BMidiRoster::FindProducer(id);
    if (producer == nullptr) return;
    if (producer->IsConnected(fFilter))
      DisconnectMidiIn(id);
    else if (!ConnectMidiIn(id))
      return;  // the refused feedback pair: nothing changed
  }
  SendUpdateMenuMidiRqtd();
}

void TKalvoView::MenuMidiOutClicked(BMessage* message) {
  int32 id = 0;
  message->FindInt32("be:id", &id);
  if (id == ALL_ENDPOINTS) {
    bool connect = false;
    message->FindBool("AllConnect", &connect);
    if (connect)
      ConnectAllMidiOut();
    else
      DisconnectAllMidiOut();
  } else {
    BMidiConsumer* consumer = BMidiRoster::FindConsumer(id);
    if (consumer == nullptr) return;
    if (fProducer->IsConnected(consumer))
      DisconnectMidiOut(id);
    else if (!ConnectMidiOut(id))
      return;
  }
  SendUpdateMenuMidiRqtd();
}

void TKalvoView::MidiEvent(BMessage* message) {
  int32 op = 0;
  message->FindInt32("be:op", &op);
  switch (op) {
    case B_MIDI_REGISTERED:
    case B_MIDI_UNREGISTERED: SendReflectExitConnectedRqtd(); break;
    case B_MIDI_CONNECTED: {
      int32 producer = 0;
      if (system_time() < fResendInstUntil && message->FindInt32("be:producer", &producer) == B_OK &&
          producer == fProducer->ID())
        fFilter->SendChosenInst();
      SendUpdateMenuMidiRqtd();
      break;
    }
    case B_MIDI_CHANGED_NAME: SendUpdateMenuMidiRqtd(); break;
    case B_MIDI_SERVER_GONE:
    case B_MIDI_SERVER_BACK:
      // The program keeps its whole state; the menus list the graph there is (none while
      // the service is away) and the remembered endpoints are connected again as they appear.
      fMidiServiceGone = op == B_MIDI_SERVER_GONE;
      fResendInstUntil = fMidiServiceGone ? 0 : system_time() + RESEND_INST_AFTER_RESTART;
      UpdateWinTitle();
      SendReflectExitConnectedRqtd();
      break;
    case B_MIDI_DISCONNECTED: {
      int32 consumer = 0;
      if (message->FindInt32("be:consumer", &consumer) != B_OK) break;
      MuteMidiOut(consumer);
      // A disconnection made by another program must unmark its entry too, or the menus
      // and the remembered endpoints would keep a connection that is gone.
      SendUpdateMenuMidiRqtd();
      break;
    }
    default: break;
  }
}

// REAL TIME: Process runs in JACK's process callback; it touches the two port buffers only.
#include "CopyThrough.h"

#include <jack/midiport.h>

namespace kalvo_bench {

CopyThrough::~CopyThrough() { Close(); }

bool CopyThrough::Open(const std::string& name) {
  // Opening again first drops the earlier client. fError must be cleared as well, because an empty
  // fError is the test for success below.
  Close();
  fError.clear();
  jack_status_t status{};
  fClient = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (fClient == nullptr) {
    fError = "no JACK server answers (status 0x" + std::to_string(unsigned(status)) + ")";
    return false;
  }
  fIn = jack_port_register(fClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  fOut = jack_port_register(fClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  // The chain stops at the first failure. The callback is set before activation, since JACK
  // accepts it only on an inactive client.
  if (fIn == nullptr || fOut == nullptr)
    fError = "cannot register the ports";
  else if (jack_set_process_callback(fClient, Process, this) != 0)
    fError = "cannot set the process callback";
  else if (jack_activate(fClient) != 0)
    fError = "cannot activate the client";
  if (fError.empty()) return true;
  Close();
  return false;
}

void CopyThrough::Close() {
  // Closing the client also frees its ports, so their pointers are only reset.
  if (fClient != nullptr) jack_client_close(fClient);
  fClient = nullptr;
  fIn = fOut = nullptr;
}

std::string CopyThrough::InPort() const { return fIn ? jack_port_name(fIn) : ""; }
std::string CopyThrough::OutPort() const { return fOut ? jack_port_name(fOut) : ""; }

int CopyThrough::Process(jack_nframes_t frames, void* arg) {
  auto* self = static_cast<CopyThrough*>(arg);
  void* in = jack_port_get_buffer(self->fIn, frames);
  void* out = jack_port_get_buffer(self->fOut, frames);
  // JACK requires the output buffer to be cleared in every cycle before events are written;
  // otherwise old contents could remain.
  jack_midi_clear_buffer(out);
  const uint32_t count = jack_midi_get_event_count(in);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    // Events come out in time order, which is the order the writes need.
    if (jack_midi_event_get(&event, in, i) == 0)
      jack_midi_event_write(out, event.time, event.buffer, event.size);
  }
  return 0;
}

}  // namespace kalvo_bench

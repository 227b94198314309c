// REAL TIME: SrcProcess, SinkProcess, StreamWrite and StreamCheck run in JACK process
// callbacks: they use only preallocated storage and atomics.
#include "MidiProbe.h"

#include "Eventually.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace kalvo_test {

namespace {

using Clock = std::chrono::steady_clock;

// The low 12 bits of seq give 16 channels × 2 kinds × 128 keys = 4096 combinations, and the
// velocity steps through 127 values above them, so the bytes repeat after 520192 events.
constexpr uint64_t kStreamPeriod = 4096ull * 127;  // StreamEvent repeats after this many

// Inverse of StreamEvent modulo kStreamPeriod; false for bytes it never makes.
bool StreamSeq(const uint8_t* b, size_t size, uint64_t* seq) {
  // The mask 0xE0 lets through both 0x8n and 0x9n. Velocity 0 is refused because StreamEvent makes
  // only 1 to 127.
  if (size != 3 || (b[0] & 0xE0) != 0x80 || b[1] > 127 || b[2] < 1 || b[2] > 127) return false;
  const uint64_t channel = b[0] & 0x0F;
  const uint64_t off = (b[0] & 0xF0) == 0x80 ? 1 : 0;
  *seq = channel | (off << 4) | (uint64_t(b[1]) << 5) | (uint64_t(b[2] - 1) << 12);
  return true;
}

void Silent(const char*) {}

}  // namespace

// Bits 0-3 are the channel, bit 4 picks Note Off, bits 5-11 are the key, and the rest goes into
// the velocity modulo 127. The added 1 keeps a Note On from having velocity 0, which MIDI reads as
// a Note Off. Event 16 thus ends the note that event 0 began.
void StreamEvent(uint64_t seq, uint8_t out[3]) {
  const bool off = (seq >> 4) & 1;
  out[0] = uint8_t((off ? 0x80 : 0x90) | (seq & 0x0F));
  out[1] = uint8_t((seq >> 5) & 0x7F);
  out[2] = uint8_t(1 + (seq >> 12) % 127);
}

MidiProbe::~MidiProbe() { Close(); }

bool MidiProbe::Open(const std::string& name, size_t recordCapacity) {
  Close();
  // A probe opened again starts afresh: nothing of an earlier stream counts.
  fRecordCount = 0;
  fArenaUsed = 0;
  fClearRequest = false;
  // Zero makes the next SrcProcess measure the buffer again, and it is what the wait at the end of
  // Open looks for.
  fMaxEventSize = 0;
  fStreamPerCycle = 0;
  fStreamNextSend = fStreamNextExpect = 0;
  // Stands for "no stream cycle", so SinkProcess does not take its first cycles for stream cycles.
  fStreamCycle = ~0u;
  fStreamSpread = 0;
  fStreamFillSize = 0;
  fStreamCount = 0;
  fStreamFirstSeq = 0;
  fCyclesSent = fEventsSent = fEventsReceived = fFaults = 0;
  fCyclesMeasured = fGraphMicros = 0;
  fXruns = 0;
  fLateCycles = 0;
  fWatchLate = false;
  fSrcSteps = fSinkSteps = CycleSteps{};
  ResetGraphTimes();
  jack_set_error_function(Silent);
  jack_set_info_function(Silent);
  // Both stores get their full size before activation, because RecordEvent runs in the process
  // callback and must not allocate.
  fRecords.assign(recordCapacity, Record{});
  // 16 bytes for each record plus 1 MiB for long events: the default 65536 records give an arena
  // of 2 MiB.
  fArena.assign(recordCapacity * 16 + (1 << 20), 0);
  const char* version = jack_get_version_string();
  const bool pipeWire = version != nullptr && std::strstr(version, "PipeWire") != nullptr;
  fPipeWire = pipeWire;
  fRoomKept = pipeWire ? 1 : 0;
  fCarryBytes = pipeWire ? 32768 - 16 : 0;
  fSrc = jack_client_open((name + "_src").c_str(), JackNoStartServer, nullptr);
  fSink = jack_client_open((name + "_sink").c_str(), JackNoStartServer, nullptr);
  if (fSrc == nullptr || fSink == nullptr) {
    Close();
    return false;
  }
  // Cleared before the shutdown callbacks are registered, so a notice that comes at once is not
  // overwritten.
  fServerGone.store(false);
  fOutLinks.store(0);
  fInLinks.store(0);
  jack_on_shutdown(fSrc, OnShutdown, this);
  jack_on_shutdown(fSink, OnShutdown, this);
  fOut = jack_port_register(fSrc, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  fIn = jack_port_register(fSink, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  // Each of these calls returns nonzero on failure, and || stops at the first one. Activation
  // comes last, because callbacks have to be set while a client is inactive and they use the ports
  // registered above.
  if (fOut == nullptr || fIn == nullptr || jack_set_process_callback(fSrc, SrcProcess, this) ||
      jack_set_process_callback(fSink, SinkProcess, this) ||
      jack_set_xrun_callback(fSrc, Xrun, this) ||
      jack_set_port_connect_callback(
          fSrc,
          [](jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
            auto* self = static_cast<MidiProbe*>(arg);
            OnConnect(self->fSrc, self->fOut, &self->fOutLinks, a, b, connect);
          },
          this) ||
      jack_set_port_connect_callback(
          fSink,
          [](jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
            auto* self = static_cast<MidiProbe*>(arg);
            OnConnect(self->fSink, self->fIn, &self->fInLinks, a, b, connect);
          },
          this) ||
      jack_activate(fSrc) || jack_activate(fSink)) {
    Close();
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // The first SrcProcess stores a nonzero size here, so this also shows that the server really
  // runs the source's callback.
  while (fMaxEventSize.load() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return fMaxEventSize.load() != 0;
}

void MidiProbe::OnConnect(jack_client_t* client, jack_port_t* ours, std::atomic<int>* links,
                          jack_port_id_t a, jack_port_id_t b, int connect) {
  // JACK reports connections between other clients' ports too; only those with our port at either
  // end count.
  if (jack_port_by_id(client, a) != ours && jack_port_by_id(client, b) != ours) return;
  links->fetch_add(connect != 0 ? 1 : -1);
}

bool MidiProbe::WaitLinked(std::chrono::milliseconds timeout) const {
  return eventually([this] { return fOutLinks.load() > 0 && fInLinks.load() > 0; }, timeout);
}

bool MidiProbe::RecordFrom(const std::string& source, std::chrono::milliseconds timeout) {
  // The source client merely makes the request; the link itself ends at the sink's port.
  // jack_connect also returns nonzero when the two are already connected, so a second call for the
  // same source is refused.
  if (fSrc == nullptr || jack_connect(fSrc, source.c_str(), InPort().c_str()) != 0) return false;
  if (!eventually([this] { return fInLinks.load() > 0; }, timeout)) return false;
  fWatchLate.store(true);
  return true;
}

void MidiProbe::OnShutdown(void* probe) { static_cast<MidiProbe*>(probe)->fServerGone.store(true); }

void MidiProbe::Close() {
  // Closing a client ends its callbacks before it returns.
  if (!fServerGone.load()) {
    if (fSrc) jack_client_close(fSrc);
    if (fSink) jack_client_close(fSink);
  }
  fSrc = fSink = nullptr;
  fOut = fIn = nullptr;
  delete fPending.exchange(nullptr);
}

std::string MidiProbe::OutPort() const { return fOut ? jack_port_name(fOut) : ""; }
std::string MidiProbe::InPort() const { return fIn ? jack_port_name(fIn) : ""; }

// The batch goes to SrcProcess through fPending and comes back through fDone; this side allocates
// and frees it, so the callback never does. Only one Send may run at a time, since a second store
// to fPending would replace a batch still waiting.
bool MidiProbe::Send(const std::vector<MidiEvent>& events, uint32_t* cycle,
                     std::chrono::milliseconds timeout) {
  if (fSrc == nullptr) return false;
  auto* batch = new Batch{events, 0, true};
  // Cleared first because `new` may return the address of an earlier, freed batch, and the old
  // pointer left here would then look like this batch done.
  fDone.store(nullptr);
  fPending.store(batch);
  const auto deadline = Clock::now() + timeout;
  while (fDone.load() != batch) {
    if (Clock::now() >= deadline) {
      // Taken back unless the callback has it; then it is ours again once it is done.
      if (fPending.exchange(nullptr) == batch) {
        delete batch;
        return false;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const bool fitted = batch->fitted;
  if (cycle) *cycle = batch->cycle;
  delete batch;
  // The sink runs after the source in the same cycle; give it that cycle to finish.
  const auto settle = Clock::now() + std::chrono::milliseconds(50);
  while (jack_last_frame_time(fSrc) == (cycle ? *cycle : 0) && Clock::now() < settle)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return fitted;
}

int MidiProbe::SrcProcess(jack_nframes_t frames, void* arg) {
  auto* self = static_cast<MidiProbe*>(arg);
  const uint32_t cycle = jack_last_frame_time(self->fSrc);
  // Taken at the start of the callback, since StreamCheck subtracts it from its own time to get
  // the graph time.
  self->fSrcStartMicros.store(jack_get_time());
  self->NoteStep(&self->fSrcSteps, cycle, frames);
  void* buffer = jack_port_get_buffer(self->fOut, frames);
  // JACK does not empty an output MIDI buffer between cycles, so last cycle's events would
  // otherwise stay in it.
  jack_midi_clear_buffer(buffer);
  // Done once per Open, in the first cycle: the buffer is filled with 3-byte events to count how
  // many fit, then cleared again so that none of them is sent.
  if (self->fMaxEventSize.load() == 0) {
    self->fMaxEventSize.store(jack_midi_max_event_size(buffer) - self->fRoomKept);
    uint32_t fit = 0;
    while (jack_midi_event_reserve(buffer, 0, 3) != nullptr) ++fit;
    // A 3-byte event takes 16 + 8 = 24 bytes there, so 32752 bytes carry at most 1364 of them.
    if (self->fCarryBytes != 0) fit = std::min<uint32_t>(fit, uint32_t(self->fCarryBytes / 24));
    self->fStreamCapacity.store(fit);
    jack_midi_clear_buffer(buffer);
  }
  if (Batch* batch = self->fPending.exchange(nullptr)) {
    for (const MidiEvent& event : batch->events) {
      // A refused event marks the batch, but the loop goes on, so later events may still be sent
      // although Send returns false.
      if (jack_midi_event_write(buffer, event.frame, event.bytes.data(), event.bytes.size()) != 0)
        batch->fitted = false;
    }
    batch->cycle = cycle;
    // From this store on Send may free the batch, so its cycle and fitted flag have to be written
    // before.
    self->fDone.store(batch);
  }
  if (self->fStreamPerCycle.load() != 0) self->StreamWrite(buffer, frames, cycle);
  return 0;
}

void MidiProbe::StreamWrite(void* buffer, jack_nframes_t frames, uint32_t cycle) {
  // With alternate on, cycles where the sent count is odd carry one event and the even ones the
  // full load.
  const bool light = fStreamAlternate.load() && (fCyclesSent.load() & 1) != 0;
  const uint32_t perCycle = light ? 1 : fStreamPerCycle.load();
  const uint64_t first = fStreamNextSend;
  uint32_t written = 0;
  for (uint32_t i = 0; i < perCycle; ++i) {
    uint8_t bytes[3];
    StreamEvent(first + i, bytes);
    // Four events over 256 frames land at 0, 64, 128 and 192. With more events than frames,
    // neighbours share a frame. The product is 64 bits wide so that it cannot overflow.
    const uint32_t frame = uint32_t(uint64_t(i) * frames / perCycle);
    // Events that no longer fit are not skipped: fStreamNextSend moves on only by what was
    // written, so the next cycle begins with them.
    if (jack_midi_event_write(buffer, frame, bytes, 3) != 0) break;
    ++written;
  }
  size_t fill = 0;
  const size_t reserve = fStreamFillReserve.load();
  size_t room = jack_midi_max_event_size(buffer) - fRoomKept;
  if (fCarryBytes != 0) {
    // The filter's own few events cost PipeWire three times what they take of a buffer.
    const size_t carried = size_t(written) * 24 + 16 + 2 * reserve;
    room = std::min(room, carried < fCarryBytes ? (fCarryBytes - carried) & ~size_t(7) : 0);
  }
  // Leaves at least 3 bytes for the SysEx: its start, one data byte and its end.
  if (reserve != 0 && room > reserve + 2) {
    fill = room - reserve;
    // The last frame keeps the events in ascending order, as JACK requires, since the notes before
    // it lie at this frame or earlier.
    if (jack_midi_data_t* sysex = jack_midi_event_reserve(buffer, frames - 1, fill)) {
      sysex[0] = 0xF0;
      std::memset(sysex + 1, int(cycle & 0x7F), fill - 2);
      sysex[fill - 1] = 0xF7;
      ++written;
    } else {
      fill = 0;
    }
  }
  fStreamFillSize.store(fill);
  fStreamNextSend = first + written - (fill ? 1 : 0);
  fStreamFirstSeq.store(first);
  fStreamCount.store(written);
  fStreamSpread.store(perCycle);
  fStreamLight.store(light);
  // Stored after the values that describe the cycle, so a sink that finds its own cycle here also
  // reads the matching count, seq, spread and fill.
  fStreamCycle.store(cycle);
  fCyclesSent.fetch_add(1);
  fEventsSent.fetch_add(written);
}

int MidiProbe::SinkProcess(jack_nframes_t frames, void* arg) {
  auto* self = static_cast<MidiProbe*>(arg);
  const uint32_t cycle = jack_last_frame_time(self->fSink);
  void* buffer = jack_port_get_buffer(self->fIn, frames);
  self->NoteStep(&self->fSinkSteps, cycle, frames);
  // The clearing is done on this thread because fArenaUsed belongs to it; ClearReceived only asks
  // and waits.
  if (self->fClearRequest.exchange(false)) {
    self->fRecordCount.store(0);
    self->fArenaUsed = 0;
  }
  // The second test catches a stream stopped between the two callbacks of one cycle: the source's
  // events are already in the graph and still have to be checked.
  if (self->fStreamPerCycle.load() != 0 || self->fStreamCycle.load() == cycle) {
    self->StreamCheck(buffer, frames, cycle);
    return 0;
  }
  const uint32_t count = jack_midi_get_event_count(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) == 0) self->RecordEvent(cycle, event);
  }
  return 0;
}

void MidiProbe::RecordEvent(uint32_t cycle, const jack_midi_event_t& event) {
  const size_t n = fRecordCount.load(std::memory_order_relaxed);
  // When either store is full the event is dropped without notice, and what was recorded earlier
  // stays untouched.
  if (n >= fRecords.size() || fArenaUsed + event.size > fArena.size()) return;
  if (event.size) std::memcpy(&fArena[fArenaUsed], event.buffer, event.size);
  fRecords[n] = Record{cycle, event.time, uint32_t(fArenaUsed), uint32_t(event.size)};
  fArenaUsed += event.size;
  // The release pairs with the acquire in Received and WaitReceived: a reader that sees the new
  // count also sees the record and its bytes.
  fRecordCount.store(n + 1, std::memory_order_release);
}

void MidiProbe::StreamCheck(void* buffer, jack_nframes_t frames, uint32_t cycle) {
  const bool sentNow = fStreamCycle.load() == cycle;
  if (sentNow) {
    const uint64_t elapsed = jack_get_time() - fSrcStartMicros.load();
    fCyclesMeasured.fetch_add(1);
    fGraphMicros.fetch_add(elapsed);
    Histogram& histogram = fStreamLight.load() ? fLightHistogram : fGraphHistogram;
    // Times beyond the range go into the last bin, which keeps the index inside the histogram.
    histogram[elapsed < kGraphBins ? elapsed : kGraphBins - 1].fetch_add(1, std::memory_order_relaxed);
  }
  const uint64_t first = fStreamFirstSeq.load();
  const uint32_t perCycle = fStreamSpread.load();
  const uint32_t count = jack_midi_get_event_count(buffer);
  uint64_t ok = 0, faults = 0;
  const size_t fill = sentNow ? fStreamFillSize.load() : 0;
  bool fillSeen = false;
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) != 0) continue;
    // The fill is known by its size, frame, both end bytes and a middle byte carrying the cycle's
    // low 7 bits, so one from a neighbouring cycle does not pass. Even at the smallest size, 3,
    // the middle index 1 is a data byte.
    if (fill != 0 && event.size == fill && event.time == frames - 1 &&
        event.buffer[0] == 0xF0 && event.buffer[fill - 1] == 0xF7 &&
        event.buffer[fill / 2] == (cycle & 0x7F)) {
      fillSeen = true;
      ++ok;
      continue;
    }
    uint64_t seq;
    if (!StreamSeq(event.buffer, event.size, &seq)) {
      // Not a stream event: kept for the caller like outside stream mode.
      RecordEvent(cycle, event);
      continue;
    }
    uint8_t want[3];
    StreamEvent(fStreamNextExpect, want);
    // The event's place within this cycle goes through the same division as in StreamWrite, so an
    // event moved by a single frame counts as a fault.
    const uint64_t index = fStreamNextExpect - first;
    const bool frameOk = sentNow && perCycle != 0 &&
                         event.time == uint32_t(index * frames / perCycle);
    if (event.size == 3 && std::memcmp(event.buffer, want, 3) == 0 && frameOk) {
      ++ok;
      ++fStreamNextExpect;
      continue;
    }
    ++faults;
    // Pick the stream up again after the fault.
    const uint64_t base = fStreamNextExpect - fStreamNextExpect % kStreamPeriod;
    // The bytes give seq only within one period, so the current period's start is added. If 1000
    // was expected and 1003 comes, that is one fault and 1004 is expected next.
    fStreamNextExpect = base + seq + 1;
  }
  // Events the source wrote this cycle that did not come back are lost.
  const uint64_t notes = fStreamCount.load() - (fill ? 1 : 0);
  // Covers events missing at the end of the cycle: with first 96, 8 notes and 100 still expected,
  // 4 faults are added and the next cycle starts level at 104.
  if (sentNow && fStreamNextExpect < first + notes) {
    faults += first + notes - fStreamNextExpect;
    fStreamNextExpect = first + notes;
  }
  if (fill != 0 && !fillSeen) ++faults;
  fEventsReceived.fetch_add(ok);
  fFaults.fetch_add(faults);
}

// JACK2 reports its late cycles through the xrun callback.
void MidiProbe::NoteStep(CycleSteps* steps, uint32_t cycle, jack_nframes_t frames) {
  if (!fPipeWire || (fStreamPerCycle.load() == 0 && !fWatchLate.load())) {
    steps->Forget();
    return;
  }
  if (steps->Late(cycle, frames)) fLateCycles.fetch_add(1);
}

// Set on the source client alone, so an xrun the server reports to all its clients counts once.
int MidiProbe::Xrun(void* arg) {
  static_cast<MidiProbe*>(arg)->fXruns.fetch_add(1);
  return 0;
}

std::vector<ReceivedEvent> MidiProbe::Received() const {
  const size_t n = fRecordCount.load(std::memory_order_acquire);
  std::vector<ReceivedEvent> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Record& r = fRecords[i];
    out.push_back(ReceivedEvent{r.cycle, r.frame,
                                std::vector<uint8_t>(fArena.begin() + r.offset,
                                                     fArena.begin() + r.offset + r.size)});
  }
  return out;
}

// `count` is the total since the last clear, not the number of further events to wait for.
bool MidiProbe::WaitReceived(size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (fRecordCount.load(std::memory_order_acquire) < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void MidiProbe::ClearReceived() {
  fClearRequest.store(true);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  // Without an open sink nothing would answer the request, so the wait is skipped; otherwise it
  // gives up after two seconds.
  while (fClearRequest.load() && fSink != nullptr && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void MidiProbe::StartStream(uint32_t perCycle, size_t fillReserve, bool alternate) {
  fStreamFillReserve.store(fillReserve);
  fStreamAlternate.store(alternate);
  // Stored last because this is the switch both callbacks test, so the options are in place when
  // the stream begins. The seq counters are not reset: a second stream goes on where the first
  // ended.
  fStreamPerCycle.store(perCycle);
}

void MidiProbe::StopStream() {
  fStreamPerCycle.store(0);
  // Let the last cycle's events come back and be checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fStreamCycle.store(~0u);
}

double MidiProbe::Median(const Histogram& histogram) {
  uint64_t total = 0;
  for (const auto& bin : histogram) total += bin.load(std::memory_order_relaxed);
  uint64_t seen = 0;
  for (size_t us = 0; us < histogram.size() && total != 0; ++us) {
    seen += histogram[us].load(std::memory_order_relaxed);
    // The first bin at which half of all cycles are reached: one cycle at 10 µs and two at 12 µs
    // give 12. An empty histogram gives 0.
    if (seen * 2 >= total) return double(us);
  }
  return 0;
}

MidiProbe::StreamStats MidiProbe::Stats() const {
  return StreamStats{fCyclesSent.load(),     fEventsSent.load(),     fEventsReceived.load(),
                     fFaults.load(),         fCyclesMeasured.load(), fGraphMicros.load(),
                     Median(fGraphHistogram), Median(fLightHistogram)};
}

// Empties only the two histograms behind the medians; the running total and the count of measured
// cycles go on from Open.
void MidiProbe::ResetGraphTimes() {
  for (auto& bin : fGraphHistogram) bin.store(0, std::memory_order_relaxed);
  for (auto& bin : fLightHistogram) bin.store(0, std::memory_order_relaxed);
}

}  // namespace kalvo_test

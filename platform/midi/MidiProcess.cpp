// REAL TIME: everything in this file runs in (or is reachable from) the JACK process
// callback. No allocation, no lock, no blocking call, no I/O, no logging.
// The only exception is the other-threads branch of RealTime::Send, which serialises
// writers with a lock the process thread never takes.
#include <ByteRing.h>
#include <MidiEngine.h>

#include <OS.h>

#include <jack/midiport.h>

#include <cstring>

namespace kalvo_midi {

namespace {
// Set and cleared by Process, and separate for each thread, so another thread reads false even
// while a cycle runs. Send relies on it to choose between the JACK buffer and the queue.
thread_local bool tInProcess = false;
}  // namespace

bool RealTime::InProcess() { return tInProcess; }

// Scales the frame by the cycle's measured span and rounds to the nearest microsecond: frame 128
// of 256 in a 5333 µs cycle is (128 * 5333 + 128) / 256 = 2667 µs after fCycleTime. The division
// needs a cycle of at least one frame.
bigtime_t RealTime::TimeOfFrame(uint32 frame) const {
  return fCycleTime + (int64(frame) * fCycleSpan + fCycleFrames / 2) / fCycleFrames;
}

// The frame of a time in this cycle: 0 for a time before it (or none), the last frame for
// one after it.
uint32 RealTime::FrameOfTime(bigtime_t time) const {
  const int64 since = time - fCycleTime;
  if (time <= 0 || fCycleSpan <= 0 || since <= 0) return 0;
  // Rounding may reach the frame count, hence the clamp below: 5330 µs into a 5333 µs cycle of 256
  // frames gives 256, which becomes 255.
  const int64 frame = (since * fCycleFrames + fCycleSpan / 2) / fCycleSpan;
  return frame >= int64(fCycleFrames) ? fCycleFrames - 1 : uint32(frame);
}

// Not a pure test: success also charges the event to slot.carried, so ask once per reservation.
// With fCarryBytes at 0 the second limit is off.
bool RealTime::Fits(ProducerSlot& slot, size_t length) {
  const size_t largest = jack_midi_max_event_size(slot.buffer);
  if (length + fRoomKept > largest) return false;
  if (fCarryBytes == 0) return true;
  // The length is rounded up to a multiple of 8 before the 16 are added: 3 bytes cost 24, 9 bytes
  // cost 32.
  const size_t cost = 16 + ((length + 7) & ~size_t(7));
  if (slot.carried + cost > fCarryBytes) return false;
  slot.carried += cost;
  return true;
}

uchar* RealTime::Reserve(ProducerSlot& slot, uint32 frame, size_t length) {
  // JACK takes events in frame order only, so one asked for earlier than the last is moved up to
  // it: after an event at frame 100, a request for frame 40 is written at 100.
  if (frame < slot.lastFrame) frame = slot.lastFrame;
  // Asked first: JACK2 reports a reservation that does not fit through its error log,
  // which takes a lock (a try-lock, but a lock) on the process thread.
  jack_midi_data_t* dst =
      Fits(slot, length) ? jack_midi_event_reserve(slot.buffer, frame, length) : nullptr;
  if (dst == nullptr) {
    slot.dropped.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  slot.lastFrame = frame;
  return dst;
}

// Events queued by other threads leave first, at frame 0, in order. One that can never fit
// an empty buffer is dropped so it cannot block the queue forever.
void RealTime::WriteQueued(ProducerSlot& slot) {
  // A record is a uint32 length followed by that many bytes. Peek leaves it in the ring and Skip
  // removes it, so an event that must wait stays whole at the front.
  ByteRing& queue = *slot.queue;
  bool wroteAny = false;
  for (;;) {
    const size_t readable = queue.ReadSpace();
    uint32 length = 0;
    if (readable < sizeof length) break;
    queue.Peek(0, &length, sizeof length);
    if (readable < sizeof length + length) break;
    jack_midi_data_t* dst =
        Fits(slot, length) ? jack_midi_event_reserve(slot.buffer, 0, length) : nullptr;
    // If nothing was written yet the buffer is still empty, so a refusal then means the event is
    // too large for any cycle and it is dropped below.
    if (dst == nullptr && wroteAny) break;  // full: the rest waits for the next cycle
    if (dst != nullptr) {
      queue.Peek(sizeof length, dst, length);
      wroteAny = true;
    } else {
      slot.dropped.fetch_add(1);
    }
    queue.Skip(sizeof length + length);
    // Stored before sent goes up, so a thread that sees the new count also finds this cycle or a
    // later one. Dropped records count as sent too, which lets sent catch up with queued.
    slot.sentCycle.store(fCyclesBegun.load());
    slot.sent.fetch_add(1);
  }
}

// The thru producer named by `thru` if it still is that producer and has a buffer in this
// cycle.
ProducerSlot* RealTime::ThruOf(uint64 thru) {
  if (thru == 0) return nullptr;
  // The low half is the slot index plus one, the high half the generation: 0x0000000500000003
  // means slot 2, generation 5. The generation test below rejects a slot that has since been given
  // to another producer.
  ProducerSlot& producer = fProducers[size_t(uint32(thru)) - 1];
  if (producer.buffer == nullptr ||
      producer.generation.load(std::memory_order_relaxed) != uint32(thru >> 32))
    return nullptr;
  return &producer;
}

void RealTime::Consume(ConsumerSlot& slot, BMidiLocalConsumer* consumer, jack_nframes_t frames) {
  jack_port_t* port = slot.port.load(std::memory_order_acquire);
  void* buffer = port != nullptr ? jack_port_get_buffer(port, frames) : nullptr;
  if (buffer == nullptr) return;
  // Read once per buffer, so a change made during the cycle cannot split its events between two
  // settings.
  const uint64 thruSet = slot.thru.load(std::memory_order_acquire);
  ProducerSlot* thru = ThruOf(thruSet);
  const uint32_t count = jack_midi_get_event_count(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) != 0) continue;
    // An event passed thru skips the Data hook. Anything that is not a single message goes to Data
    // even with a thru set.
    if (thruSet != 0 && BMidiLocalConsumer::IsSingleMessage(event.buffer, event.size) &&
        consumer->PassesThru(event.buffer, event.size)) {
      if (thru == nullptr) continue;  // gone or without a port: dropped, as its sprays are
      if (uchar* dst = Reserve(*thru, event.time, event.size))
        std::memcpy(dst, event.buffer, event.size);
      continue;
    }
    // Remembered for Send: a hook that sprays with the time it was given lands on this exact
    // frame, without a rounding trip through FrameOfTime.
    fEventFrame = event.time;
    fEventTime = TimeOfFrame(event.time);
    consumer->Data(event.buffer, event.size, true, fEventTime);
  }
  // Sprays from Timeout or CycleDone must not match the last event's time and inherit its frame.
  fEventTime = -1;
}

int RealTime::Process(jack_nframes_t frames, void* arg) {
  auto* rt = static_cast<RealTime*>(arg);
  // Counted from the start, so that WaitForCycles sees every cycle that may read a slot.
  tInProcess = true;
  rt->fCyclesBegun.fetch_add(1);
  // Leaves before touching fClient or any slot, yet still counts the cycle as done so that begun
  // and done stay paired.
  if (rt->fServerGone.load()) {
    tInProcess = false;
    rt->fCyclesDone.fetch_add(1);
    return 0;
  }

  jack_nframes_t startFrame = 0;
  jack_time_t start = 0, next = 0;
  float periodUsecs = 0;
  // When JACK has no cycle times to give, the start and end are worked out from frame counts
  // instead.
  if (jack_get_cycle_times(rt->fClient, &startFrame, &start, &next, &periodUsecs) != 0) {
    startFrame = jack_last_frame_time(rt->fClient);
    start = jack_frames_to_time(rt->fClient, startFrame);
    next = jack_frames_to_time(rt->fClient, startFrame + frames);
  }
  rt->fCycleNow = system_time();
  // Moves the start from JACK's clock to system_time's by reading both now: start 1000000, JACK
  // now 1000200 and system now 5000200 give 5000000.
  rt->fCycleTime = bigtime_t(start) + rt->fCycleNow - bigtime_t(jack_get_time());
  // The times are unsigned, so a next at or before start would wrap. A span of 0 makes FrameOfTime
  // answer 0.
  rt->fCycleSpan = next > start ? int64(next - start) : 0;
  rt->fCycleFrames = frames;

  // All producers get their buffers before any consumer runs, because a hook may spray through any
  // of them and ThruOf tests the buffer. Clearing comes first, then queued events, so these
  // precede what the hooks write.
  for (ProducerSlot& slot : rt->fProducers) {
    jack_port_t* port = slot.port.load(std::memory_order_acquire);
    slot.buffer = port != nullptr ? jack_port_get_buffer(port, frames) : nullptr;
    slot.lastFrame = 0;
    slot.carried = 0;
    if (slot.buffer == nullptr) continue;
    jack_midi_clear_buffer(slot.buffer);
    rt->WriteQueued(slot);
  }

  for (ConsumerSlot& slot : rt->fConsumers) {
    BMidiLocalConsumer* consumer = slot.live.load(std::memory_order_acquire);
    if (consumer == nullptr) continue;
    rt->Consume(slot, consumer, frames);
    bigtime_t when = slot.timeoutWhen.load();
    // The exchange makes the timeout fire once. If another thread sets a different deadline in
    // between, it fails and the new deadline stays for a later cycle.
    if (when >= 0 && rt->fCycleNow >= when && slot.timeoutWhen.compare_exchange_strong(when, -1))
      consumer->Timeout(slot.timeoutData.load());
    consumer->CycleDone();
  }

  // The buffers belong to this cycle only, so the pointers go before the cycle is counted as done.
  for (ProducerSlot& slot : rt->fProducers) slot.buffer = nullptr;
  tInProcess = false;
  rt->fCyclesDone.fetch_add(1);
  return 0;
}

void RealTime::Send(ProducerSlot* slot, const uchar* head, size_t headLength, const uchar* body,
                    size_t bodyLength, bool eox, bigtime_t time) {
  const size_t length = headLength + bodyLength + (eox ? 1 : 0);
  if (slot == nullptr) return;

  if (InProcess()) {
    if (slot->buffer == nullptr) return;
    // Equal times mean the spray answers the event now in Data, whose frame is already known.
    const uint32 frame = time == fEventTime ? fEventFrame : FrameOfTime(time);
    uchar* dst = Reserve(*slot, frame, length);
    if (dst == nullptr) return;
    if (headLength) std::memcpy(dst, head, headLength);
    if (bodyLength) std::memcpy(dst + headLength, body, bodyLength);
    if (eox) dst[length - 1] = B_SYS_EX_END;
    return;
  }

  // From here on the time is not used: the record carries no time and WriteQueued puts it at frame
  // 0 of a coming cycle.
  if (!Running() || slot->port.load() == nullptr) return;
  ByteRing& queue = *slot->queue;
  const uint32 recordLength = uint32(length);
  std::lock_guard<std::mutex> guard(fQueueWriters);
  // The record goes in whole or not at all. A system exclusive with 5 body bytes has length 7 and
  // needs 11 bytes of room with its length field.
  if (queue.WriteSpace() < sizeof recordLength + length) {
    slot->dropped.fetch_add(1);
    return;
  }
  const uchar eoxByte = B_SYS_EX_END;
  size_t at = 0;
  queue.Put(at, &recordLength, sizeof recordLength);
  at += sizeof recordLength;
  queue.Put(at, head, headLength);
  at += headLength;
  queue.Put(at, body, bodyLength);
  at += bodyLength;
  if (eox) queue.Put(at++, &eoxByte, 1);
  queue.Commit(at);  // the whole record at once: the reader never sees half of it
  slot->queued.fetch_add(1);
}

}  // namespace kalvo_midi

// --- the typed sprays only shape the bytes; RealTime::Send does the rest ----------------

using kalvo_midi::Engine;

void BMidiLocalProducer::Send(const uchar* head, size_t headLength, const uchar* body,
                              size_t bodyLength, bool eox, bigtime_t time) const {
  Engine::Get().realTime.Send(fSlot, head, headLength, body, bodyLength, eox, time);
}

// Bytes go out as given, unmasked and unchecked; the bool is ignored.
void BMidiLocalProducer::SprayData(void* data, size_t length, bool, bigtime_t time) const {
  if (data == nullptr && length != 0) return;
  Send(static_cast<const uchar*>(data), length, nullptr, 0, false, time);
}

namespace {
// Channels count from 0 and wrap rather than fail: kind 0x90 with channel 17 gives 0x91.
uchar Channel(uchar kind, uchar channel) { return uchar(kind | (channel & 0x0F)); }
}  // namespace

// Data bytes are cut to 7 bits, here and in the sprays below, since a set top bit would read as a
// status byte: 200 becomes 72.
void BMidiLocalProducer::SprayNoteOff(uchar channel, uchar note, uchar velocity,
                                      bigtime_t time) const {
  const uchar bytes[] = {Channel(B_NOTE_OFF, channel), uchar(note & 0x7F), uchar(velocity & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

// A velocity of 128 is cut to 0, which MIDI receivers take as a note off.
void BMidiLocalProducer::SprayNoteOn(uchar channel, uchar note, uchar velocity,
                                     bigtime_t time) const {
  const uchar bytes[] = {Channel(B_NOTE_ON, channel), uchar(note & 0x7F), uchar(velocity & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

void BMidiLocalProducer::SprayKeyPressure(uchar channel, uchar note, uchar pressure,
                                          bigtime_t time) const {
  const uchar bytes[] = {Channel(B_KEY_PRESSURE, channel), uchar(note & 0x7F),
                         uchar(pressure & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

void BMidiLocalProducer::SprayControlChange(uchar channel, uchar controlNumber,
                                            uchar controlValue, bigtime_t time) const {
  const uchar bytes[] = {Channel(B_CONTROL_CHANGE, channel), uchar(controlNumber & 0x7F),
                         uchar(controlValue & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

void BMidiLocalProducer::SprayProgramChange(uchar channel, uchar programNumber,
                                            bigtime_t time) const {
  const uchar bytes[] = {Channel(B_PROGRAM_CHANGE, channel), uchar(programNumber & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

void BMidiLocalProducer::SprayChannelPressure(uchar channel, uchar pressure,
                                              bigtime_t time) const {
  const uchar bytes[] = {Channel(B_CHANNEL_PRESSURE, channel), uchar(pressure & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

// The low seven bits go first, as MIDI orders them; the centre, 8192, is lsb 0 and msb 64.
void BMidiLocalProducer::SprayPitchBend(uchar channel, uchar lsb, uchar msb,
                                        bigtime_t time) const {
  const uchar bytes[] = {Channel(B_PITCH_BEND, channel), uchar(lsb & 0x7F), uchar(msb & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

// The caller passes the body without its start and end bytes, which are added here. Send copies
// everything before it returns, so the local start byte and the caller's data need not outlive the
// call.
void BMidiLocalProducer::SpraySystemExclusive(void* data, size_t length, bigtime_t time) const {
  if (data == nullptr && length != 0) return;
  const uchar start = B_SYS_EX_START;
  Send(&start, 1, static_cast<const uchar*>(data), length, true, time);
}

void BMidiLocalProducer::SpraySystemCommon(uchar status, uchar data1, uchar data2,
                                           bigtime_t time) const {
  // The status decides how many of the three bytes leave: a song select sends two and ignores
  // data2. Any status not listed, B_SYS_EX_START included, sends nothing.
  size_t length = 0;
  switch (status) {
    case B_MIDI_TIME_CODE:
    case B_SONG_SELECT: length = 2; break;
    case B_SONG_POSITION: length = 3; break;
    case B_TUNE_REQUEST:
    case B_SYS_EX_END: length = 1; break;
    default: return;
  }
  const uchar bytes[] = {status, uchar(data1 & 0x7F), uchar(data2 & 0x7F)};
  Send(bytes, length, nullptr, 0, false, time);
}

void BMidiLocalProducer::SpraySystemRealTime(uchar status, bigtime_t time) const {
  // Lower values are channel, data or system common bytes, which would not stand as a one-byte
  // real-time message.
  if (status < B_TIMING_CLOCK) return;
  Send(&status, 1, nullptr, 0, false, time);
}

void BMidiLocalProducer::SprayTempoChange(int32, bigtime_t) const {}

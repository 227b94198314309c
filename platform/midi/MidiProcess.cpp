// REAL TIME: everything in this file runs in (or is reachable from) the JACK process
// callback. No allocation, no lock, no blocking call, no I/O, no logging.
// The only exception is the non-real-time branch of BMidiLocalProducer::Send, taken on
// other threads, which serialises writers with a lock the process thread never takes.
#include <ByteRing.h>
#include <MidiEngine.h>

#include <cstring>
#include <ctime>

namespace kalvo_midi {

namespace {
thread_local bool tInProcess = false;

// system_time()'s clock, read directly: a vDSO call that neither locks nor allocates.
bigtime_t monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

bool Engine::InProcess() { return tInProcess; }

// Events queued by other threads leave first, at frame 0, in order. One that can never fit
// an empty buffer is dropped so it cannot block the queue forever.
void Engine::WriteQueued(BMidiLocalProducer* producer, jack_midi_data_t* buffer) {
  auto* queue = static_cast<ByteRing*>(producer->fQueue);
  bool wroteAny = false;
  for (;;) {
    const size_t readable = queue->ReadSpace();
    uint32 length = 0;
    if (readable < sizeof length) break;
    queue->Peek(0, &length, sizeof length);
    if (readable < sizeof length + length) break;
    jack_midi_data_t* dst = length <= jack_midi_max_event_size(buffer)
                                ? jack_midi_event_reserve(buffer, 0, length)
                                : nullptr;
    if (dst == nullptr && wroteAny) break;  // full: the rest waits for the next cycle
    if (dst != nullptr) {
      queue->Peek(sizeof length, dst, length);
      wroteAny = true;
    } else {
      producer->fDropped.fetch_add(1);
    }
    queue->Skip(sizeof length + length);
    producer->fSentCycle.store(fCyclesBegun.load());
    producer->fSent.fetch_add(1);
  }
}

int Engine::Process(jack_nframes_t frames, void* arg) {
  auto* engine = static_cast<Engine*>(arg);
  if (engine->fDead.load()) return 0;
  tInProcess = true;
  engine->fCyclesBegun.fetch_add(1);
  engine->fCycleStart = jack_last_frame_time(engine->fClient);
  engine->fClockOffset = monotonic_now() - bigtime_t(jack_get_time());
  engine->fCycleFrames = frames;

  for (auto& slot : engine->fProducers) {
    BMidiLocalProducer* producer = slot.load();
    if (producer == nullptr) continue;
    auto* buffer = static_cast<jack_midi_data_t*>(
        jack_port_get_buffer(static_cast<jack_port_t*>(producer->fPort.load()), frames));
    producer->fCycleBuffer = buffer;
    producer->fLastFrame = 0;
    if (buffer == nullptr) continue;
    jack_midi_clear_buffer(buffer);
    engine->WriteQueued(producer, buffer);
  }

  for (auto& slot : engine->fConsumers) {
    BMidiLocalConsumer* consumer = slot.load();
    if (consumer == nullptr) continue;
    void* buffer = jack_port_get_buffer(static_cast<jack_port_t*>(consumer->fPort.load()), frames);
    if (buffer != nullptr) {
      const uint32_t count = jack_midi_get_event_count(buffer);
      for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        const bigtime_t time =
            bigtime_t(jack_frames_to_time(engine->fClient, engine->fCycleStart + event.time)) +
            engine->fClockOffset;
        consumer->Data(event.buffer, event.size, true, time);
      }
    }
    bigtime_t when = consumer->fTimeoutWhen.load();
    if (when >= 0 && bigtime_t(jack_get_time()) + engine->fClockOffset >= when &&
        consumer->fTimeoutWhen.compare_exchange_strong(when, -1)) {
      consumer->Timeout(consumer->fTimeoutData.load());
    }
  }

  for (auto& slot : engine->fProducers) {
    if (BMidiLocalProducer* producer = slot.load()) producer->fCycleBuffer = nullptr;
  }
  tInProcess = false;
  engine->fCyclesDone.fetch_add(1);
  return 0;
}

}  // namespace kalvo_midi

using kalvo_midi::Engine;

void BMidiLocalProducer::Send(const uchar* head, size_t headLength, const uchar* body,
                              size_t bodyLength, bool eox, bigtime_t time) const {
  Engine& engine = Engine::Get();
  const size_t length = headLength + bodyLength + (eox ? 1 : 0);
  if (!engine.Available() || fPort.load() == nullptr) return;

  if (Engine::InProcess()) {
    auto* buffer = static_cast<jack_midi_data_t*>(fCycleBuffer);
    if (buffer == nullptr) return;
    const jack_nframes_t frames = engine.CycleFrames();
    uint32 frame = fLastFrame;
    if (time > 0) {
      const int64 offset =
          int32(jack_time_to_frames(engine.Client(), jack_time_t(time - engine.ClockOffset())) -
                engine.CycleStart());
      if (offset >= int64(frames))
        frame = frames - 1;
      else if (offset > int64(frame))
        frame = uint32(offset);
    }
    jack_midi_data_t* dst = jack_midi_event_reserve(buffer, frame, length);
    if (dst == nullptr) {
      fDropped.fetch_add(1);
      return;
    }
    if (headLength) std::memcpy(dst, head, headLength);
    if (bodyLength) std::memcpy(dst + headLength, body, bodyLength);
    if (eox) dst[length - 1] = B_SYS_EX_END;
    fLastFrame = frame;
    return;
  }

  auto* queue = static_cast<kalvo_midi::ByteRing*>(fQueue);
  const uint32 recordLength = uint32(length);
  std::lock_guard<std::mutex> guard(engine.QueueWriterLock());
  if (queue->WriteSpace() < sizeof recordLength + length) {
    fDropped.fetch_add(1);
    return;
  }
  const uchar eoxByte = B_SYS_EX_END;
  size_t at = 0;
  queue->Put(at, &recordLength, sizeof recordLength);
  at += sizeof recordLength;
  queue->Put(at, head, headLength);
  at += headLength;
  queue->Put(at, body, bodyLength);
  at += bodyLength;
  if (eox) queue->Put(at++, &eoxByte, 1);
  queue->Commit(at);  // the whole record at once: the reader never sees half of it
  fQueued.fetch_add(1);
}

// The typed sprays only shape the bytes; Send does the rest.
void BMidiLocalProducer::SprayData(void* data, size_t length, bool, bigtime_t time) const {
  if (data == nullptr && length != 0) return;
  Send(static_cast<const uchar*>(data), length, nullptr, 0, false, time);
}

namespace {
uchar Channel(uchar kind, uchar channel) { return uchar(kind | (channel & 0x0F)); }
}  // namespace

void BMidiLocalProducer::SprayNoteOff(uchar channel, uchar note, uchar velocity,
                                      bigtime_t time) const {
  const uchar bytes[] = {Channel(B_NOTE_OFF, channel), uchar(note & 0x7F), uchar(velocity & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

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

void BMidiLocalProducer::SprayPitchBend(uchar channel, uchar lsb, uchar msb,
                                        bigtime_t time) const {
  const uchar bytes[] = {Channel(B_PITCH_BEND, channel), uchar(lsb & 0x7F), uchar(msb & 0x7F)};
  Send(bytes, sizeof bytes, nullptr, 0, false, time);
}

void BMidiLocalProducer::SpraySystemExclusive(void* data, size_t length, bigtime_t time) const {
  if (data == nullptr && length != 0) return;
  const uchar start = B_SYS_EX_START;
  Send(&start, 1, static_cast<const uchar*>(data), length, true, time);
}

void BMidiLocalProducer::SpraySystemCommon(uchar status, uchar data1, uchar data2,
                                           bigtime_t time) const {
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
  if (status < B_TIMING_CLOCK) return;
  Send(&status, 1, nullptr, 0, false, time);
}

void BMidiLocalProducer::SprayTempoChange(int32, bigtime_t) const {}

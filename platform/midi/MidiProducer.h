// Producers: JACK MIDI output ports. BMidiLocalProducer is our own output port.
//
// REAL TIME: every Spray… is real-time safe. Called INSIDE the JACK process callback (from
// a consumer hook) it writes straight into this cycle's output buffer at the frame of
// `time`, never before the previous event written to this producer in this cycle, clamped
// to the cycle. Called from any other thread it goes through a preallocated lock-free
// queue (64 KiB) and leaves at frame 0 of the next cycle, in order; `time` is then not
// used. Events are dropped, never blocked on, when there is no port, no server, or no
// room. Output buffers are cleared at the start of each cycle before any consumer hook
// runs. `atomic` of SprayData is accepted and ignored: a JACK event is always whole.
// JACK MIDI has no tempo message, so SprayTempoChange sends nothing.
//
// The private producer (constructed with isPrivate = true) is the muting endpoint: the
// roster never lists it, its connections and disconnections produce no notices, it needs
// no Register (its JACK port is made by the first Connect, and removed on Release), and
// WaitUntilSent lets the caller know its events have been delivered before it
// disconnects.
#pragma once

#include <MidiConsumer.h>

class BMidiProducer : public BMidiEndpoint {
 public:
  // Between any producer and any consumer of the graph (jack_connect by port names).
  // Connect of an existing connection is B_OK.
  status_t Connect(BMidiConsumer* consumer);
  status_t Disconnect(BMidiConsumer* consumer);
  bool IsConnected(BMidiConsumer* consumer) const;

 protected:
  friend class kalvo_midi::Records;
  BMidiProducer(kalvo_midi::EndpointRecord* record, bool local);
  ~BMidiProducer() override;
};

class BMidiLocalProducer : public BMidiProducer {
 public:
  explicit BMidiLocalProducer(const char* name = nullptr, bool isPrivate = false);

  void SprayData(void* data, size_t length, bool atomic = false, bigtime_t time = 0) const;
  void SprayNoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time = 0) const;
  void SprayNoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time = 0) const;
  void SprayKeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time = 0) const;
  void SprayControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                          bigtime_t time = 0) const;
  void SprayProgramChange(uchar channel, uchar programNumber, bigtime_t time = 0) const;
  void SprayChannelPressure(uchar channel, uchar pressure, bigtime_t time = 0) const;
  void SprayPitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time = 0) const;
  // `data` is the bytes between F0 and F7; F0 and F7 are added.
  void SpraySystemExclusive(void* data, size_t length, bigtime_t time = 0) const;
  // status F1, F2, F3, F6 or F7 with as many data bytes as it takes; others are dropped.
  void SpraySystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time = 0) const;
  void SpraySystemRealTime(uchar status, bigtime_t time = 0) const;
  void SprayTempoChange(int32 beatsPerMinute, bigtime_t time = 0) const;

  // Not from the process callback. Returns B_OK once everything sprayed from other threads
  // before the call has been written into a cycle and that cycle has been delivered;
  // B_TIMED_OUT after `timeout` µs; B_MIDI_SERVICE_UNAVAILABLE / B_MIDI_NOT_REGISTERED when
  // nothing can leave.
  status_t WaitUntilSent(bigtime_t timeout = B_INFINITE_TIMEOUT) const;

  bool IsPrivate() const { return fPrivate; }
  // Events dropped so far because a cycle's buffer or the queue had no room for them (or
  // one could never fit a buffer). Not counted: sprays while there is no port or server.
  uint64 CountDropped() const;

 protected:
  ~BMidiLocalProducer() override;

 private:
  friend class kalvo_midi::RealTime;
  // One event made of `head` then `body` (then F7 when `eox`), into this cycle's buffer or
  // the queue.
  void Send(const uchar* head, size_t headLength, const uchar* body, size_t bodyLength,
            bool eox, bigtime_t time) const;

  const bool fPrivate;
  kalvo_midi::ProducerSlot* const fSlot;  // the process callback's side; null: none was free
};

// Consumers: JACK MIDI input ports. BMidiLocalConsumer is our own input port; JACK's
// process callback hands it each incoming event.
//
// REAL TIME: Data() and every hook run INSIDE the JACK process callback. Overrides must
// not allocate, lock, block, do I/O or log. The base Data() decoder never does.
//
// Contract of the hooks:
// - One consumer's hooks never run at the same time (one process thread).
// - `time` is the µs time of the event's frame (system_time() is the same clock).
// - Data() gets each JACK event whole. The base Data() walks it and calls one typed hook
//   per message: channel messages (running status inside one event is honoured),
//   SystemExclusive with the bytes BETWEEN F0 and F7, SystemCommon for F1 F2 F3 F6 and a
//   lone F7, SystemRealTime for F8–FF. Anything it cannot decode (truncated messages,
//   stray data bytes, a SysEx without F7 or broken by a status byte, undefined F4/F5,
//   empty events) goes to UndecodedData() unchanged, one call per run of such bytes.
// - JACK MIDI carries no tempo; the decoder never calls TempoChange (it exists so that
//   filters can forward it).
// - AllNotesOff(justChannel) calls ControlChange(channel, 123, 0) for every channel and,
//   when justChannel is false, also NoteOff(channel, note, 0) for every note; the decoder
//   never calls it itself.
//
// Forwarding without the hooks (SetThru). A consumer that sends on unchanged whatever it
// does not act on can name a thru producer. The process callback then copies every event
// that is one complete message (IsSingleMessage) and that PassesThru lets pass straight to
// that producer's output, byte for byte at its own frame, in order with what the hooks
// spray there, and calls neither Data nor any hook for it. While the thru producer has no
// port, or after it went away, such events are dropped, as sprays to it would be.
#pragma once

#include <MidiEndpoint.h>

class BMidiLocalProducer;

class BMidiConsumer : public BMidiEndpoint {
 protected:
  friend class kalvo_midi::Records;
  BMidiConsumer(kalvo_midi::EndpointRecord* record, bool local);
  ~BMidiConsumer() override;
};

class BMidiLocalConsumer : public BMidiConsumer {
 public:
  explicit BMidiLocalConsumer(const char* name = nullptr);

  virtual void Data(uchar* data, size_t length, bool atomic, bigtime_t time);
  virtual void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time);
  virtual void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time);
  virtual void KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time);
  virtual void ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                             bigtime_t time);
  virtual void ProgramChange(uchar channel, uchar programNumber, bigtime_t time);
  virtual void ChannelPressure(uchar channel, uchar pressure, bigtime_t time);
  virtual void PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time);
  virtual void SystemExclusive(void* data, size_t length, bigtime_t time);
  virtual void SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time);
  virtual void SystemRealTime(uchar status, bigtime_t time);
  virtual void TempoChange(int32 beatsPerMinute, bigtime_t time);
  virtual void AllNotesOff(bool justChannel, bigtime_t time);
  // Called once, in the process callback, in the first cycle at or after `when`
  // (SetTimeout). Does nothing by default.
  virtual void Timeout(void* data);
  // Called in the process callback once every cycle, after the cycle's events (and the
  // Timeout, if due) were handed to this consumer. Does nothing by default; a consumer
  // that hands work to another thread can wake that thread here once a cycle instead of
  // once an event.
  virtual void CycleDone();
  // Bytes the decoder could not decode, exactly as received. Does nothing by default; a
  // filter passes them on with SprayData.
  virtual void UndecodedData(const uchar* data, size_t length, bool atomic, bigtime_t time);

  // Arms the one Timeout (a later call replaces an earlier one). Any thread.
  void SetTimeout(bigtime_t when, void* data);

  // Any thread; null turns forwarding without the hooks off (the default).
  void SetThru(BMidiLocalProducer* producer);
  // Asked in the process callback, while a thru producer is set, for each event that is one
  // complete message: true copies it to the thru producer, false sends it through Data and
  // the hooks. A consumer that only watches some messages go by (counts them, say) may do
  // so here and let them pass; it is called in order with the hooks. The default lets
  // nothing pass.
  virtual bool PassesThru(const uchar* message, size_t length);
  // True when the bytes are exactly one complete message: Data makes exactly one typed
  // hook call of all of them, and the matching Spray… of the hook's arguments sends the
  // same bytes again.
  static bool IsSingleMessage(const uchar* data, size_t length);

 protected:
  ~BMidiLocalConsumer() override;

 private:
  friend class kalvo_midi::RealTime;
  kalvo_midi::ConsumerSlot* const fSlot;  // the process callback's side; null: none was free
};

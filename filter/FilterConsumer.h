// TFilterConsumer: the system's MIDI input. Every event goes straight on to the output
// producer with its own time, except that
//   - a Program Change carries the channel's chosen program (unless it is INST_ORG),
//   - a System Reset (FF) is dropped,
//   - a GM System On first re-sends the chosen program of every channel not at INST_ORG.
// It also keeps the sounding notes of each channel and reports to the target with the
// messages of FilterProtocol.h.
//
// Forwarding. The output producer is also the consumer's thru producer (MidiConsumer.h):
// every event that is one complete message the filter does not change is copied straight
// to the output at its own frame by the process callback; note ons and offs are tracked
// for the lights as they pass. Only Program Changes, System Resets, GM System Ons,
// controller 123 and what is not one message go through Data and the hooks below.
//
// REAL TIME: Data, UndecodedData, PassesThru, CycleDone and every typed hook run INSIDE the
// JACK process callback. They never allocate, lock, block, do I/O or log: the note lists are fixed arrays, the
// instruments are atomics, and reports go into a preallocated lock-free queue that a
// delivery thread of the filter turns into messages (BMessenger::SendMessage); the
// delivery thread is woken at most once a cycle (CycleDone). The MIDI
// thread therefore never waits on the window, and a busy window loses only intermediate
// note states, never the last state of a channel nor a GM System On (ReportQueue.h).
//
// Threads. The constructor, Connect, SetInst, SendChosenInst, ClearAllNoteOnState and
// SetNoteOnFlash are
// for the owner's (window) thread. ClearAllNoteOnState is a request: the process thread
// empties the lists before it handles its next event, so the lists are never changed by
// two threads. Unregister the endpoint before Release so that no hook runs during
// destruction; Release stops the delivery thread.
#pragma once

#include "FilterProtocol.h"

#include <Instruments.h>
#include <MidiConsumer.h>
#include <MidiProducer.h>
#include <OS.h>
#include <ReportQueue.h>

#include <array>
#include <atomic>

class BHandler;

class TFilterConsumer : public BMidiLocalConsumer {
 public:
  // `target` (the main view) receives the reports; it may be null (reports are dropped).
  TFilterConsumer(BHandler* target, const char* name);

  bool Connect(BMidiLocalProducer* producer);
  bool SetInst(uint8 channel, int16 inst);
  // The chosen program of every channel not at INST_ORG goes out again, as a GM System On
  // makes it (for consumers that lost it, when the MIDI service came back).
  void SendChosenInst();
  void ClearAllNoteOnState();
  // The note-on flash preference; on by default, like the preference.
  void SetNoteOnFlash(bool on);

  // What the last report of a channel would carry; any thread.
  int16 CurrentInst(uint8 channel) const;
  int16 OriginalInst(uint8 channel) const;

 protected:
  ~TFilterConsumer() override;

  void Data(uchar* data, size_t length, bool atomic, bigtime_t time) override;
  void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
  void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
  void KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time) override;
  void ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                     bigtime_t time) override;
  void ProgramChange(uchar channel, uchar programNumber, bigtime_t time) override;
  void ChannelPressure(uchar channel, uchar pressure, bigtime_t time) override;
  void PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time) override;
  void SystemExclusive(void* data, size_t length, bigtime_t time) override;
  void SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time) override;
  void SystemRealTime(uchar status, bigtime_t time) override;
  void TempoChange(int32 beatsPerMinute, bigtime_t time) override;
  void AllNotesOff(bool justChannel, bigtime_t time) override;
  void UndecodedData(const uchar* data, size_t length, bool atomic, bigtime_t time) override;
  bool PassesThru(const uchar* message, size_t length) override;
  void CycleDone() override;

 private:
  // Notes now sounding on one channel, oldest first, each once.
  struct TNoteList {
    uint8 notes[128];
    uint8 count;
  };

  // A note began (sounding) or ended, for the lights; nothing while they are off.
  void TrackNote(uchar channel, uchar note, bool sounding);
  void AddNoteOnInfo(uchar channel, uchar note);
  void RemoveNoteOnInfo(uchar channel, uchar note);
  void ApplyClearRequest();
  // Real-time safe: only sprays.
  void SprayChosenInst(bigtime_t time);
  static int32 DeliveryEntry(void* filter);
  void DeliverReports();

  std::array<std::atomic<int16>, MIDI_CHANNEL_COUNT> fCurrentInst;
  std::array<std::atomic<int16>, MIDI_CHANNEL_COUNT> fOriginalInst;
  std::array<TNoteList, MIDI_CHANNEL_COUNT> fNoteOnLists{};
  std::atomic<BMidiLocalProducer*> fProducer{nullptr};
  BHandler* const fTarget;

  std::atomic<bool> fNoteOnFlash{true};
  std::atomic<uint32> fClearRequests{0};  // window thread counts requests up
  uint32 fClearsApplied = 0;              // process thread only

  TReportQueue fReports;
  std::atomic<bool> fStopDelivery{false};
  thread_id fDelivery = -1;
};

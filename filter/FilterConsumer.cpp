// REAL TIME: Data, UndecodedData, PassesThru, CycleDone and every hook below run INSIDE the
// JACK process callback. Nothing they reach may allocate, lock, block, do I/O or log.
#include "FilterConsumer.h"

#include <Handler.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <cstring>

namespace {

bool is_voice(int16 inst) { return inst >= INST_FIRST_VOICE && inst <= INST_LAST_VOICE; }

// `data`: the bytes between F0 and F7.
bool is_gm_system_on(const void* data, size_t length) {
  // The length test comes first so that memcmp cannot read past a short message. Bytes after the
  // fourth are ignored.
  return length >= MIDI_NRT_GMSYSTEMON_LENGTH &&
         std::memcmp(data, MIDI_NRT_GMSYSTEMON, MIDI_NRT_GMSYSTEMON_LENGTH) == 0;
}

// Turns reports into messages for the target, on the delivery thread.
class TMessageSink : public TReportSink {
 public:
  // Keeps references to the filter's arrays, not copies, so the sink must not outlive the filter.
  // It lives on the delivery thread's stack, which the destructor waits for.
  TMessageSink(BHandler* target, const std::array<std::atomic<int16>, 16>& current,
               const std::array<std::atomic<int16>, 16>& original)
      : fTarget(target), fCurrent(current), fOriginal(original) {}

  // The programs are read at delivery, not when the change was reported, so several changes before
  // a drain become one message with the newest values. The two loads are not one snapshot, but a
  // change that lands between them marks the channel again and a later message corrects the pair.
  void ProgramChanged(uint8 channel) override {
    if (fTarget == nullptr) return;
    BMessage message(MSG_PROGRAM_CHANGED);
    message.AddInt16("Channel", channel);
    message.AddInt16("CurInstrument", fCurrent[channel].load(std::memory_order_relaxed));
    message.AddInt16("OrgInstrument", fOriginal[channel].load(std::memory_order_relaxed));
    Send(&message);
  }
  void NoteStateChanged(uint8 channel, bool turnOn) override {
    if (fTarget == nullptr) return;
    BMessage message(MSG_NOTE_ON_STATE);
    message.AddInt16("Channel", channel);
    message.AddBool("TurnOn", turnOn);
    Send(&message);
  }
  void GMSystemOn(bigtime_t time) override {
    if (fTarget == nullptr) return;
    BMessage message(MSG_GM_SYSTEM_ON);
    message.AddInt64("Time", time);
    Send(&message);
  }

 private:
  void Send(BMessage* message) {
    // Made for each message: the target may join its looper after the filter was made.
    BMessenger(fTarget).SendMessage(message);
  }

  BHandler* const fTarget;
  const std::array<std::atomic<int16>, 16>& fCurrent;
  const std::array<std::atomic<int16>, 16>& fOriginal;
};

}  // namespace

TFilterConsumer::TFilterConsumer(BHandler* target, const char* name)
    : BMidiLocalConsumer(name), fTarget(target) {
  // Every channel starts in pass-through until SetInst chooses a voice. Relaxed stores are enough
  // because the delivery thread does not exist yet.
  for (auto& inst : fCurrentInst) inst.store(INST_ORG, std::memory_order_relaxed);
  for (auto& inst : fOriginalInst) inst.store(0, std::memory_order_relaxed);
  // A kernel thread at normal priority, so it never competes with the process thread,
  // whatever thread makes the filter. Without one there are no reports; forwarding does
  // not depend on them.
  fDelivery = spawn_thread(&TFilterConsumer::DeliveryEntry, "filter reports", B_NORMAL_PRIORITY,
                           this);
  // spawn_thread leaves the thread suspended, and a negative id is an error code. By now all
  // members are constructed, so the thread may use them at once.
  if (fDelivery >= 0) resume_thread(fDelivery);
}

TFilterConsumer::~TFilterConsumer() {
  // The order matters: the flag is set before the wake so that the woken thread finds it, and the
  // wait ends before the members that DeliverReports uses are destroyed.
  fStopDelivery.store(true, std::memory_order_release);
  fReports.Wake();
  if (fDelivery >= 0) wait_for_thread(fDelivery, nullptr);
}

int32 TFilterConsumer::DeliveryEntry(void* filter) {
  static_cast<TFilterConsumer*>(filter)->DeliverReports();
  return B_OK;
}

void TFilterConsumer::DeliverReports() {
  TMessageSink sink(fTarget, fCurrentInst, fOriginalInst);
  // A round at most as long as the ring; sleep only once a round found the queue empty.
  constexpr size_t kRound = TReportQueue::kCapacity;
  bool more = false;
  while (!fStopDelivery.load(std::memory_order_acquire)) {
    // A full round may have left reports behind, so the next one starts without sleeping. The stop
    // flag is looked at between rounds only; reports still queued at that point are not delivered.
    if (!more) fReports.WaitForWork();
    more = fReports.Drain(sink, kRound) >= kRound;
  }
}

bool TFilterConsumer::Connect(BMidiLocalProducer* producer) {
  // Atomic because the process thread loads it in each forwarding hook. With a null producer those
  // hooks forward nothing, while notes and programs are still tracked.
  fProducer.store(producer, std::memory_order_release);
  SetThru(producer);
  return true;
}

// Accepts INST_ORG or 0 to 127; the random codes are refused, so a caller has to draw the voice
// first. Going back to INST_ORG sends the last program that came in: if 12 arrived while 40 was
// chosen, 12 goes out now. The choice is stored before the spray, so a Program Change arriving in
// between already uses it.
bool TFilterConsumer::SetInst(uint8 channel, int16 inst) {
  if (channel >= MIDI_CHANNEL_COUNT || (inst != INST_ORG && !is_voice(inst))) return false;
  fCurrentInst[channel].store(inst, std::memory_order_relaxed);
  const int16 program =
      inst == INST_ORG ? fOriginalInst[channel].load(std::memory_order_relaxed) : inst;
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayProgramChange(channel, uchar(program), system_time());
  // This report may come from outside the process thread because it only sets an atomic bit.
  // NoteStateChanged and GMSystemOn use a plain sequence counter and a single-writer ring, so they
  // must stay on the process thread. The Flush wakes delivery without waiting for a CycleDone.
  fReports.ProgramChanged(channel);
  fReports.Flush();
  return true;
}

void TFilterConsumer::SprayChosenInst(bigtime_t time) {
  BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire);
  if (producer == nullptr) return;
  for (uint8 channel = 0; channel < MIDI_CHANNEL_COUNT; ++channel) {
    const int16 current = fCurrentInst[channel].load(std::memory_order_relaxed);
    if (current != INST_ORG) producer->SprayProgramChange(channel, uchar(current), time);
  }
}

void TFilterConsumer::SendChosenInst() { SprayChosenInst(system_time()); }

void TFilterConsumer::ClearAllNoteOnState() {
  // A counter instead of a flag, so a request made while another is being applied is not lost.
  fClearRequests.fetch_add(1, std::memory_order_release);
}

void TFilterConsumer::SetNoteOnFlash(bool on) { fNoteOnFlash.store(on, std::memory_order_relaxed); }

int16 TFilterConsumer::CurrentInst(uint8 channel) const {
  return channel < MIDI_CHANNEL_COUNT ? fCurrentInst[channel].load(std::memory_order_relaxed)
                                      : int16(INST_ORG);
}

int16 TFilterConsumer::OriginalInst(uint8 channel) const {
  return channel < MIDI_CHANNEL_COUNT ? fOriginalInst[channel].load(std::memory_order_relaxed)
                                      : 0;
}

void TFilterConsumer::ApplyClearRequest() {
  // Stores the value loaded here, not a fresh one, so a later request still differs and is applied
  // next time. With 3 requests and 1 applied, the lists are emptied once and the count becomes 3.
  // No note report is queued for the emptied channels.
  const uint32 requests = fClearRequests.load(std::memory_order_acquire);
  if (requests == fClearsApplied) return;
  for (TNoteList& list : fNoteOnLists) list.count = 0;
  fClearsApplied = requests;
}

// True lets the bytes be copied unchanged, false sends the message through Data and the hooks.
// Notes that pass here skip the NoteOn and NoteOff hooks, so they are tracked on the spot. The
// message must be complete, since the data bytes are read without a length check.
bool TFilterConsumer::PassesThru(const uchar* message, size_t length) {
  const uchar status = message[0];
  switch (status & 0xF0) {
    case B_NOTE_OFF:
      TrackNote(status & 0x0F, message[1], false);
      return true;
    case B_NOTE_ON:
      TrackNote(status & 0x0F, message[1], message[2] != 0);
      // A note on with velocity 0 is a note off in MIDI.
      return true;
    case B_PROGRAM_CHANGE:
      return false;
    case B_CONTROL_CHANGE:
      // Held back so that ControlChange can empty the channel's note list as well as forward it.
      return message[1] != B_ALL_NOTES_OFF;
    case 0xF0:
      // Takes off F0 and F7: the six bytes F0 7E 7F 09 01 F7 leave the four to compare.
      return status != B_SYSTEM_RESET &&
             !(status == B_SYS_EX_START && is_gm_system_on(message + 1, length - 2));
    default:
      return true;
  }
}

void TFilterConsumer::TrackNote(uchar channel, uchar note, bool sounding) {
  if (!fNoteOnFlash.load(std::memory_order_relaxed)) return;
  // Needed besides the call in Data, because notes tracked from PassesThru do not go through Data.
  ApplyClearRequest();
  if (sounding)
    AddNoteOnInfo(channel, note);
  else
    RemoveNoteOnInfo(channel, note);
}

void TFilterConsumer::CycleDone() { fReports.Flush(); }

void TFilterConsumer::Data(uchar* data, size_t length, bool atomic, bigtime_t time) {
  ApplyClearRequest();
  // A leading reset drops the whole event, including any bytes after it.
  if (length > 0 && data[0] == B_SYSTEM_RESET) return;
  BMidiLocalConsumer::Data(data, length, atomic, time);
}

void TFilterConsumer::UndecodedData(const uchar* data, size_t length, bool atomic,
                                    bigtime_t time) {
  // SprayData only reads the bytes.
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayData(const_cast<uchar*>(data), length, atomic, time);
}

void TFilterConsumer::NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayNoteOff(channel, note, velocity, time);
  TrackNote(channel, note, false);
}

void TFilterConsumer::NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayNoteOn(channel, note, velocity, time);
  TrackNote(channel, note, velocity != 0);
}

void TFilterConsumer::KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayKeyPressure(channel, note, pressure, time);
}

void TFilterConsumer::ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                                    bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayControlChange(channel, controlNumber, controlValue, time);
  // Reports the end even if the list was already empty or the note flash is off, unlike
  // RemoveNoteOnInfo, which reports only when the last note goes.
  if (controlNumber == B_ALL_NOTES_OFF && channel < MIDI_CHANNEL_COUNT) {
    fNoteOnLists[channel].count = 0;
    fReports.NoteStateChanged(channel, false);
  }
}

void TFilterConsumer::ProgramChange(uchar channel, uchar programNumber, bigtime_t time) {
  if (channel >= MIDI_CHANNEL_COUNT) return;
  // The incoming program is remembered even when it is overridden, so that SetInst can restore it.
  // With 40 chosen and 5 arriving, 40 is sent and 5 is stored.
  fOriginalInst[channel].store(programNumber, std::memory_order_relaxed);
  const int16 current = fCurrentInst[channel].load(std::memory_order_relaxed);
  const uchar program = current == INST_ORG ? programNumber : uchar(current);
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayProgramChange(channel, program, time);
  fReports.ProgramChanged(channel);
}

void TFilterConsumer::ChannelPressure(uchar channel, uchar pressure, bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayChannelPressure(channel, pressure, time);
}

void TFilterConsumer::PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayPitchBend(channel, lsb, msb, time);
}

void TFilterConsumer::SystemExclusive(void* data, size_t length, bigtime_t time) {
  BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire);
  if (is_gm_system_on(data, length)) {
    fReports.GMSystemOn(time);
    // Never later than the System On itself, so that it keeps its own frame.
    bigtime_t now = system_time();
    // A System On stamped 5000 but handled at 5200 sends the programs at 5000; handled at 4800, it
    // sends them at 4800.
    if (now > time) now = time;
    SprayChosenInst(now);
  }
  if (producer != nullptr) producer->SpraySystemExclusive(data, length, time);
}

void TFilterConsumer::SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SpraySystemCommon(status, data1, data2, time);
}

void TFilterConsumer::SystemRealTime(uchar status, bigtime_t time) {
  // A System Reset inside a longer event is dropped too, not only one that starts it.
  if (status == B_SYSTEM_RESET) return;
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SpraySystemRealTime(status, time);
}

void TFilterConsumer::TempoChange(int32 beatsPerMinute, bigtime_t time) {
  if (BMidiLocalProducer* producer = fProducer.load(std::memory_order_acquire))
    producer->SprayTempoChange(beatsPerMinute, time);
}

void TFilterConsumer::AllNotesOff(bool justChannel, bigtime_t time) {
  BMidiLocalConsumer::AllNotesOff(justChannel, time);
}

void TFilterConsumer::AddNoteOnInfo(uchar channel, uchar note) {
  if (channel >= MIDI_CHANNEL_COUNT) return;
  TNoteList& list = fNoteOnLists[channel];
  // A repeated note on adds no second entry, so one note off is enough to end the note.
  for (uint8 i = 0; i < list.count; ++i)
    if (list.notes[i] == note) return;
  // Note numbers are 0–127, each at most once, so the list never holds more than 128.
  if (list.count >= sizeof(list.notes)) return;
  list.notes[list.count++] = note;
  // Only the step from silent to sounding is reported: notes 60 and 64 together give one report
  // here, and one more when the second of them ends.
  if (list.count == 1) fReports.NoteStateChanged(channel, true);
}

void TFilterConsumer::RemoveNoteOnInfo(uchar channel, uchar note) {
  if (channel >= MIDI_CHANNEL_COUNT) return;
  TNoteList& list = fNoteOnLists[channel];
  for (uint8 i = 0; i < list.count; ++i) {
    if (list.notes[i] != note) continue;
    // The ranges overlap, hence memmove; the order stays oldest first. Removing 64 from 60, 64, 67
    // has i = 1 and moves 3 - 1 - 1 = 1 byte, leaving 60, 67. For the last note the size is 0. A
    // note that is not listed, such as one begun before a clear, changes and reports nothing.
    std::memmove(&list.notes[i], &list.notes[i + 1], size_t(list.count - i - 1));
    --list.count;
    if (list.count == 0) fReports.NoteStateChanged(channel, false);
    return;
  }
}

// REAL TIME: the decoder and the default hooks run inside the JACK process callback.
// No allocation, no lock, no blocking call, no I/O, no logging. Never reads past `length`.
#include <MidiConsumer.h>

namespace {

// Data bytes a channel message of this status takes.
size_t ChannelDataBytes(uchar status) {
  // The mask drops the channel nibble, so C5 counts as C0 and takes one data byte, while 93 counts
  // as 90 and takes two.
  const uchar kind = status & 0xF0;
  return (kind == B_PROGRAM_CHANGE || kind == B_CHANNEL_PRESSURE) ? 1 : 2;
}

// Data bytes a system common message takes; -1 for the undefined F4 and F5.
int CommonDataBytes(uchar status) {
  switch (status) {
    case B_MIDI_TIME_CODE:
    case B_SONG_SELECT:
      return 1;
    case B_SONG_POSITION:
      return 2;
    case B_TUNE_REQUEST:
    case B_SYS_EX_END:
      return 0;
    default:
      return -1;
  }
}

bool IsData(uchar byte) { return byte < 0x80; }

}  // namespace

// One pass over the event with `i` as the read position. Each turn either opens or extends a raw
// run, or flushes the open run and then calls one typed hook, so a subclass sees everything in the
// order of the bytes.
void BMidiLocalConsumer::Data(uchar* data, size_t length, bool atomic, bigtime_t time) {
  if (data == nullptr || length == 0) {
    // `data` may be null here, so an override of UndecodedData has to look at the length before it
    // reads.
    UndecodedData(data, 0, atomic, time);
    return;
  }
  size_t i = 0;
  size_t rawStart = 0;  // start of the current run of undecodable bytes
  bool inRaw = false;
  uchar running = 0;    // running status inside this event (channel messages only)

  // Only the first call of a run sets its start; later calls leave it alone, so neighbouring bad
  // pieces are reported together.
  auto raw = [&](size_t at) {
    if (!inRaw) rawStart = at;
    inRaw = true;
  };
  auto flush = [&](size_t end) {
    if (inRaw) UndecodedData(data + rawStart, end - rawStart, atomic, time);
    inRaw = false;
  };

  while (i < length) {
    const uchar byte = data[i];
    if (IsData(byte) && running == 0) {
      raw(i);
      ++i;
      continue;
    }
    if (IsData(byte) || byte < 0xF0) {  // channel message, maybe by running status
      const uchar status = IsData(byte) ? running : byte;
      // Under running status the byte at `i` is already the first data byte. In 90 3C 64 3E 64 the
      // first note has `first` = 1 and moves `i` to 3; there 3E is data, `first` is 3, and a
      // second NoteOn gets 3E 64.
      const size_t first = IsData(byte) ? i : i + 1;
      const size_t need = ChannelDataBytes(status);
      // The length test comes first and stops the loop below from reading past the event.
      bool complete = first + need <= length;
      for (size_t k = 0; complete && k < need; ++k) complete = IsData(data[first + k]);
      if (!complete) {
        // Truncated: raw up to the next status byte (or the end).
        size_t end = first;
        while (end < length && IsData(data[end])) ++end;
        raw(i);
        // `end` is always beyond `i`, so the loop advances. For 90 3C 80 3C 00 it is 2: 90 3C
        // becomes raw and decoding goes on at the 80.
        i = end;
        // Without this, data after a real-time byte would be taken for the broken message's. In 90
        // 3C F8 64 the 64 is raw, not the start of another note.
        running = 0;
        continue;
      }
      flush(i);
      running = status;
      const uchar channel = status & 0x0F;
      const uchar d1 = data[first];
      // A second byte is read only when the message has one; otherwise `first + 1` may lie past
      // the end.
      const uchar d2 = need == 2 ? data[first + 1] : 0;
      switch (status & 0xF0) {
        case B_NOTE_OFF: NoteOff(channel, d1, d2, time); break;
        // A NoteOn with velocity 0 is passed on as NoteOn; turning it into a note off is left to
        // the override.
        case B_NOTE_ON: NoteOn(channel, d1, d2, time); break;
        case B_KEY_PRESSURE: KeyPressure(channel, d1, d2, time); break;
        case B_CONTROL_CHANGE: ControlChange(channel, d1, d2, time); break;
        case B_PROGRAM_CHANGE: ProgramChange(channel, d1, time); break;
        case B_CHANNEL_PRESSURE: ChannelPressure(channel, d1, time); break;
        // Only E0 to EF are left here, since `status` lies between 80 and EF.
        default: PitchBend(channel, d1, d2, time); break;
      }
      i = first + need;
      continue;
    }
    if (byte >= B_TIMING_CLOCK) {  // real time, one byte; keeps running status
      flush(i);
      SystemRealTime(byte, time);
      ++i;
      continue;
    }
    // F0 to F7 cancel running status: in 90 3C 64 F6 3E 64 the last two bytes are raw.
    running = 0;
    if (byte == B_SYS_EX_START) {
      size_t end = i + 1;
      while (end < length && IsData(data[end])) ++end;
      if (end < length && data[end] == B_SYS_EX_END) {
        flush(i);
        // The pointer leads into the event itself, without a copy. F0 43 10 F7 gives length 2, and
        // F0 F7 gives length 0.
        SystemExclusive(data + i + 1, end - i - 1, time);
        i = end + 1;
      } else {  // no F7 before the end or the next status byte
        raw(i);
        i = end;
      }
      continue;
    }
    const int need = CommonDataBytes(byte);
    // `need` is tested for -1 before the cast, which would turn it into a huge size. F4 and F5
    // therefore go the raw way, with the data bytes behind them.
    bool complete = need >= 0 && i + 1 + size_t(need) <= length;
    for (int k = 0; complete && k < need; ++k) complete = IsData(data[i + 1 + k]);
    if (!complete) {
      size_t end = i + 1;
      while (end < length && IsData(data[end])) ++end;
      raw(i);
      i = end;
      continue;
    }
    flush(i);
    SystemCommon(byte, need > 0 ? data[i + 1] : 0, need > 1 ? data[i + 2] : 0, time);
    i += 1 + size_t(need);
  }
  // Hands over a run that reaches the end of the event, which no later message has flushed.
  flush(length);
}

bool BMidiLocalConsumer::IsSingleMessage(const uchar* data, size_t length) {
  if (data == nullptr || length == 0) return false;
  const uchar status = data[0];
  size_t need = 0;
  if (IsData(status)) return false;
  if (status < B_SYS_EX_START) {
    need = ChannelDataBytes(status);
  } else if (status == B_SYS_EX_START) {
    // The length test rejects a lone F0; F0 F7 is accepted as an empty SysEx.
    if (length < 2 || data[length - 1] != B_SYS_EX_END) return false;
    need = length - 2;
  } else if (status >= B_TIMING_CLOCK) {
    need = 0;
  } else {
    const int common = CommonDataBytes(status);
    if (common < 0) return false;
    need = size_t(common);
  }
  const size_t end = status == B_SYS_EX_START ? length - 1 : length;
  // The length has to match exactly: 90 3C 64 3E 64 needs 3 bytes but has 5, so an event with
  // running status is not a single message.
  if (1 + need != end) return false;
  for (size_t i = 1; i < end; ++i)
    if (!IsData(data[i])) return false;
  return true;
}

bool BMidiLocalConsumer::PassesThru(const uchar*, size_t) { return false; }

void BMidiLocalConsumer::NoteOff(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::NoteOn(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::KeyPressure(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::ControlChange(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::ProgramChange(uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::ChannelPressure(uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::PitchBend(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::SystemExclusive(void*, size_t, bigtime_t) {}
void BMidiLocalConsumer::SystemCommon(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::SystemRealTime(uchar, bigtime_t) {}
void BMidiLocalConsumer::TempoChange(int32, bigtime_t) {}
void BMidiLocalConsumer::Timeout(void*) {}
void BMidiLocalConsumer::CycleDone() {}
void BMidiLocalConsumer::UndecodedData(const uchar*, size_t, bool, bigtime_t) {}

// Works through the virtual hooks, so overrides see each call. With `justChannel` false that is 16
// × 129 = 2064 calls in one go.
void BMidiLocalConsumer::AllNotesOff(bool justChannel, bigtime_t time) {
  for (uchar channel = 0; channel < 16; ++channel) {
    ControlChange(channel, B_ALL_NOTES_OFF, 0, time);
    if (!justChannel)
      for (uchar note = 0; note < 128; ++note) NoteOff(channel, note, 0, time);
  }
}

// The base decoder of BMidiLocalConsumer::Data, called directly: byte sequences → hooks.
#include <MidiConsumer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Two upper-case digits per byte without separators: {0x90, 60} gives "903C", and no bytes give an
// empty string.
std::string Hex(const uchar* data, size_t length) {
  std::string out;
  char byte[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", data[i]);
    out += byte;
  }
  return out;
}

// Writes each hook call as one line, e.g. "on 0 60 100 @7".
class Recorder : public BMidiLocalConsumer {
 public:
  std::vector<std::string> calls;
  // Gives up the reference that came with new. The recorder must not be touched afterwards, so its
  // calls have to be compared first.
  void Done() { Release(); }

  void NoteOff(uchar c, uchar n, uchar v, bigtime_t t) override { Add("off", c, n, v, t); }
  void NoteOn(uchar c, uchar n, uchar v, bigtime_t t) override { Add("on", c, n, v, t); }
  void KeyPressure(uchar c, uchar n, uchar p, bigtime_t t) override { Add("kp", c, n, p, t); }
  void ControlChange(uchar c, uchar n, uchar v, bigtime_t t) override { Add("cc", c, n, v, t); }
  // The -1 marks an argument this hook doesn't have; Add leaves it out of the line.
  void ProgramChange(uchar c, uchar p, bigtime_t t) override { Add("pc", c, p, -1, t); }
  void ChannelPressure(uchar c, uchar p, bigtime_t t) override { Add("cp", c, p, -1, t); }
  void PitchBend(uchar c, uchar l, uchar m, bigtime_t t) override { Add("pb", c, l, m, t); }
  // Gets the payload without its F0 and F7 framing. An empty message therefore prints as "sx  @7",
  // with two spaces around the missing hex.
  void SystemExclusive(void* d, size_t n, bigtime_t t) override {
    calls.push_back("sx " + Hex(static_cast<uchar*>(d), n) + " @" + std::to_string(t));
  }
  void SystemCommon(uchar s, uchar a, uchar b, bigtime_t t) override { Add("sc", s, a, b, t); }
  void SystemRealTime(uchar s, bigtime_t t) override { Add("rt", s, -1, -1, t); }
  void TempoChange(int32 bpm, bigtime_t t) override { Add("tempo", bpm, -1, -1, t); }
  // Raw bytes keep their status byte, unlike a decoded SysEx: F0 01 cut short by a note on is
  // recorded as "raw F001", followed by the line for the note.
  void UndecodedData(const uchar* d, size_t n, bool, bigtime_t t) override {
    calls.push_back("raw " + Hex(d, n) + " @" + std::to_string(t));
  }

 private:
  // Takes int and not uchar so that -1 can mean "absent" while 0 is still printed: ("pc", 4, 40,
  // -1, 7) becomes "pc 4 40 @7", and a velocity of 0 stays visible.
  void Add(const char* what, int a, int b, int c, bigtime_t t) {
    std::string line = what;
    for (int v : {a, b, c})
      if (v >= 0) line += " " + std::to_string(v);
    calls.push_back(line + " @" + std::to_string(t));
  }
};

// One input event and the exact hook lines it must produce, in order. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores and must be unique within its
// suite.
struct Case {
  const char* name;
  std::vector<uchar> bytes;
  std::vector<std::string> calls;
};

class DecodeTest : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeTest, CallsTheMatchingHooks) {
  const Case& c = GetParam();
  auto* recorder = new Recorder;
  // A copy on the heap of exactly the event's size, so reading past it is caught by ASan.
  std::vector<uchar> bytes = c.bytes;
  // The time 7 is what appears as "@7" in every expected line. An empty event is passed as a null
  // pointer with length 0 and must still produce one raw call.
  recorder->Data(bytes.empty() ? nullptr : bytes.data(), bytes.size(), true, 7);
  EXPECT_EQ(recorder->calls, c.calls);
  // What may be copied on unchanged is exactly what makes one decoded hook call.
  const bool oneDecodedCall = c.calls.size() == 1 && c.calls[0].rfind("raw", 0) != 0;
  // One call alone is not enough: the truncated note on {0x90, 60} makes a single call, but a raw
  // one, so false is expected. Running status and two joined messages make two calls and are false
  // as well.
  EXPECT_EQ(BMidiLocalConsumer::IsSingleMessage(bytes.data(), bytes.size()), oneDecodedCall);
  recorder->Done();
}

// The low half of a channel status byte is the channel, so 0x83 gives "off 3". Pitch bend arrives
// low byte first: 0x00, 0x40 gives 0 and 64. A system common message with fewer than two data
// bytes reports 0 for the missing ones, as in "sc 246 0 0". A note on with velocity 0 must stay a
// note on. In running_status the pair 62, 2 reuses the status 0x90 and becomes a second call.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DecodeTest,
    ::testing::Values(
        Case{"note_off", {0x83, 60, 64}, {"off 3 60 64 @7"}},
        Case{"note_on", {0x9F, 60, 100}, {"on 15 60 100 @7"}},
        Case{"note_on_velocity_0", {0x90, 60, 0}, {"on 0 60 0 @7"}},
        Case{"key_pressure", {0xA1, 61, 5}, {"kp 1 61 5 @7"}},
        Case{"controller", {0xB2, 123, 0}, {"cc 2 123 0 @7"}},
        Case{"program", {0xC4, 40}, {"pc 4 40 @7"}},
        Case{"channel_pressure", {0xD5, 9}, {"cp 5 9 @7"}},
        Case{"pitch_bend", {0xE6, 0x00, 0x40}, {"pb 6 0 64 @7"}},
        Case{"sysex_between_f0_f7", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {"sx 7E7F0901 @7"}},
        Case{"sysex_empty", {0xF0, 0xF7}, {"sx  @7"}},
        Case{"time_code", {0xF1, 0x23}, {"sc 241 35 0 @7"}},
        Case{"song_position", {0xF2, 0x01, 0x02}, {"sc 242 1 2 @7"}},
        Case{"song_select", {0xF3, 0x05}, {"sc 243 5 0 @7"}},
        Case{"tune_request", {0xF6}, {"sc 246 0 0 @7"}},
        Case{"lone_eox", {0xF7}, {"sc 247 0 0 @7"}},
        Case{"real_time", {0xF8}, {"rt 248 @7"}},
        Case{"system_reset", {0xFF}, {"rt 255 @7"}},
        Case{"running_status", {0x90, 60, 1, 62, 2}, {"on 0 60 1 @7", "on 0 62 2 @7"}},
        Case{"two_messages", {0xC0, 5, 0xF8}, {"pc 0 5 @7", "rt 248 @7"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever cannot be decoded is handed on as it came, and nothing after it is lost.
INSTANTIATE_TEST_SUITE_P(
    BadInput, DecodeTest,
    ::testing::Values(
        Case{"empty_event", {}, {"raw  @7"}},
        Case{"truncated_note_on", {0x90, 60}, {"raw 903C @7"}},
        Case{"status_alone", {0xE0}, {"raw E0 @7"}},
        Case{"truncated_program", {0xC0}, {"raw C0 @7"}},
        Case{"stray_data", {0x3C, 0x40}, {"raw 3C40 @7"}},
        Case{"sysex_without_eox", {0xF0, 0x7E, 0x7F}, {"raw F07E7F @7"}},
        Case{"sysex_cut_by_status", {0xF0, 0x01, 0x90, 60, 1}, {"raw F001 @7", "on 0 60 1 @7"}},
        Case{"truncated_common", {0xF2, 0x01}, {"raw F201 @7"}},
        Case{"undefined_f4", {0xF4}, {"raw F4 @7"}},
        Case{"message_then_stray", {0xC0, 5, 0x80}, {"pc 0 5 @7", "raw 80 @7"}},
        Case{"stray_then_message", {0x01, 0x02, 0xF8}, {"raw 0102 @7", "rt 248 @7"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

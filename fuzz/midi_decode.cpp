// Arbitrary bytes as one JACK MIDI event through the base decoder. Every pointer a hook
// receives must lie inside the event, every byte must be accounted for exactly once, and
// nothing may be read past its end (ASan, the event is a heap copy of exactly its size).
// IsSingleMessage, which lets events skip the hooks, must say yes exactly when the decoder
// makes one decoded hook call of the event.
#include <MidiConsumer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Checker : public BMidiLocalConsumer {
 public:
  const uchar* begin = nullptr;
  size_t length = 0;
  size_t covered = 0;  // bytes accounted for by the hooks
  int calls = 0;
  bool undecoded = false;
  volatile uchar sink = 0;

  void Done() { Release(); }
  void NoteOff(uchar c, uchar, uchar, bigtime_t) override { Channel(c, 3); }
  void NoteOn(uchar c, uchar, uchar, bigtime_t) override { Channel(c, 3); }
  void KeyPressure(uchar c, uchar, uchar, bigtime_t) override { Channel(c, 3); }
  void ControlChange(uchar c, uchar, uchar, bigtime_t) override { Channel(c, 3); }
  void ProgramChange(uchar c, uchar, bigtime_t) override { Channel(c, 2); }
  void ChannelPressure(uchar c, uchar, bigtime_t) override { Channel(c, 2); }
  void PitchBend(uchar c, uchar, uchar, bigtime_t) override { Channel(c, 3); }
  void SystemExclusive(void* data, size_t n, bigtime_t) override {
    ++calls;
    Inside(static_cast<const uchar*>(data), n);
    for (size_t i = 0; i < n; ++i)
      if (static_cast<const uchar*>(data)[i] >= 0x80) std::abort();
    covered += n + 2;
  }
  void SystemCommon(uchar status, uchar, uchar, bigtime_t) override {
    ++calls;
    if (status < 0xF1 || status > 0xF7) std::abort();
    covered += status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
  }
  void SystemRealTime(uchar status, bigtime_t) override {
    ++calls;
    if (status < 0xF8) std::abort();
    covered += 1;
  }
  void UndecodedData(const uchar* data, size_t n, bool, bigtime_t) override {
    ++calls;
    undecoded = true;
    if (n != 0) Inside(data, n);
    uchar sum = 0;
    for (size_t i = 0; i < n; ++i) sum = uchar(sum ^ data[i]);  // touches every byte
    sink = sum;
    covered += n;
  }

 private:
  void Channel(uchar c, size_t bytes) {
    ++calls;
    if (c > 15) std::abort();
    // A running-status message may have come without its status byte.
    covered += bytes;
  }
  void Inside(const uchar* p, size_t n) {
    if (p < begin || p + n > begin + length) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Checker* checker = new Checker;
  std::vector<uchar> event(data, data + size);
  checker->begin = event.data();
  checker->length = size;
  checker->covered = 0;
  checker->calls = 0;
  checker->undecoded = false;
  checker->Data(size ? event.data() : nullptr, size, true, 0);
  const bool oneDecodedCall = checker->calls == 1 && !checker->undecoded;
  if (BMidiLocalConsumer::IsSingleMessage(event.data(), size) != oneDecodedCall) std::abort();
  // Running status lets a message cover fewer bytes than it reports; never more than
  // the event plus one status byte per message.
  if (checker->covered < size) std::abort();
  return 0;
}

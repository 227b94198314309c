// A stream of events through the filter consumer, with the window thread's calls mixed in.
// Input: records of [op][length][bytes…]; op & 3 == 0 sends the bytes as one event (a heap
// copy of exactly that size, so ASan sees any overread) the way the process callback does:
// one complete message the filter lets pass is only watched, anything else goes to Data.
// 1 is SetInst, 2 switches the note-on flash, 3 requests ClearAllNoteOnState.
#include <FilterConsumer.h>

#include <cstdint>
#include <memory>

namespace {

class Fuzzed : public TFilterConsumer {
 public:
  Fuzzed() : TFilterConsumer(nullptr, "fuzz") {}
  using TFilterConsumer::Data;
  using TFilterConsumer::PassesThru;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fuzzed* filter = [] {
    auto* f = new Fuzzed;
    // Unregistered: its sprays go nowhere, but every path up to them runs.
    f->Connect(new BMidiLocalProducer("fuzz out"));
    return f;
  }();
  filter->SetNoteOnFlash(true);
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t op = data[i] & 3;
    const size_t length = data[i + 1];
    i += 2;
    if (op == 1) {
      filter->SetInst(uint8_t(length), int16(int8_t(i < size ? data[i++] : 0)));
      continue;
    }
    if (op == 2) {
      filter->SetNoteOnFlash(length & 1);
      continue;
    }
    if (op == 3) {
      filter->ClearAllNoteOnState();
      continue;
    }
    const size_t n = length <= size - i ? length : size - i;
    auto event = std::make_unique<uchar[]>(n ? n : 1);
    for (size_t k = 0; k < n; ++k) event[k] = data[i + k];
    uchar* bytes = n ? event.get() : nullptr;
    if (!BMidiLocalConsumer::IsSingleMessage(bytes, n) || !filter->PassesThru(bytes, n))
      filter->Data(bytes, n, true, 1000);
    i += n;
  }
  return 0;
}

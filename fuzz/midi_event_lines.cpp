// Arbitrary text as one event line of the MIDI test sender. A line that parses must come
// back unchanged through FormatEvent and a second parse.
#include "MidiToolCommon.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  kalvo_tool::Event event;
  std::string reason;
  if (!kalvo_tool::ParseEvent(line, &event, &reason)) return 0;
  const std::string again =
      kalvo_tool::FormatEvent(event.cycle, event.frame, event.bytes.data(), event.bytes.size());
  kalvo_tool::Event back;
  if (!kalvo_tool::ParseEvent(again, &back, &reason) || back.cycle != event.cycle ||
      back.frame != event.frame || back.bytes != event.bytes)
    std::abort();
  return 0;
}

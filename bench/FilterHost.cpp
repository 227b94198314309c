// The filter without a window, for the bench: one TFilterConsumer and its output producer on
// the JACK graph, reports dropped. Prints "ready <input port> <output port>" and runs until
// SIGINT or SIGTERM.
#include <FilterConsumer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>

#include "StopSignal.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const kalvo_bench::StopSignal stop;
  if (argc > 1) BMidiRoster::SetClientName(argv[1]);
  if (BMidiRoster::MidiRoster() == nullptr) {
    std::fprintf(stderr, "kalvo_filterhost: no JACK server answers\n");
    return 1;
  }
  auto* filter = new TFilterConsumer(nullptr, "in");
  auto* producer = new BMidiLocalProducer("out");
  if (filter->Register() != B_OK || producer->Register() != B_OK) {
    std::fprintf(stderr, "kalvo_filterhost: cannot register the ports\n");
    return 1;
  }
  filter->Connect(producer);
  const std::string client = BMidiRoster::ClientName();
  std::printf("ready %s:in %s:out\n", client.c_str(), client.c_str());
  std::fflush(stdout);

  stop.Wait();
  filter->Unregister();
  filter->Release();
  producer->Unregister();
  producer->Release();
  return 0;
}

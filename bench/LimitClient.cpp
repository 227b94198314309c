// The limit of the bench: a copy-through client on the JACK graph and nothing else.
//   kalvo_bench_limit <client name>
// Prints "ready <input port> <output port>" and runs until SIGINT or SIGTERM.
#include "CopyThrough.h"
#include "StopSignal.h"

#include <cstdio>

int main(int argc, char** argv) {
  const kalvo_bench::StopSignal stop;
  kalvo_bench::CopyThrough client;
  if (!client.Open(argc > 1 ? argv[1] : "kalvo_bench_limit")) {
    std::fprintf(stderr, "kalvo_bench_limit: %s\n", client.Error().c_str());
    return 1;
  }
  std::printf("ready %s %s\n", client.InPort().c_str(), client.OutPort().c_str());
  std::fflush(stdout);
  stop.Wait();
  client.Close();
  return 0;
}

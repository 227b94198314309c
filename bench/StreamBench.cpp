// Sustained throughput and per-event cost of one MIDI filter on the JACK graph:
//   kalvo_bench_stream <filter input port> <filter output port> [seconds]
// Every cycle carries as many 3-byte events as come back complete, in order and at their
// frames; prints one line of key=value figures.
//
// The cost per event is the difference of the median graph times (source start to sink
// start) of loaded and one-event cycles, divided by the extra events. The two loads take turns
// cycle by cycle, so that a busy moment of the machine falls on both.
#include <MidiProbe.h>

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using kalvo_test::MidiProbe;

namespace {

struct Phase {
  MidiProbe::StreamStats stats;
  int xruns;
  // Medians: a cycle in which the scheduler was late says nothing about the filter.
  double NsPerEvent(uint32_t perCycle) const {
    if (perCycle < 2) return 0;
    return (stats.graphMicrosMedian - stats.graphMicrosMedianLight) * 1000.0 / (perCycle - 1);
  }
  bool Clean() const {
    return stats.faults == 0 && stats.eventsSent == stats.eventsReceived && stats.eventsSent > 0;
  }
};

Phase Run(MidiProbe& probe, uint32_t perCycle, double seconds, bool alternate = false) {
  const MidiProbe::StreamStats a = probe.Stats();
  const int xruns = probe.Xruns();
  probe.ResetGraphTimes();
  probe.StartStream(perCycle, 0, alternate);
  std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
  probe.StopStream();
  const MidiProbe::StreamStats b = probe.Stats();
  Phase p;
  p.stats = {b.cyclesSent - a.cyclesSent,       b.eventsSent - a.eventsSent,
             b.eventsReceived - a.eventsReceived, b.faults - a.faults,
             b.cyclesMeasured - a.cyclesMeasured, b.graphMicrosTotal - a.graphMicrosTotal,
             b.graphMicrosMedian,                 b.graphMicrosMedianLight};
  p.xruns = probe.Xruns() - xruns;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <filter input port> <filter output port> [seconds]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
  MidiProbe probe;
  if (!probe.Open("kalvo_bench_probe")) {
    std::fprintf(stderr, "no JACK server answers\n");
    return 1;
  }
  jack_client_t* client = probe.Client();
  if (jack_connect(client, probe.OutPort().c_str(), argv[1]) != 0 ||
      jack_connect(client, argv[2], probe.InPort().c_str()) != 0) {
    std::fprintf(stderr, "cannot connect to %s / %s\n", argv[1], argv[2]);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double rate = jack_get_sample_rate(client);
  const double period = jack_get_buffer_size(client);

  // The largest load that comes back whole: a full buffer if the filter keeps up.
  const uint32_t capacity = probe.StreamCapacity();
  uint32_t best = 0;
  uint32_t low = 1, high = capacity;
  while (low <= high) {
    const uint32_t mid = low + (high - low) / 2;
    if (Run(probe, mid, 0.5).Clean()) {
      best = mid;
      if (mid == capacity) break;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // Nothing whole at all still gets its figures, at one event a cycle.
  const uint32_t load = std::max<uint32_t>(best, 1);
  // A load every filter of the comparison carries, for a like-for-like cost.
  const uint32_t common = std::min<uint32_t>(1000, load);
  constexpr double kCostSeconds = 2.0;
  const Phase same = Run(probe, common, kCostSeconds, true);
  const Phase loaded = Run(probe, load, kCostSeconds, true);
  const Phase full = Run(probe, load, seconds);
  const double elapsed = double(full.stats.cyclesSent) * period / rate;
  const double perSecond = elapsed > 0 ? double(full.stats.eventsReceived) / elapsed : 0;
  std::printf(
      "capacity=%u per_cycle=%u events_per_second=%.0f sent=%llu received=%llu lost=%llu "
      "xruns=%d graph_us_light=%.1f graph_us_full=%.1f ns_per_event=%.1f common_load=%u "
      "ns_per_event_common=%.1f\n",
      capacity, best, perSecond, (unsigned long long)full.stats.eventsSent,
      (unsigned long long)full.stats.eventsReceived,
      (unsigned long long)(full.stats.eventsSent - full.stats.eventsReceived), full.xruns,
      loaded.stats.graphMicrosMedianLight, loaded.stats.graphMicrosMedian, loaded.NsPerEvent(load),
      common, same.NsPerEvent(common));
  return full.Clean() ? 0 : 3;
}

// The frame times one JACK client's process callback ran under, to tell a late cycle under
// PipeWire, whose libjack passes on only its driver's own xruns. A client that misses the
// deadline is none of those: the driver moves the graph's position on at its next tick
// anyway, the late client runs under the new position, and again in the new cycle. Its frame
// times repeat, or skip a cycle when a wakeup was merged. In a chain the clients after a late
// one run late with it, so the last client of a chain sees the lateness of every one before.
//
// REAL TIME: Late and Forget run in the process callback; they touch only these fields.
#pragma once

#include <jack/types.h>

#include <cstdint>

namespace kalvo_test {

class CycleSteps {
 public:
  // At the start of each callback: the cycle's jack_last_frame_time and length. True when it
  // did not follow the cycle before by one period. A new period starts a new run: PipeWire's
  // frame times step unevenly across the change itself.
  bool Late(uint32_t cycle, jack_nframes_t frames) {
    const bool late = fValid && frames == fFrames && cycle - fCycle != frames;
    fCycle = cycle;
    fFrames = frames;
    fValid = true;
    return late;
  }
  // The next callback starts a new run (cycles not watched in between are not late).
  void Forget() { fValid = false; }

 private:
  uint32_t fCycle = 0;
  jack_nframes_t fFrames = 0;
  bool fValid = false;
};

}  // namespace kalvo_test

// A pair of plain JACK clients that feed a MIDI filter and watch what comes out of it, for the
// tests that play MIDI through the program's ports and for the bench: "<name>_src" owns the output port "out", "<name>_sink" the input
// port "in". Connect out → filter input and filter output → in. With the filter between them
// the three run in one cycle, so what the filter forwards at once arrives in the cycle it was
// sent, at the same frame.
//
// Cycles are named by the frame time at their start (jack_last_frame_time), the same in every
// client of the server.
//
// REAL TIME: the two process callbacks only touch preallocated storage and atomics.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <CycleSteps.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvo_test {

struct MidiEvent {
  uint32_t frame = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const MidiEvent&) const = default;
};

struct ReceivedEvent {
  uint32_t cycle = 0;  // frame time at the start of the cycle that carried it
  uint32_t frame = 0;
  std::vector<uint8_t> bytes;
};

// The bytes of event `seq` of a stream: a Note On / Note Off pattern whose every event
// differs from its neighbours, so a lost or repeated event shows.
void StreamEvent(uint64_t seq, uint8_t out[3]);

class MidiProbe {
 public:
  MidiProbe() = default;
  ~MidiProbe();
  MidiProbe(const MidiProbe&) = delete;
  MidiProbe& operator=(const MidiProbe&) = delete;

  // Opens and activates both clients. False (with nothing left open) when no server answers.
  bool Open(const std::string& name, size_t recordCapacity = 1 << 16);
  // After the server shut down the clients are left to libjack, which frees them when this
  // process opens its next client (as the MIDI roster's reviver does); closing them then
  // would free them twice.
  void Close();
  std::string OutPort() const;  // full JACK names
  std::string InPort() const;
  jack_client_t* Client() const { return fSrc; }
  // Until both ports have a link that carries: under PipeWire a link is listed (and
  // jack_connect returns) before the daemon has set it up, and what is sent until then is lost.
  // The connect notice comes once it is set up at our end.
  bool WaitLinked(std::chrono::milliseconds timeout) const;
  // For a probe that only records what another client sends: `source` connected to the input,
  // the link waited for as WaitLinked does, and late cycles counted from then on (Xruns).
  // False when the connection was refused or did not carry within `timeout`.
  bool RecordFrom(const std::string& source, std::chrono::milliseconds timeout);

  // Writes `events` (frames ascending) into the next cycle and waits until that cycle ran.
  // *cycle gets its name. False when the events did not fit or on deadline.
  bool Send(const std::vector<MidiEvent>& events, uint32_t* cycle,
            std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Largest event one port buffer of this server carries.
  size_t MaxEventSize() const { return fMaxEventSize.load(); }

  // What arrived since the last ClearReceived (up to recordCapacity events).
  std::vector<ReceivedEvent> Received() const;
  bool WaitReceived(size_t count, std::chrono::milliseconds timeout) const;
  void ClearReceived();

  // Stream mode: every cycle carries `perCycle` StreamEvents spread over the period; the sink
  // checks that they come back complete, in order and at their frames. Other events that
  // arrive meanwhile are recorded as usual.
  // With fillReserve > 0 each cycle also ends with one SysEx at the last frame that fills the
  // buffer up to fillReserve bytes, so the buffer is full in bytes with fewer events.
  // With alternate every other cycle carries one event instead, and the graph times of those
  // light cycles are kept apart: a cost per event from the two medians compares loads taken
  // over the same moments of a busy machine.
  void StartStream(uint32_t perCycle, size_t fillReserve = 0, bool alternate = false);
  void StopStream();  // waits for the current cycle
  struct StreamStats {
    uint64_t cyclesSent = 0;
    uint64_t eventsSent = 0;
    uint64_t eventsReceived = 0;  // in order and unchanged (fill SysEx included)
    uint64_t faults = 0;          // wrong, missing, reordered or moved events
    uint64_t cyclesMeasured = 0;  // cycles in which the sink saw the source's events
    uint64_t graphMicrosTotal = 0;  // sum over those of (sink start − source start)
    double graphMicrosMedian = 0;   // median of it, since the last ResetGraphTimes
    double graphMicrosMedianLight = 0;  // the same over the light cycles of an alternate stream
  };
  void ResetGraphTimes();
  StreamStats Stats() const;
  // Events of StreamEvent's size that fit one empty buffer.
  uint32_t StreamCapacity() const { return fStreamCapacity.load(); }

  // Cycles lost to lateness: JACK's xrun callbacks, and under PipeWire also the cycles that
  // one of the probe's clients ran in after the graph had moved on. PipeWire's libjack passes
  // on only its driver's own xruns, and a client that misses the deadline is none of those:
  // the daemon runs the next cycle anyway, and the late client's events land in it.
  // Late cycles are counted while a stream runs, and after RecordFrom also without one.
  int Xruns() const { return fXruns.load() + fLateCycles.load(); }

 private:
  static void OnShutdown(void* probe);
  std::atomic<bool> fServerGone{false};

  struct Batch {
    std::vector<MidiEvent> events;
    uint32_t cycle = 0;
    bool fitted = true;
  };
  struct Record {
    uint32_t cycle;
    uint32_t frame;
    uint32_t offset;
    uint32_t size;
  };

  static int SrcProcess(jack_nframes_t frames, void* arg);
  static int SinkProcess(jack_nframes_t frames, void* arg);
  static int Xrun(void* arg);
  void NoteStep(CycleSteps* steps, uint32_t cycle, jack_nframes_t frames);
  static void OnConnect(jack_client_t* client, jack_port_t* ours, std::atomic<int>* links,
                        jack_port_id_t a, jack_port_id_t b, int connect);
  std::atomic<int> fOutLinks{0}, fInLinks{0};
  void StreamWrite(void* buffer, jack_nframes_t frames, uint32_t cycle);
  void StreamCheck(void* buffer, jack_nframes_t frames, uint32_t cycle);
  void RecordEvent(uint32_t cycle, const jack_midi_event_t& event);
  using Histogram = std::vector<std::atomic<uint32_t>>;
  static double Median(const Histogram& histogram);

  jack_client_t* fSrc = nullptr;
  jack_client_t* fSink = nullptr;
  jack_port_t* fOut = nullptr;
  jack_port_t* fIn = nullptr;

  std::atomic<Batch*> fPending{nullptr};
  std::atomic<Batch*> fDone{nullptr};
  std::atomic<size_t> fMaxEventSize{0};
  // What PipeWire's libjack carries of one buffer (0 under JACK2), as the MIDI kit keeps to
  // it (MidiRealTime.h): one byte short of its largest event, and 32752 bytes of its own
  // sequence at 16 bytes an event plus the data in 8-byte steps.
  size_t fRoomKept = 0;
  size_t fCarryBytes = 0;
  bool fPipeWire = false;
  CycleSteps fSrcSteps, fSinkSteps;  // each client's own thread
  std::atomic<int> fLateCycles{0};
  std::atomic<bool> fWatchLate{false};

  std::vector<Record> fRecords;
  std::vector<uint8_t> fArena;
  std::atomic<size_t> fRecordCount{0};
  size_t fArenaUsed = 0;  // sink thread only
  std::atomic<bool> fClearRequest{false};

  std::atomic<uint32_t> fStreamPerCycle{0};
  std::atomic<uint32_t> fStreamCapacity{0};
  uint64_t fStreamNextSend = 0;     // source thread
  uint64_t fStreamNextExpect = 0;   // sink thread
  std::atomic<uint32_t> fStreamCycle{~0u};    // cycle whose events the source wrote last
  std::atomic<uint32_t> fStreamSpread{0};    // the per-cycle count it spread them for
  std::atomic<size_t> fStreamFillReserve{0};
  std::atomic<bool> fStreamAlternate{false};
  std::atomic<bool> fStreamLight{false};     // whether this cycle's events were the light load
  std::atomic<size_t> fStreamFillSize{0};    // size of this cycle's fill SysEx, 0 for none
  std::atomic<uint32_t> fStreamCount{0};     // how many it wrote then
  std::atomic<uint64_t> fStreamFirstSeq{0};  // seq of the first of them
  std::atomic<uint64_t> fSrcStartMicros{0};
  std::atomic<uint64_t> fCyclesSent{0}, fEventsSent{0}, fEventsReceived{0}, fFaults{0};
  std::atomic<uint64_t> fCyclesMeasured{0}, fGraphMicros{0};
  std::atomic<int> fXruns{0};
  static constexpr size_t kGraphBins = 20000;  // µs, the last bin takes everything longer
  Histogram fGraphHistogram = Histogram(kGraphBins);
  Histogram fLightHistogram = Histogram(kGraphBins);
};

}  // namespace kalvo_test

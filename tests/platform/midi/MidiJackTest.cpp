// The MIDI kit against a private JACK server, with the project's send/record tools as peers.
#include "MidiTestSupport.h"

#include <Eventually.h>
#include <MidiProbe.h>

#include <OS.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <jack/thread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace midi_test;

namespace {

// Forwards every hook to its producer with the event's own time, and raw bytes unchanged:
// the smallest filter there is.
class PassThrough : public BMidiLocalConsumer {
 public:
  PassThrough(const char* name, BMidiLocalProducer* out) : BMidiLocalConsumer(name), fOut(out) {}
  void NoteOff(uchar c, uchar n, uchar v, bigtime_t t) override { fOut->SprayNoteOff(c, n, v, t); }
  void NoteOn(uchar c, uchar n, uchar v, bigtime_t t) override { fOut->SprayNoteOn(c, n, v, t); }
  void KeyPressure(uchar c, uchar n, uchar p, bigtime_t t) override {
    fOut->SprayKeyPressure(c, n, p, t);
  }
  void ControlChange(uchar c, uchar n, uchar v, bigtime_t t) override {
    fOut->SprayControlChange(c, n, v, t);
  }
  void ProgramChange(uchar c, uchar p, bigtime_t t) override { fOut->SprayProgramChange(c, p, t); }
  void ChannelPressure(uchar c, uchar p, bigtime_t t) override {
    fOut->SprayChannelPressure(c, p, t);
  }
  void PitchBend(uchar c, uchar l, uchar m, bigtime_t t) override { fOut->SprayPitchBend(c, l, m, t); }
  void SystemExclusive(void* d, size_t n, bigtime_t t) override { fOut->SpraySystemExclusive(d, n, t); }
  void SystemCommon(uchar s, uchar a, uchar b, bigtime_t t) override {
    fOut->SpraySystemCommon(s, a, b, t);
  }
  void SystemRealTime(uchar s, bigtime_t t) override { fOut->SpraySystemRealTime(s, t); }
  void UndecodedData(const uchar* d, size_t n, bool atomic, bigtime_t t) override {
    fOut->SprayData(const_cast<uchar*>(d), n, atomic, t);
  }

 private:
  BMidiLocalProducer* fOut;
};

// Releases a local endpoint at the end of a test.
struct Releaser {
  BMidiEndpoint* endpoint;
  ~Releaser() { endpoint->Release(); }
};

std::string SysEx(size_t dataBytes) {
  std::string hex = "F0";
  for (size_t i = 0; i < dataBytes; ++i) {
    static const char kHex[] = "0123456789ABCDEF";
    hex += kHex[(i >> 4) & 7];
    hex += kHex[i & 15];
  }
  return hex + "F7";
}

// What the sender prints first: the absolute cycle its cycle 0 was.
unsigned long long StartCycle(kalvo_test::ChildProcess& sender) {
  std::string line;
  while (sender.ReadLine(&line, 5s))
    if (line.rfind("# start ", 0) == 0) return std::stoull(line.substr(8));
  return 0;
}

TEST(MidiJack, RosterAnswersAndListsOurEndpointsByName) {
  ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);
  EXPECT_EQ(BMidiRoster::SetClientName("too late"), B_NOT_ALLOWED);
  EXPECT_EQ(BMidiRoster::ClientName(), kalvo_test::UniqueClientName("VintaroKalivox"));
  auto* consumer = new BMidiLocalConsumer("listed in");
  Releaser release{consumer};
  EXPECT_FALSE(consumer->IsValid());  // not registered yet
  ASSERT_EQ(consumer->Register(), B_OK);
  EXPECT_TRUE(consumer->IsValid());
  BMidiConsumer* found = BMidiRoster::FindConsumer(consumer->ID());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ID(), consumer->ID());
  EXPECT_EQ(found->Name(), "listed in");
  EXPECT_EQ(BMidiRoster::FindProducer(consumer->ID()), nullptr);
  EXPECT_EQ(BMidiRoster::FindEndpoint(-2), nullptr);
  // The stock server ports are listed under their full names.
  EXPECT_EQ(WaitFor<BMidiConsumer>(OurPort("listed in"), &BMidiRoster::NextConsumer, 100ms),
            nullptr);
  ASSERT_EQ(consumer->Unregister(), B_OK);
  EXPECT_FALSE(consumer->IsValid());
  EXPECT_FALSE(found->IsValid());
  EXPECT_EQ(BMidiRoster::FindConsumer(consumer->ID()), nullptr);
}

// Every kind of event, and bad input, comes out of a consumer → producer chain as it went
// in, in the same cycle at the same frame and in order.
TEST(MidiJack, EveryEventPassesAChainUnchangedAtItsFrame) {
  auto* out = new BMidiLocalProducer("chain out");
  Releaser releaseOut{out};
  auto* in = new PassThrough("chain in", out);
  Releaser releaseIn{in};
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);

  Recording recording(OurPort("chain out"));
  ASSERT_TRUE(recording.ok);

  const std::vector<std::pair<std::string, std::string>> events = {
      {"0 0", "803C40"},       {"0 1", "903C64"},     {"0 1", "903E00"},
      {"0 17", "A13C05"},      {"0 30", "B27B00"},    {"0 31", "C428"},
      {"0 40", "D509"},        {"0 41", "E60040"},    {"0 100", "F07E7F0901F7"},
      {"0 101", "F123"},       {"0 102", "F20102"},   {"0 103", "F305"},
      {"0 104", "F6"},         {"0 105", "F8"},       {"0 106", "FA"},
      {"0 107", "FC"},         {"0 108", "FE"},       {"0 109", "FF"},
      {"0 255", "B07B00"},     {"1 0", SysEx(500)},   {"1 3", "903C"},
      {"1 4", "3C40"},         {"1 5", "F07E7F"},     {"1 6", "C0"},
      {"1 255", "E0"},         {"2 128", "F4"},
  };
  const std::string file = testing::TempDir() + "/chain-events.txt";
  {
    std::ofstream lines(file);
    for (const auto& [when, hex] : events) lines << when << " " << hex << "\n";
  }
  kalvo_test::ChildProcess sender;
  ASSERT_TRUE(sender.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n", kalvo_test::UniqueClientName("kalvo-send"), "-c", OurPort("chain in"),
                            "-f", file}));
  const unsigned long long start = StartCycle(sender);
  ASSERT_NE(start, 0u);
  const std::vector<std::string> got = recording.Take(events.size());
  ASSERT_EQ(got.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    std::istringstream when(events[i].first);
    unsigned long long cycle;
    unsigned frame;
    when >> cycle >> frame;
    const Line line = Parse(got[i]);
    EXPECT_EQ(line.hex, events[i].second) << "event " << i;
    EXPECT_EQ(line.frame, frame) << "event " << i;
    EXPECT_EQ(line.cycle, start + cycle) << "event " << i << " left in another cycle";
  }
  EXPECT_EQ(sender.Wait(5s), 0);
  EXPECT_TRUE(recording.Rest(50ms).empty());
}

// Keeps Program Changes for its hooks (and raises them by one); everything else that is one
// message goes to the thru producer without a hook. It counts what its hooks see.
class ThruFilter : public BMidiLocalConsumer {
 public:
  ThruFilter(const char* name, BMidiLocalProducer* out) : BMidiLocalConsumer(name), fOut(out) {
    SetThru(out);
  }
  std::atomic<int> hooked{0};
  bool PassesThru(const uchar* message, size_t) override { return (message[0] & 0xF0) != 0xC0; }
  void NoteOn(uchar c, uchar n, uchar v, bigtime_t t) override {
    hooked.fetch_add(1);
    fOut->SprayNoteOn(c, n, v, t);
  }
  void ProgramChange(uchar c, uchar p, bigtime_t t) override {
    hooked.fetch_add(1);
    fOut->SprayProgramChange(c, uchar(p + 1), t);
  }
  void UndecodedData(const uchar* d, size_t n, bool atomic, bigtime_t t) override {
    hooked.fetch_add(1);
    fOut->SprayData(const_cast<uchar*>(d), n, atomic, t);
  }

 private:
  BMidiLocalProducer* fOut;
};

TEST(MidiJack, ThruCopiesWhatTheHooksDeclineInOrderWithTheirSprays) {
  auto* out = new BMidiLocalProducer("thru out");
  auto* in = new ThruFilter("thru in", out);
  Releaser releaseIn{in};
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);
  Recording recording(OurPort("thru out"));
  ASSERT_TRUE(recording.ok);
  // Copied: a note, a SysEx, a clock, a song position. Hooked: the programs, and what is not
  // one message (running status, a truncated message), in their place among the copies.
  const std::vector<std::pair<std::string, std::string>> events = {
      {"0:3", "903C40"},   {"0:3", "C105"},         {"0:9", "F07D0102F7"}, {"0:9", "F8"},
      {"0:40", "903C40" "3E40"}, {"0:41", "9070"},  {"0:200", "C27F"},     {"0:255", "F20102"},
  };
  const std::vector<std::string> expected = {
      "3 903C40", "3 C106", "9 F07D0102F7", "9 F8", "40 903C40", "40 903E40",
      "41 9070",  "200 C200", "255 F20102",
  };
  std::vector<std::string> args = {kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                                   kalvo_test::UniqueClientName("kalvo-send"), "-c",
                                   OurPort("thru in")};
  for (const auto& [when, hex] : events) args.push_back(when + ":" + hex);
  kalvo_test::ChildProcess sender;
  ASSERT_TRUE(sender.Start(args));
  const unsigned long long start = StartCycle(sender);
  const std::vector<std::string> got = recording.Take(expected.size());
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const Line line = Parse(got[i]);
    EXPECT_EQ(std::to_string(line.frame) + " " + line.hex, expected[i]) << "event " << i;
    EXPECT_EQ(line.cycle, start) << "event " << i << " left in another cycle";
  }
  EXPECT_EQ(sender.Wait(5s), 0);
  EXPECT_EQ(in->hooked.load(), 5);  // 2 programs, 2 notes of running status, 1 truncated

  // A thru producer that went away is forgotten, also by the producer that gets its slot.
  ASSERT_EQ(out->Release(), B_OK);
  auto* next = new BMidiLocalProducer("thru next");
  Releaser releaseNext{next};
  ASSERT_EQ(next->Register(), B_OK);
  Recording nextRecording(OurPort("thru next"), "kalvo-rec-next");
  ASSERT_TRUE(nextRecording.ok);
  kalvo_test::ChildProcess again;
  ASSERT_TRUE(again.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                           kalvo_test::UniqueClientName("kalvo-send"), "-c", OurPort("thru in"),
                           "0:1:903C40"}));
  EXPECT_EQ(again.Wait(5s), 0);
  EXPECT_TRUE(nextRecording.Rest(100ms).empty());
  EXPECT_EQ(in->hooked.load(), 5) << "a declined event reached the hooks";
}

// A spray inside the callback never goes before the previous event of the cycle, and a
// time past the cycle's end lands on its last frame.
class Shifter : public BMidiLocalConsumer {
 public:
  Shifter(const char* name, BMidiLocalProducer* out) : BMidiLocalConsumer(name), fOut(out) {}
  void NoteOn(uchar c, uchar n, uchar v, bigtime_t t) override {
    fOut->SprayNoteOn(c, n, v, t);
    fOut->SprayNoteOff(c, n, 0, t - 100000);  // in the past: stays after the note on
    fOut->SprayControlChange(c, 1, 1, t + 100000);  // beyond the cycle: its last frame
  }

 private:
  BMidiLocalProducer* fOut;
};

TEST(MidiJack, SpraysInTheCallbackStayOrderedAndInsideTheCycle) {
  auto* out = new BMidiLocalProducer("shift out");
  Releaser releaseOut{out};
  auto* in = new Shifter("shift in", out);
  Releaser releaseIn{in};
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);
  Recording recording(OurPort("shift out"));
  ASSERT_TRUE(recording.ok);
  kalvo_test::ChildProcess sender;
  ASSERT_TRUE(sender.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n", kalvo_test::UniqueClientName("kalvo-send"), "-c", OurPort("shift in"),
                            "0:77:903C40"}));
  const unsigned long long start = StartCycle(sender);
  const std::vector<std::string> got = recording.Take(3);
  ASSERT_EQ(got.size(), 3u);
  const std::string cycle = std::to_string(start) + " ";
  EXPECT_EQ(got[0], cycle + "77 903C40");
  EXPECT_EQ(got[1], cycle + "77 803C00");
  EXPECT_EQ(got[2], cycle + "255 B00101");
  EXPECT_EQ(sender.Wait(5s), 0);
}

// A hook that tries, on its first event, to end and re-make endpoints the callback is
// walking, then forwards every note. It only records what it got: it runs in real time.
class Meddler : public BMidiLocalConsumer {
 public:
  Meddler(BMidiLocalProducer* out, BMidiLocalProducer* spare)
      : BMidiLocalConsumer("meddle in"), fOut(out), fSpare(spare) {}
  static constexpr status_t kNotCalled = 1;  // no status code has this value
  std::atomic<status_t> releaseSelf{kNotCalled}, unregisterSelf{kNotCalled};
  std::atomic<status_t> registerSpare{kNotCalled}, unregisterOut{kNotCalled};
  std::atomic<status_t> releaseOut{kNotCalled};
  std::atomic<int> notes{0};
  void NoteOn(uchar c, uchar n, uchar v, bigtime_t t) override {
    if (notes.load() == 0) {
      releaseSelf.store(Release());
      unregisterSelf.store(Unregister());
      registerSpare.store(fSpare->Register());
      unregisterOut.store(fOut->Unregister());
      releaseOut.store(fOut->Release());
    }
    fOut->SprayNoteOn(c, n, v, t);
    notes.fetch_add(1);
  }

 private:
  BMidiLocalProducer* fOut;
  BMidiLocalProducer* fSpare;
};

TEST(MidiJack, EndpointsCannotBeEndedOrMadeFromInsideTheCallback) {
  auto* out = new BMidiLocalProducer("meddle out");
  Releaser releaseOut{out};
  auto* spare = new BMidiLocalProducer("meddle spare");
  Releaser releaseSpare{spare};
  auto* in = new Meddler(out, spare);
  Releaser releaseIn{in};  // first: no hook may run once the producers go
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);
  Recording recording(OurPort("meddle out"));
  ASSERT_TRUE(recording.ok);
  kalvo_test::ChildProcess sender;
  ASSERT_TRUE(sender.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                            kalvo_test::UniqueClientName("kalvo-send"), "-c", OurPort("meddle in"),
                            "0:5:903C40", "1:5:903D40"}));
  const std::vector<std::string> got = recording.Take(2);
  EXPECT_EQ(sender.Wait(5s), 0);
  EXPECT_EQ(in->releaseSelf.load(), B_NOT_ALLOWED);
  EXPECT_EQ(in->unregisterSelf.load(), B_NOT_ALLOWED);
  EXPECT_EQ(in->registerSpare.load(), B_NOT_ALLOWED);
  EXPECT_EQ(in->unregisterOut.load(), B_NOT_ALLOWED);
  EXPECT_EQ(in->releaseOut.load(), B_NOT_ALLOWED);

  // Nothing changed: both ports still serve the next cycles and the spare got no port.
  // (Had a refused Release freed an endpoint, the sanitizer would stop the uses below.)
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Parse(got[0]).hex, "903C40");
  EXPECT_EQ(Parse(got[1]).hex, "903D40");
  EXPECT_EQ(in->notes.load(), 2);
  EXPECT_TRUE(in->IsValid());
  EXPECT_TRUE(out->IsValid());
  EXPECT_FALSE(spare->IsValid());
  EXPECT_EQ(BMidiRoster::FindProducer(spare->ID()), nullptr);
  EXPECT_EQ(in->Unregister(), B_OK);
}

// An event's time is on system_time()'s clock, whatever clock JACK itself reads: the
// frame it came in at lies within two periods of the hook (JACK's estimate of a frame's
// time may run a little ahead of the moment the cycle actually starts).
class Clocked : public BMidiLocalConsumer {
 public:
  Clocked() : BMidiLocalConsumer("clock in") {}
  std::atomic<bigtime_t> eventTime{0};
  std::atomic<bigtime_t> seenAt{0};
  void NoteOn(uchar, uchar, uchar, bigtime_t t) override {
    seenAt.store(system_time());
    eventTime.store(t);
  }
};

TEST(MidiJack, EventTimesAreOnTheSystemClock) {
  auto* in = new Clocked;
  Releaser releaseIn{in};
  ASSERT_EQ(in->Register(), B_OK);
  kalvo_test::ChildProcess sender;
  ASSERT_TRUE(sender.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                            kalvo_test::UniqueClientName("kalvo-send"), "-c", OurPort("clock in"),
                            "0:10:903C40"}));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (in->eventTime.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_NE(in->eventTime.load(), 0);
  const bigtime_t lag = in->seenAt.load() - in->eventTime.load();
  constexpr bigtime_t kPeriod = 256 * 1000000LL / 48000;
  EXPECT_LT(std::abs(lag), 2 * kPeriod);
  EXPECT_EQ(sender.Wait(5s), 0);
}

// From another thread: frame 0 of the next cycle, in order; WaitUntilSent returns once
// they have been delivered.
TEST(MidiJack, SprayFromAnotherThreadLeavesAtTheStartOfTheNextCycle) {
  auto* out = new BMidiLocalProducer("thread out");
  Releaser releaseOut{out};
  ASSERT_EQ(out->Register(), B_OK);
  Recording recording(OurPort("thread out"));
  ASSERT_TRUE(recording.ok);

  jack_status_t status;
  jack_client_t* clock = jack_client_open(kalvo_test::UniqueClientName("kalvo-clock").c_str(), JackNoStartServer, &status);
  ASSERT_NE(clock, nullptr);
  // PipeWire counts frames on the graph's clock only for a client that takes part in it.
  ASSERT_EQ(jack_activate(clock), 0);
  std::this_thread::sleep_for(50ms);
  const jack_nframes_t period = jack_get_buffer_size(clock);
  unsigned long long before = 0;
  std::thread sprayer([&] {
    before = jack_frame_time(clock) / period;
    for (uchar note = 0; note < 20; ++note) out->SprayNoteOn(3, note, 1, 0);
  });
  sprayer.join();
  EXPECT_EQ(out->WaitUntilSent(2000000), B_OK);
  jack_client_close(clock);

  const std::vector<std::string> got = recording.Take(20);
  ASSERT_EQ(got.size(), 20u);
  const Line first = Parse(got.front());
  EXPECT_GE(first.cycle, before);
  EXPECT_LE(first.cycle, before + 1);
  for (size_t i = 0; i < got.size(); ++i) {
    const Line line = Parse(got[i]);
    char hex[8];
    std::snprintf(hex, sizeof hex, "93%02hhX01", static_cast<unsigned char>(i));
    EXPECT_EQ(line.hex, hex);
    EXPECT_EQ(line.frame, 0u);
    EXPECT_LE(line.cycle, first.cycle + 1);
  }
}

// Two threads flood one producer's queue (round it several times): whatever is not counted
// as dropped arrives, once, in each thread's order. An xrun loses a cycle outside our code,
// so an attempt that saw one is made again. The probe records in this process, where it
// also sees a late cycle of ours or its own, which PipeWire reports as no xrun.
TEST(MidiJack, FloodFromTwoThreadsKeepsEachThreadsOrderAndCountsDrops) {
  auto* out = new BMidiLocalProducer("flood out");
  Releaser releaseOut{out};
  ASSERT_EQ(out->Register(), B_OK);
  constexpr int kEach = 8000;  // 2 × 8000 × 7 bytes: the 64 KiB queue wraps
  kalvo_test::MidiProbe probe;
  ASSERT_TRUE(probe.Open(kalvo_test::UniqueClientName("kalvo-flood")));
  ASSERT_TRUE(probe.RecordFrom(OurPort("flood out"), 5s));
  for (int attempt = 0; attempt < 3; ++attempt) {
    probe.ClearReceived();
    const int xrunsBefore = probe.Xruns();
    const uint64 droppedBefore = out->CountDropped();
    auto flood = [&](uchar channel) {
      for (int i = 0; i < kEach; ++i) {
        out->SprayNoteOn(channel, uchar(i % 128), uchar(i / 128));
        if (i % 64 == 63) std::this_thread::sleep_for(1ms);
      }
    };
    std::thread a(flood, 0), b(flood, 1);
    a.join();
    b.join();
    EXPECT_EQ(out->WaitUntilSent(5000000), B_OK);
    const size_t expected = size_t(2 * kEach) - size_t(out->CountDropped() - droppedBefore);
    probe.WaitReceived(expected, 10s);
    std::this_thread::sleep_for(50ms);  // nothing more may come
    if (probe.Xruns() != xrunsBefore) {
      std::printf("# attempt %d had an xrun or a late cycle: made again\n", attempt + 1);
      continue;
    }
    const std::vector<kalvo_test::ReceivedEvent> got = probe.Received();
    EXPECT_EQ(got.size(), expected);
    int last[2] = {-1, -1};
    for (const kalvo_test::ReceivedEvent& event : got) {
      ASSERT_EQ(event.bytes.size(), 3u);
      const int channel = event.bytes[0] & 0x0F;
      ASSERT_LT(channel, 2);
      const int index = event.bytes[2] * 128 + event.bytes[1];
      EXPECT_GT(index, last[channel]) << "out of order or twice: channel " << channel;
      last[channel] = index;
    }
    return;
  }
  GTEST_SKIP() << "the server had xruns in every attempt";
}

class Sleeper : public BMidiLocalConsumer {
 public:
  Sleeper() : BMidiLocalConsumer("timeout in") {}
  std::atomic<void*> woken{nullptr};
  std::atomic<bigtime_t> at{0};
  void Timeout(void* data) override {
    at.store(system_time());
    woken.store(data);
  }
};

TEST(MidiJack, TimeoutRunsOnceInTheFirstCycleAfterItsTime) {
  auto* sleeper = new Sleeper;
  Releaser release{sleeper};
  ASSERT_EQ(sleeper->Register(), B_OK);
  int token = 0;
  const bigtime_t when = system_time() + 20000;
  sleeper->SetTimeout(when, &token);
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (sleeper->woken.load() == nullptr && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(sleeper->woken.load(), &token);
  EXPECT_GE(sleeper->at.load(), when);
  EXPECT_LT(sleeper->at.load(), when + 20000) << "more than a few cycles late";
}

// The thread that runs our process callback, seen from inside it.
class CycleWatch : public BMidiLocalConsumer {
 public:
  CycleWatch() : BMidiLocalConsumer("cycle watch") {}
  std::atomic<pid_t> tid{0};
  void CycleDone() override { tid.store(pid_t(syscall(SYS_gettid))); }
};

struct Scheduling {
  int policy = 0;
  int priority = 0;  // SCHED_FIFO / SCHED_RR priority, 0 otherwise
};

// Every thread of this process by id, from /proc (rt_priority and policy are the 40th and
// 41st fields of a task's stat line).
std::map<pid_t, Scheduling> ThreadScheduling() {
  std::map<pid_t, Scheduling> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> after;  // fields 3 onwards
    for (std::string field; fields >> field;) after.push_back(field);
    if (after.size() < 39) continue;
    threads[pid_t(std::stoi(task.path().filename()))] =
        Scheduling{std::stoi(after[38]), std::stoi(after[37])};
  }
  return threads;
}

// A thread at the highest priority, and one at the normal priority that it spawns when told
// (once it runs in real time).
struct Spawned {
  std::atomic<bool> spawnChild{false}, stop{false};
  std::atomic<pid_t> urgent{0}, child{0};
};

int32 ChildEntry(void* arg) {
  auto* spawned = static_cast<Spawned*>(arg);
  spawned->child.store(pid_t(syscall(SYS_gettid)));
  while (!spawned->stop.load()) snooze(1000);
  return B_OK;
}

int32 UrgentEntry(void* arg) {
  auto* spawned = static_cast<Spawned*>(arg);
  spawned->urgent.store(pid_t(syscall(SYS_gettid)));
  while (!spawned->spawnChild.load()) snooze(1000);
  const thread_id child = spawn_thread(ChildEntry, "normal child", B_NORMAL_PRIORITY, arg);
  resume_thread(child);
  while (!spawned->stop.load()) snooze(1000);
  wait_for_thread(child, nullptr);
  return B_OK;
}

TEST(MidiJack, NoThreadOfOursRunsAtOrAboveTheProcessThread) {
  Spawned spawned;
  const thread_id urgent = spawn_thread(UrgentEntry, "urgent", B_REAL_TIME_PRIORITY, &spawned);
  ASSERT_GE(urgent, 0);
  resume_thread(urgent);
  auto* watch = new CycleWatch;
  Releaser release{watch};
  ASSERT_EQ(watch->Register(), B_OK);  // the roster's client is open from here on
  spawned.spawnChild.store(true);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while ((watch->tid.load() == 0 || spawned.child.load() == 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_NE(watch->tid.load(), 0);
  ASSERT_NE(spawned.child.load(), 0);

  const auto threads = ThreadScheduling();
  spawned.stop.store(true);
  wait_for_thread(urgent, nullptr);
  ASSERT_TRUE(threads.count(watch->tid.load()) && threads.count(spawned.urgent.load()) &&
              threads.count(spawned.child.load()));
  // The process thread as it runs: what JACK2 reports, while PipeWire reports a figure of
  // its own.
  const Scheduling process = threads.at(watch->tid.load());
  const bool realTime = process.policy == SCHED_FIFO || process.policy == SCHED_RR;
  for (const auto& [tid, scheduling] : threads) {
    if (tid == watch->tid.load()) continue;
    if (realTime)
      EXPECT_LT(scheduling.priority, process.priority) << "thread " << tid;
    else
      EXPECT_EQ(scheduling.policy, SCHED_OTHER) << "thread " << tid;
  }
  if (!realTime) return;
  // JACK's thread is real-time in this process, so ours may be too: below it, and at most
  // where the urgent priority (120) maps to (30).
  EXPECT_EQ(threads.at(spawned.urgent.load()).policy, SCHED_FIFO);
  EXPECT_EQ(threads.at(spawned.urgent.load()).priority, std::min(30, process.priority - 1));
  EXPECT_EQ(threads.at(spawned.child.load()).policy, SCHED_OTHER) << "inherited real time";
}

TEST(MidiJack, ConnectDisconnectAndIsConnectedBetweenAnyPorts) {
  auto* out = new BMidiLocalProducer("link out");
  Releaser releaseOut{out};
  auto* in = new BMidiLocalConsumer("link in");
  Releaser releaseIn{in};
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);
  Recording recording(OurPort("link out"));
  ASSERT_TRUE(recording.ok);
  BMidiConsumer* recorder = WaitFor<BMidiConsumer>(recording.port, &BMidiRoster::NextConsumer);
  ASSERT_NE(recorder, nullptr);
  // The recorder's own link: PipeWire shows another client's link a moment after it is made.
  EXPECT_TRUE(kalvo_test::eventually([&] { return out->IsConnected(recorder); }, 2s, 1ms));
  EXPECT_FALSE(out->IsConnected(in));
  EXPECT_EQ(out->Connect(in), B_OK);
  EXPECT_EQ(out->Connect(in), B_OK);  // already connected
  EXPECT_TRUE(out->IsConnected(in));
  // A producer found in the roster (ours, as the roster lists it) works the same way.
  BMidiProducer* listed = BMidiRoster::FindProducer(out->ID());
  ASSERT_NE(listed, nullptr);
  EXPECT_TRUE(listed->IsConnected(in));
  EXPECT_EQ(listed->Disconnect(recorder), B_OK);
  EXPECT_FALSE(out->IsConnected(recorder));
  EXPECT_EQ(out->Disconnect(recorder), B_ERROR);  // not connected any more
  EXPECT_EQ(out->Connect(nullptr), B_BAD_VALUE);
}

TEST(MidiJack, RenamingKeepsJackNamesUniqueAndNamesAsGiven) {
  auto* a = new BMidiLocalProducer("");
  Releaser releaseA{a};
  auto* b = new BMidiLocalProducer("");
  Releaser releaseB{b};
  ASSERT_EQ(a->Register(), B_OK);
  ASSERT_EQ(b->Register(), B_OK);  // two empty names are still two JACK ports
  EXPECT_EQ(a->Name(), "");
  ASSERT_EQ(a->SetName("same name"), B_OK);
  ASSERT_EQ(b->SetName("same name"), B_OK);
  EXPECT_EQ(b->Name(), "same name");
  EXPECT_EQ(BMidiRoster::FindProducer(b->ID())->Name(), "same name");
  // Both are still distinct ports; the first has the plain JACK name.
  Recording first(OurPort("same name"), "kalvo-rec-a");
  EXPECT_TRUE(first.ok);
  Recording second(OurPort(("same name #" + std::to_string(b->ID())).c_str()), "kalvo-rec-b");
  EXPECT_TRUE(second.ok);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new JackEnvironment);
  return RUN_ALL_TESTS();
}

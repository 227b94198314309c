// Nothing the JACK process callback reaches allocates, frees, locks or blocks: RealTimeGuard
// watches the C library while every kind of event floods the filter and other threads choose
// instruments, rename the endpoints, connect and disconnect, and make and end endpoints.
#include "FilterHarness.h"
#include "RealTimeGuard.h"

#include <MidiRealTime.h>
#include <OS.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

using filter_test::FilterRig;
using kalvo_test::MidiEvent;

extern "C" int rt_guard_in_callback(void) { return kalvo_midi::RealTime::InProcess() ? 1 : 0; }

namespace {

// What the watch must catch: a hook that allocates and locks.
class Careless : public BMidiLocalConsumer {
 public:
  Careless() : BMidiLocalConsumer("careless in") {}
  std::atomic<int> notes{0};
  void NoteOn(uchar, uchar note, uchar, bigtime_t) override {
    auto* kept = new int(note);
    {
      std::lock_guard<std::mutex> guard(fLock);
      fLast = *kept;
    }
    delete kept;
    notes.fetch_add(1);
  }

 private:
  std::mutex fLock;
  int fLast = 0;
};

// One of every kind the filter meets, at frame 0 (the stream's events follow in the cycle).
std::vector<MidiEvent> EveryKind() {
  const std::vector<std::vector<uint8_t>> kinds = {
      {0xC3, 17},       {0xB4, 7, 99},        {0xB5, 123, 0},          {0xE6, 0x00, 0x40},
      {0xD7, 33},       {0xA8, 60, 20},       {0x99, 61, 100},         {0x89, 61, 0},
      {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},   {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7},
      {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7},   {0xF1, 0x12},            {0xF2, 0x01, 0x02},
      {0xF3, 0x05},     {0xF6},               {0xF8},                  {0xFA},
      {0xFC},           {0xFE},               {0xFF},                  {0x91, 60, 64, 62, 64},
      {0x92, 60, 0xFF, 64},                   {0x90, 60},              {0x3C, 0x40},
      {0xF0, 0x7D, 0x01},                     {0xF4},
  };
  std::vector<MidiEvent> events;
  for (const auto& bytes : kinds) events.push_back(MidiEvent{0, bytes});
  return events;
}

TEST(FilterRealTime, TheProcessCallbackNeitherAllocatesNorLocksNorBlocks) {
  FilterRig rig;
  ASSERT_TRUE(rig.Start()) << rig.Server().Log();
  const std::string client = BMidiRoster::ClientName();

  // First the watch shows that it sees into the callback.
  auto* careless = new Careless;
  ASSERT_EQ(careless->Register(), B_OK);
  ASSERT_EQ(jack_connect(rig.probe.Client(), rig.probe.OutPort().c_str(),
                         (client + ":careless in").c_str()),
            0);
  rt_guard_reset();
  rt_guard_arm(1);
  ASSERT_TRUE(rig.probe.Send({MidiEvent{0, {0x90, 60, 1}}}, nullptr));
  ASSERT_TRUE(run_loop_until([&] { return careless->notes.load() > 0; }, 5000000));
  rt_guard_arm(0);
  EXPECT_GE(rt_guard_count(), 3) << "the allocation, the lock and the free";
  EXPECT_STREQ(rt_guard_first(), "malloc");
  careless->Release();

  std::atomic<bool> stop{false};
  // The window thread: instruments, the lights, the endpoints' names, sprays of its own.
  std::thread window([&] {
    std::mt19937 random(3);
    for (int i = 0; !stop.load(); ++i) {
      const uint8 channel = uint8(random() % 16);
      rig.filter->SetInst(channel, i % 3 == 0 ? int16(INST_ORG) : int16(random() % 128));
      if (i % 5 == 0) rig.filter->ClearAllNoteOnState();
      if (i % 7 == 0) rig.filter->SetNoteOnFlash(i % 14 == 0);
      if (i % 11 == 0) rig.filter->SetName(i % 22 == 0 ? "rt in a" : "rt in b");
      if (i % 13 == 0) rig.producer->SetName(i % 26 == 0 ? "rt out a" : "rt out b");
      rig.producer->SprayNoteOn(15, uint8(i % 128), 1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  // The graph: endpoints made and ended, connected and disconnected while cycles run.
  std::thread graph([&] {
    for (int i = 0; !stop.load(); ++i) {
      auto* in = new BMidiLocalConsumer("rt extra in");
      auto* out = new BMidiLocalProducer("rt extra out");
      in->SetThru(out);
      if (in->Register() == B_OK && out->Register() == B_OK) {
        rig.producer->Connect(in);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        rig.producer->Disconnect(in);
      }
      // Either order: a consumer may outlive its thru producer.
      if (i % 2) {
        in->Release();
        out->Release();
      } else {
        out->Release();
        in->Release();
      }
    }
  });

  rt_guard_reset();
  rt_guard_arm(1);
  rig.probe.ClearReceived();
  rig.probe.StartStream(200, 64);
  const std::vector<MidiEvent> everyKind = EveryKind();
  int batches = 0;
  for (const bigtime_t end = system_time() + 3000000; system_time() < end; ++batches) {
    ASSERT_TRUE(rig.probe.Send(everyKind, nullptr));
    run_loop_for(2000);  // reports reach the view meanwhile
  }
  rig.probe.StopStream();
  stop.store(true);
  window.join();
  graph.join();
  rt_guard_arm(0);

  EXPECT_EQ(rt_guard_count(), 0) << "the first was " << rt_guard_first();
  const auto stats = rig.probe.Stats();
  EXPECT_GT(stats.cyclesSent, 300u);
  EXPECT_GT(stats.eventsReceived, 300u * 200);
  EXPECT_GT(batches, 100);
  rig.Stop();
}

}  // namespace

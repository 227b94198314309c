// An endpoint is never freed while a process cycle is inside it, however long that cycle
// takes and whatever the server does meanwhile.
#include "MidiTestSupport.h"

#include <OS.h>

#include <atomic>

using namespace midi_test;

namespace {

std::atomic<bool> gHookStarted{false};
std::atomic<bigtime_t> gHookEnded{0};

// Holds the process thread for longer than any bound a wait for it might have, then writes
// to itself: had it been freed meanwhile, the sanitizer stops the program there.
class Slow : public BMidiLocalConsumer {
 public:
  Slow() : BMidiLocalConsumer("slow in") {}
  void NoteOn(uchar, uchar note, uchar, bigtime_t) override {
    gHookStarted.store(true);
    for (const bigtime_t until = system_time() + 1500000; system_time() < until;) {
    }
    fLastNote = note;
    gHookEnded.store(system_time());
  }

 private:
  volatile uchar fLastNote = 0;
};

TEST(MidiRelease, ReleaseWaitsForTheCycleThatIsInsideTheEndpoint) {
  kalvo_test::JackServer server;
  ASSERT_TRUE(server.Ok()) << server.Log();
  auto* slow = new Slow;
  ASSERT_EQ(slow->Register(), B_OK);
  kalvo_test::ChildProcess sender;
  ASSERT_TRUE(sender.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                            kalvo_test::UniqueClientName("kalvo-send"), "-c", OurPort("slow in"),
                            "0:0:903C40"}));
  const bigtime_t deadline = system_time() + 5000000;
  while (!gHookStarted.load() && system_time() < deadline) snooze(1000);
  ASSERT_TRUE(gHookStarted.load());
  EXPECT_EQ(slow->Release(), B_OK);
  EXPECT_NE(gHookEnded.load(), 0) << "released while the hook still ran";
  sender.Terminate();
}

}  // namespace

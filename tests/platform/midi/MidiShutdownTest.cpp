// The JACK server going away under a running chain: no crash, no hang, and the roster
// says the service is gone.
#include "MidiTestSupport.h"

#include <atomic>
#include <cstdlib>

#include <unistd.h>

using namespace midi_test;

namespace {

class Forward : public BMidiLocalConsumer {
 public:
  Forward(BMidiLocalProducer* out) : BMidiLocalConsumer("down in"), fOut(out) {}
  void NoteOn(uchar c, uchar n, uchar v, bigtime_t t) override { fOut->SprayNoteOn(c, n, v, t); }

 private:
  BMidiLocalProducer* fOut;
};

// Runs first: without a server nothing answers, and the roster asks again on each call.
TEST(MidiShutdown, NoServerNoRosterUntilOneAnswers) {
  setenv("JACK_DEFAULT_SERVER", ("kalvo-nobody-" + std::to_string(getpid())).c_str(), 1);
  EXPECT_EQ(BMidiRoster::MidiRoster(), nullptr);
  EXPECT_EQ(BMidiRoster::SetClientName(""), B_BAD_VALUE);
  EXPECT_EQ(BMidiRoster::SetClientName(kalvo_test::UniqueClientName("kalvo-down").c_str()), B_OK);
  auto* early = new BMidiLocalProducer("early");
  EXPECT_EQ(early->Register(), B_MIDI_SERVICE_UNAVAILABLE);
  int32 id = 0;
  EXPECT_EQ(BMidiRoster::NextProducer(&id), nullptr);
  early->SprayNoteOn(0, 1, 2);  // dropped, no crash
  EXPECT_EQ(early->Release(), B_OK);
}

// A server that takes the roster's client in and never answers it: the roster gives up
// within its bound, and does not begin a second open beside the one still waiting. PipeWire's
// libjack waits for such a daemon for ever; a jackd stopped that way does not end on
// SIGTERM afterwards, and a killed one costs JACK's registry a slot, so it is PipeWire's.
TEST(MidiShutdown, AServerThatNeverAnswersIsNoRosterAndHoldsNobodyLong) {
  if (!kalvo_test::WantsPipeWire()) GTEST_SKIP() << "run on PipeWire's JACK";
  kalvo_test::JackServer server;
  ASSERT_TRUE(server.Ok()) << server.Log();
  server.Freeze(true);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(BMidiRoster::MidiRoster(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(BMidiRoster::MidiRoster(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - again, 100ms) << "a second open waited too";
  server.Freeze(false);
}

TEST(MidiShutdown, ServerGoingAwayLeavesEverythingInvalidAndNothingBlocks) {
  kalvo_test::JackServer server;
  ASSERT_TRUE(server.Ok()) << server.Log();
  ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);
  EXPECT_EQ(BMidiRoster::ClientName(), kalvo_test::UniqueClientName("kalvo-down"));
  auto* out = new BMidiLocalProducer("down out");
  auto* in = new Forward(out);
  auto* muting = new BMidiLocalProducer("down mute", true);
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);
  ASSERT_EQ(out->Connect(in), B_OK);  // a loop, so the callback is busy spraying
  ASSERT_EQ(muting->Connect(in), B_OK);
  BMidiConsumer* listed = BMidiRoster::FindConsumer(in->ID());
  ASSERT_NE(listed, nullptr);

  std::atomic<bool> stop{false};
  std::thread sprayer([&] {
    while (!stop.load()) {
      out->SprayNoteOn(0, 60, 1);
      muting->SprayNoteOn(0, 61, 1);
      std::this_thread::sleep_for(100us);
    }
  });
  std::this_thread::sleep_for(50ms);
  server.Stop();

  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (BMidiRoster::MidiRoster() != nullptr && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(BMidiRoster::MidiRoster(), nullptr);
  EXPECT_FALSE(in->IsValid());
  EXPECT_FALSE(listed->IsValid());
  EXPECT_EQ(BMidiRoster::FindConsumer(in->ID()), nullptr);
  int32 id = 0;
  EXPECT_EQ(BMidiRoster::NextEndpoint(&id), nullptr);

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(muting->WaitUntilSent(2000000), B_MIDI_SERVICE_UNAVAILABLE);
  EXPECT_NE(out->Connect(in), B_OK);
  EXPECT_FALSE(out->IsConnected(in));
  EXPECT_EQ(out->SetName("renamed while down"), B_OK);  // kept for the endpoint
  EXPECT_EQ(out->Name(), "renamed while down");
  auto* late = new BMidiLocalConsumer("late");
  EXPECT_EQ(late->Register(), B_MIDI_SERVICE_UNAVAILABLE);
  stop.store(true);
  sprayer.join();
  EXPECT_EQ(in->Release(), B_OK);
  EXPECT_EQ(out->Release(), B_OK);
  EXPECT_EQ(muting->Release(), B_OK);
  EXPECT_EQ(late->Release(), B_OK);
  EXPECT_EQ(BMidiRoster::Sync(1000000), B_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "something waited on the dead server";
}

}  // namespace

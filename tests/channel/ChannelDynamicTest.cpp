// INST_RAND_DYNAMIC on a clock the test moves: the voices and intervals drawn, when each tick
// comes, and which timers stop. How punctual the real timers are is TimerTest's.
#include "ChannelTestSupport.h"
#include "ViewTestClock.h"

using namespace channel_test;

namespace {

testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment);

constexpr bigtime_t kSecond = 1000000;

class RandomDynamic : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Environment::server->Ok()) << Environment::server->Log();
    kalvo_view_env().clock = &clock;
    rig = std::make_unique<ViewRig>();
    ASSERT_TRUE(rig->probeOk);
  }
  void TearDown() override {
    rig.reset();
    kalvo_view_env().clock = nullptr;
  }
  void Advance(bigtime_t by) {
    clock.Advance(by, [this] { rig->Flush(); });
  }
  // The random-voice ticks of a channel, in clock time after `from`.
  std::vector<bigtime_t> RandTicks(int16 channel, bigtime_t from) const {
    std::vector<bigtime_t> out;
    for (const ViewTestClock::Tick& t : clock.ticks)
      if (t.what == MSG_RAND_TIMER && t.channel == channel) out.push_back(t.time - from);
    return out;
  }
  std::vector<uint8> VoicesOn(uint8 channel) const {
    std::vector<uint8> out;
    for (const ProgramOut& p : rig->ProgramsOn(channel)) out.push_back(p.program);
    return out;
  }

  ViewTestClock clock;  // outlives the view
  std::unique_ptr<ViewRig> rig;
};

TEST_F(RandomDynamic, NewVoicesEvery10To29WholeSecondsUntilAnotherChoice) {
  // Each draw is a voice (r mod 128) and then an interval (r mod 20 + 10 seconds).
  struct Draw {
    int voiceRand, intervalRand;
    uint8 voice;
    bigtime_t seconds;
  };
  const Draw draws[] = {{200, 40, 72, 10}, {300, 39, 44, 29}, {5, 27, 5, 17}, {127, 19, 127, 29}};
  // Channels 1–8 change too, with the shortest interval, then get a plain voice: their
  // timers must stop before the first of them would tick. They draw right after channel 0.
  clock.rands = {draws[0].voiceRand, draws[0].intervalRand};
  for (int i = 1; i <= 8; i++) clock.rands.insert(clock.rands.end(), {i, 0});
  for (size_t i = 1; i < std::size(draws); i++)
    clock.rands.insert(clock.rands.end(), {draws[i].voiceRand, draws[i].intervalRand});
  const bigtime_t chosen = clock.Now();
  ASSERT_TRUE(choose(rig->view->TrackView(0), INST_RAND_DYNAMIC));
  for (int16 i = 1; i <= 8; i++) {
    ASSERT_TRUE(choose(rig->view->TrackView(i), INST_RAND_DYNAMIC));
    ASSERT_TRUE(choose(rig->view->TrackView(i), 5));
  }
  rig->Flush();
  EXPECT_TRUE(rig->view->IsRandTimerEnabled(0));
  for (int16 i = 1; i <= 8; i++) EXPECT_FALSE(rig->view->IsRandTimerEnabled(i));

  Advance(60 * kSecond);
  ASSERT_TRUE(rig->WaitPrograms(1 + 8 * 2 + 3));
  rig->Flush();
  // Each tick comes one drawn interval after the one before and draws the next; the last
  // interval runs past the 60 s.
  std::vector<bigtime_t> due;
  bigtime_t at = 0;
  for (size_t i = 0; i + 1 < std::size(draws); i++) due.push_back(at += draws[i].seconds * kSecond);
  EXPECT_EQ(RandTicks(0, chosen), due);
  std::vector<uint8> voices;
  for (const Draw& d : draws) voices.push_back(d.voice);
  EXPECT_EQ(VoicesOn(0), voices);
  EXPECT_TRUE(clock.rands.empty());
  EXPECT_EQ(rig->view->TrackInst(0), INST_RAND_DYNAMIC);
  EXPECT_EQ(rig->view->TrackView(0)->SpecialInst(), INST_RAND_DYNAMIC);
  EXPECT_TRUE(rig->view->IsRandTimerEnabled(0));
  for (int16 i = 1; i <= 8; i++) {
    EXPECT_TRUE(RandTicks(i, chosen).empty()) << i;
    EXPECT_EQ(VoicesOn(uint8(i)), (std::vector<uint8>{uint8(i), 5})) << i;
  }
  EXPECT_TRUE(rig->view->RecordedChanges(0).empty());  // redraws are never recorded

  ASSERT_TRUE(choose(rig->view->TrackView(0), INST_ORG));
  rig->Flush();
  EXPECT_FALSE(rig->view->IsRandTimerEnabled(0));
  Advance(60 * kSecond);
  EXPECT_EQ(RandTicks(0, chosen).size(), 3u);
}

TEST_F(RandomDynamic, ALanguageChangeDrawsANewIntervalFromThatMoment) {
  // First 25 s; at the change, 10 s: the old schedule cannot pass for the new one.
  clock.rands = {10, 15, 20, 0, 30, 19};
  const bigtime_t chosen = clock.Now();
  ASSERT_TRUE(choose(rig->view->TrackView(0), INST_RAND_DYNAMIC));
  ASSERT_TRUE(rig->WaitPrograms(1));
  Advance(2 * kSecond);

  rig->window->PostMessage(MSG_LANGUAGE_CHANGED, rig->view);
  ASSERT_TRUE(rig->WaitPrograms(1 + 16));
  EXPECT_TRUE(rig->view->IsRandTimerEnabled(0));

  Advance(25 * kSecond);
  ASSERT_TRUE(rig->WaitPrograms(1 + 16 + 1));
  rig->Flush();
  EXPECT_EQ(RandTicks(0, chosen), (std::vector<bigtime_t>{12 * kSecond}));
  EXPECT_EQ(VoicesOn(0), (std::vector<uint8>{10, 20, 30}));
  EXPECT_EQ(rig->view->TrackInst(0), INST_RAND_DYNAMIC);
  EXPECT_TRUE(clock.rands.empty());
  // The other channels were sent again once, at the change.
  for (uint8 channel = 1; channel < 16; channel++) EXPECT_EQ(rig->ProgramsOn(channel).size(), 1u) << int(channel);
}

}  // namespace

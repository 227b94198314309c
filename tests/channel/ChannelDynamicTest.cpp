// INST_RAND_DYNAMIC with the product's own timers: about 45 seconds of real time.
#include "ChannelTestSupport.h"

#include <cstdlib>

using namespace channel_test;

namespace {

testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment);

constexpr bigtime_t kSecond = 1000000;

TEST(RandomDynamic, NewVoicesEvery10To29SecondsUntilAnotherChoice) {
  ASSERT_TRUE(Environment::server->Ok()) << Environment::server->Log();
  ViewRig rig;
  ASSERT_TRUE(rig.probeOk);
  ASSERT_TRUE(choose(rig.view->TrackView(0), INST_RAND_DYNAMIC));
  // Channels 1–8 change too, then get a plain voice at once: their timers must stop.
  for (int16 i = 1; i <= 8; i++) {
    ASSERT_TRUE(choose(rig.view->TrackView(i), INST_RAND_DYNAMIC));
    ASSERT_TRUE(choose(rig.view->TrackView(i), 5));
  }
  ASSERT_TRUE(rig.WaitPrograms(17));
  const bigtime_t chosen = rig.ProgramsOn(0).at(0).time;
  EXPECT_TRUE(rig.view->IsRandTimerEnabled(0));
  for (int16 i = 1; i <= 8; i++) EXPECT_FALSE(rig.view->IsRandTimerEnabled(i));

  // Every interval is at most 29 s; wait past it, plus the time a cycle takes.
  run_loop_until([&] { return system_time() > chosen + 29 * kSecond + 300000; }, 31 * kSecond);
  auto ch0 = rig.ProgramsOn(0);
  ASSERT_GE(ch0.size(), 2u);
  const bigtime_t interval = ch0[1].time - ch0[0].time;
  EXPECT_GE(interval, 10 * kSecond - 20000);
  EXPECT_LE(interval, 29 * kSecond + 20000);
  // A drawn interval is whole seconds.
  const bigtime_t rest = interval % kSecond;
  EXPECT_TRUE(rest < 20000 || rest > kSecond - 20000) << interval;
  EXPECT_EQ(rig.view->TrackInst(0), INST_RAND_DYNAMIC);
  EXPECT_EQ(rig.view->TrackView(0)->SpecialInst(), INST_RAND_DYNAMIC);
  EXPECT_TRUE(rig.view->IsRandTimerEnabled(0));
  for (int16 i = 1; i <= 8; i++) {
    auto programs = rig.ProgramsOn(uint8(i));
    ASSERT_EQ(programs.size(), 2u) << i;
    EXPECT_EQ(programs[1].program, 5);
  }
  EXPECT_TRUE(rig.view->RecordedChanges(0).empty());  // redraws are never recorded

  ASSERT_TRUE(choose(rig.view->TrackView(0), INST_ORG));
  rig.Flush();
  EXPECT_FALSE(rig.view->IsRandTimerEnabled(0));
}

// The first seed whose draws (a voice, then an interval in seconds) meet `fits`.
template <typename Fits>
unsigned seed_where(Fits fits) {
  for (unsigned seed = 1;; seed++) {
    std::srand(seed);
    const int voice = std::rand() % 128;
    const int seconds = std::rand() % 20 + 10;
    if (fits(voice, seconds)) return seed;
  }
}

TEST(RandomDynamic, ALanguageChangeDrawsANewIntervalFromThatMoment) {
  ASSERT_TRUE(Environment::server->Ok()) << Environment::server->Log();
  ViewRig rig;
  ASSERT_TRUE(rig.probeOk);
  // First a long interval; at the change a short one, so the old schedule cannot pass for it.
  const unsigned longSeed = seed_where([](int, int seconds) { return seconds >= 25; });
  std::srand(longSeed);
  const int firstVoice = std::rand() % 128;
  std::srand(longSeed);
  ASSERT_TRUE(choose(rig.view->TrackView(0), INST_RAND_DYNAMIC));
  ASSERT_TRUE(rig.WaitPrograms(1));
  run_loop_for(2 * kSecond);

  const unsigned shortSeed =
      seed_where([&](int voice, int seconds) { return seconds == 10 && voice != firstVoice; });
  std::srand(shortSeed);
  const int voice = std::rand() % 128;
  std::srand(shortSeed);
  rig.window->PostMessage(MSG_LANGUAGE_CHANGED, rig.view);
  ASSERT_TRUE(run_loop_until([&] { return rig.ProgramsOn(0).size() >= 2; }, kDeadline));
  const ProgramOut changed = rig.ProgramsOn(0).at(1);
  EXPECT_EQ(changed.program, voice);
  EXPECT_TRUE(rig.view->IsRandTimerEnabled(0));

  run_loop_until([&] { return rig.ProgramsOn(0).size() >= 3; }, 11 * kSecond);
  auto ch0 = rig.ProgramsOn(0);
  ASSERT_EQ(ch0.size(), 3u);
  EXPECT_EQ(ch0[0].program, firstVoice);
  EXPECT_LE(std::llabs(ch0[2].time - changed.time - 10 * kSecond), 20000) << ch0[2].time - changed.time;
  // The other channels were sent again once, at the change.
  for (uint8 channel = 1; channel < 16; channel++) EXPECT_EQ(rig.ProgramsOn(channel).size(), 1u) << int(channel);
  EXPECT_EQ(rig.view->TrackInst(0), INST_RAND_DYNAMIC);
}

}  // namespace

// INST_RAND_DYNAMIC with the product's own timers: about 30 seconds of real time.
#include "ChannelTestSupport.h"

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

}  // namespace

// The main view between two probe clients of a private JACK server: what leaves its output
// when the user chooses, and how recorded choices play back.
#include "ChannelTestSupport.h"

#include <CheckBox.h>
#include <InstStringView.h>
#include <TextKeys.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <set>

using namespace channel_test;

namespace {

constexpr bigtime_t kMs = 1000;
// Choices made from the window thread leave at the start of the next JACK cycle (5.3 ms).
constexpr bigtime_t kLate = 15 * kMs;

std::vector<uint8> channels_of(const std::vector<ProgramOut>& programs) {
  std::vector<uint8> out;
  for (const ProgramOut& p : programs) out.push_back(p.channel);
  return out;
}

// The Program Changes of a channel that left more than 50 ms after `start`.
std::vector<ProgramOut> after(const std::vector<ProgramOut>& programs, bigtime_t start) {
  std::vector<ProgramOut> out;
  for (const ProgramOut& p : programs)
    if (p.time > start + 50 * kMs) out.push_back(p);
  return out;
}

class JackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Environment::server->Ok()) << Environment::server->Log();
    rig = std::make_unique<ViewRig>();
    ASSERT_TRUE(rig->probeOk);
  }
  void TearDown() override { rig.reset(); }
  void SetRecordBox(bool on) {
    rig->view->CBoxD4()->SetValue(on ? B_CONTROL_ON : B_CONTROL_OFF);
    rig->window->PostMessage(MSG_CBOX_D4, rig->view);
    rig->Flush();
  }
  std::unique_ptr<ViewRig> rig;
};

TEST_F(JackTest, AChoiceFromTheRowsMenuLeavesAsAProgramChange) {
  TTrackView* row = rig->view->TrackView(5);
  BPoint inField = row->InstField()->Frame().LeftTop() + BPoint(20, 5);
  row->MouseDownLeft(inField);
  QMenu* menu = nullptr;
  ASSERT_TRUE(run_loop_until([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr && menu->isVisible();
  }, kDeadline));
  QAction* guitar = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QString::fromUtf8(kalvo_text("GM_Voice_Group_General_3"))) guitar = a;
  ASSERT_NE(guitar, nullptr);
  // The group item itself, not a voice in it.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(guitar).center());
  ASSERT_TRUE(rig->WaitPrograms(1));
  rig->Flush();
  auto programs = rig->Programs();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].channel, 5);
  EXPECT_EQ(programs[0].program, 24);
  EXPECT_EQ(std::string(row->InstField()->Text()), kalvo_text(gm_voice_key(24).c_str()));
}

TEST_F(JackTest, TheMasterReachesExactlyItsSlaves) {
  ASSERT_TRUE(choose(rig->view->TrackView(3), 50));
  ASSERT_TRUE(choose(rig->view->TrackView(6), 51));
  rig->view->TrackView(3)->SetSlave(false);
  rig->view->TrackView(6)->SetSlave(false);
  rig->Flush();
  rig->Settle();
  ASSERT_TRUE(choose(rig->view->MasterView(), 24));
  ASSERT_TRUE(rig->WaitPrograms(14));
  rig->Flush();
  auto programs = rig->Programs();
  EXPECT_EQ(channels_of(programs), (std::vector<uint8>{0, 1, 2, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  for (const ProgramOut& p : programs) EXPECT_EQ(p.program, 24);
  EXPECT_EQ(rig->view->MasterInst(), 24);
  EXPECT_EQ(std::string(rig->view->MasterView()->InstField()->Text()), kalvo_text(gm_voice_key(24).c_str()));
  EXPECT_EQ(rig->view->TrackInst(3), 50);
  EXPECT_EQ(rig->view->TrackInst(6), 51);
}

TEST_F(JackTest, StaticRandomOnTheMasterDrawsAVoicePerSlave) {
  rig->view->TrackView(9)->SetSlave(false);
  std::srand(77);
  std::vector<uint8> expected;
  for (int i = 0; i < 15; i++) expected.push_back(uint8(std::rand() % 128));
  std::srand(77);
  ASSERT_TRUE(choose(rig->view->MasterView(), INST_RAND_STATIC));
  ASSERT_TRUE(rig->WaitPrograms(15));
  rig->Flush();
  auto programs = rig->Programs();
  ASSERT_EQ(programs.size(), 15u);
  std::set<uint8> distinct;
  for (size_t i = 0; i < programs.size(); i++) {
    EXPECT_EQ(programs[i].program, expected[i]) << i;
    distinct.insert(programs[i].program);
  }
  EXPECT_GT(distinct.size(), 1u);
  for (int16 i = 0; i < 16; i++) {
    EXPECT_EQ(rig->view->TrackInst(i), i == 9 ? INST_ORG : INST_RAND_STATIC);
    EXPECT_FALSE(rig->view->IsRandTimerEnabled(i));
  }
  EXPECT_EQ(std::string(rig->view->MasterView()->InstField()->Text()), kalvo_text("GM_Voice_Rand_Static"));
  const std::string l = kalvo_text("LPar"), r = kalvo_text("RPar");
  EXPECT_EQ(std::string(rig->view->TrackView(0)->InstField()->Text()),
            kalvo_text("GM_Voice_Rand_Static") + l + kalvo_text(gm_voice_key(expected[0]).c_str()) + r);
}

TEST_F(JackTest, OriginalResendsTheLastReceivedProgram) {
  ASSERT_TRUE(choose(rig->view->TrackView(2), 40));
  rig->Flush();
  rig->Settle();
  rig->Send({0xC2, 33});  // goes out as 40
  ASSERT_TRUE(rig->WaitPrograms(1));
  EXPECT_EQ(rig->Programs()[0].program, 40);
  rig->Settle();
  ASSERT_TRUE(choose(rig->view->TrackView(2), INST_ORG));
  ASSERT_TRUE(rig->WaitPrograms(1));
  rig->Flush();
  auto programs = rig->Programs();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].channel, 2);
  EXPECT_EQ(programs[0].program, 33);
  const std::string l = kalvo_text("LPar"), r = kalvo_text("RPar");
  EXPECT_EQ(std::string(rig->view->TrackView(2)->InstField()->Text()),
            kalvo_text("GM_Voice_Group_Org") + l + kalvo_text(gm_voice_key(33).c_str()) + r);
}

TEST_F(JackTest, NoteOnFlashOffDarkensTheRowsAndTheFilterStopsLightingThem) {
  static bool flash = true;
  kalvo_view_env().noteOnFlash = [] { return flash; };
  auto lit = [&](int16 channel) { return rig->view->TrackView(channel)->ViewColor() == COLOR_FLASH; };
  // A note on, then a program change behind it: once that is out, the note on was handled.
  auto noteThenProgram = [&](uint8 channel) {
    rig->Settle();
    rig->Send({uint8(0x90 | channel), 60, 100});
    rig->Send({uint8(0xC0 | channel), 5});
    ASSERT_TRUE(rig->WaitPrograms(1));
    run_loop_for(100000);  // any report of the note on
  };
  noteThenProgram(2);
  // A loaded machine can deliver the report later than the wait above.
  EXPECT_TRUE(run_loop_until([&] { return lit(2); }, 2000000));

  flash = false;
  rig->window->PostMessage(MSG_NOTE_ON_FLASH_CHANGED, rig->view);
  // A report the filter sent before it heard of the change: no off-report will follow it.
  BMessage inFlight(MSG_NOTE_ON_STATE);
  inFlight.AddInt16("Channel", 5);
  inFlight.AddBool("TurnOn", true);
  rig->window->PostMessage(&inFlight, rig->view);
  rig->Flush();
  EXPECT_EQ(rig->view->TrackView(2)->ViewColor(), COLOR_WHITE);
  EXPECT_FALSE(lit(5));
  noteThenProgram(3);
  EXPECT_FALSE(lit(3));

  // Back on: nothing changes at once, the next note on lights its row.
  flash = true;
  rig->window->PostMessage(MSG_NOTE_ON_FLASH_CHANGED, rig->view);
  rig->Flush();
  EXPECT_FALSE(lit(2));
  noteThenProgram(4);
  EXPECT_TRUE(run_loop_until([&] { return lit(4); }, 2000000));
  kalvo_view_env().noteOnFlash = nullptr;
}

TEST_F(JackTest, ChoicesAreRecordedAndPlayedBackAtTheirSongTimes) {
  SetRecordBox(true);
  // Not recorded before the first GM System On.
  rig->Post(1, 9, system_time());
  rig->Flush();
  EXPECT_TRUE(rig->view->RecordedChanges(1).empty());

  ASSERT_GT(rig->SendGMSystemOn(), 0);
  ASSERT_TRUE(run_loop_until([&] { return rig->view->SongStarted(); }, kDeadline));
  const bigtime_t start1 = rig->view->SongStartTime();
  rig->view->TrackView(3)->SetSlave(false);
  rig->view->TrackView(6)->SetSlave(false);
  rig->Post(2, 10, rig->view->SongStartTime() + 150 * kMs);
  rig->Post(2, 11, rig->view->SongStartTime() + 150 * kMs);  // same key: the first stays
  rig->Post(2, INST_RAND_STATIC, rig->view->SongStartTime() + 250 * kMs);
  rig->Post(CHANNEL_MASTER, 20, rig->view->SongStartTime() + 300 * kMs);
  rig->Flush();
  using Map = TKalvoView::TRecordedChanges;
  EXPECT_EQ(rig->view->RecordedChanges(2),
            (Map{{150 * kMs, 10}, {250 * kMs, INST_RAND_STATIC}, {300 * kMs, 20}}));
  for (int16 i : {0, 1, 15}) EXPECT_EQ(rig->view->RecordedChanges(i), (Map{{300 * kMs, 20}})) << i;
  EXPECT_TRUE(rig->view->RecordedChanges(3).empty());
  EXPECT_TRUE(rig->view->RecordedChanges(6).empty());
  rig->Settle();

  // The next run of the song: everything back to original, then the entries at their times.
  rig->SendGMSystemOn();
  ASSERT_TRUE(run_loop_until([&] { return rig->view->SongStartTime() != start1; }, kDeadline));
  const bigtime_t start2 = rig->view->SongStartTime();
  ASSERT_TRUE(run_loop_until([&] { return after(rig->ProgramsOn(2), start2).size() >= 3 &&
                                          after(rig->ProgramsOn(15), start2).size() >= 1; },
                             kDeadline));
  run_loop_for(100 * kMs);
  EXPECT_EQ(rig->view->TrackInst(3), INST_ORG);  // the reset reaches non-slaves too
  EXPECT_EQ(rig->view->MasterInst(), INST_ORG);
  // At the GM System On: the reset to the last received program (0) on every channel.
  for (uint8 channel : {0, 2, 3, 6, 15}) {
    auto early = rig->ProgramsOn(channel);
    ASSERT_FALSE(early.empty());
    EXPECT_TRUE(std::any_of(early.begin(), early.end(), [&](const ProgramOut& p) {
      return p.program == 0 && p.time < start2 + 50 * kMs;
    })) << int(channel);
  }
  auto ch2 = after(rig->ProgramsOn(2), start2);
  ASSERT_EQ(ch2.size(), 3u);
  EXPECT_EQ(ch2[0].program, 10);
  EXPECT_EQ(ch2[2].program, 20);
  const bigtime_t due[] = {150 * kMs, 250 * kMs, 300 * kMs};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_GE(ch2[i].time - start2, due[i] - kMs) << i;
    EXPECT_LE(ch2[i].time - start2, due[i] + kLate) << i;
  }
  for (uint8 channel : {0, 1, 15}) {
    auto played = after(rig->ProgramsOn(channel), start2);
    ASSERT_EQ(played.size(), 1u) << int(channel);
    EXPECT_EQ(played[0].program, 20);
    EXPECT_LE(std::llabs(played[0].time - start2 - 300 * kMs), kLate);
  }
  EXPECT_TRUE(after(rig->ProgramsOn(3), start2).empty());
  EXPECT_EQ(rig->view->TrackInst(0), 20);
  EXPECT_EQ(rig->view->MasterInst(), INST_ORG);  // playback sets channels, never the master
  // Every entry played: the timers rest until the next arming.
  for (int16 i = 0; i < 16; i++) EXPECT_FALSE(rig->view->IsD4TimerEnabled(i)) << i;
  // Playback is not recorded again.
  EXPECT_EQ(rig->view->RecordedChanges(2).size(), 3u);
}

TEST_F(JackTest, SwitchingTheBoxOnMidSongPlaysOnlyLaterEntries) {
  SetRecordBox(true);
  rig->SendGMSystemOn();
  ASSERT_TRUE(run_loop_until([&] { return rig->view->SongStarted(); }, kDeadline));
  const bigtime_t start1 = rig->view->SongStartTime();
  rig->Post(5, 30, rig->view->SongStartTime() + 100 * kMs);
  rig->Post(5, 31, rig->view->SongStartTime() + 600 * kMs);
  rig->Flush();
  SetRecordBox(false);
  rig->Post(0, 7, system_time());  // not recorded: the box is off
  rig->Flush();
  EXPECT_TRUE(rig->view->RecordedChanges(0).empty());

  rig->SendGMSystemOn();
  ASSERT_TRUE(run_loop_until([&] { return rig->view->SongStartTime() != start1; }, kDeadline));
  const bigtime_t start2 = rig->view->SongStartTime();
  run_loop_until([] { return false; }, start2 + 300 * kMs - system_time());
  rig->Settle();
  SetRecordBox(true);
  EXPECT_TRUE(rig->view->IsD4TimerEnabled(5));
  ASSERT_TRUE(rig->WaitPrograms(1, kDeadline));
  run_loop_for(100 * kMs);
  auto programs = rig->Programs();
  ASSERT_EQ(programs.size(), 1u);  // no reset, no earlier entry
  EXPECT_EQ(programs[0].channel, 5);
  EXPECT_EQ(programs[0].program, 31);
  EXPECT_GE(programs[0].time - start2, 600 * kMs - kMs);
  EXPECT_LE(programs[0].time - start2, 600 * kMs + kLate);
  EXPECT_EQ(rig->view->TrackInst(0), 7);
}

TEST_F(JackTest, TheBoxSwitchedOnBeforeAnyGMSystemOnArmsNothing) {
  SetRecordBox(false);
  SetRecordBox(true);
  for (int16 i = 0; i < 16; i++) EXPECT_FALSE(rig->view->IsD4TimerEnabled(i));
  EXPECT_FALSE(rig->view->SongStarted());
}

TEST_F(JackTest, ALateTickPlaysOnlyTheLatestDueEntryAndArmsOnlyWhileTheBoxIsOn) {
  SetRecordBox(true);
  rig->SendGMSystemOn();
  ASSERT_TRUE(run_loop_until([&] { return rig->view->SongStarted(); }, kDeadline));
  rig->Post(4, 60, rig->view->SongStartTime() + 10 * kMs);
  rig->Post(4, 61, rig->view->SongStartTime() + 20 * kMs);
  rig->Post(4, 62, rig->view->SongStartTime() + 5000 * kMs);
  rig->Flush();
  rig->Settle();
  // A tick that comes after both early entries fell due.
  BMessage tick(MSG_D4_TIMER);
  tick.AddInt16("Channel", 4);
  rig->window->PostMessage(&tick, rig->view);
  ASSERT_TRUE(rig->WaitPrograms(1));
  rig->Flush();
  auto programs = rig->Programs();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].program, 61);
  EXPECT_TRUE(rig->view->IsD4TimerEnabled(4));  // armed for the entry at 5 s
  SetRecordBox(false);
  EXPECT_FALSE(rig->view->IsD4TimerEnabled(4));

  // A tick that was already queued when the box went off still plays, but arms nothing.
  rig->Settle();
  rig->window->PostMessage(&tick, rig->view);
  ASSERT_TRUE(rig->WaitPrograms(1));
  rig->Flush();
  EXPECT_EQ(rig->Programs().at(0).program, 61);
  EXPECT_FALSE(rig->view->IsD4TimerEnabled(4));
}

}  // namespace

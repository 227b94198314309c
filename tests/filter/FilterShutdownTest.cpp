// The JACK server goes away while events flow and the window thread uses the filter.
#include "FilterHarness.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using filter_test::FilterRig;

namespace {

TEST(FilterShutdown, ServerThatGoesAwayNeitherCrashesNorHangs) {
  FilterRig rig;
  ASSERT_TRUE(rig.Start()) << rig.Server().Log();
  rig.probe.StartStream(200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::atomic<bool> done{false};
  // Allows 150 steps of 100 ms, about 15 s, for the span from the server's stop to the end of
  // rig.Stop, since done is set only after that.
  std::thread watchdog([&] {
    for (int i = 0; i < 150 && !done.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done.load()) {
      std::fprintf(stderr, "hung after the server went away\n");
      // _Exit skips destructors and joins, which a hung thread could block.
      std::_Exit(1);
    }
  });
  std::atomic<bool> stopWindow{false};
  std::thread window([&] {
    for (int i = 0; !stopWindow.load(); ++i) {
      EXPECT_TRUE(rig.filter->SetInst(uint8(i % 16), int16(i % 128)));
      rig.filter->ClearAllNoteOnState();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  rig.Server().Stop();
  run_loop_for(500000);  // reports and roster notices keep being handled
  // rig.Stop releases the filter and nulls its pointer, so the window thread must have ended
  // first.
  stopWindow.store(true);
  window.join();
  // EXPECT, not ASSERT: returning here would destroy the still joinable watchdog and terminate the
  // program.
  EXPECT_EQ(BMidiRoster::MidiRoster(), nullptr);
  rig.Stop();
  done.store(true);
  watchdog.join();
}

}  // namespace

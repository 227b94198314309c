// A program built without the preferences layout: the window cannot be made, and each
// request for it says so in a box.
#include <ChannelProtocol.h>
#include <Globals.h>
#include <KalvoApp.h>
#include <LangProtocol.h>
#include <PrefWin.h>

#include "Boxes.h"
#include "PrivateHome.h"

#include <KalvoTestLoop.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

class NoLayout : public PrivateHome {};

TEST_F(NoLayout, TheWindowReportsNoInitAndEachRequestShowsTheBox) {
  use_private_runtime_dir();
  static int argc = 1;
  static char name[] = "test_app_prefwin_nolayout";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  // No JACK server of this name: the application comes up without its main window.
  setenv("JACK_DEFAULT_SERVER", "kalvo-no-server-here", 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  gPref.SetLanguageFile("");  // the built-in text, which this program has

  auto* window = new TPrefWin(BRect(10, 10, 100, 100));
  EXPECT_EQ(window->InitCheck(), B_NO_INIT);
  EXPECT_EQ(window->PrefView(), nullptr);
  window->Lock();
  window->Quit();

  Boxes boxes;
  auto* app = new TKalvoApp;
  app->BLooper::Run();
  ASSERT_EQ(boxes.fTexts.size(), 1u);  // the MIDI service is missing
  const std::string expected =
      std::string(gLLT.Text("Alert_Caption")) + "\n\n" + gLLT.Text("Err_Cannot_Create_Pref_Win");
  for (int request = 1; request <= 2; request++) {
    app->PostMessage(MSG_PREFS);
    ASSERT_TRUE(run_loop_until([&] { return boxes.fTexts.size() == size_t(1 + request); }, 5000000));
    EXPECT_EQ(boxes.fTexts.back(), expected);
    ASSERT_NE(app->PrefWin(), nullptr);
    EXPECT_EQ(app->PrefWin()->InitCheck(), B_NO_INIT);
  }
  app->Lock();
  app->Quit();
  delete app;
}

}  // namespace

// The main view under a real X server (our own Xvfb): some rows lit, some hidden, one
// random; the photograph from the server's screen is kept as an artifact.
#include "ChannelTestSupport.h"

#include <InstStringView.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace channel_test;

namespace {

class Xvfb {
 public:
  Xvfb() {
    for (int n = 120; n < 250; n++) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      fDisplay = ":" + std::to_string(n);
      break;
    }
    if (fDisplay.empty()) return;
    const char* argv[] = {"Xvfb", fDisplay.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&fPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) fPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    const std::string socket = "/tmp/.X11-unix/X" + fDisplay.substr(1);
    for (int i = 0; i < 200 && fPid > 0 && !fReady; i++) {
      fReady = std::filesystem::exists(socket);
      if (!fReady) usleep(50000);
    }
  }
  ~Xvfb() {
    if (fPid <= 0) return;
    kill(fPid, SIGTERM);
    int status = 0;
    waitpid(fPid, &status, 0);
  }
  bool Ready() const { return fReady; }
  const std::string& Display() const { return fDisplay; }

 private:
  std::string fDisplay;
  pid_t fPid = -1;
  bool fReady = false;
};

TEST(Xvfb, ScreenshotOfTheMainViewWithLitAndHiddenRows) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_TRUE(server.Ready()) << "Xvfb did not start on " << server.Display();
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Environment env;  // the widget application is made now, on the X server
  env.SetUp();
  ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  {
    ViewRig rig(false);
    for (int16 hidden : {2, 3, 9}) {
      BMessage toggle(MSG_VIEW_CHANNEL);
      toggle.AddInt16("Channel", hidden);
      rig.window->PostMessage(&toggle, rig.view);
    }
    for (int16 lit : {0, 4, 5}) {
      BMessage m(MSG_NOTE_ON_STATE);
      m.AddInt16("Channel", lit);
      m.AddBool("TurnOn", true);
      rig.window->PostMessage(&m, rig.view);
    }
    ASSERT_TRUE(choose(rig.view->TrackView(1), 24));
    ASSERT_TRUE(choose(rig.view->TrackView(4), INST_RAND_STATIC));
    ASSERT_TRUE(choose(rig.view->MasterView(), INST_ORG));
    rig.Flush();
    QWindow* handle = rig.window->Widget()->windowHandle();
    ASSERT_TRUE(run_loop_until([&] { return handle != nullptr && handle->isExposed(); }, 10000000));
    run_loop_for(400000);

    const BRect frame = rig.window->Frame();
    EXPECT_EQ(frame.IntegerHeight(), 58 + 13 * 29);
    QImage image = QGuiApplication::primaryScreen()
                       ->grabWindow(0, int(frame.left), int(frame.top), frame.IntegerWidth() + 1,
                                    frame.IntegerHeight() + 1)
                       .toImage();
    ASSERT_EQ(image.width(), 220);
    const char* dir = getenv("KALVO_ARTIFACTS_DIR");
    const std::string folder = dir != nullptr ? dir : "artifacts";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string path = folder + "/channel_main_view.png";
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;

    // Row of channel 5 (index 4) is the fourth shown row: lit beside its field, the field
    // itself panel grey, and the bevel around it.
    auto rowTop = [&](int16 channel) { return int(rig.view->TrackView(channel)->Frame().top); };
    const int lit = rowTop(4), plain = rowTop(6);
    EXPECT_EQ(QColor(image.pixel(215, lit + 15)), QColor(255, 220, 220));
    EXPECT_EQ(QColor(image.pixel(215, plain + 15)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(image.pixel(100, lit + 5)), QColor(152, 152, 152));
    EXPECT_EQ(QColor(image.pixel(100, lit + 27)), QColor(96, 96, 96));
    EXPECT_EQ(QColor(image.pixel(208, lit + 24)), QColor(216, 216, 216));
    rig.Flush();
  }
  run_loop_for(50000);
  env.TearDown();
  delete QCoreApplication::instance();  // before the server goes
}

}  // namespace

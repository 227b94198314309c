// The main view under a real X server (our own Xvfb): some rows lit, some hidden, one
// random; the photograph from the server's screen is kept as an artifact.
#include "ChannelTestSupport.h"

#include <InstStringView.h>
#include <XvfbServer.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace channel_test;
using kalvo_test::Xvfb;

namespace {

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

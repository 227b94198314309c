// Under a real X server (our own Xvfb): a window with a check box, a menu field and a bevel
// drawn by Draw() is shown, photographed from the server's screen and kept as an artifact.
#include <Application.h>
#include <CheckBox.h>
#include <KalvoTestLoop.h>
#include <XvfbServer.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <View.h>
#include <Window.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using kalvo_test::Xvfb;

namespace {

constexpr rgb_color kLeftTop1 = {152, 152, 152, 255};
constexpr rgb_color kRightBottom2 = {96, 96, 96, 255};

// A row as the channel rows draw it: a bevel around a field at (41, 7, 210, 25).
class BevelView : public BView {
 public:
  BevelView() : BView(BRect(0, 40, 219, 69), "bevel", B_FOLLOW_NONE, B_WILL_DRAW) {
    SetViewColor(255, 255, 255);
  }
  void Draw(BRect) override {
    const float l = 41, t = 7, r = 210, b = 25;
    SetHighColor(kLeftTop1);
    StrokeLine(BPoint(r + 2, t - 2), BPoint(l - 2, t - 2));
    StrokeLine(BPoint(l - 2, b + 2));
    SetHighColor(kRightBottom2);
    StrokeLine(BPoint(l - 2, b + 2), BPoint(r + 2, b + 2));
    StrokeLine(BPoint(r + 2, t - 2));
  }
};

TEST(Xvfb, ScreenshotOfAWindowWithControlsAndABevel) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_TRUE(server.Ready()) << "Xvfb did not start on " << server.Display();
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  ensure_qt_application();
  ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);

  auto* window = new BWindow(BRect(60, 60, 279, 169), "Screenshot", B_TITLED_WINDOW,
                             B_NOT_ZOOMABLE | B_NOT_RESIZABLE);
  window->AddChild(new BCheckBox(BRect(10, 8, 120, 28), "CBox", "Flash & go", new BMessage('cbox')));
  auto* popup = new BPopUpMenu("-----");
  auto* english = new BMenuItem("English", new BMessage('mlng'));
  popup->AddItem(english);
  english->SetMarked(true);
  window->AddChild(new BMenuField(BRect(10, 75, 210, 97), "MField", "Lng", popup));
  window->AddChild(new BevelView);
  window->Show();
  QWindow* handle = window->Widget()->windowHandle();
  ASSERT_TRUE(run_loop_until([&] { return handle != nullptr && handle->isExposed(); }, 10000000));
  run_loop_for(300000);  // let the server finish drawing

  BRect frame = window->Frame();
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
      0, int(frame.left), int(frame.top), frame.IntegerWidth() + 1, frame.IntegerHeight() + 1);
  QImage image = shot.toImage();
  ASSERT_EQ(image.width(), frame.IntegerWidth() + 1);
  const char* dir = getenv("KALVO_ARTIFACTS_DIR");
  std::string folder = dir != nullptr ? dir : "artifacts";
  QDir().mkpath(QString::fromStdString(folder));
  std::string path = folder + "/interface_xvfb_window.png";
  EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;

  // The bevel as the X server shows it (the row starts 40 pixels down).
  EXPECT_EQ(QColor(image.pixel(100, 40 + 5)), QColor(152, 152, 152));
  EXPECT_EQ(QColor(image.pixel(100, 40 + 27)), QColor(96, 96, 96));
  EXPECT_EQ(QColor(image.pixel(100, 40 + 15)), QColor(255, 255, 255));
  // The panel grey of the window behind the controls.
  EXPECT_EQ(QColor(image.pixel(215, 5)), QColor(216, 216, 216));

  window->Lock();
  window->Quit();
  run_loop_for(50000);
  delete QCoreApplication::instance();  // before the server goes
}

}  // namespace

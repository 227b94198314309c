// Pictures of the real program for its help page and the README, taken from the X server
// under our own Xvfb (pop-up menus are windows of their own there), with the English texts, a
// small project and a FluidSynth on the private JACK server. They go to
// $KALVO_SCREENSHOT_DIR (`make screenshots` sets it to resources/help/), else to the artifacts.
#include "ProgramFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <memory>
#include <set>

namespace {

using namespace kalvo_e2e;

// One picture. `steps` bring it on screen from the bare main window: key names pressed into
// the program's newest window, or "click:X,Y" in it. `window` is the title of the window the
// picture shows; without one it shows the main window with every menu open over it. `close`
// are the keys that put that window away again.
struct Shot {
  const char* file;
  const char* steps;
  const char* window;
  const char* close;
};

// The icon sits at (12, 12); channel row n's instrument field is centred at y = 45 + 29 n. A
// window's title is the one the window sets (X's WM_NAME, without the program's name that Qt
// adds for the window manager).
const Shot kShots[] = {
    {"main-window.png", "", "", ""},
    {"main-menu.png", "click:12,12 f Down Down Right", "", ""},
    {"midi-out-menu.png", "click:12,12 o", "", ""},
    {"instrument-menu.png", "click:120,132 Down Down Down Down Down Down Down Down Down Right", "", ""},
    {"about-window.png", "click:12,12 h a", "About Vintaro Kalivox", "Return"},
    {"preferences-window.png", "click:12,12 t p", "Preferences", "Escape"},
    {"shared-preferences-window.png", "click:12,12 t s", "KORVAL Common Preferences", "c"},
};

// Its MIDI input is "FluidSynth:midi_00": the picture must not change from run to run.
constexpr const char* kSynth = "FluidSynth";
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string project(const char* title) {
  // Three channels with voices of their own (not following the master), the rest original.
  std::string text = std::string("KalvoProj$1\n\n// Project title\n") + title + "\nStatic\n";
  text += "\n// Slave channels\n0001111111111111\n\n// Shown channels\n1111111111111111\n";
  text += "\n// Channel data\n0\n33\n48\n";
  for (int c = 3; c < 16; c++) text += "-9\n";
  return text;
}

// Colours, counted up to 17: a picture of one or two colours shows nothing.
int colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height() && seen.size() <= 16; y += 2)
    for (int x = 0; x < image.width() && seen.size() <= 16; x += 2)
      if (qAlpha(image.pixel(x, y)) != 0) seen.insert(image.pixel(x, y));
  return int(seen.size());
}

class Screenshots : public Program {
 protected:
  QRect Geometry(const std::string& window) {
    std::map<std::string, int> values;
    for (const std::string& line : tool_lines({"xdotool", "getwindowgeometry", "--shell", window})) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
  }
  // A window's place and size once it has stopped changing (a window lays itself out after it
  // is shown).
  QRect SettledGeometry(const std::string& window) {
    QRect now = Geometry(window), last;
    for (int i = 0; i < 40 && now != last; i++) {
      std::this_thread::sleep_for(50ms);
      last = now;
      now = Geometry(window);
    }
    return now;
  }
  // Every step opens or closes a menu level or a window, except a move within the open menu,
  // whose key goes to the same menu as the next step's.
  void Step(const ChildProcess& program, const std::string& step) {
    const size_t before = VisibleWindows(program).size();
    const std::string window = NewestWindow(program);
    int x = 0, y = 0;
    if (sscanf(step.c_str(), "click:%d,%d", &x, &y) == 2) {
      tool_lines({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                  "click", "1"});
    } else {
      tool_lines({"xdotool", "windowfocus", "--sync", window});
      tool_lines({"xdotool", "key", step});
    }
    if (step == "Down" || step == "Up") return;
    wait_for([&] { return VisibleWindows(program).size() != before; }, 5000ms);
  }
  // Escape closes one menu level at a time; a click could land on an entry instead.
  bool CloseMenus(const ChildProcess& program) {
    for (int i = 0; i < 8 && VisibleWindows(program).size() > 1; i++) Step(program, "Escape");
    return VisibleWindows(program).size() == 1;
  }
  // The screen where the windows lie, once two looks a moment apart see the same (what was
  // just opened is drawn); everything else transparent. Saved under `file`.
  QImage Photograph(const std::vector<QRect>& windows, const std::string& file) {
    QRect all;
    for (const QRect& r : windows) all = all.united(r);
    auto look = [&] {
      return QGuiApplication::primaryScreen()
          ->grabWindow(0, all.x(), all.y(), all.width(), all.height())
          .toImage()
          .convertToFormat(QImage::Format_ARGB32);
    };
    QImage image = look();
    for (int i = 0, same = 0; i < 60 && same < 2; i++) {
      std::this_thread::sleep_for(50ms);
      QImage again = look();
      same = again == image ? same + 1 : 0;
      image = again;
    }
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++) {
        const QPoint at(all.x() + x, all.y() + y);
        if (std::none_of(windows.begin(), windows.end(), [&](const QRect& r) { return r.contains(at); }))
          image.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    const char* dir = getenv("KALVO_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0') dir = getenv("KALVO_ARTIFACTS_DIR");
    const fs::path folder = dir != nullptr ? dir : "artifacts";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / file).string()), "PNG")) << folder / file;
    return image;
  }
  // Starts the program with one project and quits it, so the project joins the recent list.
  void OpenOnce(const fs::path& file) {
    ChildProcess program;
    ASSERT_TRUE(Start(&program, {file.string()})) << file;
    const std::string window = WindowOf(program);
    ASSERT_FALSE(window.empty());
    PressKey(window, "ctrl+q");
    ASSERT_NE(program.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
  }
};

TEST_F(Screenshots, TheMainWindowItsMenusAndItsWindows) {
  ASSERT_TRUE(fs::exists(kSoundFont)) << "no General MIDI sound font";
  static int argc = 1;
  static char name[] = "test_e2e_screenshots";
  static char* argv[] = {name, nullptr};
  auto screen = std::make_unique<QGuiApplication>(argc, argv);

  const fs::path songs = fHome / "songs";
  fs::create_directories(songs);
  for (const char* title : {"Dance", "Ballad", "Evening Song"}) {
    std::string file = title == std::string("Evening Song") ? "evening" : title;
    std::transform(file.begin(), file.end(), file.begin(), ::tolower);
    std::ofstream(songs / (file + ".kvop"), std::ios::binary) << project(title);
  }
  // The recent list then reads evening, ballad, dance.
  OpenOnce(songs / "dance.kvop");
  OpenOnce(songs / "ballad.kvop");

  const int shellPort = kalvo_test::FreeTcpPort();
  ASSERT_GT(shellPort, 0);
  ChildProcess synth;
  ASSERT_TRUE(synth.Start({"fluidsynth", "-a", "jack", "-m", "jack", "-s", "-i", "-o",
                           "shell.port=" + std::to_string(shellPort), "-o",
                           std::string("midi.jack.id=") + kSynth, "-o",
                           std::string("audio.jack.id=") + kSynth, kSoundFont}));
  JackPatchbay jack;
  ASSERT_TRUE(jack.Ok());
  const std::string synthIn = std::string(kSynth) + ":midi_00";
  ASSERT_TRUE(wait_for([&] { return jack.Exists(synthIn); }, 20000ms)) << "FluidSynth did not start";

  ChildProcess program;
  ASSERT_TRUE(Start(&program, {(songs / "evening.kvop").string()})) << "no window report";
  const std::string main = WindowOf(program);
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(Reports("title", "evening.kvop - Vintaro Kalivox")) << Reported("title");
  const std::string out = "VintaroKalivox:Vintaro Kalivox OUT";
  ASSERT_TRUE(jack.Connect(out, synthIn));
  // A player's Program Change for channel 5, which is left at the original: its row shows it.
  ChildProcess player;
  ASSERT_TRUE(player.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                            kalvo_test::UniqueClientName("kalvo-shots-player"), "-c",
                            "VintaroKalivox:Vintaro Kalivox IN", "0:0:C449"}));
  ASSERT_EQ(player.Wait(10000ms), 0);
  ASSERT_TRUE(jack.Connected(out, synthIn));

  std::set<std::string> files;
  for (const Shot& shot : kShots) {
    SCOPED_TRACE(shot.file);
    EXPECT_TRUE(files.insert(shot.file).second) << "two pictures of one name";
    ASSERT_TRUE(CloseMenus(program)) << "something of the last picture is still open";
    ClickInto(main);
    std::istringstream steps(shot.steps);
    for (std::string step; steps >> step;) Step(program, step);

    std::vector<QRect> windows;
    if (*shot.window != '\0') {
      const std::string window = ShownWindow(program, shot.window);
      ASSERT_FALSE(window.empty()) << "no window " << shot.window;
      windows.push_back(SettledGeometry(window));
    } else {
      for (const std::string& window : VisibleWindows(program))
        windows.push_back(SettledGeometry(window));
      // The steps opened what they name: a pop-up menu for each level.
      EXPECT_EQ(windows.size() > 1, *shot.steps != '\0');
    }
    const QImage image = Photograph(windows, shot.file);
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 60);
    EXPECT_GT(colours(image), 8) << "a blank picture";

    std::istringstream close(shot.close);
    for (std::string key; close >> key;) Step(program, key);
  }

  EXPECT_TRUE(CloseMenus(program));
  ClickInto(main);
  PressKey(main, "ctrl+q");
  EXPECT_NE(program.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
  screen.reset();  // before the X server goes
}

// The help page shows what this test makes, no more and no less: a picture it names that no
// shot makes would be missing from a fresh install, one that it never names is made for nothing.
TEST(HelpPage, ShowsEveryPictureTheScreenshotsMake) {
  const std::string page =
      read_file(fs::path(getenv("KALVO_SOURCE_DIR")) / "resources" / "Kalvo.htm");
  ASSERT_FALSE(page.empty());
  std::set<std::string> shown;
  for (const std::string& picture : help_page_pictures(page)) shown.insert(picture);
  std::set<std::string> made;
  for (const Shot& shot : kShots) made.insert(std::string("help/") + shot.file);
  EXPECT_EQ(shown, made);
}

}  // namespace

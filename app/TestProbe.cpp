/*
 * Reports to a test through files in the folder that the environment names. install_test_probe
 * hooks modal boxes and logs their text; start_test_probe starts poll, which rechecks the window
 * by Qt timers and finally lets write_probe save the report and the picture. The timers fire only
 * while the event loop runs.
 */
#include "TestProbe.h"

#include <Globals.h>
#include <InterfaceTesting.h>
#include <MasterView.h>
#include <TrackView.h>
#include <Window.h>

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Looks exactly two levels down, at the children of the window's direct children, and counts track
// and master views that are not hidden.
int visible_rows(BWindow* window) {
  int rows = 0;
  for (int32 i = 0; i < window->CountChildren(); i++) {
    BView* main = window->ChildAt(i);
    for (int32 j = 0; main != nullptr && j < main->CountChildren(); j++) {
      BView* child = main->ChildAt(j);
      bool isRow = dynamic_cast<TTrackView*>(child) != nullptr ||
                   dynamic_cast<TMasterView*>(child) != nullptr;
      if (isRow && !child->IsHidden()) rows++;
    }
  }
  return rows;
}

void write_probe(BWindow* window, const std::string& folder) {
  // The lock keeps the texts, the frame and the picture from the same moment; without it nothing
  // is written.
  if (!window->Lock()) return;
  BRect frame = window->Frame();
  std::ofstream out(folder + "/window.txt.part");
  out << "language=" << gLLT.LanguageName() << "\n"
      << "app_name=" << gLLT.Text("App_Name") << "\n"
      << "menu_file=" << gLLT.Text("Menu_File") << "\n"
      << "title=" << window->Title() << "\n"
      << "frame=" << frame.left << " " << frame.top << " " << frame.right << " " << frame.bottom
      << "\n"
      << "rows=" << visible_rows(window) << "\n";
  out.close();
  kalvo_testing::save_window_image(window, (folder + "/window.png").c_str());
  window->Unlock();
  // Whole or not at all, so a test never reads half a report.
  std::rename((folder + "/window.txt.part").c_str(), (folder + "/window.txt").c_str());
}

// The widget goes with the window, so a window that quit first is never touched.
void poll(BWindow* window, QPointer<QWidget> widget, std::string folder, int triesLeft) {
  // The QPointer turns null when the widget is destroyed, which ends the polling.
  if (widget.isNull()) return;
  QWindow* handle = widget->windowHandle();
  // When the tries run out the report is written anyway, so the test gets something to read.
  if ((handle != nullptr && handle->isExposed()) || triesLeft == 0) {
    // A moment for the server to finish drawing what was exposed.
    QTimer::singleShot(300, [window, widget, folder] {
      if (!widget.isNull()) write_probe(window, folder);
    });
    return;
  }
  QTimer::singleShot(50, [window, widget, folder, triesLeft] {
    poll(window, widget, folder, triesLeft - 1);
  });
}

}  // namespace

// A variable that is set but empty counts as unset.
const char* probe_folder() {
  const char* folder = std::getenv("KALVO_TEST_PROBE");
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

void install_test_probe() {
  const char* folder = probe_folder();
  if (folder == nullptr) return;
  std::string path = std::string(folder) + "/alerts.txt";
  kalvo_testing::set_modal_hook([path](QWidget* widget) {
    // A modal widget that is not a message box is logged as "?".
    auto* box = qobject_cast<QMessageBox*>(widget);
    std::ofstream out(path, std::ios::app);
    out << (box != nullptr ? box->text().toStdString() : std::string("?")) << "\n--\n";
  });
}

void start_test_probe(BWindow* window) {
  const char* folder = probe_folder();
  if (folder == nullptr || window == nullptr) return;
  // 200 tries 50 ms apart give the window about 10 seconds to appear.
  poll(window, QPointer<QWidget>(window->Widget()), folder, 200);
}

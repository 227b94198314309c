// The end-to-end tests' probe, linked only into their variant of the program: with
// $KALVO_TEST_PROBE naming a folder, the program writes what its main window shows
// (window.txt: language, texts, frame, visible rows, project title, the master's and each
// channel's instrument code, which rows are shown and which View-menu entries are marked,
// recent projects; rewritten a few times a second) and, once the window is on screen, a
// picture of it (window.png), and appends the text of every modal box to alerts.txt when it
// appears (the box is left for the test to answer, as a person would). Without the variable
// nothing happens.
//
// It needs no call from the program: it starts before main, and begins to report once the
// application has finished launching.
#include <Globals.h>
#include <InterfaceTesting.h>
#include <KalvoApp.h>
#include <KalvoView.h>
#include <KalvoWin.h>
#include <MasterView.h>
#include <Menu.h>
#include <MenuItem.h>
#include <TextControl.h>
#include <TrackView.h>
#include <Window.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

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

void write_probe(BWindow* window, const std::string& folder, bool picture) {
  // Never waits long: the window's thread may hold its lock while it shows a box, which needs
  // this (the GUI) thread; the next round reports instead.
  if (window->LockWithTimeout(picture ? B_INFINITE_TIMEOUT : 20000) != B_OK) return;
  BRect frame = window->Frame();
  std::ofstream out(folder + "/window.txt.part");
  out << "language=" << gLLT.LanguageName() << "\n"
      << "app_name=" << gLLT.Text("App_Name") << "\n"
      << "menu_file=" << gLLT.Text("Menu_File") << "\n"
      << "title=" << window->Title() << "\n"
      << "frame=" << frame.left << " " << frame.top << " " << frame.right << " " << frame.bottom
      << "\n"
      << "rows=" << visible_rows(window) << "\n";
  if (auto* win = dynamic_cast<TKalvoWin*>(window)) {
    if (TKalvoView* view = win->MainView(); view != nullptr && view->TitleControl() != nullptr)
      out << "proj_title=" << view->TitleControl()->Text() << "\n";
    if (TKalvoView* view = win->MainView()) {
      bool shown[MIDI_CHANNEL_COUNT];
      view->GetShowTracks(shown);
      out << "master_inst=" << view->MasterInst() << "\ninsts=";
      for (int16 c = 0; c < MIDI_CHANNEL_COUNT; c++) out << (c > 0 ? " " : "") << view->TrackInst(c);
      out << "\nshown=";
      for (bool s : shown) out << (s ? '1' : '0');
      out << "\n";
    }
    if (BMenu* menu = win->ViewMenu()) {
      out << "view_marks=";
      for (int32 c = 0; c < MIDI_CHANNEL_COUNT; c++) {
        BMenuItem* item = menu->ItemAt(c);
        out << (item != nullptr && item->IsMarked() ? '1' : '0');
      }
      out << "\n";
    }
    for (int32 i = 0; i < win->MRUF().CountMRUFs(); i++)
      out << "recent" << i << "=" << win->MRUF().MRUFAt(i) << "\n";
  }
  out.close();
  if (picture) kalvo_testing::save_window_image(window, (folder + "/window.png").c_str());
  window->Unlock();
  // Whole or not at all, so a test never reads half a report.
  std::rename((folder + "/window.txt.part").c_str(), (folder + "/window.txt").c_str());
}

// Reported again a few times a second, so a test sees what keys and panels changed. The
// picture is taken once; repeating it would load the program for nothing.
void keep_reporting(BWindow* window, QPointer<QWidget> widget, std::string folder) {
  QTimer::singleShot(200, [window, widget, folder] {
    if (widget.isNull()) return;
    write_probe(window, folder, false);
    keep_reporting(window, widget, folder);
  });
}

// The widget goes with the window, so a window that quit first is never touched.
void poll(BWindow* window, QPointer<QWidget> widget, std::string folder, int triesLeft) {
  if (widget.isNull()) return;
  QWindow* handle = widget->windowHandle();
  if ((handle != nullptr && handle->isExposed()) || triesLeft == 0) {
    // A moment for the server to finish drawing what was exposed.
    QTimer::singleShot(300, [window, widget, folder] {
      if (widget.isNull()) return;
      write_probe(window, folder, true);
      keep_reporting(window, widget, folder);
    });
    return;
  }
  QTimer::singleShot(50, [window, widget, folder, triesLeft] {
    poll(window, widget, folder, triesLeft - 1);
  });
}

const char* probe_folder() {
  const char* folder = std::getenv("KALVO_TEST_PROBE");
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

// The main window is reported from when the application has run ReadyToRun (which loads the
// exit project); a program that made no window reports nothing.
void wait_for_launch(std::string folder) {
  QTimer::singleShot(50, QCoreApplication::instance(), [folder] {
    if (be_app == nullptr || be_app->IsLaunching()) {
      wait_for_launch(folder);
      return;
    }
    auto* app = dynamic_cast<TKalvoApp*>(be_app);
    BWindow* window = app != nullptr ? app->MainWin() : nullptr;
    if (window != nullptr) poll(window, QPointer<QWidget>(window->Widget()), folder, 200);
  });
}

void start_with_application() {
  const char* folder = probe_folder();
  if (folder == nullptr) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [f = std::string(folder)] { wait_for_launch(f); },
      Qt::QueuedConnection);
}

// Before the application object, whose constructor may already show a box.
[[maybe_unused]] const bool kInstalled = [] {
  const char* folder = probe_folder();
  if (folder == nullptr) return false;
  std::string path = std::string(folder) + "/alerts.txt";
  kalvo_testing::set_modal_hook([path](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    std::ofstream out(path, std::ios::app);
    out << (box != nullptr ? box->text().toStdString() : std::string("?")) << "\n--\n";
  });
  qAddPreRoutine(start_with_application);
  return true;
}();

}  // namespace

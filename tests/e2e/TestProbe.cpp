// The end-to-end tests' probe, linked only into their variant of the program: with
// $KALVO_TEST_PROBE naming a folder, the program writes what its main window shows
// (window.txt: language, texts, frame, visible rows, the live heap under AddressSanitizer,
// project title, the master's and each channel's instrument code, which rows are shown and
// which View-menu entries are marked, the endpoints the MIDI menus mark connected and those
// the window remembers for the exit state, recent projects, the state of the record box and where
// its controls are, the shared accelerator format, the main menu's labels and the common
// preferences window if it was made here, and the report's number; rewritten every 50 ms)
// and, once the window is on screen, a picture of it (window.png; shared.png of the common
// preferences window), and appends the text of every modal box to alerts.txt when it appears
// (the box is left for the test to answer, as a person would). Without the variable nothing
// happens.
//
// It needs no call from the program: it starts before main, and begins to report once the
// application has finished launching.
#include <CheckBox.h>
#include <Globals.h>
#include <IAPItem.h>
#include <InstStringView.h>
#include <IAPView.h>
#include <IAPWin.h>
#include <InterfaceTesting.h>
#include <KalvoApp.h>
#include <KalvoView.h>
#include <KalvoWin.h>
#include <MasterView.h>
#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <TextControl.h>
#include <TrackView.h>
#include <WinEnv.h>
#include <Window.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Under AddressSanitizer the live heap is reported too: a soak tells a leak from the
// allocator's own holding by it.
#if defined(__SANITIZE_ADDRESS__)
#define KALVO_PROBE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVO_PROBE_HEAP 1
#endif
#endif
#ifdef KALVO_PROBE_HEAP
#include <sanitizer/allocator_interface.h>
#endif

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

// The shared format, the main menu's labels, and the common preferences window when it was
// made here: shown or hidden, its rows from the top, and where each row's item came from.
// A picture of the common preferences window is kept each time it is reported shown with rows
// it did not have before.
void write_shared_prefs(std::ostream& out, TKalvoWin* win, const std::string& folder) {
  std::string format = "(none)";
  gIAP.GetString(TIAPItemAccKeyFormat::NAME, &format);
  out << "acc_key_format=" << format << "\n";
  if (BPopUpMenu* menu = win->MainMenu()) {
    out << "main_menu=";
    for (int32 i = 0; i < menu->CountItems(); i++) out << (i > 0 ? "|" : "") << menu->ItemAt(i)->Label();
    out << "\n";
  }
  TIAPWin* shared = gIAP.Window();
  if (shared == nullptr || shared->LockWithTimeout(20000) != B_OK) return;
  out << "shared_window=" << (shared->IsHidden() ? "hidden" : "shown") << "\nshared_rows=";
  TIAPView* view = shared->View();
  std::vector<std::pair<float, std::string>> rows;
  for (int32 i = 0; BView* child = view->ChildAt(i); i++)
    if (child != view->ButtonContainer()) rows.emplace_back(child->Frame().top, child->Name());
  std::sort(rows.begin(), rows.end());
  for (size_t i = 0; i < rows.size(); i++) out << (i > 0 ? "," : "") << rows[i].second;
  out << "\n";
  static size_t pictured = 0;
  if (!shared->IsHidden() && rows.size() > pictured) {
    pictured = rows.size();
    kalvo_testing::save_window_image(shared, (folder + "/shared.png").c_str());
  }
  for (auto& [top, name] : rows) {
    BMessage committed;
    view->ItemStore().FindMessage(name.c_str(), 0, &committed);
    out << "shared_source_" << name << "=" << committed.GetString(IAP_SRC_APP, "") << " "
        << committed.GetInt32(IAP_SRC_TEAM, -1) << "\n";
  }
  shared->Unlock();
}

// The endpoints the MIDI menus mark connected, and the names the window keeps for the exit
// state, each followed by "|": a connection made by another program shows here once its
// notice has reached the window.
void write_names(std::ostream& out, const char* key, const std::vector<std::string>& names) {
  out << key << "=";
  for (const std::string& name : names) out << name << "|";
  out << "\n";
}

void write_connections(std::ostream& out, TKalvoWin* win) {
  auto marked = [](BMenu* menu) {
    std::vector<std::string> names;
    for (int32 i = 0; menu != nullptr && i < menu->CountItems(); i++) {
      BMenuItem* item = menu->ItemAt(i);
      const char* name = nullptr;
      if (item->IsMarked() && item->Message() != nullptr &&
          item->Message()->FindString("be:name", &name) == B_OK)
        names.emplace_back(name);
    }
    return names;
  };
  write_names(out, "midi_in_marked", marked(win->MidiInMenu()));
  write_names(out, "midi_out_marked", marked(win->MidiOutMenu()));
  write_names(out, "remembered_ins", kalvo_win_exit_state().MidiIns());
  write_names(out, "remembered_outs", kalvo_win_exit_state().MidiOuts());
}

// Where a click reaches each control, in the window's coordinates ("left top right bottom"),
// for drivers that click by place: the record box and its state, the title field, and each
// shown row's instrument field and slave box.
void write_frame(std::ostream& out, const char* key, BWindow* window, BView* view) {
  if (view == nullptr || view->IsHidden()) return;
  BRect on = view->ConvertToScreen(view->Bounds());
  BRect base = window->Frame();
  out << key << "=" << on.left - base.left << " " << on.top - base.top << " "
      << on.right - base.left << " " << on.bottom - base.top << "\n";
}

void write_layout(std::ostream& out, BWindow* window, TKalvoView* view) {
  if (BCheckBox* d4 = view->CBoxD4()) {
    out << "d4=" << d4->Value() << "\n";
    write_frame(out, "d4_frame", window, d4);
  }
  write_frame(out, "title_frame", window, view->TitleControl());
  if (TMasterView* master = view->MasterView()) write_frame(out, "field_master", window, master->InstField());
  for (int16 c = 0; c < MIDI_CHANNEL_COUNT; c++) {
    TTrackView* row = view->TrackView(c);
    if (row == nullptr || row->IsHidden()) continue;
    const std::string n = std::to_string(c);
    write_frame(out, ("field_" + n).c_str(), window, row->InstField());
    write_frame(out, ("slave_" + n).c_str(), window, row->SlaveBox());
  }
}

// False when the window was busy. Never waits long: the window's thread may hold its lock
// while it waits for this (the GUI) thread, to show a box or while it starts up; the next
// round reports instead, the picture too.
bool write_probe(BWindow* window, const std::string& folder, bool picture) {
  if (window->LockWithTimeout(20000) != B_OK) return false;
  // Counts the reports, so a test can wait for one written after what it did.
  static long long reports = 0;
  BRect frame = window->Frame();
  std::ofstream out(folder + "/window.txt.part");
  out << "language=" << gLLT.LanguageName() << "\n"
      << "app_name=" << gLLT.Text("App_Name") << "\n"
      << "menu_file=" << gLLT.Text("Menu_File") << "\n"
      << "title=" << window->Title() << "\n"
      << "frame=" << frame.left << " " << frame.top << " " << frame.right << " " << frame.bottom
      << "\n"
      << "rows=" << visible_rows(window) << "\n"
      << "no_confirm=" << (gPref.NoConfirm() ? 1 : 0) << "\n"
      << "report=" << ++reports << "\n";
#ifdef KALVO_PROBE_HEAP
  out << "heap_bytes=" << __sanitizer_get_current_allocated_bytes() << "\n";
#endif
  std::string format;
  if (gIAP.GetString(TIAPItemAccKeyFormat::NAME, &format) == B_OK)
    out << "acc_format=" << format << "\n";
  if (auto* win = dynamic_cast<TKalvoWin*>(window)) {
    // What a language change relabels: the task list, the main menu and a row's menu.
    out << "deskbar=" << TKalvoWin::DeskBarTitle() << "\n";
    if (BMenuItem* first = win->MainMenu() != nullptr ? win->MainMenu()->ItemAt(0) : nullptr)
      out << "menu0=" << first->Label() << "\n";
    if (TKalvoView* view = win->MainView(); view != nullptr && view->TrackView(0) != nullptr) {
      BMenuItem* first = view->TrackView(0)->InstMenu()->ItemAt(0);
      if (first != nullptr) out << "row_menu0=" << first->Label() << "\n";
    }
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
    if (TKalvoView* view = win->MainView()) write_layout(out, window, view);
    if (BMenu* menu = win->ViewMenu()) {
      out << "view_marks=";
      for (int32 c = 0; c < MIDI_CHANNEL_COUNT; c++) {
        BMenuItem* item = menu->ItemAt(c);
        out << (item != nullptr && item->IsMarked() ? '1' : '0');
      }
      out << "\n";
    }
    write_connections(out, win);
    for (int32 i = 0; i < win->MRUF().CountMRUFs(); i++)
      out << "recent" << i << "=" << win->MRUF().MRUFAt(i) << "\n";
    write_shared_prefs(out, win, folder);
  }
  out.close();
  if (picture) kalvo_testing::save_window_image(window, (folder + "/window.png").c_str());
  window->Unlock();
  // Whole or not at all, so a test never reads half a report.
  std::rename((folder + "/window.txt.part").c_str(), (folder + "/window.txt").c_str());
  return true;
}

// Reported again every 50 ms, so a test sees what keys and panels changed about as soon as
// the window does; a report takes a millisecond or two. The picture is taken once;
// repeating it would load the program for nothing.
void keep_reporting(BWindow* window, QPointer<QWidget> widget, std::string folder,
                    bool pictured) {
  QTimer::singleShot(50, [window, widget, folder, pictured] {
    if (widget.isNull()) return;
    const bool written = write_probe(window, folder, !pictured);
    keep_reporting(window, widget, folder, pictured || written);
  });
}

// A modal box has been on screen: while one is up, the launch that showed it waits for the
// test, not for time, so the first report need not wait for the window's queue. Set and
// read on the GUI thread.
bool gBoxShown = false;

// The widget goes with the window, so a window that quit first is never touched.
void poll(BWindow* window, QPointer<QWidget> widget, std::string folder, int triesLeft) {
  if (widget.isNull()) return;
  QWindow* handle = widget->windowHandle();
  // The first report shows the start done: what the launch gave the window (a project named
  // on the command line) has left its queue, or is held in a box. The picture is drawn from
  // the widgets themselves, so nothing of the X server's drawing is waited for.
  const bool shown = handle != nullptr && handle->isExposed();
  if ((shown && (window->CountQueuedMessages() == 0 || gBoxShown)) || triesLeft == 0) {
    keep_reporting(window, widget, folder, write_probe(window, folder, true));
    return;
  }
  QTimer::singleShot(10, [window, widget, folder, triesLeft] {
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
  QTimer::singleShot(10, QCoreApplication::instance(), [folder] {
    if (be_app == nullptr || be_app->IsLaunching()) {
      wait_for_launch(folder);
      return;
    }
    auto* app = dynamic_cast<TKalvoApp*>(be_app);
    BWindow* window = app != nullptr ? app->MainWin() : nullptr;
    if (window != nullptr) poll(window, QPointer<QWidget>(window->Widget()), folder, 1000);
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
    gBoxShown = true;
    auto* box = qobject_cast<QMessageBox*>(widget);
    std::ofstream out(path, std::ios::app);
    out << (box != nullptr ? box->text().toStdString() : std::string("?")) << "\n--\n";
  });
  qAddPreRoutine(start_with_application);
  return true;
}();

}  // namespace

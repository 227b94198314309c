// Helpers of the application's tests: a private home, the widget application, what reaches a
// handler, and working a dialog's controls as the mouse does.
#pragma once

#include <KalvoTestLoop.h>

#include <MenuField.h>
#include <MenuItem.h>
#include <MessageFilter.h>
#include <View.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

// A folder as $HOME, with the settings and data folders below it, for the whole program (a
// test's own PrivateHome is made again for each test).
inline void use_home(const std::filesystem::path& home) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
}

// The process's QApplication, made once (argv lives as long as the process).
inline void widget_application(const char* name) {
  static int argc = 1;
  static std::string program;
  static char* argv[] = {nullptr, nullptr};
  if (QApplication::instance() != nullptr) return;
  program = name;
  argv[0] = program.data();
  new QApplication(argc, argv);
}

// Keeps the codes of what reaches one handler, and lets it go on.
class Arrivals : public BMessageFilter {
 public:
  explicit Arrivals(std::vector<uint32>* log) : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), fLog(log) {}
  filter_result Filter(BMessage* message, BHandler**) override {
    fLog->push_back(message->what);
    return B_DISPATCH_MESSAGE;
  }

 private:
  std::vector<uint32>* fLog;
};

inline void click(BView* control) {
  QTest::mouseClick(control->Widget(), Qt::LeftButton, {}, control->Widget()->rect().center());
}

// Opens the field's menu and clicks the item of that label.
inline void choose_in_menu_field(BMenuField* field, const char* label) {
  BMenuItem* item = field->Menu()->FindItem(label);
  ASSERT_NE(item, nullptr) << label;
  field->OpenMenu();
  QMenu* menu = nullptr;
  ASSERT_TRUE(run_loop_until([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr && menu->isVisible();
  }, 5000000));
  for (QAction* action : menu->actions())
    if (action->data().value<void*>() == item)
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

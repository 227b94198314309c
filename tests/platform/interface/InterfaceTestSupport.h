// Shared pieces of the interface kit's tests: the widget application and a message recorder.
#pragma once

#include <Application.h>
#include <Handler.h>
#include <KalvoTestLoop.h>
#include <Looper.h>
#include <Message.h>
#include <Window.h>

#include <QApplication>

#include <vector>

inline void widget_app() {
  // Window.cpp's factory makes it a QApplication.
  ensure_qt_application();
}

// Keeps a copy of every message it receives.
class Recorder : public BHandler {
 public:
  Recorder() : BHandler("recorder") {}
  void MessageReceived(BMessage* message) override { got.push_back(*message); }
  std::vector<BMessage> got;
};

// A shown window that records what reaches its own MessageReceived.
class TestWindow : public BWindow {
 public:
  explicit TestWindow(BRect frame = BRect(100, 100, 399, 299))
      : BWindow(frame, "test", B_TITLED_WINDOW, 0) {}
  void MessageReceived(BMessage* message) override {
    got.push_back(*message);
    BWindow::MessageReceived(message);
  }
  bool QuitRequested() override {
    quitRequests++;
    hadCurrent = CurrentMessage() != nullptr && CurrentMessage()->what == B_QUIT_REQUESTED;
    return allowQuit;
  }
  std::vector<BMessage> got;
  int quitRequests = 0;
  bool hadCurrent = false;
  bool allowQuit = false;
};

constexpr bigtime_t kDeadline = 3000000;

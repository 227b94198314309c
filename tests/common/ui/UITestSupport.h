/*
 * Support for UI tests, with a handler that keeps a copy of each message it receives, in arrival
 * order.
 */
#pragma once

#include <Application.h>
#include <Handler.h>
#include <KalvoTestLoop.h>
#include <Message.h>

#include <vector>

/* In microseconds, so three seconds. */
constexpr bigtime_t kDeadline = 3000000;

inline void widget_app() { ensure_qt_application(); }

class Recorder : public BHandler {
 public:
  Recorder() : BHandler("recorder") {}
  void MessageReceived(BMessage* message) override { got.push_back(*message); }
  std::vector<BMessage> got;
};

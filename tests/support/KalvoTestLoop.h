// Event-loop helpers for tests that need the main loop (loopers, timers, widgets).
#pragma once

#include <SupportDefs.h>

#include <functional>
#include <string>

class QCoreApplication;

// The process's Qt application object; makes a QCoreApplication when there is none yet
// (a widget test makes its QApplication first).
QCoreApplication* test_application();

// Runs the main event loop until done() is true or timeout µs have passed; returns done() as
// it was when the loop stopped.
// May be called from inside a handler, which makes it a nested loop.
bool run_loop_until(const std::function<bool()>& done, bigtime_t timeout);

// Runs the loop for `duration` µs (to show that something does NOT happen).
void run_loop_for(bigtime_t duration);

// Points XDG_RUNTIME_DIR at a fresh private folder for this process, so a test never sees the
// user's running applications or ports. Call first thing (before any application object).
// Returns the folder.
std::string use_private_runtime_dir();

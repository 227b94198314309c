#include "KalvoTestLoop.h"
#include "TempFolder.h"

#include <OS.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

QCoreApplication* test_application() {
  if (QCoreApplication* app = QCoreApplication::instance()) return app;
  // Qt keeps references to both for the life of the object.
  static int argc = 1;
  static char name[] = "kalvo_test";
  static char* argv[] = {name, nullptr};
  return new QCoreApplication(argc, argv);
}

bool run_loop_until(const std::function<bool()>& done, bigtime_t timeout) {
  test_application();
  if (done()) return true;
  const bigtime_t deadline = system_time() + timeout;
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(1);
  // What was seen when the loop stopped: asked again afterwards, a condition that does not
  // stay true (queues that are empty for a moment) could be false by then.
  bool met = false;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    met = done();
    if (met || system_time() >= deadline) loop.quit();
  });
  tick.start();
  loop.exec();
  return met;
}

void run_loop_for(bigtime_t duration) {
  const bigtime_t deadline = system_time() + duration;
  run_loop_until([&] { return system_time() >= deadline; }, duration + 1000000);
}

std::string use_private_runtime_dir() {
  // Removed at exit; children started by the test share it through the environment.
  static const kalvo_test::TempFolder folder("kalvo-rt");
  if (folder.Path().empty()) return {};
  setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
  return folder.Path().string();
}

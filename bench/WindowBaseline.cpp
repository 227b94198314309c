// The baseline of the program's start-up time and memory: a minimal Qt window with a JACK
// client of the program's kind (one MIDI input, one output, every event forwarded). Like the
// program it opens its client before its window is shown, and it ends on Ctrl+Q.
#include "CopyThrough.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kalvo_bench::CopyThrough midi;
  if (!midi.Open("kalvo_bench_window")) {
    std::fprintf(stderr, "kalvo_bench_window: %s\n", midi.Error().c_str());
    return 1;
  }
  QWidget window;
  window.setWindowTitle("kalvo_bench_window");
  window.resize(320, 400);
  QShortcut quit(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
  QObject::connect(&quit, &QShortcut::activated, &app, &QApplication::quit);
  window.show();
  const int status = app.exec();
  midi.Close();
  return status;
}

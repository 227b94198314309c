// Roster notices as a test sees them: a looper that keeps every notice, and waits for the
// next one of a kind. For the MIDI tests that watch the roster.
#pragma once

#include <KalvoTestLoop.h>
#include <Looper.h>
#include <Messenger.h>
#include <MidiRoster.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace midi_test {

class NoticeLooper : public BLooper {
 public:
  std::vector<BMessage> notices;  // main thread only
  void MessageReceived(BMessage* message) override {
    if (message->what == B_MIDI_EVENT)
      notices.push_back(*message);
    else
      BLooper::MessageReceived(message);
  }
};

inline int32 Op(const BMessage& m) {
  int32 op = 0;
  m.FindInt32("be:op", &op);
  return op;
}
inline int32 Int(const BMessage& m, const char* name) {
  int32 value = -100;
  m.FindInt32(name, &value);
  return value;
}
inline std::string Str(const BMessage& m, const char* name) {
  std::string value;
  m.FindString(name, &value);
  return value;
}

class NoticeWatch {
 public:
  void Watch() {
    test_application();
    looper = new NoticeLooper;
    looper->Run();
    messenger = BMessenger(looper);
    BMidiRoster::StartWatching(&messenger);
    ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);
  }
  void Unwatch() {
    BMidiRoster::StopWatching(&messenger);
    looper->Lock();
    looper->Quit();
  }
  // Waits for the next notice that matches `op` (and, if given, the name); earlier
  // non-matching notices are kept in `skipped`.
  BMessage Next(int32 op, const char* name = nullptr, bigtime_t timeout = 5000000) {
    BMessage found;
    bool seen = false;
    run_loop_until(
        [&] {
          while (!looper->notices.empty()) {
            BMessage m = looper->notices.front();
            looper->notices.erase(looper->notices.begin());
            if (Op(m) == op && (name == nullptr || Str(m, "be:name") == name)) {
              found = m;
              seen = true;
              return true;
            }
            skipped.push_back(m);
          }
          return false;
        },
        timeout);
    EXPECT_TRUE(seen) << "no notice with be:op " << op;
    return found;
  }

  NoticeLooper* looper = nullptr;
  BMessenger messenger;
  std::vector<BMessage> skipped;
};

}  // namespace midi_test

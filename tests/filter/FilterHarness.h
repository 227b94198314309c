// A filter consumer between two probe clients on a private JACK server, and a looper that
// collects the filter's reports.
#pragma once

#include <FilterConsumer.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <Looper.h>
#include <MidiProbe.h>
#include <MidiRoster.h>

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kalvo_test {
// Readable failure messages: "@17 C5 28".
inline void PrintTo(const MidiEvent& e, std::ostream* os) {
  *os << "@" << e.frame;
  for (uint8_t b : e.bytes) *os << ' ' << std::hex << std::uppercase << int(b) << std::dec;
}
}  // namespace kalvo_test

namespace filter_test {

struct Report {
  uint32 what = 0;
  int16 channel = -1;
  int16 cur = 0, org = 0;
  bool turnOn = false;
  int64 time = 0;
  bool operator==(const Report&) const = default;
};

inline Report Prgc(int16 channel, int16 cur, int16 org) {
  return Report{MSG_PROGRAM_CHANGED, channel, cur, org, false, 0};
}
inline Report Nosr(int16 channel, bool on) {
  return Report{MSG_NOTE_ON_STATE, channel, 0, 0, on, 0};
}

inline void PrintTo(const Report& r, std::ostream* os) {
  const char code[5] = {char(r.what >> 24), char(r.what >> 16), char(r.what >> 8), char(r.what), 0};
  *os << code << "(ch " << r.channel << " cur " << r.cur << " org " << r.org << " on "
      << r.turnOn << " t " << r.time << ")";
}

// Runs on the main thread's loop; the test reads `reports` there too.
class ReportLooper : public BLooper {
 public:
  ReportLooper() : BLooper("reports") {}
  std::vector<Report> reports;

  void MessageReceived(BMessage* message) override {
    Report r;
    r.what = message->what;
    switch (message->what) {
      case MSG_PROGRAM_CHANGED:
        message->FindInt16("Channel", &r.channel);
        message->FindInt16("CurInstrument", &r.cur);
        message->FindInt16("OrgInstrument", &r.org);
        break;
      case MSG_NOTE_ON_STATE:
        message->FindInt16("Channel", &r.channel);
        message->FindBool("TurnOn", &r.turnOn);
        break;
      case MSG_GM_SYSTEM_ON:
        message->FindInt64("Time", &r.time);
        break;
      default:
        BLooper::MessageReceived(message);
        return;
    }
    reports.push_back(r);
  }
};

// Owns the server, the probe, the filter with its output producer and the report looper.
class FilterRig {
 public:
  bool Start() {
    test_application();
    fServer = std::make_unique<kalvo_test::JackServer>(48000, 256);
    if (!fServer->Ok()) return false;
    if (BMidiRoster::MidiRoster() == nullptr) return false;
    return Attach();
  }

  // The filter, its output and the probe, made again after Stop on the same server (the
  // roster keeps its one client for the whole program).
  bool Attach() {
    fLooper = new ReportLooper;
    fLooper->Run();
    filter = new TFilterConsumer(fLooper, "filter in");
    producer = new BMidiLocalProducer("filter out");
    if (filter->Register() != B_OK || producer->Register() != B_OK) return false;
    filter->Connect(producer);
    if (!probe.Open("probe")) return false;
    const std::string client = BMidiRoster::ClientName();
    return jack_connect(probe.Client(), probe.OutPort().c_str(), (client + ":filter in").c_str()) == 0 &&
           jack_connect(probe.Client(), (client + ":filter out").c_str(), probe.InPort().c_str()) == 0 &&
           probe.WaitLinked(std::chrono::seconds(5));
  }

  void Stop() {
    probe.Close();
    if (filter) {
      filter->Unregister();
      filter->Release();
      filter = nullptr;
    }
    if (producer) {
      producer->Unregister();
      producer->Release();
      producer = nullptr;
    }
    if (fLooper && fLooper->Lock()) fLooper->Quit();
    fLooper = nullptr;
  }

  std::vector<Report>& Reports() { return fLooper->reports; }
  kalvo_test::JackServer& Server() { return *fServer; }

  TFilterConsumer* filter = nullptr;
  BMidiLocalProducer* producer = nullptr;
  kalvo_test::MidiProbe probe;

 private:
  std::unique_ptr<kalvo_test::JackServer> fServer;
  ReportLooper* fLooper = nullptr;
};

// One rig for all the tests of a program (the roster keeps its one client).
class RigSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sRig = new FilterRig;
    sStarted = sRig->Start();
  }
  static void TearDownTestSuite() {
    sRig->Stop();
    delete sRig;
    sRig = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(sStarted) << sRig->Server().Log(); }

  static inline FilterRig* sRig = nullptr;
  static inline bool sStarted = false;
};

}  // namespace filter_test

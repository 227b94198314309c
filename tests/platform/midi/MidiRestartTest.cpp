// The JACK server stopped and started again under a running program: the roster's client
// comes back by itself, with our endpoints under their names and only once, and the
// watchers hear of both moments. A buffer-size change of a running server changes nothing.
#include "MidiNoticeSupport.h"
#include "MidiTestSupport.h"

#include <MidiProbe.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>

using namespace midi_test;

namespace {

class Counter : public BMidiLocalConsumer {
 public:
  explicit Counter(const char* name) : BMidiLocalConsumer(name) {}
  std::atomic<int> notes{0};
  void NoteOn(uchar, uchar, uchar, bigtime_t) override { notes.fetch_add(1); }
};

// The JACK ports of one client, as another client sees them.
std::vector<std::string> PortsOf(const std::string& client) {
  jack_status_t status;
  jack_client_t* look = jack_client_open(kalvo_test::UniqueClientName("kalvo-look").c_str(),
                                         JackNoStartServer, &status);
  std::vector<std::string> ports;
  if (look == nullptr) return ports;
  if (const char** names = jack_get_ports(look, (client + ":").c_str(), nullptr, 0)) {
    for (const char** n = names; *n != nullptr; ++n)
      if (std::string(*n).rfind(client + ":", 0) == 0) ports.push_back(*n);
    jack_free(names);
  }
  jack_client_close(look);
  std::sort(ports.begin(), ports.end());
  return ports;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    run_loop_for(5000);
  }
  return true;
}

class MidiRestart : public ::testing::Test, public NoticeWatch {
 protected:
  void SetUp() override { Watch(); }
  void TearDown() override { Unwatch(); }

  // Stops the server, sees the roster go, and starts it again; the time the roster took to
  // come back, from the moment the new server answered.
  std::chrono::milliseconds Bounce(BMidiEndpoint* endpoint) {
    kalvo_test::JackServer& server = *JackEnvironment::server;
    server.Stop();
    EXPECT_TRUE(Eventually([] { return BMidiRoster::MidiRoster() == nullptr; }, 5000ms));
    Next(B_MIDI_SERVER_GONE);
    EXPECT_FALSE(endpoint->IsValid());
    EXPECT_TRUE(server.Restart()) << server.Log();
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_TRUE(Eventually([&] { return endpoint->IsValid(); }, 5000ms));
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - answered);
  }
};

TEST_F(MidiRestart, OurEndpointsComeBackOnceUnderTheirNamesAndWork) {
  const std::string client = BMidiRoster::ClientName();
  auto* out = new BMidiLocalProducer("again out");
  auto* in = new Counter("again in");
  auto* muting = new BMidiLocalProducer("again mute", true);
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);
  ASSERT_EQ(muting->Connect(in), B_OK);  // gives the private producer its hidden port
  const std::vector<std::string> before = PortsOf(client);
  ASSERT_EQ(before.size(), 3u);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      ASSERT_EQ(out->SetName("again out renamed"), B_OK);  // while it runs
    }
    const auto took = Bounce(in);
    EXPECT_LT(took.count(), 2000) << "the roster came back too late";
    Next(B_MIDI_SERVER_BACK);
    EXPECT_EQ(BMidiRoster::ClientName(), client);
    EXPECT_TRUE(out->IsValid());
    EXPECT_EQ(out->Name(), round == 0 ? "again out" : "again out renamed");
    std::vector<std::string> expected = {client + ":again in", client + ":again mute",
                                         client + ":" + out->Name()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PortsOf(client), expected) << "not exactly our ports, once each";
    // The roster lists the new graph: our endpoints under their old IDs.
    EXPECT_NE(BMidiRoster::FindConsumer(in->ID()), nullptr);
    EXPECT_NE(BMidiRoster::FindProducer(out->ID()), nullptr);

    // Connections went with the old server; made again, events pass in and out.
    ASSERT_EQ(out->Connect(in), B_OK);
    Recording tape(OurPort(out->Name().c_str()));
    ASSERT_TRUE(tape.ok);
    const int heard = in->notes.load();
    out->SprayNoteOn(0, 60, 100);
    EXPECT_TRUE(Eventually([&] { return in->notes.load() > heard; }, 2000ms));
    const auto lines = tape.Take(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Parse(lines[0]).hex, "903C64");
    ASSERT_EQ(out->Disconnect(in), B_OK);
  }
  EXPECT_EQ(muting->Release(), B_OK);
  EXPECT_EQ(in->Release(), B_OK);
  EXPECT_EQ(out->Release(), B_OK);
  EXPECT_TRUE(Eventually([&] { return PortsOf(client).empty(); }, 2000ms));
}

// Another client took our name on the new server before we came back: JACK gives us its
// suffixed name, and our ports are there once, under it.
TEST_F(MidiRestart, ANameTakenOnTheNewServerGivesJacksSuffixedName) {
  // PipeWire lets a client take a name in use (JackUseExactName never fails there), so a
  // squatter cannot be made to come first; the kit gives itself a suffix there only when the
  // name's holder has ports to show it.
  if (kalvo_test::WantsPipeWire()) GTEST_SKIP() << "names are not exclusive on PipeWire";
  const std::string client = BMidiRoster::ClientName();
  auto* in = new Counter("taken in");
  ASSERT_EQ(in->Register(), B_OK);
  jack_client_t* squatter = nullptr;
  // The roster asks four times a second, so it may win the race for the name; then again.
  for (int attempt = 0; attempt < 8 && squatter == nullptr; ++attempt) {
    kalvo_test::JackServer& server = *JackEnvironment::server;
    server.Stop();
    ASSERT_TRUE(Eventually([] { return BMidiRoster::MidiRoster() == nullptr; }, 5000ms));
    ASSERT_TRUE(server.Restart()) << server.Log();
    jack_status_t status;
    squatter = jack_client_open(client.c_str(),
                                jack_options_t(JackNoStartServer | JackUseExactName), &status);
    ASSERT_TRUE(Eventually([&] { return in->IsValid(); }, 5000ms));
  }
  ASSERT_NE(squatter, nullptr) << "the roster always took its name first";
  const std::string now = BMidiRoster::ClientName();
  EXPECT_NE(now, client);
  EXPECT_EQ(now.rfind(client, 0), 0u) << now;
  EXPECT_EQ(PortsOf(now), std::vector<std::string>{now + ":taken in"});
  EXPECT_TRUE(PortsOf(client).empty());
  jack_client_close(squatter);
  EXPECT_EQ(in->Release(), B_OK);
}

// A server that stops answering without shutting down: a connect gives up within its time
// limit, the roster counts the server as gone, and once it answers again the roster is back
// with our ports once (the given-up client, which still held them, is closed first).
TEST_F(MidiRestart, AServerThatHangsHoldsNoCallerAndOurPortsComeBackOnce) {
  const std::string client = BMidiRoster::ClientName();
  auto* out = new BMidiLocalProducer("hang out");
  auto* in = new Counter("hang in");
  ASSERT_EQ(out->Register(), B_OK);
  ASSERT_EQ(in->Register(), B_OK);
  kalvo_test::JackServer& server = *JackEnvironment::server;
  server.Freeze(true);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_NE(out->Connect(in), B_OK);
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, 3000ms) << "the connect waited on the hanging server";
  EXPECT_EQ(BMidiRoster::MidiRoster(), nullptr);
  EXPECT_EQ(out->Disconnect(in), B_MIDI_SERVICE_UNAVAILABLE);  // at once: gone for us
  EXPECT_LT(std::chrono::steady_clock::now() - before, took + 500ms);
  Next(B_MIDI_SERVER_GONE);
  server.Freeze(false);
  ASSERT_TRUE(Eventually([&] { return in->IsValid() && out->IsValid(); }, 10000ms));
  Next(B_MIDI_SERVER_BACK);
  // The name we want (an earlier test may have left us with JACK's suffixed one), and the
  // given-up client's ports gone with it.
  const std::string now = BMidiRoster::ClientName();
  EXPECT_EQ(now.rfind(client.substr(0, client.find("-01")), 0), 0u) << now;
  EXPECT_EQ(PortsOf(now), (std::vector<std::string>{now + ":hang in", now + ":hang out"}));
  if (now != client) {
    EXPECT_TRUE(PortsOf(client).empty());
  }
  EXPECT_EQ(out->Connect(in), B_OK);
  EXPECT_EQ(in->Release(), B_OK);
  EXPECT_EQ(out->Release(), B_OK);
}

// Under PipeWire the graph runs a cycle or two late around a period change now and then (a
// client's frame times repeat); a late client may miss its events or read them twice, which
// says nothing of ours. The probe, recording in this process, sees such a cycle, and then that
// period's Controller is sent again (a kit that drops or repeats events still fails).
TEST_F(MidiRestart, ABufferSizeChangeOfTheRunningServerChangesNothing) {
  auto* out = new BMidiLocalProducer("size out");
  ASSERT_EQ(out->Register(), B_OK);
  kalvo_test::MidiProbe tape;
  ASSERT_TRUE(tape.Open(kalvo_test::UniqueClientName("kalvo-size-tape")));
  ASSERT_TRUE(tape.RecordFrom(OurPort("size out"), 5s));
  jack_status_t status;
  jack_client_t* admin = jack_client_open(kalvo_test::UniqueClientName("kalvo-size").c_str(),
                                          JackNoStartServer, &status);
  ASSERT_NE(admin, nullptr);
  // PipeWire tells the period only to a client that takes part in the graph.
  if (kalvo_test::WantsPipeWire()) {
    ASSERT_EQ(jack_activate(admin), 0);
  }
  for (jack_nframes_t frames : {1024u, 64u, 256u}) {
    SCOPED_TRACE(frames);
    // PipeWire's graph keeps the period its settings force, whatever a client asks for.
    if (kalvo_test::WantsPipeWire()) {
      ASSERT_TRUE(JackEnvironment::server->SetPeriod(int(frames)));
    } else {
      ASSERT_EQ(jack_set_buffer_size(admin, frames), 0);
    }
    EXPECT_TRUE(Eventually([&] { return jack_get_buffer_size(admin) == frames; }, 2000ms));
    // A value of its own for each period, so that a Controller repeated or late shows.
    const uchar value = uchar(frames >> 4 & 0x7F);
    char hex[7];
    snprintf(hex, sizeof hex, "B107%02X", unsigned(value));
    for (int attempt = 1;; ++attempt) {
      tape.ClearReceived();
      const int late = tape.Xruns();
      const uint64 dropped = out->CountDropped();
      out->SprayControlChange(1, 7, value);
      // Ours to do: the Controller goes out in one cycle, once.
      EXPECT_EQ(out->WaitUntilSent(2000000), B_OK);
      EXPECT_EQ(out->CountDropped(), dropped);
      tape.WaitReceived(1, 2000ms);
      std::this_thread::sleep_for(50ms);  // nothing more may come
      if (tape.Xruns() != late && attempt < 3) {
        std::printf("# %u frames, attempt %d: a late cycle, made again\n", frames, attempt);
        continue;
      }
      const auto got = tape.Received();
      ASSERT_EQ(got.size(), 1u) << "late cycles: " << tape.Xruns() - late << "\n"
                                << JackEnvironment::server->Log();
      EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0xB1, 0x07, value})) << hex;
      break;
    }
    EXPECT_NE(BMidiRoster::MidiRoster(), nullptr);
    EXPECT_TRUE(out->IsValid());
  }
  jack_client_close(admin);
  for (const BMessage& m : skipped) EXPECT_NE(Op(m), B_MIDI_SERVER_GONE);
  for (const BMessage& m : looper->notices) EXPECT_NE(Op(m), B_MIDI_SERVER_GONE);
  EXPECT_EQ(out->Release(), B_OK);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new JackEnvironment);
  return RUN_ALL_TESTS();
}

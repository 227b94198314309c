// Roster notices for a foreign port's whole life, and the silence of the private producer.
#include "MidiNoticeSupport.h"
#include "MidiTestSupport.h"

#include <Eventually.h>

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/uuid.h>

#include <atomic>
#include <cstring>

using namespace midi_test;

namespace {

// The hook can run on the process thread while the test reads the count from its own, so the count
// is atomic.
class Counter : public BMidiLocalConsumer {
 public:
  Counter() : BMidiLocalConsumer("watch in") {}
  std::atomic<int> controllers{0};
  void ControlChange(uchar, uchar, uchar, bigtime_t) override { controllers.fetch_add(1); }
};

// gtest builds a new fixture for each test, so `skipped` starts empty and a notice left over from
// one test can't count against the next.
class MidiNotice : public ::testing::Test, public NoticeWatch {
 protected:
  // A failed ASSERT inside Watch only returns from Watch, but gtest then skips the test body and
  // still runs TearDown, which stops the looper.
  void SetUp() override { Watch(); }
  void TearDown() override { Unwatch(); }
};

// The steps must follow the order in which the notices arrive. Next moves each notice it passes
// over into `skipped`, and the loop near the end turns each one found there into a failure, so an
// extra or early notice anywhere before the unregistering fails the test.
TEST_F(MidiNotice, ForeignPortLifeGivesEachNoticeWithTheRightIds) {
  auto* in = new Counter;
  ASSERT_EQ(in->Register(), B_OK);
  // Waiting here also takes our own registration out of the queue, so that it doesn't end up in
  // `skipped` later.
  const BMessage ours = Next(B_MIDI_REGISTERED, "watch in");
  EXPECT_EQ(Int(ours, "be:id"), in->ID());
  EXPECT_EQ(Str(ours, "be:type"), "consumer");

  jack_status_t status;
  const std::string extName = kalvo_test::UniqueClientName("kalvo-ext");
  jack_client_t* ext = jack_client_open(extName.c_str(), JackNoStartServer, &status);
  ASSERT_NE(ext, nullptr);
  ASSERT_EQ(jack_activate(ext), 0);
  jack_port_t* port = jack_port_register(ext, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  ASSERT_NE(port, nullptr);

  // The roster names a foreign port by its full JACK name, client and port joined by a colon. The
  // ID read from this notice is what the later notices are held against.
  const BMessage registered = Next(B_MIDI_REGISTERED, (extName + ":out").c_str());
  const int32 id = Int(registered, "be:id");
  EXPECT_EQ(Str(registered, "be:type"), "producer");
  EXPECT_NE(id, -2);
  BMidiProducer* producer = BMidiRoster::FindProducer(id);
  ASSERT_NE(producer, nullptr);
  EXPECT_TRUE(producer->IsRemote());
  EXPECT_EQ(BMidiRoster::FindConsumer(id), nullptr);

  // PipeWire renames a port for its own client only: nobody else, the roster included, ever
  // sees the new name, so there is no rename to follow.
  std::string shortName = "out";
  if (!kalvo_test::WantsPipeWire()) {
    shortName = "renamed";
    ASSERT_EQ(jack_port_rename(ext, port, "renamed"), 0);
    const BMessage renamed = Next(B_MIDI_CHANGED_NAME, (extName + ":renamed").c_str());
    EXPECT_EQ(Int(renamed, "be:id"), id);
    EXPECT_EQ(producer->Name(), extName + ":renamed");
  }
  // From here on the port is addressed by whichever name it ended up with: "renamed", or still
  // "out" under PipeWire.
  const std::string fullName = extName + ":" + shortName;

  ASSERT_EQ(jack_connect(ext, fullName.c_str(), OurPort("watch in").c_str()), 0);
  // No name is passed, so the first connect notice of any pair is taken; the two ID checks below
  // tell whether it is the right pair.
  const BMessage connected = Next(B_MIDI_CONNECTED);
  EXPECT_EQ(Int(connected, "be:producer"), id);
  EXPECT_EQ(Int(connected, "be:consumer"), in->ID());
  EXPECT_TRUE(producer->IsConnected(in));

  ASSERT_EQ(jack_disconnect(ext, fullName.c_str(), OurPort("watch in").c_str()), 0);
  const BMessage disconnected = Next(B_MIDI_DISCONNECTED);
  EXPECT_EQ(Int(disconnected, "be:producer"), id);
  EXPECT_EQ(Int(disconnected, "be:consumer"), in->ID());

  // The muting producer: connected, 48 events delivered, disconnected, and not one notice.
  auto* muting = new BMidiLocalProducer("DisconnectProducer", true);
  // This producer was never registered, yet it can connect.
  ASSERT_EQ(muting->Connect(in), B_OK);
  for (uchar channel = 0; channel < 16; ++channel) {
    for (uchar controller : {B_ALL_NOTES_OFF, B_ALL_SOUND_OFF, B_RESET_ALL_CONTROLLERS}) {
      // The low four bits of the status byte carry the channel: channel 5 gives 0xB0 | 5 = 0xB5.
      // Three controllers on 16 channels make the 48 messages counted below.
      const uchar bytes[] = {uchar(B_CONTROL_CHANGE | channel), controller, 0};
      muting->SprayData(const_cast<uchar*>(bytes), sizeof bytes, false);
    }
  }
  EXPECT_EQ(muting->WaitUntilSent(2000000), B_OK);
  // The count is read at once, with no polling, because WaitUntilSent must not return before the
  // consumer's hook has run for the last event.
  EXPECT_EQ(in->controllers.load(), 48) << "WaitUntilSent returned before delivery";
  EXPECT_TRUE(muting->IsConnected(in));
  ASSERT_EQ(muting->Disconnect(in), B_OK);
  EXPECT_FALSE(muting->IsValid());
  EXPECT_EQ(BMidiRoster::FindProducer(muting->ID()), nullptr);
  // The walk starts from 0 and NextProducer moves the cursor on through the pointer until it
  // returns null.
  int32 walk = 0;
  while (BMidiProducer* listed = BMidiRoster::NextProducer(&walk))
    EXPECT_NE(listed->ID(), muting->ID()) << "the muting producer is listed";

  ASSERT_EQ(jack_port_unregister(ext, port), 0);
  // Next reads the queue from the front, so a notice caused by the muting producer would be met
  // before this one: it would land in `skipped`, or, if it were itself an unregistering, fail the
  // ID check.
  const BMessage unregistered = Next(B_MIDI_UNREGISTERED);
  EXPECT_EQ(Int(unregistered, "be:id"), id);
  for (const BMessage& m : skipped)
    ADD_FAILURE() << "unexpected notice be:op " << Op(m) << " be:id " << Int(m, "be:id");
  // The looked-up object stays readable, but is no longer valid or found.
  EXPECT_FALSE(producer->IsValid());
  EXPECT_EQ(producer->Name(), fullName);
  EXPECT_EQ(BMidiRoster::FindProducer(id), nullptr);

  // A port of the same name later is a new endpoint: IDs are never reused.
  port = jack_port_register(ext, shortName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  ASSERT_NE(port, nullptr);
  // The port is polled for by name, since a foreign port shows up in the roster some time after
  // JACK has registered it.
  const BMidiProducer* again = WaitFor<BMidiProducer>(fullName, &BMidiRoster::NextProducer);
  ASSERT_NE(again, nullptr);
  EXPECT_GT(again->ID(), id);

  jack_client_close(ext);
  muting->Release();
  in->Release();
}

TEST_F(MidiNotice, PropertiesAreKeptAndAnnounced) {
  auto* out = new BMidiLocalProducer("props out");
  ASSERT_EQ(out->Register(), B_OK);
  Next(B_MIDI_REGISTERED, "props out");
  BMessage properties;
  // One byte for each pixel: 32 * 32 = 1024 bytes for the large icon and 16 * 16 = 256 for the
  // mini one.
  std::vector<uint8> large(32 * 32, 5), mini(16 * 16, 255);
  properties.AddData(B_MIDI_LARGE_ICON_NAME, 'ICON', large.data(), ssize_t(large.size()));
  properties.AddData(B_MIDI_MINI_ICON_NAME, 'MICN', mini.data(), ssize_t(mini.size()));
  ASSERT_EQ(out->SetProperties(&properties), B_OK);
  const BMessage changed = Next(B_MIDI_CHANGED_PROPERTIES);
  EXPECT_EQ(Int(changed, "be:id"), out->ID());
  BMessage back;
  ASSERT_EQ(out->GetProperties(&back), B_OK);
  // FindData hands out a pointer into `back`, so the data is good only as long as that message is
  // left alone.
  const void* data = nullptr;
  ssize_t size = 0;
  ASSERT_EQ(back.FindData(B_MIDI_LARGE_ICON_NAME, 'ICON', &data, &size), B_OK);
  EXPECT_EQ(size, 32 * 32);

  // Other programs see the icons as the client's metadata: base64 PNG.
  jack_status_t status;
  jack_client_t* probe = jack_client_open(kalvo_test::UniqueClientName("kalvo-meta").c_str(), JackNoStartServer, &status);
  ASSERT_NE(probe, nullptr);
  // JACK files metadata under a UUID, not a name, so the roster's client name is turned into one
  // first. The returned text is allocated by JACK and goes back through jack_free.
  char* uuidText = jack_get_uuid_for_client_name(probe, BMidiRoster::ClientName().c_str());
  ASSERT_NE(uuidText, nullptr);
  jack_uuid_t uuid;
  ASSERT_EQ(jack_uuid_parse(uuidText, &uuid), 0);
  jack_free(uuidText);
  // PipeWire keeps metadata in a store its session manager makes; a private daemon without
  // one has none, for our icons or anybody's.
  char* probeUuidText = jack_get_uuid_for_client_name(probe, jack_get_client_name(probe));
  ASSERT_NE(probeUuidText, nullptr);
  jack_uuid_t probeUuid;
  ASSERT_EQ(jack_uuid_parse(probeUuidText, &probeUuid), 0);
  jack_free(probeUuidText);
  // Writing a property on the probe itself shows whether this server stores metadata at all, apart
  // from anything the roster did. Only under PipeWire may the write fail, and the icon checks are
  // then left out.
  if (jack_set_property(probe, probeUuid, "urn:kalvo:test", "1", nullptr) != 0) {
    EXPECT_TRUE(kalvo_test::WantsPipeWire()) << "the server keeps no metadata";
    jack_client_close(probe);
    out->Release();
    return;
  }
  for (const char* key : {JACK_METADATA_ICON_LARGE, JACK_METADATA_ICON_SMALL}) {
    char* value = nullptr;
    char* type = nullptr;
    ASSERT_EQ(jack_get_property(uuid, key, &value, &type), 0) << key;
    EXPECT_STREQ(type, "image/png;base64");
    // rfind with position 0 matches only at the start of the text, so this checks for the prefix
    // that base64 PNG data begins with.
    EXPECT_EQ(std::string(value).rfind("iVBORw0KGgo", 0), 0u) << "not a PNG: " << value;
    jack_free(value);
    jack_free(type);
  }
  jack_client_close(probe);
  out->Release();
}

TEST_F(MidiNotice, RenamingOurEndpointsIsAnnounced) {
  auto* out = new BMidiLocalProducer("");
  ASSERT_EQ(out->Register(), B_OK);
  Next(B_MIDI_REGISTERED, "");
  ASSERT_EQ(out->SetName("notice out"), B_OK);
  EXPECT_EQ(Int(Next(B_MIDI_CHANGED_NAME, "notice out"), "be:id"), out->ID());
  // An unnamed producer's JACK port is already called "out": JACK sees no rename here.
  auto* quiet = new BMidiLocalProducer("");
  ASSERT_EQ(quiet->Register(), B_OK);
  Next(B_MIDI_REGISTERED, "");
  ASSERT_EQ(quiet->SetName("out"), B_OK);
  // With no rename on JACK's side, this notice can't depend on the server reporting one.
  EXPECT_EQ(Int(Next(B_MIDI_CHANGED_NAME, "out"), "be:id"), quiet->ID());
  quiet->Release();
  out->Release();
}

// A connected endpoint renamed keeps its link and its events, every other client sees the new
// name only, and the watchers hear of nothing but the name (PipeWire's JACK has the port made
// anew for it, whose links and end are no news).
TEST_F(MidiNotice, RenamingAConnectedEndpointKeepsItsLinkAndOnlyTheNameIsNews) {
  auto* out = new BMidiLocalProducer("linked out");
  ASSERT_EQ(out->Register(), B_OK);
  Next(B_MIDI_REGISTERED, "linked out");
  Recording recording(OurPort("linked out"));
  ASSERT_TRUE(recording.ok);
  // The recorder's port is a foreign consumer to the roster, so it has to be looked up before
  // IsConnected can be asked about it.
  BMidiConsumer* recorder = WaitFor<BMidiConsumer>(recording.port, &BMidiRoster::NextConsumer);
  ASSERT_NE(recorder, nullptr);
  Next(B_MIDI_CONNECTED);
  // The recorder's own arrival also makes notices. They are expected, so they are dropped here,
  // and whatever is skipped from now on counts as a failure.
  skipped.clear();

  ASSERT_EQ(out->SetName("linked out 2"), B_OK);
  EXPECT_EQ(Int(Next(B_MIDI_CHANGED_NAME, "linked out 2"), "be:id"), out->ID());
  EXPECT_TRUE(out->IsConnected(recorder));
  out->SprayNoteOn(2, 64, 100);
  const std::vector<std::string> got = recording.Take(1);
  ASSERT_EQ(got.size(), 1u);
  // Note on for channel 2 is 0x90 | 2 = 0x92, note 64 is 0x40 and velocity 100 is 0x64.
  EXPECT_EQ(Parse(got[0]).hex, "924064");
  jack_status_t status;
  jack_client_t* other = jack_client_open(kalvo_test::UniqueClientName("kalvo-look").c_str(),
                                          JackNoStartServer, &status);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(kalvo_test::eventually(
      [&] {
        // Both must hold in the same look: the new name is there and the old one is gone, so a
        // port listed under both names doesn't pass.
        return jack_port_by_name(other, OurPort("linked out 2").c_str()) != nullptr &&
               jack_port_by_name(other, OurPort("linked out").c_str()) == nullptr;
      },
      2s));
  jack_client_close(other);

  // Sync lets the roster catch up, and the loop then runs for 100 ms so that late notices reach
  // the looper before they are counted.
  EXPECT_EQ(BMidiRoster::Sync(1000000), B_OK);
  run_loop_for(100000);
  // Next stops at its match and leaves what came after it in the looper's queue, so both lists are
  // needed to see each stray notice.
  skipped.insert(skipped.end(), looper->notices.begin(), looper->notices.end());
  for (const BMessage& m : skipped)
    ADD_FAILURE() << "unexpected notice be:op " << Op(m) << " be:id " << Int(m, "be:id");
  out->Release();
}

}  // namespace

// The tests need a main of their own because the environment must be added before RUN_ALL_TESTS,
// which sets it up ahead of the first fixture. gtest owns the environment object and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new JackEnvironment);
  return RUN_ALL_TESTS();
}

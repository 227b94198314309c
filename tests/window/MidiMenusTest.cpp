// The MIDI IN and MIDI OUT menus and the main view's connections on a private JACK server,
// with plain JACK clients, the probe and FluidSynth as peers: entries, marks and letters,
// clicks that connect, disconnect and silence, outside disconnections, remembered endpoints
// and the feedback loop that is never made.
#include <KalvoWin.h>

#include "WindowTestEnvironment.h"

#include <Globals.h>
#include <IAPItem.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <KalvoView.h>
#include <MidiProbe.h>
#include <ViewEnv.h>

#include <Application.h>
#include <Menu.h>
#include <MenuItem.h>
#include <MessageFilter.h>
#include <Midi2Defs.h>
#include <MidiRoster.h>
#include <PopUpMenu.h>

#include <QApplication>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using window_test::english;
using window_test::Environment;

namespace {

constexpr bigtime_t kDeadline = 5000000;
constexpr int32 kAll = -2;

testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment(
    "test_window_midi", [] { return new BApplication("application/x-vnd.KORVAL-MidiMenusTest"); }));

// Counts what the view asks of its window.
class Requests : public BMessageFilter {
 public:
  Requests() : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE) {}
  filter_result Filter(BMessage* message, BHandler**) override {
    if (message->what == 'ummr') ummr++;
    if (message->what == 'recr') recr++;
    return B_DISPATCH_MESSAGE;
  }
  int ummr = 0;
  int recr = 0;
};

template <typename T>
T* find_by_name(const std::string& name, T* (*next)(int32*)) {
  T* found = nullptr;
  run_loop_until([&] {
    int32 id = 0;
    while (T* e = next(&id))
      if (e->Name() == name) return (found = e) != nullptr;
    return false;
  }, kDeadline);
  return found;
}
BMidiProducer* producer_named(const std::string& name) { return find_by_name(name, &BMidiRoster::NextProducer); }
BMidiConsumer* consumer_named(const std::string& name) { return find_by_name(name, &BMidiRoster::NextConsumer); }


// JACK tells us of other clients' ports asynchronously; a test that lists or clicks them
// first waits until the roster knows them.
bool known(const std::vector<std::string>& producers, const std::vector<std::string>& consumers) {
  for (const std::string& p : producers)
    if (producer_named(p) == nullptr) return false;
  for (const std::string& c : consumers)
    if (consumer_named(c) == nullptr) return false;
  return true;
}
bool open_known(kalvo_test::MidiProbe& probe, const std::string& base) {
  return probe.Open(kalvo_test::UniqueClientName(base)) && known({probe.OutPort()}, {probe.InPort()});
}

// A plain JACK client with MIDI ports and a process callback that does nothing. Without one,
// JACK2 completed none of our cycles while the client was connected to us: every wait for a
// sent event (the muting on quit) ran into its one-second bound.
class Peer {
 public:
  Peer(const std::string& base, const std::vector<std::string>& outs, const std::vector<std::string>& ins = {}) {
    jack_status_t status;
    fClient = jack_client_open(kalvo_test::UniqueClientName(base).c_str(), JackNoStartServer, &status);
    if (fClient == nullptr) return;
    for (const std::string& p : outs) jack_port_register(fClient, p.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (const std::string& p : ins) jack_port_register(fClient, p.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(fClient, [](jack_nframes_t, void*) { return 0; }, nullptr);
    jack_activate(fClient);
    std::vector<std::string> producers, consumers;
    for (const std::string& p : outs) producers.push_back(Port(p));
    for (const std::string& p : ins) consumers.push_back(Port(p));
    fKnown = known(producers, consumers);
  }
  ~Peer() {
    if (fClient != nullptr) jack_client_close(fClient);
  }
  std::string Port(const std::string& port) const { return std::string(jack_get_client_name(fClient)) + ":" + port; }
  bool Ok() const { return fClient != nullptr && fKnown; }

 private:
  jack_client_t* fClient = nullptr;
  bool fKnown = false;
};

// The 48 silencing messages in their order.
std::vector<std::vector<uint8_t>> muting_round() {
  std::vector<std::vector<uint8_t>> out;
  for (uint8_t c = 0; c < 16; c++)
    for (uint8_t cc : {123, 120, 121}) out.push_back({uint8_t(0xB0 | c), cc, 0});
  return out;
}

std::vector<std::vector<uint8_t>> bytes_of(const std::vector<kalvo_test::ReceivedEvent>& events) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& e : events) out.push_back(e.bytes);
  return out;
}

std::vector<std::vector<uint8_t>> rounds(int n) {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < n; i++)
    for (auto& m : muting_round()) out.push_back(m);
  return out;
}

class MidiMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Environment::server->Ok()) << Environment::server->Log();
    gLLT = english();
    gExitState = TExitState();
    ASSERT_EQ(gIAP.SetString(TIAPItemAccKeyFormat::NAME, "a) "), B_OK);
  }
  void TearDown() override { Close(); }
  void Open() {
    win = new TKalvoWin(BRect(40, 50, 140, 150));
    requests = new Requests;
    win->AddCommonFilter(requests);
    win->Show();
    Settle();
  }
  void Close() {
    if (win != nullptr && win->Lock()) win->Quit();
    win = nullptr;
    run_loop_for(30000);
  }
  // Lets the roster's notices and the view's requests run their course.
  void Settle() {
    BMidiRoster::Sync(kDeadline);
    run_loop_for(80000);
    BMidiRoster::Sync(kDeadline);
    run_loop_for(40000);
  }
  TKalvoView* View() const { return win->MainView(); }
  // The endpoint entry whose "be:name" is `name`.
  static BMenuItem* Entry(BMenu* menu, const std::string& name) {
    for (int32 i = 0; i < menu->CountItems(); i++) {
      const BMessage* m = menu->ItemAt(i)->Message();
      if (m != nullptr && m->GetString("be:name", "") == name) return menu->ItemAt(i);
    }
    return nullptr;
  }
  static int32 EndpointEntries(BMenu* menu) { return menu->CountItems() - 3; }
  static BMenuItem* DisconnectAll(BMenu* menu) { return menu->ItemAt(menu->CountItems() - 2); }
  static BMenuItem* ConnectAll(BMenu* menu) { return menu->ItemAt(menu->CountItems() - 1); }
  bool Click(BMenuItem* item) {
    if (item == nullptr || item->Invoke() != B_OK) return false;
    Settle();
    return true;
  }
  void Post(BMessage* message) {
    win->PostMessage(message, View());
    Settle();
  }
  bool InConnected(const BMidiProducer* p) const { return const_cast<BMidiProducer*>(p)->IsConnected(View()->Filter()); }
  bool OutConnected(BMidiConsumer* c) const { return View()->Producer()->IsConnected(c); }

  TKalvoWin* win = nullptr;
  Requests* requests = nullptr;
};

// ---- Entries, marks, letters ----

TEST_F(MidiMenus, AMenuWithoutEndpointsHasOnlyTheSeparatorAndTwoDisabledAllEntries) {
  Open();
  BMenu empty("empty");
  win->CreateMenuMidiPortAll(&empty, 'mdin');
  ASSERT_EQ(empty.CountItems(), 3);
  EXPECT_NE(dynamic_cast<BSeparatorItem*>(empty.ItemAt(0)), nullptr);
  EXPECT_EQ(std::string(empty.ItemAt(1)->Label()), "D) " + std::string(gLLT.Text("MItem_Disconnect_All")));
  EXPECT_EQ(std::string(empty.ItemAt(2)->Label()), "C) " + std::string(gLLT.Text("MItem_Connect_All")));
  EXPECT_FALSE(empty.ItemAt(1)->IsEnabled());
  EXPECT_FALSE(empty.ItemAt(2)->IsEnabled());
  EXPECT_EQ(empty.ItemAt(1)->Message()->GetInt32("be:id", 0), kAll);
  EXPECT_FALSE(empty.ItemAt(1)->Message()->GetBool("AllConnect", true));
  EXPECT_TRUE(empty.ItemAt(2)->Message()->GetBool("AllConnect", false));
}

TEST_F(MidiMenus, ProducersAreListedInRosterOrderWithLettersAndMarks) {
  Peer peer("three", {"a", "b", "c"});
  ASSERT_TRUE(peer.Ok());
  Open();
  BMidiProducer* a = producer_named(peer.Port("a"));
  BMidiProducer* c = producer_named(peer.Port("c"));
  ASSERT_TRUE(a && c);
  ASSERT_TRUE(View()->ConnectMidiIn(a->ID()));
  ASSERT_TRUE(View()->ConnectMidiIn(c->ID()));
  Settle();  // the roster reports both connections and the menus are rebuilt
  BMenu* in = win->MidiInMenu();
  // Our own output is listed too, after the peer's ports, which the roster saw first.
  ASSERT_EQ(EndpointEntries(in), 4);
  const std::string own = View()->Producer()->Name();
  const std::vector<std::pair<std::string, bool>> expected = {
      {peer.Port("a"), true}, {peer.Port("b"), false}, {peer.Port("c"), true}, {own, false}};
  for (int32 i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(in->ItemAt(i)->Label()), std::to_string(i + 1) + ") " + expected[size_t(i)].first);
    EXPECT_EQ(in->ItemAt(i)->IsMarked(), expected[size_t(i)].second);
    EXPECT_EQ(in->ItemAt(i)->Message()->GetInt32("be:id", 0), producer_named(expected[size_t(i)].first)->ID());
    EXPECT_EQ(in->ItemAt(i)->Message()->what, uint32('mdin'));
    EXPECT_EQ(in->ItemAt(i)->Shortcut(), 0);
  }
  EXPECT_TRUE(DisconnectAll(in)->IsEnabled());
  EXPECT_TRUE(ConnectAll(in)->IsEnabled());
  EXPECT_EQ(gExitState.MidiIns(), (std::vector<std::string>{peer.Port("a"), peer.Port("c")}));

  // The tenth entry and every later one carry "*"; a format without "a" shows names alone.
  Peer more("more", {"e", "f", "g", "h", "i", "j", "k"});
  ASSERT_NE(producer_named(more.Port("k")), nullptr);
  Settle();
  ASSERT_EQ(EndpointEntries(in), 11);
  EXPECT_EQ(std::string(in->ItemAt(8)->Label()), "9) " + more.Port("i"));
  EXPECT_EQ(std::string(in->ItemAt(9)->Label()), "*) " + more.Port("j"));
  EXPECT_EQ(std::string(in->ItemAt(10)->Label()), "*) " + more.Port("k"));
  ASSERT_EQ(gIAP.SetString(TIAPItemAccKeyFormat::NAME, "[ ]"), B_OK);
  win->UpdateMenuMidiRqtd();
  EXPECT_EQ(std::string(win->MidiInMenu()->ItemAt(0)->Label()), peer.Port("a"));
}

TEST_F(MidiMenus, AnonymousConsumersAreNeverListedButAnonymousProducersAre) {
  auto* anonIn = new BMidiLocalConsumer("<anonymous>");
  auto* anonOut = new BMidiLocalProducer("<anonymous>");
  ASSERT_EQ(anonIn->Register(), B_OK);
  ASSERT_EQ(anonOut->Register(), B_OK);
  Open();
  EXPECT_NE(Entry(win->MidiInMenu(), "<anonymous>"), nullptr);
  EXPECT_EQ(Entry(win->MidiOutMenu(), "<anonymous>"), nullptr);
  // Connect all leaves it out as well.
  ASSERT_TRUE(Click(ConnectAll(win->MidiOutMenu())));
  EXPECT_FALSE(View()->Producer()->IsConnected(anonIn));
  Close();
  anonIn->Release();
  anonOut->Release();
}

TEST_F(MidiMenus, LongAndNonAsciiNamesAreListedAndRememberedExactly) {
  const std::string port = "Flügel ♪ 音源 " + std::string(150, 'x');
  Peer peer("ünï", {port}, {port + " in"});
  ASSERT_TRUE(peer.Ok());
  Open();
  const std::string name = peer.Port(port);
  BMenuItem* in = Entry(win->MidiInMenu(), name);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(std::string(in->Label()), "1) " + name);
  ASSERT_TRUE(Click(in));
  ASSERT_TRUE(Click(Entry(win->MidiOutMenu(), name + " in")));
  EXPECT_EQ(gExitState.MidiIns(), std::vector<std::string>{name});
  EXPECT_EQ(gExitState.MidiOuts(), std::vector<std::string>{name + " in"});
  EXPECT_TRUE(Entry(win->MidiInMenu(), name)->IsMarked());
}

// ---- Clicks, silencing, outside disconnections ----

TEST_F(MidiMenus, ClickingEntriesConnectsDisconnectsAndSilencesOnlyTheOutput) {
  kalvo_test::MidiProbe probe;
  ASSERT_TRUE(open_known(probe, "clk"));
  Open();
  const std::string src = probe.OutPort(), sink = probe.InPort();
  ASSERT_TRUE(Click(Entry(win->MidiInMenu(), src)));
  ASSERT_TRUE(Click(Entry(win->MidiOutMenu(), sink)));
  BMidiProducer* p = producer_named(src);
  BMidiConsumer* c = consumer_named(sink);
  EXPECT_TRUE(InConnected(p));
  EXPECT_TRUE(OutConnected(c));
  EXPECT_TRUE(Entry(win->MidiInMenu(), src)->IsMarked());
  EXPECT_TRUE(Entry(win->MidiOutMenu(), sink)->IsMarked());
  EXPECT_EQ(gExitState.MidiIns(), std::vector<std::string>{src});
  EXPECT_EQ(gExitState.MidiOuts(), std::vector<std::string>{sink});

  // The muting reaches the consumer before its producer lets go: counted at once.
  probe.ClearReceived();
  ASSERT_TRUE(View()->MuteMidiOut(c->ID()));
  EXPECT_EQ(bytes_of(probe.Received()), rounds(1));

  // A MIDI OUT click disconnects and silences; the roster's notice of that disconnection
  // silences it once more, and nothing else comes.
  probe.ClearReceived();
  ASSERT_TRUE(Click(Entry(win->MidiOutMenu(), sink)));
  EXPECT_FALSE(OutConnected(c));
  EXPECT_TRUE(run_loop_until([&] { return probe.Received().size() >= 96; }, kDeadline));
  run_loop_for(100000);
  EXPECT_EQ(bytes_of(probe.Received()), rounds(2));
  EXPECT_FALSE(Entry(win->MidiOutMenu(), sink)->IsMarked());
  EXPECT_TRUE(gExitState.MidiOuts().empty());

  // A MIDI IN click only disconnects: nothing leaves while the click is handled.
  ASSERT_TRUE(View()->ConnectMidiOut(c->ID()));
  Settle();
  probe.ClearReceived();
  BMessage inClick('mdin');
  inClick.AddInt32("be:id", p->ID());
  View()->MenuMidiInClicked(&inClick);
  usleep(50000);
  EXPECT_TRUE(probe.Received().empty());
  EXPECT_FALSE(InConnected(p));
  Settle();
  EXPECT_TRUE(gExitState.MidiIns().empty());
}

TEST_F(MidiMenus, ADisconnectionByAnotherProgramSilencesTheConsumer) {
  kalvo_test::MidiProbe probe;
  ASSERT_TRUE(open_known(probe, "ext"));
  Open();
  BMidiConsumer* c = consumer_named(probe.InPort());
  ASSERT_TRUE(View()->ConnectMidiOut(c->ID()));
  Settle();
  ASSERT_TRUE(Entry(win->MidiOutMenu(), probe.InPort())->IsMarked());
  probe.ClearReceived();
  kalvo_test::ChildProcess tool;
  const std::string ours = BMidiRoster::ClientName() + ":" + View()->Producer()->Name();
  ASSERT_TRUE(tool.Start({"jack_disconnect", ours, probe.InPort()}));
  EXPECT_EQ(tool.Wait(5000ms), 0);
  EXPECT_TRUE(run_loop_until([&] { return probe.Received().size() >= 48; }, kDeadline));
  Settle();
  EXPECT_EQ(bytes_of(probe.Received()), rounds(1));
  EXPECT_FALSE(Entry(win->MidiOutMenu(), probe.InPort())->IsMarked());
}

TEST_F(MidiMenus, DisconnectAllSilencesEveryConsumerButAnonymousOnes) {
  kalvo_test::MidiProbe one, two;
  ASSERT_TRUE(open_known(one, "one"));
  ASSERT_TRUE(open_known(two, "two"));
  auto* anon = new BMidiLocalConsumer("<anonymous>");
  ASSERT_EQ(anon->Register(), B_OK);
  Open();
  one.ClearReceived();
  two.ClearReceived();
  // Neither is connected; both are silenced all the same, once.
  ASSERT_TRUE(Click(DisconnectAll(win->MidiOutMenu())));
  EXPECT_EQ(bytes_of(one.Received()), rounds(1));
  EXPECT_EQ(bytes_of(two.Received()), rounds(1));
  EXPECT_EQ(requests->ummr, 1);
  Close();
  anon->Release();
}

// ---- The feedback loop ----

TEST_F(MidiMenus, TheOutputIsNeverConnectedToTheOwnInput) {
  Peer peer("fb", {"out"}, {"in"});
  ASSERT_TRUE(peer.Ok());
  Open();
  const int32 ownOut = View()->Producer()->ID(), ownIn = View()->Filter()->ID();
  EXPECT_FALSE(View()->ConnectMidiIn(ownOut));
  EXPECT_FALSE(View()->ConnectMidiOut(ownIn));
  const int before = requests->ummr;
  ASSERT_TRUE(Click(Entry(win->MidiInMenu(), View()->Producer()->Name())));
  ASSERT_TRUE(Click(Entry(win->MidiOutMenu(), View()->Filter()->Name())));
  EXPECT_EQ(requests->ummr, before);
  ASSERT_TRUE(Click(ConnectAll(win->MidiInMenu())));
  ASSERT_TRUE(Click(ConnectAll(win->MidiOutMenu())));
  EXPECT_FALSE(View()->Producer()->IsConnected(View()->Filter()));
  EXPECT_TRUE(InConnected(producer_named(peer.Port("out"))));
  EXPECT_TRUE(OutConnected(consumer_named(peer.Port("in"))));
  EXPECT_FALSE(Entry(win->MidiInMenu(), View()->Producer()->Name())->IsMarked());
}

// Our own endpoint on the other side is listed but never connectable, so it does not keep
// Connect all enabled: once every other endpoint is connected it is disabled, also while
// another program has made the feedback pair (then Disconnect all still undoes it).
TEST_F(MidiMenus, ConnectAllIsDisabledOnceEveryConnectableEndpointIsConnected) {
  Peer peer("all", {"a", "b"}, {"x", "y"});
  ASSERT_TRUE(peer.Ok());
  Open();
  struct Case { const char* name; BMenu* menu; };
  const Case cases[] = {{"MIDI IN", win->MidiInMenu()}, {"MIDI OUT", win->MidiOutMenu()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ConnectAll(c.menu)->IsEnabled());
    EXPECT_FALSE(DisconnectAll(c.menu)->IsEnabled());
    ASSERT_TRUE(Click(ConnectAll(c.menu)));
    EXPECT_EQ(EndpointEntries(c.menu), 3);  // the peer's two and our own
    EXPECT_FALSE(ConnectAll(c.menu)->IsEnabled());
    EXPECT_TRUE(DisconnectAll(c.menu)->IsEnabled());
  }
  const std::string ours = BMidiRoster::ClientName() + ":";
  kalvo_test::ChildProcess tool;
  ASSERT_TRUE(tool.Start({"jack_connect", ours + View()->Producer()->Name(), ours + View()->Filter()->Name()}));
  EXPECT_EQ(tool.Wait(5000ms), 0);
  Settle();
  ASSERT_TRUE(Entry(win->MidiInMenu(), View()->Producer()->Name())->IsMarked());
  ASSERT_TRUE(Entry(win->MidiOutMenu(), View()->Filter()->Name())->IsMarked());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ConnectAll(c.menu)->IsEnabled());
  }
  ASSERT_TRUE(Click(DisconnectAll(win->MidiInMenu())));
  EXPECT_FALSE(View()->Producer()->IsConnected(View()->Filter()));
  // The menu is rebuilt from JACK's notices of the three disconnections, which a loaded
  // machine can deliver after Settle's fixed pause.
  EXPECT_TRUE(run_loop_until([&] { return ConnectAll(win->MidiInMenu())->IsEnabled(); }, 3000000));
}

// ---- Remembered endpoints ----

TEST_F(MidiMenus, RememberedEndpointsAreConnectedAgainAtStartAndWhenTheyAppear) {
  Peer peer("mem", {"out"}, {"in"});
  ASSERT_TRUE(peer.Ok());
  Open();
  ASSERT_TRUE(Click(Entry(win->MidiInMenu(), peer.Port("out"))));
  ASSERT_TRUE(Click(Entry(win->MidiOutMenu(), peer.Port("in"))));
  Close();  // the names stay in the exit state, as quitting saves them
  EXPECT_EQ(gExitState.MidiIns(), std::vector<std::string>{peer.Port("out")});
  EXPECT_EQ(gExitState.MidiOuts(), std::vector<std::string>{peer.Port("in")});

  Open();  // a new start with that exit state
  EXPECT_TRUE(InConnected(producer_named(peer.Port("out"))));
  EXPECT_TRUE(OutConnected(consumer_named(peer.Port("in"))));
  EXPECT_TRUE(Entry(win->MidiInMenu(), peer.Port("out"))->IsMarked());

  // Started after the program, and two of one name: all connected as they register.
  std::vector<std::string> ins = gExitState.MidiIns();
  ins.push_back("twin");
  gExitState.SetMidiIns(ins);
  auto* first = new BMidiLocalProducer("twin");
  auto* second = new BMidiLocalProducer("twin");
  ASSERT_EQ(first->Register(), B_OK);
  ASSERT_EQ(second->Register(), B_OK);
  Settle();
  EXPECT_TRUE(first->IsConnected(View()->Filter()));
  EXPECT_TRUE(second->IsConnected(View()->Filter()));
  EXPECT_GE(requests->recr, 1);
  Close();
  first->Release();
  second->Release();
}

// The roster lists an endpoint as soon as it registers, before its notice brings the 'recr'
// that connects it again; a rebuild in between must not take it for one the user disconnected.
TEST_F(MidiMenus, ARebuildBeforeTheReconnectionKeepsTheNameAndOnlyADisconnectionForgetsIt) {
  Open();
  gExitState.SetMidiIns({"late"});
  auto* late = new BMidiLocalProducer("late");
  ASSERT_EQ(late->Register(), B_OK);
  win->UpdateMenuMidiRqtd();  // the 'ummr' of an earlier notice, run before the 'recr'
  ASSERT_NE(Entry(win->MidiInMenu(), "late"), nullptr);
  EXPECT_FALSE(Entry(win->MidiInMenu(), "late")->IsMarked());
  EXPECT_EQ(gExitState.MidiIns(), std::vector<std::string>{"late"});
  Settle();
  ASSERT_TRUE(InConnected(late));
  EXPECT_EQ(gExitState.MidiIns(), std::vector<std::string>{"late"});

  ASSERT_TRUE(Click(Entry(win->MidiInMenu(), "late")));  // the user disconnects it
  EXPECT_FALSE(InConnected(late));
  EXPECT_TRUE(gExitState.MidiIns().empty());
  Close();
  late->Release();
}

TEST_F(MidiMenus, ALanguageChangeRenamesTheEndpointsAndConnectsRememberedOnesAgain) {
  Peer peer("lang", {"out"});
  ASSERT_TRUE(peer.Ok());
  Open();
  gExitState.SetMidiIns({peer.Port("out")});
  BMidiProducer* out = producer_named(peer.Port("out"));
  View()->DisconnectMidiIn(out->ID());
  Settle();
  gExitState.SetMidiIns({peer.Port("out")});
  ASSERT_FALSE(InConnected(out));

  const fs::path file = Environment::home / "Other.llt";
  {
    std::ifstream src(Environment::sourceDir / "Language/English.llt");
    std::ofstream dst(file);
    std::string line;
    while (std::getline(src, line)) dst << (line.rfind("App_Name =", 0) == 0 ? "App_Name = Kalivox Zwei" : line) << "\n";
  }
  TLLT other;
  ASSERT_EQ(other.Load(file.c_str()), 0);
  gLLT = other;
  win->PostMessage('_lgc', win);
  Settle();
  EXPECT_EQ(View()->Filter()->Name(), "Kalivox Zwei IN");
  EXPECT_EQ(View()->Producer()->Name(), "Kalivox Zwei OUT");
  EXPECT_NE(consumer_named("Kalivox Zwei IN"), nullptr);
  EXPECT_TRUE(InConnected(out));
  gLLT = english();
}

// ---- Bad input ----

TEST_F(MidiMenus, BadMessagesDoNothing) {
  kalvo_test::MidiProbe probe;
  ASSERT_TRUE(open_known(probe, "bad"));
  int32 goneProducer = 0, goneConsumer = 0;
  {
    Peer gone("gone", {"out"}, {"in"});
    goneProducer = producer_named(gone.Port("out"))->ID();
    goneConsumer = consumer_named(gone.Port("in"))->ID();
  }
  Open();
  const int32 sink = consumer_named(probe.InPort())->ID();
  struct Case {
    const char* what;
    BMessage message;
    int ummr, recr;
  };
  auto menu = [](uint32 what, int32 id) {
    BMessage m(what);
    m.AddInt32("be:id", id);
    m.AddString("be:name", "gone");
    return m;
  };
  auto notice = [](int32 op, int32 consumer) {
    BMessage m(B_MIDI_EVENT);
    m.AddInt32("be:op", op);
    if (consumer != 0) m.AddInt32("be:consumer", consumer);
    return m;
  };
  std::vector<Case> cases = {
      {"MIDI IN entry of a vanished producer", menu('mdin', goneProducer), 0, 0},
      {"MIDI OUT entry of a vanished consumer", menu('mdot', goneConsumer), 0, 0},
      {"MIDI IN entry with a consumer's ID", menu('mdin', sink), 0, 0},
      {"disconnection without be:consumer", notice(B_MIDI_DISCONNECTED, 0), 0, 0},
      {"disconnection of a vanished consumer", notice(B_MIDI_DISCONNECTED, goneConsumer), 1, 0},
      {"properties changed", notice(B_MIDI_CHANGED_PROPERTIES, sink), 0, 0},
      {"latency changed", notice(B_MIDI_CHANGED_LATENCY, sink), 0, 0},
      {"unknown operation", notice(99, sink), 0, 0},
      {"registered", notice(B_MIDI_REGISTERED, 0), 0, 1},
      {"unregistered", notice(B_MIDI_UNREGISTERED, 0), 0, 1},
      {"connected", notice(B_MIDI_CONNECTED, sink), 1, 0},
      {"renamed", notice(B_MIDI_CHANGED_NAME, 0), 1, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe.ClearReceived();
    requests->ummr = requests->recr = 0;
    Post(&c.message);
    EXPECT_EQ(requests->ummr, c.ummr);
    EXPECT_EQ(requests->recr, c.recr);
    EXPECT_TRUE(probe.Received().empty());
  }
  EXPECT_FALSE(View()->ConnectMidiIn(goneProducer));
  EXPECT_FALSE(View()->DisconnectMidiOut(goneConsumer));
  EXPECT_FALSE(View()->MuteMidiOut(goneConsumer));
  EXPECT_EQ(TKalvoWin::CreateMsgMidi('mdin', goneProducer), nullptr);
}

// ---- A real synthesizer ----

// Asks FluidSynth's shell for its channels; empty when it does not answer.
std::string fluid_channels(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  timeval tv{0, 300000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const char command[] = "channels -verbose\n";
    if (write(s, command, sizeof command - 1) == ssize_t(sizeof command - 1)) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(s, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    }
  }
  close(s);
  return out;
}

TEST_F(MidiMenus, AVoiceChosenInARowChangesFluidSynthsPreset) {
  const char* sf2 = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!fs::exists(sf2)) GTEST_SKIP() << "no General MIDI sound font";
  kalvo_test::MidiProbe keyboard;
  ASSERT_TRUE(open_known(keyboard, "kbd"));
  const int port = kalvo_test::FreeTcpPort();
  ASSERT_GT(port, 0);
  const std::string id = kalvo_test::UniqueClientName("fluid");
  kalvo_test::ChildProcess fluid;
  ASSERT_TRUE(fluid.Start({"fluidsynth", "-a", "jack", "-m", "jack", "-s", "-i", "-o",
                           "shell.port=" + std::to_string(port), "-o", "midi.jack.id=" + id, "-o",
                           "audio.jack.id=" + id + "-audio", "-o", "audio.jack.autoconnect=0", sf2}));
  Open();
  BMidiConsumer* synth = nullptr;
  ASSERT_TRUE(run_loop_until([&] {
    int32 walk = 0;
    while (BMidiConsumer* c = BMidiRoster::NextConsumer(&walk))
      if (c->Name().rfind(id + ":", 0) == 0) synth = c;
    return synth != nullptr;
  }, 10 * kDeadline)) << "FluidSynth's MIDI port did not appear";
  ASSERT_TRUE(run_loop_until([&] { return !fluid_channels(port).empty(); }, kDeadline));
  Settle();
  ASSERT_TRUE(Click(Entry(win->MidiInMenu(), keyboard.OutPort())));
  ASSERT_TRUE(Click(Entry(win->MidiOutMenu(), synth->Name())));
  ASSERT_TRUE(OutConnected(synth));

  // The row's choice for channel 3 (MIDI channel 4): Trumpet, program 56.
  BMessage choice('isrs');
  choice.AddInt16("Channel", 3);
  choice.AddInt16("CurInstrument", 56);
  Post(&choice);
  std::string channels;
  const std::regex chan3(R"(chan\s+3,[^\r\n]*preset (\d+),)");
  std::smatch m;
  EXPECT_TRUE(run_loop_until([&] {
    channels = fluid_channels(port);
    return std::regex_search(channels, m, chan3) && m[1].str() == "56";
  }, kDeadline)) << channels;
  // Channels the view left at their original program keep FluidSynth's default piano.
  const std::regex chan2(R"(chan\s+2,[^\r\n]*preset (\d+),)");
  ASSERT_TRUE(std::regex_search(channels, m, chan2)) << channels;
  EXPECT_EQ(m[1].str(), "0") << channels;
  // The keyboard's own Program Change on that channel is replaced by the chosen voice.
  uint32_t cycle = 0;
  ASSERT_TRUE(keyboard.Send({{0, {0xC3, 10}}}, &cycle));
  run_loop_for(100000);
  channels = fluid_channels(port);
  ASSERT_TRUE(std::regex_search(channels, m, chan3)) << channels;
  EXPECT_EQ(m[1].str(), "56") << channels;
  Close();
  fluid.Terminate();
}

}  // namespace

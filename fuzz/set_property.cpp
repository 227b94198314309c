// Scripting requests come from other programs: unflatten arbitrary bytes into a message and
// hand it to the main view's SetProperty, as the application does with the window locked.
// The view lives in a window on a private JACK server with its real endpoints, so names
// that match ("Vintaro Kalivox IN", "Vintaro Kalivox OUT") reach the real connect, disconnect
// and silencing paths.
//
// Checked for every input: the reply's code is one of the table's and the reply has no fields;
// the answer is true exactly for B_REPLY; and an input that failed changed no instrument and
// no row (nor, unless the failure was B_ERROR, any connection).
#include <Application.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <KalvoView.h>
#include <LLT.h>
#include <Message.h>
#include <MidiRoster.h>
#include <OS.h>
#include <ViewEnv.h>
#include <Window.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

kalvo_test::JackServer* gServer = nullptr;
BWindow* gWindow = nullptr;
TKalvoView* gView = nullptr;
TLLT gTexts;

struct State {
  int16 master = 0;
  std::array<int16, MIDI_CHANNEL_COUNT> insts{};
  bool shown[MIDI_CHANNEL_COUNT] = {};
  std::vector<bool> connections;  // every producer into the input, the output into every consumer

  bool SameRows(const State& o) const {
    return master == o.master && insts == o.insts &&
           std::equal(std::begin(shown), std::end(shown), std::begin(o.shown));
  }
};

State state_of(TKalvoView* view) {
  State s;
  s.master = view->MasterInst();
  for (int16 c = 0; c < MIDI_CHANNEL_COUNT; c++) s.insts[size_t(c)] = view->TrackInst(c);
  view->GetShowTracks(s.shown);
  int32 id = 0;
  while (BMidiProducer* producer = BMidiRoster::NextProducer(&id))
    s.connections.push_back(producer->IsConnected(view->Filter()));
  id = 0;
  while (BMidiConsumer* consumer = BMidiRoster::NextConsumer(&id))
    s.connections.push_back(view->Producer()->IsConnected(consumer));
  return s;
}

bool known_code(uint32 what) {
  switch (what) {
    case B_REPLY:
    case B_MESSAGE_NOT_UNDERSTOOD:
    case uint32(B_BAD_INDEX):
    case uint32(B_NAME_NOT_FOUND):
    case uint32(B_ERROR):
      return true;
    default:
      return false;
  }
}

void fail(const char* why) {
  std::fprintf(stderr, "set_property: %s\n", why);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The view writes nothing unless it is deleted, which it never is here; just in case.
  static std::string config = "/tmp/kalvo-fuzz-set-property-" + std::to_string(getpid());
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  use_private_runtime_dir();
  ensure_qt_application();
  gServer = new kalvo_test::JackServer(48000, 256);
  if (!gServer->Ok()) fail(("no JACK server: " + gServer->Log()).c_str());
  const char* source = getenv("KALVO_SOURCE_DIR");
  if (source == nullptr || gTexts.Load((std::string(source) + "/Language/English.llt").c_str()) != 0)
    fail("no English texts (KALVO_SOURCE_DIR)");
  kalvo_view_env().texts = &gTexts;
  kalvo_view_env().langSem = create_sem(1, "KalvoLangSem");
  gWindow = new BWindow(BRect(100, 100, 319, 599), "main", B_TITLED_WINDOW, 0);
  gView = new TKalvoView(gWindow->Bounds());
  gWindow->AddChild(gView);
  gWindow->Show();
  run_loop_for(300000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BMessage request;
  if (request.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK) return 0;
  if (!gWindow->Lock()) fail("the window cannot be locked");
  const State before = state_of(gView);
  BMessage reply('none');
  const bool done = gView->SetProperty(&request, &reply);
  const State after = state_of(gView);
  gWindow->Unlock();
  if (!known_code(reply.what)) fail("a reply code outside the table");
  if (!reply.IsEmpty()) fail("a reply with fields");
  if (done != (reply.what == B_REPLY)) fail("the answer and the reply code disagree");
  if (!done && !after.SameRows(before)) fail("a failed request changed an instrument or a row");
  if (!done && reply.what != uint32(B_ERROR) && after.connections != before.connections)
    fail("a failed request changed a connection");
  // What the view posted to its window ('umvr', 'ummr') and the filter's 'prgc' reports are
  // handled now and then; every looper runs in the main loop, so a queue that is never run
  // grows for as long as the fuzzer sets voices.
  static int count = 0;
  if (++count % 64 == 0 &&
      !run_loop_until([] { return gWindow->CountQueuedMessages() == 0; }, 2000000))
    fail("the window's queue does not empty");
  return 0;
}

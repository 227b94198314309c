// Another application for the tests between processes. It answers 'ping' with 'pong' (the
// value plus one, its pid, whether the ping came from another process) and '_bct' with 'seen'
// (its pid), 'lnch' with the start-up hooks it saw in order ("hooks" strings, "ref" the path
// of each file it was handed), and quits on B_QUIT_REQUESTED or after 30 s.
#include <Application.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

class PeerApp : public BApplication {
 public:
  PeerApp() : BApplication("application/x-vnd.kalvo-test-peer") {}
  void ArgvReceived(int32 argc, char** argv) override {
    hooks.AddString("hooks", "argv");
    hooks.AddInt32("argc", argc);
    (void)argv;
  }
  void RefsReceived(BMessage* message) override {
    hooks.AddString("hooks", "refs");
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
      hooks.AddString("ref", ref.Path());
  }
  void ReadyToRun() override {
    hooks.AddString("hooks", IsLaunching() ? "ready" : "ready-late");
  }
  void MessageReceived(BMessage* message) override {
    switch (message->what) {
      case 'lnch': {
        BMessage reply(hooks);
        reply.what = 'lnch';
        message->SendReply(&reply);
        break;
      }
      case 'ping': {
        BMessage pong('pong');
        pong.AddInt32("value", message->GetInt32("value", 0) + 1);
        pong.AddInt32("pid", getpid());
        pong.AddBool("remote", message->IsSourceRemote());
        message->SendReply(&pong);
        break;
      }
      case '_bct': {
        BMessage seen('seen');
        seen.AddInt32("pid", getpid());
        message->SendReply(&seen);
        break;
      }
      default:
        BApplication::MessageReceived(message);
    }
  }
  BMessage hooks;
};

}  // namespace

int main() {
  alarm(30);  // never outlive a test that died
  PeerApp app;
  // A late Run: messages of other programs are already waiting when it starts.
  if (getenv("KALVO_PEER_LATE_RUN") != nullptr) usleep(300000);
  app.Run();
  return 0;
}

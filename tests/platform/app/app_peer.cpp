// Another application for the tests between processes. It answers 'ping' with 'pong' (the
// value plus one, its pid, whether the ping came from another process) and '_bct' with 'seen'
// (its pid), and quits on B_QUIT_REQUESTED or after 30 s, whichever comes first.
#include <Application.h>

#include <csignal>
#include <unistd.h>

namespace {

class PeerApp : public BApplication {
 public:
  PeerApp() : BApplication("application/x-vnd.kalvo-test-peer") {}
  void MessageReceived(BMessage* message) override {
    switch (message->what) {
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
};

}  // namespace

int main() {
  alarm(30);  // never outlive a test that died
  PeerApp app;
  app.Run();
  return 0;
}

/*
 * Queues two help commands, one web page command and a quit before Run() starts; as the queue
 * keeps its order, the quit is handled last and Run() returns with the hooks called twice and
 * once.
 */
#include "UITestSupport.h"

#include <KORApp.h>

#include <QTimer>
#include <gtest/gtest.h>

namespace {

class App : public TKORApp {
 public:
  App() : TKORApp("application/x-vnd.KORVAL-KalvoUITest") {}
  void MItemHelpClicked() override { help++; }
  void MItemAuthorWebClicked() override { web++; }
  int help = 0;
  int web = 0;
};

TEST(KORApp, HelpAndWebPageCommandsReachTheirHooks) {
  use_private_runtime_dir();
  App app;
  app.PostMessage(MSG_HELP);
  app.PostMessage(MSG_AUTHOR_WEB);
  app.PostMessage(MSG_HELP);
  app.PostMessage(B_QUIT_REQUESTED);
  // The deadline: a Run that never ends is stopped from the loop.
  QTimer::singleShot(int(kDeadline / 1000), [&] { app.PostMessage(B_QUIT_REQUESTED); });
  app.Run();
  EXPECT_EQ(app.help, 2);
  EXPECT_EQ(app.web, 1);
}

}  // namespace

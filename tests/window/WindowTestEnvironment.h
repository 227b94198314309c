// What each test program of the main window starts with: one JACK server, a private home,
// the English texts, the shared accelerator format and an application that dispatches on the
// loop the tests run (the MIDI roster keeps its one client for the whole program).
#pragma once

#include <Globals.h>
#include <IAPItem.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <KalvoView.h>
#include <ShellEnv.h>
#include <TempFolder.h>

#include <Application.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace window_test {

inline TLLT& english() {
  static TLLT table;
  return table;
}

class Environment : public ::testing::Environment {
 public:
  // `program` names the Qt application and the home folder; `makeApp` makes the application.
  Environment(std::string program, std::function<BApplication*()> makeApp)
      : fProgram(std::move(program)), fMakeApp(std::move(makeApp)) {}

  void SetUp() override {
    use_private_runtime_dir();
    folder = std::make_unique<kalvo_test::TempFolder>("kalvo-" + fProgram);
    home = folder->Path();
    ASSERT_FALSE(home.empty());
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    static int argc = 1;
    static std::string name;
    name = fProgram;
    static char* argv[] = {name.data(), nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
    server = std::make_unique<kalvo_test::JackServer>(48000, 256);
    const char* source = getenv("KALVO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    sourceDir = source;
    ASSERT_EQ(english().Load((sourceDir / "Language/English.llt").c_str()), 0);
    gLLT = english();
    install_shell_env();
    gIAP.AddItem(new TIAPItemAccKeyFormat);
    BApplication* app = fMakeApp();
    app->BLooper::Run();  // dispatches on the loop the tests run, without exec()
  }
  void TearDown() override {
    server.reset();
    folder.reset();
  }

  static inline std::unique_ptr<kalvo_test::TempFolder> folder;
  static inline std::unique_ptr<kalvo_test::JackServer> server;
  static inline std::filesystem::path home;
  static inline std::filesystem::path sourceDir;

 private:
  std::string fProgram;
  std::function<BApplication*()> fMakeApp;
};

}  // namespace window_test

// BApplication: the application object, the looper of the whole program.
//
// There is one per process (be_app). Its constructor makes the Qt application object if none
// exists yet, through the factory set with set_qt_application_factory (default: a
// QCoreApplication); the interface layer installs a factory that makes a QApplication from a
// static initializer. The constructor also opens the application port, so that other
// applications of the user can reach this one (BRoster, BMessenger by signature).
//
// Run() delivers, in this order: B_ARGV_RECEIVED (ArgvReceived) when the command line has
// words, B_REFS_RECEIVED (RefsReceived, "refs") for the words that name existing files, then
// B_READY_TO_RUN (ReadyToRun); it then runs the Qt event loop, which dispatches every looper,
// until Quit(). B_QUIT_REQUESTED asks QuitRequested() and quits when it agrees; the default
// QuitRequested asks every other running looper and quits them when all agree.
// B_ABOUT_REQUESTED calls AboutRequested(). Several copies of a program may run at once; each
// has its own port.
#pragma once

#include <Looper.h>
#include <Messenger.h>
#include <Roster.h>
#include <SupportDefs.h>

#include <string>

class BResources;
class QCoreApplication;

// Makes the process's Qt application object. argc and argv live as long as the process.
using qt_application_factory = QCoreApplication* (*)(int& argc, char** argv);
// Call before the BApplication is constructed (a static initializer of the interface layer).
void set_qt_application_factory(qt_application_factory factory);
// The Qt application object, made now through the factory if the process has none yet.
QCoreApplication* ensure_qt_application();

class BApplication : public BLooper {
 public:
  explicit BApplication(const char* signature);
  // *error: B_OK, B_BAD_VALUE for a malformed signature, B_ALREADY_RUNNING for a second
  // application object; a failure to open the port is no error (the program runs alone).
  BApplication(const char* signature, status_t* error);
  ~BApplication() override;
  status_t InitCheck() const { return fInitStatus; }

  // Runs the event loop until Quit(); returns the main thread's id.
  thread_id Run() override;
  // Ends Run(). The object stays; main deletes it.
  void Quit() override;
  bool QuitRequested() override;

  virtual void ReadyToRun();
  virtual void ArgvReceived(int32 argc, char** argv);
  virtual void RefsReceived(BMessage* message);
  virtual void AboutRequested();

  void DispatchMessage(BMessage* message, BHandler* handler) override;
  void MessageReceived(BMessage* message) override;
  BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                             const char* property) override;
  status_t GetSupportedSuites(BMessage* data) override;

  bool IsLaunching() const { return fLaunching; }  // true until ReadyToRun has returned
  const char* Signature() const { return fSignature.c_str(); }
  // signature, team, main thread, executable (from /proc/self/exe).
  status_t GetAppInfo(app_info* info) const;
  // The resources compiled into the program; defined by the storage kit.
  static BResources* AppResources();

 private:
  void Init(const char* signature, status_t* error);
  void PostLaunchMessages();

  std::string fSignature;
  status_t fInitStatus = B_NO_INIT;
  bool fLaunching = true;
  bool fQuitBeforeRun = false;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

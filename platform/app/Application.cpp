/*
 * Brings up the one application object of the process, feeds it the launch messages and runs the
 * Qt event loop until told to stop. Init checks the signature, makes the Qt object, publishes the
 * globals and only then opens the port; the destructor closes the port before it clears them. Run
 * queues the launch messages before the event loop starts, and DispatchMessage turns them into
 * calls of the virtual hooks. An object that failed Init stays inert: Run returns its error and
 * its destructor leaves the globals alone.
 */
#include <Application.h>

#include "AppKitPrivate.h"
#include "MessagePrivate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace kalvo_app;

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// Constant-initialized, so a factory set from another static initializer is not overwritten later.
qt_application_factory gFactory = nullptr;

// Qt keeps references to argc and argv for the life of its application object, and the
// constructor of ours takes none: the command line comes from /proc.
int gArgc = 0;
// Never freed, so the pointers Qt holds stay valid even during static destruction.
std::vector<std::string>* gArgStorage = nullptr;
std::vector<char*>* gArgv = nullptr;

void load_command_line() {
  if (gArgv) return;
  gArgStorage = new std::vector<std::string>;
  gArgv = new std::vector<char*>;
  if (FILE* f = fopen("/proc/self/cmdline", "re")) {
    std::string word;
    int c;
    while ((c = fgetc(f)) != EOF) {
      if (c == '\0') {
        gArgStorage->push_back(word);
        word.clear();
      } else {
        word.push_back(char(c));
      }
    }
    fclose(f);
  }
  if (gArgStorage->empty()) gArgStorage->push_back("kalvo");
  // Pointers are taken only once the storage is complete, as a growing vector moves its strings.
  // For two words gArgc is 2 and gArgv holds three entries, the last null.
  for (std::string& w : *gArgStorage) gArgv->push_back(w.data());
  gArgv->push_back(nullptr);
  gArgc = int(gArgStorage->size());
}

bool valid_signature(const char* signature) {
  if (!signature) return false;
  size_t n = strlen(signature);
  // The length must leave room for the terminator in app_info::signature, which GetAppInfo fills.
  // The prefix is 12 characters, matched without regard to case, so "application/" alone fails and
  // "application/x", with 13, passes.
  if (n == 0 || n >= sizeof(app_info{}.signature)) return false;
  if (strncasecmp(signature, "application/", 12) != 0 || n == 12) return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(signature[i]);
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

void set_qt_application_factory(qt_application_factory factory) { gFactory = factory; }

QCoreApplication* ensure_qt_application() {
  if (QCoreApplication* app = QCoreApplication::instance()) return app;
  load_command_line();
  if (gFactory) return gFactory(gArgc, gArgv->data());
  return new QCoreApplication(gArgc, gArgv->data());
}

BApplication::BApplication(const char* signature) : BLooper(signature) { Init(signature, nullptr); }

BApplication::BApplication(const char* signature, status_t* error) : BLooper(signature) {
  Init(signature, error);
}

void BApplication::Init(const char* signature, status_t* error) {
  status_t status = B_OK;
  if (!valid_signature(signature)) status = B_BAD_VALUE;
  else if (be_app) status = B_ALREADY_RUNNING;
  fInitStatus = status;
  if (error) *error = status;
  if (status != B_OK) return;
  fSignature = signature;
  ensure_qt_application();
  // Set before the port opens, because its listener thread may queue a message as soon as it
  // starts.
  be_app = this;
  set_application_looper_token(Token());
  be_app_messenger = BMessenger(this);
  // Without a port the program still runs; it is only unreachable from others.
  open_app_port(signature);
}

BApplication::~BApplication() {
  // A refused second object never became be_app and must not close the first one's port.
  if (be_app != this) return;
  // Joins the listener thread, so the port queues nothing more while the globals are cleared.
  close_app_port();
  be_app = nullptr;
  be_app_messenger = BMessenger();
  set_application_looper_token(0);
}

// The launch messages go ahead of anything other programs sent before Run (the application
// port is open from construction on), so ReadyToRun always comes before their messages.
void BApplication::PostLaunchMessages() {
  std::vector<std::unique_ptr<BMessage>> launch;
  const QStringList args = QCoreApplication::arguments();
  // The first argument is the program itself, so a size of 1 means no words. For "prog -v
  // notes.txt" argc is 3, and refs gets only notes.txt, if it exists in the current folder.
  if (args.size() > 1) {
    auto argvMessage = std::make_unique<BMessage>(B_ARGV_RECEIVED);
    argvMessage->AddInt32("argc", int32(args.size()));
    for (const QString& arg : args) argvMessage->AddString("argv", arg.toStdString());
    argvMessage->AddString("cwd", QDir::currentPath().toStdString());
    launch.push_back(std::move(argvMessage));

    auto refs = std::make_unique<BMessage>(B_REFS_RECEIVED);
    for (qsizetype i = 1; i < args.size(); i++) {
      if (args[i].startsWith('-')) continue;
      QFileInfo file(args[i]);
      if (!file.exists()) continue;
      entry_ref ref(file.absolutePath().toStdString(), file.fileName().toStdString());
      refs->AddRef("refs", &ref);
    }
    if (refs->HasRef("refs")) launch.push_back(std::move(refs));
  }
  launch.push_back(std::make_unique<BMessage>(B_READY_TO_RUN));
  // Each message goes in at the front, so walking backwards leaves them in launch order: ready,
  // refs and argv go in, and argv comes out first.
  for (auto it = launch.rbegin(); it != launch.rend(); ++it)
    enqueue_local(Token(), Token(), *it, 0, true);
}

thread_id BApplication::Run() {
  if (fInitStatus != B_OK) return fInitStatus;
  if (fQuitBeforeRun) return getpid();
  PostLaunchMessages();
  thread_id thread = BLooper::Run();
  if (thread < 0) return thread;
  QCoreApplication::exec();
  return thread;
}

void BApplication::Quit() {
  if (IsLocked() && !on_main_thread()) Unlock();
  if (!IsRunning()) {
    // QCoreApplication::exit has no effect before exec, so Run checks this flag and returns at
    // once.
    fQuitBeforeRun = true;
    return;
  }
  if (on_main_thread()) QCoreApplication::exit(0);
  else post_to_main([] { QCoreApplication::exit(0); });
}

bool BApplication::QuitRequested() {
  // Every other running looper (the windows) must agree; then they all quit.
  std::vector<BLooper*> others;
  for (BLooper* looper : all_loopers())
    if (looper != this && looper->IsRunning()) others.push_back(looper);
  // The first pass only asks, so a refusal returns before any looper is told to quit; the second
  // pass quits them. A looper whose LockTarget fails is skipped in both.
  for (BLooper* looper : others) {
    BMessenger alive(nullptr, looper);
    if (!alive.LockTarget()) continue;
    bool agreed = looper->QuitRequested();
    looper->Unlock();
    if (!agreed) return false;
  }
  for (BLooper* looper : others) {
    BMessenger alive(nullptr, looper);
    if (alive.LockTarget()) looper->Quit();
  }
  return true;
}

void BApplication::ReadyToRun() {}
void BApplication::ArgvReceived(int32 argc, char** argv) {
  (void)argc;
  (void)argv;
}
void BApplication::RefsReceived(BMessage* message) { (void)message; }
void BApplication::AboutRequested() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
  if (handler != this) {
    BLooper::DispatchMessage(message, handler);
    return;
  }
  switch (message->what) {
    case B_ARGV_RECEIVED: {
      std::vector<std::string> words;
      const char* word = nullptr;
      for (int32 i = 0; message->FindString("argv", i, &word) == B_OK; i++) words.push_back(word);
      std::vector<char*> argv;
      // The pointers lead into words, which ends with this case, so an ArgvReceived override must
      // copy what it wants to keep.
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      ArgvReceived(int32(words.size()), argv.data());
      break;
    }
    case B_REFS_RECEIVED:
      RefsReceived(message);
      break;
    case B_READY_TO_RUN:
      ReadyToRun();
      fLaunching = false;
      break;
    case B_ABOUT_REQUESTED:
      AboutRequested();
      break;
    default:
      BLooper::DispatchMessage(message, handler);
      break;
  }
}

void BApplication::MessageReceived(BMessage* message) { BLooper::MessageReceived(message); }

BHandler* BApplication::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                         int32 what, const char* property) {
  return BLooper::ResolveSpecifier(message, index, specifier, what, property);
}

status_t BApplication::GetSupportedSuites(BMessage* data) {
  if (!data) return B_BAD_VALUE;
  data->AddString("suites", "suite/vnd.Be-application");
  return BLooper::GetSupportedSuites(data);
}

status_t BApplication::GetAppInfo(app_info* info) const {
  if (!info) return B_BAD_VALUE;
  if (fInitStatus != B_OK) return fInitStatus;
  *info = app_info();
  info->team = getpid();
  info->thread = getpid();
  info->flags = B_MULTIPLE_LAUNCH;
  std::strncpy(info->signature, fSignature.c_str(), sizeof info->signature - 1);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink writes no terminator, so the length comes from n; on failure ref keeps its default
  // value.
  if (n > 0) info->ref = entry_ref_for_path(std::string(exe, size_t(n)));
  return B_OK;
}

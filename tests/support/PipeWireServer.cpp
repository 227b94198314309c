// JackServer on a private PipeWire daemon (KALVO_TEST_SERVER=pipewire; see JackServer.h).
//
// The daemon runs with its default configuration and no session manager, in a runtime folder
// of its own that this process and its children find through PIPEWIRE_RUNTIME_DIR (tests
// give XDG_RUNTIME_DIR to the program). Its headless driver is the configuration's dummy
// driver; the graph's period and rate are forced through the daemon's settings metadata, as
// jackd takes them on its command line.
#include "JackServer.h"

#include <jack/jack.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kalvo_test {

namespace {

using Clock = std::chrono::steady_clock;

// Where PipeWire's libjack is (pw-jack puts it first on LD_LIBRARY_PATH).
constexpr const char* kPipeWireJackDir = KALVO_PIPEWIRE_JACK_DIR;

bool OnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + tool;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The file libjack was loaded from.
std::string LoadedJack() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) == 0 || info.dli_fname == nullptr)
    return {};
  return info.dli_fname;
}

// A tool of PipeWire's against our daemon; true when it ended with status 0 in time.
bool RunTool(const std::vector<std::string>& argv) {
  ChildProcess child;
  if (!child.Start(argv)) return false;
  std::string line;
  while (child.ReadLine(&line, std::chrono::seconds(5))) {
  }
  const int status = child.Wait(std::chrono::seconds(5));
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The period and rate a client sees now; false when no client could open.
bool GraphClock(jack_nframes_t* period, jack_nframes_t* rate) {
  jack_status_t status;
  jack_client_t* client =
      jack_client_open(UniqueClientName("kalvo-clock").c_str(), JackNoStartServer, &status);
  if (client == nullptr) return false;
  // PipeWire tells a client the graph's period once the client takes part in it.
  jack_activate(client);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  *period = jack_get_buffer_size(client);
  *rate = jack_get_sample_rate(client);
  jack_client_close(client);
  return true;
}

}  // namespace

bool WantsPipeWire() {
  const char* server = std::getenv("KALVO_TEST_SERVER");
  return server != nullptr && std::strcmp(server, "pipewire") == 0;
}

void JackServer::StartPipeWire() {
  const std::string loaded = LoadedJack();
  if (!OnPath("pipewire") || !OnPath("pw-metadata") || access(kPipeWireJackDir, R_OK) != 0) {
    std::fprintf(stderr,
                 "PipeWire's JACK is not installed here (packages pipewire, pipewire-jack, "
                 "pipewire-bin; scripts/install-deps.sh): the PipeWire run is skipped\n");
    std::fflush(stderr);
    std::_Exit(77);
  }
  char folder[] = "/tmp/kalvo-pw-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  fRuntimeDir = folder;
  const char* tmp = std::getenv("TMPDIR");
  fLogPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + fRuntimeDir.substr(5) + ".log";
  if (loaded.find("/pipewire-") == std::string::npos) {
    // Not a skip: PipeWire is there, the test was started the wrong way.
    std::FILE* log = std::fopen(fLogPath.c_str(), "w");
    if (log != nullptr) {
      std::fprintf(log, "this program runs on %s, not on PipeWire's libjack in %s\n",
                   loaded.empty() ? "an unknown libjack" : loaded.c_str(), kPipeWireJackDir);
      std::fclose(log);
    }
    return;
  }
  // PipeWire's libjack takes the socket's name as the server's.
  fName = "pipewire-0";
  setenv("PIPEWIRE_RUNTIME_DIR", fRuntimeDir.c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("KALVO_JACK_CLIENT_NAME", UniqueClientName("VintaroKalivox").c_str(), 1);
  // The project's tools and probes record events as they were sent, as under jackd (the
  // program asks the same for itself).
  setenv("PIPEWIRE_PROPS", "{ jack.fix-midi-events = false }", 1);
  RunPipeWire();
}

bool JackServer::RunPipeWire() {
  const std::string config = fRuntimeDir + "/config";
  mkdir(config.c_str(), 0700);
  // Only the installed default configuration, never one of the user's; no session bus.
  if (!Launch({"pipewire"}, {{"XDG_RUNTIME_DIR", fRuntimeDir},
                             {"XDG_CONFIG_HOME", config},
                             {"PIPEWIRE_CONFIG_DIR", "/usr/share/pipewire"},
                             {"DISPLAY", ""},
                             // Its nodes' notices (a client "too slow" for its cycle among
                             // them) in the log that failing tests print.
                             {"PIPEWIRE_DEBUG", "2,pw.node:3"},
                             {"DBUS_SESSION_BUS_ADDRESS", ""}}))
    return false;

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  bool answers = false;
  while (!answers && Clock::now() < deadline) {
    int status = 0;
    if (waitpid(fPid, &status, WNOHANG) == fPid) {  // the daemon gave up
      fPid = -1;
      return false;
    }
    answers = ServerAnswers("", std::chrono::seconds(5));
    if (!answers) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fOk = answers && SetPipeWireClock();
  if (!fOk) Stop();
  return fOk;
}

bool JackServer::SetPeriod(int frames) {
  if (!IsPipeWire() || fPid <= 0) return false;
  fPeriod = frames;
  return RunTool({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string(frames)});
}

// jackd's -r and -p: forced on the graph, then waited for as a client sees them.
bool JackServer::SetPipeWireClock() {
  for (const auto& [key, value] :
       {std::pair{"clock.force-rate", fRate}, std::pair{"clock.force-quantum", fPeriod}}) {
    if (!RunTool({"pw-metadata", "-n", "settings", "0", key, std::to_string(value)})) return false;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    jack_nframes_t period = 0, rate = 0;
    if (GraphClock(&period, &rate) && int(period) == fPeriod && int(rate) == fRate) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::FILE* log = std::fopen(fLogPath.c_str(), "a");
  if (log != nullptr) {
    std::fprintf(log, "the graph did not take %d frames at %d Hz within 10 s\n", fPeriod, fRate);
    std::fclose(log);
  }
  return false;
}

}  // namespace kalvo_test

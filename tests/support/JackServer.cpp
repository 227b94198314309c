#include "JackServer.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace kalvo_test {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> gServerCount{0};

void Silent(const char*) {}

// Reaps `pid` within `timeout`; true when it ended.
bool Reap(pid_t pid, std::chrono::milliseconds timeout, int* status) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid || done < 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

// JACK keeps every server's name in a registry of eight entries, and an entry outlives a
// jackd that died uncleanly (as one does when a client vanishes while it stops) until a
// server of the SAME name starts again. Names therefore come from a few slots, each held
// with a lock file for the server's life, so every stale entry is reclaimed by the next
// test that takes its slot.
constexpr int kSlots = 6;

// True when a server of that name accepts a client now.
bool Answers(const std::string& name) { return ServerAnswers(name, std::chrono::seconds(10)); }

bool ServerAnswers(const std::string& name, std::chrono::milliseconds timeout) {
  // The open runs on a thread of its own: PipeWire's libjack waits for its server without
  // a limit. A probe given up on closes its client itself if it ever gets one.
  struct Probe {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool answered = false;
  };
  auto probe = std::make_shared<Probe>();
  std::thread([probe, name] {
    jack_status_t status;
    const std::string client = UniqueClientName("kalvo-probe");
    jack_client_t* handle =
        name.empty()
            ? jack_client_open(client.c_str(), JackNoStartServer, &status)
            : jack_client_open(client.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                               &status, name.c_str());
    if (handle != nullptr) jack_client_close(handle);
    std::lock_guard<std::mutex> guard(probe->lock);
    probe->finished = true;
    probe->answered = handle != nullptr;
    probe->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> guard(probe->lock);
  probe->done.wait_for(guard, timeout, [&] { return probe->finished; });
  return probe->answered;
}

bool JackServer::TakeSlot() {
  jack_set_error_function(Silent);
  jack_set_info_function(Silent);
  const std::string folder = "/tmp/kalvo-jack-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    for (int slot = 0; slot < kSlots; ++slot) {
      const std::string path = folder + "/slot-" + std::to_string(slot) + ".lock";
      const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const std::string name =
            "kalvo-test-" + std::to_string(getuid()) + "-" + std::to_string(slot);
        // The last holder may have died with its jackd still stopping; such a server
        // would answer our probe in place of ours, so the slot waits.
        if (!Answers(name)) {
          fSlotLock = fd;
          fName = name;
          return true;
        }
      }
      close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

JackServer::JackServer(int sampleRate, int period) : fRate(sampleRate), fPeriod(period) {
  if (WantsPipeWire()) {
    StartPipeWire();
    return;
  }
  if (!TakeSlot()) return;
  const char* tmp = std::getenv("TMPDIR");
  fLogPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + fName + "-" +
             std::to_string(getpid()) + "-" + std::to_string(gServerCount++) + ".log";
  setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("KALVO_JACK_CLIENT_NAME", UniqueClientName("VintaroKalivox").c_str(), 1);

  Run();
}

bool JackServer::Restart() {
  if (IsPipeWire()) {
    Stop();
    return RunPipeWire();
  }
  if (fSlotLock < 0) return false;
  Stop();
  fOk = false;
  return Run();
}

bool JackServer::Run() {
  const std::vector<std::string> args = {"jackd", "-n", fName, "-d", "dummy",
                                         "-r", std::to_string(fRate), "-p",
                                         std::to_string(fPeriod)};
  // Other test programs may hold JACK's few server slots for a moment: a jackd that gives
  // up at once is started again until the deadline.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!fOk && Clock::now() < deadline) {
    if (!Launch(args, {{"JACK_NO_AUDIO_RESERVATION", "1"}})) return false;
    while (fPid > 0 && Clock::now() < deadline) {
      int status = 0;
      if (waitpid(fPid, &status, WNOHANG) == fPid) {  // jackd gave up
        fPid = -1;
        break;
      }
      // Ours only if our jackd is still running after it answered.
      if (Answers(fName) && waitpid(fPid, &status, WNOHANG) == 0) {
        fOk = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fOk) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!fOk) Stop();
  return fOk;
}

bool JackServer::Launch(const std::vector<std::string>& args, const Environment& environment) {
  std::vector<char*> argv = Argv(args);
  fPid = fork();
  if (fPid == 0) {
    const int log = open(fLogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      close(log);
    }
    for (const auto& [name, value] : environment) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    // A test that dies must not leave its server running: a jackd that does not stop
    // cleanly keeps its entry in JACK's server registry, which holds eight at most.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return fPid > 0;
}

JackServer::~JackServer() {
  Stop();
  if (fSlotLock >= 0) close(fSlotLock);
  std::error_code ignored;
  if (IsPipeWire()) std::filesystem::remove_all(fRuntimeDir, ignored);  // kept over a Restart
  // The log of a program that failed stays for reading; the others would pile up in /tmp.
  if (::testing::UnitTest::GetInstance()->Passed() && !::testing::Test::HasFailure())
    std::filesystem::remove(fLogPath, ignored);
}

void JackServer::Stop() {
  fOk = false;
  if (fPid > 0) {
    Freeze(false);  // a stopped process takes no SIGTERM
    int status = 0;
    kill(fPid, SIGTERM);
    if (!Reap(fPid, std::chrono::seconds(5), &status)) {
      kill(fPid, SIGKILL);
      Reap(fPid, std::chrono::seconds(5), &status);
    }
    fPid = -1;
  }
}

void JackServer::Freeze(bool frozen) {
  if (fPid > 0) kill(fPid, frozen ? SIGSTOP : SIGCONT);
}

std::string JackServer::Log() const {
  std::ifstream in(fLogPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ChildProcess::~ChildProcess() {
  if (fPid > 0) Terminate();
  if (fOut >= 0) close(fOut);
}

bool ChildProcess::Start(const std::vector<std::string>& args) {
  if (args.empty() || fPid > 0) return false;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  std::vector<char*> argv = Argv(args);
  fPid = fork();
  if (fPid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  if (fPid < 0) {
    close(pipeFds[0]);
    return false;
  }
  fOut = pipeFds[0];
  return true;
}

bool ChildProcess::ReadLine(std::string* line, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const size_t newline = fPending.find('\n', fConsumed);
    if (newline != std::string::npos) {
      *line = fPending.substr(fConsumed, newline - fConsumed);
      fConsumed = newline + 1;
      return true;
    }
    fPending.erase(0, fConsumed);  // only what is left of a partial line stays
    fConsumed = 0;
    if (fOut < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd = {fOut, POLLIN, 0};
    if (poll(&fd, 1, int(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fOut, buffer, sizeof buffer);
    if (n <= 0) {
      close(fOut);
      fOut = -1;
      continue;
    }
    fPending.append(buffer, size_t(n));
  }
}

int ChildProcess::Terminate(std::chrono::milliseconds grace) {
  if (fPid <= 0) return fStatus;
  kill(fPid, SIGTERM);
  if (!Reap(fPid, grace, &fStatus)) {
    kill(fPid, SIGKILL);
    Reap(fPid, std::chrono::seconds(5), &fStatus);
  }
  fPid = -1;
  return fStatus;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (fPid <= 0) return fStatus;
  if (!Reap(fPid, timeout, &fStatus)) return -1;
  fPid = -1;
  return fStatus;
}

std::string UniqueClientName(const std::string& base) {
  return base + "-" + std::to_string(getpid());
}

std::string ToolPath(const std::string& name) { return std::string(KALVO_TOOL_DIR) + "/" + name; }

int FreeTcpPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(s);
  return port;
}

}  // namespace kalvo_test

#include "JackServer.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

JackServer::JackServer(int sampleRate, int period) : fRate(sampleRate), fPeriod(period) {
  fName = "kalvo-test-" + std::to_string(getpid()) + "-" + std::to_string(gServerCount++);
  const char* tmp = std::getenv("TMPDIR");
  fLogPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + fName + ".log";
  setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);

  const std::vector<std::string> args = {"jackd", "-n", fName, "-d", "dummy",
                                         "-r", std::to_string(fRate), "-p",
                                         std::to_string(fPeriod)};
  std::vector<char*> argv = Argv(args);
  fPid = fork();
  if (fPid == 0) {
    const int log = open(fLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      close(log);
    }
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    execvp("jackd", argv.data());
    _exit(127);
  }
  if (fPid < 0) return;

  jack_set_error_function(Silent);
  jack_set_info_function(Silent);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(fPid, &status, WNOHANG) == fPid) {  // jackd gave up
      fPid = -1;
      return;
    }
    jack_status_t jackStatus;
    jack_client_t* probe = jack_client_open(
        "kalvo-probe", jack_options_t(JackNoStartServer | JackServerName), &jackStatus,
        fName.c_str());
    if (probe != nullptr) {
      jack_client_close(probe);
      fOk = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

JackServer::~JackServer() { Stop(); }

void JackServer::Stop() {
  if (fPid <= 0) return;
  int status = 0;
  kill(fPid, SIGTERM);
  if (!Reap(fPid, std::chrono::seconds(5), &status)) {
    kill(fPid, SIGKILL);
    Reap(fPid, std::chrono::seconds(5), &status);
  }
  fPid = -1;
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
    const size_t newline = fPending.find('\n');
    if (newline != std::string::npos) {
      *line = fPending.substr(0, newline);
      fPending.erase(0, newline + 1);
      return true;
    }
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

std::string ToolPath(const std::string& name) { return std::string(KALVO_TOOL_DIR) + "/" + name; }

}  // namespace kalvo_test

// Test support: a private JACK server for one test program, and the child processes
// (project tools, stock JACK tools) that tests run against it.
//
// JackServer starts `jackd -n kalvo-test-<uid>-<slot> -d dummy` under a name no other
// running test holds, and points this process at it (JACK_DEFAULT_SERVER), so nothing a test
// does reaches the user's own server. At most six run at once; more wait for a free slot. Make it
// before the first JACK client of the process opens (a gtest Environment is the usual
// place) and keep it for the whole program: the MIDI roster keeps its one client. Make it on
// the main thread: the server is stopped when the thread that started it ends.
//
// With KALVO_TEST_SERVER=pipewire the same server is a private PipeWire daemon instead
// (PipeWireServer.cpp), which the process reaches through PipeWire's libjack; the test
// program must then be started with that libjack first on LD_LIBRARY_PATH, as
// kalvo_pipewire_test (cmake/Kalvo.cmake) starts it. Where PipeWire's JACK is not installed
// the program says so and ends with status 77, which ctest counts as skipped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kalvo_test {

class JackServer {
 public:
  explicit JackServer(int sampleRate = 48000, int period = 256);
  ~JackServer();  // stops the server and waits for it
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // True once a client could connect (within the start deadline), until Stop.
  bool Ok() const { return fOk; }
  const std::string& Name() const { return fName; }
  int SampleRate() const { return fRate; }
  int Period() const { return fPeriod; }
  // Server output, for failure messages.
  std::string Log() const;
  // Ends the server now (for tests of a server that goes away). Idempotent.
  void Stop();
  // After Stop: the server again under the same name (and slot), with the same settings;
  // true once it answers.
  bool Restart();
  // SIGSTOP / SIGCONT: a server that hangs (no answer, no shutdown) and then goes on.
  void Freeze(bool frozen);
  // PipeWire's: the graph's period forced to `frames` (PipeWire keeps it whatever a client
  // asks jack_set_buffer_size for); true when the daemon took the setting.
  bool SetPeriod(int frames);
  // True when the server is PipeWire's (KALVO_TEST_SERVER=pipewire).
  bool IsPipeWire() const { return !fRuntimeDir.empty(); }

 private:
  bool TakeSlot();
  // Variables set for the server alone; an empty value unsets one.
  using Environment = std::vector<std::pair<std::string, std::string>>;
  bool Launch(const std::vector<std::string>& args, const Environment& environment);
  bool Run();
  void StartPipeWire();
  bool RunPipeWire();  // the daemon in its runtime folder, answering at its rate and period
  bool SetPipeWireClock();

  std::string fName;
  std::string fLogPath;
  int fRate;
  int fPeriod;
  pid_t fPid = -1;
  int fSlotLock = -1;  // held while the server's name is ours
  std::string fRuntimeDir;  // PipeWire: the private runtime folder, removed at Stop
  bool fOk = false;
};

// True when the test program is to run against PipeWire's JACK (KALVO_TEST_SERVER=pipewire).
bool WantsPipeWire();

// True when a JACK server answers a client within `timeout` (a frozen server does not hang
// the caller). An empty `name` is the default server.
bool ServerAnswers(const std::string& name, std::chrono::milliseconds timeout);

// A child process with its stdout on a pipe. argv[0] is looked up in PATH unless it holds
// a '/'. Never through a shell.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // terminates and reaps it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& argv);
  // The next line of stdout without its newline; false at end of output or on deadline.
  bool ReadLine(std::string* line, std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL after `grace`. Returns the exit status (as waitpid reports it).
  int Terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
  // Waits for a normal exit; -1 on deadline (the process keeps running).
  int Wait(std::chrono::milliseconds timeout);
  pid_t Pid() const { return fPid; }

 private:
  pid_t fPid = -1;
  int fOut = -1;
  std::string fPending;
  size_t fConsumed = 0;  // bytes of fPending already returned as lines
  int fStatus = -1;
};

// `base` made unique to this process. JACK2 keys each client's socket by client name and
// user, not by server, so clients of tests that run at once on different servers must not
// share names. JackServer also sets KALVO_JACK_CLIENT_NAME (the roster's client name) this way.
std::string UniqueClientName(const std::string& base);

// Full path of one of the project's tools (build/bin).
std::string ToolPath(const std::string& name);

// A TCP port on the loopback that was free a moment ago (FluidSynth's shell, which keeps it
// running without a terminal); -1 when none could be had.
int FreeTcpPort();

}  // namespace kalvo_test

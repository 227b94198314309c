// The JACK client's life (MidiClient.h). Not real-time.
#include <MidiEngine.h>
#include <OS.h>

#include <jack/thread.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace kalvo_midi {

namespace {

void Quiet(const char*) {}

// PipeWire's libjack turns a Note On of velocity 0 into a Note Off for the clients it
// delivers to unless told not to, and events must pass as they came. Its clients take
// their properties from PIPEWIRE_PROPS; a setting the user made there stands. Set once,
// before the first client opens (the program's start), so no other thread reads the
// environment meanwhile.
void KeepMidiAsItComes() {
  static bool done = false;
  if (done || !ServesLikePipeWire()) return;
  done = true;
  constexpr const char* kSetting = "jack.fix-midi-events = false";
  const char* given = std::getenv("PIPEWIRE_PROPS");
  std::string props = given != nullptr ? given : "";
  if (props.find("jack.fix-midi-events") != std::string::npos) return;
  const size_t close = props.rfind('}');
  if (close != std::string::npos)
    props.insert(close, std::string(" ") + kSetting + " ");
  else
    props = "{ " + props + " " + kSetting + " }";
  setenv("PIPEWIRE_PROPS", props.c_str(), 1);
}

// The priority our own threads must stay below: the process thread's as it really runs,
// else as JACK reports it; 0 when it is not real-time. (PipeWire's report is a figure of
// its own that changes from call to call, and says real-time whatever the thread runs at.)
int ProcessPriority(jack_client_t* client) {
  if (!jack_is_realtime(client)) return 0;
  int priority = jack_client_real_time_priority(client);
  const jack_native_thread_t thread = jack_client_thread_id(client);
  sched_param param{};
  int policy = SCHED_OTHER;
  if (thread != 0 && pthread_getschedparam(thread, &policy, &param) == 0) {
    policy &= ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_FIFO && policy != SCHED_RR) return 0;
    priority = param.sched_priority;
  }
  return std::max(priority, 0);
}

// jack_client_open within kOpenTime, or null. PipeWire's libjack waits for its daemon
// without a limit, and a daemon that is stopped or wedged never answers. An open given up
// on goes on alone and closes what it gets; while one does, no other is begun.
std::atomic<bool> gOpenPending{false};

jack_client_t* OpenBounded(const std::string& name, bigtime_t limit) {
  if (gOpenPending.load()) return nullptr;
  struct Open {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    jack_client_t* client = nullptr;
  };
  auto open = std::make_shared<Open>();
  gOpenPending.store(true);
  std::thread([open, name] {
    jack_status_t status;
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    std::unique_lock<std::mutex> guard(open->lock);
    open->finished = true;
    if (!open->abandoned) {
      open->client = client;
      open->done.notify_all();
      return;
    }
    guard.unlock();
    if (client != nullptr) jack_client_close(client);
    gOpenPending.store(false);
  }).detach();
  std::unique_lock<std::mutex> guard(open->lock);
  if (!open->done.wait_for(guard, std::chrono::microseconds(limit), [&] { return open->finished; })) {
    open->abandoned = true;
    return nullptr;
  }
  gOpenPending.store(false);
  return open->client;
}

// True when ports of another client already go by `name` ("name:…").
bool NameInUse(jack_client_t* client, const std::string& name) {
  std::string pattern = "^";
  for (const char c : name) {
    if (std::strchr(".[]{}()*+?^$|\\", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  pattern += ':';
  const char** ports = jack_get_ports(client, pattern.c_str(), nullptr, 0);
  if (ports == nullptr) return false;
  jack_free(ports);
  return true;
}

// JACK2 gives a client whose name is taken a name of its own ("name-01"); PipeWire lets it
// share the name, so that two programs' ports go by the same full names. Under PipeWire a
// taken name is made unique the same way (a client without ports is not seen).
jack_client_t* OpenUnique(const std::string& name, bigtime_t limit) {
  jack_client_t* client = OpenBounded(name, limit);
  if (client == nullptr || !ServesLikePipeWire()) return client;
  for (int suffix = 1; suffix < 100 && NameInUse(client, jack_get_client_name(client)); ++suffix) {
    jack_client_close(client);
    char unique[8];
    std::snprintf(unique, sizeof unique, "-%02d", suffix);
    client = OpenBounded(name + unique, limit);
    if (client == nullptr) return nullptr;
  }
  return client;
}

}  // namespace

bool ServesLikePipeWire() {
  const char* version = jack_get_version_string();
  return version != nullptr && std::strstr(version, "PipeWire") != nullptr;
}

Engine& Engine::Get() {
  // Never freed: endpoint objects and JACK's threads may still use it while the program ends.
  static Engine* engine = new Engine;
  return *engine;
}

// JACK2 names a client's notification socket after the client and the user only, not the
// server, so programs that run side by side on different servers (the tests) must not share
// a client name; KALVO_JACK_CLIENT_NAME gives them one each.
std::string Client::DefaultName() {
  const char* name = std::getenv("KALVO_JACK_CLIENT_NAME");
  return name != nullptr && *name != '\0' ? name : "VintaroKalivox";
}

status_t Client::SetName(const char* name) {
  if (name == nullptr || *name == '\0') return B_BAD_VALUE;
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (fHandle != nullptr || fDead) return B_NOT_ALLOWED;
  fWantedName = name;
  return B_OK;
}

std::string Client::Name() {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (fHandle == nullptr || fDead) return {};
  const char* name = jack_get_client_name(fHandle);
  return name ? name : "";
}

bool Client::Ensure() {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (fDead) return false;
  if (fHandle != nullptr) return true;
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  KeepMidiAsItComes();
  jack_client_t* client = OpenUnique(fWantedName, kOpenTime);
  if (client == nullptr) return false;
  fHandle = client;
  jack_set_process_callback(client, &RealTime::Process, &fEngine.realTime);
  fEngine.notices.Listen(client);
  jack_on_info_shutdown(client, &Client::OnShutdown, this);
  // PipeWire calls only this one when its daemon goes; JACK2 only the one above.
  jack_on_shutdown(client, &Client::OnPlainShutdown, this);
  fEngine.realTime.Attach(client);
  if (jack_activate(client) != 0) {
    jack_client_close(client);
    fHandle = nullptr;
    return false;
  }
  fEngine.records.AdoptExisting(client);
  // Nothing of ours competes with the process thread: real-time threads stay below it.
  set_real_time_ceiling(ProcessPriority(client) - 1);
  fEngine.notices.Start();
  // Before the program's static objects go: the process callback may still reach them.
  std::atexit([] { Engine::Get().client.CloseAtExit(); });
  return true;
}

// The client leaves the graph with the program. After a shutdown this is also when the
// dead client is closed, long after jackd stopped writing to it. libjack can hang in the
// close when the server stops at that very moment (on a lock of its own), and quitting
// must not: the close gets kCloseTime, then the program ends without it, which ends the
// client just as well.
void Client::CloseAtExit() {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (fHandle == nullptr || fClosed) return;
  fClosed = true;
  fDead.store(true);
  auto closed = std::make_shared<std::atomic<bool>>(false);
  std::thread([client = fHandle.load(), closed] {
    jack_client_close(client);
    closed->store(true);
  }).detach();
  for (const bigtime_t end = system_time() + kCloseTime; !closed->load() && system_time() < end;)
    snooze(1000);
  if (closed->load()) fEngine.realTime.StopCycles();
}

void Client::OnPlainShutdown(void* arg) { OnShutdown(JackFailure, nullptr, arg); }

// May run on any JACK thread, the process thread included: only flags and wakes.
void Client::OnShutdown(jack_status_t, const char*, void* arg) {
  auto* client = static_cast<Client*>(arg);
  client->fDead.store(true);
  client->fEngine.realTime.ServerGone();
  client->fEngine.notices.Wake();
}

}  // namespace kalvo_midi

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
#include <system_error>
#include <thread>

namespace kalvo_midi {

namespace {

void Quiet(const char*) {}

// Threads of the kit's own that must never compete with the process thread.
void NormalPriority() {
  const sched_param normal{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
}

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

// Opens and closes of ours that run on threads of their own and may outlive the caller's
// wait (an open given up on, a close given up on). None begins while one is still inside
// libjack: JACK2's open frees clients and its shared state, and a close of the last client
// frees that state too, under the threads of the other.
std::atomic<int> gJackInFlight{0};

// jack_client_open within kOpenTime, or null. PipeWire's libjack waits for its daemon
// without a limit, and a daemon that is stopped or wedged never answers. An open given up
// on goes on alone and closes what it gets. `status`: JACK's answer, or JackServerFailed
// when there was none in time.
jack_client_t* OpenBounded(const std::string& name, bigtime_t limit, jack_status_t* status) {
  *status = jack_status_t(JackFailure | JackServerFailed);
  if (gJackInFlight.load() > 0) return nullptr;
  struct Open {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    jack_client_t* client = nullptr;
    jack_status_t status = jack_status_t(0);
  };
  auto open = std::make_shared<Open>();
  gJackInFlight.fetch_add(1);
  try {
    std::thread([open, name] {
      jack_status_t status = jack_status_t(0);
      jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
      std::unique_lock<std::mutex> guard(open->lock);
      open->finished = true;
      if (!open->abandoned) {
        open->client = client;
        open->status = status;
        open->done.notify_all();
        return;
      }
      guard.unlock();
      if (client != nullptr) jack_client_close(client);
      gJackInFlight.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    gJackInFlight.fetch_sub(1);
    return nullptr;
  }
  std::unique_lock<std::mutex> guard(open->lock);
  if (!open->done.wait_for(guard, std::chrono::microseconds(limit), [&] { return open->finished; })) {
    open->abandoned = true;
    return nullptr;
  }
  gJackInFlight.fetch_sub(1);
  *status = open->status;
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
jack_client_t* OpenUnique(const std::string& name, bigtime_t limit, jack_status_t* status) {
  jack_client_t* client = OpenBounded(name, limit, status);
  if (client == nullptr || !ServesLikePipeWire()) return client;
  for (int suffix = 1; suffix < 100 && NameInUse(client, jack_get_client_name(client)); ++suffix) {
    jack_client_close(client);
    char unique[16];
    std::snprintf(unique, sizeof unique, "-%02d", suffix);
    client = OpenBounded(name + unique, limit, status);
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
  if (fHandle != nullptr) return B_NOT_ALLOWED;
  fWantedName = name;
  return B_OK;
}

std::string Client::Name() {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (!Available()) return {};
  const char* name = jack_get_client_name(fHandle);
  return name ? name : "";
}

jack_client_t* Client::Open(Life* life, bool* refused) {
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  jack_client_t* client = nullptr;
  {
    std::lock_guard<std::mutex> guard(fOpenLock);
    if (fExiting.load()) return nullptr;
    if (Life* dead = fLife.load(); dead != nullptr && dead->shutDown.load())
      dead->freedByJack = true;
    fOpening = true;
  }
  KeepMidiAsItComes();
  jack_status_t status;
  client = OpenUnique(fWantedName, kOpenTime, &status);
  if (refused != nullptr) *refused = client == nullptr && (status & JackServerFailed) == 0;
  {
    std::lock_guard<std::mutex> guard(fOpenLock);
    fOpening = false;
  }
  fOpenDone.notify_all();
  if (client == nullptr) return nullptr;
  life->handle = client;
  jack_set_process_callback(client, &RealTime::Process, &fEngine.realTime);
  fEngine.notices.Listen(client);
  jack_on_info_shutdown(client, &Client::OnShutdown, life);
  // PipeWire calls only this one when its daemon goes; JACK2 only the one above.
  jack_on_shutdown(client, &Client::OnPlainShutdown, life);
  // No cycle reads it yet: the first open has none, and a reopen's cycles wait for Install.
  fEngine.realTime.Attach(client);
  if (jack_activate(client) != 0) {
    CloseWithin(client, kCloseTime);
    return nullptr;
  }
  return client;
}

void Client::Install(Life* life) {
  fLives.push_back(life);
  fHandle = life->handle;
  fLife = life;
  fOpens.fetch_add(1);
  fEngine.realTime.ServerBack();
  // A shutdown reported before fLife named this client found it not current.
  if (life->dead.load()) fEngine.realTime.ServerGone();
  fEngine.records.ServerBack(life->handle);
  // Nothing of ours competes with the process thread: real-time threads stay below it.
  set_real_time_ceiling(ProcessPriority(life->handle) - 1);
}

bool Client::Ensure() {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (fHandle != nullptr) return !Dead();  // a dead client comes back through the reviver
  if (fClosed) return false;
  auto life = std::make_unique<Life>();
  life->client = this;
  // A start right after a crash: JACK2 refuses a client of the same name until it has
  // dropped the killed one.
  bool refused = false;
  jack_client_t* client = Open(life.get(), &refused);
  for (int again = 0; client == nullptr && refused && again < 3; ++again) {
    snooze(kRefusedPause);
    client = Open(life.get(), &refused);
  }
  if (client == nullptr) {
    // A client that got as far as its callbacks may still name it.
    if (life->handle != nullptr) life.release();
    return false;
  }
  Install(life.release());
  if (!fStarted) {
    fStarted = true;
    fEngine.notices.Start();
    // Never joined, so not a kernel thread (whose tables go at exit while it may still end).
    std::thread([this] {
      NormalPriority();
      ReviveLoop();
    }).detach();
    // Before the program's static objects go: the process callback may still reach them.
    std::atexit([] { Engine::Get().client.CloseAtExit(); });
  }
  return true;
}

bool Client::Run(std::function<void(jack_client_t*)> job) {
  jack_client_t* client = fHandle.load();
  Life* life = fLife.load();
  if (client == nullptr || Dead()) return false;
  struct Done {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  life->calls.fetch_add(1);
  try {
    std::thread([done, client, life, job = std::move(job)] {
      job(client);
      life->calls.fetch_sub(1);
      std::lock_guard<std::mutex> guard(done->lock);
      done->done = true;
      done->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    life->calls.fetch_sub(1);
    return false;  // no thread to be had: the call is not made
  }
  std::unique_lock<std::mutex> guard(done->lock);
  if (done->changed.wait_for(guard, std::chrono::microseconds(kCallTime),
                             [&] { return done->done; }))
    return true;
  guard.unlock();
  // The server answers no more: it is dying, or hangs. Either way it is gone for us.
  MarkDead(life);
  return false;
}

void Client::MarkDead(Life* life) {
  if (life == nullptr) return;
  life->dead.store(true);
  if (fLife.load() == life) fEngine.realTime.ServerGone();
  fEngine.notices.Wake();
  // Under the lock, so the reviver cannot be between its test and its wait.
  { std::lock_guard<std::mutex> guard(fReviveLock); }
  fReviveWake.notify_all();
}

void Client::OnPlainShutdown(void* arg) { OnShutdown(JackFailure, nullptr, arg); }

// May run on any JACK thread, the process thread included: only flags and wakes.
void Client::OnShutdown(jack_status_t, const char*, void* arg) {
  auto* life = static_cast<Life*>(arg);
  life->shutDown.store(true);
  life->client->MarkDead(life);
}

void Client::ReviveLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(fReviveLock);
      fReviveWake.wait(guard, [this] { return fExiting.load() || Dead(); });
    }
    if (fExiting.load()) return;
    {
      std::lock_guard<std::mutex> guard(fEngine.Lock());
      if (fClosed) return;
      fEngine.records.ServerGone();
      fEngine.notices.ServerGone();
    }
    // Never at once: the first open after a shutdown makes libjack free the dead client and
    // cancel its threads, and the thread that reported the shutdown must be out of libjack's
    // locks by then (one cancelled inside them leaves libjack locked for good).
    do {
      std::unique_lock<std::mutex> guard(fReviveLock);
      if (fReviveWake.wait_for(guard, std::chrono::microseconds(kPollTime),
                               [this] { return fExiting.load(); }))
        return;
    } while (!Reopen());
  }
}

// True when a client is open again (or the program is ending and none is wanted).
bool Client::Reopen() {
  Life* old = fLife.load();
  // A server that never said it went (a call ran out of time) may still hold our ports and
  // our name; they go with that client, or JACK would keep two copies of the ports. A hung
  // server holds the close, and the open waits for it.
  if (old != nullptr && !old->shutDown.load() && old->handle != nullptr) {
    std::shared_ptr<std::atomic<bool>> closed;
    {
      std::lock_guard<std::mutex> guard(fEngine.Lock());
      if (fClosed) return true;
      if (old->calls.load() > 0) return false;  // a given-up call has not come back yet
      if (old->closed == nullptr) old->closed = StartClose(old->handle);
      closed = old->closed;
    }
    if (!WaitClosed(closed, kCloseTime)) return false;
  }
  // JACK2's next open frees the shut-down client: not while a given-up call of ours is
  // still inside it (on a server that is gone, such calls come back at once).
  if (old != nullptr && old->shutDown.load() && old->calls.load() > 0 && !ServesLikePipeWire())
    return false;
  auto life = std::make_unique<Life>();
  life->client = this;
  jack_client_t* client = Open(life.get());
  if (client == nullptr) {
    if (life->handle != nullptr) life.release();
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    if (!fClosed) {
      Install(life.release());
      fEngine.notices.ServerBack();
      return true;
    }
  }
  CloseWithin(client, kCloseTime);
  life.release();  // its callbacks may still come if the close was given up
  return true;
}

// libjack can hang in a close when the server stops at that very moment (on a lock of its
// own): the close gets `timeout`, then it is left to end with the program.
bool Client::CloseWithin(jack_client_t* client, bigtime_t timeout) {
  return WaitClosed(StartClose(client), timeout);
}

std::shared_ptr<std::atomic<bool>> Client::StartClose(jack_client_t* client) {
  auto closed = std::make_shared<std::atomic<bool>>(false);
  gJackInFlight.fetch_add(1);
  try {
    std::thread([client, closed] {
      jack_client_close(client);
      gJackInFlight.fetch_sub(1);
      closed->store(true);
    }).detach();
  } catch (const std::system_error&) {
    gJackInFlight.fetch_sub(1);
    return nullptr;
  }
  return closed;
}

bool Client::WaitClosed(const std::shared_ptr<std::atomic<bool>>& closed, bigtime_t timeout) {
  if (closed == nullptr) return false;
  for (const bigtime_t end = system_time() + timeout; !closed->load() && system_time() < end;)
    snooze(1000);
  return closed->load();
}

// The client leaves the graph with the program. A client whose server shut down is
// closed only if libjack has not freed it at a client open since (a second close would
// free it twice); an open that hangs keeps it from being closed, not the exit.
void Client::CloseAtExit() {
  fExiting.store(true);
  {
    std::lock_guard<std::mutex> guard(fReviveLock);
  }
  fReviveWake.notify_all();
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (fHandle == nullptr || fClosed) return;
  fClosed = true;
  Life* life = fLife.load();
  life->dead.store(true);
  if (life->handle == nullptr) return;
  if (life->closed != nullptr) {  // given up by our time limit, and being closed already
    if (WaitClosed(life->closed, kCloseTime)) fEngine.realTime.StopCycles();
    return;
  }
  if (life->calls.load() > 0) return;  // a call hangs inside it: it ends with the program
  if (life->shutDown.load()) {
    std::unique_lock<std::mutex> open(fOpenLock);
    const bool settled = fOpenDone.wait_for(open, std::chrono::microseconds(kCloseTime),
                                            [this] { return !fOpening; });
    if (!settled || life->freedByJack) {
      fEngine.realTime.StopCycles();  // no process thread of it is left to run one
      return;
    }
    life->freedByJack = true;
  }
  if (CloseWithin(life->handle, kCloseTime)) fEngine.realTime.StopCycles();
}

}  // namespace kalvo_midi

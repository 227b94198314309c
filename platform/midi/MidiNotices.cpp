// The notice queue, its worker and the watchers (MidiNotices.h). Not real-time.
#include <MidiEngine.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <thread>

namespace kalvo_midi {

void Notices::Listen(jack_client_t* client) {
  jack_set_port_registration_callback(client, &Notices::OnRegistration, this);
  jack_set_port_connect_callback(client, &Notices::OnConnect, this);
  jack_set_port_rename_callback(client, &Notices::OnRename, this);
}

void Notices::Start() {
  // Never joined, so not a kernel thread (whose tables go at exit while it may still end).
  std::thread([this] {
    // Normal scheduling, whatever thread opened the client: never in real time.
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    WorkerLoop();
  }).detach();
}

void Notices::PushServer(int32 op, bool dropPending) {
  {
    std::lock_guard<std::mutex> guard(fQueueLock);
    if (dropPending) {
      // Of a graph that is no more.
      fHandled += fQueue.size();
      fQueue.clear();
    }
    Notice notice;
    notice.kind = Notice::kServer;
    notice.op = op;
    fQueue.push_back(std::move(notice));
    ++fPushed;
  }
  fQueueChanged.notify_all();
}

void Notices::ServerGone() { PushServer(B_MIDI_SERVER_GONE, true); }
void Notices::ServerBack() { PushServer(B_MIDI_SERVER_BACK, false); }

void Notices::Wake() {
  // Under the lock, so the worker cannot be between its test and its wait.
  { std::lock_guard<std::mutex> guard(fQueueLock); }
  fQueueChanged.notify_all();
}

void Notices::Push(Notice notice) {
  {
    std::lock_guard<std::mutex> guard(fQueueLock);
    if (fEngine.client.Dead()) return;  // the worker has stopped
    fQueue.push_back(std::move(notice));
    ++fPushed;
  }
  fQueueChanged.notify_all();
}

void Notices::Changed(int32 recordId, int32 op) {
  Notice notice;
  notice.kind = Notice::kChanged;
  notice.recordId = recordId;
  notice.op = op;
  Push(std::move(notice));
}

// JACK's notification thread: queue and return, never call into JACK here.
void Notices::OnRegistration(jack_port_id_t port, int registered, void* arg) {
  Notice notice;
  notice.kind = registered ? Notice::kRegistered : Notice::kUnregistered;
  notice.a = port;
  static_cast<Notices*>(arg)->Push(std::move(notice));
}

void Notices::OnConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* arg) {
  Notice notice;
  notice.kind = connected ? Notice::kConnected : Notice::kDisconnected;
  notice.a = a;
  notice.b = b;
  static_cast<Notices*>(arg)->Push(std::move(notice));
}

void Notices::OnRename(jack_port_id_t port, const char*, const char* newName, void* arg) {
  Notice notice;
  notice.kind = Notice::kRenamed;
  notice.a = port;
  notice.newName = newName ? newName : "";
  static_cast<Notices*>(arg)->Push(std::move(notice));
}

void Notices::WorkerLoop() {
  for (;;) {
    Notice notice;
    {
      std::unique_lock<std::mutex> guard(fQueueLock);
      fQueueChanged.wait(guard, [this] { return !fQueue.empty(); });
      notice = std::move(fQueue.front());
      fQueue.pop_front();
    }
    if (notice.kind == Notice::kServer) {
      BMessage message(B_MIDI_EVENT);
      message.AddInt32("be:op", notice.op);
      Post(message);
    } else if (!fEngine.client.Dead()) {
      Handle(notice);
    }
    {
      std::lock_guard<std::mutex> guard(fQueueLock);
      ++fHandled;
    }
    fQueueChanged.notify_all();
  }
}

void Notices::Handle(const Notice& notice) {
  BMessage message(B_MIDI_EVENT);
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    // Checked under the lock: the reviver forgets a dead client's graph under it, and
    // libjack may free that client soon after.
    if (fEngine.client.Dead()) return;
    Records& records = fEngine.records;
    switch (notice.kind) {
      case Notice::kRegistered:
        post = records.PortRegistered(
            notice.a, jack_port_by_id(fEngine.client.Handle(), notice.a), &message);
        break;
      case Notice::kUnregistered:
        post = records.PortUnregistered(notice.a, &message);
        break;
      case Notice::kConnected:
      case Notice::kDisconnected:
        post = records.PortsLinked(notice.a, notice.b, notice.kind == Notice::kConnected,
                                   &message);
        break;
      case Notice::kRenamed:
        post = records.PortRenamed(notice.a, notice.newName, &message);
        break;
      case Notice::kChanged:
        post = records.RecordChanged(notice.recordId, notice.op, &message);
        break;
      case Notice::kServer: break;  // posted by the worker itself
    }
  }
  if (post) Post(message);
}

void Notices::Post(const BMessage& message) {
  std::vector<BMessenger> targets;
  {
    std::lock_guard<std::mutex> guard(fEngine.Lock());
    targets = fWatchers;
  }
  for (const BMessenger& target : targets) {
    BMessage copy(message);
    target.SendMessage(&copy);
  }
}

status_t Notices::Sync(bigtime_t timeout) {
  std::unique_lock<std::mutex> guard(fQueueLock);
  const uint64 target = fPushed;
  const auto ok = fQueueChanged.wait_for(guard, std::chrono::microseconds(timeout),
                                         [&] { return fHandled >= target; });
  return ok ? B_OK : B_TIMED_OUT;
}

void Notices::StartWatching(const BMessenger* messenger) {
  if (messenger == nullptr) return;
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  fWatchers.push_back(*messenger);
}

void Notices::StopWatching(const BMessenger* messenger) {
  std::lock_guard<std::mutex> guard(fEngine.Lock());
  if (messenger != nullptr)
    std::erase_if(fWatchers, [&](const BMessenger& w) { return w == *messenger; });
  else
    fWatchers.clear();
}

}  // namespace kalvo_midi

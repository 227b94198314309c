// Tokens instead of pointers: every path from a messenger, a reply address or another process
// to an object goes through this table, so a deleted looper or handler is simply not found.
#include "AppKitPrivate.h"

#include <Handler.h>
#include <Looper.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <QEvent>

#include <algorithm>
#include <deque>
#include <atomic>
#include <unordered_map>
#include <unistd.h>

namespace kalvo_app {
namespace {

struct LooperEntry {
  BLooper* looper;
  std::shared_ptr<BLooperQueue> queue;
  std::shared_ptr<BLooperLock> lock;
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<int32, BHandler*> handlers;
  std::unordered_map<int32, BLooper*> handlerLooper;  // handler token → its looper
  std::vector<std::pair<int32, LooperEntry>> loopers;  // in creation order
  int32 nextToken = 1;
  int32 appToken = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every static object that might use it
  return *r;
}

LooperEntry* entry_locked(Registry& r, int32 token) {
  if (token == 0) token = r.appToken;
  if (token <= 0) return nullptr;
  for (auto& [t, e] : r.loopers)
    if (t == token) return &e;
  return nullptr;
}

}  // namespace

team_id self_team() { return getpid(); }

int32 register_handler(BHandler* handler) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  int32 token = r.nextToken++;
  r.handlers[token] = handler;
  return token;
}

void unregister_handler(int32 token) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.handlers.erase(token);
  r.handlerLooper.erase(token);
}

void register_looper(BLooper* looper, const std::shared_ptr<BLooperQueue>& queue,
                     const std::shared_ptr<BLooperLock>& lock) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  r.loopers.push_back({looper->Token(), LooperEntry{looper, queue, lock}});
  r.handlerLooper[looper->Token()] = looper;
}

void unregister_looper(BLooper* looper) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  int32 token = looper->Token();
  std::erase_if(r.loopers, [token](const auto& e) { return e.first == token; });
  if (r.appToken == token) r.appToken = 0;
  // Handlers of the looper can no longer be reached through it.
  for (auto it = r.handlerLooper.begin(); it != r.handlerLooper.end();) {
    if (it->second == looper) it = r.handlerLooper.erase(it);
    else ++it;
  }
}

void set_handler_looper(BHandler* handler, BLooper* looper) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  if (looper) r.handlerLooper[handler->Token()] = looper;
  else r.handlerLooper.erase(handler->Token());
}

BLooper* handler_looper(const BHandler* handler) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.handlerLooper.find(handler->Token());
  return it == r.handlerLooper.end() ? nullptr : it->second;
}

BHandler* find_handler(int32 token, int32 looperToken) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.handlers.find(token);
  if (it == r.handlers.end()) return nullptr;
  if (looperToken == -1) return it->second;
  LooperEntry* e = entry_locked(r, looperToken);
  if (!e) return nullptr;
  auto owner = r.handlerLooper.find(token);
  if (owner == r.handlerLooper.end() || owner->second != e->looper) return nullptr;
  return it->second;
}

BLooper* find_looper(int32 token) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  LooperEntry* e = entry_locked(r, token);
  return e ? e->looper : nullptr;
}

std::shared_ptr<BLooperQueue> find_queue(int32 token) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  LooperEntry* e = entry_locked(r, token);
  return e ? e->queue : nullptr;
}

std::shared_ptr<BLooperLock> find_lock(int32 token) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  LooperEntry* e = entry_locked(r, token);
  return e ? e->lock : nullptr;
}

int32 application_looper_token() {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  return r.appToken;
}

void set_application_looper_token(int32 token) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  r.appToken = token;
}

std::vector<BLooper*> all_loopers() {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  std::vector<BLooper*> out;
  for (auto& [t, e] : r.loopers) out.push_back(e.looper);
  return out;
}

// ---- the main thread

namespace {

// Calls for the main thread wait in our own queue; Qt only carries a bare wake-up event. The
// queue's mutex orders a posting thread's writes before the main thread's reads (Qt's own
// synchronisation is invisible to the thread sanitizer).
const QEvent::Type kRunTask = QEvent::Type(QEvent::User + 0x4b41);

std::mutex gTasksMutex;
std::deque<std::function<void()>> gTasks;

class MainContext : public QObject {
 public:
  bool event(QEvent* e) override {
    std::function<void()> task;
    bool ours = false;
    {
      // Taken before the event is even read: a wake-up event is made under this mutex by the
      // posting thread, and only the mutex shows the thread sanitizer that it is complete.
      std::lock_guard guard(gTasksMutex);
      ours = e->type() == kRunTask;
      if (ours && !gTasks.empty()) {
        task = std::move(gTasks.front());
        gTasks.pop_front();
      }
    }
    if (!ours) return QObject::event(e);
    if (task) task();
    return true;
  }
};

std::mutex gContextMutex;
QObject* gContext = nullptr;  // lives in the main thread

QObject* context_locked() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  if (!gContext) {
    gContext = new MainContext;
    gContext->moveToThread(app->thread());
    // Gone with the application object: later posts find no main loop.
    QObject::connect(app, &QObject::destroyed, [] {
      std::lock_guard inner(gContextMutex);
      gContext = nullptr;
    });
  }
  return gContext;
}

}  // namespace

bool have_main_loop() {
  std::lock_guard guard(gContextMutex);
  return context_locked() != nullptr;
}

bool on_main_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool post_to_main(std::function<void()> fn, int delayMs) {
  std::lock_guard guard(gContextMutex);
  QObject* ctx = context_locked();
  if (!ctx) return false;
  if (delayMs > 0) {
    // The timer must start in the main thread.
    fn = [ctx, delayMs, fn = std::move(fn)] { QTimer::singleShot(delayMs, ctx, fn); };
  }
  QEvent* wake = nullptr;
  {
    std::lock_guard tasks(gTasksMutex);
    wake = new QEvent(kRunTask);
    gTasks.push_back(std::move(fn));
  }
  QCoreApplication::postEvent(ctx, wake);
  return true;
}

}  // namespace kalvo_app

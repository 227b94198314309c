/*
 * Runs message queues in short turns on the main thread. PostMessage copies the message,
 * enqueue_local adds it under the queue's mutex, and schedule() books a turn through post_to_main
 * unless one is pending. The turn comes back as a token to DispatchSome, which takes the looper's
 * lock and passes items to HandleOne for filters, specifiers and DispatchMessage. The queue's
 * mutex is held only for short list and flag changes, the recursive BLooperLock for a whole turn.
 * Nothing is dispatched before Run(); Quit() closes the queue, and the delete waits for any
 * dispatch of that looper to end.
 */
#include <Looper.h>

#include "AppKitPrivate.h"
#include "MessagePrivate.h"

#include <Application.h>
#include <MessageFilter.h>

#include <QCoreApplication>

#include <algorithm>
#include <unistd.h>

using namespace kalvo_app;

// ---- BLooperLock

status_t BLooperLock::Acquire(bigtime_t timeout) {
  // A dead lock refuses even its former owner, so that test comes before the recursive case. A
  // thread that already holds the lock only raises the count, whatever the timeout.
  std::unique_lock guard(fMutex);
  if (fDead) return B_BAD_VALUE;
  const auto self = std::this_thread::get_id();
  if (fCount > 0 && fOwner == self) {
    fCount++;
    return B_OK;
  }
  // Death also ends the wait: Kill() wakes the waiters, and the second fDead test below turns them
  // away instead of making one of them the owner.
  auto free = [this] { return fDead || fCount == 0; };
  // Negative timeouts are raised to 0, which tests the condition and gives up at once; TryAcquire
  // relies on that.
  if (timeout == B_INFINITE_TIMEOUT) {
    fChanged.wait(guard, free);
  } else if (!fChanged.wait_for(guard, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)),
                                free)) {
    return B_TIMED_OUT;
  }
  if (fDead) return B_BAD_VALUE;
  fOwner = self;
  fOwnerTid = gettid();
  fCount = 1;
  return B_OK;
}

bool BLooperLock::TryAcquire() { return Acquire(0) == B_OK; }

// Calls from a thread that is not the owner are ignored. After three nested Acquire calls the
// count goes 3, 2, 1, 0, and waiters are woken only at 0.
void BLooperLock::Release() {
  std::lock_guard guard(fMutex);
  if (fCount == 0 || fOwner != std::this_thread::get_id()) return;
  if (--fCount == 0) {
    fOwner = {};
    fOwnerTid = -1;
    fChanged.notify_all();
  }
}

bool BLooperLock::HeldByCaller() const {
  std::lock_guard guard(fMutex);
  return fCount > 0 && fOwner == std::this_thread::get_id();
}

int32 BLooperLock::Owner() const {
  std::lock_guard guard(fMutex);
  return fCount > 0 ? fOwnerTid : -1;
}

int32 BLooperLock::Count() const {
  std::lock_guard guard(fMutex);
  return fCount;
}

// A caller that owns the lock gives up all its levels at once. When another thread owns it, the
// count stays until that thread releases.
void BLooperLock::Kill() {
  std::lock_guard guard(fMutex);
  fDead = true;
  if (fOwner == std::this_thread::get_id()) {
    fCount = 0;
    fOwner = {};
    fOwnerTid = -1;
  }
  fChanged.notify_all();
}

// ---- dispatch on the main thread

namespace {

std::vector<BLooper*> gDispatchStack;  // main thread only: loopers being dispatched, innermost last

constexpr int kMaxBatch = 32;               // messages per turn before others get theirs
constexpr bigtime_t kMaxBatchTime = 5000;   // µs per turn
constexpr int kLockRetryMs = 1;

void dispatch_queue(int32 token);

void schedule_after(int32 token, int delayMs) {
  post_to_main([token] { dispatch_queue(token); }, delayMs);
}

}  // namespace

class BLooperPrivate {
 public:
  static void DispatchSome(BLooper* looper);
  static void HandleOne(BLooper* looper, BLooperQueue::Item item);
  static BHandler* ResolveTarget(BLooper* looper, BMessage* message, BHandler* target);
  static void Destroy(BLooper* looper) {
    // Inside a nested loop of its own handler: that dispatch frame deletes it.
    if (!looper->fDispatching) delete looper;
  }
};

namespace kalvo_app {

// Books a turn only for a running, open queue with something in it and no turn pending, so ten
// quick posts book one turn. It takes the queue's mutex itself, so callers leave their own locked
// scope first.
void schedule(const std::shared_ptr<BLooperQueue>& queue) {
  int32 token;
  {
    std::lock_guard guard(queue->mutex);
    if (!queue->running || queue->scheduled || queue->closed || queue->items.empty()) return;
    queue->scheduled = true;
    token = queue->token;
  }
  // If the post fails the flag is taken back; otherwise later messages would count on a turn that
  // never comes.
  if (!post_to_main([token] { dispatch_queue(token); })) {
    std::lock_guard guard(queue->mutex);
    queue->scheduled = false;
  }
}

// The message is moved from only on success; after an error the caller still owns it. A maxQueued
// of 0 means no limit; with 2, a third waiting message gets B_WOULD_BLOCK.
status_t enqueue_local(int32 looperToken, int32 handlerToken, std::unique_ptr<BMessage>& message,
                       size_t maxQueued, bool atFront) {
  std::shared_ptr<BLooperQueue> queue = find_queue(looperToken);
  if (!queue) return B_BAD_PORT_ID;
  {
    std::lock_guard guard(queue->mutex);
    // Tested under the mutex that Quit() and the destructor hold to set closed, so nothing is
    // added after the destructor has taken the items out.
    if (queue->closed) return B_BAD_PORT_ID;
    if (maxQueued != 0 && queue->items.size() >= maxQueued) return B_WOULD_BLOCK;
    if (atFront)
      queue->items.push_front({std::move(message), handlerToken});
    else
      queue->items.push_back({std::move(message), handlerToken});
  }
  schedule(queue);
  return B_OK;
}

bool is_dispatching(const BLooper* looper) {
  // The stack has no lock of its own, so other threads get false without reading it.
  if (!on_main_thread()) return false;
  return std::find(gDispatchStack.begin(), gDispatchStack.end(), looper) != gDispatchStack.end();
}

}  // namespace kalvo_app

namespace {

void dispatch_queue(int32 token) {
  BLooper* looper = find_looper(token);
  if (looper) BLooperPrivate::DispatchSome(looper);
}

}  // namespace

// One turn ends after 32 messages or about 5 ms, whichever comes first. With 40 quick messages
// waiting it handles 32, and schedule() at the end books another turn for the other 8.
void BLooperPrivate::DispatchSome(BLooper* looper) {
  const std::shared_ptr<BLooperQueue> queue = looper->fQueue;
  {
    // Cleared before any work, so that a message posted during the turn can book the next one.
    std::lock_guard guard(queue->mutex);
    queue->scheduled = false;
  }
  // Never re-entered: the outer frame reschedules when its handler returns.
  if (looper->fDispatching) return;
  if (!looper->fLock->TryAcquire()) {
    // Another thread holds the lock; the main thread must not wait for it.
    {
      std::lock_guard guard(queue->mutex);
      if (queue->scheduled) return;
      queue->scheduled = true;
    }
    schedule_after(looper->Token(), kLockRetryMs);
    return;
  }
  looper->fDispatching = true;
  gDispatchStack.push_back(looper);
  const bigtime_t until = system_time() + kMaxBatchTime;
  // After Quit() from a handler the loop stops here; what is still queued is left to the
  // destructor.
  for (int n = 0; n < kMaxBatch && !looper->fQuitPending; n++) {
    BLooperQueue::Item item;
    {
      // The mutex covers only the removal. Handlers run without it, since they may post to this
      // same looper.
      std::lock_guard guard(queue->mutex);
      if (queue->items.empty()) break;
      item = std::move(queue->items.front());
      queue->items.pop_front();
    }
    HandleOne(looper, std::move(item));
    if (system_time() >= until) break;
  }
  gDispatchStack.erase(std::find(gDispatchStack.begin(), gDispatchStack.end(), looper));
  looper->fDispatching = false;
  if (looper->fQuitPending) {
    delete looper;  // its destructor releases the lock for good
    return;
  }
  looper->fLock->Release();
  schedule(queue);
}

BHandler* BLooperPrivate::ResolveTarget(BLooper* looper, BMessage* message, BHandler* target) {
  int32 index = -1;
  BMessage specifier;
  int32 form = 0;
  const char* property = nullptr;
  // A bounded walk: a resolver that neither pops nor settles must not spin forever.
  for (int step = 0; step < 256; step++) {
    if (message->GetCurrentSpecifier(&index, &specifier, &form, &property) != B_OK) break;
    BHandler* next = target->ResolveSpecifier(message, index, &specifier, form, property);
    if (!next) return nullptr;  // it answered the sender itself
    int32 after = -1;
    // A resolver makes progress by popping: going from index 1 to 0, or from 0 to none, both
    // count.
    bool popped = message->GetCurrentSpecifier(&after) != B_OK || after != index;
    BLooper* nextLooper = handler_looper(next);
    if (nextLooper != looper) {
      // Handled in another looper: it goes there with its reply address.
      if (!nextLooper) return nullptr;
      // The copy constructor leaves out the reply state but keeps the current specifier, so the
      // address is set by hand and the other looper resumes where this one stopped.
      auto copy = std::make_unique<BMessage>(*message);
      BMessagePrivate::SetReplyAddress(copy.get(), BMessagePrivate::ReplyAddress(message),
                                       BMessagePrivate::SourceWaiting(message));
      BMessagePrivate::SetRemote(copy.get(), message->IsSourceRemote());
      if (enqueue_local(nextLooper->Token(), next->Token(), copy) == B_OK)
        BMessagePrivate::SetReplyDone(message);
      return nullptr;
    }
    // The same handler without a pop has settled on itself. The same handler after a pop goes on
    // with the next specifier.
    if (next == target && !popped) break;
    target = next;
  }
  return target;
}

void BLooperPrivate::HandleOne(BLooper* looper, BLooperQueue::Item item) {
  BMessage* message = item.message.release();
  BMessagePrivate::SetDelivered(message);
  BHandler* target = nullptr;
  // The preferred handler is looked up now, not when the message was posted; without one the
  // looper is the target.
  if (item.handler == BMessenger::kPreferredHandler)
    target = looper->fPreferred ? looper->fPreferred : looper;
  else
    target = find_handler(item.handler, looper->Token());

  BMessage* previous = looper->fCurrentMessage;
  bool previousDetached = looper->fCurrentDetached;
  looper->fCurrentMessage = message;
  looper->fCurrentDetached = false;

  // A filter may drop the message or redirect it by changing target. A null target stops the
  // filters after it.
  auto run_filters = [&](const std::vector<BMessageFilter*>& list) {
    const std::vector<BMessageFilter*> filters = list;  // a filter may change the list
    for (BMessageFilter* filter : filters) {
      if (!target) return;
      if (filter->Run(message, &target) == B_SKIP_MESSAGE) target = nullptr;
    }
  };
  if (target) run_filters(looper->fCommonFilters);
  // A filter may have picked a handler of another looper; such a message is not dispatched here.
  if (target && handler_looper(target) != looper) target = nullptr;
  if (target) run_filters(target->fFilters);
  if (target && handler_looper(target) != looper) target = nullptr;
  if (target && message->HasSpecifiers()) target = ResolveTarget(looper, message, target);
  if (target) looper->DispatchMessage(message, target);

  // Reached by skipped messages too. A detached message belongs to whoever took it, and ~BMessage
  // calls message_done when it goes.
  if (!looper->fCurrentDetached) {
    message_done(message);
    delete message;
  }
  looper->fCurrentMessage = previous;
  looper->fCurrentDetached = previousDetached;
}

// ---- BLooper

BLooper::BLooper(const char* name, int32 priority)
    : BHandler(name),
      fLock(std::make_shared<BLooperLock>()),
      fQueue(std::make_shared<BLooperQueue>()),
      fPriority(priority) {
  fQueue->token = Token();
  fHandlers.push_back(this);
  SetLooper(this);
  register_looper(this, fQueue, fLock);
}

BLooper::~BLooper() {
  unregister_looper(this);
  std::deque<BLooperQueue::Item> left;
  {
    // Closing and emptying in one hold of the mutex leaves a racing post two outcomes: its item
    // ends up in left, or it gets B_BAD_PORT_ID.
    std::lock_guard guard(fQueue->mutex);
    fQueue->closed = true;
    left.swap(fQueue->items);
  }
  for (auto& item : left) message_done(item.message.get());
  left.clear();
  // Handlers are only detached, not deleted; the common filters further down are deleted.
  for (BHandler* handler : fHandlers) {
    if (handler == this) continue;
    handler->fLooper = nullptr;
    if (handler->fNextHandler == this) handler->fNextHandler = nullptr;
  }
  fLooper = nullptr;
  fHandlers.clear();
  for (BMessageFilter* filter : fCommonFilters) delete filter;
  fCommonFilters.clear();
  fLock->Kill();
}

status_t BLooper::PostMessage(uint32 command) {
  BMessage message(command);
  return PostMessage(&message, nullptr, nullptr);
}

status_t BLooper::PostMessage(BMessage* message) { return PostMessage(message, nullptr, nullptr); }

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo) {
  BMessage message(command);
  return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo) {
  if (!message) return B_BAD_VALUE;
  int32 handlerToken = BMessenger::kPreferredHandler;
  if (handler) {
    if (handler_looper(handler) != this) return B_MISMATCHED_VALUES;
    handlerToken = handler->Token();
  }
  auto copy = std::make_unique<BMessage>(*message);
  BMessagePrivate::ClearReplyState(copy.get());
  BMessagePrivate::SetReplyAddress(copy.get(), encode_address(address_of_handler(replyTo)), false);
  return enqueue_local(Token(), handlerToken, copy);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
  // Only a quit request aimed at the looper itself takes this path; for another handler it is an
  // ordinary message. A waiting sender is answered before Quit().
  if (message->what == B_QUIT_REQUESTED && handler == this) {
    bool agreed = QuitRequested();
    if (message->IsSourceWaiting()) {
      BMessage reply(B_REPLY);
      reply.AddBool("result", agreed);
      message->SendReply(&reply);
    }
    if (agreed) Quit();
    return;
  }
  handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) { BHandler::MessageReceived(message); }

BMessage* BLooper::DetachCurrentMessage() {
  // A second call returns null, so the message has one owner. CurrentMessage() still shows it
  // until the handler returns.
  if (!fCurrentMessage || fCurrentDetached) return nullptr;
  fCurrentDetached = true;
  return fCurrentMessage;
}

int32 BLooper::CountQueuedMessages() const {
  std::lock_guard guard(fQueue->mutex);
  return int32(fQueue->items.size());
}

void BLooper::AddHandler(BHandler* handler) {
  if (!handler || handler == this) return;
  BLooper* current = handler_looper(handler);
  if (current == this) return;
  if (current) return;
  fHandlers.push_back(handler);
  handler->SetLooper(this);
  // A next handler set earlier is kept; RemoveHandler likewise clears the link only if it points
  // here.
  if (!handler->NextHandler()) handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler) {
  // The handler's own field, not the registry: a looper that is quitting has already left
  // the registry, and its owner must still be able to take its handlers back.
  if (!handler || handler == this || handler->Looper() != this) return false;
  std::erase(fHandlers, handler);
  handler->SetLooper(nullptr);
  if (handler->NextHandler() == this) handler->SetNextHandler(nullptr);
  if (fPreferred == handler) fPreferred = nullptr;
  return true;
}

int32 BLooper::CountHandlers() const { return int32(fHandlers.size()); }

BHandler* BLooper::HandlerAt(int32 index) const {
  if (index < 0 || index >= int32(fHandlers.size())) return nullptr;
  return fHandlers[size_t(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const {
  auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
  return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

void BLooper::SetPreferredHandler(BHandler* handler) {
  fPreferred = (handler && handler_looper(handler) == this) ? handler : nullptr;
}

void BLooper::AddCommonFilter(BMessageFilter* filter) {
  // fAttached keeps a filter from being listed, and later deleted, twice.
  if (!filter || filter->fAttached) return;
  filter->fAttached = true;
  filter->fLooper = this;
  fCommonFilters.push_back(filter);
}

bool BLooper::RemoveCommonFilter(BMessageFilter* filter) {
  auto it = std::find(fCommonFilters.begin(), fCommonFilters.end(), filter);
  if (it == fCommonFilters.end()) return false;
  fCommonFilters.erase(it);
  filter->fAttached = false;
  filter->fLooper = nullptr;
  return true;
}

void BLooper::SetCommonFilterList(const std::vector<BMessageFilter*>& filters) {
  // The old filters are deleted, so take out with RemoveCommonFilter those that must live on.
  for (BMessageFilter* filter : fCommonFilters) delete filter;
  fCommonFilters.clear();
  for (BMessageFilter* filter : filters) AddCommonFilter(filter);
}

thread_id BLooper::Run() {
  if (!have_main_loop()) return B_NO_INIT;
  {
    std::lock_guard guard(fQueue->mutex);
    if (fRunning) return B_ALREADY_RUNNING;
    fQueue->running = true;
  }
  fRunning = true;
  // Messages posted before Run() booked no turn, so one is booked here.
  schedule(fQueue);
  return getpid();  // the process's main thread runs the Qt loop
}

// The looper may be gone when this returns, so callers must not touch it afterwards.
void BLooper::Quit() {
  if (fQuitPending) return;
  fQuitPending = true;
  {
    std::lock_guard guard(fQueue->mutex);
    fQueue->closed = true;  // later posts fail at once
  }
  // Messengers stop reaching it now, not when the delete happens.
  unregister_looper(this);
  // A handler that called Lock() before quitting is at count 2 and drops to 1; one that did not is
  // at 1, which is the dispatch frame's own level and stays.
  if (is_dispatching(this)) {
    // Our own handler called: the dispatch frame deletes us when the handler returns. Give
    // back the caller's own level, keeping the dispatch frame's.
    if (fLock->HeldByCaller() && fLock->Count() > 1) fLock->Release();
    return;
  }
  if (fLock->HeldByCaller()) fLock->Release();
  // A looper that never ran has no turns to wait for and can go at once, as can one quit on the
  // main thread outside its own dispatch.
  if (!fRunning || on_main_thread() || !have_main_loop()) {
    delete this;
    return;
  }
  // A running looper is deleted on the main thread, between dispatches.
  BLooper* self = this;
  post_to_main([self] { BLooperPrivate::Destroy(self); });
}

bool BLooper::QuitRequested() { return true; }

bool BLooper::Lock() { return fLock->Acquire(B_INFINITE_TIMEOUT) == B_OK; }
void BLooper::Unlock() { fLock->Release(); }
status_t BLooper::LockWithTimeout(bigtime_t timeout) { return fLock->Acquire(timeout); }
bool BLooper::IsLocked() const { return fLock->HeldByCaller(); }
thread_id BLooper::LockingThread() const { return fLock->Owner(); }
int32 BLooper::CountLocks() const { return fLock->Count(); }
thread_id BLooper::Thread() const { return fRunning ? thread_id(getpid()) : thread_id(B_ERROR); }
team_id BLooper::Team() const { return getpid(); }

BHandler* BLooper::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                    int32 what, const char* property) {
  // "Handler" by index names one of our handlers.
  if (property && std::string_view(property) == "Handler" && what == B_INDEX_SPECIFIER) {
    int32 i = -1;
    if (specifier->FindInt32("index", &i) == B_OK) {
      // Index 0 is the looper itself, and with three handlers index 3 gets the error reply. The
      // pop shows ResolveTarget that the walk moved on; null tells it the sender has been
      // answered.
      if (BHandler* handler = HandlerAt(i)) {
        message->PopSpecifier();
        return handler;
      }
      BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
      reply.AddInt32("error", B_BAD_INDEX);
      reply.AddString("message", "handler index out of range");
      message->SendReply(&reply);
      return nullptr;
    }
  }
  return BHandler::ResolveSpecifier(message, index, specifier, what, property);
}

status_t BLooper::GetSupportedSuites(BMessage* data) {
  if (!data) return B_BAD_VALUE;
  data->AddString("suites", "suite/vnd.Be-looper");
  return BHandler::GetSupportedSuites(data);
}

int32 BLooper::CountLoopers() { return int32(all_loopers().size()); }

BLooper* BLooper::LooperAt(int32 index) {
  std::vector<BLooper*> loopers = all_loopers();
  if (index < 0 || index >= int32(loopers.size())) return nullptr;
  return loopers[size_t(index)];
}

BLooper* BLooper::LooperForThread() {
  if (!on_main_thread() || gDispatchStack.empty()) return nullptr;
  return gDispatchStack.back();
}

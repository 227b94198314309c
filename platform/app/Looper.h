// BLooper: a message queue whose messages reach their handlers one at a time, in order.
//
// How loopers run. Every looper is dispatched on the ONE main thread, inside the Qt event loop
// of the process (QCoreApplication or QApplication, see Application.h). A looper is not a
// thread: it is a FIFO queue plus a recursive lock. Run() lets the main loop start handling
// its queue; until then posts only queue up.
// - PostMessage is thread-safe from any thread, copies the message and returns at once; the
//   queue is unbounded, so a post never blocks (input from other processes is bounded before
//   it is queued).
// - Messages of one looper are handled in the order posted, one at a time, with the looper
//   locked. A looper is never re-entered: when a handler runs a nested event loop (a modal
//   alert, BMessenger::SendMessage waiting for a reply), this looper's further messages wait
//   until that handler returns, while the other loopers go on being dispatched, as if each
//   looper had its own thread blocked in the handler.
// - Lock() is recursive and per looper. Dispatch only try-locks: while another thread holds a
//   looper's lock its messages wait, and the main thread never blocks on that thread.
// - Quit() ends a looper and deletes it. Called from one of its own handlers, the delete waits
//   until that handler returns. Messages still queued are deleted; a sender waiting on one of
//   them gets B_NO_REPLY.
// - A priority given to a looper is recorded only: it never changes the main thread.
// What must not be done: use a looper from real-time code (posting allocates and takes a
// mutex); block the main thread waiting for a worker that itself waits for a looper; delete a
// looper with `delete` while it runs (use Quit()); lock a looper the caller does not own.
#pragma once

#include <Handler.h>
#include <Message.h>
#include <SupportDefs.h>

#include <memory>
#include <vector>

using thread_id = int32;
using team_id = pid_t;

class BMessageFilter;
class BLooperLock;
struct BLooperQueue;

class BLooper : public BHandler {
 public:
  static constexpr int32 kDefaultPriority = 10;

  explicit BLooper(const char* name = nullptr, int32 priority = kDefaultPriority);
  ~BLooper() override;

  // Queueing. handler null: the preferred handler, or the looper itself when there is none.
  // replyTo: where replies to the posted copy go (null: the application object).
  // B_MISMATCHED_VALUES when handler belongs to another looper, B_BAD_VALUE for a null message.
  status_t PostMessage(uint32 command);
  status_t PostMessage(BMessage* message);
  status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
  status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

  // Handles one message for handler (called by the dispatch loop with the looper locked).
  // The default runs B_QUIT_REQUESTED aimed at the looper through QuitRequested() and Quit(),
  // and hands everything else to handler->MessageReceived.
  virtual void DispatchMessage(BMessage* message, BHandler* handler);
  void MessageReceived(BMessage* message) override;

  // The message being handled, valid only during dispatch; null otherwise.
  BMessage* CurrentMessage() const { return fCurrentMessage; }
  // Takes the current message out of the looper's hands: the caller deletes it.
  BMessage* DetachCurrentMessage();
  int32 CountQueuedMessages() const;

  // Handlers. A looper is its own first handler; AddHandler fails silently for a handler of
  // another looper.
  void AddHandler(BHandler* handler);
  bool RemoveHandler(BHandler* handler);  // false for the looper itself or a stranger
  int32 CountHandlers() const;
  BHandler* HandlerAt(int32 index) const;
  int32 IndexOf(BHandler* handler) const;
  void SetPreferredHandler(BHandler* handler);
  BHandler* PreferredHandler() const { return fPreferred; }

  // Common filters see every message of the looper first. The looper owns them; Remove gives
  // ownership back.
  void AddCommonFilter(BMessageFilter* filter);
  bool RemoveCommonFilter(BMessageFilter* filter);
  void SetCommonFilterList(const std::vector<BMessageFilter*>& filters);
  const std::vector<BMessageFilter*>& CommonFilterList() const { return fCommonFilters; }

  // Life cycle. Run returns the main thread's id, or B_NO_INIT when the process has no Qt
  // application object yet, B_ALREADY_RUNNING on a second call.
  virtual thread_id Run();
  // Ends the looper and deletes it (deferred while one of its handlers runs). The caller
  // should hold the lock; it is released.
  virtual void Quit();
  virtual bool QuitRequested();  // the default agrees
  bool IsRunning() const { return fRunning; }

  // Locking (recursive, per looper). Lock fails only once the looper is being deleted.
  bool Lock();
  void Unlock();
  status_t LockWithTimeout(bigtime_t timeout);
  bool IsLocked() const;  // held by the calling thread
  thread_id LockingThread() const;
  int32 CountLocks() const;

  thread_id Thread() const;  // the main thread while running, else B_ERROR
  team_id Team() const;
  int32 Priority() const { return fPriority; }
  void SetPriority(int32 priority) { fPriority = priority; }  // recorded only

  BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                             const char* property) override;
  status_t GetSupportedSuites(BMessage* data) override;

  // Every looper of the process, for the interface layer to walk its windows. Call on the
  // main thread (loopers are created and deleted there).
  static int32 CountLoopers();
  static BLooper* LooperAt(int32 index);
  // The looper currently dispatching on the calling thread (innermost), or null.
  static BLooper* LooperForThread();

 private:
  friend class BLooperPrivate;
  friend class BHandler;
  friend class BMessenger;

  std::shared_ptr<BLooperLock> fLock;
  std::shared_ptr<BLooperQueue> fQueue;
  std::vector<BHandler*> fHandlers;
  std::vector<BMessageFilter*> fCommonFilters;
  BHandler* fPreferred = nullptr;
  BMessage* fCurrentMessage = nullptr;
  bool fCurrentDetached = false;
  bool fRunning = false;
  bool fDispatching = false;
  bool fQuitPending = false;
  int32 fPriority;
};

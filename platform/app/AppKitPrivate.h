// Plumbing shared by the app kit's sources: the registry of live handlers and loopers, reply
// addresses, reply waiters, the main-thread dispatch context and the application port.
#pragma once

#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BHandler;
class BLooper;
struct BLooperQueue;

// A looper's recursive lock. It outlives the looper (shared), so a thread that waits on it
// while the looper is deleted wakes with a failure instead of touching freed memory.
class BLooperLock {
 public:
  status_t Acquire(bigtime_t timeout);  // relative µs; B_BAD_VALUE once the looper is gone
  bool TryAcquire();
  void Release();
  bool HeldByCaller() const;
  int32 Owner() const;  // thread id, or -1
  int32 Count() const;
  // The looper is being deleted: every waiter fails from now on; the caller's levels go.
  void Kill();

 private:
  mutable std::mutex fMutex;
  std::condition_variable fChanged;
  std::thread::id fOwner;
  int32 fOwnerTid = -1;
  int32 fCount = 0;
  bool fDead = false;
};

// A looper's queue, shared with posting threads.
struct BLooperQueue {
  struct Item {
    std::unique_ptr<BMessage> message;
    int32 handler;  // token or BMessenger::kPreferredHandler
  };
  std::mutex mutex;
  std::deque<Item> items;
  int32 token = -1;
  bool running = false;    // Run() was called
  bool scheduled = false;  // a dispatch call is on its way to the main loop
  bool closed = false;     // the looper is gone or quitting
};

namespace kalvo_app {

team_id self_team();

// ---- registry: the only way from a token to a live object
int32 register_handler(BHandler* handler);
void unregister_handler(int32 token);
void register_looper(BLooper* looper, const std::shared_ptr<BLooperQueue>& queue,
                     const std::shared_ptr<BLooperLock>& lock);
void unregister_looper(BLooper* looper);
// Under the registry lock: set a handler's looper.
void set_handler_looper(BHandler* handler, BLooper* looper);
BLooper* handler_looper(const BHandler* handler);
// The handler of `token` if it is live and belongs to looperToken (or any looper when
// looperToken is -1).
BHandler* find_handler(int32 token, int32 looperToken);
BLooper* find_looper(int32 token);  // token 0: the application object
std::shared_ptr<BLooperQueue> find_queue(int32 looperToken);
std::shared_ptr<BLooperLock> find_lock(int32 looperToken);
int32 application_looper_token();  // 0 when there is no application object
void set_application_looper_token(int32 token);
std::vector<BLooper*> all_loopers();

// ---- where replies go
struct Address {
  enum Kind : int32 { kNone = 0, kLooper = 1, kWaiter = 2, kRemoteWaiter = 3 } kind = kNone;
  team_id team = -1;
  int32 looper = -1;   // kLooper
  int32 handler = -1;  // kLooper: handler token or BMessenger::kPreferredHandler
  int32 waiter = -1;   // kWaiter / kRemoteWaiter
};
std::string encode_address(const Address& address);
bool decode_address(const std::string& text, Address* address);  // strict; false on junk
Address address_of(const BMessenger& messenger);
Address address_of_handler(const BHandler* handler);  // null: the application object

// ---- delivery
// Asks the main loop to dispatch the queue when it runs and has messages.
void schedule(const std::shared_ptr<BLooperQueue>& queue);
// Queues message (taken) in a local looper: handlerToken or kPreferredHandler. maxQueued
// (0: no limit) refuses with B_WOULD_BLOCK when the queue is that long already.
// On failure the message stays with the caller.
// atFront: ahead of everything already queued (the launch messages of an application).
status_t enqueue_local(int32 looperToken, int32 handlerToken, std::unique_ptr<BMessage>& message,
                       size_t maxQueued = 0, bool atFront = false);
// Sends message, whose delivery state (reply address, reply flags) the caller prepared.
status_t deliver(const Address& to, std::unique_ptr<BMessage> message, bigtime_t timeout);
// Gives message (prepared, without reply address) a waiter as its reply address, sends it
// and waits for the answer (see BMessenger's synchronous SendMessage).
status_t send_and_wait(const Address& to, std::unique_ptr<BMessage> message, BMessage* reply,
                       bigtime_t deliveryTimeout, bigtime_t replyTimeout);
// A fresh copy for sending: no delivery state, replies to replyTo.
std::unique_ptr<BMessage> prepare(const BMessage& message, const Address& replyTo);
// A delivered message is going away: a waiting sender that got no reply gets B_NO_REPLY.
void message_done(BMessage* message);

// ---- reply waiters of this process
int32 create_waiter();
void drop_waiter(int32 token);
// B_BAD_PORT_ID when nobody waits on token (any more).
status_t fulfill_waiter(int32 token, std::unique_ptr<BMessage> reply);
// B_TIMED_OUT, or B_OK with *reply filled. With senderGone, B_BAD_PORT_ID soon after it
// answers true (asked a few times a second): the one who was to answer has ended.
status_t wait_for_reply(int32 token, BMessage* reply, bigtime_t timeout,
                        const std::function<bool()>& senderGone = nullptr);

// ---- the main thread
bool have_main_loop();
bool on_main_thread();
// Runs fn on the main thread from its event loop (false when there is no main loop).
bool post_to_main(std::function<void()> fn, int delayMs = 0);
// True while the main thread dispatches `looper` (in any frame of a nested loop).
bool is_dispatching(const BLooper* looper);

// ---- application port (between processes)
status_t open_app_port(const char* signature);
void close_app_port();
// Writes an envelope to the application port of team.
status_t send_to_team(team_id team, int32 looperToken, int32 handlerToken,
                      const BMessage& message, bigtime_t timeout);
// Writes a reply to the reply socket that waiter `waiter` of team listens on.
status_t send_to_reply_socket(team_id team, int32 waiter, const BMessage& message,
                              bigtime_t timeout);
bool team_port_exists(team_id team);
status_t app_socket_path(team_id team, std::string* path);
unsigned long long team_start_time(team_id team);  // 0 when unknown
// The process still runs (not a zombie) and, when startTime is not 0, is the one that started
// then and not a later one with the same id.
bool team_running(team_id team, unsigned long long startTime);

// A one-shot socket on which a waiter of this process receives a reply from another process.
class ReplySocket {
 public:
  ~ReplySocket();
  status_t Open(int32 waiter);  // starts the reader; the frame it gets fulfills the waiter
  void Close();

 private:
  int fListen = -1;
  int fCancel = -1;
  std::string fPath;
  std::thread fReader;
};

// Envelope on the wire: a flattened message 'kenv' holding the target and the message.
// Parses a received frame; false for anything malformed.
struct Envelope {
  int32 looper = 0;
  int32 handler = BMessenger::kPreferredHandler;
  std::string replyAddress;
  bool sourceWaiting = false;
  bool isReply = false;
  BMessage message;
};
status_t encode_envelope(const Envelope& envelope, std::vector<char>* bytes);
status_t decode_envelope(const char* data, size_t size, Envelope* envelope);
// Largest frame accepted from another process.
constexpr size_t kMaxFrameSize = BMessage::kMaxFlattenedSize + 64 * 1024;

}  // namespace kalvo_app

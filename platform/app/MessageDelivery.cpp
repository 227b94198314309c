// Reply addresses, reply waiters and the sending paths every messenger and reply shares.
#include "AppKitPrivate.h"
#include "MessagePrivate.h"

#include <Handler.h>
#include <Looper.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>

using namespace kalvo_app;

namespace kalvo_app {

// ---- addresses: "kind:team:looper:handler:waiter", all decimal

std::string encode_address(const Address& a) {
  // An empty text stands for no address; decode_address refuses it, so reply_target turns a
  // message carrying it down with B_BAD_REPLY.
  if (a.kind == Address::kNone) return {};
  return std::to_string(int32(a.kind)) + ":" + std::to_string(a.team) + ":" +
         std::to_string(a.looper) + ":" + std::to_string(a.handler) + ":" +
         std::to_string(a.waiter);
}

bool decode_address(const std::string& text, Address* out) {
  // Five 32-bit numbers of at most 11 characters each and four colons come to 59, so the limit of
  // 80 never refuses what encode_address writes.
  if (text.empty() || text.size() > 80) return false;
  int32 parts[5];
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 5; i++) {
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc() || next == p) return false;
    p = next;
    if (i < 4) {
      if (p == end || *p != ':') return false;
      p++;
    }
  }
  // Text left over after the fifth number makes the whole address invalid. Nothing is stored in
  // out until every check has passed.
  if (p != end) return false;
  // The range is checked before the cast, so out->kind only receives a kind from kLooper to
  // kRemoteWaiter.
  if (parts[0] < Address::kLooper || parts[0] > Address::kRemoteWaiter || parts[1] <= 0)
    return false;
  out->kind = Address::Kind(parts[0]);
  out->team = parts[1];
  out->looper = parts[2];
  out->handler = parts[3];
  out->waiter = parts[4];
  return true;
}

Address address_of(const BMessenger& m) {
  Address a;
  if (m.Team() <= 0) return a;
  a.kind = Address::kLooper;
  a.team = m.Team();
  a.looper = m.LooperToken();
  a.handler = m.HandlerToken();
  return a;
}

Address address_of_handler(const BHandler* handler) {
  Address a;
  // A null handler stands for the application's looper and its preferred handler. Without an
  // application (token 0) the default address goes back.
  if (!handler) {
    int32 app = application_looper_token();
    if (app == 0) return a;
    a.kind = Address::kLooper;
    a.team = self_team();
    a.looper = app;
    a.handler = BMessenger::kPreferredHandler;
    return a;
  }
  BLooper* looper = handler_looper(handler);
  if (!looper) return a;
  a.kind = Address::kLooper;
  a.team = self_team();
  a.looper = looper->Token();
  a.handler = handler->Token();
  return a;
}

std::unique_ptr<BMessage> prepare(const BMessage& message, const Address& replyTo) {
  // Works on a copy, so the caller's message keeps its own delivery state. The reply address is
  // set with false here, while send_and_wait passes true because it blocks until the reply comes.
  auto copy = std::make_unique<BMessage>(message);
  BMessagePrivate::ClearDelivery(copy.get());
  BMessagePrivate::SetReplyAddress(copy.get(), encode_address(replyTo), false);
  return copy;
}

// ---- waiters

namespace {

// A slot for one reply. The mutex covers reply and done, and every write to loop. It is held
// through a shared_ptr, so a thread that is just filling the slot keeps it alive after drop_waiter
// has removed it from the map.
struct Waiter {
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_ptr<BMessage> reply;
  bool done = false;
  QEventLoop* loop = nullptr;  // a nested main loop waiting for this reply
};

// Guards the map and the next token. It is released before a waiter's own mutex is taken, so the
// two are never held together.
std::mutex gWaitersMutex;
std::map<int32, std::shared_ptr<Waiter>> gWaiters;
int32 gNextWaiter = 1;

std::shared_ptr<Waiter> find_waiter(int32 token) {
  std::lock_guard guard(gWaitersMutex);
  auto it = gWaiters.find(token);
  return it == gWaiters.end() ? nullptr : it->second;
}

}  // namespace

int32 create_waiter() {
  std::lock_guard guard(gWaitersMutex);
  // Tokens run from 1 to INT32_MAX - 1 and then start at 1 again, so zero and negative numbers are
  // never handed out.
  int32 token = gNextWaiter++;
  if (gNextWaiter == std::numeric_limits<int32>::max()) gNextWaiter = 1;
  gWaiters[token] = std::make_shared<Waiter>();
  return token;
}

// A reply that comes after this finds no waiter, and fulfill_waiter answers B_BAD_PORT_ID.
void drop_waiter(int32 token) {
  std::lock_guard guard(gWaitersMutex);
  gWaiters.erase(token);
}

// The first reply wins: a second one for the same waiter gets B_DUPLICATE_REPLY and is destroyed
// with its pointer.
status_t fulfill_waiter(int32 token, std::unique_ptr<BMessage> reply) {
  std::shared_ptr<Waiter> w = find_waiter(token);
  if (!w) return B_BAD_PORT_ID;
  std::lock_guard guard(w->mutex);
  if (w->done) return B_DUPLICATE_REPLY;
  w->reply = std::move(reply);
  w->done = true;
  w->changed.notify_all();
  if (w->loop) {
    // Ends the nested loop from inside it; the loop pointer is only used on the main thread.
    post_to_main([w] {
      // The wait may have timed out before this task runs, so loop is looked at again under the
      // lock. The captured shared_ptr keeps the waiter itself alive until then.
      std::lock_guard inner(w->mutex);
      if (w->loop) w->loop->quit();
    });
  }
  return B_OK;
}

// Waits in one of two ways: the main thread runs a nested event loop, other threads sleep on the
// condition variable. A reply gives B_OK, a passed deadline B_TIMED_OUT, an answering process that
// has ended B_BAD_PORT_ID, and an unknown token B_BAD_VALUE.
status_t wait_for_reply(int32 token, BMessage* reply, bigtime_t timeout,
                        const std::function<bool()>& senderGone) {
  // How often an ended sender is looked for, and how long a reply it wrote just before it
  // ended may still take to come in.
  constexpr bigtime_t kGoneCheck = 100000;
  constexpr bigtime_t kLastWordGrace = 200000;
  std::shared_ptr<Waiter> w = find_waiter(token);
  if (!w) return B_BAD_VALUE;
  // Only the condition variable branch uses this deadline; the nested loop has a timer instead. A
  // negative timeout counts as zero.
  const bigtime_t deadline =
      timeout == B_INFINITE_TIMEOUT ? B_INFINITE_TIMEOUT : system_time() + std::max<bigtime_t>(timeout, 0);
  bigtime_t goneAt = -1;
  // True once the sender has been gone for the grace period.
  auto given_up = [&] {
    if (!senderGone) return false;
    // The first check that finds the sender gone only notes the time. If that is at 300000, the
    // wait is given up at the first check from 500000 on.
    if (goneAt < 0) {
      if (senderGone()) goneAt = system_time();
      return false;
    }
    return system_time() - goneAt >= kLastWordGrace;
  };
  bool abandoned = false;
  if (on_main_thread() && have_main_loop()) {
    // Keep the other loopers going while we wait; ours is not re-entered.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (!given_up()) return;
      abandoned = true;
      loop.quit();
    });
    {
      std::lock_guard guard(w->mutex);
      // Checking done and setting loop under one lock closes a gap: a reply that is already here
      // leaves loop null and exec is skipped, and a later one sees the loop and posts its quit.
      // Otherwise exec could wait for a quit that was never posted.
      if (!w->done) w->loop = &loop;
    }
    if (w->loop) {
      // QTimer counts milliseconds, so microseconds are rounded up: 1500 becomes 2, and 1 becomes
      // 1 instead of 0.
      if (timeout != B_INFINITE_TIMEOUT)
        timer.start(int(std::clamp<bigtime_t>((timeout + 999) / 1000, 0, INT32_MAX)));
      if (senderGone) check.start(int(kGoneCheck / 1000));
      loop.exec();
      // The loop lives on this stack frame, so the pointer is cleared under the lock before the
      // frame goes; a quit task still queued then finds null.
      std::lock_guard guard(w->mutex);
      w->loop = nullptr;
    }
  } else {
    std::unique_lock guard(w->mutex);
    auto done = [&] { return w->done; };
    // Sleeps in slices so that the sender can be checked in between. With 250 ms to wait and a
    // sender to watch, the slices are about 100, 100 and 50 ms.
    while (!w->done) {
      bigtime_t slice = senderGone ? kGoneCheck : B_INFINITE_TIMEOUT;
      if (deadline != B_INFINITE_TIMEOUT) {
        const bigtime_t left = deadline - system_time();
        if (left <= 0) break;
        slice = slice == B_INFINITE_TIMEOUT ? left : std::min(slice, left);
      }
      if (slice == B_INFINITE_TIMEOUT)
        w->changed.wait(guard, done);
      else
        w->changed.wait_for(guard, std::chrono::microseconds(slice), done);
      if (w->done) break;
      // The lock is released during the check so that fulfill_waiter can store a reply meanwhile.
      guard.unlock();
      abandoned = given_up();
      guard.lock();
      if (abandoned) break;
    }
  }
  std::lock_guard guard(w->mutex);
  // done is tested before abandoned, so a reply that slipped in at the last moment still counts.
  if (!w->done) return abandoned ? B_BAD_PORT_ID : B_TIMED_OUT;
  // The move keeps what its delivery set (remote, reply flags, a reply address of its own).
  if (reply && w->reply) *reply = std::move(*w->reply);
  return B_OK;
}

// ---- sending

status_t deliver(const Address& to, std::unique_ptr<BMessage> message, bigtime_t timeout) {
  // Takes over the message whatever the outcome. The timeout is passed on only when the target is
  // in another team.
  switch (to.kind) {
    case Address::kLooper:
      if (to.team == self_team())
        return enqueue_local(to.looper, to.handler, message);
      return send_to_team(to.team, to.looper, to.handler, *message, timeout);
    case Address::kWaiter:
      // Waiter tokens mean something only in the process whose map holds them.
      if (to.team != self_team()) return B_BAD_PORT_ID;
      BMessagePrivate::SetDelivered(message.get());
      return fulfill_waiter(to.waiter, std::move(message));
    case Address::kRemoteWaiter:
      // The waiter is in this process's own map, so the reply socket is not needed.
      if (to.team == self_team()) {
        BMessagePrivate::SetDelivered(message.get());
        return fulfill_waiter(to.waiter, std::move(message));
      }
      return send_to_reply_socket(to.team, to.waiter, *message, timeout);
    case Address::kNone:
      break;
  }
  return B_BAD_PORT_ID;
}

status_t send_and_wait(const Address& to, std::unique_ptr<BMessage> message, BMessage* reply,
                       bigtime_t deliveryTimeout, bigtime_t replyTimeout) {
  if (!reply) return B_BAD_VALUE;
  bool local = to.team == self_team();
  if (to.kind == Address::kNone) return B_BAD_PORT_ID;
  if (local && to.kind == Address::kLooper) {
    BLooper* looper = find_looper(to.looper);
    if (!looper) return B_BAD_PORT_ID;
    // Its reply could only come after the frame we are called from returns.
    if (is_dispatching(looper)) return B_WOULD_BLOCK;
  }
  // The waiter, and for another team the socket, must exist before the message leaves, because the
  // answer can arrive before wait_for_reply starts. It then finds done already set and returns at
  // once.
  const int32 waiter = create_waiter();
  ReplySocket socket;
  Address replyTo;
  replyTo.team = self_team();
  replyTo.waiter = waiter;
  if (local) {
    replyTo.kind = Address::kWaiter;
  } else {
    replyTo.kind = Address::kRemoteWaiter;
    if (status_t status = socket.Open(waiter); status != B_OK) {
      drop_waiter(waiter);
      return status;
    }
  }
  BMessagePrivate::SetReplyAddress(message.get(), encode_address(replyTo), true);
  // Another process that ends before it answers never will: stop waiting then.
  std::function<bool()> targetGone;
  if (!local) {
    const team_id team = to.team;
    // The start time goes along with the id because the system may give the id of an ended process
    // to a new one.
    const unsigned long long started = team_start_time(team);
    targetGone = [team, started] { return !team_running(team, started); };
  }
  status_t status = deliver(to, std::move(message), deliveryTimeout);
  if (status == B_OK) status = wait_for_reply(waiter, reply, replyTimeout, targetGone);
  // Reached after a failed delivery or wait as well, so neither the socket nor the waiter outlives
  // the call.
  socket.Close();
  drop_waiter(waiter);
  return status;
}

// Sends B_NO_REPLY when the sender is blocked on a message that nobody has answered, so it need
// not wait for its timeout. The cast picks the SendReply overload that does not wait for an answer
// itself.
void message_done(BMessage* message) {
  if (!message || !BMessagePrivate::ReplyExpected(message)) return;
  if (!BMessagePrivate::SourceWaiting(message) || BMessagePrivate::ReplyDone(message)) return;
  BMessage noReply(B_NO_REPLY);
  message->SendReply(&noReply, static_cast<BHandler*>(nullptr), 0);
}

}  // namespace kalvo_app

// ---- BMessage's replies

namespace {

// ReplyDone is tested first, so a second answer is reported as B_DUPLICATE_REPLY and not as a
// message that wanted none.
status_t reply_target(BMessage* original, Address* to) {
  if (BMessagePrivate::ReplyDone(original)) return B_DUPLICATE_REPLY;
  if (!BMessagePrivate::ReplyExpected(original)) return B_BAD_REPLY;
  if (!decode_address(BMessagePrivate::ReplyAddress(original), to)) return B_BAD_REPLY;
  return B_OK;
}

// The copy carries the original along as its previous message, itself a copy with its delivery
// state cleared. Both of the caller's messages stay as they are.
std::unique_ptr<BMessage> make_reply(const BMessage& reply, const BMessage& original) {
  auto copy = std::make_unique<BMessage>(reply);
  BMessagePrivate::ClearDelivery(copy.get());
  auto previous = std::make_unique<BMessage>(original);
  BMessagePrivate::ClearDelivery(previous.get());
  BMessagePrivate::SetIsReply(copy.get(), std::move(previous));
  return copy;
}

}  // namespace

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout) {
  if (!reply) return B_BAD_VALUE;
  Address to;
  if (status_t status = reply_target(this, &to); status != B_OK) return status;
  std::unique_ptr<BMessage> copy = make_reply(*reply, *this);
  // The test is needed because address_of_handler would turn a null handler into the application's
  // looper.
  if (replyTo)
    BMessagePrivate::SetReplyAddress(copy.get(), encode_address(address_of_handler(replyTo)),
                                     false);
  status_t status = deliver(to, std::move(copy), timeout);
  // One answer only, even when it could not be delivered: the sender is gone or gave up.
  BMessagePrivate::SetReplyDone(this);
  return status;
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo) {
  BMessage reply(command);
  return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BMessage* replyToReply, bigtime_t sendTimeout,
                             bigtime_t replyTimeout) {
  if (!reply || !replyToReply) return B_BAD_VALUE;
  Address to;
  if (status_t status = reply_target(this, &to); status != B_OK) return status;
  // Marked before the wait, not after it: on the main thread the nested loop can run other code
  // meanwhile, and a second answer from there must be refused.
  BMessagePrivate::SetReplyDone(this);
  return send_and_wait(to, make_reply(*reply, *this), replyToReply, sendTimeout, replyTimeout);
}

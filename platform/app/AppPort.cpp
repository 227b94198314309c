// The application port: a Unix-domain socket per application in the user's private runtime
// folder, and the one-shot reply sockets of synchronous senders.
//
// One connection carries one frame (kernel/RuntimeDir.h framing) holding one envelope. The
// listener checks each peer's user before reading, bounds the frame, unflattens it with the
// message kit's checked reader and drops anything malformed; a slow peer holds it at most
// kReadTimeout.
#include "AppKitPrivate.h"
#include "MessagePrivate.h"

#include <RuntimeDir.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo_app;

namespace kalvo_app {

namespace {

constexpr bigtime_t kReadTimeout = 1000000;
constexpr bigtime_t kDefaultConnectTimeout = 2000000;
// Messages from other processes that may wait in one looper's queue; beyond, input is dropped.
constexpr size_t kMaxQueuedRemote = 4096;
constexpr uint32 kEnvelopeWhat = 'kenv';

bigtime_t connect_timeout(bigtime_t timeout) {
  return timeout == B_INFINITE_TIMEOUT ? kDefaultConnectTimeout : timeout;
}

// The message as it is to be queued here: remote, with its sender's reply address.
std::unique_ptr<BMessage> received_message(Envelope& envelope) {
  auto message = std::make_unique<BMessage>(std::move(envelope.message));
  BMessagePrivate::ClearDelivery(message.get());
  BMessagePrivate::SetRemote(message.get(), true);
  Address check;
  if (decode_address(envelope.replyAddress, &check))
    BMessagePrivate::SetReplyAddress(message.get(), envelope.replyAddress,
                                     envelope.sourceWaiting);
  if (envelope.isReply) BMessagePrivate::SetIsReply(message.get(), nullptr);
  return message;
}

// Accepts one connection and reads its frame; false when there was nothing usable.
bool read_one(int listenFd, Envelope* envelope) {
  int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return false;
  bool ok = false;
  std::vector<char> frame;
  if (peer_is_same_user(fd) && read_frame(fd, &frame, kMaxFrameSize, kReadTimeout) == B_OK)
    ok = decode_envelope(frame.data(), frame.size(), envelope) == B_OK;
  close(fd);
  return ok;
}

// Waits for input on fd or a wake-up on cancelFd; false when woken (or on error).
bool wait_input(int fd, int cancelFd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
  for (;;) {
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (fds[1].revents) return false;
    if (fds[0].revents & POLLIN) return true;
    if (fds[0].revents) return false;
  }
}

status_t write_to(const std::string& path, const BMessage& message, int32 looper, int32 handler,
                  bigtime_t timeout) {
  Envelope envelope;
  envelope.looper = looper;
  envelope.handler = handler;
  envelope.replyAddress = BMessagePrivate::ReplyAddress(&message);
  envelope.sourceWaiting = BMessagePrivate::SourceWaiting(&message);
  envelope.isReply = message.IsReply();
  envelope.message = message;
  std::vector<char> bytes;
  if (status_t status = encode_envelope(envelope, &bytes); status != B_OK) return status;
  int fd = -1;
  status_t status = connect_unix_socket(path, connect_timeout(timeout), &fd);
  if (status != B_OK) return status == B_TIMED_OUT ? B_TIMED_OUT : B_BAD_PORT_ID;
  status = write_frame(fd, bytes.data(), bytes.size(), connect_timeout(timeout));
  close(fd);
  if (status == B_BUSTED_PIPE) return B_BAD_PORT_ID;
  return status;
}

status_t reply_socket_path(team_id team, int32 waiter, std::string* path) {
  return korval_socket_path("reply-", (std::to_string(team) + "-" + std::to_string(waiter)).c_str(),
                            path);
}

// The state letter (field 3) and start time (field 22, clock ticks since boot) of a process;
// false when it cannot be read. The start time tells a process from a later one that got the
// same id.
bool process_stat(team_id team, char* state, unsigned long long* startTime) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", int(team));
  FILE* f = fopen(path, "re");
  if (!f) return false;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = '\0';
  // The command name (field 2) may hold spaces and parentheses, so count from the last ')'.
  char* p = strrchr(buf, ')');
  if (!p || p[1] != ' ' || p[2] == '\0') return false;
  *state = p[2];
  p++;
  for (int field = 3; field < 22 && p; field++) {
    p = strchr(p + 1, ' ');
  }
  if (!p) return false;
  *startTime = strtoull(p + 1, nullptr, 10);
  return true;
}

unsigned long long process_start_time(team_id team) {
  char state = 0;
  unsigned long long start = 0;
  return process_stat(team, &state, &start) ? start : 0;
}

struct AppPort {
  std::mutex mutex;
  int listenFd = -1;
  int wakeFd = -1;
  std::string socketPath;
  std::string infoPath;
  std::thread listener;
};

AppPort& app_port() {
  static AppPort* port = new AppPort;
  return *port;
}

void listen_loop(int listenFd, int wakeFd) {
  while (wait_input(listenFd, wakeFd)) {
    Envelope envelope;
    if (!read_one(listenFd, &envelope)) continue;
    int32 looper = envelope.looper;
    int32 handler = envelope.handler;
    std::unique_ptr<BMessage> message = received_message(envelope);
    // A refused message still frees a waiting sender.
    if (enqueue_local(looper, handler, message, kMaxQueuedRemote) != B_OK)
      message_done(message.get());
  }
}

}  // namespace

status_t app_socket_path(team_id team, std::string* path) {
  return korval_socket_path("app-", std::to_string(team).c_str(), path);
}

status_t open_app_port(const char* signature) {
  AppPort& port = app_port();
  std::lock_guard guard(port.mutex);
  if (port.listenFd >= 0) return B_OK;
  std::string path;
  if (status_t status = app_socket_path(self_team(), &path); status != B_OK) return status;
  int fd = -1;
  if (status_t status = listen_unix_socket(path, &fd); status != B_OK) return status;
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    close(fd);
    unlink(path.c_str());
    return b_status_from_errno(errno);
  }
  // What the roster shows of us: signature, executable, start time. Written whole, then renamed.
  std::string info = path + ".info";
  std::string tmp = info + ".tmp";
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  FILE* f = fopen(tmp.c_str(), "we");
  if (f) {
    fprintf(f, "%s\n%s\n%llu\n", signature, exe, process_start_time(self_team()));
    bool ok = fflush(f) == 0;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), info.c_str()) != 0) unlink(tmp.c_str());
  }
  port.listenFd = fd;
  port.wakeFd = wake;
  port.socketPath = path;
  port.infoPath = info;
  port.listener = std::thread(listen_loop, fd, wake);
  return B_OK;
}

void close_app_port() {
  AppPort& port = app_port();
  std::lock_guard guard(port.mutex);
  if (port.listenFd < 0) return;
  uint64_t one = 1;
  (void)!write(port.wakeFd, &one, sizeof one);
  port.listener.join();
  close(port.listenFd);
  close(port.wakeFd);
  unlink(port.infoPath.c_str());
  unlink(port.socketPath.c_str());
  port.listenFd = port.wakeFd = -1;
}

status_t send_to_team(team_id team, int32 looperToken, int32 handlerToken,
                      const BMessage& message, bigtime_t timeout) {
  std::string path;
  if (app_socket_path(team, &path) != B_OK) return B_BAD_PORT_ID;
  return write_to(path, message, looperToken, handlerToken, timeout);
}

status_t send_to_reply_socket(team_id team, int32 waiter, const BMessage& message,
                              bigtime_t timeout) {
  std::string path;
  if (reply_socket_path(team, waiter, &path) != B_OK) return B_BAD_PORT_ID;
  return write_to(path, message, 0, BMessenger::kPreferredHandler, timeout);
}

bool team_port_exists(team_id team) {
  if (team <= 0) return false;
  if (kill(team, 0) != 0 && errno == ESRCH) return false;
  std::string path;
  if (app_socket_path(team, &path) != B_OK) return false;
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

unsigned long long team_start_time(team_id team) { return process_start_time(team); }

bool team_running(team_id team, unsigned long long startTime) {
  char state = 0;
  unsigned long long start = 0;
  if (team <= 0 || !process_stat(team, &state, &start)) return false;
  // A zombie has ended; only its parent has not looked yet.
  if (state == 'Z' || state == 'X' || state == 'x') return false;
  return startTime == 0 || start == startTime;
}


// ---- envelopes

status_t encode_envelope(const Envelope& envelope, std::vector<char>* bytes) {
  BMessage outer(kEnvelopeWhat);
  outer.AddInt32("looper", envelope.looper);
  outer.AddInt32("handler", envelope.handler);
  if (!envelope.replyAddress.empty()) outer.AddString("reply", envelope.replyAddress);
  outer.AddBool("waiting", envelope.sourceWaiting);
  outer.AddBool("isReply", envelope.isReply);
  if (status_t status = outer.AddMessage("message", &envelope.message); status != B_OK)
    return status;
  ssize_t size = outer.FlattenedSize();
  if (size < 0) return status_t(size);
  if (size_t(size) > kMaxFrameSize) return B_BAD_VALUE;
  bytes->resize(size_t(size));
  return outer.Flatten(bytes->data(), size);
}

status_t decode_envelope(const char* data, size_t size, Envelope* envelope) {
  if (!data || size == 0 || size > kMaxFrameSize) return B_BAD_DATA;
  BMessage outer;
  if (status_t status = outer.Unflatten(data, size); status != B_OK) return status;
  if (outer.what != kEnvelopeWhat) return B_BAD_DATA;
  Envelope e;
  if (outer.FindInt32("looper", &e.looper) != B_OK) return B_BAD_DATA;
  if (outer.FindInt32("handler", &e.handler) != B_OK) return B_BAD_DATA;
  if (e.looper < 0 || e.handler < BMessenger::kPreferredHandler) return B_BAD_DATA;
  const char* reply = nullptr;
  if (outer.FindString("reply", &reply) == B_OK) {
    Address check;
    if (!decode_address(reply, &check)) return B_BAD_DATA;
    e.replyAddress = reply;
  }
  outer.FindBool("waiting", &e.sourceWaiting);
  outer.FindBool("isReply", &e.isReply);
  if (outer.FindMessage("message", &e.message) != B_OK) return B_BAD_DATA;
  *envelope = std::move(e);
  return B_OK;
}

// ---- reply sockets

ReplySocket::~ReplySocket() { Close(); }

status_t ReplySocket::Open(int32 waiter) {
  if (status_t status = reply_socket_path(self_team(), waiter, &fPath); status != B_OK)
    return status;
  if (status_t status = listen_unix_socket(fPath, &fListen); status != B_OK) return status;
  fCancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fCancel < 0) {
    close(fListen);
    fListen = -1;
    unlink(fPath.c_str());
    return b_status_from_errno(errno);
  }
  fReader = std::thread([listenFd = fListen, cancelFd = fCancel, waiter] {
    while (wait_input(listenFd, cancelFd)) {
      Envelope envelope;
      if (!read_one(listenFd, &envelope)) continue;
      if (fulfill_waiter(waiter, received_message(envelope)) == B_OK) return;
    }
  });
  return B_OK;
}

void ReplySocket::Close() {
  if (fListen < 0) return;
  uint64_t one = 1;
  (void)!write(fCancel, &one, sizeof one);
  if (fReader.joinable()) fReader.join();
  close(fListen);
  close(fCancel);
  unlink(fPath.c_str());
  fListen = fCancel = -1;
}

}  // namespace kalvo_app

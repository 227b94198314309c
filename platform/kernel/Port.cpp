/*
 * Keeps queues of messages that threads of this process read and write directly, and lets other
 * processes write to named ones over a Unix socket. Local writers and receive() block on one
 * condition variable per port. A remote write goes through write_remote() to the owning process,
 * where the listener thread accepts in Listen(), and Serve() reserves room, asks for the frame and
 * queues it. gPorts maps ids to ports; delete_port() takes the id out before Shutdown() wakes
 * blocked callers and ends the listener.
 */
#include "KernelPrivate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kernel_private;

namespace {

constexpr bigtime_t kExchangeTimeout = 1000000;  // one message's exchange once room is there
constexpr bigtime_t kReceiveTimeout = 2000000;   // a writer that stalls mid-frame is dropped
constexpr char kGo = 'G', kWait = 'W', kQueued = 'A', kDropped = 'X';

struct PortMessage {
  int32 code;
  std::vector<char> data;
};

// lock guards queue, reserved and deleted. Name, capacity, path and remote are set before the port
// enters gPorts and stay unchanged, so they are read without it. Only named local ports have a
// listener.
struct Port {
  port_id id = 0;
  std::string name;
  int32 capacity = 0;
  bool remote = false;  // a handle to a port of another process
  std::string path;     // its socket, for named ports

  std::mutex lock;
  std::condition_variable changed;  // a message came or went, or the port was deleted
  std::deque<PortMessage> queue;
  int32 reserved = 0;  // places promised to writers of other processes
  bool deleted = false;

  pid_t owner = 0;  // the process whose listener thread this is
  int listenFd = -1;
  int wakeFd = -1;
  dev_t socketDev = 0;
  ino_t socketIno = 0;
  std::thread listener;

  void Shutdown();
  ~Port() { Shutdown(); }

  // Reserved places count as taken: with capacity 4, three messages queued and one place reserved,
  // 3 + 1 < 4 fails and a writer waits.
  bool HasRoom() const { return queue.size() + size_t(reserved) < size_t(capacity); }
  void Listen();
  void Serve(int fd);
};

std::mutex gTableLock;
std::unordered_map<port_id, std::shared_ptr<Port>> gPorts;
port_id gNextPort = 1;

// The shared reference keeps the Port alive when delete_port() runs while the caller still waits
// on it.
std::shared_ptr<Port> lookup(port_id id) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = gPorts.find(id);
  return it == gPorts.end() ? nullptr : it->second;
}

// Runs from delete_port() and again from the destructor; the second run finds nothing to join or
// close.
void Port::Shutdown() {
  {
    // Set under the lock so that a thread about to wait cannot miss the wake-up. The lock is
    // dropped before the join because Serve() needs it to see deleted.
    std::lock_guard<std::mutex> guard(lock);
    deleted = true;
    changed.notify_all();
  }
  if (listener.joinable() && getpid() != owner) {
    // A forked child that ends: the thread and the socket belong to the parent. Leave
    // both alone; moving the handle away only keeps std::thread from terminating us.
    static auto* orphans = new std::vector<std::thread>;
    orphans->push_back(std::move(listener));
    listenFd = wakeFd = -1;
    return;
  }
  // The listener polls without a timeout, so the eventfd is written to get it out. It must be
  // joined before the descriptors it uses are closed.
  if (listener.joinable()) {
    uint64_t one = 1;
    while (write(wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    listener.join();
  }
  if (listenFd >= 0) {
    // Remove the socket only if it is still ours, not one a later creator bound.
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && st.st_dev == socketDev && st.st_ino == socketIno)
      unlink(path.c_str());
    close(listenFd);
    listenFd = -1;
  }
  if (wakeFd >= 0) {
    close(wakeFd);
    wakeFd = -1;
  }
}

void Port::Listen() {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Serve() runs on this thread, so remote writers are handled one at a time.
    if (peer_is_same_user(fd)) Serve(fd);
    close(fd);
  }
}

// One writer of another process; every wait is bounded or ends with the writer or the port.
void Port::Serve(int fd) {
  bool toldToWait = false;
  std::unique_lock<std::mutex> guard(lock);
  while (!deleted && !HasRoom()) {
    if (!toldToWait) {
      guard.unlock();
      if (send_all(fd, &kWait, 1, kExchangeTimeout) != B_OK) return;
      toldToWait = true;
      guard.lock();
      continue;
    }
    // A writer that hangs up does not signal changed, so the wait is cut to 50 ms to look at the
    // socket too.
    changed.wait_for(guard, std::chrono::milliseconds(50));
    // The writer says nothing until 'G': anything readable means it gave up or misbehaves.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    guard.unlock();
    int ready = poll(&p, 1, 0);
    guard.lock();
    if (ready != 0) return;
  }
  if (deleted) return;
  // The frame arrives without the lock held. Without this promise a local writer could take the
  // last place meanwhile and the queue would outgrow its capacity.
  ++reserved;
  guard.unlock();

  std::vector<char> payload;
  int32 code = 0;
  const char* data = nullptr;
  size_t size = 0;
  bool ok = send_all(fd, &kGo, 1, kExchangeTimeout) == B_OK &&
            read_frame(fd, &payload, kMaxPortPayload, kReceiveTimeout) == B_OK &&
            decode_port_payload(payload, &code, &data, &size);
  bool queued = false;
  try {
    PortMessage message{code, ok ? std::vector<char>(data, data + size) : std::vector<char>()};
    guard.lock();
    --reserved;
    if (ok && !deleted) {
      queue.push_back(std::move(message));
      queued = true;
    }
  } catch (const std::bad_alloc&) {
    if (!guard.owns_lock()) guard.lock();
    --reserved;
  }
  changed.notify_all();
  guard.unlock();
  send_all(fd, queued ? &kQueued : &kDropped, 1, kExchangeTimeout);
}

// The caller's timeout covers the wait for room; connecting, sending the frame and the final
// answer each get their own kExchangeTimeout.
status_t write_remote(Port& port, int32 code, const void* buffer, size_t size, uint32 flags,
                      bigtime_t timeout) {
  bigtime_t deadline = deadline_from(flags, timeout);
  bool poll = is_poll(flags, timeout);
  std::vector<char> payload(4 + size);
  uint32 c = uint32(code);
  // Lowest byte first whatever the machine's order: code 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) payload[size_t(i)] = char(uint8(c >> (8 * i)));
  if (size > 0) std::memcpy(payload.data() + 4, buffer, size);

  int fd = -1;
  status_t s = connect_unix_socket(port.path, kExchangeTimeout, &fd);
  if (s == B_NAME_NOT_FOUND) return B_BAD_PORT_ID;
  if (s != B_OK) return s;
  // The reader serves one writer at a time, so its first word may take as long as the
  // caller is willing to wait for room.
  bigtime_t firstWait = kExchangeTimeout;
  // A timeout of 3 s gives about 3 s here, one of 0.2 s still gives 1 s. A call that only tries
  // also gets 1 s to hear 'G' or 'W'.
  if (!poll) {
    if (deadline == B_INFINITE_TIMEOUT)
      firstWait = B_INFINITE_TIMEOUT;
    else
      firstWait = std::max(kExchangeTimeout, deadline - system_time());
  }
  char answer = 0;
  s = recv_all(fd, &answer, 1, firstWait);
  if (s == B_OK && answer == kWait) {
    if (poll) {
      s = B_WOULD_BLOCK;
    } else {
      bigtime_t left = B_INFINITE_TIMEOUT;
      // Never negative, because recv_all() would take that as forever; with 0 it accepts an answer
      // already there or times out.
      if (deadline != B_INFINITE_TIMEOUT) left = deadline > system_time() ? deadline - system_time() : 0;
      s = recv_all(fd, &answer, 1, left);
    }
  }
  if (s == B_OK && answer != kGo) s = B_ERROR;
  if (s == B_OK) s = write_frame(fd, payload.data(), payload.size(), kExchangeTimeout);
  if (s == B_OK) s = recv_all(fd, &answer, 1, kExchangeTimeout);
  if (s == B_OK && answer != kQueued) s = B_BAD_VALUE;
  close(fd);
  if (s == B_BUSTED_PIPE) return B_BAD_PORT_ID;
  return s;
}

// Takes the next message, or only looks at its size when `take` is false.
ssize_t receive(port_id id, int32* code, void* buffer, size_t bufferSize, uint32 flags,
                bigtime_t timeout, bool take) {
  bigtime_t deadline = deadline_from(flags, timeout);
  bool poll = is_poll(flags, timeout);
  std::shared_ptr<Port> port = lookup(id);
  if (!port) return B_BAD_PORT_ID;
  if (port->remote) return B_NOT_ALLOWED;
  BlockedState receiving(B_THREAD_RECEIVING);
  std::unique_lock<std::mutex> guard(port->lock);
  status_t s = wait_until(guard, port->changed, deadline, poll,
                          [&] { return port->deleted || !port->queue.empty(); });
  // Tested before s: deletion also ends the wait with B_OK, and the queue may then be empty, which
  // makes front() invalid.
  if (port->deleted) return B_BAD_PORT_ID;
  if (s != B_OK) return s;
  PortMessage& front = port->queue.front();
  ssize_t result = ssize_t(front.data.size());
  if (take) {
    // A 100-byte message read into 64 bytes returns 64; the other 36 are lost with the pop.
    size_t n = std::min(bufferSize, front.data.size());
    if (n > 0) std::memcpy(buffer, front.data.data(), n);
    if (code != nullptr) *code = front.code;
    result = ssize_t(n);
    port->queue.pop_front();
    // Readers, writers and Serve() share this condition variable, so notify_one could wake a
    // thread that cannot use the free place.
    port->changed.notify_all();
  }
  return result;
}

}  // namespace

namespace kernel_private {

bool decode_port_payload(const std::vector<char>& payload, int32* code, const char** data,
                         size_t* size) {
  if (payload.size() < 4 || payload.size() > kMaxPortPayload) return false;
  // Signed bytes of 0x80 and above would spoil the higher bits. 2A 01 00 00 gives 0x12A, 298.
  // *data points into payload and lives only as long.
  const auto* b = reinterpret_cast<const unsigned char*>(payload.data());
  *code = int32(uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24);
  *data = payload.data() + 4;
  *size = payload.size() - 4;
  return true;
}

}  // namespace kernel_private

// An unnamed port is only a queue. A named one gets its socket and listener first and its id last;
// on an early return the Port's destructor undoes what was set up.
port_id create_port(int32 capacity, const char* name) {
  if (capacity < 1 || capacity > kMaxPortCapacity) return B_BAD_VALUE;
  try {
    auto port = std::make_shared<Port>();
    port->capacity = capacity;
    if (name != nullptr) {
      port->name = clip_name(name);
      {
        std::lock_guard<std::mutex> guard(gTableLock);
        for (const auto& [id, p] : gPorts)
          if (!p->remote && p->name == port->name) return B_NAME_IN_USE;
      }
      status_t s = korval_socket_path("port-", port->name.c_str(), &port->path);
      if (s != B_OK) return s;
      s = listen_unix_socket(port->path, &port->listenFd);
      if (s != B_OK) return s;
      struct stat st{};
      if (lstat(port->path.c_str(), &st) == 0) {
        port->socketDev = st.st_dev;
        port->socketIno = st.st_ino;
      }
      port->wakeFd = eventfd(0, EFD_CLOEXEC);
      if (port->wakeFd < 0) return b_status_from_errno(errno);
      port->owner = getpid();
      // A shared pointer held by the thread would keep the Port from being destroyed while it
      // listens. The plain one stays valid because Shutdown() joins first.
      Port* raw = port.get();
      port->listener = std::thread([raw] { raw->Listen(); });
    }
    std::lock_guard<std::mutex> guard(gTableLock);
    if (gNextPort == INT32_MAX) return B_NO_MORE_PORTS;
    port->id = gNextPort++;
    gPorts.emplace(port->id, port);
    return port->id;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  } catch (const std::system_error&) {
    return B_NO_MORE_THREADS;
  }
}

port_id find_port(const char* name) {
  if (name == nullptr) return B_BAD_VALUE;
  try {
    std::string wanted = clip_name(name);
    {
      std::lock_guard<std::mutex> guard(gTableLock);
      for (const auto& [id, p] : gPorts)
        if (!p->remote && p->name == wanted) return id;
    }
    std::string path;
    if (korval_socket_path("port-", wanted.c_str(), &path) != B_OK) return B_NAME_NOT_FOUND;
    int fd = -1;
    // The connection only proves that somebody answers; write_remote() makes its own. The owner's
    // Serve() sees the hang-up and gives back any place it reserved.
    if (connect_unix_socket(path, kExchangeTimeout, &fd) != B_OK) return B_NAME_NOT_FOUND;
    close(fd);
    // The table was unlocked while connecting, so another thread may have added this handle; it is
    // then reused.
    std::lock_guard<std::mutex> guard(gTableLock);
    for (const auto& [id, p] : gPorts)
      if (p->remote && p->name == wanted) return id;
    auto port = std::make_shared<Port>();
    port->remote = true;
    port->name = wanted;
    port->path = path;
    port->id = gNextPort++;
    gPorts.emplace(port->id, port);
    return port->id;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

status_t delete_port(port_id id) {
  std::shared_ptr<Port> port;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    auto it = gPorts.find(id);
    if (it == gPorts.end()) return B_BAD_PORT_ID;
    port = std::move(it->second);
    gPorts.erase(it);
  }
  // Outside the table lock, since the join can last as long as Serve()'s current exchange. A
  // remote handle has no thread to join.
  port->Shutdown();
  return B_OK;
}

status_t write_port(port_id id, int32 code, const void* buffer, size_t bufferSize) {
  return write_port_etc(id, code, buffer, bufferSize, 0, 0);
}

status_t write_port_etc(port_id id, int32 code, const void* buffer, size_t bufferSize,
                        uint32 flags, bigtime_t timeout) {
  if (bufferSize > kMaxPortMessageSize || (buffer == nullptr && bufferSize > 0))
    return B_BAD_VALUE;
  std::shared_ptr<Port> port = lookup(id);
  if (!port) return B_BAD_PORT_ID;
  try {
    BlockedState waiting(B_THREAD_WAITING);
    if (port->remote) return write_remote(*port, code, buffer, bufferSize, flags, timeout);
    const char* bytes = static_cast<const char*>(buffer);
    // Copied before locking, so a large message does not hold up others on the port.
    PortMessage message{code, std::vector<char>(bytes, bytes + bufferSize)};
    std::unique_lock<std::mutex> guard(port->lock);
    status_t s = wait_until(guard, port->changed, deadline_from(flags, timeout),
                            is_poll(flags, timeout),
                            [&] { return port->deleted || port->HasRoom(); });
    if (port->deleted) return B_BAD_PORT_ID;
    if (s != B_OK) return s;
    port->queue.push_back(std::move(message));
    port->changed.notify_all();
    return B_OK;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

ssize_t read_port(port_id id, int32* code, void* buffer, size_t bufferSize) {
  return read_port_etc(id, code, buffer, bufferSize, 0, 0);
}

ssize_t read_port_etc(port_id id, int32* code, void* buffer, size_t bufferSize, uint32 flags,
                      bigtime_t timeout) {
  if (buffer == nullptr && bufferSize > 0) return B_BAD_VALUE;
  return receive(id, code, buffer, bufferSize, flags, timeout, true);
}

ssize_t port_buffer_size(port_id id) { return port_buffer_size_etc(id, 0, 0); }

ssize_t port_buffer_size_etc(port_id id, uint32 flags, bigtime_t timeout) {
  return receive(id, nullptr, nullptr, 0, flags, timeout, false);
}

ssize_t port_count(port_id id) {
  std::shared_ptr<Port> port = lookup(id);
  if (!port) return B_BAD_PORT_ID;
  if (port->remote) return B_NOT_ALLOWED;
  std::lock_guard<std::mutex> guard(port->lock);
  // Reserved places are left out, so a port can be full while this is below its capacity.
  return ssize_t(port->queue.size());
}

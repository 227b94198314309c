/*
 * Turns inotify events into B_NODE_MONITOR messages for the sinks that asked for them. Callers
 * edit a registry keyed by watch descriptor, and the first watch starts a worker thread. The
 * worker reads a batch, translates it into deliveries under fLock, and posts them after releasing
 * that lock. It holds fDeliver over both steps, so a stop that removes its watches and then takes
 * fDeliver knows that no earlier batch is still being posted. The worker takes fDeliver before
 * fLock, so callers must release fLock before they wait.
 */
#include "NodeMonitorPrivate.h"

#include "StoragePrivate.h"

#include <AppDefs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "NodeMonitor.h"

namespace kalvo::storage {
namespace {

struct Watch {
  std::shared_ptr<NodeMonitorSink> sink;
  uint32 flags;
};

// One record per watched inode, shared by its targets, because inotify returns the same descriptor
// when an inode is added again. last is the baseline the next change is compared with.
struct Watched {
  node_ref ref;
  int64 parent = -1;      // the folder it was watched in
  bool pathStale = false;  // moved since: ref.path no longer names it
  struct stat last {};
  std::vector<Watch> watches;
};

// The shared pointer keeps a sink alive until it is posted to, even if its watch leaves the
// registry after Collect.
struct Delivery {
  std::shared_ptr<NodeMonitorSink> sink;
  BMessage message;
};

// Status and attribute watchers share IN_ATTRIB, so Collect has to tell the two apart later. Flags
// 0x5 (name and attributes) give IN_MOVE_SELF, IN_DELETE_SELF and IN_ATTRIB.
uint32 mask_for(uint32 flags) {
  uint32 mask = 0;
  if (flags & B_WATCH_NAME) mask |= IN_MOVE_SELF | IN_DELETE_SELF;
  if (flags & B_WATCH_STAT) mask |= IN_ATTRIB | IN_MODIFY;
  if (flags & B_WATCH_ATTR) mask |= IN_ATTRIB;
  if (flags & B_WATCH_DIRECTORY) mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  return mask;
}

// Leaves the change time out, because an attribute write moves that as well; change_time_moved
// tests it separately.
bool status_changed(const struct stat& a, const struct stat& b) {
  return a.st_mode != b.st_mode || a.st_uid != b.st_uid || a.st_gid != b.st_gid || a.st_nlink != b.st_nlink ||
         a.st_size != b.st_size || a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec;
}

bool change_time_moved(const struct stat& a, const struct stat& b) {
  return a.st_ctim.tv_sec != b.st_ctim.tv_sec || a.st_ctim.tv_nsec != b.st_ctim.tv_nsec;
}

class Monitor {
 public:
  static Monitor& Get() {
    static Monitor monitor;
    return monitor;
  }

  status_t Add(const node_ref* node, uint32 flags, std::shared_ptr<NodeMonitorSink> sink);
  status_t Stop(const std::function<bool(const NodeMonitorSink&)>& match);

 private:
  Monitor() = default;
  ~Monitor();
  status_t Start();
  void WaitForDelivery();
  void Run();
  void Collect(const char* buffer, size_t size, std::vector<Delivery>* out);
  void Emit(const Watched& w, uint32 needed, const BMessage& message, std::vector<Delivery>* out);
  BMessage Notice(int32 opcode, const Watched& w) const;

  std::mutex fLock;     // the registry
  std::mutex fDeliver;  // held by the worker while it posts, so a stop can wait for that
  int fInotify = -1;
  int fWake = -1;
  std::thread fThread;
  std::map<int, Watched> fNodes;  // by inotify watch descriptor
};

// The eventfd write wakes poll in Run, which then returns. The join must come before the closes,
// since the worker uses both descriptors until it ends.
Monitor::~Monitor() {
  if (fThread.joinable()) {
    uint64 one = 1;
    if (write(fWake, &one, sizeof one) < 0) {
    }
    fThread.join();
  }
  if (fInotify >= 0) close(fInotify);
  if (fWake >= 0) close(fWake);
}

status_t Monitor::Start() {
  // Add calls this under fLock, so two first watches cannot both start a worker.
  if (fThread.joinable()) return B_OK;
  fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fInotify < 0) return b_status_from_errno(errno);
  fWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fWake < 0) {
    int err = errno;
    close(fInotify);
    fInotify = -1;
    return b_status_from_errno(err);
  }
  fThread = std::thread([this] { Run(); });
  return B_OK;
}

status_t Monitor::Add(const node_ref* node, uint32 flags, std::shared_ptr<NodeMonitorSink> sink) {
  if (node == nullptr || !sink || (flags & ~B_WATCH_ALL) != 0) return B_BAD_VALUE;

  if (flags == B_STOP_WATCHING) {
    // Stays B_BAD_VALUE when this target has no watch on the node.
    status_t status = B_BAD_VALUE;
    {
      std::lock_guard<std::mutex> lock(fLock);
      for (auto it = fNodes.begin(); it != fNodes.end(); ++it) {
        if (it->second.ref != *node) continue;
        auto& watches = it->second.watches;
        size_t before = watches.size();
        std::erase_if(watches, [&](const Watch& w) { return w.sink->SameTarget(*sink); });
        if (watches.size() != before) status = B_OK;
        if (watches.empty()) {
          inotify_rm_watch(fInotify, it->first);
          fNodes.erase(it);
        }
        break;
      }
    }
    // Outside the block above, so fLock is free again; the worker may need it to finish the batch
    // being waited for.
    WaitForDelivery();
    return status;
  }

  if (node->path.empty() || node->path[0] != '/') return B_BAD_VALUE;
  // Open the remembered path and check it still leads to this node (the link itself first,
  // then what it leads to), so a replaced file is never watched in its place.
  int fd = open(node->path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != node->device || st.st_ino != node->node)) {
    close(fd);
    fd = open(node->path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != node->device || st.st_ino != node->node)) {
      close(fd);
      return B_ENTRY_NOT_FOUND;
    }
  }
  if (fd < 0) return b_status_from_errno(errno);

  std::lock_guard<std::mutex> lock(fLock);
  status_t status = Start();
  if (status != B_OK) {
    close(fd);
    return status;
  }
  // inotify_add_watch replaces the mask of an inode it already watches, so the new mask must
  // include what other targets need. This target's old flags are left out because the new ones
  // replace them. If A holds 0x2 and B changes from 0x1 to 0x4, all becomes 0x6.
  uint32 all = flags;
  for (auto& [wd, w] : fNodes)
    if (w.ref == *node)
      for (const auto& watch : w.watches)
        if (!watch.sink->SameTarget(*sink)) all |= watch.flags;
  // Going through the descriptor watches the very inode checked above, even if the path is
  // replaced in the meantime.
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int wd = inotify_add_watch(fInotify, proc.c_str(), mask_for(all));
  int err = errno;
  close(fd);
  if (wd < 0) return b_status_from_errno(err);

  Watched& w = fNodes[wd];
  // An empty list means the record was just created: wherever watches are removed, a record that
  // loses its last one is erased too.
  if (w.watches.empty()) {
    w.ref = *node;
    w.last = st;
    std::string folder, leaf;
    split_path(node->path, &folder, &leaf);
    struct stat parent;
    if (stat(folder.c_str(), &parent) == 0) w.parent = int64(parent.st_ino);
  }
  for (auto& watch : w.watches) {
    if (watch.sink->SameTarget(*sink)) {
      watch.flags = flags;
      return B_OK;
    }
  }
  w.watches.push_back({std::move(sink), flags});
  return B_OK;
}

// match and Alive run under fLock, which is not recursive, so neither may call back into the
// monitor. Watches of dead targets go too, whatever match says, and the result is B_OK even when
// nothing matched.
status_t Monitor::Stop(const std::function<bool(const NodeMonitorSink&)>& match) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto it = fNodes.begin(); it != fNodes.end();) {
      std::erase_if(it->second.watches, [&](const Watch& w) { return match(*w.sink) || !w.sink->Alive(); });
      if (it->second.watches.empty()) {
        inotify_rm_watch(fInotify, it->first);
        it = fNodes.erase(it);
      } else {
        ++it;
      }
    }
  }
  WaitForDelivery();
  return B_OK;
}

void Monitor::WaitForDelivery() {
  // A batch the worker collected before a removal may be being posted now; once it is done,
  // nothing of the removed watches can follow. (The worker itself never waits on itself.)
  if (std::this_thread::get_id() == fThread.get_id()) return;
  std::lock_guard<std::mutex> wait(fDeliver);
}

BMessage Monitor::Notice(int32 opcode, const Watched& w) const {
  BMessage message(B_NODE_MONITOR);
  message.AddInt32("opcode", opcode);
  message.AddInt32("device", int32(w.ref.device));
  message.AddInt64("node", int64(w.ref.node));
  return message;
}

// A watch gets the message when its flags share a bit with needed: for needed 0x2, flags 0x6
// qualify and 0x4 do not.
void Monitor::Emit(const Watched& w, uint32 needed, const BMessage& message, std::vector<Delivery>* out) {
  for (const auto& watch : w.watches) {
    if ((watch.flags & needed) == 0) continue;
    out->push_back({watch.sink, message});
  }
}

// Needs fLock held, since it reads and erases records in fNodes. It only fills out and posts
// nothing. The two halves of a move are paired by cookie within one batch; a half left over at the
// end is reported with one side.
void Monitor::Collect(const char* buffer, size_t size, std::vector<Delivery>* out) {
  struct PendingMove {
    uint32 cookie;
    int wd;
    std::string name;
  };
  std::vector<PendingMove> pending;
  int lastWd = -1;
  int32 lastOpcode = 0;

  // The node stays -1 unless lstat finds the entry. A removed entry is not looked up, because
  // another file may already have its name.
  auto entry_notice = [&](int32 opcode, const Watched& w, const std::string& name) {
    BMessage message = Notice(opcode, w);
    message.ReplaceInt64("node", -1);
    message.AddInt64("directory", int64(w.ref.node));
    message.AddString("name", name);
    if (!w.pathStale) {
      std::string path = join_path(w.ref.path, name);
      struct stat st;
      if (opcode != B_ENTRY_REMOVED && lstat(path.c_str(), &st) == 0) message.ReplaceInt64("node", int64(st.st_ino));
      message.AddString("path", path);
    }
    return message;
  };
  // Describes the entry by its new place when that is known, else by its old one. Moving "a" in
  // folder 10 to "b" in folder 20 gives from directory 10, to directory 20, name "b" and from name
  // "a"; an unseen side is -1.
  auto move_notice = [&](const Watched* from, const Watched* to, const std::string& fromName,
                         const std::string& toName) {
    const Watched& any = to != nullptr ? *to : *from;
    BMessage message = entry_notice(B_ENTRY_MOVED, any, to != nullptr ? toName : fromName);
    message.RemoveName("directory");
    if (to == nullptr) message.ReplaceString("name", toName.empty() ? fromName : toName);
    message.AddInt64("from directory", from != nullptr ? int64(from->ref.node) : -1);
    message.AddInt64("to directory", to != nullptr ? int64(to->ref.node) : -1);
    message.AddString("from name", fromName);
    return message;
  };
  auto emit_move = [&](Watched* from, Watched* to, const std::string& fromName, const std::string& toName) {
    BMessage message = move_notice(from, to, fromName, toName);
    if (to != nullptr) Emit(*to, B_WATCH_DIRECTORY, message, out);
    if (from != nullptr && from != to) {
      // Watchers of both folders hear of it once each.
      for (const auto& watch : from->watches) {
        if ((watch.flags & B_WATCH_DIRECTORY) == 0) continue;
        bool told = false;
        if (to != nullptr)
          for (const auto& t : to->watches) told = told || ((t.flags & B_WATCH_DIRECTORY) && t.sink == watch.sink);
        if (!told) out->push_back({watch.sink, message});
      }
    }
  };
  auto find = [&](int wd) -> Watched* {
    auto it = fNodes.find(wd);
    return it == fNodes.end() ? nullptr : &it->second;
  };

  size_t offset = 0;
  while (offset + sizeof(inotify_event) <= size) {
    inotify_event event;
    memcpy(&event, buffer + offset, sizeof event);
    if (event.len > size - offset - sizeof event) break;  // never read past what arrived
    const char* rawName = buffer + offset + sizeof event;
    // The kernel pads the name with NULs up to len, so the text ends at the first one.
    std::string name(rawName, strnlen(rawName, event.len));
    offset += sizeof event + event.len;

    // This event carries no valid watch descriptor, so it must be handled before the lookup below.
    if (event.mask & IN_Q_OVERFLOW) {
      for (auto& [wd, w] : fNodes) Emit(w, B_WATCH_ALL, Notice(B_STAT_CHANGED, w), out);
      continue;
    }
    Watched* w = find(event.wd);
    // Events still queued for a removed watch end here, including the IN_IGNORED that
    // inotify_rm_watch itself causes.
    if (w == nullptr) continue;
    // The kernel has already dropped this watch, for instance after the node was deleted, so only
    // the record is left to erase.
    if (event.mask & IN_IGNORED) {
      fNodes.erase(event.wd);
      continue;
    }

    if (!name.empty()) {
      if (event.mask & IN_CREATE) Emit(*w, B_WATCH_DIRECTORY, entry_notice(B_ENTRY_CREATED, *w, name), out);
      if (event.mask & IN_DELETE) Emit(*w, B_WATCH_DIRECTORY, entry_notice(B_ENTRY_REMOVED, *w, name), out);
      if (event.mask & IN_MOVED_FROM) pending.push_back({event.cookie, event.wd, name});
      // Both halves of a rename carry the same cookie. With no matching first half in this batch,
      // the entry is reported as coming from outside.
      if (event.mask & IN_MOVED_TO) {
        const uint32 cookie = event.cookie;
        auto it = std::find_if(pending.begin(), pending.end(), [&](const PendingMove& p) { return p.cookie == cookie; });
        if (it != pending.end()) {
          emit_move(find(it->wd), w, it->name, name);
          pending.erase(it);
        } else {
          emit_move(nullptr, w, std::string(), name);
        }
      }
      // Changes inside entries of a watched folder are not the folder's own.
      lastWd = -1;
      continue;
    }

    int32 opcode = 0;
    uint32 needed = 0;
    if (event.mask & (IN_MODIFY | IN_ATTRIB)) {
      opcode = B_STAT_CHANGED;
      needed = B_WATCH_STAT;
      struct stat now;
      // Tries the link itself first and then what it leads to, in the same order as Add, because
      // either may be the watched node.
      bool same = !w->pathStale && lstat(w->ref.path.c_str(), &now) == 0 && now.st_dev == w->ref.device &&
                  now.st_ino == w->ref.node;
      if (!same) same = !w->pathStale && stat(w->ref.path.c_str(), &now) == 0 && now.st_dev == w->ref.device &&
                        now.st_ino == w->ref.node;
      if (same) {
        // Setting an attribute moves only the change time and gives B_ATTR_CHANGED; a chmod also
        // alters st_mode and stays B_STAT_CHANGED. Updating last afterwards makes the next event
        // compare with this state.
        if ((event.mask & IN_ATTRIB) && !(event.mask & IN_MODIFY) && !status_changed(now, w->last) &&
            change_time_moved(now, w->last)) {
          opcode = B_ATTR_CHANGED;
          needed = B_WATCH_ATTR;
        }
        w->last = now;
      }
      // A burst of writes in one read is one notice.
      if (event.wd != lastWd || opcode != lastOpcode) Emit(*w, needed, Notice(opcode, *w), out);
      lastWd = event.wd;
      lastOpcode = opcode;
    }
    if (event.mask & IN_MOVE_SELF) {
      // The watch follows the inode, not the name, so events go on arriving after a move while the
      // stored path may lead elsewhere.
      w->pathStale = true;
      Emit(*w, B_WATCH_NAME, Notice(B_ENTRY_MOVED, *w), out);
      lastWd = -1;
    }
    if (event.mask & IN_DELETE_SELF) {
      // The node can no longer be looked up, so folder and name come from what Add recorded.
      BMessage message = Notice(B_ENTRY_REMOVED, *w);
      message.AddInt64("directory", w->parent);
      std::string folder, leaf;
      split_path(w->ref.path, &folder, &leaf);
      message.AddString("name", leaf);
      if (!w->pathStale) message.AddString("path", w->ref.path);
      Emit(*w, B_WATCH_NAME, message, out);
      lastWd = -1;
    }
  }
  // Moved out of (or within) folders we only saw one side of.
  for (const auto& p : pending) emit_move(find(p.wd), nullptr, p.name, std::string());
}

void Monitor::Run() {
  pthread_setname_np(pthread_self(), "node monitor");
  // Static keeps the 64 KiB off the thread's stack; the worker alone uses it.
  alignas(inotify_event) static char buffer[64 * 1024];
  for (;;) {
    pollfd fds[2] = {{fWake, POLLIN, 0}, {fInotify, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A wake-up ends the thread even when inotify events are waiting.
    if (fds[0].revents != 0) return;
    if ((fds[1].revents & POLLIN) == 0) continue;
    ssize_t n = read(fInotify, buffer, sizeof buffer);
    if (n <= 0) continue;
    std::vector<Delivery> out;
    // Taken before Collect and held until the last post. If it were taken only after Collect, a
    // stop could find it free and return while the batch still held messages for its target.
    std::lock_guard<std::mutex> deliver(fDeliver);
    {
      std::lock_guard<std::mutex> lock(fLock);
      Collect(buffer, size_t(n), &out);
    }
    for (auto& d : out) d.sink->Deliver(&d.message);
  }
}

}  // namespace

status_t monitor_watch(const node_ref* node, uint32 flags, std::shared_ptr<NodeMonitorSink> sink) {
  return Monitor::Get().Add(node, flags, std::move(sink));
}

status_t monitor_stop(const std::function<bool(const NodeMonitorSink&)>& match) {
  return Monitor::Get().Stop(match);
}

}  // namespace kalvo::storage

// Node monitoring: 'NDMN' (B_NODE_MONITOR) messages about a watched file or folder, posted to
// a messenger from the monitor's own thread (inotify). Posting never waits for the target;
// once stop_watching returns, no further message of those watches is posted.
//
// Flags of watch_node (or-ed; B_STOP_WATCHING removes the target's watch of that node):
//   B_WATCH_NAME       the node itself is moved or removed
//   B_WATCH_STAT       its contents or status change (size, times, mode, owner, links)
//   B_WATCH_ATTR       its attributes change
//   B_WATCH_DIRECTORY  (folders) an entry is created in it, removed from it or moved
// Watching the same node again for the same target replaces the flags.
//
// Fields of every message: "opcode" (int32, below), "device" (int32), "node" (int64: the node
// the notice is about, -1 when it is gone and was not known), "path" (string: the entry's
// absolute path as far as it is known; our addition, handy on Linux).
//   B_ENTRY_CREATED 1  "directory" (int64), "name" (string)
//   B_ENTRY_REMOVED 2  "directory" (int64), "name" (string); for the watched node itself
//                      "directory" is the folder it was watched in
//   B_ENTRY_MOVED   3  "from directory", "to directory" (int64), "name" (the new name),
//                      "from name" (string). A side outside every watched folder is -1. For
//                      the watched node itself (B_WATCH_NAME) only "node" is known.
//   B_STAT_CHANGED  4  -
//   B_ATTR_CHANGED  5  -
// Linux reports status and attribute changes as one event; the monitor tells them apart by
// comparing the node's status with the last one seen: only the change time moved means an
// attribute changed. When that cannot be decided (the node moved away from its path) it says
// B_STAT_CHANGED, so a real change is never passed off as an attribute change. When the kernel
// drops events (queue overflow) every watcher receives B_STAT_CHANGED for its node.
//
// A node_ref carries the path through which it was obtained; watch_node opens that path and
// fails with B_ENTRY_NOT_FOUND if it no longer leads to the node.
#pragma once

#include "StorageDefs.h"

#include <Messenger.h>

class BHandler;
class BLooper;

enum : uint32 {
  B_STOP_WATCHING = 0x0000,
  B_WATCH_NAME = 0x0001,
  B_WATCH_STAT = 0x0002,
  B_WATCH_ATTR = 0x0004,
  B_WATCH_DIRECTORY = 0x0008,
  B_WATCH_ALL = 0x000F,
};

enum : int32 {
  B_ENTRY_CREATED = 1,
  B_ENTRY_REMOVED = 2,
  B_ENTRY_MOVED = 3,
  B_STAT_CHANGED = 4,
  B_ATTR_CHANGED = 5,
};

status_t watch_node(const node_ref* node, uint32 flags, BMessenger target);
status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
                    const BLooper* looper = nullptr);
// Every watch of the target.
status_t stop_watching(BMessenger target);
// Every watch whose target is this handler (in this looper, when given).
status_t stop_watching(const BHandler* handler, const BLooper* looper = nullptr);

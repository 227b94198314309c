// The monitor's core, which knows nothing of messengers: a watch delivers to a sink. The
// messenger functions of NodeMonitor.h are a thin layer over it; tests use sinks directly.
#pragma once

#include "StorageDefs.h"

#include <Message.h>

#include <functional>
#include <memory>

namespace kalvo::storage {

class NodeMonitorSink {
 public:
  virtual ~NodeMonitorSink() = default;
  // Called on the monitor thread; must not block or call back into the monitor.
  virtual void Deliver(BMessage* message) = 0;
  // Whether this sink and other stand for the same target.
  virtual bool SameTarget(const NodeMonitorSink& other) const { return this == &other; }
  // Whether the target matches what stop_watching was given (for handler-based stops).
  virtual bool Matches(const void* /*handler*/, const void* /*looper*/) const { return false; }
  // A target that can never receive again is dropped at the next stop_watching.
  virtual bool Alive() const { return true; }
};

status_t monitor_watch(const node_ref* node, uint32 flags, std::shared_ptr<NodeMonitorSink> sink);
// Removes every watch whose sink satisfies match.
status_t monitor_stop(const std::function<bool(const NodeMonitorSink&)>& match);

}  // namespace kalvo::storage

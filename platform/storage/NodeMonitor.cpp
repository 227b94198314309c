/*
 * Connects the public watch functions to the monitor core by wrapping a messenger in a
 * MessengerSink. Every watch_node call makes a new sink, so targets are compared by messenger and
 * not by sink address. The handler overloads either build a messenger first or compare handler and
 * looper pointers.
 */
#include "NodeMonitor.h"

#include "NodeMonitorPrivate.h"

#include <Handler.h>
#include <Looper.h>

using namespace kalvo::storage;

namespace {

// Bounds how long a remote target can hold up the monitor thread.
constexpr bigtime_t kPostTimeout = 100000;

class MessengerSink : public NodeMonitorSink {
 public:
  explicit MessengerSink(BMessenger target) : fTarget(target) {}
  void Deliver(BMessage* message) override {
    // The null reply handler is cast to pick that SendMessage overload.
    fTarget.SendMessage(message, static_cast<BHandler*>(nullptr), kPostTimeout);
  }
  bool SameTarget(const NodeMonitorSink& other) const override {
    const auto* o = dynamic_cast<const MessengerSink*>(&other);
    return o != nullptr && o->fTarget == fTarget;
  }
  // Target gives a handler only for a target in this program, so a remote one never matches. A
  // null looper accepts the handler in whatever looper it is.
  bool Matches(const void* handler, const void* looper) const override {
    BLooper* targetLooper = nullptr;
    BHandler* target = fTarget.Target(&targetLooper);
    return target != nullptr && target == handler && (looper == nullptr || targetLooper == looper);
  }
  bool Alive() const override { return fTarget.IsValid(); }
  const BMessenger& Target() const { return fTarget; }

 private:
  BMessenger fTarget;
};

}  // namespace

status_t watch_node(const node_ref* node, uint32 flags, BMessenger target) {
  if (!target.IsValid()) return B_BAD_VALUE;
  // With B_STOP_WATCHING the sink is only a key for SameTarget and is not kept.
  return monitor_watch(node, flags, std::make_shared<MessengerSink>(target));
}

status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler, const BLooper* looper) {
  status_t result = B_OK;
  BMessenger target(handler, looper, &result);
  if (result != B_OK) return result;
  return watch_node(node, flags, target);
}

status_t stop_watching(BMessenger target) {
  return monitor_stop([&](const NodeMonitorSink& sink) {
    const auto* s = dynamic_cast<const MessengerSink*>(&sink);
    return s != nullptr && s->Target() == target;
  });
}

status_t stop_watching(const BHandler* handler, const BLooper* looper) {
  if (handler == nullptr) return B_BAD_VALUE;
  return monitor_stop([&](const NodeMonitorSink& sink) { return sink.Matches(handler, looper); });
}

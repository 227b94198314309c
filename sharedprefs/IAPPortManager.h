// TIAPPortManager: the thread that holds the port "KORVALIAPPort" for the common preferences
// window and hands each request that arrives on it to the window's view.
//
// The port is made when the thread starts and deleted when it ends, so it exists exactly as
// long as the window that owns this thread. Only the window's requests ('iacr', 'iawr',
// '_QRQ') are passed on; anything else, anything that does not unflatten and any port
// message with a code other than 0 is dropped. The thread never touches the window: it only
// sends to the view's looper, so the window's state changes on the window's thread alone.
#pragma once

#include <Thread.h>

#include <Messenger.h>
#include <OS.h>

#include <atomic>

class TIAPPortManager : public korval::TThread {
 public:
  static constexpr port_id PORT_NOT_MADE = -400;
  static constexpr port_id PORT_FAILED = -500;

  explicit TIAPPortManager(BMessenger target);
  // Ends the thread if it still runs (Terminate, PreventBlocking, wait).
  ~TIAPPortManager() override;

  // PORT_NOT_MADE until the thread made the port, PORT_FAILED when it could not.
  port_id Port() const { return fPort.load(); }
  // Wakes the thread if it waits for the next request, so it sees Terminate.
  void PreventBlocking() const;
  int32 Execute() override;

 private:
  std::atomic<port_id> fPort{PORT_NOT_MADE};
  BMessenger fTarget;
};

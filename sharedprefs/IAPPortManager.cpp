#include "IAPPortManager.h"

#include "SharedPrefsProtocol.h"

#include <Message.h>

#include <vector>

namespace {

bool is_window_request(uint32 what) {
  return what == IAP_ADD_COMPONENTS_MSG || what == IAP_ACTIVATE_WINDOW_MSG ||
         what == B_QUIT_REQUESTED;
}

}  // namespace

TIAPPortManager::TIAPPortManager(BMessenger target)
    : korval::TThread("IAPPortManager", B_NORMAL_PRIORITY), fTarget(target) {}

TIAPPortManager::~TIAPPortManager() {
  // A thread that never started is discarded by the base without running Execute.
  if (!IsSuspended()) {
    Terminate();
    PreventBlocking();
    Wait();
  }
  fTarget = BMessenger();
}

void TIAPPortManager::PreventBlocking() const {
  port_id port = fPort.load();
  // Only tries: a full port means the thread is busy and will see Terminate by itself.
  if (port >= 0) write_port_etc(port, 0, nullptr, 0, B_RELATIVE_TIMEOUT, 0);
}

int32 TIAPPortManager::Execute() {
  port_id port = create_port(IAP_PORT_CAPACITY, IAP_PORT_NAME);
  if (port < 0) {
    fPort = PORT_FAILED;
    return -1;
  }
  fPort = port;
  std::vector<char> buffer;
  while (!fTerminateRequested.load()) {
    ssize_t size = port_buffer_size(port);
    if (size < 0) break;
    buffer.resize(size_t(size));
    int32 code = 0;
    ssize_t got = read_port(port, &code, buffer.data(), buffer.size());
    if (got < 0) break;
    // The empty message of PreventBlocking does not unflatten and so ends up here too.
    BMessage request;
    if (code != 0 || got == 0 || request.Unflatten(buffer.data(), size_t(got)) != B_OK ||
        !is_window_request(request.what))
      continue;
    fTarget.SendMessage(&request);
  }
  delete_port(port);
  return 0;
}

// BRoster: the running applications of this user, and launching documents.
//
// Every application object opens an application port in the user's private runtime folder
// (see kernel/RuntimeDir.h); the roster lists the applications from that folder and drops the
// entries of processes that died. Applications of other users are never seen.
// Launching goes through the desktop's opener (xdg-open, found on PATH) with an argument
// vector, never through a shell.
#pragma once

#include <EntryRef.h>
#include <Message.h>
#include <Messenger.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

using team_id = pid_t;
using thread_id = int32;

enum : uint32 {
  B_SINGLE_LAUNCH = 0x0,
  B_MULTIPLE_LAUNCH = 0x1,
  B_EXCLUSIVE_LAUNCH = 0x2,
};

struct app_info {
  thread_id thread = -1;  // the thread that dispatches its loopers
  team_id team = -1;
  uint32 flags = B_MULTIPLE_LAUNCH;
  entry_ref ref;           // its executable
  char signature[256] = {};
};

class BRoster {
 public:
  BRoster() = default;

  // Teams of the running applications, oldest first (this one included when it has an
  // application object). The list is replaced.
  void GetAppList(std::vector<team_id>* teams) const;
  void GetAppList(const char* signature, std::vector<team_id>* teams) const;
  // B_BAD_TEAM_ID / B_ERROR when no such application runs; *info untouched then.
  status_t GetAppInfo(team_id team, app_info* info) const;
  status_t GetAppInfo(const char* signature, app_info* info) const;  // the oldest of them
  bool IsRunning(const char* signature) const;
  bool IsRunning(team_id team) const;
  team_id TeamFor(const char* signature) const;  // B_ERROR when none runs

  // Sends a copy to the application object of every running application, this one included.
  // B_OK when it reached all of them; otherwise the last error (the others still got it).
  status_t Broadcast(BMessage* message) const;
  status_t Broadcast(BMessage* message, BMessenger replyTo) const;

  // Opens the file with its preferred application. B_ENTRY_NOT_FOUND for a missing file,
  // B_LAUNCH_FAILED when the opener cannot be started. *team: the opener's process.
  status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
                  team_id* team = nullptr) const;
  // Opens each argument (a URL, a path) with the preferred application of mimeType, e.g.
  // "text/html" with an address. B_BAD_VALUE for no argument or one that begins with '-'
  // (it would be taken as an option).
  status_t Launch(const char* mimeType, int argc, const char* const* argv,
                  team_id* team = nullptr) const;
};

extern const BRoster* be_roster;

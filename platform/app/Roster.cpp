/*
 * Finds the user's running applications through the app-<team>.info files in the runtime
 * directory, and uses them to answer queries and to broadcast. Nothing is cached: queries read the
 * files again, and reading an entry is also what removes it once its process is dead. The scan
 * sorts by start time, so a lookup by signature that takes the first match gets the oldest
 * application. Launching is separate and starts xdg-open as a detached process.
 */
#include <Roster.h>

#include "AppKitPrivate.h"
#include "MessagePrivate.h"

#include <RuntimeDir.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo_app;

namespace {

const BRoster gRoster;

struct RunningApp {
  team_id team = -1;
  // Compared with team_start_time() to notice a reused process id; 0 means unknown and turns that
  // comparison off.
  unsigned long long started = 0;
  std::string signature;
  std::string executable;
};

bool parse_team(const char* text, team_id* team) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  long v = strtol(text, &end, 10);
  // Refuses empty text, trailing characters such as "12x", and numbers outside 1 to INT32_MAX.
  // Zero and negative ids must not get through, because kill() takes them as process groups.
  if (errno != 0 || end == text || *end != '\0' || v <= 0 || v > INT32_MAX) return false;
  *team = team_id(v);
  return true;
}

// Reads app-<team>.info; false when it is missing, malformed or left by a dead process (then
// its files are removed).
bool read_app(const std::string& dir, team_id team, RunningApp* app) {
  // The directory has to end in a slash, as none is added here. Team 42 gives app-42 for the
  // socket and app-42.info for the description.
  std::string socket = dir + "app-" + std::to_string(team);
  std::string info = socket + ".info";
  FILE* f = fopen(info.c_str(), "re");
  if (!f) return false;
  // The extra byte holds the terminator when the read fills all 4096 bytes; anything longer is cut
  // off.
  char buf[4096 + 1];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = '\0';
  char* lines[3] = {};
  char* p = buf;
  // The lines are signature, executable and start time. Each needs its newline, so a half-written
  // file is refused here, before the step that deletes files.
  for (int i = 0; i < 3; i++) {
    char* nl = strchr(p, '\n');
    if (!nl) return false;
    *nl = '\0';
    lines[i] = p;
    p = nl + 1;
  }
  unsigned long long started = strtoull(lines[2], nullptr, 10);
  // Signal 0 delivers nothing and only tests that the process exists. EPERM also proves that it
  // exists, under another user.
  bool alive = kill(team, 0) == 0 || errno == EPERM;
  // A process that reused the id of a dead one is not that application.
  if (alive && started != 0 && team_start_time(team) != started) alive = false;
  struct stat st{};
  if (!alive) {
    unlink(info.c_str());
    unlink(socket.c_str());
    return false;
  }
  // A live process without its socket is left out of the result, but its files stay.
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  app->team = team;
  app->started = started;
  app->signature = lines[0];
  app->executable = lines[1];
  return true;
}

std::vector<RunningApp> running_apps() {
  std::vector<RunningApp> apps;
  std::string dir;
  if (korval_runtime_dir(&dir) != B_OK) return apps;
  DIR* d = opendir(dir.c_str());
  if (!d) return apps;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    constexpr std::string_view prefix = "app-", suffix = ".info";
    // At least one character must stand between prefix and suffix: "app-.info" is 9 long, exactly
    // 4 + 5, and is skipped, while "app-12.info" yields "12".
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
      continue;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    team_id team;
    RunningApp app;
    if (parse_team(digits.c_str(), &team) && read_app(dir, team, &app)) apps.push_back(app);
  }
  closedir(d);
  // Lookups by signature rely on this order. The team id settles equal start times, so the order
  // does not depend on the directory.
  std::sort(apps.begin(), apps.end(), [](const RunningApp& a, const RunningApp& b) {
    return a.started != b.started ? a.started < b.started : a.team < b.team;
  });
  return apps;
}

void fill_info(const RunningApp& app, app_info* info) {
  info->thread = app.team;  // its main thread dispatches the loopers
  info->team = app.team;
  info->flags = B_MULTIPLE_LAUNCH;
  info->ref = entry_ref_for_path(app.executable);
  // Zeroing first and copying at most one byte less than the array keeps a long signature
  // terminated, though shortened.
  std::memset(info->signature, 0, sizeof info->signature);
  std::strncpy(info->signature, app.signature.c_str(), sizeof info->signature - 1);
}

status_t start_opener(const std::string& argument, team_id* team) {
  qint64 pid = 0;
  // An argument vector: nothing here is ever seen by a shell.
  if (!QProcess::startDetached("xdg-open", QStringList{QString::fromStdString(argument)},
                               QString(), &pid))
    return B_LAUNCH_FAILED;
  // This is the opener's process id. Success means only that xdg-open started, since nobody waits
  // for its outcome.
  if (team) *team = team_id(pid);
  return B_OK;
}

}  // namespace

// An address is a constant initialiser, so the pointer is already set when constructors of other
// static objects run.
const BRoster* be_roster = &gRoster;

void BRoster::GetAppList(std::vector<team_id>* teams) const {
  if (!teams) return;
  teams->clear();
  for (const RunningApp& app : running_apps()) teams->push_back(app.team);
}

void BRoster::GetAppList(const char* signature, std::vector<team_id>* teams) const {
  if (!teams) return;
  // Emptied before the signature test, so a null signature gives an empty list and not the
  // caller's old contents.
  teams->clear();
  if (!signature) return;
  for (const RunningApp& app : running_apps())
    if (strcasecmp(app.signature.c_str(), signature) == 0) teams->push_back(app.team);
}

status_t BRoster::GetAppInfo(team_id team, app_info* info) const {
  if (!info) return B_BAD_VALUE;
  std::string dir;
  RunningApp app;
  if (team <= 0 || korval_runtime_dir(&dir) != B_OK || !read_app(dir, team, &app))
    return B_BAD_TEAM_ID;
  fill_info(app, info);
  return B_OK;
}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const {
  if (!info || !signature) return B_BAD_VALUE;
  for (const RunningApp& app : running_apps()) {
    if (strcasecmp(app.signature.c_str(), signature) == 0) {
      fill_info(app, info);
      return B_OK;
    }
  }
  return B_ERROR;
}

// Relies on B_ERROR being negative and on team ids being positive.
bool BRoster::IsRunning(const char* signature) const { return TeamFor(signature) >= 0; }

bool BRoster::IsRunning(team_id team) const {
  app_info info;
  return GetAppInfo(team, &info) == B_OK;
}

team_id BRoster::TeamFor(const char* signature) const {
  app_info info;
  if (GetAppInfo(signature, &info) != B_OK) return B_ERROR;
  return info.team;
}

status_t BRoster::Broadcast(BMessage* message) const {
  return Broadcast(message, BMessenger());
}

status_t BRoster::Broadcast(BMessage* message, BMessenger replyTo) const {
  if (!message) return B_BAD_VALUE;
  status_t result = B_OK;
  for (const RunningApp& app : running_apps()) {
    Address to;
    to.kind = Address::kLooper;
    to.team = app.team;
    to.looper = BMessenger::kApplicationLooper;
    to.handler = BMessenger::kPreferredHandler;
    status_t status = deliver(to, prepare(*message, address_of(replyTo)), B_INFINITE_TIMEOUT);
    // A failure does not stop the loop, and a later success does not hide it: B_OK, error, B_OK
    // returns the error.
    if (status != B_OK) result = status;
  }
  return result;
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage,
                         team_id* team) const {
  (void)initialMessage;  // the desktop's opener takes no message
  if (!ref || !ref->IsSet()) return B_BAD_VALUE;
  std::string path = ref->Path();
  struct stat st{};
  // lstat does not follow links, so a symbolic link counts as present even when its target is
  // missing.
  if (lstat(path.c_str(), &st) != 0) return B_ENTRY_NOT_FOUND;
  return start_opener(path, team);
}

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* argv,
                         team_id* team) const {
  if (!mimeType || argc <= 0 || !argv) return B_BAD_VALUE;
  // All arguments are checked before the first is opened, so a bad third one means that nothing
  // starts.
  for (int i = 0; i < argc; i++)
    if (!argv[i] || !*argv[i] || argv[i][0] == '-') return B_BAD_VALUE;
  status_t result = B_OK;
  // Stops at the first failure, but what was already opened stays open. *team ends up with the
  // last opener started.
  for (int i = 0; i < argc && result == B_OK; i++) result = start_opener(argv[i], team);
  return result;
}

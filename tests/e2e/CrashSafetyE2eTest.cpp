// SIGKILL at random (seeded) moments while the real program saves: afterwards every file it
// writes is, byte for byte, the version it held before or the one being written (never empty,
// never partial), and the next start reads what is there.
//
// Each round starts the program (with a project or without one, now and then with the reset
// chord held, which writes the preferences), saves a few times the way a user or a sibling
// application does (a new title and Ctrl+S; a shared-preference broadcast; Ctrl+Q, which
// writes the exit project, the recent list and the exit state) and kills it during the last
// of those saves: a random moment after the file's temporary copy appears, or a random moment
// after the key press. KALVO_CRASH_SEED repeats a walk.
#include "ProgramFixture.h"

#include <Message.h>
#include <Rect.h>
#include <Roster.h>

#include <atomic>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <sys/inotify.h>

namespace {

using namespace kalvo_e2e;
using Clock = std::chrono::steady_clock;

constexpr const char* SIGNATURE = "application/x-vnd.KORVAL-VintaroKalivox";
constexpr const char* APP_VERSION = "Ver 3.43";
constexpr int SAVES = 200;

std::optional<std::string> file_bytes(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  return read_file(path);
}

std::string flattened(const BMessage& message) {
  std::vector<char> bytes(size_t(message.FlattenedSize()));
  if (message.Flatten(bytes.data(), ssize_t(bytes.size())) != B_OK) return {};
  return std::string(bytes.begin(), bytes.end());
}

// The project state the test keeps in step with the program: the rows of one of three
// projects and a title typed since.
struct Project {
  int rows = 0;  // 0: a new project, 1 and 2: the two songs
  std::string title;
};

std::string project_text(const Project& project) {
  static const char* const slaves[] = {"1111111111111111", "1101111111111110", "0000000011111111"};
  static const char* const shown[] = {"1111111111111111", "1111111011111101", "1111111111111100"};
  static const std::vector<std::vector<const char*>> codes = {
      std::vector<const char*>(16, "-9"),
      {"-9", "0", "127", "40", "-9", "-9", "-9", "-9", "-9", "-9", "-9", "-9", "-9", "-9", "-9",
       "19"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}};
  std::string text = "KalvoProj$1\n\n// Project title\n" + project.title + "\nStatic\n";
  text += std::string("\n// Slave channels\n") + slaves[project.rows] + "\n";
  text += std::string("\n// Shown channels\n") + shown[project.rows] + "\n";
  text += "\n// Channel data\n";
  for (const char* code : codes[size_t(project.rows)]) text += std::string(code) + "\n";
  return text;
}

// One version of a file: its bytes and what the program shows once it has read it.
struct Version {
  std::string bytes;
  std::string shown;
  Project project;  // for project files
};

// A file the program writes: the version on disk, and the one being written.
class TrackedFile {
 public:
  TrackedFile(std::string name, fs::path path) : fName(std::move(name)), fPath(std::move(path)) {}

  const std::string& Name() const { return fName; }
  const fs::path& Path() const { return fPath; }
  const std::optional<Version>& Current() const { return fCurrent; }
  // A version that is on disk because the test wrote it (standing in for another writer).
  void Plant(const Version& version) {
    std::ofstream(fPath, std::ios::binary) << version.bytes;
    fCurrent = version;
  }
  void Writing(const Version& version) { fPending = version; }
  bool Pending() const { return fPending.has_value(); }
  bool HoldsPending() const {
    auto bytes = file_bytes(fPath);
    return fPending && bytes && *bytes == fPending->bytes;
  }

  // After a save or a kill: the file must be the version it was or the one being written.
  // `completed` asks for the new one.
  ::testing::AssertionResult Settle(bool completed) {
    auto bytes = file_bytes(fPath);
    std::optional<Version> pending = std::move(fPending);
    fPending.reset();
    if (bytes && pending && *bytes == pending->bytes) {
      fCurrent = pending;
      fNewVersions++;
      return ::testing::AssertionSuccess();
    }
    if (completed && pending)
      return ::testing::AssertionFailure() << fName << ": the save did not complete";
    if (!bytes && !fCurrent) return ::testing::AssertionSuccess();
    if (bytes && fCurrent && *bytes == fCurrent->bytes) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure()
                   << fName << " is neither the old nor the new version: ";
    if (!bytes) return failure << "it is gone";
    failure << bytes->size() << " bytes";
    if (fCurrent) failure << " (old " << fCurrent->bytes.size() << ")";
    if (pending) failure << " (new " << pending->bytes.size() << ")";
    return failure;
  }
  int NewVersions() const { return fNewVersions; }

  // Temporary copies beside the file (".<name>.XXXXXX").
  std::set<std::string> Leftovers() const {
    std::set<std::string> names;
    const std::string prefix = "." + fPath.filename().string() + ".";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fPath.parent_path(), ignored)) {
      std::string leaf = entry.path().filename().string();
      if (leaf.rfind(prefix, 0) == 0 && leaf.size() == prefix.size() + 6) names.insert(leaf);
    }
    return names;
  }

 private:
  std::string fName;
  fs::path fPath;
  std::optional<Version> fCurrent;
  std::optional<Version> fPending;
  int fNewVersions = 0;
};

// Sends SIGKILL to a process at a chosen moment, from a thread of its own: `delay` after a
// temporary copy of a watched file appears, or `delay` after Arm.
class Killer {
 public:
  ~Killer() { Join(); }

  void ArmOnWrite(pid_t pid, const fs::path& target, std::chrono::microseconds delay) {
    if (pid <= 0) return;  // kill(-1) would reach every process of the user
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || inotify_add_watch(fd, target.parent_path().c_str(), IN_CREATE) < 0) {
      if (fd >= 0) close(fd);
      ArmAfter(pid, delay);  // cannot watch: still kill, at some moment
      return;
    }
    const std::string prefix = "." + target.filename().string() + ".";
    fThread = std::thread([this, fd, pid, prefix, delay] {
      const auto deadline = Clock::now() + 20s;
      bool seen = false;
      while (!seen && !fStop && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) seen = true;
          at += ssize_t(sizeof(inotify_event) + event->len);
        }
      }
      close(fd);
      if (!seen) return;
      Spin(delay);
      kill(pid, SIGKILL);
      fFired = true;
    });
  }

  void ArmAfter(pid_t pid, std::chrono::microseconds delay) {
    if (pid <= 0) return;
    fThread = std::thread([this, pid, delay] {
      Spin(delay);
      kill(pid, SIGKILL);
      fFired = true;
    });
  }

  // Ends the watch (a file that was never written) and waits for the thread.
  bool Join() {
    fStop = true;
    if (fThread.joinable()) fThread.join();
    return fFired;
  }

 private:
  // Sleeps are too coarse for the few hundred microseconds a save takes.
  static void Spin(std::chrono::microseconds delay) {
    const auto until = Clock::now() + delay;
    if (delay > 2ms) std::this_thread::sleep_for(delay - 1ms);
    while (Clock::now() < until) {
    }
  }

  std::thread fThread;
  std::atomic<bool> fStop{false};
  std::atomic<bool> fFired{false};
};

std::string joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& path : paths) text += path + "\n";
  return text;
}

// The files' versions as the program writes them (docs/ has the formats), from what the test
// did; `shown` is what the window reports once it has read them.
Version project_version(const Project& project) {
  return {project_text(project), project.title, project};
}

Version prefs_version(bool noConfirm) {
  BMessage archive;
  archive.AddBool("NCfm", noConfirm);
  archive.AddBool("NOFl", true);
  archive.AddString("LLTF", "English.llt");
  return {flattened(archive), noConfirm ? "1" : "0", {}};
}

Version acc_format_version(const std::string& format) {
  BMessage archive;
  archive.AddString("AccKeyFormat", format);
  archive.AddString("IAP:SrcApp", SIGNATURE);
  return {flattened(archive), format, {}};
}

Version recent_version(const std::vector<std::string>& newestFirst) {
  BMessage archive;
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
    archive.AddString("MRUF", *it);
  return {flattened(archive), joined(newestFirst), {}};
}

std::string place_of(const BRect& frame) {
  std::ostringstream place;
  place << frame.left << "," << frame.top;
  return place.str();
}

Version exit_state_version(const BRect& frame) {
  BMessage archive;
  archive.AddString("_Ver", APP_VERSION);
  archive.AddRect("_WFr", frame);
  return {flattened(archive), place_of(frame), {}};
}

const Project NEW_PROJECT{0, "(New Project)"};

class CrashSafety : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path shared = fHome / ".config" / "KORVAL" / "Shared";
    // The folders exist from the start, so that the first writes can be watched.
    for (const fs::path& folder : {fHome / "songs", Settings(), shared}) fs::create_directories(folder);
    fSongs[0].emplace("song a", fHome / "songs" / "a.kvop");
    fSongs[1].emplace("song b", fHome / "songs" / "b.kvop");
    fExitProject.emplace("exit project", Settings() / "Kalvo_ExitProj.kvop");
    fRecent.emplace("recent list", Settings() / "Kalvo_MRUProj.arc");
    fExitState.emplace("exit state", Settings() / "Kalvo_ExitStates.arc");
    fPrefs.emplace("preferences", Settings() / "Kalvo_Prefs.arc");
    fAccFormat.emplace("shared AccKeyFormat", shared / "AccKeyFormat.arc");
    fFiles = {&*fSongs[0], &*fSongs[1], &*fExitProject, &*fRecent,
              &*fExitState, &*fPrefs,   &*fAccFormat};
    fSongs[0]->Plant(project_version({1, "Song A"}));
    fSongs[1]->Plant(project_version({2, "Song B"}));
  }

  std::map<std::string, std::string> Report() const { return probe_report(fProbe / "window.txt"); }
  static BRect FrameIn(std::map<std::string, std::string> report) {
    BRect f;
    if (sscanf(report["frame"].c_str(), "%f %f %f %f", &f.left, &f.top, &f.right, &f.bottom) != 4)
      return BRect();
    return f;
  }
  static std::vector<std::string> RecentIn(std::map<std::string, std::string> report) {
    std::vector<std::string> paths;
    for (int i = 0; report.count("recent" + std::to_string(i)) > 0; i++)
      paths.push_back(report["recent" + std::to_string(i)]);
    return paths;
  }
  // What a program just started has read: every file as it is on disk. `song`: the project
  // named at start, or -1; `reset`: started with the reset chord.
  Project ExpectRead(int song, bool reset) {
    auto report = Report();
    const Project project = song >= 0             ? fSongs[song]->Current()->project
                            : fExitProject->Current() ? fExitProject->Current()->project
                                                  : NEW_PROJECT;
    EXPECT_EQ(report["proj_title"], project.title);
    std::string recent = fRecent->Current() ? fRecent->Current()->shown : "";
    if (song >= 0) {
      // The project opened at start moves to the front.
      const std::string path = fSongs[song]->Path().string() + "\n";
      if (size_t at = recent.find(path); at != std::string::npos) recent.erase(at, path.size());
      recent = path + recent;
    }
    EXPECT_EQ(joined(RecentIn(report)), recent);
    // A reset start reads neither the exit state nor the preferences.
    EXPECT_EQ(place_of(FrameIn(report)),
              fExitState->Current() && !reset ? fExitState->Current()->shown : "5,24");
    EXPECT_EQ(report["no_confirm"], fPrefs->Current() && !reset ? fPrefs->Current()->shown : "0");
    EXPECT_EQ(report["acc_format"], fAccFormat->Current() ? fAccFormat->Current()->shown : "a) ");
    return project;
  }

  // The versions the quit about to come writes.
  void QuitWrites(const Project& project) {
    auto report = Report();
    fExitProject->Writing(project_version(project));
    fRecent->Writing(recent_version(RecentIn(report)));
    fExitState->Writing(exit_state_version(FrameIn(report)));
  }

  std::optional<TrackedFile> fSongs[2], fExitProject, fRecent, fExitState, fPrefs, fAccFormat;
  std::vector<TrackedFile*> fFiles;
};

TEST_F(CrashSafety, EveryFileIsTheOldOrTheNewVersionAfterAKillDuringAnyOf200Saves) {
  unsigned seed = 16;
  if (const char* text = getenv("KALVO_CRASH_SEED"))
    seed = unsigned(std::strtoul(text, nullptr, 10));
  RecordProperty("seed", int(seed));
  std::mt19937 random(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::vector<std::string> formats = {"a - ", "a・", "", "a) "};

  int saves = 0, rounds = 0, titles = 0, formatIndex = 0, kills = 0, killsInsideWrites = 0;
  std::map<std::string, int> insideByFile;
  while (saves < SAVES && !HasFailure()) {
    SCOPED_TRACE("round " + std::to_string(rounds++) + " (seed " + std::to_string(seed) + ")");
    const bool reset = chance(0.12);
    // -1: no project named, so the exit project is read. (Control held at start would ask to
    // take a project named then off the recent list instead of opening it.)
    const int song = reset ? -1 : pick(-1, 1);
    enum Step { RESET, TITLE, FORMAT, QUIT };
    std::vector<Step> steps;  // the saves of this round; the last is killed
    if (reset) steps.push_back(RESET);
    for (int n = pick(reset ? 0 : 1, 4); n > 0; n--)
      steps.push_back(song >= 0 && chance(0.6) ? TITLE : FORMAT);
    if (steps.empty() || chance(0.35)) steps.push_back(QUIT);
    const bool insideWrite = chance(0.75);
    std::string plan = song >= 0 ? "a start with song " + std::to_string(song) : "a start";
    static const char* const stepNames[] = {"reset", "title", "format", "quit"};
    for (Step step : steps) plan += std::string(", ") + stepNames[step];
    plan += insideWrite ? ", killed inside a write" : ", killed at a moment";
    SCOPED_TRACE(plan);

    ChildProcess program;
    std::vector<std::string> files;
    if (song >= 0) files.push_back(fSongs[song]->Path().string());
    std::vector<std::set<std::string>> leftoversBefore;
    for (TrackedFile* file : fFiles) leftoversBefore.push_back(file->Leftovers());

    // Kills the program during `trigger`'s save of one of `writing`, or at a moment within
    // `within` of it, and waits for the end.
    auto killDuring = [&](const std::vector<TrackedFile*>& writing,
                          std::chrono::milliseconds within, const std::function<void()>& trigger) {
      Killer killer;
      const pid_t pid = program.Pid();
      if (insideWrite)
        killer.ArmOnWrite(pid, writing[size_t(pick(0, int(writing.size()) - 1))]->Path(),
                          std::chrono::microseconds(pick(0, 1000)));
      else
        killer.ArmAfter(pid, std::chrono::microseconds(pick(0, int(within.count()) * 1000)));
      trigger();
      // The kill lands, or the program ends first (a quit may finish). It stays unreaped until
      // the killer is done, so its process id cannot pass to another process meanwhile.
      const bool ended = wait_for(
          [&] {
            siginfo_t info{};
            return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
          },
          20000ms);
      const bool fired = killer.Join();
      if (!ended) {
        ADD_FAILURE() << "the program hung" << (fired ? " after SIGKILL" : "");
        ::kill(pid, SIGKILL);  // nothing may be written after the check
      }
      program.Wait(10000ms);
      kills++;
    };

    // The reset chord, held by an xdotool that stays: keys pressed while no window has the
    // focus are let go when their client leaves.
    ChildProcess chord;
    if (reset) {
      fPrefs->Plant(prefs_version(chance(0.5)));  // as a preferences window would leave them
      fPrefs->Writing(prefs_version(false));
      saves++;
      ASSERT_TRUE(chord.Start({"xdotool", "keydown", "shift+ctrl+alt", "sleep", "60"}));
      std::this_thread::sleep_for(300ms);
    }
    auto release = [&] {
      if (!reset) return;
      tool_lines({"xdotool", "keyup", "shift+ctrl+alt"});
      chord.Terminate();
    };

    if (steps.size() == 1 && reset) {
      // Armed once the process exists: the preferences are written well after it starts.
      fs::remove(fProbe / "window.txt");
      ASSERT_TRUE(program.Start({KALVO_PROGRAM}));
      killDuring({&*fPrefs}, 1500ms, [] {});
      release();
    } else {
      ASSERT_TRUE(Start(&program, files)) << "no window";
      release();
      if (reset) {
        ASSERT_TRUE(fPrefs->Settle(true));
      }
      Project project = ExpectRead(song, reset);
      const std::string window = WindowOf(program);
      ASSERT_FALSE(window.empty());

      for (size_t i = reset ? 1 : 0; i < steps.size(); i++) {
        const bool last = i + 1 == steps.size();
        if (steps[i] == TITLE) {
          // A new title typed into the title field, then Ctrl+S.
          project.title = "Take " + std::to_string(++titles);
          tool_lines({"xdotool", "mousemove", "--window", window, "60", "14", "click", "1"});
          PressKey(window, "ctrl+a");
          tool_lines({"xdotool", "type", "--delay", "5", project.title});
          ASSERT_TRUE(Reports("proj_title", project.title)) << Report()["proj_title"];
          TrackedFile& file = *fSongs[song];
          file.Writing(project_version(project));
          saves++;
          auto save = [&] { PressKey(window, "ctrl+s"); };
          if (last) {
            killDuring({&file}, 150ms, save);
          } else {
            save();
            ASSERT_TRUE(wait_for([&] { return file.HoldsPending(); }, 10000ms)) << "not saved";
            ASSERT_TRUE(file.Settle(true));
          }
        } else if (steps[i] == FORMAT) {
          // What the shared-preferences window of a sibling application broadcasts.
          formatIndex = (formatIndex + 1) % int(formats.size());
          const std::string format = formats[size_t(formatIndex)];
          BMessage change('_ipc');
          change.AddString("IAP:SrcApp", SIGNATURE);
          change.AddString("IAP:SrcIAPItem", "AccKeyFormat");
          change.AddString("AccKeyFormat", format);
          fAccFormat->Writing(acc_format_version(format));
          saves++;
          auto broadcast = [&] { EXPECT_EQ(BRoster().Broadcast(&change), B_OK); };
          if (last) {
            killDuring({&*fAccFormat}, 150ms, broadcast);
          } else {
            broadcast();
            ASSERT_TRUE(wait_for([&] { return fAccFormat->HoldsPending(); }, 10000ms))
                << "not saved";
            ASSERT_TRUE(fAccFormat->Settle(true));
            ASSERT_TRUE(Reports("acc_format", format));
          }
        } else if (steps[i] == QUIT) {
          // Somewhere else on the screen, then Ctrl+Q.
          const std::string x = std::to_string(pick(0, 400)), y = std::to_string(pick(0, 300));
          const std::string place = x + "," + y;
          tool_lines({"xdotool", "windowmove", "--sync", window, x, y});
          ASSERT_TRUE(wait_for([&] { return place_of(FrameIn(Report())) == place; }, 10000ms));
          QuitWrites(project);
          saves += 3;
          killDuring({&*fExitProject, &*fRecent, &*fExitState}, 1500ms,
                     [&] { PressKey(window, "ctrl+q"); });
        }
      }
    }

    // Every file is one of its versions; a temporary copy left behind shows a kill inside a write.
    for (size_t i = 0; i < fFiles.size(); i++) {
      EXPECT_TRUE(fFiles[i]->Settle(false));
      for (const std::string& name : fFiles[i]->Leftovers()) {
        if (leftoversBefore[i].count(name) > 0) continue;
        killsInsideWrites++;
        insideByFile[fFiles[i]->Name()]++;
      }
    }
  }
  ASSERT_FALSE(HasFailure());

  // A last start reads everything as it was left, and a quit that is not killed writes it.
  ChildProcess last;
  ASSERT_TRUE(Start(&last)) << "no window";
  const Project project = ExpectRead(-1, false);
  const std::string window = WindowOf(last);
  ASSERT_FALSE(window.empty());
  QuitWrites(project);
  PressKey(window, "ctrl+q");
  ASSERT_NE(last.Wait(20000ms), -1) << "Ctrl+Q did not end the program";
  for (TrackedFile* file : {&*fExitProject, &*fRecent, &*fExitState})
    EXPECT_TRUE(file->Settle(true));

  std::ostringstream summary;
  summary << rounds << " rounds, " << saves << " saves, " << kills << " kills, "
          << killsInsideWrites << " inside a write (";
  for (const auto& [name, count] : insideByFile) summary << name << " " << count << ", ";
  summary << "); new versions:";
  for (TrackedFile* file : fFiles) summary << " " << file->Name() << " " << file->NewVersions();
  std::printf("%s\n", summary.str().c_str());
  RecordProperty("summary", summary.str());
  // Kills that never land inside a write would show nothing about them.
  EXPECT_GT(killsInsideWrites, kills / 10) << summary.str();
}

}  // namespace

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
#include <xcb/xcb.h>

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

// Whether the display holds Shift, Control and Alt now, as the program asks it at start.
bool chord_held(const std::string& display) {
  constexpr uint16_t chord = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool held = false;
  if (xcb_connection_has_error(c) == 0) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    held = reply != nullptr && (reply->mask & chord) == chord;
    free(reply);
  }
  xcb_disconnect(c);
  return held;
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
  Project project;       // of a project file
  std::string language;  // the language file that preferences name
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
  return {project_text(project), project.title, project, {}};
}

Version prefs_version(bool noConfirm, const std::string& language = "English.llt") {
  BMessage archive;
  archive.AddBool("NCfm", noConfirm);
  archive.AddBool("NOFl", true);
  archive.AddString("LLTF", language);
  return {flattened(archive), noConfirm ? "1" : "0", {}, language};
}

// The shipped English under another language name: the texts, and so the project files'
// comment lines, stay the same.
std::string language_text(const std::string& name) {
  std::string text = read_file(fs::path(getenv("KALVO_SOURCE_DIR")) / "Language" / "English.llt");
  const size_t at = text.find("\nLanguage = ");
  if (at != std::string::npos)
    text.replace(at + 1, text.find('\n', at + 1) - at - 1, "Language = " + name);
  return text;
}

Version acc_format_version(const std::string& format) {
  BMessage archive;
  archive.AddString("AccKeyFormat", format);
  archive.AddString("IAP:SrcApp", SIGNATURE);
  return {flattened(archive), format, {}, {}};
}

Version recent_version(const std::vector<std::string>& newestFirst) {
  BMessage archive;
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
    archive.AddString("MRUF", *it);
  return {flattened(archive), joined(newestFirst), {}, {}};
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
  return {flattened(archive), place_of(frame), {}, {}};
}

const Project NEW_PROJECT{0, "(New Project)"};

class CrashSafety : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path shared = fHome / ".config" / "KORVAL" / "Shared";
    // The folders exist from the start, so that the first writes can be watched.
    for (const fs::path& folder :
         {fHome / "songs", fHome / "downloads", Settings(), shared, Folder()})
      fs::create_directories(folder);
    // A copy of the program in a folder of the test's own, so that dropped language files
    // are copied there and not into the build tree.
    fs::copy_file(KALVO_PROGRAM, ProgramCopy());
    std::ofstream(Folder() / "English.llt", std::ios::binary) << language_text("English");
    fSongs[0].emplace("song a", fHome / "songs" / "a.kvop");
    fSongs[1].emplace("song b", fHome / "songs" / "b.kvop");
    fExitProject.emplace("exit project", Settings() / "Kalvo_ExitProj.kvop");
    fRecent.emplace("recent list", Settings() / "Kalvo_MRUProj.arc");
    fExitState.emplace("exit state", Settings() / "Kalvo_ExitStates.arc");
    fPrefs.emplace("preferences", Settings() / "Kalvo_Prefs.arc");
    fAccFormat.emplace("shared AccKeyFormat", shared / "AccKeyFormat.arc");
    fLanguage.emplace("copied language file", Folder() / "Extra.llt");
    fFiles = {&*fSongs[0], &*fSongs[1], &*fExitProject, &*fRecent,
              &*fExitState, &*fPrefs,   &*fAccFormat,  &*fLanguage};
    fSongs[0]->Plant(project_version({1, "Song A"}));
    fSongs[1]->Plant(project_version({2, "Song B"}));
  }

  fs::path ProgramCopy() const { return fHome / "prog" / "kalvo"; }
  // What a start that showed no window left to go on: whether it still runs, and its boxes.
  std::string NoWindow(const ChildProcess& program) const {
    // A process that has ended but is not reaped yet is a zombie ("Z") in its stat line.
    const std::string stat =
        program.Pid() > 0 ? read_file("/proc/" + std::to_string(program.Pid()) + "/stat") : "";
    const size_t state = stat.rfind(')');
    const bool running =
        state != std::string::npos && stat.size() > state + 2 && stat[state + 2] != 'Z';
    return std::string("no window; the program ") + (running ? "runs" : "has ended") +
           "; its boxes: \"" + read_file(fProbe / "alerts.txt") + "\"";
  }
  fs::path Folder() const { return fHome / "prog" / "Language"; }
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
    const bool prefs = fPrefs->Current() && !reset;
    EXPECT_EQ(report["no_confirm"], prefs ? fPrefs->Current()->shown : "0");
    // The language the preferences name, which the program holds as a full path from here on.
    fLanguageFile = prefs ? fPrefs->Current()->language : "English.llt";
    if (fLanguageFile.find('/') == std::string::npos)
      fLanguageFile = (Folder() / fLanguageFile).string();
    const bool extra = fLanguageFile == fLanguage->Path().string();
    EXPECT_EQ(report["language"], extra ? fLanguage->Current()->shown : "English");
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
  std::optional<TrackedFile> fLanguage;
  std::vector<TrackedFile*> fFiles;
  std::string fLanguageFile;  // what the running program's preferences name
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

  int saves = 0, rounds = 0, titles = 0, languages = 0, formatIndex = 0, kills = 0;
  int killsInsideWrites = 0;
  std::map<std::string, int> insideByFile;
  while (saves < SAVES && !HasFailure()) {
    SCOPED_TRACE("round " + std::to_string(rounds++) + " (seed " + std::to_string(seed) + ")");
    const bool reset = chance(0.12);
    // -1: no project named, so the exit project is read. (Control held at start would ask to
    // take a project named then off the recent list instead of opening it.)
    const int song = reset ? -1 : pick(-1, 1);
    enum Step { RESET, TITLE, FORMAT, LANGUAGE, PREFS, QUIT };
    std::vector<Step> steps;  // the saves of this round; the last is killed
    if (reset) steps.push_back(RESET);
    for (int n = pick(reset ? 0 : 1, 4); n > 0; n--) {
      const int kind = pick(song >= 0 ? 0 : 3, 9);  // a title needs a project file
      steps.push_back(kind < 3 ? TITLE : kind < 6 ? FORMAT : kind < 8 ? LANGUAGE : PREFS);
    }
    if (steps.empty() || chance(0.35)) steps.push_back(QUIT);
    const bool insideWrite = chance(0.75);
    std::string plan = song >= 0 ? "a start with song " + std::to_string(song) : "a start";
    static const char* const stepNames[] = {"reset",    "title", "format",
                                            "language", "prefs", "quit"};
    for (Step step : steps) plan += std::string(", ") + stepNames[step];
    plan += insideWrite ? ", killed inside a write" : ", killed at a moment";
    SCOPED_TRACE(plan);

    ChildProcess program;
    std::vector<std::string> files;
    if (song >= 0) files.push_back(fSongs[song]->Path().string());
    std::vector<std::set<std::string>> leftoversBefore;
    for (TrackedFile* file : fFiles) leftoversBefore.push_back(file->Leftovers());

    // Kills the program during `trigger`'s save of one of `writing`, or at a moment within
    // `within` of it (`armAfter`: of the trigger's end), and waits for the end.
    auto killDuring = [&](const std::vector<TrackedFile*>& writing,
                          std::chrono::milliseconds within, const std::function<void()>& trigger,
                          bool armAfter = false) {
      Killer killer;
      const pid_t pid = program.Pid();
      if (insideWrite) {
        killer.ArmOnWrite(pid, writing[size_t(pick(0, int(writing.size()) - 1))]->Path(),
                          std::chrono::microseconds(pick(0, 1000)));
        trigger();
      } else {
        const std::chrono::microseconds delay(pick(0, int(within.count()) * 1000));
        if (armAfter) trigger();
        killer.ArmAfter(pid, delay);
        if (!armAfter) trigger();
      }
      // The kill lands, or the program ends first (a quit may finish). It stays unreaped until
      // the killer is done, so its process id cannot pass to another process meanwhile.
      const bool ended = wait_for(
          [&] {
            siginfo_t info{};
            return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
          },
          20000ms, 10ms);
      const bool fired = killer.Join();
      if (!ended) {
        ADD_FAILURE() << "the program hung" << (fired ? " after SIGKILL" : "");
        ::kill(pid, SIGKILL);  // nothing may be written after the check
      }
      program.Wait(10000ms);
      kills++;
    };
    // One save that `trigger` starts and that writes `writing` (their new versions are set);
    // the last of the round is killed.
    auto save = [&](bool last, const std::vector<TrackedFile*>& writing,
                    std::chrono::milliseconds within, const std::function<void()>& trigger,
                    bool armAfter = false) {
      saves += int(writing.size());
      if (last) return killDuring(writing, within, trigger, armAfter);
      trigger();
      for (TrackedFile* file : writing) {
        ASSERT_TRUE(wait_for([&] { return file->HoldsPending(); }, 10000ms, 10ms))
            << file->Name() << " not saved";
        ASSERT_TRUE(file->Settle(true));
      }
    };

    // The reset chord, held by an xdotool that stays: keys pressed while no window has the
    // focus are let go when their client leaves.
    std::optional<ChildProcess> chord;
    if (reset) {
      fPrefs->Plant(prefs_version(chance(0.5)));  // as a preferences window would leave them
      fPrefs->Writing(prefs_version(false));
      // Waited for, since a busy machine can take longer than any fixed pause to start
      // xdotool; and started again when it ends, since now and then, on two busy cores, it
      // could not open the display.
      bool held = false;
      for (int attempt = 0; attempt < 3 && !held; attempt++) {
        chord.emplace();
        ASSERT_TRUE(chord->Start({"xdotool", "keydown", "shift+ctrl+alt", "sleep", "60"}));
        held = wait_for([&] { return chord_held(sXvfb->Display()) || chord->Wait(0ms) != -1; },
                        10000ms, 20ms) &&
               chord_held(sXvfb->Display());
      }
      ASSERT_TRUE(held) << "the reset chord is not held";
    }
    auto release = [&] {
      if (!reset) return;
      tool_lines({"xdotool", "keyup", "shift+ctrl+alt"});
      chord->Terminate();
    };

    if (steps.size() == 1 && reset) {
      // Armed once the process exists: the preferences are written well after it starts.
      fs::remove(fProbe / "window.txt");
      ASSERT_TRUE(program.Start({ProgramCopy().string()}));
      save(true, {&*fPrefs}, 1500ms, [] {});
      release();
    } else {
      ASSERT_TRUE(Start(&program, files, ProgramCopy().string())) << NoWindow(program);
      release();
      if (reset) {
        saves++;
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
          fSongs[song]->Writing(project_version(project));
          save(last, {&*fSongs[song]}, 150ms, [&] { PressKey(window, "ctrl+s"); });
        } else if (steps[i] == FORMAT) {
          // What the shared-preferences window of a sibling application broadcasts.
          formatIndex = (formatIndex + 1) % int(formats.size());
          const std::string format = formats[size_t(formatIndex)];
          BMessage change('_ipc');
          change.AddString("IAP:SrcApp", SIGNATURE);
          change.AddString("IAP:SrcIAPItem", "AccKeyFormat");
          change.AddString("AccKeyFormat", format);
          fAccFormat->Writing(acc_format_version(format));
          save(last, {&*fAccFormat}, 150ms, [&] { EXPECT_EQ(BRoster().Broadcast(&change), B_OK); });
          if (!last) {
            ASSERT_TRUE(Reports("acc_format", format));
          }
        } else if (steps[i] == LANGUAGE) {
          // A language file given to a second start, which hands it to the running program:
          // copied into the language folder (over the one of the same name), chosen, saved.
          const std::string name = "Extra " + std::to_string(++languages);
          const fs::path given = fHome / "downloads" / "Extra.llt";
          std::ofstream(given, std::ios::binary) << language_text(name);
          fLanguage->Writing({language_text(name), name, {}, {}});
          fPrefs->Writing(prefs_version(Report()["no_confirm"] == "1", fLanguage->Path().string()));
          ChildProcess second;
          auto handOver = [&] {
            ASSERT_TRUE(second.Start({ProgramCopy().string(), given.string()}));
            // Killed inside the copy, the program has the file already: the second start has
            // ended or is about to.
            if (!(last && insideWrite)) {
              EXPECT_EQ(second.Wait(15000ms), 0) << "not handed over";
            }
          };
          // A kill at a moment comes after the hand-over: before it, the second start would
          // find no program to hand the file to and run as the program itself.
          save(last, {&*fLanguage, &*fPrefs}, 1000ms, handOver, true);
          if (second.Pid() > 0) {
            ::kill(second.Pid(), SIGKILL);  // before it could write anything of its own
            second.Wait(5000ms);
          }
          fLanguageFile = fLanguage->Path().string();
          if (!last) {
            ASSERT_TRUE(Reports("language", name)) << Report()["language"];
          }
        } else if (steps[i] == PREFS) {
          // The preferences window: Tool menu, Preferences, the box "Don't ask for
          // confirmation" by its letter (C, or without accelerator letters the label's first
          // letter, D), then OK.
          const std::string letter = Report()["acc_format"].empty() ? "d" : "c";
          ASSERT_NO_FATAL_FAILURE(ThroughMainMenu(program, window, {"t", "p"}));
          const std::string prefsWindow = ShownWindow(program, "Preferences");
          ASSERT_FALSE(prefsWindow.empty()) << "no preferences window";
          const bool noConfirm = Report()["no_confirm"] != "1";
          tool_lines({"xdotool", "windowfocus", "--sync", prefsWindow});
          Keys(letter);
          ASSERT_TRUE(Reports("no_confirm", noConfirm ? "1" : "0")) << "C did not change the box";
          fPrefs->Writing(prefs_version(noConfirm, fLanguageFile));
          save(last, {&*fPrefs}, 150ms, [&] {
            tool_lines({"xdotool", "windowfocus", "--sync", prefsWindow});
            Keys("Return");
          });
        } else if (steps[i] == QUIT) {
          // Somewhere else on the screen, then Ctrl+Q.
          const std::string x = std::to_string(pick(0, 400)), y = std::to_string(pick(0, 300));
          const std::string place = x + "," + y;
          ClickInto(window);
          tool_lines({"xdotool", "windowmove", "--sync", window, x, y});
          ASSERT_TRUE(wait_for([&] { return place_of(FrameIn(Report())) == place; }, 10000ms));
          QuitWrites(project);
          save(true, {&*fExitProject, &*fRecent, &*fExitState}, 1500ms,
               [&] { PressKey(window, "ctrl+q"); });
        }
        if (HasFatalFailure()) break;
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
  ASSERT_TRUE(Start(&last, {}, ProgramCopy().string())) << NoWindow(last);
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

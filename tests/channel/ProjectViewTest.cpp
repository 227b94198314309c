// The main view's project operations on a private JACK server: what a loaded file sends and
// shows, the alerts of files that cannot be read or written, the name a save gets, New and the
// exit project.
#include "ChannelTestSupport.h"

#include <CheckBox.h>
#include <InterfaceTesting.h>
#include <TempFolder.h>
#include <TextControl.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/xattr.h>

namespace {

using namespace channel_test;
namespace fs = std::filesystem;

// Registered while globals are initialised, thus before the tests run. GoogleTest owns the object
// and deletes it.
testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment);

const char* const kAppName = "Vintaro Kalivox";

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The temporary stream is closed at the end of the statement, so the file is complete before the
// view is asked to open it.
void write_file(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Headings and blank lines are left out, as the reader does not need them. `codes` brings its own
// line ends.
std::string project(const std::string& title, const std::string& codes) {
  return "KalvoProj$1\n" + title + "\nStatic\n1111111111111111\n1111111111111111\n" + codes;
}

// Gives each test its own folder, a fresh view and a record of alert texts. Tests drive the view
// by messages or direct calls, then check the view, the files under fDir and fAlerts.
class ProjectView : public ::testing::Test {
 protected:
  void SetUp() override {
    fFolder = std::make_unique<kalvo_test::TempFolder>("kalvo-proj");
    fDir = fFolder->Path();
    ASSERT_FALSE(fDir.empty());
    // Set before the view is made, so the exit project lands in the test's folder and not in the
    // user's own configuration.
    setenv("XDG_CONFIG_HOME", (fDir / "config").c_str(), 1);
    // Every box is answered at once; its text is kept.
    kalvo_testing::set_modal_hook([this](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      ASSERT_NE(box, nullptr);
      fAlerts.push_back(box->text().toStdString());
      // Return presses the box's default button. The timer is a fallback: tied to the box, it
      // lapses if the box is gone and otherwise closes it after two seconds, so an alert that
      // ignores the key does not hang the run.
      QTest::keyClick(box, Qt::Key_Return);
      QTimer::singleShot(2000, box, [box] { box->close(); });
    });
    rig = std::make_unique<ViewRig>();
    ASSERT_TRUE(rig->probeOk);
  }
  void TearDown() override {
    // The rig goes first, while the hook can still answer a box and the folder still exists. The
    // hook has to be cleared before the fixture dies because it captures `this`.
    rig.reset();
    kalvo_testing::set_modal_hook(nullptr);
    kalvo_view_env().confirm = nullptr;
    fFolder.reset();
  }

  // As the window forwards a chosen or dropped file.
  void Open(const fs::path& path) {
    BMessage refs(B_REFS_RECEIVED);
    entry_ref ref(path.parent_path().string(), path.filename().string());
    refs.AddRef("refs", &ref);
    rig->window->PostMessage(&refs, rig->view);
    rig->Flush();
  }
  // As the save panel answers.
  void SaveAs(const std::string& name) {
    BMessage save(B_SAVE_REQUESTED);
    // The folder itself is named by a ref, so fDir is split into its parent and its last part. The
    // file name travels as text, since the file need not exist yet.
    entry_ref folder(fDir.parent_path().string(), fDir.filename().string());
    save.AddRef("directory", &folder);
    save.AddString("name", name.c_str());
    rig->window->PostMessage(&save, rig->view);
    rig->Flush();
  }
  std::string Title() const { return rig->view->TitleControl()->Text(); }

  std::unique_ptr<kalvo_test::TempFolder> fFolder;
  fs::path fDir;
  std::vector<std::string> fAlerts;
  std::unique_ptr<ViewRig> rig;
};

TEST_F(ProjectView, AStaticFileSetsTheSpecialCodesAndSendsSixteenProgramChanges) {
  const fs::path file = fDir / "p.kvop";
  write_file(file, project("Song", "-9\n-8\n-7\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"));
  const int updates = rig->window->Count(MSG_UPDATE_MENU_VIEW_RQTD);
  Open(file);
  // Waits until sixteen have arrived; the size check after it catches a surplus.
  ASSERT_TRUE(rig->WaitPrograms(16));
  EXPECT_EQ(rig->Programs().size(), 16u);
  // The file's first three codes, -9, -8 and -7, in that order. The dynamic random one also needs
  // its timer running, which is checked below.
  EXPECT_EQ(rig->view->TrackInst(0), INST_ORG);
  EXPECT_EQ(rig->view->TrackInst(1), INST_RAND_STATIC);
  EXPECT_EQ(rig->view->TrackInst(2), INST_RAND_DYNAMIC);
  EXPECT_EQ(rig->view->TrackInst(15), 12);
  EXPECT_TRUE(rig->view->IsRandTimerEnabled(2));
  EXPECT_EQ(Title(), "Song");
  EXPECT_FALSE(rig->view->IsUntitled());
  EXPECT_EQ(std::string(rig->window->Title()), std::string("p.kvop - ") + kAppName);
  EXPECT_GT(rig->window->Count(MSG_UPDATE_MENU_VIEW_RQTD), updates);
  EXPECT_TRUE(fAlerts.empty());
}

TEST_F(ProjectView, ADynamicFileKeepsTheInstrumentsAndReplacesTheRecordedChanges) {
  rig->view->SetInst(4, 33, 0, false);
  const fs::path file = fDir / "d.kvop";
  std::string body;
  // Sixteen blocks, of which only channel 4's holds a change: code 7 at time 100. A dynamic file
  // carries no instruments, so the 33 set above has to survive the load.
  for (int i = 0; i < 16; i++) body += (i == 4 ? "100,7\n" : "") + std::string("@EOC\n");
  write_file(file, "KalvoProj$1\nD\ndynamic\n0000000000000000\n1111111111111110\n" + body);
  Open(file);
  EXPECT_EQ(rig->view->CBoxD4()->Value(), B_CONTROL_ON);
  EXPECT_EQ(rig->view->TrackInst(4), 33);
  EXPECT_EQ(rig->view->RecordedChanges(4), (TKalvoView::TRecordedChanges{{100, 7}}));
  EXPECT_FALSE(rig->view->TrackView(0)->IsSlave());
  EXPECT_TRUE(rig->view->IsTrackViewHidden(15));
  EXPECT_FALSE(rig->view->IsD4TimerEnabled(4));  // setting the box armed nothing
}

TEST_F(ProjectView, FilesThatCannotBeReadAlertWithTheirNameAndChangeNothing) {
  write_file(fDir / "v2.kvop", project("Other", "1\n"));
  std::string v2 = read_file(fDir / "v2.kvop");
  // "KalvoProj$1" is 11 characters long, so only the version differs and the rest stays well
  // formed. The refusal can then come only from the header.
  write_file(fDir / "v2.kvop", "KalvoProj$2" + v2.substr(11));
  write_file(fDir / "empty.kvop", "");
  struct Case {
    const char* name;
    std::string alert;
  };
  // The last file is not created: an absent file has its own alert text, apart from that of an
  // unsupported one.
  for (const Case& c : {Case{"v2.kvop", "Unsupported file format: v2.kvop"},
                        Case{"empty.kvop", "Unsupported file format: empty.kvop"},
                        Case{"missing.kvop", "Cannot find the project: missing.kvop"}}) {
    fAlerts.clear();
    Open(fDir / c.name);
    ASSERT_EQ(fAlerts.size(), 1u) << c.name;
    EXPECT_NE(fAlerts[0].find(c.alert), std::string::npos) << fAlerts[0];
    EXPECT_EQ(Title(), "(New Project)");
    EXPECT_TRUE(rig->view->IsUntitled());
    EXPECT_EQ(std::string(rig->window->Title()), kAppName);
  }
}

TEST_F(ProjectView, SaveAsGivesANameWithoutExtensionKvopAndWritesTheFormat) {
  // The slashes would turn the title line into a comment, so the file has plain "Song". Channel
  // index 3 is the fourth slave flag, hence 1110 at the start of that line.
  rig->view->TitleControl()->SetText("//Song");
  rig->view->TrackView(3)->SetSlave(false);
  rig->view->SetInst(0, 24, 0, false);
  SaveAs("song");
  const fs::path file = fDir / "song.kvop";
  std::string codes = "24\n";
  // Channels whose instrument was not set are saved as -9, the code of INST_ORG.
  for (int i = 1; i < 16; i++) codes += "-9\n";
  EXPECT_EQ(read_file(file),
            "KalvoProj$1\n\n// Project title\nSong\nStatic\n\n// Slave channels\n"
            "1110111111111111\n\n// Shown channels\n1111111111111111\n\n// Channel data\n" +
                codes);
  char type[128] = {};
  const ssize_t n = getxattr(file.c_str(), "user.mime_type", type, sizeof type - 1);
  // getxattr adds no terminating zero and returns -1 on failure, so the string is built from the
  // returned length, or left empty to make the comparison fail.
  EXPECT_EQ(std::string(type, n > 0 ? size_t(n) : 0), "text/x-vnd.KORVAL-VintaroKalivox-Project");
  EXPECT_EQ(std::string(rig->window->Title()), std::string("song.kvop - ") + kAppName);

  // An extension that is already there stays, even if it is not kvop.
  SaveAs("song.mid");
  EXPECT_TRUE(fs::exists(fDir / "song.mid"));
  EXPECT_FALSE(fs::exists(fDir / "song.mid.kvop"));
  EXPECT_TRUE(fAlerts.empty());
}

// A disk that fills up mid-write (the file-size limit stands in for it; it holds for root too).
TEST_F(ProjectView, AFailedWriteKeepsTheOldFileAlertsAndIsNoSuccess) {
  const fs::path file = fDir / "old.kvop";
  write_file(file, "OLD CONTENT");
  Open(fDir / "none.kvop");  // the view stays untitled
  fAlerts.clear();
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // The section headings alone are longer than 40 bytes, so the project cannot fit. Only the soft
  // limit is lowered; with the hard one untouched, it can be raised again without privileges.
  small.rlim_cur = 40;
  // By default SIGXFSZ ends the process. Ignored, it leaves the write to fail with an error the
  // view can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  SaveAs("old.kvop");
  // Undone before the checks, since the limit holds for the whole process and would also cut off a
  // log file that receives the test's output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(read_file(file), "OLD CONTENT");
  ASSERT_EQ(fAlerts.size(), 1u);
  EXPECT_NE(fAlerts[0].find("Cannot save the project: old.kvop"), std::string::npos) << fAlerts[0];
  EXPECT_TRUE(rig->view->IsUntitled());
  EXPECT_EQ(std::string(rig->window->Title()), kAppName);
  size_t leftovers = 0;
  // Adds 1 for each regular file other than old.kvop, so a temporary file left by the failed save
  // would be counted; folders are not.
  for (const auto& e : fs::directory_iterator(fDir)) leftovers += e.path() != file && e.is_regular_file();
  EXPECT_EQ(leftovers, 0u);

  // A folder that is not there at all.
  fAlerts.clear();
  EXPECT_FALSE(rig->view->OverwriteProj(entry_ref((fDir / "gone").string(), "x.kvop")));
  EXPECT_EQ(fAlerts.size(), 1u);
}

TEST_F(ProjectView, AFileSystemWithoutAttributesStillGetsTheProject) {
  const fs::path folder = fDir / "stick";
  fs::create_directory(folder);
  if (mount("ramfs", folder.c_str(), "ramfs", 0, nullptr) != 0)
    GTEST_SKIP() << "cannot mount a ramfs here (needs root)";
  rig->view->TitleControl()->SetText("Stick");
  const bool saved = rig->view->OverwriteProj(entry_ref(folder.string(), "song.kvop"));
  const std::string written = read_file(folder / "song.kvop");
  // The file is read before this because a ramfs loses its contents when unmounted. The checks
  // come afterwards, so a failing one cannot leave the mount behind, and MNT_DETACH works even
  // while it is busy.
  umount2(folder.c_str(), MNT_DETACH);
  EXPECT_TRUE(saved);
  EXPECT_NE(written.find("\nStick\n"), std::string::npos) << written;
  EXPECT_TRUE(fAlerts.empty());
}

TEST_F(ProjectView, NewAsksUnlessToldNotToAndClearsTheProject) {
  // Static, so the lambda below can use them without a capture.
  static std::string asked, yes;
  static int32 answer;
  kalvo_view_env().confirm = [](const char* message, const char*, const char* button1, const char*) {
    asked = message;
    yes = button1;
    return answer;
  };
  const fs::path file = fDir / "n.kvop";
  // With these flags the load hides the sixteen rows and makes none a slave, so the checks at the
  // end can see New set both back.
  write_file(file, "KalvoProj$1\nKept\nDynamic\n0000000000000000\n0000000000000000\n");
  Open(file);
  // Answer 0 keeps the project and 1 clears it. The same number is added to `updates` below: no
  // menu request after 0, exactly one after 1.
  for (int32 a : {0, 1}) {
    answer = a;
    const int updates = rig->window->Count(MSG_UPDATE_MENU_VIEW_RQTD);
    rig->window->PostMessage('new', rig->view);
    rig->Flush();
    EXPECT_NE(asked.find("All unsaved data will be lost."), std::string::npos);
    EXPECT_EQ(yes, "Y) Yes");
    EXPECT_EQ(Title(), a == 0 ? "Kept" : "(New Project)");
    // Every row is shown again: the View menu must say so.
    EXPECT_EQ(rig->window->Count(MSG_UPDATE_MENU_VIEW_RQTD), updates + a);
  }
  EXPECT_EQ(rig->view->CBoxD4()->Value(), B_CONTROL_ON);  // the record box keeps its state
  for (int16 i = 0; i < 16; i++) {
    EXPECT_TRUE(rig->view->TrackView(i)->IsSlave());
    EXPECT_FALSE(rig->view->IsTrackViewHidden(i));
  }
  EXPECT_TRUE(rig->view->IsUntitled());
  EXPECT_EQ(std::string(rig->window->Title()), kAppName);
}

TEST_F(ProjectView, TheExitProjectIsSilentWhenMissingAndComesBackUntitled) {
  rig->view->LoadExitProj();
  EXPECT_TRUE(fAlerts.empty());
  rig->view->TitleControl()->SetText("At exit");
  bool shown[16];
  rig->view->GetShowTracks(shown);
  shown[9] = false;
  rig->view->SetShowTracks(shown);
  rig->view->SaveExitProj();
  const fs::path exit = fDir / "config/KORVAL/VintaroKalivox/Kalvo_ExitProj.kvop";
  ASSERT_TRUE(fs::exists(exit));
  // Title and row 9 are moved away from what was saved, so the values checked after the load must
  // come from the file.
  rig->view->TitleControl()->SetText("changed");
  shown[9] = true;
  rig->view->SetShowTracks(shown);
  // Counted after the rows were changed by hand, so the one further request is the load's own.
  const int updates = rig->window->Count(MSG_UPDATE_MENU_VIEW_RQTD);
  rig->view->LoadExitProj();
  rig->Flush();
  EXPECT_EQ(Title(), "At exit");
  EXPECT_TRUE(rig->view->IsTrackViewHidden(9));
  EXPECT_EQ(rig->window->Count(MSG_UPDATE_MENU_VIEW_RQTD), updates + 1);
  EXPECT_TRUE(rig->view->IsUntitled());
  EXPECT_TRUE(fAlerts.empty());
}

}  // namespace

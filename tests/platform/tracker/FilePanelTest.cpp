#include <Application.h>
#include <FilePanel.h>
#include <Handler.h>
#include <InterfaceTesting.h>
#include <KalvoTestLoop.h>
#include <TempFolder.h>
#include <Looper.h>
#include <Window.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr bigtime_t kDeadline = 3000000;

class Recorder : public BHandler {
 public:
  void MessageReceived(BMessage* message) override { got.push_back(*message); }
  std::vector<BMessage> got;
};

class FilePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_qt_application();
    looper = new BLooper("panel target");
    looper->AddHandler(&recorder);
    looper->Run();
    target = BMessenger(&recorder);
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir / "sub");
    for (const char* name : {"a.kvop", "b.kvop", "c d.kvop"}) std::ofstream(dir / name) << "x";
  }
  void TearDown() override {
    looper->Lock();
    looper->RemoveHandler(&recorder);
    looper->Quit();
  }
  BLooper* looper = nullptr;
  Recorder recorder;
  BMessenger target;
  const kalvo_test::TempFolder folder{"kalvo-panel"};
  const std::filesystem::path dir = folder.Path();
};

TEST_F(FilePanelTest, OpenPanelSendsEveryChosenFileAndHides) {
  BFilePanel panel(B_OPEN_PANEL, &target, nullptr, 0, true);
  panel.SetPanelDirectory(dir.c_str());
  panel.Show();
  ASSERT_TRUE(panel.IsShowing());
  panel.Dialog()->selectFile("\"a.kvop\" \"b.kvop\" \"c d.kvop\"");
  static_cast<QDialog*>(panel.Dialog())->accept();
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  const BMessage& m = recorder.got[0];
  EXPECT_EQ(m.what, uint32(B_REFS_RECEIVED));
  std::vector<std::string> names;
  entry_ref ref;
  for (int32 i = 0; m.FindRef("refs", i, &ref) == B_OK; i++) {
    EXPECT_EQ(ref.directory, dir.string());
    names.push_back(ref.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.kvop", "b.kvop", "c d.kvop"}));
  EXPECT_FALSE(panel.IsShowing());
}

TEST_F(FilePanelTest, SavePanelSendsFolderAndNameAndCancelNamesThePanel) {
  BFilePanel panel(B_SAVE_PANEL, &target);
  panel.SetPanelDirectory(dir.c_str());
  panel.Show();
  panel.Dialog()->selectFile("song");
  static_cast<QDialog*>(panel.Dialog())->accept();
  ASSERT_TRUE(run_loop_until([&] { return recorder.got.size() == 1; }, kDeadline));
  const BMessage& save = recorder.got[0];
  EXPECT_EQ(save.what, uint32(B_SAVE_REQUESTED));
  entry_ref folder;
  ASSERT_EQ(save.FindRef("directory", &folder), B_OK);
  EXPECT_EQ(folder.Path(), dir.string());
  EXPECT_STREQ(save.GetString("name", ""), "song");

  panel.Show();
  panel.Dialog()->reject();
  ASSERT_TRUE(run_loop_until([&] { return recorder.got.size() == 2; }, kDeadline));
  const BMessage& cancel = recorder.got[1];
  EXPECT_EQ(cancel.what, uint32(B_CANCEL));
  EXPECT_EQ(cancel.GetPointer("source"), static_cast<void*>(&panel));
  EXPECT_EQ(cancel.GetInt32("old_what", 0), int32(B_SAVE_REQUESTED));
  EXPECT_FALSE(panel.IsShowing());
}

// Before a save replaces a file the panel asks, about the file that will be written: a name
// the program extends asks about the extended name. Cancel keeps the panel open and sends
// nothing; Replace sends the name as chosen.
TEST_F(FilePanelTest, SavePanelAsksBeforeReplacingTheFileThatWillBeWritten) {
  struct Case {
    const char* typed;
    bool extends;        // the program adds ".kvop" to a name without an extension
    const char* answer;  // the button pressed, if asked
    const char* asked;   // the name the question is about; null: no question
  } cases[] = {
      {"a.kvop", false, "Cancel", "a.kvop"}, {"a.kvop", false, "Replace", "a.kvop"},
      {"a", true, "Cancel", "a.kvop"},       {"a", true, "Replace", "a.kvop"},
      {"a", false, "", nullptr},             {"new", true, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.extends ? " extended, " : ", ") + c.answer);
    recorder.got.clear();
    int asked = 0;
    std::string question;
    kalvo_testing::set_modal_hook([&](QWidget* box) {
      asked++;
      for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty()) question = label->text().toStdString();
      for (QPushButton* button : box->findChildren<QPushButton*>())
        if (button->text() == c.answer) {
          button->click();
          return;
        }
      ADD_FAILURE() << "no button " << c.answer;
      box->close();
    });
    BFilePanel panel(B_SAVE_PANEL, &target);
    if (c.extends)
      panel.SetSaveNameRule([](const std::string& name) {
        return name.find('.') == std::string::npos ? name + ".kvop" : name;
      });
    panel.SetPanelDirectory(dir.c_str());
    panel.Show();
    panel.Dialog()->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
    static_cast<QDialog*>(panel.Dialog())->accept();
    kalvo_testing::set_modal_hook({});
    const bool sent = c.asked == nullptr || std::string(c.answer) == "Replace";
    EXPECT_EQ(asked, c.asked != nullptr ? 1 : 0);
    if (c.asked != nullptr) {
      EXPECT_NE(question.find(c.asked), std::string::npos) << question;
    }
    if (sent) {
      ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
      EXPECT_STREQ(recorder.got[0].GetString("name", ""), c.typed);
    } else {
      run_loop_for(50000);
      EXPECT_TRUE(recorder.got.empty());
    }
    EXPECT_EQ(panel.IsShowing(), !sent);
  }
}

// What a person types goes into the panel's own fields (the panel is a window of ours, but
// its widgets are plain Qt and must see the keys themselves).
TEST_F(FilePanelTest, KeysTypedIntoThePanelReachItsNameField) {
  BFilePanel panel(B_SAVE_PANEL, &target);
  panel.SetPanelDirectory(dir.c_str());
  panel.Show();
  auto* name = panel.Dialog()->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setFocus();
  auto key = [&](int code, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(name, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(name, &release);
  };
  for (char c : std::string("song")) key(Qt::Key_A + (c - 'a'), QString(QChar(c)));
  EXPECT_EQ(name->text(), QString("song"));
  key(Qt::Key_Return, "\r");
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  EXPECT_EQ(recorder.got[0].what, uint32(B_SAVE_REQUESTED));
  EXPECT_STREQ(recorder.got[0].GetString("name", ""), "song");
}

TEST_F(FilePanelTest, FolderLabelsTitleAndPriority) {
  BFilePanel panel(B_OPEN_PANEL, &target);
  entry_ref sub(dir.string(), "sub");
  panel.SetPanelDirectory(&sub);
  entry_ref got;
  panel.GetPanelDirectory(&got);
  EXPECT_EQ(got, sub);
  panel.SetButtonLabel(B_DEFAULT_BUTTON, "Open & go");
  panel.SetButtonLabel(B_CANCEL_BUTTON, "Cancel");
  panel.Window()->SetTitle("Open - Kalivox");
  EXPECT_EQ(panel.Dialog()->windowTitle(), QString("Open - Kalivox"));
  auto* box = panel.Dialog()->findChild<QDialogButtonBox*>();
  ASSERT_NE(box, nullptr);
  QStringList texts;
  for (QAbstractButton* b : box->buttons()) texts << b->text();
  EXPECT_TRUE(texts.contains("Open && go")) << texts.join("|").toStdString();  // shows "Open & go"
  EXPECT_TRUE(texts.contains("Cancel"));
  panel.Window()->SetPriority(5);
  EXPECT_EQ(panel.Window()->Priority(), 5);
}

// The window shows one open panel again and again; a person types a file's full path each
// time. Qt selects list rows for each prefix that names an entry (".../songs") while the name
// is typed, and with the home folder on the path a row of the typed folder stayed selected by
// the third time: the panel went into that folder instead of opening the file.
TEST_F(FilePanelTest, TypedPathsOpenOverSeveralShowsOfOnePanel) {
  const std::filesystem::path home = dir / "home";
  const std::filesystem::path songs = home / "songs";
  std::filesystem::create_directories(songs);
  std::filesystem::create_directories(dir / "elsewhere");
  for (const char* name : {"night.kvop", "song.kvop"}) std::ofstream(songs / name) << "x";
  // The home folder on the typed path is what makes Qt keep the folder's row.
  struct HomeGuard {
    std::string old = getenv("HOME") != nullptr ? getenv("HOME") : "";
    ~HomeGuard() { setenv("HOME", old.c_str(), 1); }
  } guard;
  setenv("HOME", home.c_str(), 1);
  BFilePanel panel(B_OPEN_PANEL, &target, nullptr, 0, true);
  panel.SetPanelDirectory((dir / "elsewhere").c_str());
  auto* name = panel.Dialog()->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  // The main window has the focus whenever the panel is shown, so the panel's name field
  // comes back with the last name selected and typing replaces it.
  QWidget main;
  auto* mainField = new QLineEdit(&main);
  main.show();
  const std::vector<std::string> files = {"night.kvop", "song.kvop", "night.kvop", "song.kvop"};
  for (size_t i = 0; i < files.size(); i++) {
    QApplication::setActiveWindow(&main);
    mainField->setFocus();
    panel.Show();
    QApplication::setActiveWindow(panel.Dialog());
    const std::string path = (songs / files[i]).string();
    QTest::keyClicks(name, QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(run_loop_until([&] { return recorder.got.size() == i + 1; }, kDeadline))
        << "show " << i << ": " << panel.Dialog()->selectedFiles().join("|").toStdString();
    entry_ref ref;
    ASSERT_EQ(recorder.got[i].FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref.Path(), path) << "show " << i;
    EXPECT_FALSE(recorder.got[i].HasRef("refs", 1)) << "show " << i;
    EXPECT_FALSE(panel.IsShowing());
  }
}

// Rows clicked in the list after a name was typed are what the panel opens, several with Ctrl.
TEST_F(FilePanelTest, RowsClickedAfterTypingWinOverTheTypedName) {
  BFilePanel panel(B_OPEN_PANEL, &target, nullptr, 0, true);
  panel.SetPanelDirectory(dir.c_str());
  panel.Show();
  QApplication::setActiveWindow(panel.Dialog());
  auto* name = panel.Dialog()->findChild<QLineEdit*>("fileNameEdit");
  // The list or the detail view, whichever the style shows; they share one selection.
  QAbstractItemView* list = panel.Dialog()->findChild<QListView*>("listView");
  if (list != nullptr && !list->isVisible()) list = panel.Dialog()->findChild<QTreeView*>("treeView");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  name->setFocus();
  QTest::keyClicks(name, "c d.kvop");
  auto* model = qobject_cast<QFileSystemModel*>(list->model());
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(run_loop_until([&] { return model->rowCount(list->rootIndex()) == 4; }, kDeadline));
  auto click = [&](const char* file, Qt::KeyboardModifiers modifiers) {
    list->setFocus(Qt::MouseFocusReason);  // as a real press does; a sent one leaves the focus
    QModelIndex index = model->index(QString::fromStdString((dir / file).string()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
  };
  click("a.kvop", Qt::NoModifier);
  click("b.kvop", Qt::ControlModifier);
  auto* box = panel.Dialog()->findChild<QDialogButtonBox*>();
  ASSERT_NE(box, nullptr);
  box->button(QDialogButtonBox::Open)->click();
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  std::vector<std::string> names;
  entry_ref ref;
  for (int32 i = 0; recorder.got[0].FindRef("refs", i, &ref) == B_OK; i++) names.push_back(ref.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.kvop", "b.kvop"}));
}

}  // namespace

// The common preferences window in one process: stores that stand for two applications, the
// window and its port, the rows, the broadcasts of every change, and requests that are bad.
#include <IAPPortManager.h>
#include <IAPView.h>
#include <IAPWin.h>
#include <InterAppPrefs.h>

#include "PrivateHome.h"

#include <Application.h>
#include <File.h>
#include <Button.h>
#include <CheckBox.h>
#include <KalvoTestLoop.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>

#include <QApplication>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

// Passed to posix_spawn so that a peer process starts with the same environment as the test.
extern char** environ;

namespace {

// Microseconds, so 5 seconds. It is only an upper bound: WaitFor comes back as soon as its
// condition holds, and a passing test rarely gets near it.
constexpr bigtime_t kDeadline = 5000000;
// The signature a store is given travels in its rows as IAP_SRC_APP, which is how the tests tell
// who contributed a row.
constexpr const char* kFirst = "application/x-vnd.KORVAL-First";
constexpr const char* kSecond = "application/x-vnd.KORVAL-Second";
// Only a starting frame, 400 wide and 300 high: the window sizes itself around its rows, as the
// first window test checks.
const BRect kFrame(100, 120, 500, 420);

// The application object of the test: every '_ipc' the window broadcasts comes back here.
class BroadcastLog : public BApplication {
 public:
  BroadcastLog() : BApplication("application/x-vnd.KORVAL-SharedWindowTest") {}
  // Keeps a copy of the message, since the looper deletes the original once it has been
  // dispatched. Other messages must go on to BApplication or the application's own handling is
  // lost.
  void MessageReceived(BMessage* message) override {
    if (message->what == IAP_VALUE_MSG)
      got.push_back(*message);
    else
      BApplication::MessageReceived(message);
  }
  // Oldest first. NextBroadcast takes from the front, several tests require it to be empty at the
  // end, and SetUp clears it because the application object outlives the single test.
  std::vector<BMessage> got;
};

// Sets up once per process what all window tests share. The private runtime directory comes first,
// then QApplication, then the application object; a test may only start once all three are there.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    use_private_runtime_dir();
    // Static because QApplication keeps a reference to argc and the argv pointer for its whole
    // life, which is longer than this call.
    static int argc = 1;
    static char name[] = "test_sharedprefs_window";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
    app = new BroadcastLog;
    // Qualified to bypass BApplication::Run, which by the Be API stays in its own loop until the
    // application quits, so that SetUp would not return.
    app->BLooper::Run();  // dispatches on the loops the tests run
  }
  void TearDown() override { delete app; }
  static inline BroadcastLog* app = nullptr;
};

// The initialiser does the work: it registers the environment before main runs the tests.
// Googletest owns the object from then on, so nothing here may delete it.
testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment);

// The fallback "(none)" keeps a missing string apart from "", which is a valid format, the one
// behind the menu item "(None)".
std::string format_of(const BMessage& message) {
  return message.GetString(TIAPItemAccKeyFormat::NAME, "(none)");
}

// Three stores in one process play three applications. The first to call ShowWindow makes the
// window and its port; the others find the port and only send their rows to it. A typical test
// shows the window, waits for a row, acts on a control, and takes the result with NextBroadcast.
// Nothing moves unless the loop runs, so checks on the window's reaction must come after a wait.
class SharedWindow : public PrivateHome {
 protected:
  // The stores are members and exist before the private home does, but their items take values
  // from files in it. The items may therefore be made only after PrivateHome::SetUp. Clearing the
  // log keeps broadcasts left by an earlier test from being taken for this one's.
  void SetUp() override {
    PrivateHome::SetUp();
    Environment::app->got.clear();
    first.SetAppSignatureRef(kFirst);
    first.AddItem(new TIAPItemAccKeyFormat);
    second.SetAppSignatureRef(kSecond);
    second.AddItem(new TIAPItemAccKeyFormat);
    second.AddItem(new TIAPItemFlatToolBar);
  }
  // Any of the three stores may have made the window, so all are told to quit it. The port must be
  // gone afterwards: a later ShowWindow that still found it would send its rows there instead of
  // making a window.
  void TearDown() override {
    first.QuitWindow();
    second.QuitWindow();
    bare.QuitWindow();
    EXPECT_LT(find_port(IAP_PORT_NAME), 0) << "the port outlived its window";
    PrivateHome::TearDown();
  }

  // The window made by whichever store made it.
  TIAPWin* Window() {
    // A store that merely found another's port has no window, so at most one of the three answers.
    for (TInterAppPrefs* store : {&first, &second, &bare})
      if (TIAPWin* window = store->Window()) return window;
    return nullptr;
  }
  // Null until a window exists and again after it quits, so that wait conditions can poll it at
  // any time. Tests that use it directly have to wait for a row first.
  TIAPView* View() { return Window() != nullptr ? Window()->View() : nullptr; }
  // Running the loop is what lets port requests and posted messages be handled; sleeping instead
  // would wait for something that cannot happen. False means the deadline passed.
  bool WaitFor(const std::function<bool()>& done) { return run_loop_until(done, kDeadline); }
  bool WaitForRow(const char* name) {
    return WaitFor([&] { return View() != nullptr && View()->Row(name) != nullptr; });
  }
  // The names of the rows from the top.
  std::vector<std::string> Rows() {
    // The top comes first in the pair, so sorting orders by position: a row at 10 with a height of
    // 25 ends at 35, the next starts at 45 and is listed second. Names decide only between equal
    // tops.
    std::vector<std::pair<float, std::string>> rows;
    TIAPView* view = View();
    for (int32 i = 0; view != nullptr && view->ChildAt(i) != nullptr; i++) {
      BView* child = view->ChildAt(i);
      // The buttons sit in a child of the same view and would otherwise be listed as a row.
      if (child != view->ButtonContainer()) rows.emplace_back(child->Frame().top, child->Name());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (auto& [top, name] : rows) names.push_back(name);
    return names;
  }
  // Lists each field name once, however many messages are stored under it, in the order of the
  // store. GetInfo fails at the first index past the last name, which ends the loop. Needs a
  // window, as View() is not checked.
  std::vector<std::string> StoredItems() {
    std::vector<std::string> names;
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    for (int32 i = 0; View()->ItemStore().GetInfo(B_MESSAGE_TYPE, i, &name, &type, &count) == B_OK; i++)
      names.push_back(name);
    return names;
  }
  // The menu field is the first child of the format row. Null when the row is absent or its child
  // is something else, so callers can assert on it.
  BMenu* FormatMenu() {
    BView* row = View()->Row(TIAPItemAccKeyFormat::NAME);
    auto* field = row != nullptr ? dynamic_cast<BMenuField*>(row->ChildAt(0)) : nullptr;
    return field != nullptr ? field->Menu() : nullptr;
  }
  // Returns the label, not the format: the empty format shows as "(None)", and "" means that no
  // item is marked.
  std::string ShownFormat() {
    BMenu* menu = FormatMenu();
    BMenuItem* marked = menu != nullptr ? menu->FindMarked() : nullptr;
    return marked != nullptr ? marked->Label() : "";
  }
  // The next broadcast, handed to both stores as their applications would.
  BMessage NextBroadcast() {
    auto& got = Environment::app->got;
    // This failure is not fatal, because the method returns a value. The caller then gets an empty
    // message, for which format_of gives "(none)", and its own comparison fails too.
    EXPECT_TRUE(WaitFor([&] { return !got.empty(); })) << "nothing was broadcast";
    if (got.empty()) return BMessage();
    BMessage message = got.front();
    got.erase(got.begin());
    // `first` has no "FlatToolBar" item and refuses that broadcast. The status is dropped on
    // purpose here, since the tests look at the stored values and files instead.
    first.SetValue(message);
    second.SetValue(message);
    return message;
  }
  // "unset" survives when the store refuses the request, so it cannot be confused with a format
  // that was read.
  std::string FormatIn(TInterAppPrefs& store) {
    std::string format = "unset";
    store.GetString(TIAPItemAccKeyFormat::NAME, &format);
    return format;
  }
  // Tells three results apart: "(no file)" when no message can be read, "(none)" when the message
  // lacks the string, and "" for a stored empty format.
  std::string FormatFile() {
    BMessage file;
    BFile in((Shared() / "AccKeyFormat.arc").c_str(), B_READ_ONLY);
    if (file.Unflatten(&in) != B_OK) return "(no file)";
    return format_of(file);
  }
  // Chooses the menu item as the user does; its message goes to the view.
  void Choose(const char* label) {
    BMenu* menu = FormatMenu();
    // A fatal assertion leaves only this helper, not the test. Callers therefore wrap Choose and
    // Click in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(menu, nullptr);
    BMenuItem* item = menu->FindItem(label);
    ASSERT_NE(item, nullptr) << label;
    // The window has to be locked while its views are changed from outside its own message
    // handling.
    ASSERT_TRUE(Window()->Lock());
    // Marked before it is invoked, so the row already shows the new choice when the message is
    // handled.
    item->SetMarked(true);
    item->Invoke();
    Window()->Unlock();
  }
  // Invoke sends the button's own message, the same one a mouse click would send, so the view's
  // normal handling runs.
  void Click(const char* button) {
    auto* found = dynamic_cast<BButton*>(View()->FindView(button));
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(Window()->Lock());
    found->Invoke();
    Window()->Unlock();
  }

  TInterAppPrefs first;   // the first application: "AccKeyFormat"
  TInterAppPrefs second;  // a sibling: "AccKeyFormat" and "FlatToolBar"
  TInterAppPrefs bare;    // an application without items
};

// Follows a row from the item that makes it to the object the window would rebuild, without any
// window or port. It runs once for the current and once for the default value, which are set to
// differ for both items.
TEST_F(SharedWindow, ConfigurationViewsAreRebuiltFromTheirArchivesByClassName) {
  first.SetString(TIAPItemAccKeyFormat::NAME, "a - ");
  second.SetBool(TIAPItemFlatToolBar::NAME, false);
  for (bool useDefault : {false, true}) {
    SCOPED_TRACE(useDefault ? "default" : "current");
    auto rebuilt = [&](TIAPItem* item) {
      BView* made = nullptr;
      EXPECT_EQ(item->MakeConfigurationView(&made, useDefault), B_OK);
      std::unique_ptr<BView> view(made);
      BMessage archive;
      // A deep archive: without `true` the menu field and the check box, being children, would be
      // left out and the rebuilt row would be empty.
      view->Archive(&archive, true);
      // Through the bytes that cross to the other process.
      std::vector<char> bytes(size_t(archive.FlattenedSize()));
      archive.Flatten(bytes.data(), ssize_t(bytes.size()));
      BMessage arrived;
      EXPECT_EQ(arrived.Unflatten(bytes.data(), bytes.size()), B_OK);
      // Rebuilds by the class name in the archive. An unknown class, or an object that is no view,
      // gives null, and the caller asserts on that.
      return std::unique_ptr<BView>(dynamic_cast<BView*>(instantiate_object(&arrived)));
    };

    std::unique_ptr<BView> format = rebuilt(first.ItemAt(TIAPItemAccKeyFormat::NAME));
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->Name(), "AccKeyFormat");
    EXPECT_EQ(format->Frame(), BRect(0, 0, 250, 25));
    auto* field = dynamic_cast<BMenuField*>(format->ChildAt(0));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Name(), "AccKeyFormat");
    EXPECT_STREQ(field->Label(), "Accelerator Format: ");
    BMenu* menu = field->Menu();
    EXPECT_STREQ(menu->Name(), "Select ...");
    // Parallel to `formats`, with index 3 standing for the separator. The last entry differs on
    // purpose: the label "(None)" carries the empty format.
    const std::vector<std::string> labels = {"a) ", "a・", "a - ", "", "(None)"};
    const std::vector<std::string> formats = {"a) ", "a・", "a - ", "", ""};
    ASSERT_EQ(menu->CountItems(), 5);
    for (int32 i = 0; i < 5; i++) {
      BMenuItem* item = menu->ItemAt(i);
      if (i == 3) {
        EXPECT_NE(dynamic_cast<BSeparatorItem*>(item), nullptr);
        continue;
      }
      EXPECT_EQ(item->Label(), labels[size_t(i)]);
      // One item is marked in each round: index 2 for the current value "a - ", index 0 for the
      // default "a) ". Index 4 holds "", which equals neither, so it must stay unmarked.
      EXPECT_EQ(item->IsMarked(), formats[size_t(i)] == (useDefault ? "a) " : "a - ")) << i;
      BMessage* message = item->Message();
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(message->what, uint32(IAP_CONTROL_CHANGED_MSG));
      // For index 4 this expects "", so the message must really carry an empty string; a missing
      // one would come back as "(none)".
      EXPECT_EQ(format_of(*message), formats[size_t(i)]);
      EXPECT_STREQ(message->GetString(IAP_SRC_APP, ""), kFirst);
      EXPECT_STREQ(message->GetString(IAP_SRC_ITEM, ""), "AccKeyFormat");
    }

    std::unique_ptr<BView> flat = rebuilt(second.ItemAt(TIAPItemFlatToolBar::NAME));
    ASSERT_NE(flat, nullptr);
    EXPECT_STREQ(flat->Name(), "FlatToolBar");
    auto* box = dynamic_cast<BCheckBox*>(flat->ChildAt(0));
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->Label(), "Flat Tool Bar");
    EXPECT_EQ(box->Value(), useDefault ? B_CONTROL_ON : B_CONTROL_OFF);
    ASSERT_NE(box->Message(), nullptr);
    EXPECT_EQ(box->Message()->what, uint32(IAP_CONTROL_CHANGED_MSG));
    EXPECT_STREQ(box->Message()->GetString(IAP_SRC_ITEM, ""), "FlatToolBar");
  }
}

// Follows the window from its first request through a second application's and a repeated one,
// then looks at the rows, the messages stored for each and the layout.
TEST_F(SharedWindow, OneWindowWhoseRowsArriveInOrderAndAreNeverAddedTwice) {
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  ASSERT_NE(first.Window(), nullptr);
  EXPECT_TRUE(first.WindowMadeHere());
  EXPECT_STREQ(first.Window()->Title(), "KORVAL Common Preferences");
  port_id port = find_port(IAP_PORT_NAME);
  ASSERT_GE(port, 0);
  EXPECT_EQ(port, first.Window()->Port());
  ASSERT_TRUE(WaitForRow("AccKeyFormat"));
  EXPECT_FALSE(Window()->IsHidden());

  // The second application finds the port: no window of its own, only the row it adds.
  Window()->Lock();
  // Hidden first, so that the window being visible later can only come from the second
  // application's request.
  Window()->Hide();
  Window()->Unlock();
  ASSERT_EQ(second.ShowWindow(kFrame), B_OK);
  EXPECT_EQ(second.Window(), nullptr);
  EXPECT_FALSE(second.WindowMadeHere());
  ASSERT_TRUE(WaitForRow("FlatToolBar"));
  EXPECT_TRUE(WaitFor([&] { return !Window()->IsHidden(); })) << "'iawr' did not show it again";
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  // A row that is rightly not added gives no signal to wait for, so the loop gets 0.2 seconds in
  // which a duplicate could turn up.
  run_loop_for(200000);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"AccKeyFormat", "FlatToolBar"}));
  EXPECT_EQ(StoredItems(), (std::vector<std::string>{"AccKeyFormat", "FlatToolBar"}));

  // The row names the application that offered the item first; the store keeps committed,
  // current and default.
  BMessage committed;
  ASSERT_EQ(View()->ItemStore().FindMessage("AccKeyFormat", 0, &committed), B_OK);
  EXPECT_STREQ(committed.GetString(IAP_SRC_APP, ""), kFirst);
  EXPECT_EQ(committed.GetInt32(IAP_SRC_TEAM, -1), int32(getpid()));
  // Indexes 0, 1 and 2 hold the three values. Nothing at index 3 shows that the second
  // application's offer of the same item was not appended to the first one's.
  EXPECT_TRUE(View()->ItemStore().HasMessage("AccKeyFormat", 2));
  EXPECT_FALSE(View()->ItemStore().HasMessage("AccKeyFormat", 3));

  // Stacked 10 apart, the buttons below the last row, the window around them.
  BView* format = View()->Row("AccKeyFormat");
  BView* flat = View()->Row("FlatToolBar");
  // The rows start 10 from the left and the top; what follows is measured from the frame of the
  // row above, so the check does not depend on row heights.
  EXPECT_EQ(format->Frame().LeftTop(), BPoint(10, 10));
  EXPECT_EQ(flat->Frame().top, format->Frame().bottom + 10);
  EXPECT_EQ(View()->ButtonContainer()->Frame().top, flat->Frame().bottom + 10);
  EXPECT_EQ(Window()->Bounds().Height(), View()->ButtonContainer()->Frame().bottom);
  EXPECT_GE(Window()->Bounds().Width(), flat->Frame().right + 10);
}

// Walks through one session in order, and each step relies on the state the former left. Committed
// starts as "a - ", the choice makes current "", Cancel brings back "a - ", and Default followed
// by OK makes "a) " the committed value.
TEST_F(SharedWindow, ChangesGoOutAtOnceCancelRestoresDefaultAndOKCommit) {
  first.SetString(TIAPItemAccKeyFormat::NAME, "a - ");
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  ASSERT_EQ(second.ShowWindow(kFrame), B_OK);
  ASSERT_TRUE(WaitForRow("FlatToolBar"));
  EXPECT_EQ(ShownFormat(), "a - ");

  // Every choice is broadcast; both stores take it, only the contributor writes the file.
  std::filesystem::remove(Shared() / "AccKeyFormat.arc");
  // The file was removed just before, so finding it again with an empty format proves that this
  // change wrote it.
  ASSERT_NO_FATAL_FAILURE(Choose("(None)"));
  BMessage change = NextBroadcast();
  EXPECT_EQ(change.what, uint32(IAP_VALUE_MSG));
  EXPECT_EQ(format_of(change), "");
  // Invoking a control adds its address as "source", which means nothing in another process and
  // must not be sent.
  EXPECT_FALSE(change.HasPointer("source"));
  EXPECT_TRUE(change.HasMessage("_views")) << "the row's archive travels with the value";
  EXPECT_EQ(FormatIn(first), "");
  EXPECT_EQ(FormatIn(second), "");
  EXPECT_EQ(FormatFile(), "");

  // The check box reports its state through the row's archive.
  auto* box = dynamic_cast<BCheckBox*>(View()->Row("FlatToolBar")->ChildAt(0));
  ASSERT_NE(box, nullptr);
  Window()->Lock();
  // SetValue changes only the state of the box; Invoke is what sends its message. Both are needed
  // to act like a click.
  box->SetValue(B_CONTROL_OFF);
  box->Invoke();
  Window()->Unlock();
  NextBroadcast();
  // Starts as the opposite of the expected value, so a read that fails cannot pass.
  bool flat = true;
  second.GetBool(TIAPItemFlatToolBar::NAME, &flat);
  EXPECT_FALSE(flat);

  // Cancel: hidden, the committed values everywhere, the rows showing them again.
  ASSERT_NO_FATAL_FAILURE(Click("ButtonCancel"));
  EXPECT_EQ(format_of(NextBroadcast()), "a - ");
  // Cancel sends one broadcast for each row, from the top: the format above, now the tool bar. It
  // must be taken here so that `second` gets its value back and the log is empty for the next
  // step.
  NextBroadcast();
  EXPECT_TRUE(Window()->IsHidden());
  EXPECT_EQ(FormatIn(second), "a - ");
  EXPECT_EQ(FormatFile(), "a - ");
  second.GetBool(TIAPItemFlatToolBar::NAME, &flat);
  EXPECT_TRUE(flat);
  EXPECT_EQ(ShownFormat(), "a - ");
  // Looked up again, so the check holds whether Cancel changed the old box or put a new row in its
  // place.
  box = dynamic_cast<BCheckBox*>(View()->Row("FlatToolBar")->ChildAt(0));
  EXPECT_EQ(box->Value(), B_CONTROL_ON);

  // Default shows and sends the defaults; OK keeps them as committed without sending more.
  ASSERT_EQ(second.ShowWindow(kFrame), B_OK);
  // ShowWindow has only written to the port when it returns; the window appears once the loop has
  // handled the request.
  ASSERT_TRUE(WaitFor([&] { return !Window()->IsHidden(); }));
  ASSERT_NO_FATAL_FAILURE(Click("ButtonDefault"));
  EXPECT_EQ(format_of(NextBroadcast()), "a) ");
  NextBroadcast();
  EXPECT_EQ(ShownFormat(), "a) ");
  EXPECT_FALSE(Window()->IsHidden());
  ASSERT_NO_FATAL_FAILURE(Click("ButtonOK"));
  // Silence cannot be waited for, so the loop runs for 0.2 seconds before the log is required to
  // be empty.
  run_loop_for(200000);
  EXPECT_TRUE(Window()->IsHidden());
  EXPECT_TRUE(Environment::app->got.empty()) << "OK sent something";
  // This was written when the broadcast of Default reached the stores, not by OK, which sends
  // nothing.
  EXPECT_EQ(FormatFile(), "a) ");
  BMessage committed;
  View()->ItemStore().FindMessage("AccKeyFormat", 0, &committed);
  EXPECT_EQ(format_of(committed), "a) ");

  // The reopened window keeps its rows and values; Cancel now restores the defaults.
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  ASSERT_TRUE(WaitFor([&] { return !Window()->IsHidden(); }));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"AccKeyFormat", "FlatToolBar"}));
  ASSERT_NO_FATAL_FAILURE(Click("ButtonCancel"));
  // Sent even though the current value is already "a) ": Cancel broadcasts the committed values
  // whether or not they differ.
  EXPECT_EQ(format_of(NextBroadcast()), "a) ");
}

// Three ways of closing go through the same steps: choose "a・", close, and expect the committed
// "a) " to be broadcast and shown again. Nothing is confirmed with OK, so the committed value
// stays the same for all of them.
TEST_F(SharedWindow, TheCloseBoxAndQuitRequestsOnThePortActAsCancel) {
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  ASSERT_TRUE(WaitForRow("AccKeyFormat"));
  struct Case {
    const char* name;
    std::function<void()> close;
  } cases[] = {
      {"close box", [&] { Window()->PostMessage(B_QUIT_REQUESTED); }},
      {"'_QRQ' from the application that made it", [&] { EXPECT_EQ(first.CloseWindow(false), B_OK); }},
      {"'_QRQ' forced by another", [&] { EXPECT_EQ(second.CloseWindow(true), B_OK); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !Window()->IsHidden(); }));
    ASSERT_NO_FATAL_FAILURE(Choose("a・"));
    EXPECT_EQ(format_of(NextBroadcast()), "a・");
    c.close();
    EXPECT_EQ(format_of(NextBroadcast()), "a) ");
    EXPECT_TRUE(Window()->IsHidden());
    EXPECT_EQ(ShownFormat(), "a) ");
    EXPECT_NE(Window(), nullptr) << "closing only hides";
  }

  // Another application that did not make the window may not close it.
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  ASSERT_TRUE(WaitFor([&] { return !Window()->IsHidden(); }));
  // `second` neither made the window nor forces the request, so it is refused. The short run that
  // follows gives a wrongly sent request time to hide the window.
  EXPECT_EQ(second.CloseWindow(false), B_ERROR);
  run_loop_for(300000);
  EXPECT_FALSE(Window()->IsHidden());
  EXPECT_TRUE(Environment::app->got.empty());
}

TEST_F(SharedWindow, CloseWindowSendsOnlyWhenItMay) {
  EXPECT_EQ(first.CloseWindow(false), B_OK);  // no port: nothing to close
  // Another application's port, as this one sees it.
  port_id port = create_port(IAP_PORT_CAPACITY, IAP_PORT_NAME);
  ASSERT_GE(port, 0);
  EXPECT_EQ(first.CloseWindow(false), B_ERROR);
  // An empty port proves that the refusal came before anything was written, not after.
  EXPECT_EQ(port_count(port), 0);
  EXPECT_EQ(first.CloseWindow(true), B_OK);
  ASSERT_EQ(port_count(port), 1);
  // port_buffer_size waits for a message when there is none. The count asserted just above keeps
  // this from blocking.
  std::vector<char> data(size_t(port_buffer_size(port)));
  int32 code = -1;
  read_port(port, &code, data.data(), data.size());
  BMessage request;
  EXPECT_EQ(code, 0);
  ASSERT_EQ(request.Unflatten(data.data(), data.size()), B_OK);
  EXPECT_EQ(request.what, uint32(B_QUIT_REQUESTED));
  // There is no window to take this port down, and TearDown requires the name to be free.
  delete_port(port);
}

// Hiding must leave the port in place, since other applications use it to show the window again.
// Quitting must remove it, since a later request decides by it whether to make a new window.
TEST_F(SharedWindow, ThePortLivesExactlyAsLongAsTheWindow) {
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  ASSERT_TRUE(WaitForRow("AccKeyFormat"));
  const port_id port = find_port(IAP_PORT_NAME);
  ASSERT_GE(port, 0);
  Window()->Lock();
  Window()->Hide();
  Window()->Unlock();
  EXPECT_EQ(find_port(IAP_PORT_NAME), port) << "a hidden window keeps its port";

  first.QuitWindow();
  EXPECT_EQ(first.Window(), nullptr);
  EXPECT_LT(find_port(IAP_PORT_NAME), 0);

  // The next request makes a new window and port, with the rows of whoever asks.
  ASSERT_EQ(second.ShowWindow(kFrame), B_OK);
  ASSERT_NE(second.Window(), nullptr);
  EXPECT_GE(find_port(IAP_PORT_NAME), 0);
  ASSERT_TRUE(WaitForRow("FlatToolBar"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"AccKeyFormat", "FlatToolBar"}));
  BMessage committed;
  View()->ItemStore().FindMessage("AccKeyFormat", 0, &committed);
  // The new window remembers nothing of the old one, so the item now belongs to `second`, the
  // first to offer it here.
  EXPECT_STREQ(committed.GetString(IAP_SRC_APP, ""), kSecond);
}

// ---- Requests that are bad ----------------------------------------------------------------

BMessage add_components(TInterAppPrefs& store) {
  // What AddComponents sends, caught on a port of our own.
  port_id port = create_port(IAP_PORT_CAPACITY, "IAPRequestCatcher");
  // Written to a port with a name of its own, so no window is involved and no store mistakes this
  // port for the window's.
  store.AddComponents(port);
  std::vector<char> data(size_t(port_buffer_size(port)));
  int32 code = 0;
  read_port(port, &code, data.data(), data.size());
  delete_port(port);
  BMessage request;
  request.Unflatten(data.data(), data.size());
  return request;
}

std::string flattened(const BMessage& message) {
  std::string bytes(size_t(message.FlattenedSize()), '\0');
  message.Flatten(bytes.data(), ssize_t(bytes.size()));
  return bytes;
}

// Adds a way to show that a request left nothing behind. Exchange opens an empty window, sends the
// bad request and waits for a good one behind it; ExpectNoTrace then allows only the good row and
// closes the window.
class BadRequests : public SharedWindow {
 protected:
  // A window without rows, then `send`, then the flat tool bar row of a well-behaved sibling:
  // once that row is there, whatever came before it has been handled.
  void Exchange(const std::function<void(port_id)>& send) {
    ASSERT_EQ(bare.ShowWindow(kFrame), B_OK);
    port_id port = find_port(IAP_PORT_NAME);
    ASSERT_GE(port, 0);
    send(port);
    // `second` will not do here: it also offers "AccKeyFormat", and that row would look as if the
    // bad request had been accepted.
    TInterAppPrefs flatOnly;
    flatOnly.SetAppSignatureRef(kSecond);
    flatOnly.AddItem(new TIAPItemFlatToolBar);
    ASSERT_EQ(flatOnly.AddComponents(port), B_OK);
    ASSERT_TRUE(WaitForRow("FlatToolBar"));
  }
  void ExpectNoTrace() {
    EXPECT_EQ(Rows(), std::vector<std::string>{"FlatToolBar"});
    EXPECT_EQ(StoredItems(), std::vector<std::string>{"FlatToolBar"});
    EXPECT_FALSE(Window()->IsHidden());
    run_loop_for(50000);
    EXPECT_TRUE(Environment::app->got.empty()) << "a bad request made the window broadcast";
    // The next case needs a new window. With the old one, its "FlatToolBar" row would end the wait
    // at once, before the next bad request had been handled.
    bare.QuitWindow();
  }
  // B_OK says only that the port took the bytes. Whether the window accepts them shows later, in
  // its rows.
  static status_t Write(port_id port, const std::string& bytes, int32 code = 0) {
    return write_port(port, code, bytes.data(), bytes.size());
  }
};

// Each case spoils one thing of a good request for "AccKeyFormat".
TEST_F(BadRequests, AreDroppedWholeWithoutAnyRowOrStoredValue) {
  const BMessage good = add_components(first);
  // The last case spoils the default at index 2, so the good request has to have one.
  ASSERT_TRUE(good.HasMessage("AccKeyFormat", 2));
  // Replaces message `index` of the field by what `spoil` makes of it.
  auto spoiled = [&](int32 index, const std::function<void(BMessage*)>& spoil) {
    // Works on a copy, so `good` stays intact and every case differs from it in one respect only.
    BMessage request = good;
    BMessage value;
    request.FindMessage("AccKeyFormat", index, &value);
    spoil(&value);
    request.ReplaceMessage("AccKeyFormat", index, &value);
    return flattened(request);
  };
  // Wraps an innermost view `depth` times: nested(60) is a chain of 61 views, and the row that
  // receives it adds one more level.
  auto nested = [](int depth) {
    BMessage view;
    view.AddString("class", "BView");
    view.AddRect("_frame", BRect(0, 0, 10, 10));
    for (int i = 0; i < depth; i++) {
      BMessage outer;
      outer.AddString("class", "BView");
      outer.AddRect("_frame", BRect(0, 0, 10, 10));
      outer.AddMessage("_views", &view);
      view = outer;
    }
    return view;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int32 code;
  } cases[] = {
      {"not a message", std::string(200, '\x5a'), 0},
      {"cut short", flattened(good).substr(0, flattened(good).size() / 2), 0},
      {"empty", "", 0},
      {"a good request under another port code", flattened(good), 7},
      {"a control's message through the port", flattened(BMessage(TIAPView::MSG_OK)), 0},
      {"a default button's message through the port", flattened(BMessage(TIAPView::MSG_DEFAULT)), 0},
      {"the item's field holds a string", [] {
         BMessage request(IAP_ADD_COMPONENTS_MSG);
         request.AddString("AccKeyFormat", "a - ");
         return flattened(request);
       }(), 0},
      {"an archive of an unknown class",
       spoiled(0, [](BMessage* m) { m->ReplaceString("class", 0, "TSomethingElse"); }), 0},
      {"a child of an unknown class", spoiled(0, [](BMessage* m) {
         // The row itself stays valid and only its child is replaced, so a check of the outermost
         // class alone would let this through.
         BMessage child;
         m->FindMessage("_views", 0, &child);
         child.ReplaceString("class", 0, "TSomethingElse");
         m->ReplaceMessage("_views", 0, &child);
       }), 0},
      {"a frame of the wrong type", spoiled(0, [](BMessage* m) {
         m->RemoveName("_frame");
         m->AddString("_frame", "0 0 250 25");
       }), 0},
      {"the row is a button, not a plain view", spoiled(0, [](BMessage* m) {
         // A derived class is archived with its bases after it. This names a real button that
         // could be rebuilt, and it still has to be refused because a row must be a plain view.
         m->RemoveName("class");
         m->AddString("class", "BButton");
         m->AddString("class", "BControl");
         m->AddString("class", "BView");
       }), 0},
      {"no source", spoiled(0, [](BMessage* m) { m->RemoveName(IAP_SRC_APP); }), 0},
      {"the value names another item",
       spoiled(0, [](BMessage* m) { m->ReplaceString(IAP_SRC_ITEM, "FlatToolBar"); }), 0},
      {"the row is named otherwise",
       spoiled(0, [](BMessage* m) { m->ReplaceString("_name", "FlatToolBar"); }), 0},
      {"not a value message", spoiled(0, [](BMessage* m) { m->what = 'xxxx'; }), 0},
      {"nested without end", spoiled(0, [&](BMessage* m) {
         BMessage deep = nested(60);
         m->AddMessage("_views", &deep);
       }), 0},
      {"a good current value with a bad default",
       spoiled(2, [](BMessage* m) { m->ReplaceString("class", 0, "TSomethingElse"); }), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Exchange([&](port_id port) { EXPECT_EQ(Write(port, c.bytes, c.code), B_OK); }));
    ExpectNoTrace();
  }
}

TEST_F(BadRequests, NoMoreRowsThanTheLimit) {
  // One good row repeated under many names.
  BMessage good = add_components(second);
  BMessage row;
  good.FindMessage("FlatToolBar", 0, &row);
  BMessage request(IAP_ADD_COMPONENTS_MSG);
  // Ten more than allowed, all in one request. The names start at "Item1000", so with the limit at
  // 64 "Item1063" is the last row to fit and "Item1064" the first left out.
  for (int i = 0; i < TIAPView::MAX_ROWS + 10; i++) {
    const std::string name = "Item" + std::to_string(1000 + i);
    BMessage named = row;
    // Item name, view name and field name must agree, or the row would be dropped for that reason
    // and never count towards the limit.
    named.ReplaceString(IAP_SRC_ITEM, name.c_str());
    named.ReplaceString("_name", name.c_str());
    request.AddMessage(name.c_str(), &named);
  }
  ASSERT_EQ(bare.ShowWindow(kFrame), B_OK);
  port_id port = find_port(IAP_PORT_NAME);
  ASSERT_EQ(Write(port, flattened(request)), B_OK);
  ASSERT_TRUE(WaitForRow("Item1000"));
  EXPECT_EQ(Rows().size(), size_t(TIAPView::MAX_ROWS));
  EXPECT_EQ(View()->Row("Item1063") != nullptr, true);
  EXPECT_EQ(View()->Row("Item1064"), nullptr);
}

// ---- Other processes ----------------------------------------------------------------------

int run_peer(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  std::vector<char*> argv{const_cast<char*>(IAP_PORT_PEER)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Every failure gives -1: no start, too slow, or ended by a signal. An exit status lies between
  // 0 and 255, so the two cannot be confused.
  if (posix_spawn(&pid, IAP_PORT_PEER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    // The window's thread must go on handling what arrives meanwhile.
    run_loop_for(20000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BadRequests, FromAnotherUserOrAPeerThatDiesWhileSendingNothingArrives) {
  const std::string request = (fHome / "request").string();
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before a peer reads it.
  std::ofstream(request, std::ios::binary) << flattened(add_components(first));
  ASSERT_NO_FATAL_FAILURE(Exchange([&](port_id) {
    // Any result but 0 will do: for instance 20 when the test may not change to another user, or
    // 10 when that user finds no port. The window must show no trace of the request in either
    // case.
    EXPECT_NE(run_peer({"--as-nobody", "send", request}, std::chrono::seconds(10)), 0);
    EXPECT_EQ(run_peer({"die-mid-send"}, std::chrono::seconds(10)), 0);
  }));
  ExpectNoTrace();

  // The same request from this user arrives.
  ASSERT_EQ(bare.ShowWindow(kFrame), B_OK);
  EXPECT_EQ(run_peer({"send", request}, std::chrono::seconds(10)), 0);
  EXPECT_TRUE(WaitForRow("AccKeyFormat"));
}

// The port of a window in another program that was killed, or that stopped answering.
TEST_F(SharedWindow, AWindowProgramThatDiedOrHangsHoldsNobodyUp) {
  // Starts a peer that owns the port but never reads it, and returns once the port can be found.
  // The caller has to kill and collect the process.
  auto holder = [&] {
    pid_t pid = -1;
    std::vector<char*> argv{const_cast<char*>(IAP_PORT_PEER), const_cast<char*>("hold"), nullptr};
    EXPECT_EQ(posix_spawn(&pid, IAP_PORT_PEER, nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_TRUE(WaitFor([] { return find_port(IAP_PORT_NAME) >= 0; }));
    return pid;
  };
  pid_t hung = holder();
  // A stopped process keeps its socket but answers nothing, which is how a hanging program looks
  // from outside.
  kill(hung, SIGSTOP);
  auto start = std::chrono::steady_clock::now();
  // It must fail rather than fall back to a window of its own: the holder is still alive, and
  // there would be two windows once it went on.
  EXPECT_NE(first.ShowWindow(kFrame), B_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(first.Window(), nullptr) << "a window of its own beside the one that hangs";
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(first.CloseWindow(false), B_ERROR);  // as at quit: nothing is sent
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  kill(hung, SIGKILL);
  // Waits until the process is really gone, so that the next request meets an abandoned socket and
  // not a dying owner.
  waitpid(hung, nullptr, 0);

  // Its socket is left behind; the next request finds nobody there and makes the window here.
  ASSERT_EQ(first.ShowWindow(kFrame), B_OK);
  ASSERT_NE(first.Window(), nullptr);
  EXPECT_TRUE(WaitForRow("AccKeyFormat"));
}

TEST_F(BadRequests, APeerStalledInTheMiddleOfAMessageDoesNotHoldUpTheQuit) {
  ASSERT_EQ(bare.ShowWindow(kFrame), B_OK);
  pid_t pid = -1;
  std::vector<char*> argv{const_cast<char*>(IAP_PORT_PEER), const_cast<char*>("stall"),
                          const_cast<char*>("30"), nullptr};
  ASSERT_EQ(posix_spawn(&pid, IAP_PORT_PEER, nullptr, nullptr, argv.data(), environ), 0);
  run_loop_for(500000);  // it is connected and has sent half a length word
  const auto start = std::chrono::steady_clock::now();
  bare.QuitWindow();
  const auto took = std::chrono::steady_clock::now() - start;
  // The peer keeps its connection open for 30 seconds, so a quit that waited for the rest of the
  // message would go far past this limit.
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_LT(find_port(IAP_PORT_NAME), 0);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

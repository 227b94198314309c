// The main view in a recording window on a private JACK server, with the English texts, the
// language semaphore and a probe client wired to the view's endpoints.
#pragma once

#include <ChannelDefs.h>
#include <ChannelProtocol.h>
#include <LangProtocol.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <KalvoView.h>
#include <LLT.h>
#include <MasterView.h>
#include <MenuItem.h>
#include <MidiProbe.h>
#include <MidiRoster.h>
#include <PopUpMenu.h>
#include <TrackView.h>
#include <ViewEnv.h>
#include <Window.h>

#include <Application.h>
#include <QApplication>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace channel_test {

constexpr bigtime_t kDeadline = 5000000;

// The probe reads frame times on JACK's own clock; the view works on system_time()'s.
inline bigtime_t to_system_clock(bigtime_t jackTime) {
  return jackTime + system_time() - bigtime_t(jack_get_time());
}

inline TLLT& english() {
  static TLLT table;
  return table;
}
inline TLLT& japanese() {
  static TLLT table;
  return table;
}

// One JACK server and the texts for the whole program.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    ensure_qt_application();
    server = std::make_unique<kalvo_test::JackServer>(48000, 256);
    const char* source = getenv("KALVO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(english().Load((std::string(source) + "/Language/English.llt").c_str()), 0);
    ASSERT_EQ(japanese().Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
    kalvo_view_env().texts = &english();
    kalvo_view_env().langSem = create_sem(1, "KalvoLangSem");
  }
  void TearDown() override { server.reset(); }
  static inline std::unique_ptr<kalvo_test::JackServer> server;
};

// Records every message that reaches the window itself (the view's requests).
class RecWindow : public BWindow {
 public:
  explicit RecWindow(BRect frame = BRect(100, 100, 319, 599))
      : BWindow(frame, "main", B_TITLED_WINDOW, 0) {}
  void MessageReceived(BMessage* message) override {
    got.push_back(message->what);
    BWindow::MessageReceived(message);
  }
  int Count(uint32 what) const {
    int n = 0;
    for (uint32 w : got) n += w == what;
    return n;
  }
  std::vector<uint32> got;
};

struct ProgramOut {
  uint8 channel;
  uint8 program;
  bigtime_t time;  // system time of its frame
};

class ViewRig {
 public:
  // With probe: the probe feeds the view's input and records its output.
  // The window's frame stands for the place remembered from the last run.
  explicit ViewRig(bool probe = true, BRect windowFrame = BRect(100, 100, 319, 599)) {
    kalvo_view_env().texts = &english();
    window = new RecWindow(windowFrame);
    view = new TKalvoView(window->Bounds());
    // As the main window does: it takes the size the view laid out.
    window->ResizeTo(view->Frame().Width(), view->Frame().Height());
    window->AddChild(view);
    window->Show();
    run_loop_until([&] { return window->Count(MSG_UPDATE_MENU_VIEW_RQTD) > 0; }, kDeadline);
    if (probe) {
      const std::string client = BMidiRoster::ClientName();
      probeOk = fProbe.Open("probe") &&
                jack_connect(fProbe.Client(), fProbe.OutPort().c_str(), (client + ":Vintaro Kalivox IN").c_str()) == 0 &&
                jack_connect(fProbe.Client(), (client + ":Vintaro Kalivox OUT").c_str(), fProbe.InPort().c_str()) == 0;
    }
    Settle();
  }
  ~ViewRig() {
    fProbe.Close();
    if (window->Lock()) window->Quit();
    run_loop_for(20000);
  }

  // Lets queued reports reach the view, then forgets what the probe has seen.
  void Settle() {
    run_loop_for(60000);
    fProbe.ClearReceived();
  }

  // Sends raw bytes into the view's input; returns the system time of their frame.
  bigtime_t Send(std::vector<uint8_t> bytes) {
    uint32_t cycle = 0;
    if (!fProbe.Send({kalvo_test::MidiEvent{0, std::move(bytes)}}, &cycle)) return -1;
    return to_system_clock(bigtime_t(jack_frames_to_time(fProbe.Client(), cycle)));
  }
  bigtime_t SendGMSystemOn() { return Send({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}); }

  std::vector<ProgramOut> Programs() const {
    std::vector<ProgramOut> out;
    for (const kalvo_test::ReceivedEvent& e : fProbe.Received())
      if (e.bytes.size() == 2 && (e.bytes[0] & 0xF0) == 0xC0)
        out.push_back({uint8(e.bytes[0] & 0x0F), e.bytes[1],
                       to_system_clock(bigtime_t(jack_frames_to_time(fProbe.Client(), e.cycle + e.frame)))});
    return out;
  }
  std::vector<ProgramOut> ProgramsOn(uint8 channel) const {
    std::vector<ProgramOut> out;
    for (const ProgramOut& p : Programs())
      if (p.channel == channel) out.push_back(p);
    return out;
  }
  // Runs the loop until `count` Program Changes have left in all.
  bool WaitPrograms(size_t count, bigtime_t timeout = kDeadline) {
    return run_loop_until([&] { return Programs().size() >= count; }, timeout);
  }

  // Posts a menu choice as its item would send it.
  void Post(int16 channel, int16 inst, bigtime_t when) {
    BMessage choice(MSG_INST_SELECTED);
    choice.AddInt16("Channel", channel);
    choice.AddInt16("CurInstrument", inst);
    choice.AddInt64("when", when);
    window->PostMessage(&choice, view);
  }
  void Flush() { run_loop_for(30000); }

  TInstManageView* Row(int16 channel) const {
    return channel == CHANNEL_MASTER ? static_cast<TInstManageView*>(view->MasterView())
                                     : view->TrackView(channel);
  }

  RecWindow* window = nullptr;
  TKalvoView* view = nullptr;
  bool probeOk = false;

 private:
  kalvo_test::MidiProbe fProbe;
};

// The item of a row's menu (at any depth) whose message carries `code`; the opener of a
// submenu counts, so 8g finds the group opener first.
inline BMenuItem* find_choice(BMenu* menu, int16 code) {
  for (int32 i = 0; i < menu->CountItems(); i++) {
    BMenuItem* item = menu->ItemAt(i);
    if (item->Message() != nullptr && item->Message()->GetInt16("CurInstrument", -100) == code)
      return item;
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = find_choice(item->Submenu(), code)) return found;
  }
  return nullptr;
}

// A user's choice: the item invokes itself as a click would.
inline bool choose(TInstManageView* row, int16 code) {
  BMenuItem* item = find_choice(row->InstMenu(), code);
  return item != nullptr && item->Invoke() == B_OK;
}

}  // namespace channel_test

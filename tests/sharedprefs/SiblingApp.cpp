// A second program of the same maker, for the end-to-end tests of the shared preferences: it
// keeps "AccKeyFormat" and "FlatToolBar" in its store, so the common preferences window can
// show rows from two programs. Its window holds one button, "S) Shared Preferences" in the
// current accelerator format, which opens the common preferences window; every '_ipc' it
// receives goes to its store and relabels the button. Ctrl+Q quits.
//
// With $KALVO_TEST_PROBE naming a folder it writes sibling.txt there (button label, format,
// flat tool bar) at start and after each change, whole or not at all.
#include <IAPItem.h>
#include <IAPWin.h>
#include <InterAppPrefs.h>
#include <SharedPrefsProtocol.h>

#include <Button.h>
#include <KORApp.h>
#include <KORView.h>
#include <KORWin.h>
#include <TextUtils.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr const char* kSignature = "application/x-vnd.KORVAL-KalvoSibling";
constexpr uint32 MSG_SHARED_PREFS = 'scpr';

TInterAppPrefs gStore;

std::string format() {
  std::string value = TIAPItemAccKeyFormat::DEFAULT;
  gStore.GetString(TIAPItemAccKeyFormat::NAME, &value);
  return value;
}

std::string button_label() {
  return korval::merge_accelerator_key(format(), "S", "Shared Preferences");
}

class TSiblingApp : public TKORApp {
 public:
  TSiblingApp() : TKORApp(kSignature) {
    gStore.SetAppSignatureRef(kSignature);
    gStore.AddItem(new TIAPItemAccKeyFormat);
    gStore.AddItem(new TIAPItemFlatToolBar);
    fWindow = new TKORWin(BRect(320, 400, 579, 459), "Kalvo Sibling", B_TITLED_WINDOW,
                          B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    auto* view = new TKORView(fWindow->Bounds(), "SiblingView", B_FOLLOW_ALL, B_WILL_DRAW);
    fButton = new BButton(BRect(10, 10, 249, 45), "SharedPrefs", button_label().c_str(),
                          new BMessage(MSG_SHARED_PREFS));
    view->AddChild(fButton);
    fWindow->AddMainChild(view);
    fButton->SetTarget(this);
    fWindow->AddShortcut('Q', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED), this);
    fWindow->Show();
    Report();
  }

  void MessageReceived(BMessage* message) override {
    switch (message->what) {
      case IAP_VALUE_MSG:
        gStore.SetValue(*message);
        if (fWindow->Lock()) {
          fButton->SetLabel(button_label().c_str());
          fWindow->Unlock();
        }
        Report();
        break;
      case MSG_SHARED_PREFS: {
        fWindow->Lock();
        BRect frame = fWindow->Frame();
        fWindow->Unlock();
        frame.top += 20;
        gStore.ShowWindow(frame);
        break;
      }
      default:
        TKORApp::MessageReceived(message);
    }
  }

  bool QuitRequested() override { return true; }

  void Quit() override {
    gStore.CloseWindow(false);
    if (fWindow != nullptr && fWindow->Lock()) fWindow->Quit();
    fWindow = nullptr;
    gStore.QuitWindow();
    TKORApp::Quit();
  }

 private:
  void Report() {
    const char* folder = std::getenv("KALVO_TEST_PROBE");
    if (folder == nullptr || *folder == '\0') return;
    bool flat = false;
    gStore.GetBool(TIAPItemFlatToolBar::NAME, &flat);
    const std::string path = std::string(folder) + "/sibling.txt";
    {
      std::ofstream out(path + ".part");
      out << "button=" << button_label() << "\n"
          << "format=" << format() << "\n"
          << "flat_tool_bar=" << (flat ? 1 : 0) << "\n";
    }
    std::rename((path + ".part").c_str(), path.c_str());
  }

  TKORWin* fWindow = nullptr;
  BButton* fButton = nullptr;
};

}  // namespace

int main() {
  auto* app = new TSiblingApp;
  app->Run();
  delete app;
  return 0;
}

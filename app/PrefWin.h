// TPrefWin: the preferences dialog. Its layout is not code: it is the archived view
// 'ARCV' "PrefViewRsrc" among the program's resources, made at build time from
// resources/PrefView.layout. Without that resource (or with one that lacks a control)
// InitCheck stays B_NO_INIT and the window is never shown.
//
// The application makes it on first request and sets itself as its target: the view's
// 'pnfc' and 'plgc' go there. '_ipc', '_nlc' and 'lgfd' are passed on to the view; '_lgc'
// retitles the window (under the language semaphore) and is passed on. A close by the user
// is a Cancel, then only hides the window.
#pragma once

#include <KORDlgWin.h>

class TPrefView;

class TPrefWin : public TKORDlgWin {
 public:
  static constexpr type_code LAYOUT_TYPE = 'ARCV';
  static constexpr const char* LAYOUT_NAME = "PrefViewRsrc";

  explicit TPrefWin(BRect frame);
  ~TPrefWin() override;

  status_t InitCheck() const { return fInitStatus; }
  void SetWinTitle();
  void LanguageChanged();

  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;

  TPrefView* PrefView() const { return fPrefView; }

 private:
  status_t fInitStatus = B_NO_INIT;
  TPrefView* fPrefView = nullptr;
};

// TDoubleAboutView: the about window's view with two tabs, the program page and the language
// page, and the OK button under them.
//
// Messages it handles:
//   '_nlc'  the language folder changed   the language page rebuilds its menu; with the
//           string "LangFolderName" the page first takes that folder
#pragma once

#include "KORAboutView.h"

#include <LangProtocol.h>

class BTabView;
class TAppInfoView;
class TLangInfoView;

class TDoubleAboutView : public TKORAboutView {
 public:
  // Pages not given are made here; the language page gets the program page's frame. The
  // view is then sized to its tab view and button.
  explicit TDoubleAboutView(BRect frame, TAppInfoView* appInfo = nullptr,
                            TLangInfoView* langInfo = nullptr);

  void SetAppInfo(const char* name, const char* version, const char* rights) override;
  // Under the window's lock: relabels the tabs and the button and passes the table to both
  // pages.
  void SetLLTRef(TLLT* llt) override;
  std::string AppName() const override;
  void SetViewLabel();
  void NodeLanguageChanged(BMessage* message);

  void MessageReceived(BMessage* message) override;

  BTabView* TabView() const { return fTabView; }
  TAppInfoView* AppInfo() const { return fAppInfo; }
  TLangInfoView* LangInfo() const { return fLangInfo; }

 private:
  BTabView* fTabView;
  TAppInfoView* fAppInfo;
  TLangInfoView* fLangInfo;
};

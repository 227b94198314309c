// TSimpleAboutView: the about window's view of one page, the program page, with the OK
// button under it. The window makes it when it is given no view.
#pragma once

#include "KORAboutView.h"

class TAppInfoView;

class TSimpleAboutView : public TKORAboutView {
 public:
  // Without a page one is made; the view is then sized to the page and the button.
  explicit TSimpleAboutView(BRect frame, TAppInfoView* appInfo = nullptr);

  void SetAppInfo(const char* name, const char* version, const char* rights) override;
  void SetLLTRef(TLLT* llt) override;
  std::string AppName() const override;

  TAppInfoView* AppInfo() const { return fAppInfo; }

 private:
  TAppInfoView* fAppInfo;
};

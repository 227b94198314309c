/*
 * Assembles the two pages in a tab view with the OK button below, and sizes itself to fit them. A
 * new language table enters through SetLLTRef, which relabels the tabs and button and hands the
 * table to the language page. A language folder message goes to the language page alone, and other
 * messages fall through to the base class, which handles OK and cancel.
 */
#include "DoubleAboutView.h"

#include "AppInfoView.h"
#include "LangInfoView.h"

#include <LLT.h>

#include <Button.h>
#include <TabView.h>
#include <Window.h>

namespace {
constexpr float TAB_VIEW_TOP = 5;
constexpr float BUTTON_GAP = 15;
constexpr float BOTTOM_GAP = 15;
}  // namespace

TDoubleAboutView::TDoubleAboutView(BRect frame, TAppInfoView* appInfo, TLangInfoView* langInfo)
    : TKORAboutView(frame),
      fTabView(new BTabView(BRect(0, TAB_VIEW_TOP, 320, 191), "TabViewAbout",
                            B_WIDTH_AS_USUAL_TAB, B_FOLLOW_ALL)),
      fAppInfo(appInfo != nullptr ? appInfo : new TAppInfoView),
      fLangInfo(langInfo != nullptr ? langInfo : new TLangInfoView(fAppInfo->Frame())) {
  // SetViewLabel addresses the tabs by index, so this order must match it: program page 0,
  // language page 1.
  fTabView->AddTab(fAppInfo);
  fTabView->AddTab(fLangInfo);
  AddChild(fTabView);

  // The tab view follows this view's sides, so it gets its own size after this view's.
  const BRect page = fAppInfo->Bounds();
  // With a page height of 290 and a tab height of, say, 25, the tabs end at 5 + 25 + 290 = 320 and
  // the button starts at 335.
  const float tabsBottom = TAB_VIEW_TOP + fTabView->TabHeight() + page.Height();
  AddButtonOK(tabsBottom + BUTTON_GAP);
  ResizeTo(page.Width(), fButtonOK->Frame().bottom + BOTTOM_GAP);
  fTabView->MoveTo(0, TAB_VIEW_TOP);
  fTabView->ResizeTo(page.Width(), tabsBottom - TAB_VIEW_TOP);
  // AddButtonOK centred the button in the old width, so it is centred again now that the view has
  // its final one.
  FitButtonOK();
}

void TDoubleAboutView::SetAppInfo(const char* name, const char* version, const char* rights) {
  fAppInfo->SetAppInfo(name, version, rights);
}

void TDoubleAboutView::SetLLTRef(TLLT* llt) {
  BWindow* window = Window();
  // If the lock fails, the old table and labels both stay.
  if (window != nullptr && !window->Lock()) return;
  fLLT = llt;
  SetViewLabel();
  fLangInfo->SetLLTRef(llt);
  fTabView->Invalidate();
  if (window != nullptr) window->Unlock();
}

std::string TDoubleAboutView::AppName() const { return fAppInfo->AppName(); }

void TDoubleAboutView::SetViewLabel() {
  if (fLLT == nullptr) return;
  fTabView->TabAt(0)->SetLabel(fLLT->Text("About_Win_Tab_About"));
  fTabView->TabAt(1)->SetLabel(fLLT->Text("About_Win_Tab_Lang"));
  fButtonOK->SetLabel(fLLT->Text("About_Win_Button_OK"));
  FitButtonOK();
}

void TDoubleAboutView::NodeLanguageChanged(BMessage* message) {
  std::vector<std::string> folders;
  const char* folder = nullptr;
  for (int32 i = 0; message->FindString(LANG_FOLDER_FIELD, i, &folder) == B_OK; i++)
    folders.emplace_back(folder);
  // A message without folders keeps the page's current ones, but the menu is still marked for
  // rebuilding below, as the files in them may have changed.
  if (!folders.empty()) fLangInfo->SetLangFolders(std::move(folders));
  fLangInfo->SetNeedSetMField();
}

void TDoubleAboutView::MessageReceived(BMessage* message) {
  if (message->what == MSG_NODE_LANGUAGE_CHANGED) {
    NodeLanguageChanged(message);
    return;
  }
  TKORAboutView::MessageReceived(message);
}

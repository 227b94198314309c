// TKORAboutWin: the about window, a dialog that can be neither resized nor zoomed, sized to
// its view. Closing it only hides it.
//
// System messages and codes that do not begin with an underscore are the dialog window's;
// the other codes beginning with one ('_nlc' among them) are posted on to the view.
#pragma once

#include <KORDlgWin.h>

class TKORAboutView;
class TLLT;

class TKORAboutWin : public TKORDlgWin {
 public:
  // Without a view, a TSimpleAboutView of frame's size is made. The view is moved to (0, 0)
  // and the window takes its size.
  explicit TKORAboutWin(BRect frame, TKORAboutView* view = nullptr);
  ~TKORAboutWin() override;

  // Keeps the table (not owned), sets the title and relabels the view.
  void SetLLTRef(TLLT* llt);
  // Title_1, the view's application name, Title_2, under the window's lock; nothing without
  // a table.
  void SetWinTitle();
  void SetAppInfo(const char* name, const char* version, const char* rights);

  void MessageReceived(BMessage* message) override;

  TKORAboutView* AboutView() const { return fAboutView; }

 private:
  TLLT* fLLT = nullptr;
  TKORAboutView* fAboutView;
};

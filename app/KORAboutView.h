// TKORAboutView: the base of the about window's views. It holds the language table the views
// are labelled from and the OK button, which hides the window; Enter presses that button,
// which is the window's default.
//
// Messages it handles:
//   '_ok'   the OK button           hides the window
//   '_cnc'  a cancel from the window hides the window
#pragma once

#include <KORDlgView.h>

#include <string>

class BButton;
class TLLT;

class TKORAboutView : public TKORDlgView {
 public:
  // The three characters in the low three bytes.
  static constexpr uint32 MSG_OK = '_ok';
  static constexpr uint32 MSG_CANCEL = '_cnc';

  // Named "AboutView", on the panel grey.
  explicit TKORAboutView(BRect frame);

  virtual void SetAppInfo(const char* name, const char* version, const char* rights);
  virtual void SetLLTRef(TLLT* llt);
  virtual std::string AppName() const;
  virtual void ButtonOKClicked();

  void MessageReceived(BMessage* message) override;
  void AttachedToWindow() override;
  void AllAttached() override;
  void ShortCutDown(int32 rawChar, int32 keyCode) override;

  BButton* ButtonOK() const { return fButtonOK; }

 protected:
  // The OK button "ButtonOK", centred, its top at top. Both forms put it under their page.
  void AddButtonOK(float top);
  // After a relabel: at least its usual width, wider when the label needs it, and centred.
  void FitButtonOK();

  TLLT* fLLT = nullptr;
  BButton* fButtonOK = nullptr;
};

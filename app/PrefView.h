// TPrefView: the preferences dialog's one view, built from the archived layout. Every control
// acts on gPref at once; OK keeps the state and writes the preferences, Cancel (Escape, the
// close box) puts back the state the dialog started from and announces what that changed.
//
// Messages it handles (the controls send theirs to it):
//   'cnof' note-on flash box: gPref follows it, 'pnfc' to the window's target
//   'cncn' no-confirm box: gPref follows it, nothing announced
//   'mlng' language menu item ("LangFileName": full path, "" for the built-in text): gPref
//          follows it, 'plgc' to the target
//   '_ok', '_cnc', '_hlp' the three buttons
//   '_lgc' relabel (under the language semaphore), '_ipc' relabel (accelerator format),
//   '_nlc' rebuild the language menu, 'lgfd' a dropped file was chosen and saved: it becomes
//          the language Cancel returns to, and the menu is rebuilt
#pragma once

#include <KORDlgView.h>
#include <Pref.h>

class BButton;
class BCheckBox;
class BMenuField;

enum : uint32 {
  MSG_CBOX_NOTE_ON_FLASH = 'cnof',
  MSG_CBOX_NO_CONFIRM = 'cncn',
  MSG_BUTTON_OK = '_ok',
  MSG_BUTTON_CANCEL = '_cnc',
  MSG_MENU_LANGUAGE = 'mlng',
};

class TPrefView : public TKORDlgView {
 public:
  static constexpr const char* LANG_FILE_FIELD = "LangFileName";

  explicit TPrefView(BMessage* archive);
  ~TPrefView() override;

  // Whether the archive held the six controls by their names and classes; a view without
  // them is never shown.
  bool IsComplete() const;

  void MessageReceived(BMessage* message) override;
  void AttachedToWindow() override;
  void AllAttached() override;
  // Escape clicks Cancel, F1 Help; other function keys do nothing.
  void ShortCutDown(int32 rawChar, int32 keyCode) override;

  void SetViewLabel();
  void SetMFieldLanguage();
  void ReloadLanguageFiles();
  void UpdateCompos();
  // Marks the first item whose file is gPref's byte for byte; none when no item is.
  void UpdateMFieldCompo();
  // To the window's target (the application).
  void NotifyPrefChange(uint32 code);
  void NotifyPrefChange(BMessage* message);
  // 'pnfc' if note-on flash differs, then 'plgc' if the language file does.
  void NotifyPrefDiffe(const TPref& before, const TPref& after);

  void ButtonOKClicked();
  void ButtonCancelClicked();
  void MFieldLanguageChanged();
  void CBoxNoteOnFlashClicked();
  void CBoxNoConfirmClicked();
  void MenuHelpClicked();
  void LanguageChanged();
  void NodeLanguageChanged();
  void LanguageFileDropped();
  void IAPChanged();

  BButton* ButtonCancel() const { return fButtonCancel; }
  BButton* ButtonHelp() const { return fButtonHelp; }
  BButton* ButtonOK() const { return fButtonOK; }
  BCheckBox* CBoxNoConfirm() const { return fCBoxNoConfirm; }
  BCheckBox* CBoxNoteOnFlash() const { return fCBoxNoteOnFlash; }
  BMenuField* MFieldLanguage() const { return fMFieldLanguage; }
  const TPref& StartState() const { return fStartState; }

 private:
  BButton* fButtonCancel = nullptr;
  BButton* fButtonHelp = nullptr;
  BButton* fButtonOK = nullptr;
  BCheckBox* fCBoxNoConfirm = nullptr;
  BCheckBox* fCBoxNoteOnFlash = nullptr;
  BMenuField* fMFieldLanguage = nullptr;
  TPref fStartState;
};

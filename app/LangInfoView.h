// TLangInfoView: the about window's language page: a menu of the languages found (the
// language folder's files and the built-in text) and the details of the one marked: its
// name, file, translator, special thanks and number of texts.
//
// Messages it handles:
//   'ABml'  a language was picked in the menu   shows its details
#pragma once

#include <KORDlgView.h>
#include <LangFiles.h>

#include <string>
#include <vector>

class BMenuField;
class BScrollView;
class BStringView;
class BTextView;
class TLLT;

class TLangInfoView : public TKORDlgView {
 public:
  static constexpr uint32 MSG_LANGUAGE_ITEM = 'ABml';

  // Named "LangInfoView"; its children are placed inside frame.
  explicit TLangInfoView(BRect frame);

  // The folders the list is read from, in the order of korval::get_lang_files.
  void SetLangFolders(std::vector<std::string> folders);
  // Keeps the table, relabels the page and shows the marked language's details again.
  void SetLLTRef(TLLT* llt);
  // Rebuilds the menu now when the page is in a window, else once it is attached.
  void SetNeedSetMField();
  // Shows the details again now when the page is in a window, else once it is attached.
  void SetNeedSetInfo();
  // Fills the language list from the folder and makes one item ('ABml') per language.
  void SetMField();
  // The details of the marked language, headed in the current language; nothing without a
  // marked item or a table.
  void SetInfo();
  void ClearInfo();
  void SetViewLabel();
  void MFieldLanguageChanged();

  void MessageReceived(BMessage* message) override;
  void AllAttached() override;

  BMenuField* LanguageField() const { return fMField; }
  BStringView* InfoTitle() const { return fInfoTitle; }
  BTextView* InfoView() const { return fInfo; }
  const korval::TLangList& LangList() const { return fLangList; }

 private:
  void DealNeedSetMField();
  void DealNeedSetInfo();

  korval::TLangList fLangList;
  std::vector<std::string> fLangFolders;
  bool fNeedSetMField = true;
  bool fNeedSetInfo = true;
  TLLT* fLLT = nullptr;
  BMenuField* fMField;
  BStringView* fInfoTitle;
  BTextView* fInfo;
  BScrollView* fScroll;
};

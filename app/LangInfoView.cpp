/*
 * Lists the languages found in a menu and shows the details of the marked one. Two flags hold back
 * filling the menu and writing the details until the page is in a window; attaching it does what
 * is pending, menu first, because the details depend on the mark. The map from menu label to file
 * path links both halves. Headings come from the current table, which the page only points to, and
 * values from a temporary table loaded for each showing.
 */
#include "LangInfoView.h"

#include <LLT.h>
#include <UIHelpers.h>

#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>
#include <Window.h>

#include <string>

namespace {

constexpr float MARGIN = 10;
constexpr float FIELD_HEIGHT = 22;
constexpr float GAP = 5;
// The details box ends this far inside the page's right and bottom edges; its frame and
// scroll bar take part of that room.
constexpr float INFO_INSET = 24;

// A line of text at the page's font: as tall as a string view needs to show it whole.
float line_height(BView* view) {
  // Adding 0.999 before the cut to int rounds a fraction up: a sum of 12.2 gives 13.
  font_height height;
  view->GetFontHeight(&height);
  return float(int(height.ascent + height.descent + height.leading + 0.999f));
}

}  // namespace

TLangInfoView::TLangInfoView(BRect frame)
    : TKORDlgView(frame, "LangInfoView", B_FOLLOW_NONE, B_WILL_DRAW) {
  const BRect bounds = Bounds();
  auto* menu = new BPopUpMenu("-----");
  menu->SetRadioMode(true);
  menu->SetLabelFromMarked(true);
  fMField = new BMenuField(BRect(MARGIN, MARGIN, bounds.Width() - MARGIN, MARGIN + FIELD_HEIGHT),
                           "MFieldLanguage", "", menu);
  AddChild(fMField);

  const float captionTop = fMField->Frame().bottom + GAP;
  fInfoTitle = new BStringView(BRect(MARGIN, captionTop, bounds.Width() - MARGIN, captionTop),
                               "StrViewInfoTitle", "");
  // The view is made with no height because its font can be measured only once it exists.
  fInfoTitle->ResizeTo(fInfoTitle->Bounds().Width(), line_height(fInfoTitle));
  AddChild(fInfoTitle);

  const BRect info(MARGIN, fInfoTitle->Frame().bottom + GAP, bounds.Width() - INFO_INSET,
                   bounds.Height() - INFO_INSET);
  fInfo = new BTextView(info, "InfoView", BRect(0, 0, info.Width(), info.Height()),
                        B_FOLLOW_ALL);
  fInfo->MakeEditable(false);
  fInfo->SetWordWrap(true);
  // The scroll view becomes the parent of the text view, so only the scroll view is added to the
  // page.
  fScroll = new BScrollView("ScrlViewInfo", fInfo, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
  AddChild(fScroll);
}

void TLangInfoView::SetLangFolders(std::vector<std::string> folders) {
  fLangFolders = std::move(folders);
}

void TLangInfoView::SetLLTRef(TLLT* llt) {
  fLLT = llt;
  SetViewLabel();
  SetNeedSetInfo();
}

void TLangInfoView::SetNeedSetMField() {
  fNeedSetMField = true;
  if (Window() != nullptr) DealNeedSetMField();
}

void TLangInfoView::DealNeedSetMField() {
  if (!fNeedSetMField) return;
  BMenu* menu = fMField->Menu();
  menu->RemoveItems(0, menu->CountItems(), true);
  SetMField();
  // This reaches only items already in the menu, so it has to follow SetMField.
  menu->SetTargetForItems(this);
  // Marking sends nothing, so the details are shown for the new mark here.
  if (BMenuItem* first = menu->ItemAt(0)) first->SetMarked(true);
  fNeedSetMField = false;
  if (Window() != nullptr) {
    // Clearing first leaves the box blank when no language was found, since SetInfo then returns
    // without writing.
    ClearInfo();
    SetInfo();
  }
}

void TLangInfoView::SetMField() {
  fLangList.clear();
  korval::get_lang_files(fLangFolders, &fLangList);
  BMenu* menu = fMField->Menu();
  // Each label is the list's key, by which SetInfo gets from the marked item back to its path.
  for (const auto& [name, path] : fLangList)
    menu->AddItem(new BMenuItem(name.c_str(), new BMessage(MSG_LANGUAGE_ITEM)));
}

void TLangInfoView::SetNeedSetInfo() {
  fNeedSetInfo = true;
  if (Window() != nullptr) DealNeedSetInfo();
}

void TLangInfoView::DealNeedSetInfo() {
  if (!fNeedSetInfo) return;
  ClearInfo();
  SetInfo();
  fNeedSetInfo = false;
}

void TLangInfoView::ClearInfo() { fInfo->SetText(""); }

void TLangInfoView::SetInfo() {
  BMenuItem* marked = fMField->Menu()->FindMarked();
  if (marked == nullptr || fLLT == nullptr) return;
  BWindow* window = Window();
  // Without a window the text is written unlocked; when the lock fails, the old text stays.
  if (window != nullptr && !window->Lock()) return;
  const auto entry = fLangList.find(marked->Label());
  if (entry != fLangList.end()) {
    const std::string& path = entry->second;
    TLLT language;
    // An empty path stands for the built-in text, so its file block shows a heading with nothing
    // below.
    if (path.empty()) {
      language.Load(nullptr, TLLT::BUILTIN_TEXT_ID);
    } else {
      language.Load(path.c_str());
    }
    std::string details;
    auto block = [&](const char* heading, const std::string& value) {
      details += std::string(fLLT->Text(heading)) + "\n" + value + "\n\n";
    };
    block("About_Win_Lang_Info_Lang_Name", language.LanguageName());
    block("About_Win_Lang_Info_Lang_File_Name", path);
    block("About_Win_Lang_Info_Writer", language.Writer());
    block("About_Win_Lang_Info_Special_Thanks", language.SpecialThanks());
    block("About_Win_Lang_Info_Num_Texts", std::to_string(language.TextMap().size()));
    fInfo->SetText(details.c_str());
  }
  if (window != nullptr) window->Unlock();
}

void TLangInfoView::SetViewLabel() {
  if (fLLT == nullptr) return;
  fMField->SetLabel(fLLT->Text("About_Win_StrView_Lang_List"));
  korval::adjust_mfield_width(fMField);
  // The full width is set after the helper's adjustment, so it is the one that holds: a page 300
  // wide gives 300 - 2 * 10 = 280.
  fMField->ResizeTo(Bounds().Width() - 2 * MARGIN, fMField->Bounds().Height());
  fInfoTitle->SetText(fLLT->Text("About_Win_StrView_Lang_Info"));
  korval::adjust_strview_width(fInfoTitle);
}

void TLangInfoView::MFieldLanguageChanged() { SetInfo(); }

void TLangInfoView::MessageReceived(BMessage* message) {
  if (message->what == MSG_LANGUAGE_ITEM) {
    MFieldLanguageChanged();
    return;
  }
  TKORDlgView::MessageReceived(message);
}

void TLangInfoView::AllAttached() {
  TKORDlgView::AllAttached();
  // A handler can be a target only once it belongs to a looper, so items made before attaching are
  // aimed here.
  fMField->Menu()->SetTargetForItems(this);
  DealNeedSetMField();
  DealNeedSetInfo();
}

// The about window on Qt's offscreen platform: its layout and labels in English and Japanese,
// the language page's menu and details as the language folder changes, and how it is closed.
#include <AppInfoView.h>
#include <DoubleAboutView.h>
#include <KORAboutWin.h>
#include <LLT.h>
#include <LangInfoView.h>
#include <SimpleAboutView.h>

#include <KalvoTestLoop.h>
#include <TempFolder.h>

#include <Application.h>

#include <Button.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <StringView.h>
#include <TabView.h>
#include <TextView.h>

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kDeadline = 3000000;
const BRect kFrame(100, 120, 400, 400);

std::string language_file(const std::string& language, const std::string& writer,
                          const std::string& thanks) {
  return "[Informations]\nHeader = LLT File Format 100\nLanguage = " + language +
         "\nWriter = " + writer + "\nSpecialThanks = " + thanks + "\n[Data]\nA = 1\nB = 2\n";
}

// The five blocks of a language's details, headed in `headings`.
std::string details(const TLLT& headings, const std::string& name, const std::string& path,
                    const std::string& writer, const std::string& thanks, size_t count) {
  std::string text;
  auto block = [&](const char* key, const std::string& value) {
    text += std::string(headings.Text(key)) + "\n" + value + "\n\n";
  };
  block("About_Win_Lang_Info_Lang_Name", name);
  block("About_Win_Lang_Info_Lang_File_Name", path);
  block("About_Win_Lang_Info_Writer", writer);
  block("About_Win_Lang_Info_Special_Thanks", thanks);
  block("About_Win_Lang_Info_Num_Texts", std::to_string(count));
  return text;
}

std::vector<std::string> labels(BMenu* menu) {
  std::vector<std::string> out;
  for (int32 i = 0; i < menu->CountItems(); i++) out.push_back(menu->ItemAt(i)->Label());
  return out;
}

// How wide a text is drawn in the widget's own font.
int text_width(const QWidget* widget, const char* text) {
  return QFontMetrics(widget->font()).horizontalAdvance(QString::fromUtf8(text));
}

class AboutWin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_qt_application(); }

  void SetUp() override {
    ASSERT_FALSE(fFolder.empty());
    fs::copy_file(fs::path(getenv("KALVO_SOURCE_DIR")) / "Language" / "English.llt",
                  fFolder / "English.llt");
    ASSERT_EQ(fEnglish.Load((fFolder / "English.llt").c_str()), 0);
    ASSERT_EQ(fJapanese.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  }
  void TearDown() override {
    if (fWin != nullptr && fWin->Lock()) fWin->Quit();
    run_loop_for(20000);
  }

  // The window as the application makes it: two tabs, the program's lines, a table, and the
  // language folder posted to it.
  void Open(TLLT* table, bool postFolder = true) {
    fView = new TDoubleAboutView(kFrame);
    fWin = new TKORAboutWin(kFrame, fView);
    fWin->SetAppInfo("Vintaro Kalivox", "Ver 3.43", "Copyright (C) 2003 KORVAL");
    fWin->SetLLTRef(table);
    if (postFolder) PostFolder(true);
    fWin->Show();
    Settle();
  }
  void PostFolder(bool withName) {
    BMessage changed(MSG_NODE_LANGUAGE_CHANGED);
    if (withName) changed.AddString(LANG_FOLDER_FIELD, fFolder.c_str());
    fWin->PostMessage(&changed);
    Settle();
  }
  void Settle() { run_loop_for(50000); }
  TLangInfoView* Page() const { return fView->LangInfo(); }
  BMenu* Menu() const { return Page()->LanguageField()->Menu(); }
  std::string Details() const { return Page()->InfoView()->Text(); }
  void Pick(const std::string& label) {
    BMenuItem* item = Menu()->FindItem(label.c_str());
    ASSERT_NE(item, nullptr) << label;
    item->SetMarked(true);
    item->Invoke();
    Settle();
  }

  const kalvo_test::TempFolder fTemp{"kalvo-about"};
  const fs::path fFolder = fTemp.Path();
  TLLT fEnglish;
  TLLT fJapanese;
  TKORAboutWin* fWin = nullptr;
  TDoubleAboutView* fView = nullptr;
};

TEST_F(AboutWin, RelabelsInEachLanguageWithEveryTextFittingAndTheDetailsUnscrolled) {
  Open(&fEnglish);
  struct Case {
    const char* name;
    TLLT* table;
    std::string title;
  } cases[] = {
      {"English", &fEnglish, "About Vintaro Kalivox"},
      {"Japanese", &fJapanese, "Vintaro Kalivoxのバージョン情報"},
      {"English again", &fEnglish, "About Vintaro Kalivox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fWin->SetLLTRef(c.table);
    fView->TabView()->Select(1);
    Settle();
    const TLLT& t = *c.table;
    EXPECT_EQ(fWin->Title(), c.title);
    EXPECT_STREQ(fView->TabView()->TabAt(0)->Label(), t.Text("About_Win_Tab_About"));
    EXPECT_STREQ(fView->TabView()->TabAt(1)->Label(), t.Text("About_Win_Tab_Lang"));
    EXPECT_STREQ(fView->ButtonOK()->Label(), t.Text("About_Win_Button_OK"));
    EXPECT_STREQ(Page()->LanguageField()->Label(), t.Text("About_Win_StrView_Lang_List"));
    EXPECT_STREQ(Page()->InfoTitle()->Text(), t.Text("About_Win_StrView_Lang_Info"));
    // The marked first entry is English, headed in the window's language.
    EXPECT_EQ(Details(), details(t, "English", (fFolder / "English.llt").string(),
                                 fEnglish.Writer(), fEnglish.SpecialThanks(),
                                 fEnglish.TextMap().size()));

    // The view is the page's width, the tab view its tab row and page high, the button
    // centred 15 pixels below it and the view 15 below the button; the window fits the view.
    const BRect view = fView->Frame();
    const BRect tabs = fView->TabView()->Frame();
    const BRect ok = fView->ButtonOK()->Frame();
    EXPECT_EQ(view.LeftTop(), BPoint(0, 0));
    EXPECT_EQ(fWin->Bounds(), fView->Bounds());
    EXPECT_EQ(view.Width(), TAppInfoView::WIDTH);
    EXPECT_EQ(tabs, BRect(0, 5, TAppInfoView::WIDTH,
                          5 + fView->TabView()->TabHeight() + TAppInfoView::HEIGHT));
    EXPECT_EQ(ok.top, tabs.bottom + 15);
    EXPECT_EQ(view.bottom, ok.bottom + 15);
    EXPECT_LE(std::abs(ok.left - (view.Width() - ok.right)), 1) << ok.left << " " << ok.right;

    // Nothing cut: each text in its control's own font, and the details without scrolling.
    auto* bar = fView->TabView()->Widget()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < 2; i++)
      EXPECT_LT(text_width(bar, fView->TabView()->TabAt(i)->Label()), bar->tabRect(i).width());
    float preferred = 0, unused = 0;
    fView->ButtonOK()->GetPreferredSize(&preferred, &unused);
    EXPECT_LE(preferred, ok.Width());
    BMenuField* field = Page()->LanguageField();
    EXPECT_LE(text_width(field->Widget(), field->Label()), field->Divider());
    BStringView* caption = Page()->InfoTitle();
    EXPECT_LE(text_width(caption->Widget(), caption->Text()), caption->Bounds().Width());
    EXPECT_LE(QFontMetrics(caption->Widget()->font()).height(), caption->Bounds().Height() + 1);
    // The last line of the details (the number of texts) is in sight as the window opens.
    auto* edit = static_cast<QPlainTextEdit*>(Page()->InfoView()->Widget());
    QTextCursor last(edit->document());
    last.setPosition(int(QString::fromStdString(Details()).trimmed().size()));
    EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
    EXPECT_LE(edit->cursorRect(last).bottom(), edit->viewport()->height()) << Details();
  }
}

TEST_F(AboutWin, LanguageMenuFollowsTheFolderAndShowsThePickedLanguage) {
  std::ofstream(fFolder / "Deutsch.llt") << language_file("Deutsch (German)", "Hans", "Allen");
  Open(&fEnglish, false);
  // Attached before it knows the folder: the built-in text alone, marked and shown.
  EXPECT_EQ(labels(Menu()), std::vector<std::string>{fJapanese.LanguageName()});
  EXPECT_EQ(Details(), details(fEnglish, fJapanese.LanguageName(), "", fJapanese.Writer(),
                               fJapanese.SpecialThanks(), fJapanese.TextMap().size()));

  PostFolder(true);
  EXPECT_EQ(labels(Menu()), (std::vector<std::string>{"Deutsch (German)", "English",
                                                      fJapanese.LanguageName()}));
  EXPECT_EQ(Menu()->FindMarkedIndex(), 0);
  const std::string german = (fFolder / "Deutsch.llt").string();
  EXPECT_EQ(Details(), details(fEnglish, "Deutsch (German)", german, "Hans", "Allen", 2));

  // The built-in text has an empty file line.
  Pick(fJapanese.LanguageName());
  EXPECT_EQ(Details(), details(fEnglish, fJapanese.LanguageName(), "", fJapanese.Writer(),
                               fJapanese.SpecialThanks(), fJapanese.TextMap().size()));

  // A file gone since the list was made shows empty values and no texts.
  fs::remove(german);
  Pick("Deutsch (German)");
  EXPECT_EQ(Details(), details(fEnglish, "", german, "", "", 0));

  // The folder watch's notice names no folder: the stored one is read again, and the first
  // entry is marked and shown.
  std::ofstream(fFolder / "Suomi.llt") << language_file("Suomi (Finnish)", "Aino", "");
  PostFolder(false);
  EXPECT_EQ(labels(Menu()), (std::vector<std::string>{"English", "Suomi (Finnish)",
                                                      fJapanese.LanguageName()}));
  EXPECT_EQ(Menu()->FindMarkedIndex(), 0);
  EXPECT_EQ(Details(), details(fEnglish, "English", (fFolder / "English.llt").string(),
                               fEnglish.Writer(), fEnglish.SpecialThanks(),
                               fEnglish.TextMap().size()));
}

TEST_F(AboutWin, OkEnterAndTheCloseBoxOnlyHideItAndAppearShowsItAgain) {
  Open(&fEnglish);
  EXPECT_EQ(fWin->Flags() & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE), uint32(B_NOT_ZOOMABLE | B_NOT_RESIZABLE));
  EXPECT_EQ(fWin->DefaultButton(), fView->ButtonOK());
  struct Case {
    const char* name;
    std::function<void()> close;
  } cases[] = {
      {"OK button", [&] { fView->ButtonOK()->Invoke(); }},
      {"Enter", [&] {
         QWidget* focus = fWin->Widget()->focusWidget();
         QTest::keyClick(focus != nullptr ? focus : fWin->Widget(), Qt::Key_Return);
       }},
      {"close box", [&] { fWin->PostMessage(B_QUIT_REQUESTED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fWin->Appear();
    ASSERT_TRUE(run_loop_until([&] { return !fWin->IsHidden(); }, kDeadline));
    c.close();
    EXPECT_TRUE(run_loop_until([&] { return fWin->IsHidden(); }, kDeadline));
  }
  EXPECT_EQ(BWindow::AllWindows().back(), fWin);  // hidden, not gone
}

TEST_F(AboutWin, WithoutAViewItMakesTheOnePageForm) {
  fWin = new TKORAboutWin(kFrame);
  auto* view = dynamic_cast<TSimpleAboutView*>(fWin->AboutView());
  ASSERT_NE(view, nullptr);
  fWin->SetAppInfo("Vintaro Kalivox", "Ver 3.43", "Copyright (C) 2003 KORVAL");
  fWin->SetLLTRef(&fJapanese);
  fWin->Show();
  Settle();
  const BRect page = view->AppInfo()->Frame();
  const BRect ok = view->ButtonOK()->Frame();
  EXPECT_EQ(page.LeftTop(), BPoint(0, 0));
  EXPECT_EQ(ok.top, page.bottom + 15);
  EXPECT_EQ(view->Frame().bottom, ok.bottom + 10);
  EXPECT_EQ(fWin->Bounds(), view->Bounds());
  EXPECT_EQ(fWin->Title(), std::string("Vintaro Kalivoxのバージョン情報"));
  EXPECT_STREQ(view->ButtonOK()->Label(), fJapanese.Text("About_Win_Button_OK"));
}

}  // namespace

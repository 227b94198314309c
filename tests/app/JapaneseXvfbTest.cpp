// The program in its built-in Japanese under a real X server (our own Xvfb): the main window,
// the preferences and the about window's two pages are photographed from the server's screen
// and kept as artifacts, every built-in text has real glyphs in the program's fonts (no
// missing-glyph boxes), and every text shown fits its control.
#include <DoubleAboutView.h>
#include <Globals.h>
#include <IAPItem.h>
#include <KORAboutWin.h>
#include <KalvoApp.h>
#include <PrefView.h>
#include <PrefWin.h>
#include <SharedPrefsProtocol.h>
#include <TextUtils.h>

#include "Boxes.h"

#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <TempFolder.h>
#include <XvfbServer.h>

#include <ChannelProtocol.h>
#include <InstStringView.h>
#include <KalvoView.h>
#include <TrackView.h>
#include <WindowProtocol.h>

#include <Button.h>
#include <CheckBox.h>
#include <MenuField.h>
#include <TabView.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kalvo_test::Xvfb;

namespace {

constexpr bigtime_t kDeadline = 10000000;

// The characters of text the font (with the fonts it falls back on) has no glyph for.
QString missing_glyphs(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  int glyphs = 0;
  bool anyMissing = false;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (quint32 index : run.glyphIndexes()) {
      glyphs++;
      if (index == 0) anyMissing = true;
    }
  }
  if (!anyMissing && glyphs > 0) return "";
  // Name the characters one by one, so a failure says which.
  QString missing;
  for (QChar c : text) {
    if (c.isSpace() || c.category() == QChar::Other_Control) continue;
    QTextLayout one(QString(c), font);
    one.beginLayout();
    one.createLine();
    one.endLayout();
    for (const QGlyphRun& run : one.glyphRuns())
      for (quint32 index : run.glyphIndexes())
        if (index == 0) missing += c;
  }
  return glyphs == 0 && !text.trimmed().isEmpty() ? text : missing;
}

// Every shown label, button, check box and tab of a window whose text is wider (or taller)
// than its control, or has characters without glyphs. One line each: "what: why".
std::string unfit_texts(QWidget* top) {
  std::string faults;
  auto check = [&](QWidget* w, const QString& text, int room, int height) {
    if (text.isEmpty()) return;
    const QFontMetrics metrics(w->font());
    const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    const QString what = name + " \"" + text + "\"";
    if (const QString missing = missing_glyphs(w->font(), text); !missing.isEmpty())
      faults += (what + ": no glyph for " + missing + "\n").toStdString();
    const int width = metrics.horizontalAdvance(text);
    if (width > room)
      faults += (what + QString(": %1 wide in %2\n").arg(width).arg(room)).toStdString();
    if (metrics.height() > height + 1)
      faults += (what + QString(": %1 high in %2\n").arg(metrics.height()).arg(height)).toStdString();
  };
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(top)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      check(w, label->text(), label->contentsRect().width(), label->contentsRect().height());
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
      QStyleOptionButton option;
      option.initFrom(box);
      const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
      check(w, box->text(), box->width() - indicator, box->height());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      QStyleOptionButton option;
      option.initFrom(button);
      const int margin = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
      check(w, button->text(), button->width() - margin, button->height());
    } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < bar->count(); i++)
        check(w, bar->tabText(i), bar->tabRect(i).width(), bar->tabRect(i).height());
    }
  }
  return faults;
}

// The window as the X server shows it, kept under name in the artifacts.
QImage photograph(BWindow* window, const char* name) {
  const BRect frame = window->Frame();
  QImage image = QGuiApplication::primaryScreen()
                     ->grabWindow(0, int(frame.left), int(frame.top), frame.IntegerWidth() + 1,
                                  frame.IntegerHeight() + 1)
                     .toImage();
  const char* dir = getenv("KALVO_ARTIFACTS_DIR");
  const std::string folder = dir != nullptr ? dir : "artifacts";
  QDir().mkpath(QString::fromStdString(folder));
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
  return image;
}

bool exposed(BWindow* window) {
  QWindow* handle = window->Widget()->windowHandle();
  return handle != nullptr && handle->isExposed();
}

// An image that is one colour all over shows nothing.
int colours(const QImage& image) {
  std::vector<QRgb> seen;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (std::find(seen.begin(), seen.end(), image.pixel(x, y)) == seen.end()) {
        seen.push_back(image.pixel(x, y));
        if (seen.size() > 16) return int(seen.size());
      }
  return int(seen.size());
}

TEST(Japanese, MainPreferencesAndAboutWindowsShowEveryBuiltInTextWithGlyphsAndInItsControl) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  use_private_runtime_dir();
  Xvfb server;
  ASSERT_TRUE(server.Ready()) << "Xvfb did not start on " << server.Display();
  const kalvo_test::TempFolder folder("kalvo-ja");
  const fs::path home = folder.Path();
  ASSERT_FALSE(home.empty());
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char name[] = "test_app_japanese_xvfb";
  static char* argv[] = {name, nullptr};
  auto* qt = new QApplication(argc, argv);
  {
    kalvo_test::JackServer jack;
    ASSERT_TRUE(jack.Ok()) << jack.Log();
    fs::create_directories(home / "prog" / "Language");
    fs::copy_file(fs::path(getenv("KALVO_SOURCE_DIR")) / "Language" / "English.llt",
                  home / "prog" / "Language" / "English.llt");
    gAppPrivacy.SetProgramFile((home / "prog" / "kalvo").c_str());
    gPref.SetLanguageFile("");  // the built-in text
    Boxes boxes;
    auto* app = new TKalvoApp;
    ASSERT_NE(app->MainWin(), nullptr);
    app->BLooper::Run();
    ASSERT_EQ(gLLT.LanguageName(), "日本語 (Japanese)");

    // Every built-in text, in the font the program's controls use.
    for (const auto& [key, text] : gLLT.TextMap()) {
      EXPECT_EQ(missing_glyphs(QApplication::font(), QString::fromStdString(text)), "") << key;
    }

    TKalvoWin* win = app->MainWin();
    // Some rows with the longest texts, chosen as the rows' menus choose them.
    const std::pair<int16, int16> choices[] = {{1, 2}, {2, INST_RAND_STATIC}, {3, 24}, {4, INST_RAND_DYNAMIC}};
    for (const auto& [channel, code] : choices) {
      BMessage chosen(MSG_INST_SELECTED);
      chosen.AddInt16("Channel", channel);
      chosen.AddInt16("CurInstrument", code);
      win->PostMessage(&chosen, win->MainView());
    }
    ASSERT_TRUE(run_loop_until([&] { return exposed(win); }, kDeadline));
    run_loop_for(400000);  // the server finishes drawing
    EXPECT_GT(colours(photograph(win, "japanese_main_window.png")), 4);
    win->Lock();
    EXPECT_EQ(unfit_texts(win->Widget()), "");
    // Every voice in every form a channel row shows it fits the row's field whole.
    TTrackView* row = win->MainView()->TrackView(0);
    for (int16 code : {INST_ORG, INST_RAND_STATIC, INST_RAND_DYNAMIC, INST_GENERAL}) {
      row->SetSpecialInst(code);
      for (int16 voice = 0; voice < 128; voice++) {
        row->SetInstField(voice, voice);
        EXPECT_TRUE(row->InstField()->TextFits()) << row->InstField()->Text();
        EXPECT_GE(row->InstField()->FontSize(), TStringView::MIN_FIELD_FONT_SIZE);
      }
    }
    row->SetSpecialInst(INST_ORG);
    row->SetInstField(0, 0);
    win->Unlock();

    app->PostMessage(B_ABOUT_REQUESTED);
    ASSERT_TRUE(run_loop_until([&] { return app->AboutWin() != nullptr && exposed(app->AboutWin()); },
                               kDeadline));
    TKORAboutWin* about = app->AboutWin();
    auto* view = dynamic_cast<TDoubleAboutView*>(about->AboutView());
    ASSERT_NE(view, nullptr);
    run_loop_for(400000);
    EXPECT_EQ(std::string(about->Title()), "Vintaro Kalivoxのバージョン情報");
    const char* pages[] = {"japanese_about_window.png", "japanese_about_languages.png"};
    for (int tab = 0; tab < 2; tab++) {
      SCOPED_TRACE(pages[tab]);
      about->Lock();
      view->TabView()->Select(tab);
      about->Unlock();
      run_loop_for(400000);
      EXPECT_GT(colours(photograph(about, pages[tab])), 4);
      about->Lock();
      EXPECT_EQ(unfit_texts(about->Widget()), "");
      about->Unlock();
    }

    app->PostMessage(MSG_PREFS);
    ASSERT_TRUE(run_loop_until([&] { return app->PrefWin() != nullptr && exposed(app->PrefWin()); },
                               kDeadline));
    TPrefWin* pref = app->PrefWin();
    run_loop_for(400000);
    EXPECT_EQ(std::string(pref->Title()), gLLT.Text("Pref_Win_Title"));
    EXPECT_GT(colours(photograph(pref, "japanese_preferences_window.png")), 4);
    pref->Lock();
    EXPECT_EQ(unfit_texts(pref->Widget()), "");
    // The chosen language's name shows whole in the field's button.
    EXPECT_EQ(pref->PrefView()->MFieldLanguage()->MenuLabel(), gLLT.LanguageName());
    pref->Unlock();
    // In every other letter format, passed on by the application as another program's window
    // sends it, the labels still fit and stay clear of the buttons.
    for (const char* format : {"a - ", "a・", ""}) {
      SCOPED_TRACE(format);
      BMessage changed(IAP_VALUE_MSG);
      changed.AddString(IAP_SRC_ITEM, TIAPItemAccKeyFormat::NAME);
      changed.AddString(TIAPItemAccKeyFormat::NAME, format);
      changed.AddString(IAP_SRC_APP, "application/x-vnd.KORVAL-Other");
      app->PostMessage(&changed);
      const std::string help = korval::merge_accelerator_key(format, "F1", gLLT.Text("Button_Help"));
      auto relabelled = [&] {
        if (!pref->Lock()) return false;
        const bool done = help == pref->PrefView()->ButtonHelp()->Label();
        pref->Unlock();
        return done;
      };
      ASSERT_TRUE(run_loop_until(relabelled, kDeadline));
      pref->Lock();
      TPrefView* prefView = pref->PrefView();
      EXPECT_EQ(unfit_texts(pref->Widget()), "");
      const float buttons = prefView->ButtonOK()->Frame().left;
      EXPECT_LT(prefView->CBoxNoteOnFlash()->Frame().right, buttons);
      EXPECT_LT(prefView->CBoxNoConfirm()->Frame().right, buttons);
      pref->Unlock();
    }
    EXPECT_TRUE(boxes.fTexts.empty());

    if (app->Lock()) app->Quit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app;
  }
  delete qt;  // before the server goes
}

}  // namespace

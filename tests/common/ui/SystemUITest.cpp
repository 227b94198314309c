#include "UITestSupport.h"

#include <Bitmap.h>
#include <InterfaceTesting.h>
#include <OpenerOnPath.h>
#include <SystemUI.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Seen {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
};

// Answers the next modal box with a key, remembering what it showed.
void answer_with_key(Seen* seen, Qt::Key key) {
  // Must be called before the function that shows the box, and seen must live until that function
  // returns.
  kalvo_testing::set_modal_hook([seen, key](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    seen->title = box->windowTitle().toStdString();
    seen->text = box->text().toStdString();
    // Cleared so that a second box answered by the same hook doesn't add to the first one's
    // labels.
    seen->buttons.clear();
    for (QAbstractButton* b : box->buttons()) seen->buttons.push_back(b->text().toStdString());
    QTest::keyClick(box, key);
    // A key that answers nothing must fail the test, not hang it.
    QTimer::singleShot(2000, box, [box] { box->close(); });
  });
}

class SystemUITest : public ::testing::Test {
 protected:
  void SetUp() override { widget_app(); }
  void TearDown() override {
    kalvo_testing::set_modal_hook(nullptr);
  }
};

TEST_F(SystemUITest, AlertEscapeAndLetterShortcuts) {
  struct Case {
    Qt::Key key;
    int32 expected;
  };
  // The escape button has no letter: 'o' alone answers nothing.
  for (Case c : {Case{Qt::Key_Escape, 1}, Case{Qt::Key_C, 0}}) {
    Seen seen;
    answer_with_key(&seen, c.key);
    // The result is the button's index: the letter C picks button 0, and Escape picks button 1 as
    // named by the argument after the labels. The null third label adds no button.
    EXPECT_EQ(korval::show_alert("Caption", "Text", "C) Cancel", "O) OK", nullptr, 1, B_WARNING_ALERT),
              c.expected);
    EXPECT_EQ(seen.title, "Title");
    // The caption goes above the text with an empty line between; it does not become the window
    // title.
    EXPECT_EQ(seen.text, "Caption\n\nText");
    EXPECT_EQ(seen.buttons.size(), 2u);
  }
}

TEST_F(SystemUITest, MessageBoxWithoutLabelShowsTheFullWidthOK) {
  Seen seen;
  answer_with_key(&seen, Qt::Key_Return);
  EXPECT_EQ(korval::show_msg("Alert", "Something & more", nullptr, B_INFO_ALERT), 0);
  ASSERT_EQ(seen.buttons.size(), 1u);
  EXPECT_EQ(seen.buttons[0], "ＯＫ");
  // The ampersand must come through unchanged and not be taken as a shortcut mark.
  EXPECT_EQ(seen.text, "Alert\n\nSomething & more");
}

TEST_F(SystemUITest, MissingHelpFileWarnsWithItsFullPath) {
  Seen seen;
  answer_with_key(&seen, Qt::Key_Return);
  std::string missing = (std::filesystem::temp_directory_path() / "kalvo-no-such-help.htm").string();
  EXPECT_FALSE(korval::show_help(missing.c_str(), "Alert", "Cannot show help: "));
  EXPECT_EQ(seen.text, "Alert\n\nCannot show help: " + missing);

  // A help file that exists goes to the desktop's opener.
  std::ofstream(missing) << "<html></html>";
  kalvo_test::OpenerOnPath opener("/bin/true");
  // The hook is still installed, so an unexpected warning would fill the text again; staying empty
  // shows that no box appeared.
  seen.text.clear();
  EXPECT_TRUE(korval::show_help(missing.c_str(), "Alert", "Cannot show help: "));
  EXPECT_TRUE(seen.text.empty());
  std::filesystem::remove(missing);
}

TEST_F(SystemUITest, WebPageThroughTheOpenerOrAWarning) {
  // /bin/true accepts any argument and reports success, which stands for a page that opened.
  kalvo_test::OpenerOnPath opener("/bin/true");
  EXPECT_TRUE(korval::show_url("https://example.org/", "Alert", "Cannot open: "));
  Seen seen;
  answer_with_key(&seen, Qt::Key_Return);
  // An address that the opener would take as an option is refused, never passed on.
  EXPECT_FALSE(korval::show_url("--help", "Alert", "Cannot open: "));
  EXPECT_EQ(seen.text, "Alert\n\nCannot open: --help");
}

TEST_F(SystemUITest, TaskListTitleAndIcons) {
  EXPECT_TRUE(korval::set_deskbar_title("Old", "My Project"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString("My Project"));

  BBitmap* large = nullptr;
  BBitmap* small = nullptr;
  EXPECT_EQ(korval::get_icons(&large, &small), B_OK);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  // Bounds are inclusive, so 0 to 31 means 32 pixels and 0 to 15 means 16.
  EXPECT_EQ(large->Bounds(), BRect(0, 0, 31, 31));
  EXPECT_EQ(small->Bounds(), BRect(0, 0, 15, 15));
  EXPECT_EQ(large->ColorSpace(), B_CMAP8);
  // Drawn: opaque in the middle, transparent in the rounded corner.
  auto* bits = static_cast<const uint8*>(large->Bits());
  // One byte per pixel in this colour space, so this is column 16 of row 16. BytesPerRow() is used
  // because rows may be padded.
  EXPECT_NE(bits[16 * large->BytesPerRow() + 16], B_TRANSPARENT_MAGIC_CMAP8);
  EXPECT_EQ(bits[0], B_TRANSPARENT_MAGIC_CMAP8);
  // The caller owns the bitmaps it receives.
  delete large;
  delete small;
  BBitmap* onlyLarge = nullptr;
  // Either size can be left out by passing null.
  EXPECT_EQ(korval::get_icons(&onlyLarge, nullptr), B_OK);
  EXPECT_NE(onlyLarge, nullptr);
  delete onlyLarge;
}

}  // namespace

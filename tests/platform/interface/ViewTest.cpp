/*
 * Checks views through the widgets and pixels they produce: resizing modes, attach and detach
 * hooks, drawing order, coordinate conversion, and the tab and scroll containers. Each test calls
 * widget_app() before it builds a view or window. Tests with a window add their views first, then
 * show it where pixels, positions or tabs matter, and end with Lock() followed by Quit(). Frames
 * count both edges, so a rectangle from 0 to 99 covers 100 pixels, and the expected numbers depend
 * on that.
 */
#include "InterfaceTestSupport.h"

#include <Bitmap.h>
#include <View.h>
#include <Window.h>
#include <InterfaceTesting.h>

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the resizing table; the name is streamed into a failed check to tell the rows apart.
struct FollowCase {
  const char* name;
  uint32 mode;
  BRect expected;  // after the parent grows by 20 × 10
};

TEST(View, ChildrenFollowTheParentByTheirResizingMode) {
  widget_app();
  const BRect start(10, 10, 29, 19);
  // Right and bottom modes shift both edges by the growth: 10 + 20 = 30 and 29 + 20 = 49.
  // Following left and right moves only the right edge, so the child widens. Centring shifts by
  // half the growth, 10 across and 5 down, which gives (20, 15).
  const FollowCase cases[] = {
      {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 19)},
      {"none", B_FOLLOW_NONE, BRect(10, 10, 29, 19)},
      {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(30, 20, 49, 29)},
      {"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 49, 19)},
      {"all", B_FOLLOW_ALL, BRect(10, 10, 49, 29)},
      {"centre", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 39, 24)},
  };
  for (const FollowCase& c : cases) {
    // A fresh parent for each row, so that growth starts from the same 100 × 50 pixels.
    BView parent(BRect(0, 0, 99, 49), "parent", B_FOLLOW_NONE, 0);
    auto* child = new BView(start, "child", c.mode, 0);
    parent.AddChild(child);
    parent.ResizeBy(20, 10);
    EXPECT_EQ(child->Frame(), c.expected) << c.name;
    // Frames are inclusive: the widget covers one pixel more than Width().
    EXPECT_EQ(child->Widget()->width(), int(c.expected.Width()) + 1) << c.name;
  }
}

// Appends a line to a log held by the test whenever a hook runs. The log is only borrowed, so it
// must outlive the view, including the window's Quit() at the end of the test.
class OrderView : public BView {
 public:
  OrderView(const char* name, std::vector<std::string>* log)
      : BView(BRect(0, 0, 9, 9), name, B_FOLLOW_NONE, 0), fLog(log) {}
  void AttachedToWindow() override { fLog->push_back(std::string("attached ") + Name()); }
  void AllAttached() override { fLog->push_back(std::string("all ") + Name()); }
  void DetachedFromWindow() override { fLog->push_back(std::string("detached ") + Name()); }

 private:
  std::vector<std::string>* fLog;
};

TEST(View, AttachHooksRunParentFirstAndAllAttachedLast) {
  widget_app();
  std::vector<std::string> log;
  auto* window = new TestWindow;
  auto* parent = new OrderView("parent", &log);
  parent->AddChild(new OrderView("child", &log));
  window->AddChild(parent);
  // AttachedToWindow goes down the tree and AllAttached comes back up, so a parent's AllAttached
  // can count on its children being ready.
  EXPECT_EQ(log, (std::vector<std::string>{"attached parent", "attached child", "all child",
                                           "all parent"}));
  EXPECT_EQ(window->FindView("child"), parent->ChildAt(0));
  EXPECT_EQ(parent->ChildAt(0)->Window(), window);
  // Emptied so that the comparison below sees only what the removal adds.
  log.clear();
  BView* child = parent->ChildAt(0);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(parent->RemoveChild(child));
  EXPECT_EQ(child->Window(), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"detached child"});
  // A removed child is no longer part of the window's tree, so the test has to delete it itself.
  delete child;
  // Quit() has to be called with the window locked.
  window->Lock();
  window->Quit();
}

// Draws a frame with lines and a filled square, then a bitmap over the children.
class DrawView : public BView {
 public:
  // Keeps only the pointer: the bitmap must stay alive as long as the view may draw.
  explicit DrawView(const BBitmap* bitmap)
      : BView(BRect(0, 0, 59, 39), "draw", B_FOLLOW_NONE, B_WILL_DRAW), fBitmap(bitmap) {
    SetViewColor(255, 255, 255);
  }
  void Draw(BRect) override {
    SetHighColor(152, 152, 152);
    // Drawn from right to left so that the pen ends at (2, 2), where the next line begins.
    StrokeLine(BPoint(30, 2), BPoint(2, 2));
    // With one point the line starts at the pen, so this runs from (2, 2) down to (2, 20).
    StrokeLine(BPoint(2, 20));
    SetHighColor(255, 0, 0);
    FillRect(BRect(40, 5, 44, 9));
  }
  // Runs once the children are painted, which is what puts the bitmap above them. Alpha mode lets
  // its transparent pixels leave the child visible, and going back to copy mode keeps later
  // drawing from being blended.
  void DrawAfterChildren(BRect) override {
    SetDrawingMode(B_OP_ALPHA);
    DrawBitmap(fBitmap, BPoint(10, 10));
    SetDrawingMode(B_OP_COPY);
  }

 private:
  const BBitmap* fBitmap;
};

TEST(View, DrawsLinesRectanglesAndBitmapsOverChildren) {
  widget_app();
  // A 4 × 4 icon: opaque blue left half, transparent right half.
  BBitmap icon(BRect(0, 0, 3, 3), B_CMAP8);
  ASSERT_TRUE(icon.IsValid());
  EXPECT_EQ(icon.BytesPerRow(), 4);
  // Sixteen pixels of four bytes each, in the order blue, green, red, alpha.
  uint8 rgba[16 * 4];
  for (int i = 0; i < 16; i++) {
    // i % 4 is the column. Pixel 6, for example, lies in row 1, column 2, and so is transparent.
    bool left = i % 4 < 2;
    rgba[i * 4 + 0] = 255;  // blue
    rgba[i * 4 + 1] = 0;
    rgba[i * 4 + 2] = 0;
    rgba[i * 4 + 3] = left ? 255 : 0;
  }
  icon.SetBits(rgba, sizeof rgba, 0, B_RGBA32);
  // Byte 3 is the last pixel of the top row. Its alpha was 0, so the conversion to palette indexes
  // must yield the transparent index.
  EXPECT_EQ(static_cast<uint8*>(icon.Bits())[3], B_TRANSPARENT_MAGIC_CMAP8);

  auto* window = new TestWindow(BRect(50, 50, 149, 99));
  auto* view = new DrawView(&icon);
  // A green child under the bitmap: the bitmap must be drawn over it.
  auto* child = new BView(BRect(8, 8, 20, 20), "child", B_FOLLOW_NONE, 0);
  child->SetViewColor(0, 255, 0);
  view->AddChild(child);
  window->AddChild(view);
  window->Show();
  QImage shot = kalvo_testing::grab_window(window);
  ASSERT_FALSE(shot.isNull());
  // The view sits at the window's origin, so view coordinates serve directly as pixel positions in
  // the shot.
  EXPECT_EQ(QColor(shot.pixel(15, 2)), QColor(152, 152, 152));  // first line
  EXPECT_EQ(QColor(shot.pixel(2, 15)), QColor(152, 152, 152));  // line from the pen
  EXPECT_EQ(QColor(shot.pixel(42, 7)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(44, 9)), QColor(255, 0, 0));      // rectangle edges inclusive
  EXPECT_EQ(QColor(shot.pixel(45, 9)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(0, 0, 255));     // bitmap over the child
  EXPECT_EQ(QColor(shot.pixel(12, 10)), QColor(0, 255, 0));     // transparent part shows the child
  EXPECT_EQ(QColor(shot.pixel(30, 30)), QColor(255, 255, 255));
  window->Lock();
  window->Quit();
}

TEST(View, MeasuresTextAndConvertsToScreen) {
  widget_app();
  auto* window = new TestWindow(BRect(120, 80, 319, 179));
  auto* view = new BView(BRect(5, 7, 50, 30), "v", B_FOLLOW_NONE, 0);
  window->AddChild(view);
  window->Show();
  // Compares widths with each other, not with fixed numbers, because they depend on the font in
  // use.
  EXPECT_GT(view->StringWidth("WWWW"), view->StringWidth("W"));
  EXPECT_EQ(view->StringWidth(""), 0.0f);
  BPoint screen = view->ConvertToScreen(BPoint(1, 2));
  // The offsets add up: 120 + 5 + 1 = 126 across and 80 + 7 + 2 = 89 down.
  EXPECT_EQ(screen, BPoint(window->Frame().left + 5 + 1, window->Frame().top + 7 + 2));
  EXPECT_EQ(window->ConvertToScreen(BPoint(0, 0)), window->Frame().LeftTop());
  EXPECT_EQ(view->ConvertFromScreen(screen), BPoint(1, 2));
  // The arguments are the distances between edges, so 99 by 49 means 100 × 50 pixels.
  window->ResizeTo(99, 49);
  EXPECT_EQ(window->Bounds(), BRect(0, 0, 99, 49));
  EXPECT_EQ(window->TopView()->Frame(), BRect(0, 0, 99, 49));
  window->MoveTo(30, 40);
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(30, 40));
  window->Lock();
  window->Quit();
}

}  // namespace

#include <ScrollView.h>
#include <TabView.h>
#include <TextView.h>

#include <QTabBar>

namespace {

TEST(View, TabViewShowsOnePageAndScrollViewWrapsItsText) {
  widget_app();
  auto* window = new TestWindow(BRect(0, 0, 319, 239));
  auto* tabs = new BTabView(BRect(0, 5, 320, 191), "TabViewAbout");
  auto* about = new BView(BRect(0, 0, 320, 150), "AppInfoView", B_FOLLOW_NONE, 0);
  auto* lang = new BView(BRect(0, 0, 320, 150), "LangInfoView", B_FOLLOW_NONE, 0);
  auto* text = new BTextView(BRect(10, 40, 280, 120), "InfoView", BRect(0, 0, 270, 80));
  text->MakeEditable(false);
  text->SetText("Name\nEnglish\n\n");
  auto* scroll = new BScrollView("ScrlViewInfo", text, B_FOLLOW_NONE, 0, false, true, B_FANCY_BORDER);
  lang->AddChild(scroll);
  tabs->AddTab(about);
  tabs->AddTab(lang);
  // Qt takes a single & in a tab's text as the mark of a shortcut letter, so the label must reach
  // the tab bar with the & doubled.
  tabs->TabAt(0)->SetLabel("About & more");
  window->AddChild(tabs);
  window->Show();

  EXPECT_EQ(tabs->CountTabs(), 2);
  EXPECT_GT(tabs->TabHeight(), 0);
  // The first tab is selected without a call to Select().
  EXPECT_EQ(tabs->Selection(), 0);
  EXPECT_FALSE(about->IsHidden());
  EXPECT_TRUE(lang->IsHidden());
  tabs->Select(1);
  EXPECT_TRUE(about->IsHidden());
  EXPECT_FALSE(lang->IsHidden());
  auto* bar = tabs->Widget()->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->tabText(0), QString("About && more"));  // shown as "About & more"
  EXPECT_EQ(bar->currentIndex(), 1);

  // The frame adds the border on every side and the bar's width on the right.
  EXPECT_EQ(scroll->Frame(), BRect(8, 38, 282 + B_V_SCROLL_BAR_WIDTH, 122));
  // The text view now lies inside the scroll view, so its position counts from there. The border
  // is 2 wide, which also explains the frame's corner: 10 - 2 = 8 and 40 - 2 = 38.
  EXPECT_EQ(text->Frame().LeftTop(), BPoint(2, 2));
  EXPECT_FALSE(text->IsEditable());
  EXPECT_STREQ(text->Text(), "Name\nEnglish\n\n");
  // 4 for the name, 7 for the language and 3 line breaks make 14.
  EXPECT_EQ(text->TextLength(), 14);
  window->Lock();
  window->Quit();
}

}  // namespace

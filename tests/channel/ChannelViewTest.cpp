// The main view without looking at MIDI output: layout, texts, the menu, lighting, requests
// to the window and malformed messages.
#include "ChannelTestSupport.h"

#include <CheckBox.h>
#include <InstStringView.h>
#include <KORView.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextKeys.h>
#include <UIHelpers.h>

#include <QMenu>
#include <QMouseEvent>

#include <cstdlib>

using namespace channel_test;

namespace {

// Runs the main view without a probe and checks what a user or the window can see of it: frames,
// texts, menu items, colours and the requests it posts. Each test builds a ViewRig, drives the
// view with posted messages, Qt mouse events or menu items that invoke themselves, and runs the
// loop before it reads the result. A check made before that Flush would see the old state. The
// text table in kalvo_view_env() is shared by the whole program, and each new rig points it back
// to English. The environment registered here supplies the server, the texts and the language
// semaphore before the first test; GoogleTest owns and deletes it.
testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment);

std::string T(const char* key) { return kalvo_text(key); }
// Looks the text up at the moment of the call, so after a switch of the table the same n gives the
// name in the new language.
std::string V(int n) { return T(gm_voice_key(n).c_str()); }

// Compares the visible colour only; alpha is left out.
bool same(rgb_color a, rgb_color b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// `count` presses and releases of the left button at `at`, as quick as a double click.
void click(QWidget* widget, QPoint at, int count) {
  // Starts from a known button state, so that what an earlier click left behind can't decide
  // whether the first press here counts as new.
  TKORView::ResetPreviousButtons();
  for (int i = 0; i < count; i++)
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const bool press = type == QEvent::MouseButtonPress;
      // Qt reports the buttons held after the event: the left one during a press, none on its
      // release.
      QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                        press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      // Delivered at once and straight to this widget, with no search for the child under the
      // point. The event may therefore live on the stack, and the caller picks the receiver.
      QApplication::sendEvent(widget, &event);
    }
}

std::vector<QMenu*> shown_menus() {
  std::vector<QMenu*> menus;
  // Popup menus are top-level widgets in Qt. Menus that exist but are closed also turn up here,
  // hence the test for visibility.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu != nullptr && menu->isVisible()) menus.push_back(menu);
  return menus;
}

// One set of rows to hide. The channels count from 0, so {1, 2} hides what the user calls 2 and 3.
// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct LayoutCase {
  const char* name;
  std::vector<int16> hidden;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, FramesOfTheTitleLineAndEveryShownRow) {
  ViewRig rig(false);
  TKalvoView* view = rig.view;
  for (int16 channel : GetParam().hidden) {
    BMessage toggle(MSG_VIEW_CHANNEL);
    toggle.AddInt16("Channel", channel);
    // Called directly, not posted, so the layout is done when the loop ends and no Flush is
    // needed. Without a "Hide" field the message toggles; a channel listed twice would be shown
    // again.
    view->MenuViewChannelClicked(&toggle);
  }
  // As wide as the library makes a box of that label, and its label fits beside the box.
  BCheckBox sized(BRect(0, 5, 40, 24), "sized", "4D", nullptr);
  // The width depends on the font, so the expected value is measured on a second box with the same
  // label and not written as a number.
  korval::adjust_cbox_width(&sized);
  const float boxWidth = view->CBoxD4()->Frame().Width();
  EXPECT_FLOAT_EQ(boxWidth, sized.Frame().Width());
  EXPECT_GE(boxWidth, view->CBoxD4()->StringWidth("4D") + 20);
  // The box keeps 5 pixels free at the right edge of 219 and grows to the left: with a width of 40
  // it spans 174 to 214.
  EXPECT_EQ(view->CBoxD4()->Frame(), BRect(219 - (boxWidth + 5), 5, 214, 24));
  // The title takes what the box leaves, less a gap of 5. With a box width of 40 it ends at 37 +
  // 219 - 87 = 169, and the box starts at 174.
  EXPECT_EQ(view->TitleControl()->Frame(), BRect(37, 5, 37 + 219 - (boxWidth + 47), 24));
  EXPECT_EQ(view->MasterView()->Frame(), BRect(0, 29, 219, 58));

  // Rows start at the bottom of the master row. Each shown row moves y down by 29, and its top
  // equals the bottom of the row above. A hidden row takes no space: with channels 1 and 2 hidden,
  // row 3 follows row 0 at 87, and y ends at 58 + 14 * 29 = 464.
  float y = 58;
  for (int16 i = 0; i < 16; i++) {
    const bool hidden = std::find(GetParam().hidden.begin(), GetParam().hidden.end(), i) !=
                        GetParam().hidden.end();
    EXPECT_EQ(view->IsTrackViewHidden(i), hidden) << i;
    if (hidden) continue;
    EXPECT_EQ(view->TrackView(i)->Frame(), BRect(0, y, 219, y + 29)) << "row " << i;
    y += 29;
  }
  EXPECT_EQ(rig.window->Bounds(), BRect(0, 0, 219, y));
  EXPECT_EQ(view->Frame(), BRect(0, 0, 219, y));
  // Inside the rows.
  EXPECT_EQ(view->TrackView(0)->SlaveBox()->Frame(), BRect(5, 7, 36, 24));
  EXPECT_EQ(view->TrackView(0)->InstField()->Frame(), BRect(41, 7, 210, 25));
  EXPECT_EQ(view->MasterView()->InstField()->Frame(), BRect(41, 7, 210, 25));
  BStringView* mas = view->MasterView()->Label();
  EXPECT_STREQ(mas->Text(), "Mas");
  // Never added to a window; it only measures how wide the library makes this label.
  BStringView sizedLabel(ROW_LABEL_FRAME, "sized", "Mas");
  korval::adjust_strview_width(&sizedLabel);
  EXPECT_EQ(mas->Frame(), sizedLabel.Frame());
  EXPECT_GE(mas->Frame().Width(), mas->StringWidth("Mas"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutTest,
    ::testing::Values(LayoutCase{"AllShown", {}}, LayoutCase{"Channels2And3Hidden", {1, 2}},
                      LayoutCase{"AllHidden", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

// A remembered window place of another size (the default, or one from an older layout)
// gives the same rows: the view takes a row's width, whatever frame it was made with.
TEST(ViewLayout, RowsKeepTheirWidthWhateverFrameTheViewIsMadeWith) {
  // One frame is narrower than a row's 219 and the other wider, so a width taken from the frame
  // would show in either direction.
  for (BRect frame : {BRect(5, 24, 100, 100), BRect(240, 130, 583, 700)}) {
    ViewRig rig(false, frame);
    EXPECT_EQ(rig.view->MasterView()->Frame(), BRect(0, 29, 219, 58));
    // The title line fills the first 29 pixels and the master row the next, so channel 15 is the
    // 17th row: 493 to 522.
    EXPECT_EQ(rig.view->TrackView(15)->Frame(), BRect(0, 29 + 16 * 29, 219, 29 + 17 * 29));
    EXPECT_EQ(rig.view->TrackView(15)->InstField()->Frame(), BRect(41, 7, 210, 25));
    EXPECT_EQ(rig.window->Bounds(), BRect(0, 0, 219, 29 + 17 * 29));
  }
}

TEST(ViewChannel, HideAllShowAllAndToggleBackPostTheViewMenuUpdate) {
  ViewRig rig(false);
  // The rig's constructor has already waited for a first request, so the test counts from here and
  // not from zero.
  const int before = rig.window->Count(MSG_UPDATE_MENU_VIEW_RQTD);
  BMessage hideAll(MSG_VIEW_CHANNEL);
  hideAll.AddInt16("Channel", CHANNEL_ALL);
  hideAll.AddBool("Hide", true);
  rig.window->PostMessage(&hideAll, rig.view);
  rig.Flush();
  EXPECT_EQ(rig.window->Bounds().bottom, 58);  // ends at the master row
  bool shown[16];
  rig.view->GetShowTracks(shown);
  for (bool s : shown) EXPECT_FALSE(s);

  BMessage showAll(MSG_VIEW_CHANNEL);
  showAll.AddInt16("Channel", CHANNEL_ALL);
  showAll.AddBool("Hide", false);
  rig.window->PostMessage(&showAll, rig.view);
  BMessage toggle(MSG_VIEW_CHANNEL);
  toggle.AddInt16("Channel", 15);
  rig.window->PostMessage(&toggle, rig.view);
  // The same toggle twice: the first hides channel 15, the second brings it back.
  rig.window->PostMessage(&toggle, rig.view);
  rig.Flush();
  EXPECT_EQ(rig.window->Bounds().bottom, 58 + 16 * 29);
  EXPECT_FALSE(rig.view->IsTrackViewHidden(15));
  // One request for each of the four messages, even though the two toggles cancel out.
  EXPECT_EQ(rig.window->Count(MSG_UPDATE_MENU_VIEW_RQTD), before + 4);
}

TEST(Texts, NewRowsShowTheOriginalOfProgramZero) {
  ViewRig rig(false);
  const std::string expected = T("GM_Voice_Group_Org") + T("LPar") + V(0) + T("RPar");
  // Pins the text to a literal. Without it, keys missing from the table could give the same wrong
  // text on both sides of the checks below.
  EXPECT_EQ(expected, "Original (Acoustic Grand Piano)");
  for (int16 i = 0; i < 16; i++) EXPECT_EQ(rig.view->TrackView(i)->InstField()->Text(), expected);
  EXPECT_EQ(std::string(rig.view->MasterView()->InstField()->Text()), T("GM_Voice_Group_Org"));
  // Fits the field in English: no tooltip needed.
  EXPECT_TRUE(rig.view->TrackView(0)->InstField()->TextFits());
  EXPECT_STREQ(rig.view->TrackView(0)->InstField()->ToolTip(), "");
}

TEST(Texts, EveryDisplayCodeOfBothRowKinds) {
  ViewRig rig(false);
  TTrackView* row = rig.view->TrackView(2);
  TMasterView* master = rig.view->MasterView();
  const std::string l = T("LPar"), r = T("RPar");
  // The two arguments differ so that the text tells which one was used: INST_ORG shows the second
  // (7), the other codes the first (40). The master shows no voice in parentheses. The last case,
  // 5, is none of the display codes: a row goes blank and the master shows the missing text.
  struct Case {
    int16 code;
    std::string track;   // SetInstField(40, 7)
    std::string master;  // SetInstField(40, -1)
  } cases[] = {
      {INST_GENERAL, V(40), V(40)},
      {INST_ORG, T("GM_Voice_Group_Org") + l + V(7) + r, T("GM_Voice_Group_Org")},
      {INST_RAND_STATIC, T("GM_Voice_Rand_Static") + l + V(40) + r, T("GM_Voice_Rand_Static")},
      {INST_RAND_DYNAMIC, T("GM_Voice_Rand_Dynamic") + l + V(40) + r, T("GM_Voice_Rand_Dynamic")},
      {5, "", TLLT::MISSING_TEXT},
  };
  for (const Case& c : cases) {
    // The code must be set first, because SetInstField builds the text according to it.
    row->SetSpecialInst(c.code);
    row->SetInstField(40, 7);
    EXPECT_EQ(row->InstField()->Text(), c.track) << c.code;
    master->SetSpecialInst(c.code);
    master->SetInstField(40, -1);
    EXPECT_EQ(master->InstField()->Text(), c.master) << c.code;
  }
  // A negative current only counts for INST_ORG rows.
  row->SetSpecialInst(INST_GENERAL);
  // Leaves a known voice in the field, so that the next call, with a negative current, can be seen
  // to change nothing.
  row->SetInstField(12, 0);
  row->SetInstField(INST_ORG, 3);
  EXPECT_EQ(row->InstField()->Text(), V(12));
  row->SetSpecialInst(INST_ORG);
  row->SetInstField(INST_ORG, 3);
  EXPECT_EQ(row->InstField()->Text(), T("GM_Voice_Group_Org") + l + V(3) + r);
}

TEST(Menu, GroupedItemsWithTheirCodesAndTexts) {
  ViewRig rig(false);
  for (int16 channel : {int16(CHANNEL_MASTER), int16(9)}) {
    BPopUpMenu* menu = rig.Row(channel)->InstMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->Name(), "PopMenuInst");
    EXPECT_FALSE(menu->IsRadioMode());
    EXPECT_FALSE(menu->IsLabelFromMarked());
    // Original, random, the separator and 16 groups: 2 + 1 + 16.
    ASSERT_EQ(menu->CountItems(), 19);
    // The default of -100 stands for a missing field and equals none of the codes expected below.
    auto code = [](BMenuItem* item) { return item->Message()->GetInt16("CurInstrument", -100); };
    for (int32 i = 0; i < menu->CountItems(); i++) {
      BMenuItem* item = menu->ItemAt(i);
      if (i == 2) {
        EXPECT_NE(dynamic_cast<BSeparatorItem*>(item), nullptr);
        continue;
      }
      EXPECT_EQ(item->Message()->what, MSG_INST_SELECTED);
      EXPECT_EQ(item->Message()->GetInt16("Channel", -100), channel);
    }
    EXPECT_EQ(std::string(menu->ItemAt(0)->Label()), T("GM_Voice_Group_Org"));
    EXPECT_EQ(code(menu->ItemAt(0)), INST_ORG);
    BMenuItem* random = menu->ItemAt(1);
    EXPECT_EQ(std::string(random->Label()), T("GM_Voice_Group_Rand"));
    // The opener carries the code of its first entry, so choosing "random" itself means the static
    // kind.
    EXPECT_EQ(code(random), INST_RAND_STATIC);
    ASSERT_EQ(random->Submenu()->CountItems(), 2);
    EXPECT_EQ(code(random->Submenu()->ItemAt(0)), INST_RAND_STATIC);
    EXPECT_EQ(code(random->Submenu()->ItemAt(1)), INST_RAND_DYNAMIC);
    EXPECT_EQ(std::string(random->Submenu()->ItemAt(1)->Label()), T("GM_Voice_Rand_Dynamic"));
    for (int g = 0; g < 16; g++) {
      BMenuItem* group = menu->ItemAt(3 + g);
      EXPECT_EQ(std::string(group->Label()), T(gm_voice_group_key(g).c_str()));
      // A group's opener stands for its first voice: group 3 sends 24. Its entries run from 8 * g
      // to 8 * g + 7, so group 15 ends at 127.
      EXPECT_EQ(code(group), 8 * g);
      ASSERT_EQ(group->Submenu()->CountItems(), 8);
      for (int j = 0; j < 8; j++) {
        EXPECT_EQ(code(group->Submenu()->ItemAt(j)), 8 * g + j);
        EXPECT_EQ(std::string(group->Submenu()->ItemAt(j)->Label()), V(8 * g + j));
      }
    }
    EXPECT_EQ(std::string(menu->ItemAt(3 + 3)->Label()), "Guitar");
  }
}

TEST(Menu, EveryItemAtAnyDepthSendsToTheMainView) {
  ViewRig rig(false);
  // The group item "Guitar" itself and a voice deep in the random submenu.
  ASSERT_TRUE(choose(rig.view->TrackView(4), 24));
  rig.Flush();
  EXPECT_EQ(rig.view->TrackInst(4), 24);
  EXPECT_EQ(rig.view->TrackView(4)->SpecialInst(), INST_GENERAL);
  ASSERT_TRUE(choose(rig.view->TrackView(4), INST_RAND_DYNAMIC));
  rig.Flush();
  EXPECT_EQ(rig.view->TrackInst(4), INST_RAND_DYNAMIC);
  EXPECT_TRUE(rig.view->IsRandTimerEnabled(4));
  ASSERT_TRUE(choose(rig.view->TrackView(4), INST_ORG));
  rig.Flush();
  // Leaving the dynamic random choice must also stop its timer, or the channel would go on
  // changing voices.
  EXPECT_FALSE(rig.view->IsRandTimerEnabled(4));
}

TEST(Lighting, OnlyTheRowAndItsSlaveBoxLightUp) {
  ViewRig rig(false);
  const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
  auto nosr = [&](int16 channel, bool on) {
    BMessage m(MSG_NOTE_ON_STATE);
    m.AddInt16("Channel", channel);
    m.AddBool("TurnOn", on);
    rig.window->PostMessage(&m, rig.view);
  };
  const rgb_color before = rig.view->TrackView(5)->ViewColor();
  // Before any note a row has the colour of a plain view, which the untouched row 5 must still
  // have at the end.
  EXPECT_TRUE(same(before, TKORView(BRect(0, 0, 9, 9), "plain", B_FOLLOW_NONE, 0).ViewColor()));
  nosr(4, true);
  nosr(7, true);
  // Queued behind the "on" for the same row, so the row has been lit and darkened by the time of
  // the check.
  nosr(7, false);
  rig.Flush();
  TTrackView* lit = rig.view->TrackView(4);
  EXPECT_TRUE(same(lit->ViewColor(), COLOR_FLASH));
  EXPECT_TRUE(same(lit->SlaveBox()->ViewColor(), COLOR_FLASH));
  EXPECT_TRUE(same(lit->InstField()->ViewColor(), panel));
  EXPECT_TRUE(same(rig.view->TrackView(7)->ViewColor(), COLOR_WHITE));
  EXPECT_TRUE(same(rig.view->TrackView(5)->ViewColor(), before));

  BMessage gm(MSG_GM_SYSTEM_ON);
  gm.AddInt64("Time", system_time());
  rig.window->PostMessage(&gm, rig.view);
  rig.Flush();
  // A new song darkens every row, including row 4, which never got its own "off".
  for (int16 i = 0; i < 16; i++) EXPECT_TRUE(same(rig.view->TrackView(i)->ViewColor(), COLOR_WHITE)) << i;
  EXPECT_TRUE(rig.view->SongStarted());
}

TEST(Requests, SlashKeyAndIconClickPopUpTheMainMenu) {
  ViewRig rig(false);
  QWidget* widget = rig.view->Widget();
  rig.view->KeyDown("/", 1);
  click(widget, QPoint(10, 10), 1);
  // This point lies inside the master row's frame, which starts at y = 29; the event still reaches
  // the main view because click() sends it there directly.
  click(widget, QPoint(31, 31), 1);
  click(widget, QPoint(34, 10), 1);  // beside the icon
  rig.view->KeyDown("a", 1);
  rig.Flush();
  // The slash key and the two clicks on the icon count; the click beside it and the "a" do not.
  EXPECT_EQ(rig.window->Count(MSG_POPUP_MAIN_MENU_RQTD), 3);
  // The second press of a double click is no new press.
  click(widget, QPoint(20, 5), 2);
  rig.Flush();
  EXPECT_EQ(rig.window->Count(MSG_POPUP_MAIN_MENU_RQTD), 4);
}

TEST(Requests, ADoubleClickOnAnInstrumentFieldOpensOneMenu) {
  ViewRig rig(false);
  // The field ends at x = 210, so this press hits the row alone.
  click(rig.view->TrackView(3)->Widget(), QPoint(215, 15), 1);  // the row beside its field
  rig.Flush();
  EXPECT_TRUE(shown_menus().empty());
  click(rig.view->TrackView(3)->InstField()->Widget(), QPoint(20, 5), 2);
  run_loop_until([] { return !shown_menus().empty(); }, kDeadline);
  // The wait above ends with the first menu; this gives a second one time to appear before they
  // are counted.
  rig.Flush();
  const std::vector<QMenu*> menus = shown_menus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0]->actions()[0]->text().toStdString(), T("GM_Voice_Group_Org"));
  // An open popup would otherwise outlive the test and could be counted or take input in a later
  // one.
  for (QMenu* menu : menus) menu->close();
  rig.Flush();
}

TEST(Language, MenusAndFieldsTakeTheNewTextsAndRandomChannelsDrawAgain) {
  ViewRig rig(false);
  // Two draws of one seed, told apart.
  unsigned seed = 1;
  int first = 0, second = 0;
  // The two draws must differ, or a channel that did not draw again would look the same as one
  // that did. The expression has to match the view's own draw, rand() % 128.
  for (;; seed++) {
    std::srand(seed);
    first = std::rand() % 128;
    second = std::rand() % 128;
    if (first != second) break;
  }
  // Rewinds the sequence for the view: its first draw gives `first`, the next `second`. Another
  // call of rand() in between would shift both.
  std::srand(seed);
  ASSERT_TRUE(choose(rig.view->TrackView(1), INST_RAND_STATIC));
  ASSERT_TRUE(choose(rig.view->TrackView(2), 24));
  rig.Flush();
  EXPECT_EQ(rig.view->Filter()->CurrentInst(1), first);

  // While another holds the semaphore nothing changes.
  kalvo_view_env().texts = &japanese();
  // The semaphore has a count of 1, so the view can't get it now. Up to the release use only
  // EXPECT: an ASSERT that returned early would leave it taken for the tests that follow.
  ASSERT_EQ(acquire_sem(kalvo_view_env().langSem), B_OK);
  rig.window->PostMessage(MSG_LANGUAGE_CHANGED, rig.view);
  rig.Flush();
  // Asks the English table by name, because T() would already look in the Japanese one.
  EXPECT_EQ(std::string(rig.view->TrackView(0)->InstMenu()->ItemAt(0)->Label()), english().Text("GM_Voice_Group_Org"));
  EXPECT_EQ(rig.view->Filter()->CurrentInst(1), first);
  release_sem(kalvo_view_env().langSem);

  // The first message must have been dropped, not delayed. Had the view waited for the semaphore,
  // it would have drawn `second` after the release, and this message would draw a third number.
  rig.window->PostMessage(MSG_LANGUAGE_CHANGED, rig.view);
  rig.Flush();
  run_loop_for(100000);  // the reports of the 16 renewed channels
  const std::string l = T("LPar"), r = T("RPar");
  EXPECT_EQ(rig.view->Filter()->CurrentInst(1), second);
  EXPECT_EQ(rig.view->TrackView(1)->InstField()->Text(), T("GM_Voice_Rand_Static") + l + V(second) + r);
  EXPECT_EQ(rig.view->TrackView(2)->InstField()->Text(), V(24));
  EXPECT_EQ(rig.view->TrackView(0)->InstField()->Text(), T("GM_Voice_Group_Org") + l + V(0) + r);
  EXPECT_EQ(std::string(rig.view->MasterView()->InstField()->Text()), "オリジナル");
  for (int16 channel : {int16(CHANNEL_MASTER), int16(0), int16(15)}) {
    BPopUpMenu* menu = rig.Row(channel)->InstMenu();
    EXPECT_EQ(std::string(menu->ItemAt(0)->Label()), "オリジナル");
    EXPECT_EQ(std::string(menu->ItemAt(6)->Label()), "ギター");
    // Item 6 is group 3 (two items and the separator come first), and its entry 7 is voice 8 * 3 +
    // 7 = 31.
    EXPECT_EQ(std::string(menu->ItemAt(6)->Submenu()->ItemAt(7)->Label()), V(31));
  }
  // The new menus still reach the view.
  ASSERT_TRUE(choose(rig.view->TrackView(0), 30));
  rig.Flush();
  EXPECT_EQ(rig.view->TrackInst(0), 30);
  // A Japanese text too wide for the field shows in full as a tooltip.
  TStringView* field = rig.view->TrackView(1)->InstField();
  // Whether this text fits depends on the installed font, so the tooltip is checked only if it
  // doesn't; the tripled text below forces the case.
  if (!field->TextFits()) { EXPECT_EQ(std::string(field->ToolTip()), field->Text()); }
  const std::string wide = T("GM_Voice_Rand_Dynamic") + l + V(102) + r;
  field->SetFieldText((wide + wide + wide).c_str());
  EXPECT_FALSE(field->TextFits());
  EXPECT_EQ(std::string(field->ToolTip()), field->Text());
  // Puts the shared table back. If an ASSERT above returns early this is skipped, and the next
  // ViewRig does it.
  kalvo_view_env().texts = &english();
}

TEST(BadInput, MalformedMessagesChangeNothing) {
  ViewRig rig(false);
  // Gives channel 3 a state unlike its neighbours', since many of the messages below name that
  // channel.
  ASSERT_TRUE(choose(rig.view->TrackView(3), 17));
  rig.Flush();
  // Packs what a bad message could disturb into one string: choice, text, colour, visibility and
  // random timer of each row, then the master's choice and text and the window's height. Something
  // not added here can change unnoticed.
  auto snapshot = [&] {
    std::string s;
    for (int16 i = 0; i < 16; i++) {
      TTrackView* row = rig.view->TrackView(i);
      s += std::to_string(rig.view->TrackInst(i)) + row->InstField()->Text() +
           std::to_string(row->ViewColor().green) + (rig.view->IsTrackViewHidden(i) ? "h" : "s") +
           (rig.view->IsRandTimerEnabled(i) ? "r" : "-") + ";";
    }
    return s + std::to_string(rig.view->MasterInst()) + rig.view->MasterView()->InstField()->Text() +
           std::to_string(rig.window->Bounds().bottom);
  };
  const std::string before = snapshot();
  const int umvr = rig.window->Count(MSG_UPDATE_MENU_VIEW_RQTD);

  std::vector<BMessage> bad;
  // Builds a message from the given fields alone; a field left out is really absent, which is one
  // of the cases to test.
  auto add = [&](uint32 what, std::initializer_list<std::pair<const char*, int16>> fields,
                 std::optional<bool> flag = std::nullopt, const char* flagName = "TurnOn") {
    BMessage m(what);
    for (auto& [name, value] : fields) m.AddInt16(name, value);
    if (flag) m.AddBool(flagName, *flag);
    bad.push_back(m);
  };
  add(MSG_NOTE_ON_STATE, {});
  add(MSG_NOTE_ON_STATE, {{"Channel", 3}});
  add(MSG_NOTE_ON_STATE, {}, true);
  add(MSG_NOTE_ON_STATE, {{"Channel", 16}}, true);
  add(MSG_NOTE_ON_STATE, {{"Channel", -1}}, true);
  // These carry a valid "Hide", so only the channel can be the ground for refusing them.
  for (int16 channel : {16, -1, -3, 100, -32768}) add(MSG_VIEW_CHANNEL, {{"Channel", channel}}, true, "Hide");
  for (auto [channel, code] : std::initializer_list<std::pair<int16, int16>>{
           {16, 5}, {-2, 5}, {-3, 5}, {3, 128}, {3, -10}, {3, -6}, {3, -1}, {-1, -11}, {3, 32767}})
    add(MSG_INST_SELECTED, {{"Channel", channel}, {"CurInstrument", code}});
  add(MSG_PROGRAM_CHANGED, {{"Channel", 16}, {"CurInstrument", 5}, {"OrgInstrument", 5}});
  add(MSG_RAND_TIMER, {{"Channel", 3}});  // not a changing channel: draws nothing
  add(MSG_RAND_TIMER, {{"Channel", 40}});
  add(MSG_D4_TIMER, {{"Channel", -7}});
  add(MSG_D4_TIMER, {{"Channel", 3}});  // nothing recorded
  for (BMessage& m : bad) rig.window->PostMessage(&m, rig.view);
  rig.Flush();
  EXPECT_EQ(snapshot(), before);
  // A refused message must not even ask for a menu update, which the snapshot alone would not
  // show.
  EXPECT_EQ(rig.window->Count(MSG_UPDATE_MENU_VIEW_RQTD), umvr);
  // Called directly to see the result: false for a channel outside 0 to 15, and false for
  // INST_GENERAL, which says how a row displays its voice and is no choice in itself.
  EXPECT_FALSE(rig.view->SetInst(20, 5, 0, true));
  EXPECT_FALSE(rig.view->SetTrackInst(3, INST_GENERAL));
  EXPECT_EQ(snapshot(), before);
}

}  // namespace

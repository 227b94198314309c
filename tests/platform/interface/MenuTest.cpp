/*
 * Opens pop-up menus and menu fields as real Qt menus, chooses items by mouse or key, and checks
 * the messages that reach a Recorder. The fixture builds one menu with a plain item, a separator
 * and a submenu; open_popup waits until Qt shows the menu, and action_for finds the Qt action that
 * belongs to an item. Menus are opened without blocking, because the test itself has to go on and
 * play the user.
 */
#include "InterfaceTestSupport.h"

#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Matches by the item's address, which each action carries as its data, so the label's text plays
// no part. Returns null when the item has no action in this menu; a submenu's items must be looked
// up in the submenu.
QAction* action_for(QMenu* menu, const BMenuItem* item) {
  for (QAction* a : menu->actions())
    if (a->data().value<void*>() == item) return a;
  return nullptr;
}

// Gives the result of the last look, so it is null when no menu is up by the deadline; callers
// have to check it.
QMenu* open_popup() {
  QMenu* menu = nullptr;
  run_loop_until([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr && menu->isVisible();
  }, kDeadline);
  return menu;
}

class PopUpMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widget_app();
    window = new TestWindow;
    window->AddHandler(&recorder);
    window->Show();
    // Both flags are off: no radio mode and no label from the marked item, so the mark set below
    // is the item's own.
    menu = std::make_unique<BPopUpMenu>("Main", false, false);
    plain = new BMenuItem("A&B", new BMessage('itma'), 'N');
    plain->SetMarked(true);
    menu->AddItem(plain);
    menu->AddSeparatorItem();
    auto* sub = new BMenu("Group");
    voice1 = new BMenuItem("Voice 1", new BMessage('v001'));
    voice2 = new BMenuItem("Voice 2", new BMessage('v002'));
    sub->AddItem(voice1);
    sub->AddItem(voice2);
    // This item both opens the submenu and carries a message, which lets the tests choose it in
    // its own right.
    group = new BMenuItem(sub, new BMessage('grpm'));
    menu->AddItem(group);
    menu->SetTargetForItems(&recorder);
    // The submenu needs its own call, because the one above reaches only the items directly in the
    // main menu.
    sub->SetTargetForItems(&recorder);
  }
  // Runs after a failed assertion too, when a popup may still be open; it is closed before its
  // surroundings go. The recorder is a member and outlives this, but it must leave the window
  // before the window is destroyed.
  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    window->RemoveHandler(&recorder);
    window->Lock();
    window->Quit();
  }
  TestWindow* window = nullptr;
  Recorder recorder;
  std::unique_ptr<BPopUpMenu> menu;
  BMenuItem* plain = nullptr;
  BMenuItem* group = nullptr;
  BMenuItem* voice1 = nullptr;
  BMenuItem* voice2 = nullptr;
};

TEST_F(PopUpMenuTest, ShowsLabelsLiterallyMarksAndShortcuts) {
  // The three flags ask for messages to be delivered, for the menu to stay open without a held
  // button, and for an immediate return, so no item can be returned yet.
  EXPECT_EQ(menu->Go(BPoint(40, 40), true, true, true), nullptr);  // asynchronous
  QMenu* root = open_popup();
  ASSERT_NE(root, nullptr);
  QAction* a = action_for(root, plain);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->iconText(), QString("A&B"));  // no mnemonic: '&' shows as it is
  EXPECT_TRUE(a->isChecked());
  // The item was given no modifier for 'N'; the command key is implied and appears as Ctrl.
  EXPECT_EQ(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  ASSERT_NE(action_for(root, group), nullptr);
  EXPECT_FALSE(action_for(root, group)->isChecked());
  EXPECT_TRUE(recorder.got.empty());
}

TEST_F(PopUpMenuTest, AnItemInASubmenuDeliversExactlyItsMessage) {
  menu->Go(BPoint(40, 40), true, true, true);
  QMenu* root = open_popup();
  ASSERT_NE(root, nullptr);
  QAction* groupAction = action_for(root, group);
  ASSERT_NE(groupAction, nullptr);
  // Opens the submenu by keyboard: the group is made current, then Right steps into it.
  root->setActiveAction(groupAction);
  QTest::keyClick(root, Qt::Key_Right);
  QMenu* sub = groupAction->menu();
  // The submenu has to be on screen before the geometry of its actions is used for the click.
  ASSERT_TRUE(run_loop_until([&] { return sub->isVisible(); }, kDeadline));
  QAction* second = action_for(sub, voice2);
  ASSERT_NE(second, nullptr);
  QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(second).center());
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  // Keeps the loop running a little, so that a second delivery of the same choice would be caught
  // by the count.
  run_loop_for(50000);
  ASSERT_EQ(recorder.got.size(), 1u);
  EXPECT_EQ(recorder.got[0].what, uint32('v002'));
  EXPECT_TRUE(recorder.got[0].HasInt64("when"));
  // The message names its sender by address, which tells items with equal codes apart.
  EXPECT_EQ(recorder.got[0].GetPointer("source"), static_cast<void*>(voice2));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // every level closed
}

TEST_F(PopUpMenuTest, TheItemThatOpensASubmenuDeliversItsOwnMessage) {
  menu->Go(BPoint(40, 40), true, true, true);
  QMenu* root = open_popup();
  ASSERT_NE(root, nullptr);
  QAction* groupAction = action_for(root, group);
  ASSERT_NE(groupAction, nullptr);
  // A click on an entry with a submenu normally only opens it in Qt; here it must also count as a
  // choice.
  QTest::mouseClick(root, Qt::LeftButton, {}, root->actionGeometry(groupAction).center());
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  run_loop_for(50000);
  ASSERT_EQ(recorder.got.size(), 1u);
  EXPECT_EQ(recorder.got[0].what, uint32('grpm'));
  EXPECT_TRUE(recorder.got[0].HasInt64("when"));
}

TEST_F(PopUpMenuTest, ATriggerKeyChoosesItsItem) {
  group->SetTrigger('G');
  menu->Go(BPoint(40, 40), true, true, true);
  QMenu* root = open_popup();
  ASSERT_NE(root, nullptr);
  QTest::keyClick(root, Qt::Key_G);  // the group item carries a message: it is chosen
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  EXPECT_EQ(recorder.got[0].what, uint32('grpm'));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Labels like "F) File" show the letter to press: an item without a trigger of its own
// answers to the first letter or digit of its label that no earlier item took.
TEST_F(PopUpMenuTest, WithoutATriggerTheFirstFreeLetterOfTheLabelChooses) {
  menu->Go(BPoint(40, 40), true, true, true);
  QMenu* root = open_popup();
  ASSERT_NE(root, nullptr);
  // "A&B" comes first and takes A, so G, the first letter of "Group", is still free and chooses
  // the group.
  QTest::keyClick(root, Qt::Key_G);
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  EXPECT_EQ(recorder.got[0].what, uint32('grpm'));
}

TEST(MenuField, ShowsTheMarkedItemAndMarksTheChoice) {
  widget_app();
  auto* window = new TestWindow;
  Recorder recorder;
  window->AddHandler(&recorder);
  auto* popup = new BPopUpMenu("-----");  // radio, label from marked
  auto* english = new BMenuItem("English", new BMessage('mlng'));
  auto* other = new BMenuItem("Deutsch", new BMessage('mlng'));
  popup->AddItem(english);
  popup->AddItem(other);
  auto* field = new BMenuField(BRect(10, 10, 260, 32), "MFieldLanguage", "Lng", popup);
  window->AddChild(field);
  popup->SetTargetForItems(&recorder);
  window->Show();
  // Nothing is marked yet, so the field shows the menu's own name.
  EXPECT_EQ(field->MenuLabel(), "-----");
  english->SetMarked(true);
  EXPECT_EQ(field->MenuLabel(), "English");
  field->OpenMenu();
  QMenu* root = open_popup();
  ASSERT_NE(root, nullptr);
  QAction* a = action_for(root, other);
  ASSERT_NE(a, nullptr);
  QTest::mouseClick(root, Qt::LeftButton, {}, root->actionGeometry(a).center());
  ASSERT_TRUE(run_loop_until([&] { return !recorder.got.empty(); }, kDeadline));
  // In radio mode the choice marks the new item and clears the old one, and the field's label
  // follows the mark.
  EXPECT_TRUE(other->IsMarked());
  EXPECT_FALSE(english->IsMarked());
  EXPECT_EQ(field->MenuLabel(), "Deutsch");
  // The visible text belongs to a push button inside the field, so it is checked apart from
  // MenuLabel.
  auto* button = field->Widget()->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QString("Deutsch"));
  // Turned label-from-marked later (a row rebuilt from an archive): the button follows.
  popup->SetLabelFromMarked(false);
  EXPECT_EQ(button->text(), QString("-----"));
  popup->SetLabelFromMarked(true);
  EXPECT_EQ(button->text(), QString("Deutsch"));
  window->RemoveHandler(&recorder);
  window->Lock();
  window->Quit();
}

}  // namespace

namespace {

TEST(MenuField, CanGoWhileItsMenuIsOpen) {
  widget_app();
  auto* window = new TestWindow;
  auto* popup = new BPopUpMenu("-----");
  popup->AddItem(new BMenuItem("English", new BMessage('mlng')));
  auto* field = new BMenuField(BRect(10, 10, 260, 32), "field", "Lng", popup);
  window->AddChild(field);
  window->Show();
  field->OpenMenu();
  ASSERT_NE(open_popup(), nullptr);
  // A view has to be detached from its window before it is deleted; from here on the test owns the
  // field.
  ASSERT_TRUE(field->RemoveSelf());
  delete field;  // the open menu goes with it, calling nothing back
  // Lets events still queued for the closed menu run, so that a late call into the deleted field
  // would show up here.
  run_loop_for(30000);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  window->Lock();
  window->Quit();
}

}  // namespace

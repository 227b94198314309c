/*
 * Checks that a view tree survives being archived and that damaged archives are refused. make_tree
 * builds a small tree; the first test archives it, turns the archive into bytes and back,
 * instantiates it, and lets expect_same_view walk the original and the copy side by side. The
 * other tests feed hand-made messages to instantiate_object: a table of faults that must yield no
 * object and a particular error, and odd dividers that must still yield a usable control. Each
 * test calls widget_app before it creates a view.
 */
#include "InterfaceTestSupport.h"

#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <limits>
#include <memory>
#include <vector>

namespace {

// The preferences layout in small: a parent with check boxes, a menu field and buttons.
std::unique_ptr<BView> make_tree() {
  // The returned pointer owns the whole tree, since a view deletes the children that were added to
  // it.
  auto parent = std::make_unique<BView>(BRect(0, 0, 360, 115), "PrefView", B_FOLLOW_ALL, B_WILL_DRAW);
  parent->SetViewColor(216, 216, 216);
  auto* flash = new BCheckBox(BRect(10, 10, 53, 28), "CBoxNoteOnFlash", "NOF", new BMessage('cnof'));
  flash->SetValue(B_CONTROL_ON);
  parent->AddChild(flash);
  auto* popup = new BPopUpMenu("-----");
  auto* item = new BMenuItem("English", new BMessage('mlng'));
  item->Message()->AddString("LangFileName", "");
  popup->AddItem(item);
  // The menu ends up as English at 0, the separator at 1 and the submenu at 2; expect_same_view
  // looks the items up by these indexes.
  popup->AddSeparatorItem();
  auto* sub = new BMenu("More");
  sub->AddItem(new BMenuItem("Deutsch", new BMessage('mlng'), 'D', B_SHIFT_KEY));
  popup->AddItem(new BMenuItem(sub, new BMessage('more')));
  item->SetMarked(true);
  auto* field = new BMenuField(BRect(10, 80, 260, 102), "MFieldLanguage", "Lng", popup);
  field->SetDivider(25);
  parent->AddChild(field);
  // A view inside the parent gives expect_same_view a second level to recurse into.
  auto* box = new BView(BRect(270, 10, 350, 99), "Buttons", B_FOLLOW_RIGHT | B_FOLLOW_TOP, 0);
  box->AddChild(new BButton(BRect(0, 0, 80, 24), "ButtonOK", "OK", new BMessage('_ok')));
  // The ampersand has to come back as plain text; Qt would read it as a mnemonic mark in a label.
  box->AddChild(new BStringView(BRect(0, 30, 80, 42), "Caption", "A&B"));
  box->AddChild(new BTextControl(BRect(0, 50, 80, 70), "Title", "T", "text", new BMessage('ttl ')));
  parent->AddChild(box);
  return parent;
}

// Compares the original a with its copy b, then recurses child by child. A failed ASSERT leaves
// only the current call, so the siblings are still compared, and the nested traces spell out the
// path of view names to a mismatch.
void expect_same_view(const BView* a, const BView* b) {
  ASSERT_NE(b, nullptr);
  SCOPED_TRACE(a->Name());
  EXPECT_STREQ(a->Name(), b->Name());
  EXPECT_EQ(a->Frame(), b->Frame());
  EXPECT_EQ(a->ResizingMode(), b->ResizingMode());
  EXPECT_EQ(a->Flags(), b->Flags());
  EXPECT_EQ(a->ViewColor(), b->ViewColor());
  // This has to stop the call, because the loop at the end indexes b's children by a's count.
  ASSERT_EQ(a->CountChildren(), b->CountChildren());
  if (auto* ca = dynamic_cast<const BControl*>(a)) {
    auto* cb = dynamic_cast<const BControl*>(b);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(typeid(*ca), typeid(*cb));
    EXPECT_STREQ(ca->Label(), cb->Label());
    EXPECT_EQ(ca->Value(), cb->Value());
    // Each control in make_tree has a message, so a missing one means that the archive lost it.
    ASSERT_NE(cb->Message(), nullptr);
    EXPECT_EQ(ca->Message()->what, cb->Message()->what);
  }
  if (auto* ta = dynamic_cast<const BTextControl*>(a)) {
    EXPECT_STREQ(ta->Text(), dynamic_cast<const BTextControl*>(b)->Text());
  }
  if (auto* sa = dynamic_cast<const BStringView*>(a)) {
    EXPECT_STREQ(sa->Text(), dynamic_cast<const BStringView*>(b)->Text());
  }
  if (auto* fa = dynamic_cast<const BMenuField*>(a)) {
    auto* fb = dynamic_cast<const BMenuField*>(b);
    ASSERT_NE(fb, nullptr);
    EXPECT_STREQ(fa->Label(), fb->Label());
    EXPECT_EQ(fa->Divider(), fb->Divider());
    // From here on the values are the literals of make_tree, not read from a, so a change to its
    // menu has to be repeated here.
    EXPECT_EQ(fb->MenuLabel(), "English");
    BMenu* m = fb->Menu();
    ASSERT_EQ(m->CountItems(), 3);
    EXPECT_TRUE(m->IsRadioMode());
    EXPECT_TRUE(m->IsLabelFromMarked());
    EXPECT_TRUE(m->ItemAt(0)->IsMarked());
    EXPECT_STREQ(m->ItemAt(0)->Message()->GetString("LangFileName", "?"), "");
    EXPECT_NE(dynamic_cast<BSeparatorItem*>(m->ItemAt(1)), nullptr);
    ASSERT_NE(m->SubmenuAt(2), nullptr);
    EXPECT_EQ(m->ItemAt(2)->Message()->what, uint32('more'));
    BMenuItem* deutsch = m->SubmenuAt(2)->ItemAt(0);
    ASSERT_NE(deutsch, nullptr);
    uint32 mods = 0;
    EXPECT_EQ(deutsch->Shortcut(&mods), 'D');
    // make_tree passes only B_SHIFT_KEY; the item adds the command key itself.
    EXPECT_EQ(mods, uint32(B_SHIFT_KEY | B_COMMAND_KEY));
  }
  for (int32 i = 0; i < a->CountChildren(); i++) expect_same_view(a->ChildAt(i), b->ChildAt(i));
}

TEST(Archive, FlattenedDeepArchiveInstantiatesTheSameTree) {
  widget_app();
  std::unique_ptr<BView> tree = make_tree();
  BMessage archive;
  // With true the children are archived too, under "_views".
  ASSERT_EQ(tree->Archive(&archive, true), B_OK);
  EXPECT_STREQ(archive.GetString("class", ""), "BView");
  // Going through bytes makes sure that the copy is built from the flattened data alone and shares
  // nothing with the live archive.
  std::vector<char> flat(size_t(archive.FlattenedSize()));
  ASSERT_EQ(archive.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
  BMessage back;
  ASSERT_EQ(back.Unflatten(flat.data(), flat.size()), B_OK);
  // Starts as a failure, so that B_OK afterwards shows that instantiate_object wrote the result.
  status_t error = B_ERROR;
  std::unique_ptr<BArchivable> object(instantiate_object(&back, &error));
  EXPECT_EQ(error, B_OK);
  auto* view = dynamic_cast<BView*>(object.get());
  ASSERT_NE(view, nullptr);
  expect_same_view(tree.get(), view);
  // A check box archive keeps its class chain and its value as int32 "_val".
  BMessage box;
  // Index 0 is the check box, the first child that make_tree adds. Its value is B_CONTROL_ON, that
  // is 1, and the default of -1 would reveal a missing field.
  ASSERT_EQ(back.FindMessage("_views", 0, &box), B_OK);
  EXPECT_STREQ(box.GetString("class", ""), "BCheckBox");
  EXPECT_EQ(box.GetInt32("_val", -1), 1);
  EXPECT_TRUE(validate_instantiation(&box, "BControl"));
}

// One faulty archive, the error it must cause, and a name that identifies the case in a failure.
struct BadArchive {
  const char* name;
  BMessage archive;
  status_t expected;
};

// The smallest archive with a class and a valid frame, so that a case built on it can fail only
// for the class name or for what the case adds.
BMessage view_archive(const char* className) {
  BMessage m;
  m.AddString("class", className);
  m.AddRect("_frame", BRect(0, 0, 10, 10));
  return m;
}

// The expected errors follow a pattern: B_BAD_VALUE for something absent or out of range,
// B_BAD_TYPE for a field of another type, B_NAME_NOT_FOUND for a class that cannot be found.
std::vector<BadArchive> bad_archives() {
  std::vector<BadArchive> cases;
  cases.push_back({"no class", BMessage(), B_BAD_VALUE});
  cases.push_back({"unknown class", view_archive("TNoSuchView"), B_NAME_NOT_FOUND});
  BMessage intClass;
  intClass.AddInt32("class", 3);
  cases.push_back({"class not a string", intClass, B_BAD_TYPE});
  BMessage frame;
  frame.AddString("class", "BView");
  frame.AddString("_frame", "0,0,10,10");
  cases.push_back({"frame of the wrong type", frame, B_BAD_TYPE});
  BMessage huge;
  huge.AddString("class", "BView");
  // 1e30 is a finite float, but far above the 2147483647 that a 32-bit pixel coordinate can hold.
  huge.AddRect("_frame", BRect(0, 0, 1e30f, 10));
  cases.push_back({"a frame no screen could show", huge, B_BAD_VALUE});
  BMessage noFrame;
  noFrame.AddString("class", "BView");
  cases.push_back({"no frame", noFrame, B_BAD_VALUE});
  // The parent itself is valid here, so the child's error has to refuse the whole tree instead of
  // just dropping the child.
  BMessage parent = view_archive("BView");
  BMessage child = view_archive("BCheckBox");
  child.AddString("_val", "1");
  parent.AddMessage("_views", &child);
  cases.push_back({"a child's value of the wrong type", parent, B_BAD_TYPE});
  // The fault sits two messages deep, in an item of the field's menu, and its error has to travel
  // up through both.
  BMessage field = view_archive("BMenuField");
  BMessage menu;
  menu.AddString("class", "BPopUpMenu");
  BMessage item;
  item.AddString("class", "BMenuItem");
  item.AddInt32("_label", 5);
  menu.AddMessage("_items", &item);
  field.AddMessage("_menu", &menu);
  cases.push_back({"a menu item's label of the wrong type", field, B_BAD_TYPE});
  BMessage unknownChild = view_archive("BView");
  BMessage stranger = view_archive("TStranger");
  unknownChild.AddMessage("_views", &stranger);
  cases.push_back({"a child of an unknown class", unknownChild, B_NAME_NOT_FOUND});
  return cases;
}

TEST(Archive, BadArchivesInstantiateNothing) {
  widget_app();
  for (BadArchive& c : bad_archives()) {
    // Starts as B_OK, the opposite of the expected result, so an error that is never written fails
    // the case.
    status_t error = B_OK;
    BArchivable* object = instantiate_object(&c.archive, &error);
    EXPECT_EQ(object, nullptr) << c.name;
    EXPECT_EQ(error, c.expected) << c.name;
    delete object;
  }
  EXPECT_EQ(instantiate_object(nullptr), nullptr);
}

TEST(Archive, DividersFromOtherProgramsStayInsideTheirControls) {
  widget_app();
  // One divider lies far right, one left of the control, and NaN makes every ordered comparison
  // false, so it can slip through a simple range check.
  for (float divider : {1e30f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    BMessage text = view_archive("BTextControl");
    text.AddFloat("_divider", divider);
    std::unique_ptr<BArchivable> object(instantiate_object(&text));
    auto* control = dynamic_cast<BTextControl*>(object.get());
    ASSERT_NE(control, nullptr) << divider;
    // A width of 100 spans the pixels 0 to 100, which is 101 pixels, hence the limit of 101 below.
    control->ResizeTo(100, 20);
    // Only direct children, because x() is relative to a widget's own parent.
    for (QWidget* w : control->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      EXPECT_GE(w->x(), 0) << divider;
      EXPECT_LE(w->x(), 101) << divider;
    }
  }
}

}  // namespace

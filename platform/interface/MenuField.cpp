/*
 * Ties a text label, a push button and an owned menu into one view. Each constructor settles the
 * state and then relies on Build, which creates the widgets and hooks the menu's mark callback to
 * the button text. A press builds a fresh QMenu from the BMenu, and the callback given in OpenMenu
 * invokes the item chosen there. The stored divider is what was asked for; LayoutWidget fits it to
 * the real width each time.
 */
#include "MenuField.h"

#include "InterfacePrivate.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Window.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using namespace kalvo_interface;

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
                       uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags, new QWidget),
      fMenu(menu),
      fLabel(label != nullptr ? label : "") {
  // The 5 added leaves a gap before the button; with no label the divider is 0 and the button
  // fills the whole field.
  fDivider = fLabel.empty() ? 0 : StringWidth(fLabel.c_str()) + 5;
  Build();
}

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu, bool,
                       uint32 resizingMode, uint32 flags)
    : BMenuField(frame, name, label, menu, resizingMode, flags) {}

BMenuField::BMenuField(BMessage* archive) : BView(archive, new QWidget) {
  if (archive != nullptr) {
    fLabel = archive->GetString("_label", "");
    fDivider = archive->GetFloat("_divider", 0);
    fEnabled = !archive->GetBool("_disabled", false);
    BMessage menuArchive;
    if (archive->FindMessage("_menu", &menuArchive) == B_OK) {
      BArchivable* object = instantiate_object(&menuArchive);
      fMenu = dynamic_cast<BMenu*>(object);
      // An archived object of another class is dropped, and Build then puts an empty pop-up menu
      // in its place.
      if (fMenu == nullptr) delete object;
    }
  }
  Build();
}

void BMenuField::Build() {
  // After this line fMenu is set, so MenuLabel, OpenMenu and the destructor use it unchecked.
  if (fMenu == nullptr) fMenu = new BPopUpMenu("", true, true);
  fLabelWidget = new QLabel(Widget());
  fLabelWidget->setTextFormat(Qt::PlainText);
  fLabelWidget->setText(from_utf8(fLabel.c_str()));
  fButton = new QPushButton(Widget());
  fButton->setAutoDefault(false);
  fButton->setFocusPolicy(Flags() & B_NAVIGABLE ? Qt::StrongFocus : Qt::ClickFocus);
  fButton->setStyleSheet(QStringLiteral("text-align: left; padding-left: 6px;"));
  fButton->setEnabled(fEnabled);
  Widget()->setFocusProxy(fButton);
  QObject::connect(fButton, &QPushButton::pressed, fButton, [this] { OpenMenu(); });
  fMenu->fMarkChanged = [this] { UpdateButton(); };
  UpdateButton();
  LayoutWidget();
}

BMenuField::~BMenuField() {
  // An open menu must not call back into a field that is going.
  if (fOpenMenu != nullptr) {
    // Deleting the menu emits destroyed, which would otherwise run the lambda from OpenMenu on
    // this field.
    QObject::disconnect(fOpenMenu, nullptr, nullptr, nullptr);
    delete fOpenMenu;
  }
  // Cleared before the delete, so a mark change during the menu's teardown cannot reach the
  // button.
  fMenu->fMarkChanged = nullptr;
  delete fMenu;
}

BArchivable* BMenuField::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BMenuField")) return nullptr;
  return new BMenuField(archive);
}

// An absent field passes, as the archive constructor has a default for it; only a present field of
// the wrong type fails. The menu inside is handed on to validate_archive, whose result is the
// answer.
status_t BMenuField::ValidateArchive(const BMessage* archive) {
  status_t status = BView::ValidateArchive(archive);
  if (status != B_OK) return status;
  type_code type = 0;
  int32 count = 0;
  if (archive->GetInfo("_label", &type, &count) == B_OK && type != B_STRING_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_divider", &type, &count) == B_OK && type != B_FLOAT_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_disabled", &type, &count) == B_OK && type != B_BOOL_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_menu", &type, &count) == B_OK) {
    if (type != B_MESSAGE_TYPE) return B_BAD_TYPE;
    BMessage menu;
    archive->FindMessage("_menu", &menu);
    return validate_archive(&menu);
  }
  return B_OK;
}

// The first failing step leaves its error in status and the later ones are skipped. The menu is
// stored deep even when deep is false.
status_t BMenuField::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  AddClass(archive, "BMenuField");
  status_t status = BView::Archive(archive, deep);
  if (status == B_OK) status = archive->AddString("_label", fLabel);
  if (status == B_OK) status = archive->AddFloat("_divider", fDivider);
  if (status == B_OK && !fEnabled) status = archive->AddBool("_disabled", true);
  if (status == B_OK && fMenu != nullptr) {
    BMessage menu;
    status = fMenu->Archive(&menu, true);
    if (status == B_OK) status = archive->AddMessage("_menu", &menu);
  }
  return status;
}

void BMenuField::SetLabel(const char* label) {
  fLabel = label != nullptr ? label : "";
  fLabelWidget->setText(from_utf8(fLabel.c_str()));
}

void BMenuField::SetDivider(float x) {
  fDivider = x < 0 ? 0 : x;
  LayoutWidget();
}

void BMenuField::SetEnabled(bool enabled) {
  fEnabled = enabled;
  fButton->setEnabled(enabled);
}

void BMenuField::MakeFocus(bool focus) { BView::MakeFocus(focus); }

std::string BMenuField::MenuLabel() const {
  if (fMenu->IsLabelFromMarked()) {
    BMenuItem* marked = fMenu->FindMarked();
    return marked != nullptr ? marked->Label() : fMenu->Name();
  }
  return fMenu->Name();
}

void BMenuField::UpdateButton() { fButton->setText(literal_label(MenuLabel().c_str())); }

void BMenuField::OpenMenu() {
  if (!fEnabled) return;
  UpdateButton();
  // Runs after radio marking, so the button text is read from the new mark. An item without a
  // valid target gets the window and keeps it for later choices.
  QMenu* menu = fMenu->BuildQMenu(fButton, [this](BMenuItem* item) {
    if (!item->Messenger().IsValid() && Window() != nullptr) item->SetTarget(Window());
    item->Invoke();
    UpdateButton();
  });
  fOpenMenu = menu;
  QObject::connect(menu, &QMenu::aboutToHide, fButton, [this] { fButton->setDown(false); });
  // Once closed the QMenu deletes itself; clearing the pointer keeps the destructor from deleting
  // it again.
  QObject::connect(menu, &QObject::destroyed, fButton, [this] { fOpenMenu = nullptr; });
  menu->popup(fButton->mapToGlobal(QPoint(0, fButton->height())));
}

void BMenuField::LayoutWidget() {
  if (fButton == nullptr) return;
  int w = Widget()->width();
  int h = Widget()->height();
  // The divider may come from an archive of another program: keep it inside the field.
  const float d = std::isfinite(fDivider) ? std::clamp(fDivider, 0.0f, float(w)) : 0.0f;
  // Rounds to the nearest pixel: in a field 200 wide, 63.6 gives a label of 64 and a button of
  // 136, while 250 was cut to 200 and leaves the button no width.
  int divider = int(d + 0.5f);
  fLabelWidget->setGeometry(0, 0, divider, h);
  fLabelWidget->setVisible(divider > 0);
  fButton->setGeometry(divider, 0, w - divider > 0 ? w - divider : 0, h);
}

bool BMenuField::TakesKey(const BMessage* keyDown) const {
  int32 raw = keyDown->GetInt32("raw_char", 0);
  return raw == B_SPACE || raw == B_DOWN_ARROW;
}

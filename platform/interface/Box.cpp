/*
 * Draws a border, a separator line or a labelled group frame with a QFrame. Constructors, setters
 * and layout all end in Apply(), which derives the whole look from the border style, the label and
 * the current frame size. A change to any of these therefore needs another call to Apply() to
 * show.
 */
#include "Box.h"

#include "InterfacePrivate.h"

#include <QFrame>
#include <QLabel>

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags, new QFrame), fBorder(border) {
  fFrameWidget = static_cast<QFrame*>(Widget());
  Apply();
}

BBox::BBox(BMessage* archive) : BView(archive, new QFrame) {
  fFrameWidget = static_cast<QFrame*>(Widget());
  if (archive != nullptr) {
    int32 style = archive->GetInt32("_style", B_FANCY_BORDER);
    // A number outside the enum's range is dropped and the box keeps B_FANCY_BORDER.
    if (style >= B_PLAIN_BORDER && style <= B_NO_BORDER) fBorder = border_style(style);
    fLabel = archive->GetString("_label", "");
  }
  Apply();
}

BArchivable* BBox::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BBox")) return nullptr;
  return new BBox(archive);
}

status_t BBox::ValidateArchive(const BMessage* archive) {
  status_t status = BView::ValidateArchive(archive);
  if (status != B_OK) return status;
  type_code type = 0;
  int32 count = 0;
  // A missing field passes, since the constructor has a default for it; only a wrong type is
  // refused.
  if (archive->GetInfo("_label", &type, &count) == B_OK && type != B_STRING_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_style", &type, &count) == B_OK && type != B_INT32_TYPE) return B_BAD_TYPE;
  return B_OK;
}

status_t BBox::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  // Comes before the base call so that "BBox" precedes the base names; instantiate_object() builds
  // from the first one.
  AddClass(archive, "BBox");
  status_t status = BView::Archive(archive, deep);
  if (status == B_OK && !fLabel.empty()) status = archive->AddString("_label", fLabel);
  if (status == B_OK) status = archive->AddInt32("_style", fBorder);
  return status;
}

void BBox::SetBorder(border_style border) {
  fBorder = border;
  Apply();
}

void BBox::SetLabel(const char* label) {
  fLabel = label != nullptr ? label : "";
  Apply();
}

// A new size can turn a box into a line or back, so the shape is chosen again.
void BBox::LayoutWidget() { Apply(); }

void BBox::Apply() {
  if (fFrameWidget == nullptr) return;
  // Height() is one less than the pixel count, so <= 1 means one or two pixels. If both sides are
  // that small, the horizontal line wins.
  bool line = Frame().Height() <= 1 || Frame().Width() <= 1;
  QFrame::Shape shape = fBorder == B_NO_BORDER ? QFrame::NoFrame
                        : line ? (Frame().Height() <= 1 ? QFrame::HLine : QFrame::VLine)
                               : QFrame::Box;
  fFrameWidget->setFrameShape(shape);
  fFrameWidget->setFrameShadow(fBorder == B_FANCY_BORDER ? QFrame::Sunken : QFrame::Plain);
  fFrameWidget->setLineWidth(1);
  // The label sits on the top line, over the border, as on a group box.
  if (fLabel.empty()) {
    // The label widget is hidden, not deleted, and used again when a label is set later.
    if (fLabelWidget != nullptr) fLabelWidget->hide();
    return;
  }
  if (fLabelWidget == nullptr) {
    // Created on first need. As a child of the frame widget, it is deleted by Qt along with it.
    fLabelWidget = new QLabel(fFrameWidget);
    // Keeps a label that contains markup from being rendered as rich text.
    fLabelWidget->setTextFormat(Qt::PlainText);
    // The filled background hides the piece of border line behind the text.
    fLabelWidget->setAutoFillBackground(true);
    fLabelWidget->setMargin(1);
  }
  fLabelWidget->setText(kalvo_interface::from_utf8(fLabel.c_str()));
  // Measures the text just set, so it must follow setText().
  fLabelWidget->adjustSize();
  fLabelWidget->move(8, 0);
  fLabelWidget->show();
}

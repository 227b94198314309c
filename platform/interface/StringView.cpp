/*
 * Shows a std::string in a QLabel and archives it with its alignment. Both constructors fill fText
 * first and then call Build, which copies the fields to the label; later changes go through
 * SetText and SetAlignment, which keep field and label equal.
 */
#include "StringView.h"

#include "InterfacePrivate.h"

#include <QLabel>

using namespace kalvo_interface;

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags, new QLabel), fText(text != nullptr ? text : "") {
  Build();
}

BStringView::BStringView(BMessage* archive) : BView(archive, new QLabel) {
  if (archive != nullptr) {
    fText = archive->GetString("_text", "");
    int32 align = archive->GetInt32("_align", B_ALIGN_LEFT);
    // A number outside B_ALIGN_LEFT to B_ALIGN_CENTER is dropped before the cast, and the default
    // left alignment stays.
    if (align >= B_ALIGN_LEFT && align <= B_ALIGN_CENTER) fAlignment = alignment(align);
  }
  Build();
}

void BStringView::Build() {
  fLabel = static_cast<QLabel*>(Widget());
  // Without this QLabel would guess the format and render text that looks like HTML.
  fLabel->setTextFormat(Qt::PlainText);
  fLabel->setText(from_utf8(fText.c_str()));
  SetAlignment(fAlignment);
}

BArchivable* BStringView::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BStringView")) return nullptr;
  return new BStringView(archive);
}

status_t BStringView::ValidateArchive(const BMessage* archive) {
  status_t status = BView::ValidateArchive(archive);
  if (status != B_OK) return status;
  type_code type = 0;
  int32 count = 0;
  // A missing field passes, since the constructor has a default for it; a field of the wrong type
  // does not.
  if (archive->GetInfo("_text", &type, &count) == B_OK && type != B_STRING_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_align", &type, &count) == B_OK && type != B_INT32_TYPE) return B_BAD_TYPE;
  return B_OK;
}

status_t BStringView::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  // The class name goes in before BView::Archive adds its own, so the most derived name comes
  // first.
  AddClass(archive, "BStringView");
  status_t status = BView::Archive(archive, deep);
  if (status == B_OK) status = archive->AddString("_text", fText);
  if (status == B_OK) status = archive->AddInt32("_align", fAlignment);
  return status;
}

void BStringView::SetText(const char* text) {
  fText = text != nullptr ? text : "";
  fLabel->setText(from_utf8(fText.c_str()));
}

void BStringView::SetAlignment(alignment flag) {
  fAlignment = flag;
  Qt::Alignment a = Qt::AlignVCenter;
  a |= flag == B_ALIGN_CENTER ? Qt::AlignHCenter : flag == B_ALIGN_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  fLabel->setAlignment(a);
}

// BBox: a border around a group of views, or a separator line when it is 1 or 2 pixels high.
#pragma once

#include <View.h>

#include <string>

class QFrame;

class BBox : public BView {
 public:
  BBox(BRect frame, const char* name = nullptr,
       uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
       uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
       border_style border = B_FANCY_BORDER);
  explicit BBox(BMessage* archive);

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // Adds "_label" (when set) and "_style".
  status_t Archive(BMessage* archive, bool deep = true) const override;

  void SetBorder(border_style border);
  border_style Border() const { return fBorder; }
  void SetLabel(const char* label);
  const char* Label() const { return fLabel.empty() ? nullptr : fLabel.c_str(); }

 protected:
  void LayoutWidget() override;

 private:
  void Apply();
  QFrame* fFrameWidget = nullptr;
  class QLabel* fLabelWidget = nullptr;
  border_style fBorder = B_FANCY_BORDER;
  std::string fLabel;
};

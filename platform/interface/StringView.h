// BStringView: a line of text that cannot be edited (QLabel, shown literally).
#pragma once

#include <View.h>

#include <string>

class QLabel;

class BStringView : public BView {
 public:
  BStringView(BRect frame, const char* name, const char* text,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
  explicit BStringView(BMessage* archive);

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // Adds "_text" and "_align".
  status_t Archive(BMessage* archive, bool deep = true) const override;

  void SetText(const char* text);
  const char* Text() const { return fText.c_str(); }
  void SetAlignment(alignment flag);
  alignment Alignment() const { return fAlignment; }

 private:
  void Build();
  QLabel* fLabel = nullptr;
  std::string fText;
  alignment fAlignment = B_ALIGN_LEFT;
};

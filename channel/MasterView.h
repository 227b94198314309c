// TMasterView: the master row. Choosing for it sets every slave channel; it shows the code
// chosen, without a voice of its own.
#pragma once

#include "InstManageView.h"

class BStringView;

class TMasterView : public TInstManageView {
 public:
  TMasterView(BRect frame, const char* name);
  ~TMasterView() override;

  void MessageReceived(BMessage* message) override;
  // The second argument is not used.
  void SetInstField(int16 inst, int16 unused) override;
  BStringView* Label() const { return fLabel; }

 private:
  BStringView* fLabel;
};

// TTrackView: the row of one MIDI channel: the slave check box labelled 1–16 and the
// instrument field. Only the row and its check box light up while the channel sounds.
#pragma once

#include "InstManageView.h"

class BCheckBox;

class TTrackView : public TInstManageView {
 public:
  TTrackView(BRect frame, const char* name, int16 channel);
  ~TTrackView() override;

  void MessageReceived(BMessage* message) override;
  void SetInstField(int16 current, int16 original) override;

  void SetSlave(bool slave);
  bool IsSlave() const;
  void SetBGColor(rgb_color color);
  BCheckBox* SlaveBox() const { return fSlaveBox; }

 private:
  BCheckBox* fSlaveBox;
};

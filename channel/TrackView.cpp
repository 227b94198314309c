/*
 * Builds one channel's row and turns the channel's instrument choice into the text of its field,
 * with the slave state held in the check box itself.
 */
#include "TrackView.h"

#include "ChannelDefs.h"
#include "InstStringView.h"
#include "ViewEnv.h"

#include <CheckBox.h>
#include <Instruments.h>

#include <string>

TTrackView::TTrackView(BRect frame, const char* name, int16 channel)
    : TInstManageView(frame, name, channel),
      fSlaveBox(new BCheckBox(ROW_LABEL_FRAME, "CBoxSlave", "", nullptr)) {
  fSlaveBox->SetLabel(std::to_string(channel + 1).c_str());
  AddChild(fSlaveBox);
  SetSlave(true);
  // INST_ORG makes the first text independent of the current voice; the 0 is shown as the original
  // one.
  SetInstField(INST_ORG, 0);
}

TTrackView::~TTrackView() = default;

void TTrackView::MessageReceived(BMessage* message) { TInstManageView::MessageReceived(message); }

void TTrackView::SetInstField(int16 current, int16 original) {
  const int16 code = SpecialInst();
  // A negative current voice leaves the field's text as it is, except under INST_ORG, which shows
  // the original voice instead.
  if (code != INST_ORG && current < 0) return;
  const std::string l = kalvo_text("LPar"), r = kalvo_text("RPar");
  std::string text;
  switch (code) {
    case INST_GENERAL: text = VoiceText(current); break;
    case INST_ORG: text = kalvo_text("GM_Voice_Group_Org") + l + VoiceText(original) + r; break;
    case INST_RAND_STATIC: text = kalvo_text("GM_Voice_Rand_Static") + l + VoiceText(current) + r; break;
    case INST_RAND_DYNAMIC: text = kalvo_text("GM_Voice_Rand_Dynamic") + l + VoiceText(current) + r; break;
    // Any other code leaves the text empty, which clears the field.
    default: break;
  }
  InstField()->SetFieldText(text.c_str());
}

void TTrackView::SetSlave(bool slave) { fSlaveBox->SetValue(slave ? B_CONTROL_ON : B_CONTROL_OFF); }

bool TTrackView::IsSlave() const { return fSlaveBox->Value() == B_CONTROL_ON; }

void TTrackView::SetBGColor(rgb_color color) {
  // The check box is a view with a background of its own, so both must be coloured and redrawn.
  fSlaveBox->SetViewColor(color);
  SetViewColor(color);
  fSlaveBox->Invalidate();
  Invalidate();
}

/*
 * Builds the master row on top of the shared instrument row, adding a fixed label and its own
 * choice of field text, while messages go straight to the base class.
 */
#include "MasterView.h"

#include "ChannelDefs.h"
#include "InstStringView.h"
#include "ViewEnv.h"

#include <Instruments.h>
#include <StringView.h>
#include <UIHelpers.h>

TMasterView::TMasterView(BRect frame, const char* name)
    : TInstManageView(frame, name, CHANNEL_MASTER),
      fLabel(new BStringView(ROW_LABEL_FRAME, "StrViewMaster", "Mas")) {
  korval::adjust_strview_width(fLabel);
  AddChild(fLabel);
}

TMasterView::~TMasterView() = default;

void TMasterView::MessageReceived(BMessage* message) { TInstManageView::MessageReceived(message); }

void TMasterView::SetInstField(int16 inst, int16) {
  const char* text;
  // The case depends on SpecialInst(), not on inst, so the special code must be up to date before
  // this call. inst matters only under INST_GENERAL, where it selects the voice text.
  switch (SpecialInst()) {
    case INST_GENERAL: InstField()->SetFieldText(VoiceText(inst).c_str()); return;
    case INST_ORG: text = kalvo_text("GM_Voice_Group_Org"); break;
    case INST_RAND_STATIC: text = kalvo_text("GM_Voice_Rand_Static"); break;
    case INST_RAND_DYNAMIC: text = kalvo_text("GM_Voice_Rand_Dynamic"); break;
    default: text = kalvo_text(""); break;
  }
  InstField()->SetFieldText(text);
}

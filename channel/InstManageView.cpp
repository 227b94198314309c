/*
 * Draws an instrument row's bevelled field and offers the choices in a pop-up menu that opens on
 * it. The constructor builds the menu at once, but the items can be aimed only when the row has a
 * parent, so AttachedToWindow does that. A chosen item sends its message straight to the parent;
 * choosing by itself changes neither the field's text nor fSpecialInst. SetLanguage replaces the
 * whole menu, as the labels are fixed when the items are made.
 */
#include "InstManageView.h"

#include "ChannelDefs.h"
#include "ChannelProtocol.h"
#include "InstStringView.h"
#include "ViewEnv.h"

#include <Instruments.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <TextKeys.h>
#include <Window.h>

TInstManageView::TInstManageView(BRect frame, const char* name, int16 channel)
    : TKORView(frame, name, B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW),
      fChannel(channel),
      fSpecialInst(INST_ORG),
      fInstField(new TStringView(ROW_FIELD_FRAME, "StrViewInstField", "")) {
  ResizeTo(ROW_RIGHT, ROW_BOTTOM);
  AddChild(fInstField);
  CreatePopMenuInst();
}

TInstManageView::~TInstManageView() { DestroyPopMenuInst(); }

void TInstManageView::MessageReceived(BMessage* message) { TKORView::MessageReceived(message); }

void TInstManageView::AttachedToWindow() {
  TKORView::AttachedToWindow();
  SetMenuTarget(fInstMenu.get());
}

void TInstManageView::Draw(BRect updateRect) {
  TKORView::Draw(updateRect);
  const BRect f = fInstField->Frame();
  const float l = f.left, t = f.top, r = f.right, b = f.bottom;
  // Draws two sides of a ring around the field: the second StrokeLine starts where the first left
  // the pen. Later calls paint over shared corners, so (l - 2, b + 2) and (r + 2, t - 2) end in
  // COLOR_BEVEL_RIGHTBOTTOM2.
  auto bevel = [this](rgb_color color, BPoint from, BPoint via, BPoint to) {
    SetHighColor(color);
    StrokeLine(from, via);
    StrokeLine(to);
  };
  bevel(COLOR_BEVEL_LEFTTOP1, BPoint(r + 2, t - 2), BPoint(l - 2, t - 2), BPoint(l - 2, b + 2));
  bevel(COLOR_BEVEL_LEFTTOP2, BPoint(r + 1, t - 1), BPoint(l - 1, t - 1), BPoint(l - 1, b + 1));
  bevel(COLOR_BEVEL_RIGHTBOTTOM1, BPoint(l, b + 3), BPoint(r + 3, b + 3), BPoint(r + 3, t));
  bevel(COLOR_BEVEL_RIGHTBOTTOM2, BPoint(l - 2, b + 2), BPoint(r + 2, b + 2), BPoint(r + 2, t - 2));
  bevel(COLOR_BEVEL_RIGHTBOTTOM3, BPoint(l, b + 1), BPoint(r + 1, b + 1), BPoint(r + 1, t - 1));
}

void TInstManageView::MouseDownLeft(BPoint where) {
  TKORView::MouseDownLeft(where);
  if (!fInstField->Frame().Contains(where) || fInstMenu == nullptr) return;
  // Runs asynchronously: the call returns while the menu is still open, and the chosen item
  // delivers its own message.
  fInstMenu->Go(ConvertToScreen(fInstField->Frame().LeftTop()), true, true, true);
}

void TInstManageView::SetLanguage() {
  DestroyPopMenuInst();
  CreatePopMenuInst();
  SetMenuTarget(fInstMenu.get());
}

BMessage* TInstManageView::CreateMsgInstSelected(int16 code) const {
  auto* message = new BMessage(MSG_INST_SELECTED);
  message->AddInt16("Channel", fChannel);
  message->AddInt16("CurInstrument", code);
  return message;
}

void TInstManageView::CreatePopMenuInst() {
  fInstMenu = std::make_unique<BPopUpMenu>("PopMenuInst", false, false, B_ITEMS_IN_COLUMN);
  fInstMenu->AddItem(new BMenuItem(kalvo_text("GM_Voice_Group_Org"), CreateMsgInstSelected(INST_ORG)));

  auto* random = new BMenu(kalvo_text("GM_Voice_Group_Rand"));
  random->AddItem(new BMenuItem(kalvo_text("GM_Voice_Rand_Static"), CreateMsgInstSelected(INST_RAND_STATIC)));
  random->AddItem(new BMenuItem(kalvo_text("GM_Voice_Rand_Dynamic"), CreateMsgInstSelected(INST_RAND_DYNAMIC)));
  fInstMenu->AddItem(new BMenuItem(random, CreateMsgInstSelected(INST_RAND_STATIC)));
  fInstMenu->AddSeparatorItem();

  for (int16 g = 0; g < GM_VOICE_GROUP_COUNT; g++) {
    auto* group = new BMenu(kalvo_text(gm_voice_group_key(g).c_str()));
    for (int16 j = 0; j < 8; j++) {
      // Eight voices a group: g = 2 and j = 3 give voice 19. The group's opener can be chosen too
      // and stands for the group's first voice, here 16.
      const int16 voice = int16(8 * g + j);
      group->AddItem(new BMenuItem(VoiceText(voice).c_str(), CreateMsgInstSelected(voice)));
    }
    fInstMenu->AddItem(new BMenuItem(group, CreateMsgInstSelected(int16(8 * g))));
  }
  // The first SetMenuTarget happens when the row is attached (the parent is known then).
  if (Window() != nullptr) SetMenuTarget(fInstMenu.get());
}

// SetTargetForItems reaches only the menu's own items, so submenus are visited by recursion.
// Without a parent the items are left as they are.
void TInstManageView::SetMenuTarget(BMenu* menu) {
  if (menu == nullptr || Parent() == nullptr) return;
  menu->SetTargetForItems(Parent());
  for (int32 i = 0; i < menu->CountItems(); i++)
    if (BMenu* sub = menu->SubmenuAt(i)) SetMenuTarget(sub);
}

void TInstManageView::DestroyPopMenuInst() { fInstMenu.reset(); }

std::string TInstManageView::VoiceText(int16 voice) { return kalvo_text(gm_voice_key(voice).c_str()); }

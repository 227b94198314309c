// TInstManageView: the common part of the master row and the channel rows: an instrument
// field framed by a bevel and a pop-up menu of every choice. Each menu item sends 'isrs' with
// the row's channel and its code to the row's parent, the main view.
//
// The menu: "GM_Voice_Group_Org" (INST_ORG); the submenu "GM_Voice_Group_Rand" (its opener
// INST_RAND_STATIC) with static and dynamic random; a separator; then 16 group submenus
// "GM_Voice_Group_General_<g>" whose opener carries 8g and whose items carry 8g … 8g + 7.
#pragma once

#include <KORView.h>

#include <memory>
#include <string>

class BMenu;
class BPopUpMenu;
class TStringView;

class TInstManageView : public TKORView {
 public:
  TInstManageView(BRect frame, const char* name, int16 channel);
  ~TInstManageView() override;

  void MessageReceived(BMessage* message) override;
  void AttachedToWindow() override;
  void Draw(BRect updateRect) override;
  // A press on the instrument field opens the menu there.
  void MouseDownLeft(BPoint where) override;
  virtual void SetInstField(int16 current, int16 original) = 0;
  // Builds the menu again in the current language and aims it at the main view.
  virtual void SetLanguage();

  void SetSpecialInst(int16 code) { fSpecialInst = code; }
  int16 SpecialInst() const { return fSpecialInst; }
  int16 Channel() const { return fChannel; }
  BPopUpMenu* InstMenu() const { return fInstMenu.get(); }
  TStringView* InstField() const { return fInstField; }

 protected:
  void CreatePopMenuInst();
  void SetMenuTarget(BMenu* menu);
  BMessage* CreateMsgInstSelected(int16 code) const;
  void DestroyPopMenuInst();

  static std::string VoiceText(int16 voice);

 private:
  std::unique_ptr<BPopUpMenu> fInstMenu;
  const int16 fChannel;
  int16 fSpecialInst;
  TStringView* fInstField;
};

/*
 * Builds a page holding an icon and three centred lines of text above a thin box. The constructor
 * creates the child views and fetches the icon, SetAppInfo fills the lines later, and Draw paints
 * only the icon because the lines are views that draw themselves.
 */
#include "AppInfoView.h"

#include <SystemUI.h>

#include <Bitmap.h>
#include <Box.h>
#include <StringView.h>
#include <Window.h>

namespace {
constexpr BPoint ICON_PLACE(10, 10);
}

TAppInfoView::TAppInfoView()
    : TKORDlgView(BRect(0, 0, WIDTH, HEIGHT), "AppInfoView", B_FOLLOW_NONE, B_WILL_DRAW),
      fAppName(new BStringView(BRect(50, 20, 230, 32), "StrViewAppName", "")),
      fAppVer(new BStringView(BRect(240, 20, 310, 32), "StrViewAppVer", "")),
      fCright(new BStringView(BRect(10, 50, 310, 62), "StrViewCright", "")),
      fSeparator(new BBox(BRect(0, 75, WIDTH, 76), "BoxSep1")) {
  SetDrawingMode(B_OP_ALPHA);
  SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
  for (BStringView* line : {fAppName, fAppVer, fCright}) {
    line->SetAlignment(B_ALIGN_CENTER);
    AddChild(line);
  }
  AddChild(fSeparator);
  // Starts null so that fIcon stays empty when no icon is handed over; Draw then paints nothing.
  BBitmap* icon = nullptr;
  korval::get_icons(&icon, nullptr);
  fIcon.reset(icon);
}

TAppInfoView::~TAppInfoView() = default;

int32 TAppInfoView::SetAppInfo(const char* name, const char* version, const char* rights) {
  BWindow* window = Window();
  // A view not yet in a window has nothing to lock, and its texts are set directly.
  if (window != nullptr && !window->Lock()) return -1;
  fAppName->SetText(name);
  fAppVer->SetText(version);
  fCright->SetText(rights);
  if (window != nullptr) window->Unlock();
  return 0;
}

std::string TAppInfoView::AppName() const { return fAppName->Text(); }

void TAppInfoView::Draw(BRect) {
  if (fIcon != nullptr) DrawBitmap(fIcon.get(), ICON_PLACE);
}

// TKORDlgView: a dialog view with keyboard shortcuts: Enter clicks the focused button or the
// default one; a letter triggers the control whose label begins with it.
#pragma once

#include <KORView.h>

class TKORDlgView : public TKORView {
 public:
  TKORDlgView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  explicit TKORDlgView(BMessage* archive);

  virtual void ShortCutDown(int32 rawChar, int32 keyCode);
  // Searches parent's children in order (and theirs, depth first) for a control whose label's
  // first byte, in lower case, is rawChar, and triggers it. True when one was found.
  bool ApplyCharShortCut(BView* parent, int32 rawChar, int32 keyCode);
  // Makes this view the target of every control in view's tree.
  void SetTargetToThis(BView* view);
};

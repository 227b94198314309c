// TSCFilter: sends a dialog's shortcut keys to the window instead of the focused control:
// Control + anything, Escape, Enter and the function keys.
#pragma once

#include <MessageFilter.h>

class TSCFilter : public BMessageFilter {
 public:
  // target nullptr: the looper the filter is installed in (the dialog window).
  explicit TSCFilter(BHandler* target);
  filter_result Filter(BMessage* message, BHandler** target) override;

 private:
  BHandler* fTarget;
};

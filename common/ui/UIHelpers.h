// Helpers of the common library for controls and windows. Widths are measured in the view's
// own font after localization, so callers run them again when the language changes.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

class BButton;
class BCheckBox;
class BFilePanel;
class BMenuField;
class BRadioButton;
class BStringView;
class BTextControl;
class BWindow;

namespace korval {

// Shows the button pressed for 50 ms, then releases and invokes it. Nothing for nullptr.
void click_button(BButton* button);
// The divider at the label's width (rounded up) + 2.
void adjust_txtctrl_width(BTextControl* control);
void adjust_mfield_width(BMenuField* field);
// The width to the text (rounded up) + 2; the height stays.
void adjust_strview_width(BStringView* view);
// The width to the label (rounded up) + 20 for the box + 2; the height stays.
void adjust_cbox_width(BCheckBox* box);
void adjust_rbutton_width(BRadioButton* button);
// The width to the button's preferred width (rounded up); the height stays.
void adjust_button_width(BButton* button);
// Moves a window that sticks out of the main screen back in (5 pixels from the right and
// bottom edges, at least 5 from the left and 24 from the top). The result's left and top are
// the new place, its right and bottom those of the frame before the move.
BRect move_window_into_screen(BWindow* window);
// The recorded priority of the panel's window; false for nullptr.
bool set_file_panel_priority(BFilePanel* panel, int32 priority);

}  // namespace korval

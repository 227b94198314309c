// Test hooks around the interface kit, built on Qt alone so the kit itself carries none:
// answer modal boxes from a test, hold modifier keys, and grab windows as images.
#pragma once

#include <cstdint>
#include <functional>

class BWindow;
class QImage;
class QWidget;

namespace kalvo_testing {

// Called with the widget of every modal box (BAlert::Go) once it is on screen, from inside
// its nested loop: a test sends keys or clicks to it. An empty function removes the hook. It
// may be set before the application object exists.
void set_modal_hook(std::function<void(QWidget*)> hook);

// Makes the modifier keys (B_SHIFT_KEY, B_CONTROL_KEY, …) read as held down, as a person's
// key presses would, until the next call; 0 lets them all go. Needs the application object.
void hold_modifiers(uint32_t modifiers);

// The window as it is drawn now, children included.
QImage grab_window(BWindow* window);
// Writes grab_window as a PNG; false when it cannot be written.
bool save_window_image(BWindow* window, const char* path);

}  // namespace kalvo_testing

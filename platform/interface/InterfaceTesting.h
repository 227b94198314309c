// Test hooks of the interface kit: answer modal boxes from a test and grab windows as images.
#pragma once

#include <cstdint>
#include <functional>

class BWindow;
class QImage;
class QWidget;

namespace kalvo_testing {

// Called with the widget of every modal box (BAlert::Go) once it is on screen, from inside
// its nested loop: a test sends keys or clicks to it. An empty function removes the hook.
void set_modal_hook(std::function<void(QWidget*)> hook);
// The hook, for the kit's own use.
const std::function<void(QWidget*)>& modal_hook();

// Makes modifiers() answer value (active) or the keyboard again (not active), for tests of
// code that reads the modifier keys while it handles a message.
void set_modifiers_override(bool active, uint32_t value = 0);

// The window as it is drawn now, children included.
QImage grab_window(BWindow* window);
// Writes grab_window as a PNG; false when it cannot be written.
bool save_window_image(BWindow* window, const char* path);

}  // namespace kalvo_testing

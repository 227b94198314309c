// BAlert: a modal message box with up to three buttons and an icon.
//
// Go() shows it, waits in a nested loop (the caller's looper is not re-entered meanwhile) and
// returns the index of the button pressed; the alert deletes itself. Keys: a button's
// shortcut (SetShortcut) presses it; B_ESCAPE as a shortcut makes it the escape button.
// Closing the box with the window's close button answers the escape button, else the last.
#pragma once

#include <InterfaceDefs.h>

#include <string>
#include <vector>

class BInvoker;
class QWidget;

enum alert_type { B_EMPTY_ALERT = 0, B_INFO_ALERT, B_IDEA_ALERT, B_WARNING_ALERT, B_STOP_ALERT };
enum button_width { B_WIDTH_AS_USUAL, B_WIDTH_FROM_WIDEST, B_WIDTH_FROM_LABEL };
enum button_spacing { B_EVEN_SPACING, B_OFFSET_SPACING };

class BAlert {
 public:
  BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
         const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
         alert_type type = B_INFO_ALERT);
  BAlert(const char* title, const char* text, const char* button0, const char* button1,
         const char* button2, button_width width, button_spacing spacing, alert_type type);
  virtual ~BAlert();
  BAlert(const BAlert&) = delete;
  BAlert& operator=(const BAlert&) = delete;

  void SetShortcut(int32 index, char key);
  char Shortcut(int32 index) const;
  int32 CountButtons() const { return int32(fButtons.size()); }
  const char* ButtonLabel(int32 index) const;
  const char* Title() const { return fTitle.c_str(); }
  const char* Text() const { return fText.c_str(); }
  alert_type Type() const { return fType; }
  button_spacing Spacing() const { return fSpacing; }

  // Modal; deletes the alert. -1 if it could not be shown (no QApplication).
  int32 Go();
  // Not modal: returns at once; when a button is pressed the invoker's message is sent with
  // int32 "which" = its index. The alert deletes itself then; the invoker is taken over.
  status_t Go(BInvoker* invoker);

 private:
  QWidget* Build();
  std::string fTitle;
  std::string fText;
  std::vector<std::string> fButtons;
  std::vector<char> fShortcuts;
  button_width fWidth;
  button_spacing fSpacing;
  alert_type fType;
};

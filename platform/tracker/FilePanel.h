// BFilePanel: the open and save panels, on Qt's own (not the desktop's native) QFileDialog,
// so that labels, folders and results behave the same everywhere.
//
// A panel is not modal and hides itself when done (unless told otherwise). Results go to the
// target (default: the application):
// - open: the panel's message (default B_REFS_RECEIVED) with "refs", one per chosen file;
// - save: B_SAVE_REQUESTED with "directory" (the folder's entry_ref) and "name" (string);
// - closed without a choice: B_CANCEL with "old_what" (the result code it would have sent)
//   and "source" (this panel).
// Before a save panel gives a name whose file exists it asks whether to replace that file.
// Window() is a window around the dialog: its title is the panel's title and its looper
// priority the panel thread's recorded priority (every window shares the main thread).
#pragma once

#include <EntryRef.h>
#include <Message.h>
#include <Messenger.h>
#include <StorageDefs.h>  // the node kinds
#include <SupportDefs.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BRefFilter;
class BWindow;
class QFileDialog;

enum file_panel_mode { B_OPEN_PANEL, B_SAVE_PANEL };
enum file_panel_button { B_CANCEL_BUTTON, B_DEFAULT_BUTTON };

namespace kalvo_tracker {
class PanelWindow;
}

class BFilePanel {
 public:
  BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
             const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
             bool allowMultipleSelection = true, BMessage* message = nullptr,
             BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
  virtual ~BFilePanel();
  BFilePanel(const BFilePanel&) = delete;
  BFilePanel& operator=(const BFilePanel&) = delete;

  void Show();
  void Hide();
  bool IsShowing() const;
  BWindow* Window() const;

  void SetTarget(BMessenger target);
  BMessenger Messenger() const { return fTarget; }
  // The panel takes the message; nullptr restores the default.
  void SetMessage(BMessage* message);
  file_panel_mode PanelMode() const { return fMode; }
  void SetPanelDirectory(const entry_ref* directory);
  void SetPanelDirectory(const char* path);
  void GetPanelDirectory(entry_ref* directory) const;
  void SetButtonLabel(file_panel_button button, const char* label);
  void SetSaveText(const char* text);
  // The name the program will write for a chosen name (one it adds an extension to, say), so
  // that the replace question is about the file that would really be lost. The result still
  // carries the name as chosen. Unset: the chosen name itself.
  void SetSaveNameRule(std::function<std::string(const std::string&)> rule) { fSaveNameRule = std::move(rule); }
  void SetHideWhenDone(bool on) { fHideWhenDone = on; }
  bool HidesWhenDone() const { return fHideWhenDone; }
  void Refresh() {}

  // The dialog itself: for the tracker's own use and for tests.
  QFileDialog* Dialog() const { return fDialog; }

 protected:
  virtual void SendMessage(const BMessenger* target, BMessage* message);
  virtual void WasHidden() {}

 private:
  void Finished(bool accepted);
  // False when the chosen name would replace a file and the person answered Cancel.
  bool MayReplace();

  file_panel_mode fMode;
  BMessenger fTarget;
  std::unique_ptr<BMessage> fMessage;
  bool fHideWhenDone;
  std::function<std::string(const std::string&)> fSaveNameRule;
  QFileDialog* fDialog = nullptr;
  kalvo_tracker::PanelWindow* fWindow = nullptr;
};

// TIAPWin: the common preferences window, which edits the shared items of all running
// applications of the maker at once. One exists per user, in the application that opened it
// first; its port manager holds the port "KORVALIAPPort" from the first Show until the window
// is destroyed, so the others find it there.
//
// Closing it (the close box, '_QRQ' through the port) hides it and puts back the committed
// values everywhere, as Cancel does; it is destroyed only when its application quits.
#pragma once

#include <KORDlgWin.h>

#include <OS.h>

#include <memory>

class TIAPPortManager;
class TIAPView;

class TIAPWin : public TKORDlgWin {
 public:
  static constexpr const char* TITLE = "KORVAL Common Preferences";

  explicit TIAPWin(BRect frame);
  // Ends the port manager (which deletes the port) before the window goes.
  ~TIAPWin() override;

  // The first Show also starts the port manager.
  void Show() override;
  // The port manager's port; TIAPPortManager::PORT_NOT_MADE while there is none.
  port_id Port() const;
  bool QuitRequested() override;

  TIAPView* View() const { return fView; }

 private:
  std::unique_ptr<TIAPPortManager> fPortManager;
  TIAPView* fView = nullptr;  // the main child, owned by the view tree
};

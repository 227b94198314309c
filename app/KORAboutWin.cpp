/*
 * Wraps an about view in a fixed-size dialog and passes it the texts and the language table.
 * Messages are split by their code between the dialog window and the view. Call SetAppInfo before
 * SetLLTRef: the title takes in the view's application name, and only SetWinTitle refreshes it.
 */
#include "KORAboutWin.h"

#include "KORAboutView.h"
#include "SimpleAboutView.h"

#include <LLT.h>

#include <string>

namespace {

constexpr uint32 ABOUT_WINDOW_FLAGS = B_NOT_ZOOMABLE | B_NOT_RESIZABLE;

// '_' and three upper-case letters: the platform's own messages (key presses, quit requests).
bool is_system_code(uint32 what) {
  // A three-character code such as '_ok' has a zero top byte and fails here.
  if ((what >> 24) != '_') return false;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const uint32 c = (what >> shift) & 0xFF;
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

TKORAboutWin::TKORAboutWin(BRect frame, TKORAboutView* view)
    : TKORDlgWin(frame, "", B_TITLED_WINDOW, ABOUT_WINDOW_FLAGS),
      fAboutView(view != nullptr ? view : new TSimpleAboutView(frame.OffsetByCopy(-frame.left, -frame.top))) {
  fAboutView->MoveTo(0, 0);
  ResizeTo(fAboutView->Bounds().Width(), fAboutView->Bounds().Height());
  AddMainChild(fAboutView);
}

TKORAboutWin::~TKORAboutWin() = default;

void TKORAboutWin::SetLLTRef(TLLT* llt) {
  // Stored first, because SetWinTitle reads fLLT and does nothing while it is null.
  fLLT = llt;
  SetWinTitle();
  fAboutView->SetLLTRef(llt);
}

void TKORAboutWin::SetWinTitle() {
  if (fLLT == nullptr || !Lock()) return;
  const std::string title = std::string(fLLT->Text("About_Win_Win_Title_1")) +
                            fAboutView->AppName() + fLLT->Text("About_Win_Win_Title_2");
  SetTitle(title.c_str());
  Unlock();
}

void TKORAboutWin::SetAppInfo(const char* name, const char* version, const char* rights) {
  fAboutView->SetAppInfo(name, version, rights);
}

void TKORAboutWin::MessageReceived(BMessage* message) {
  // '_nlc' passes both tests and goes to the view; an all-capitals code such as '_QRQ' stays with
  // the dialog.
  if ((message->what >> 24) == '_' && !is_system_code(message->what)) {
    PostMessage(message, fAboutView);
    return;
  }
  TKORDlgWin::MessageReceived(message);
}

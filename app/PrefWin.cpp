/*
 * Builds the dialog around the archived view and relays to it the notices that arrive at the
 * window. The constructor sets fInitStatus as its last step, so an early return leaves it at
 * B_NO_INIT with fPrefView null.
 */
#include "PrefWin.h"

#include "KalvoApp.h"
#include "PrefView.h"

#include <ChannelProtocol.h>
#include <Globals.h>
#include <LangProtocol.h>
#include <SharedPrefsProtocol.h>
#include <ViewEnv.h>

#include <Application.h>
#include <Resources.h>

#include <memory>

TPrefWin::TPrefWin(BRect frame)
    : TKORDlgWin(frame, "PrefWin", B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_NOT_RESIZABLE) {
  size_t size = 0;
  const void* data = BApplication::AppResources()->LoadResource(LAYOUT_TYPE, LAYOUT_NAME, &size);
  BMessage archive;
  if (data == nullptr || archive.Unflatten(static_cast<const char*>(data), size) != B_OK) return;
  // The unique_ptr deletes an incomplete view on the early return; a complete one is released to
  // the window's view tree.
  auto view = std::make_unique<TPrefView>(&archive);
  if (!view->IsComplete()) return;
  fPrefView = view.release();
  ResizeTo(fPrefView->Frame().Width(), fPrefView->Frame().Height());
  AddMainChild(fPrefView);
  SetWinTitle();
  fInitStatus = B_OK;
}

TPrefWin::~TPrefWin() = default;

void TPrefWin::SetWinTitle() { SetTitle(gLLT.Text("Pref_Win_Title")); }

void TPrefWin::LanguageChanged() {
  const sem_id sem = gAppPrivacy.LangSem();
  if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, LANG_SEM_TIMEOUT) != B_OK) return;
  SetWinTitle();
  release_sem(sem);
}

void TPrefWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_LANGUAGE_CHANGED:
      LanguageChanged();
      // The view needs the language notice too. PostMessage only queues it, so this window has
      // released the semaphore before the view asks for it.
      [[fallthrough]];
    case IAP_VALUE_MSG:
    case MSG_NODE_LANGUAGE_CHANGED:
    case MSG_LANG_FILE_DROPPED:
      if (fPrefView != nullptr) PostMessage(message, fPrefView);
      break;
    default:
      TKORDlgWin::MessageReceived(message);
  }
}

bool TPrefWin::QuitRequested() {
  // A direct call from code, outside message handling, has no current message and skips the
  // cancel.
  if (CurrentMessage() != nullptr && fPrefView != nullptr) fPrefView->ButtonCancelClicked();
  return TKORDlgWin::QuitRequested();
}

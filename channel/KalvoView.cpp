/*
 * Runs the main view, which holds the MIDI endpoints, the master and channel rows and two timers a
 * channel. Menu choices, timer ticks and the filter's reports arrive in MessageReceived. A choice
 * goes through SetInst to SetTrackInst, which hands the voice to the filter; the filter's report
 * then sets the row's text. With the check box on and a song started, choices are also stored by
 * song time in fD4Data, and a timer plays them back, each tick arming the next. The constructor
 * makes the objects, but the timers get their owner and message only in AllAttached.
 */
#include "KalvoView.h"

#include "ChannelDefs.h"
#include "ChannelProtocol.h"
#include "MasterView.h"
#include "TrackView.h"
#include "ViewEnv.h"

#include <Bitmap.h>
#include <CheckBox.h>
#include <LangProtocol.h>
#include <Looper.h>
#include <Messenger.h>
#include <Midi2Defs.h>
#include <MidiRoster.h>
#include <OS.h>
#include <TextControl.h>
#include <UIHelpers.h>
#include <Window.h>

#include <cstring>
#include <string>

namespace {

constexpr BRect TITLE_FRAME(37, 5, 136, 24);  // 20 pixels high; its width is set when attached
constexpr bigtime_t SECOND = 1000000;

// One byte a pixel in B_CMAP8, so a plain memset will do. Icons that no getIcons hook fills stay
// transparent.
void fill_transparent(BBitmap* bitmap) {
  std::memset(bitmap->Bits(), B_TRANSPARENT_MAGIC_CMAP8, size_t(bitmap->BitsLength()));
}

}  // namespace

TKalvoView::TKalvoView(BRect frame)
    : TKORView(frame, "KalvoView", B_FOLLOW_ALL_SIDES,
               B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE | B_DRAW_ON_CHILDREN),
      fClock(kalvo_view_env().clock != nullptr ? *kalvo_view_env().clock : TViewClock::System()) {
  for (int16& inst : fTrackInst) inst = INST_ORG;
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    fD4Timers[i] = fClock.MakeTimer();
    fRandTimers[i] = fClock.MakeTimer();
  }
  for (bool& shown : fRowShown) shown = true;
  // The rows follow the view's sides: make the view as wide as a row before they are added,
  // or the first layout (which sizes the view to a row) would stretch or squeeze them by
  // however much the given frame (a window place remembered from the last run) differs.
  ResizeTo(ROW_RIGHT, frame.Height());

  fIcon = new BBitmap(BRect(0, 0, 31, 31), B_CMAP8);
  BBitmap large(BRect(0, 0, 31, 31), B_CMAP8);
  BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
  fill_transparent(fIcon);
  fill_transparent(&large);
  fill_transparent(&mini);
  if (auto getIcons = kalvo_view_env().getIcons) {
    getIcons(fIcon, nullptr);
    getIcons(&large, &mini);
  }

  fFilter = new TFilterConsumer(this, "");
  // The icons go in before Register, so the endpoint already carries them when it becomes visible
  // to other programs.
  PutIcons(fFilter, &large, &mini);
  fFilter->Register();
  fProducer = new BMidiLocalProducer("");
  PutIcons(fProducer, &large, &mini);
  fProducer->Register();
  fFilter->Connect(fProducer);
  fFilter->SetNoteOnFlash(kalvo_note_on_flash());
  fMuteProducer = new BMidiLocalProducer("DisconnectProducer", true);
  SetEndpointName();

  fTxtCtrlProjTitle = new BTextControl(TITLE_FRAME, "TxtCtrlProjTitle", "", "", nullptr);
  fTxtCtrlProjTitle->SetDivider(0);
  AddChild(fTxtCtrlProjTitle);

  fCBoxD4 = new BCheckBox(BRect(0, 5, 40, 24), "CBoxD4", "4D", new BMessage(MSG_CBOX_D4));
  korval::adjust_cbox_width(fCBoxD4);
  AddChild(fCBoxD4);

  fMasterView = new TMasterView(BRect(0, 0, ROW_RIGHT, ROW_BOTTOM), "Master");
  AddChild(fMasterView);
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    fTrackViews[i] = new TTrackView(BRect(0, 0, ROW_RIGHT, ROW_BOTTOM),
                                    ("Track" + std::to_string(i)).c_str(), i);
    AddChild(fTrackViews[i]);
  }

  SetDrawingMode(B_OP_ALPHA);
  // There is no window yet, so this places the rows and sizes the view only.
  LayoutCompos();
  ClearProj();
}

TKalvoView::~TKalvoView() {
  // Saving and disconnecting come first, while the endpoints and rows they work on still exist.
  SaveExitProj();
  DisconnectAllMidiOut();
  // The filter's reports and the timers' ticks stop here, before the view goes.
  fFilter->Unregister();
  // Endpoints are reference counted: Release gives up this view's reference, and they must not be
  // deleted directly. The rows need nothing here, since a view deletes its children.
  fFilter->Release();
  fProducer->Unregister();
  fProducer->Release();
  fMuteProducer->Release();
  delete fIcon;
  for (auto& timer : fRandTimers) timer->SetEnabled(false);
  for (auto& timer : fD4Timers) timer->SetEnabled(false);
}

void TKalvoView::PutIcons(BMidiEndpoint* endpoint, const BBitmap* large, const BBitmap* mini) {
  BMessage properties;
  // Starts from the endpoint's present properties, because SetProperties replaces the whole set.
  // Each icon is removed before it is added, as AddData would otherwise append a second value
  // under the same name.
  endpoint->GetProperties(&properties);
  properties.RemoveName(B_MIDI_LARGE_ICON_NAME);
  properties.AddData(B_MIDI_LARGE_ICON_NAME, B_LARGE_ICON_TYPE, large->Bits(), large->BitsLength());
  properties.RemoveName(B_MIDI_MINI_ICON_NAME);
  properties.AddData(B_MIDI_MINI_ICON_NAME, B_MINI_ICON_TYPE, mini->Bits(), mini->BitsLength());
  endpoint->SetProperties(&properties);
}

// ---------------------------------------------------------------------------------------
// Hooks

void TKalvoView::AttachedToWindow() {}

void TKalvoView::AllAttached() {
  TKORView::AllAttached();
  ResetAllInst();
  // A messenger to this view is valid only once the view belongs to a window, so watching cannot
  // start in the constructor. The roster's notices come back as B_MIDI_EVENT.
  BMessenger self(this);
  BMidiRoster::StartWatching(&self);
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    const std::string n = std::to_string(i);
    fD4Timers[i]->SetOwner(this);
    // Playback ticks once: the gap to the next recorded change differs each time, so D4ProjTimeOut
    // arms the timer again with a new interval.
    fD4Timers[i]->SetLoop(false);
    auto* tick = new BMessage(MSG_D4_TIMER);
    tick->AddInt16("Channel", i);
    fD4Timers[i]->SetMessage(tick);
    fD4Timers[i]->SetName(("D4Timer_" + n).c_str());
    fRandTimers[i]->SetOwner(this);
    auto* draw = new BMessage(MSG_RAND_TIMER);
    draw->AddInt16("Channel", i);
    fRandTimers[i]->SetMessage(draw);
    fRandTimers[i]->SetName(("RandTimer_" + n).c_str());
  }
  const float masterRight = fMasterView->Frame().right;
  const float boxWidth = fCBoxD4->Frame().Width();
  // The box ends 5 pixels before the right edge and the title ends 5 before the box. With
  // masterRight 219 and a box width of 40, the box starts at 174; the title starts at 37, gets a
  // width of 132 and ends at 169.
  fCBoxD4->MoveTo(masterRight - (boxWidth + 5), 5);
  fCBoxD4->SetTarget(this);
  fTxtCtrlProjTitle->ResizeTo(masterRight - (boxWidth + 47), fTxtCtrlProjTitle->Frame().Height());
  UpdateWinTitle();
  SendUpdateMenuViewRqtd();
}

void TKalvoView::Draw(BRect updateRect) { TKORView::Draw(updateRect); }

void TKalvoView::DrawAfterChildren(BRect updateRect) {
  TKORView::DrawAfterChildren(updateRect);
  // Drawn after the children because the icon reaches into the master row: with the title ending
  // at 24 that row starts at 29, while the icon runs to 31.
  DrawBitmap(fIcon, BPoint(0, 0));
}

void TKalvoView::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes > 0 && bytes != nullptr && bytes[0] == '/') {
    SendPopUpMainMenuRqtd();
    return;
  }
  TKORView::KeyDown(bytes, numBytes);
}

void TKalvoView::MouseDownLeft(BPoint where) {
  TKORView::MouseDownLeft(where);
  if (ICON_FRAME.Contains(where)) SendPopUpMainMenuRqtd();
}

void TKalvoView::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_INST_SELECTED: {
      int16 channel = 0, inst = 0;
      bigtime_t when = 0;
      message->FindInt16("Channel", &channel);
      message->FindInt16("CurInstrument", &inst);
      // A choice is recorded under the time it was made, so a delay in the message queue does not
      // shift it. The time of handling serves only when the field is missing.
      if (message->FindInt64("when", &when) != B_OK) when = Now();
      SetInst(channel, inst, when, true);
      break;
    }
    case MSG_PROGRAM_CHANGED: {
      int16 channel = 0, cur = 0, org = 0;
      message->FindInt16("Channel", &channel);
      message->FindInt16("CurInstrument", &cur);
      message->FindInt16("OrgInstrument", &org);
      // The row's text is set from this report, not in SetTrackInst, so a random choice can show
      // the voice that was drawn.
      if (IsChannel(channel)) fTrackViews[channel]->SetInstField(cur, org);
      break;
    }
    case MSG_NOTE_ON_STATE: {
      int16 channel = 0;
      bool on = false;
      if (message->FindInt16("Channel", &channel) != B_OK || message->FindBool("TurnOn", &on) != B_OK ||
          !IsChannel(channel))
        break;
      // A note on the filter reported before the preference went off has no off-report to
      // follow it.
      if (on && !kalvo_note_on_flash()) break;
      fTrackViews[channel]->SetBGColor(on ? COLOR_FLASH : COLOR_WHITE);
      break;
    }
    case MSG_GM_SYSTEM_ON: {
      int64 time = 0;
      message->FindInt64("Time", &time);
      // The song time must be set before the timers are armed below, since they measure from it.
      // With the box on, playback begins from the original instruments; ResetAllInst records
      // nothing.
      fSongStartTime = time;
      fSongStarted = true;
      ClearAllNoteOnState();
      if (fCBoxD4->Value() == B_CONTROL_ON) {
        ResetAllInst();
        EnableAllD4Timer();
      }
      break;
    }
    case MSG_RAND_TIMER: {
      int16 channel = 0;
      message->FindInt16("Channel", &channel);
      // A tick queued before the channel left INST_RAND_DYNAMIC draws nothing.
      if (IsChannel(channel) && fTrackInst[channel] == INST_RAND_DYNAMIC)
        SetTrackInst(channel, INST_RAND_DYNAMIC);
      break;
    }
    case MSG_NOTE_ON_FLASH_CHANGED: NoteOnFlashChanged(); break;
    case MSG_LANGUAGE_CHANGED: LanguageChanged(); break;
    case MSG_CBOX_D4: CBoxD4Clicked(); break;
    case MSG_D4_TIMER: {
      int16 channel = 0;
      message->FindInt16("Channel", &channel);
      D4ProjTimeOut(channel);
      break;
    }
    case MSG_VIEW_CHANNEL: MenuViewChannelClicked(message); break;
    case MSG_MIDI_IN: MenuMidiInClicked(message); break;
    case MSG_MIDI_OUT: MenuMidiOutClicked(message); break;
    case B_MIDI_EVENT: MidiEvent(message); break;
    default:
      if (!ProjectMessageReceived(message)) TKORView::MessageReceived(message);
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Instruments

bool TKalvoView::IsChoice(int16 inst) {
  return (inst >= INST_FIRST_VOICE && inst <= INST_LAST_VOICE) || inst == INST_ORG ||
         inst == INST_RAND_STATIC || inst == INST_RAND_DYNAMIC;
}

// Applies a choice to one channel, or to the master and the rows that are its slaves at that
// moment. A bad code or channel is refused before anything changes. A master choice is recorded
// under each slave channel, not as an entry of its own, so playback does not depend on which rows
// are slaves later.
bool TKalvoView::SetInst(int16 channel, int16 inst, bigtime_t when, bool record) {
  if (!IsChoice(inst) || (channel != CHANNEL_MASTER && !IsChannel(channel))) return false;
  if (channel == CHANNEL_MASTER) {
    SetMasterSpecialInst(inst);
    SetMasterInst(inst);
    for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
      if (!fTrackViews[i]->IsSlave()) continue;
      SetTrackSpecialInst(i, inst);
      SetTrackInst(i, inst);
      if (record) AddD4Data(i, when, inst);
    }
    return true;
  }
  SetTrackSpecialInst(channel, inst);
  SetTrackInst(channel, inst);
  if (record) AddD4Data(channel, when, inst);
  return true;
}

bool TKalvoView::SetTrackInst(int16 channel, int16 inst) {
  if (!IsChannel(channel) || !IsChoice(inst)) return false;
  // Keeps the choice, not the voice drawn for it: a later tick or a repeated call with a random
  // code then draws again. INST_ORG and plain voices go to the filter unchanged.
  fTrackInst[channel] = inst;
  int16 voice = inst;
  TViewTimer& timer = *fRandTimers[channel];
  if (inst == INST_RAND_STATIC) {
    voice = int16(fClock.Rand() % 128);
    timer.SetEnabled(false);
  } else if (inst == INST_RAND_DYNAMIC) {
    voice = int16(fClock.Rand() % 128);
    // Each draw also picks the next wait, 10 to 29 seconds: a Rand() of 47 gives 47 % 20 + 10 =
    // 17.
    timer.SetInterval(bigtime_t(fClock.Rand() % 20 + 10) * SECOND);
    timer.SetEnabled(true);
  } else {
    timer.SetEnabled(false);
  }
  fFilter->SetInst(uint8(channel), voice);
  return true;
}

// The row is told only the kind of choice: special codes are negative and pass through, while a
// voice such as 40 becomes INST_GENERAL.
void TKalvoView::SetTrackSpecialInst(int16 channel, int16 inst) {
  if (IsChannel(channel)) fTrackViews[channel]->SetSpecialInst(inst < 0 ? inst : int16(INST_GENERAL));
}

void TKalvoView::SetMasterSpecialInst(int16 inst) {
  fMasterView->SetSpecialInst(inst < 0 ? inst : int16(INST_GENERAL));
}

bool TKalvoView::SetMasterInst(int16 inst) {
  fMasterView->SetInstField(inst, -1);
  // Kept so that LanguageChanged can write the field again.
  fMasterInst = inst;
  return true;
}

void TKalvoView::ResetAllInst() {
  SetMasterSpecialInst(INST_ORG);
  SetMasterInst(INST_ORG);
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    SetTrackSpecialInst(i, INST_ORG);
    SetTrackInst(i, INST_ORG);
  }
}

void TKalvoView::ClearAllNoteOnState() {
  fFilter->ClearAllNoteOnState();
  for (TTrackView* row : fTrackViews) row->SetBGColor(COLOR_WHITE);
}

int16 TKalvoView::TrackInst(int16 channel) const { return IsChannel(channel) ? fTrackInst[channel] : int16(INST_ORG); }

TTrackView* TKalvoView::TrackView(int16 channel) const {
  return IsChannel(channel) ? fTrackViews[channel] : nullptr;
}

bool TKalvoView::IsRandTimerEnabled(int16 channel) const {
  return IsChannel(channel) && fRandTimers[channel]->IsEnabled();
}

bool TKalvoView::IsD4TimerEnabled(int16 channel) const {
  return IsChannel(channel) && fD4Timers[channel]->IsEnabled();
}

void TKalvoView::NoteOnFlashChanged() {
  const bool flash = kalvo_note_on_flash();
  fFilter->SetNoteOnFlash(flash);
  // Rows lit at this moment would otherwise stay lit, as no off-report will come for them.
  if (!flash) ClearAllNoteOnState();
}

void TKalvoView::LanguageChanged() {
  const sem_id sem = kalvo_view_env().langSem;
  // The semaphore is held while the texts are read. If it does not come in time, the view keeps
  // its old texts; every path past this line must reach release_sem.
  if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, LANG_SEM_TIMEOUT) != B_OK) return;
  SetEndpointName();
  UpdateWinTitle();
  fMasterView->SetLanguage();
  SetMasterInst(fMasterInst);
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    fTrackViews[i]->SetLanguage();
    // Applies the choice again to renew the row's text. For the random codes this also draws a new
    // voice.
    SetTrackInst(i, fTrackInst[i]);
  }
  release_sem(sem);
}

// ---------------------------------------------------------------------------------------
// Recording and playback

const TKalvoView::TRecordedChanges& TKalvoView::RecordedChanges(int16 channel) const {
  // Gives callers with a bad channel a reference that stays valid.
  static const TRecordedChanges none;
  return IsChannel(channel) ? fD4Data[channel] : none;
}

void TKalvoView::AddD4Data(int16 channel, bigtime_t when, int16 inst) {
  if (!IsChannel(channel) || !fSongStarted || fCBoxD4->Value() != B_CONTROL_ON) return;
  // Keys are microseconds since the GM System On: a song started at 5000000 and a choice at
  // 7500000 give 2500000.
  fD4Data[channel].emplace(when - fSongStartTime, inst);  // an entry of that time stays
}

void TKalvoView::EnableD4Timer(int16 channel) {
  // Without a GM System On there is no song time to measure from. With the box off, a tick
  // queued before it went off still plays but must not start playback again.
  if (!IsChannel(channel) || !fSongStarted || fCBoxD4->Value() != B_CONTROL_ON) return;
  const bigtime_t now = Now();
  const TRecordedChanges& changes = fD4Data[channel];
  // Looks strictly past the present, so an entry just played is not found again. With entries at 2
  // s and 5 s and the song 3 s in, this finds the second and the timer is set to 2 s.
  auto next = changes.upper_bound(now - fSongStartTime);
  if (next == changes.end()) return;
  TViewTimer& timer = *fD4Timers[channel];
  timer.SetInterval(fSongStartTime + next->first - now);
  timer.SetEnabled(true);
}

void TKalvoView::EnableAllD4Timer() {
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) EnableD4Timer(i);
}

void TKalvoView::DisableAllD4Timer() {
  for (auto& timer : fD4Timers) timer->SetEnabled(false);
}

// Switching on in mid-song waits for the next recorded change; earlier ones are not caught up.
// Switching off stops the playback timers but leaves the random ones running.
void TKalvoView::CBoxD4Clicked() {
  if (fCBoxD4->Value() == B_CONTROL_ON)
    EnableAllD4Timer();
  else
    DisableAllD4Timer();
}

void TKalvoView::D4ProjTimeOut(int16 channel) {
  if (!IsChannel(channel)) return;
  const bigtime_t now = Now();
  const TRecordedChanges& changes = fD4Data[channel];
  // Finds the first entry still to come; the one before it is due. With entries at 2 s and 5 s, a
  // tick at 5.1 s gets end(), and stepping back gives the 5 s entry. If begin() comes back,
  // nothing is due and there is nothing to step back to.
  auto due = changes.upper_bound(now - fSongStartTime);
  if (due == changes.begin()) return;
  --due;  // the latest entry due; earlier ones a late tick let pass are skipped
  // Passes false for record, so playback does not write its own changes back into the data it
  // reads.
  SetInst(channel, due->second, now, false);
  EnableD4Timer(channel);
}

// ---------------------------------------------------------------------------------------
// Rows and layout

void TKalvoView::LayoutCompos() {
  // Stacks the shown rows without gaps. Each starts on the bottom line of the one before, so
  // neighbours share one pixel line and a row adds 29, not 30. With the title ending at 24, the
  // master row covers 29 to 58, the first channel 58 to 87, and with 16 channels shown the view
  // ends at 522.
  float y = fTxtCtrlProjTitle->Frame().bottom + 5;
  fMasterView->MoveTo(0, y);
  y = fMasterView->Frame().bottom;
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    if (!fRowShown[i]) continue;
    fTrackViews[i]->MoveTo(0, y);
    y = fTrackViews[i]->Frame().bottom;
  }
  const float width = fMasterView->Frame().right;
  if (Window() != nullptr) Window()->ResizeTo(width, y);
  // The view fills the window; set it too, so a view that did not match still does.
  ResizeTo(width, y);
}

void TKalvoView::SetShowTracks(const bool shown[MIDI_CHANNEL_COUNT]) {
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    // Hide and Show calls nest, so a second Hide would need a second Show. Acting only on a change
    // keeps them paired with fRowShown.
    if (shown[i] == fRowShown[i]) continue;
    fRowShown[i] = shown[i];
    if (shown[i])
      fTrackViews[i]->Show();
    else
      fTrackViews[i]->Hide();
  }
  LayoutCompos();
}

void TKalvoView::GetShowTracks(bool shown[MIDI_CHANNEL_COUNT]) const {
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) shown[i] = fRowShown[i];
}

bool TKalvoView::IsTrackViewHidden(int16 channel) const {
  // Takes the window's lock, so threads other than the window's may ask. The answer is also false
  // for a bad channel, without a window or when the lock fails, so false does not prove that the
  // row is visible.
  if (!IsChannel(channel) || Window() == nullptr || !Window()->Lock()) return false;
  const bool hidden = !fRowShown[channel];
  Window()->Unlock();
  return hidden;
}

void TKalvoView::MenuViewChannelClicked(BMessage* message) {
  int16 channel = 0;
  bool hide = false;
  message->FindInt16("Channel", &channel);
  bool shown[MIDI_CHANNEL_COUNT];
  GetShowTracks(shown);
  if (channel == CHANNEL_ALL) {
    message->FindBool("Hide", &hide);
    // The entry for all channels sets every row alike, while a single channel's entry toggles its
    // row. SetShowTracks then touches only the rows that differ.
    for (bool& s : shown) s = !hide;
  } else if (IsChannel(channel)) {
    shown[channel] = !shown[channel];
  } else {
    return;
  }
  SetShowTracks(shown);
  SendUpdateMenuViewRqtd();
}

// ---------------------------------------------------------------------------------------
// Requests to the window

void TKalvoView::PostToWindow(uint32 what) {
  // Posted rather than called, so the window acts after the present message is done. Before the
  // view is attached the request is dropped.
  if (BWindow* window = Window()) window->PostMessage(what, window);
}

void TKalvoView::SendUpdateMenuViewRqtd() { PostToWindow(MSG_UPDATE_MENU_VIEW_RQTD); }
void TKalvoView::SendUpdateMenuMidiRqtd() { PostToWindow(MSG_UPDATE_MENU_MIDI_RQTD); }
void TKalvoView::SendReflectExitConnectedRqtd() { PostToWindow(MSG_REFLECT_EXIT_CONNECTED_RQTD); }
void TKalvoView::SendPopUpMainMenuRqtd() { PostToWindow(MSG_POPUP_MAIN_MENU_RQTD); }

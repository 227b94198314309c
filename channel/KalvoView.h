// TKalvoView: the main view. It fills the main window and holds the working state: the
// instrument of every channel and of the master, the random voices and their timers, the
// recorded instrument changes and their playback timers, the filter consumer with the output
// and muting producers, and the master row and 16 channel rows.
//
// Everything here runs on the main window's thread. The filter reaches the view only by its
// reports ('prgc', 'nosr', 'gmso'), the timers only by 'rndt' and 'd4pt' (ChannelProtocol.h).
// Requests for the window ('umvr', 'pumr', …) are posted to Window() with the window as
// handler. What the view needs from the application shell comes through ViewEnv.h.
//
// Project messages are handled in KalvoViewProject.cpp. Scripting requests (ChannelProtocol.h)
// come through SetProperty, which the application calls with the window locked; they never
// arrive as messages of the view: every code the view does not handle goes on to TKORView.
// Time, timers and random numbers come from the view's clock (ViewClock.h).
//
// Song start. Playback timers are armed only after a GM System On has set the song start
// time: switching the record box on before any GM System On arms nothing, and the first one
// then starts playback from its own time.
#pragma once

#include <EntryRef.h>
#include <FilterConsumer.h>
#include <Instruments.h>
#include <KORView.h>
#include <ViewClock.h>

#include <map>
#include <memory>

class BBitmap;
class BCheckBox;
class BTextControl;
class TMasterView;
class TTrackView;

class TKalvoView : public TKORView {
 public:
  using TRecordedChanges = std::map<bigtime_t, int16>;

  explicit TKalvoView(BRect frame);
  ~TKalvoView() override;

  void MessageReceived(BMessage* message) override;
  void AttachedToWindow() override;
  void AllAttached() override;
  void Draw(BRect updateRect) override;
  void KeyDown(const char* bytes, int32 numBytes) override;
  void DrawAfterChildren(BRect updateRect) override;
  // A press on the icon pops up the main menu.
  void MouseDownLeft(BPoint where) override;

  // Instrument choices. channel: CHANNEL_MASTER or 0–15; inst: an instrument code, never
  // INST_GENERAL. Out-of-range arguments change nothing (and return false).
  bool SetInst(int16 channel, int16 inst, bigtime_t when, bool record);
  bool SetTrackInst(int16 channel, int16 inst);
  void SetTrackSpecialInst(int16 channel, int16 inst);
  void SetMasterSpecialInst(int16 inst);
  bool SetMasterInst(int16 inst);
  void ResetAllInst();
  void ClearAllNoteOnState();

  // Recording and playback.
  void AddD4Data(int16 channel, bigtime_t when, int16 inst);
  void EnableD4Timer(int16 channel);
  void EnableAllD4Timer();
  void DisableAllD4Timer();
  void CBoxD4Clicked();
  void D4ProjTimeOut(int16 channel);

  // Rows and layout.
  void LayoutCompos();
  void SetShowTracks(const bool shown[MIDI_CHANNEL_COUNT]);
  void GetShowTracks(bool shown[MIDI_CHANNEL_COUNT]) const;
  void MenuViewChannelClicked(BMessage* message);

  // MIDI connections (KalvoViewMidi.cpp). IDs are the roster's; each returns false when the
  // ID is not a listed endpoint of that side, and the connecting ones also for the output
  // into the view's own input, which is never connected. DisconnectMidiOut returns the
  // result of MuteMidiOut: true once the 48 silencing messages have been delivered.
  bool ConnectMidiIn(int32 producerId);
  bool DisconnectMidiIn(int32 producerId);
  bool ConnectMidiOut(int32 consumerId);
  bool DisconnectMidiOut(int32 consumerId);
  bool MuteMidiOut(int32 consumerId);
  // Consumers named "<anonymous>" are left out of the MIDI OUT ones.
  void ConnectAllMidiIn();
  void DisconnectAllMidiIn();
  void ConnectAllMidiOut();
  void DisconnectAllMidiOut();
  void MenuMidiInClicked(BMessage* message);
  void MenuMidiOutClicked(BMessage* message);
  void MidiEvent(BMessage* message);

  TFilterConsumer* Filter() const { return fFilter; }
  BMidiLocalProducer* Producer() const { return fProducer; }
  // Locks the window; false when the lock fails.
  bool IsTrackViewHidden(int16 channel) const;

  // State, for the project files and the window.
  int16 MasterInst() const { return fMasterInst; }
  int16 TrackInst(int16 channel) const;
  bool SongStarted() const { return fSongStarted; }
  bigtime_t SongStartTime() const { return fSongStartTime; }
  bool IsUntitled() const { return fUntitled; }
  const TRecordedChanges& RecordedChanges(int16 channel) const;
  TTrackView* TrackView(int16 channel) const;
  TMasterView* MasterView() const { return fMasterView; }
  BCheckBox* CBoxD4() const { return fCBoxD4; }
  BTextControl* TitleControl() const { return fTxtCtrlProjTitle; }
  BMidiLocalProducer* MutingProducer() const { return fMuteProducer; }
  bool IsRandTimerEnabled(int16 channel) const;
  bool IsD4TimerEnabled(int16 channel) const;

  // Projects (KalvoViewProject.cpp). Failures the user must know of are shown here.
  void MenuNewProjClicked();
  bool LoadProj(const entry_ref& file, bool report);
  bool OverwriteProj(const entry_ref& file);
  void SaveProj();
  void SaveProjAs();
  void SaveRequested(BMessage* message);
  void RefsReceived(BMessage* message);
  void SaveExitProj();
  void LoadExitProj();
  void UpdateWinTitle();
  const entry_ref& ProjFile() const { return fProjFile; }
  // 'new', 'save', 'sava', 'SAVE' and '_RRC'; false for any other code.
  bool ProjectMessageReceived(BMessage* message);

  // Scripting (KalvoViewScript.cpp), with the window locked. Writes the result code into
  // reply->what (ChannelProtocol.h lists them); true for B_REPLY. The sub-operations answer
  // the code; specifier is the current one of message.
  bool SetProperty(BMessage* message, BMessage* reply);
  uint32 SetPropertyConnectedMidiIn(BMessage* message, BMessage* specifier);
  uint32 SetPropertyConnectedMidiOut(BMessage* message, BMessage* specifier);
  uint32 SetPropertyChannel(BMessage* message, BMessage* specifier);
  uint32 SetPropertyChannelVoice(BMessage* message, BMessage* specifier, int16 index);
  uint32 SetPropertyChannelHidden(BMessage* message, BMessage* specifier, int16 index);

 protected:
  void SendUpdateMenuViewRqtd();
  void SendUpdateMenuMidiRqtd();
  void SendReflectExitConnectedRqtd();
  void SendPopUpMainMenuRqtd();
  void PostToWindow(uint32 what);

  // Names the endpoints "<App_Name> IN" and "<App_Name> OUT".
  void SetEndpointName();
  // An empty project: no recorded changes, no playback, every channel INST_ORG, every row a
  // slave and shown, no song started.
  void ClearProj();
  void LanguageChanged();
  void NoteOnFlashChanged();
  // The time of the view's clock (ViewClock.h).
  bigtime_t Now() const { return fClock.Now(); }

 private:
  static bool IsChannel(int16 channel) { return channel >= 0 && channel < MIDI_CHANNEL_COUNT; }
  static bool IsChoice(int16 inst);
  bool IsFeedbackPair(int32 producerId, int32 consumerId) const;
  // Both connection properties: output picks the consumers and the view's output.
  uint32 SetPropertyConnected(BMessage* message, BMessage* specifier, bool output);
  void PutIcons(BMidiEndpoint* endpoint, const BBitmap* large, const BBitmap* mini);

  TViewClock& fClock;  // first: the timers below are its
  bool fSongStarted = false;
  bool fUntitled = true;
  // The MIDI service went away and has not come back: the title says so.
  bool fMidiServiceGone = false;
  // Until then, consumers that our output is connected to hear the chosen programs again.
  bigtime_t fResendInstUntil = 0;
  int16 fMasterInst = INST_ORG;
  int16 fTrackInst[MIDI_CHANNEL_COUNT];
  bigtime_t fSongStartTime = 0;
  TRecordedChanges fD4Data[MIDI_CHANNEL_COUNT];
  BBitmap* fIcon = nullptr;
  BCheckBox* fCBoxD4 = nullptr;
  BMidiLocalProducer* fMuteProducer = nullptr;
  BMidiLocalProducer* fProducer = nullptr;
  BTextControl* fTxtCtrlProjTitle = nullptr;
  TFilterConsumer* fFilter = nullptr;
  TMasterView* fMasterView = nullptr;
  std::unique_ptr<TViewTimer> fD4Timers[MIDI_CHANNEL_COUNT];
  std::unique_ptr<TViewTimer> fRandTimers[MIDI_CHANNEL_COUNT];
  TTrackView* fTrackViews[MIDI_CHANNEL_COUNT] = {};
  bool fRowShown[MIDI_CHANNEL_COUNT];  // whether each row is shown, whatever the window is
  entry_ref fProjFile;
};

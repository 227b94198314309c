// TKalvoWin: the program's only document window. It holds the main view, which fills it, and
// owns the pop-up main menu (there is no menu bar), the open and save panels and the
// recent-projects list. Menu shortcuts are registered on the window as well, because the
// pop-up menu is not attached to it.
//
// Everything runs on the window's thread except the constructor (before the window runs),
// LoadExitProj and SetProperty (the application holds the window's lock) and QuitRequested,
// which the application's own QuitRequested also calls.
//
// Messages the window handles: see WindowProtocol.h. Those only the main view understands
// are posted on to it.
#pragma once

#include "MRUF.h"
#include "WindowProtocol.h"

#include <KORApp.h>  // MSG_HELP, MSG_AUTHOR_WEB
#include <KORWin.h>

#include <set>
#include <string>
#include <vector>

class BFilePanel;
class BMenu;
class BMenuItem;
class BPopUpMenu;
class TKalvoView;
struct entry_ref;

class TKalvoWin : public TKORWin {
 public:
  static constexpr const char* MRUF_FILE_NAME = "Kalvo_MRUProj.arc";
  static constexpr bigtime_t MRUF_PAUSE = 20000;  // before the recent list is regenerated
  // Marks what the window posted on to the main view: a code the view does not handle climbs
  // back to the window through the handler chain and must not be handled (and posted) again.
  static constexpr const char* FORWARDED_FIELD = "KalvoForwarded";

  // frame: the place remembered at exit; the size is then taken from the main view.
  explicit TKalvoWin(BRect frame);
  ~TKalvoWin() override;

  void MessageReceived(BMessage* message) override;
  // Saves the window's frame, the recent list and the panels' folder, then quits.
  void Quit() override;
  // Asks the application to quit; see TKORWin::QuitRequested for the answer.
  bool QuitRequested() override;
  void Show() override;
  // Renames the program's task-list entry to the localised application name. True.
  bool SetDeskBarTitle() override;

  // Called by the application with the window locked.
  void LoadExitProj();
  bool SetProperty(BMessage* message, BMessage* reply);

  // Main menu.
  void CreateMenu();
  void DestroyMenu();
  void UpdateMenuView();
  void UpdateMenuViewRqtd() { UpdateMenuView(); }
  void PopUpMainMenuRqtd();
  void SetLabelsCommon();
  void LanguageChanged();
  void IAPChanged(BMessage* message);

  // MIDI IN and MIDI OUT submenus (MidiMenus.cpp): made empty by CreateMenu, filled from
  // the roster. Entries carry "be:id" and "be:name"; the all-entries "be:id" -2 and
  // "AllConnect". AddRemoveExitConnected… keep the exit state's remembered names in step with
  // the marks; ReflectExitConnected connects the remembered endpoints that are listed.
  // A name is forgotten only for an entry that the previous build found connected: an
  // endpoint listed before its 'recr' has run, or whose connecting again failed, was never
  // disconnected, and a peer or server that went is no longer listed (not valid).
  void CreateMenuMidi();
  void CreateMenuMidiPortAll(BMenu* menu, uint32 command);
  // Null when the roster does not know the ID; the caller owns the message.
  static BMessage* CreateMsgMidi(uint32 command, int32 id);
  static void DestroyMenuMidiPort(BMenu* menu);
  void DestroyMenuMidi();
  void AddRemoveExitConnected(const std::set<int32>& wereIn, const std::set<int32>& wereOut);
  static void AddRemoveExitConnectedPort(BMenu* menu, const std::set<int32>& wereConnected,
                                         std::vector<std::string>* names);
  void ReflectExitConnected();
  void ReflectExitConnectedRqtd() { ReflectExitConnected(); }
  void UpdateMenuMidiRqtd();

  // Open and save panels.
  void MenuOpenProjClicked();
  void ShowSavePanelRqtd(BMessage* message);
  void SaveRequested(BMessage* message);
  // True when the main view should load the references.
  bool RefsReceived(BMessage* message);
  // True when the drop was posted back to the window as references.
  bool SimpleData(BMessage* message);
  void Cancel(BMessage* message);
  bool SetFilePanelLabel();
  bool SetFilePanelFolder(BFilePanel* source, BFilePanel* destination);
  bool SetOpenPanelFolder();
  bool SetSavePanelFolder();
  bool SetFilePanelPriority(BFilePanel* panel, int32 priority);

  // Recent projects.
  void GenerateMenuMRUP();
  void MenuDelAllMRUPClicked();

  // For the application and for tests.
  TKalvoView* MainView() const { return fMainView; }
  BPopUpMenu* MainMenu() const { return fMainMenu; }
  BMenu* MidiInMenu() const { return fMidiInMenu; }
  BMenu* MidiOutMenu() const { return fMidiOutMenu; }
  BMenu* MRUPMenu() const { return fMRUPMenu; }
  BMenu* ViewMenu() const { return fViewMenu; }
  BMenuItem* HideAllItem() const { return fHideAllItem; }
  BMenuItem* ShowAllItem() const { return fShowAllItem; }
  BFilePanel* OpenPanel() const { return fOpenPanel; }
  BFilePanel* SavePanel() const { return fSavePanel; }
  TMRUF& MRUF() { return fMRUF; }
  // The title SetDeskBarTitle set last (empty before the first call).
  static const std::string& DeskBarTitle();

 private:
  // The current "AccKeyFormat" of the shared store.
  static std::string AccKeyFormat();
  // The single-entry deletion from the history (Control held on the window's own references).
  void AskDeleteMRUP(const entry_ref& ref);
  // Delete all history is enabled when the list is not empty.
  void EnableDelAllMRUP();
  void ForwardToView(BMessage* message);
  BFilePanel* MakePanel(bool save);

  BFilePanel* fOpenPanel = nullptr;
  BFilePanel* fSavePanel = nullptr;
  BMenu* fMidiInMenu = nullptr;
  BMenu* fMidiOutMenu = nullptr;
  // The IDs CreateMenuMidi last found connected to our input / from our output.
  std::set<int32> fConnectedIns;
  std::set<int32> fConnectedOuts;
  BMenu* fMRUPMenu = nullptr;
  BMenu* fViewMenu = nullptr;
  BMenuItem* fHideAllItem = nullptr;
  BMenuItem* fShowAllItem = nullptr;
  BPopUpMenu* fMainMenu = nullptr;
  TMRUF fMRUF;
  TKalvoView* fMainView = nullptr;
};

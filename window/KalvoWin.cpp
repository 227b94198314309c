/*
 * Builds the document window around one main view and turns menu choices, panel results and drops
 * into work for the window, the view or the application. MessageReceived is the hub: it handles a
 * message here, posts a marked copy to the view, or does both in that order. The pop-up menu is
 * rebuilt whole when the language or the accelerator format changes, so the pointers into it are
 * valid only between CreateMenu and DestroyMenu. The recent list outlives those rebuilds and is
 * given the new submenu each time. The open and save panels are made on first use, then kept, and
 * each takes its folder from the other.
 */
#include "KalvoWin.h"
#include "WinEnv.h"

#include <ChannelProtocol.h>
#include <Instruments.h>
#include <KalvoView.h>
#include <LangFiles.h>
#include <LangProtocol.h>
#include <MessageUtils.h>
#include <ProjectFile.h>
#include <SharedPrefsProtocol.h>
#include <SystemHelpers.h>
#include <SystemUI.h>
#include <TextUtils.h>
#include <ViewEnv.h>

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <FilePanel.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Messenger.h>
#include <OS.h>
#include <PopUpMenu.h>

#include <IAPItem.h>

#include <memory>

namespace {

const char* T(const char* key) { return kalvo_text(key); }

std::string label(const std::string& format, const char* letter, const char* key) {
  return korval::merge_accelerator_key(format, letter, T(key));
}

// The menu owns the new item. The pointer is returned so that the caller can set a target at once;
// a shortcut of 0 means no key and no modifier.
BMenuItem* add_entry(BMenu* menu, const std::string& text, uint32 command, char shortcut = 0) {
  auto* item = new BMenuItem(text.c_str(), new BMessage(command), shortcut,
                             shortcut != 0 ? uint32(B_COMMAND_KEY) : 0u);
  menu->AddItem(item);
  return item;
}

BMessage* view_channel(int16 channel) {
  auto* message = new BMessage(MSG_VIEW_CHANNEL);
  message->AddInt16("Channel", channel);
  return message;
}

// False when the environment supplies no settingsEntry function; the recent list is then neither
// loaded nor saved.
bool mruf_entry(BEntry* entry) {
  auto settingsEntry = kalvo_win_env().settingsEntry;
  return settingsEntry != nullptr && settingsEntry(TKalvoWin::MRUF_FILE_NAME, entry);
}

std::string& deskbar_title() {
  static std::string title;  // any length: a long localised name is kept whole
  return title;
}

}  // namespace

TKalvoWin::TKalvoWin(BRect frame)
    : TKORWin(frame, "", B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_NOT_RESIZABLE) {
  SetDeskBarTitle();

  // The list is configured before Load, because loading trims to the maximum in force. With a
  // trigger base of 1 and ten entries, the letters run from 1 to 9 and the tenth entry gets A.
  fMRUF.SetShowSC(false);
  fMRUF.SetTgtBase(0);
  fMRUF.SetTriggerBase(1);
  fMRUF.SetMaxMRUF(10);
  fMRUF.SetTgtHandler(this);
  fMRUF.SetMessage(new BMessage(B_REFS_RECEIVED));
  fMRUF.SetSeparator(AccKeyFormat());
  BEntry entry;
  if (mruf_entry(&entry)) fMRUF.Load(entry);

  // The view's frame is in window coordinates, so the remembered screen position is subtracted: a
  // frame at (200, 100) gives a view at (0, 0) of the same size.
  fMainView = new TKalvoView(frame.OffsetByCopy(-frame.left, -frame.top));
  // The window takes the size the view chose, before the view follows the window's edges.
  ResizeTo(fMainView->Frame().right, fMainView->Frame().bottom);
  AddChild(fMainView);
  fMainView->MakeFocus(true);

  // The order matters: CreateMenu makes the MIDI submenus, CreateMenuMidi fills them, and
  // ReflectExitConnected looks for remembered endpoints among those listed.
  CreateMenu();
  CreateMenuMidi();
  ReflectExitConnected();

  AddShortcut('N', B_COMMAND_KEY, new BMessage(MSG_NEW_PROJ), fMainView);
  AddShortcut('O', B_COMMAND_KEY, new BMessage(MSG_OPEN_PROJ), this);
  AddShortcut('S', B_COMMAND_KEY, new BMessage(MSG_SAVE_PROJ), fMainView);
  AddShortcut('2', B_COMMAND_KEY, new BMessage(MSG_SAVE_PROJ_AS), fMainView);
}

TKalvoWin::~TKalvoWin() {
  // Besides freeing the menu, this clears the recent list's pointer to its submenu. The main view
  // is not deleted here, since it is a child of the window and goes with it.
  DestroyMenu();
  delete fOpenPanel;
  delete fSavePanel;
}

std::string TKalvoWin::AccKeyFormat() { return kalvo_acc_key_format(); }

const std::string& TKalvoWin::DeskBarTitle() { return deskbar_title(); }

void TKalvoWin::ForwardToView(BMessage* message) {
  // The mark goes on a copy, so the caller's message stays unmarked. Removing the field first
  // leaves exactly one value, even if the message already carried one.
  BMessage copy(*message);
  copy.RemoveName(FORWARDED_FIELD);
  copy.AddBool(FORWARDED_FIELD, true);
  PostMessage(&copy, fMainView);
}

void TKalvoWin::MessageReceived(BMessage* message) {
  if (message->GetBool(FORWARDED_FIELD, false)) {
    TKORWin::MessageReceived(message);
    return;
  }
  switch (message->what) {
    case MSG_DEL_ALL_MRUPS:
      MenuDelAllMRUPClicked();
      break;
    case B_CANCEL:
      Cancel(message);
      break;
    case B_SET_PROPERTY:
      ForwardToView(message);
      break;
    case B_SIMPLE_DATA:
      if (!SimpleData(message)) TKORWin::MessageReceived(message);
      break;
    case B_SAVE_REQUESTED:
      // The window updates its history and panels first, then the view receives the same request.
      // The history entry therefore does not wait for the view's handling.
      SaveRequested(message);
      ForwardToView(message);
      break;
    case IAP_VALUE_MSG:
      IAPChanged(message);
      break;
    case B_REFS_RECEIVED:
      // False means that the references were used up here, as a language file, a history deletion
      // or a refused drop, so the view must not load them.
      if (RefsReceived(message)) ForwardToView(message);
      break;
    case MSG_LANGUAGE_CHANGED:
      LanguageChanged();
      ForwardToView(message);
      break;
    case MSG_NOTE_ON_FLASH_CHANGED:
      ForwardToView(message);
      break;
    case MSG_OPEN_PROJ:
      MenuOpenProjClicked();
      break;
    case MSG_SHOW_SAVE_PANEL_RQTD:
      ShowSavePanelRqtd(message);
      break;
    case MSG_POPUP_MAIN_MENU_RQTD:
      PopUpMainMenuRqtd();
      break;
    case MSG_UPDATE_MENU_VIEW_RQTD:
      UpdateMenuViewRqtd();
      break;
    case MSG_UPDATE_MENU_MIDI_RQTD:
      UpdateMenuMidiRqtd();
      break;
    case MSG_REFLECT_EXIT_CONNECTED_RQTD:
      ReflectExitConnectedRqtd();
      break;
    default:
      TKORWin::MessageReceived(message);
  }
}

bool TKalvoWin::QuitRequested() {
  if (be_app != nullptr) be_app->PostMessage(B_QUIT_REQUESTED);
  return TKORWin::QuitRequested();
}

void TKalvoWin::Quit() {
  // Everything is saved before the base class quits, because that call ends the window and its
  // members must not be touched afterwards.
  TWinExitState& exitState = kalvo_win_exit_state();
  exitState.SetWinFrame(Frame());
  BEntry entry;
  if (mruf_entry(&entry)) fMRUF.Save(entry);  // a failed save at exit is not reported
  entry_ref folder;
  if (fOpenPanel != nullptr) {
    fOpenPanel->GetPanelDirectory(&folder);
    exitState.SetPanelFolder(folder);
  }
  // Runs after the open panel's turn, so the save panel's folder is the one remembered when both
  // panels exist.
  if (fSavePanel != nullptr) {
    fSavePanel->GetPanelDirectory(&folder);
    exitState.SetPanelFolder(folder);
  }
  TKORWin::Quit();
}

void TKalvoWin::Show() {
  TKORWin::Show();
  UpdateMenuViewRqtd();
}

bool TKalvoWin::SetDeskBarTitle() {
  const std::string title = T("App_Name");
  auto programName = kalvo_win_env().programName;
  // The task-list entry may stand under the program's own name or under the title set by an
  // earlier call, so both are tried. The new title is stored last, because the second call needs
  // the old one.
  korval::set_deskbar_title(programName != nullptr ? programName().c_str() : "", title.c_str());
  korval::set_deskbar_title(deskbar_title().c_str(), title.c_str());
  deskbar_title() = title;
  return true;
}

void TKalvoWin::LoadExitProj() { fMainView->LoadExitProj(); }

bool TKalvoWin::SetProperty(BMessage* message, BMessage* reply) {
  return fMainView->SetProperty(message, reply);
}

// ---- Main menu ----

void TKalvoWin::CreateMenu() {
  const std::string format = AccKeyFormat();
  fMainMenu = new BPopUpMenu("MainMenu", false, false, B_ITEMS_IN_COLUMN);

  auto* file = new BMenu(label(format, "F", "Menu_File").c_str(), B_ITEMS_IN_COLUMN);
  add_entry(file, label(format, "N", "MItem_New_Proj"), MSG_NEW_PROJ, 'N')->SetTarget(fMainView);
  fMRUPMenu = new BMenu(label(format, "O", "Menu_Open_Proj").c_str(), B_ITEMS_IN_COLUMN);
  // The separator marks the end of the recent entries. GenerateMenu inserts above it and deletes
  // only down to it, which keeps the delete-all item below in place.
  fMRUPMenu->AddSeparatorItem();
  add_entry(fMRUPMenu, label(format, "D", "MItem_Del_All_MRUPs"), MSG_DEL_ALL_MRUPS)
      ->SetTarget(this);
  file->AddItem(fMRUPMenu);
  // Index 1 is the recent-projects submenu, added right after New at index 0. Giving its item a
  // message and a shortcut lets the item itself open the panel; inserting anything before it would
  // shift the index.
  BMenuItem* open = file->ItemAt(1);
  open->SetMessage(new BMessage(MSG_OPEN_PROJ));
  open->SetShortcut('O', B_COMMAND_KEY);
  open->SetTarget(this);
  file->AddSeparatorItem();
  add_entry(file, label(format, "S", "MItem_Save_Proj"), MSG_SAVE_PROJ, 'S')->SetTarget(fMainView);
  add_entry(file, label(format, "A", "MItem_Save_Proj_As"), MSG_SAVE_PROJ_AS, '2')
      ->SetTarget(fMainView);
  file->AddSeparatorItem();
  add_entry(file, label(format, "Q", "MItem_Quit"), B_QUIT_REQUESTED, 'Q')->SetTarget(this);
  fMainMenu->AddItem(file);

  fMidiInMenu = new BMenu(label(format, "I", "Menu_MIDI_IN").c_str(), B_ITEMS_IN_COLUMN);
  fMainMenu->AddItem(fMidiInMenu);
  fMidiOutMenu = new BMenu(label(format, "O", "Menu_MIDI_OUT").c_str(), B_ITEMS_IN_COLUMN);
  fMainMenu->AddItem(fMidiOutMenu);

  fViewMenu = new BMenu(label(format, "V", "Menu_View").c_str(), B_ITEMS_IN_COLUMN);
  for (int16 c = 0; c < MIDI_CHANNEL_COUNT; c++) {
    // Channels are zero-based in the message and one-based in the text. For c = 8 the item shows 9
    // with letter 9; for c = 9 it shows 10 with letter A.
    const std::string letter = c < 9 ? std::string(1, char('1' + c)) : std::string(1, char('A' + c - 9));
    const std::string text = std::string(T("MItem_Channel")) + std::to_string(c + 1);
    fViewMenu->AddItem(new BMenuItem(korval::merge_accelerator_key(format, letter, text).c_str(),
                                     view_channel(c)));
  }
  fViewMenu->AddSeparatorItem();
  BMessage* hide = view_channel(CHANNEL_ALL);
  hide->AddBool("Hide", true);
  fHideAllItem = new BMenuItem(label(format, "H", "MItem_Hide_All").c_str(), hide);
  fViewMenu->AddItem(fHideAllItem);
  BMessage* show = view_channel(CHANNEL_ALL);
  show->AddBool("Hide", false);
  fShowAllItem = new BMenuItem(label(format, "S", "MItem_Show_All").c_str(), show);
  fViewMenu->AddItem(fShowAllItem);
  // Sets the target of the items present at this moment, so it has to follow the last AddItem on
  // this menu.
  fViewMenu->SetTargetForItems(fMainView);
  fMainMenu->AddItem(fViewMenu);

  auto* tool = new BMenu(label(format, "T", "Menu_Tool").c_str(), B_ITEMS_IN_COLUMN);
  add_entry(tool, label(format, "P", "MItem_Prefs"), MSG_PREFS);
  add_entry(tool, label(format, "S", "MItem_KORVAL_Common_Prefs"), MSG_SHARED_PREFS);
  tool->SetTargetForItems(be_app);
  fMainMenu->AddItem(tool);

  auto* help = new BMenu(label(format, "H", "Menu_Help").c_str(), B_ITEMS_IN_COLUMN);
  add_entry(help, label(format, "H", "MItem_Help"), MSG_HELP);
  help->AddSeparatorItem();
  add_entry(help, label(format, "J", "MItem_Author_Web"), MSG_AUTHOR_WEB);
  help->AddSeparatorItem();
  add_entry(help, label(format, "A", "MItem_About"), B_ABOUT_REQUESTED);
  help->SetTargetForItems(be_app);
  fMainMenu->AddItem(help);

  // The recent list must know its new submenu before it is generated; without a target menu
  // GenerateMenu does nothing.
  fMRUF.SetTgtMenu(fMRUPMenu);
  GenerateMenuMRUP();
}

void TKalvoWin::DestroyMenu() {
  // Deleting the root frees the attached submenus and their items, so the other pointers are only
  // cleared. The recent list's pointer is cleared too, or a later GenerateMenu would use a deleted
  // menu.
  delete fMainMenu;
  fMainMenu = nullptr;
  fMRUPMenu = nullptr;
  fMidiInMenu = nullptr;
  fMidiOutMenu = nullptr;
  fViewMenu = nullptr;
  fHideAllItem = nullptr;
  fShowAllItem = nullptr;
  fMRUF.SetTgtMenu(nullptr);
}

void TKalvoWin::UpdateMenuView() {
  if (fViewMenu == nullptr || fMainView == nullptr) return;
  int hidden = 0;
  for (int16 c = 0; c < MIDI_CHANNEL_COUNT; c++) {
    const bool isHidden = fMainView->IsTrackViewHidden(c);
    // The item index equals the channel number, because CreateMenu adds the channel items first. A
    // mark means visible.
    if (BMenuItem* item = fViewMenu->ItemAt(c)) item->SetMarked(!isHidden);
    if (isHidden) hidden++;
  }
  // Each command is enabled only while it would change something. With no channel hidden only Hide
  // All is enabled, with some hidden both are, and with all hidden only Show All is.
  fHideAllItem->SetEnabled(hidden != MIDI_CHANNEL_COUNT);
  fShowAllItem->SetEnabled(hidden != 0);
}

void TKalvoWin::PopUpMainMenuRqtd() {
  if (fMainMenu == nullptr) return;
  // The last argument makes the menu run asynchronously, so the window's thread does not wait here
  // for a choice. The first makes the chosen item send its message.
  fMainMenu->Go(TopView()->ConvertToScreen(BPoint(0, 0)), true, true, true);
}

void TKalvoWin::SetLabelsCommon() {
  // Texts are not changed in place: the menu is thrown away and built again, then the MIDI
  // entries, connections and channel marks are restored. Pointers to items taken before this call
  // are invalid after it.
  DestroyMenu();
  CreateMenu();
  CreateMenuMidi();
  ReflectExitConnected();
  UpdateMenuView();
  GenerateMenuMRUP();
}

void TKalvoWin::LanguageChanged() {
  const sem_id sem = kalvo_view_env().langSem;
  // The menus keep their old texts when the semaphore is not had.
  if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, LANG_SEM_TIMEOUT) != B_OK) return;
  // The semaphore is held over all the text lookups, so it must be released on every path added
  // after this point.
  SetLabelsCommon();
  SetFilePanelLabel();
  SetDeskBarTitle();  // the task list shows the name in the new language too
  release_sem(sem);
}

void TKalvoWin::IAPChanged(BMessage* message) {
  const char* item = nullptr;
  // Only a change of the accelerator key format matters here; other items, and messages without a
  // source name, are ignored.
  if (message->FindString("IAP:SrcIAPItem", &item) != B_OK || item == nullptr ||
      std::string(item) != TIAPItemAccKeyFormat::NAME)
    return;
  // Set before the rebuild, because the recent entries take their labels from this separator.
  fMRUF.SetSeparator(AccKeyFormat());
  SetLabelsCommon();
}

// ---- Open and save panels ----

BFilePanel* TKalvoWin::MakePanel(bool save) {
  // No message template is given, so the panel sends its standard B_REFS_RECEIVED or
  // B_SAVE_REQUESTED to this window. The last argument hides the panel after use instead of
  // destroying it, which lets the same one be shown again.
  BMessenger target(this);
  auto* panel = new BFilePanel(save ? B_SAVE_PANEL : B_OPEN_PANEL, &target, nullptr, 0, !save,
                               nullptr, nullptr, false, true);
  // The panel's replace question is about the file SaveRequested will name.
  if (save) panel->SetSaveNameRule([](const std::string& name) { return add_ext(name, PROJ_EXT); });
  return panel;
}

void TKalvoWin::MenuOpenProjClicked() {
  if (fOpenPanel == nullptr) {
    fOpenPanel = MakePanel(false);
    // The folder and labels are set only when the panel is new. Later folder changes come from the
    // save side through SaveRequested, and new labels through LanguageChanged.
    SetOpenPanelFolder();
    SetFilePanelLabel();
  } else {
    SetFilePanelPriority(fOpenPanel, B_DISPLAY_PRIORITY);
  }
  fOpenPanel->Show();
}

void TKalvoWin::ShowSavePanelRqtd(BMessage*) {
  if (fSavePanel == nullptr) {
    fSavePanel = MakePanel(true);
    SetSavePanelFolder();
    SetFilePanelLabel();
  } else {
    // An existing panel may have been left at low priority by a save or a cancel, so it is raised
    // before it is shown.
    SetFilePanelPriority(fSavePanel, B_DISPLAY_PRIORITY);
  }
  fSavePanel->Show();
}

void TKalvoWin::SaveRequested(BMessage* message) {
  SetOpenPanelFolder();
  SetFilePanelPriority(fSavePanel, B_LOW_PRIORITY);
  entry_ref ref;
  korval::get_save_ref(message, &ref);
  // The extension is added before the path goes into the history, so the entry names the same file
  // as the panel's replace question.
  ref.name = add_ext(ref.name, PROJ_EXT);
  const std::string path = ref.Path();
  if (path.empty()) return;
  fMRUF.AddMRUF(path.c_str());
  GenerateMenuMRUP();
}

bool TKalvoWin::RefsReceived(BMessage* message) {
  entry_ref ref;
  if (message->FindRef("refs", &ref) != B_OK || !ref.IsSet()) return false;
  const std::string path = ref.Path();

  // This test comes first, so a language file never enters the project history. The message gets a
  // new code and goes on to the application.
  if (korval::is_lang_file(path.c_str())) {
    message->what = MSG_LANG_FILE_DROPPED;
    be_app_messenger.SendMessage(message);
    return false;
  }

  const bool remote = message->IsSourceRemote();
  // Control applies only to references from this program, such as a recent entry chosen from the
  // menu; a remote drop with Control held is still treated as a request to open.
  if (!remote && (modifiers() & B_CONTROL_KEY) != 0) {
    AskDeleteMRUP(ref);
    return false;
  }

  if (remote) {
    const std::string yes = korval::merge_accelerator_key(AccKeyFormat(), "Y", T("Button_Yes"));
    // Answer 0 is the first button, Cancel. Nothing has been changed yet, so refusing leaves the
    // history and panels as they were.
    if (kalvo_confirm(T("Ask_Drop_Proj"), T("Button_Cancel"), yes.c_str()) == 0) return false;
  }

  SetSavePanelFolder();
  SetFilePanelPriority(fOpenPanel, B_LOW_PRIORITY);
  fMRUF.AddMRUF(path.c_str());
  // Sleeps on the window's thread: 20000 microseconds, or 20 ms, in which the window handles no
  // other message.
  snooze(MRUF_PAUSE);
  GenerateMenuMRUP();
  return true;
}

bool TKalvoWin::SimpleData(BMessage* message) {
  entry_ref ref;
  // Local drops and drops without a reference are declined, and the caller then passes them to the
  // base class.
  if (!message->WasDropped() || !message->IsSourceRemote() ||
      message->FindRef("refs", &ref) != B_OK)
    return false;
  message->what = B_REFS_RECEIVED;
  PostMessage(message, this);  // still a drop from another program when it comes back
  return true;
}

void TKalvoWin::Cancel(BMessage* message) {
  void* source = nullptr;
  // The null test also matters for the comparisons below: a panel that was never made is a null
  // pointer and would otherwise match a null source.
  if (message->FindPointer("source", &source) != B_OK || source == nullptr) return;
  // Only our own panels: the pointer came in a message and is never followed otherwise.
  if (source == fOpenPanel) SetFilePanelPriority(fOpenPanel, B_LOW_PRIORITY);
  else if (source == fSavePanel) SetFilePanelPriority(fSavePanel, B_LOW_PRIORITY);
}

bool TKalvoWin::SetFilePanelLabel() {
  // Called both when one panel has just been made and when the language changes, so either panel
  // may still be missing.
  const std::string app = T("App_Name");
  if (fOpenPanel != nullptr) {
    fOpenPanel->Window()->SetTitle((std::string(T("Open_Panel_Title")) + " - " + app).c_str());
    fOpenPanel->SetButtonLabel(B_CANCEL_BUTTON, T("File_Panel_Button_Cancel"));
    fOpenPanel->SetButtonLabel(B_DEFAULT_BUTTON, T("File_Panel_Button_Open"));
  }
  if (fSavePanel != nullptr) {
    fSavePanel->Window()->SetTitle((std::string(T("Save_Panel_Title")) + " - " + app).c_str());
    fSavePanel->SetButtonLabel(B_CANCEL_BUTTON, T("File_Panel_Button_Cancel"));
    fSavePanel->SetButtonLabel(B_DEFAULT_BUTTON, T("File_Panel_Button_Save"));
  }
  return true;
}

bool TKalvoWin::SetFilePanelFolder(BFilePanel* source, BFilePanel* destination) {
  if (destination == nullptr) return false;
  // The folder remembered in the exit state is the fallback, replaced by the source panel's
  // current folder when that panel exists. True means that the destination exists, even if no
  // folder was set.
  entry_ref folder = kalvo_win_exit_state().PanelFolder();
  if (source != nullptr) source->GetPanelDirectory(&folder);
  if (folder.IsSet()) destination->SetPanelDirectory(&folder);
  return true;
}

bool TKalvoWin::SetOpenPanelFolder() { return SetFilePanelFolder(fSavePanel, fOpenPanel); }

bool TKalvoWin::SetSavePanelFolder() { return SetFilePanelFolder(fOpenPanel, fSavePanel); }

bool TKalvoWin::SetFilePanelPriority(BFilePanel* panel, int32 priority) {
  if (panel == nullptr || panel->Window() == nullptr) return false;
  // Every window shares the main thread, so the priority is recorded on the panel's window
  // and never changes how the one thread is scheduled.
  panel->Window()->SetPriority(priority);
  return true;
}

// ---- Recent projects ----

void TKalvoWin::EnableDelAllMRUP() {
  if (fMRUPMenu == nullptr) return;
  // With n entries the separator is at index n and the delete-all item at n + 1; for 3 entries
  // that is index 4. This holds only after GenerateMenu has brought the menu in step with the
  // list.
  if (BMenuItem* delAll = fMRUPMenu->ItemAt(fMRUF.CountMRUFs() + 1))
    delAll->SetEnabled(fMRUF.CountMRUFs() > 0);
}

void TKalvoWin::GenerateMenuMRUP() {
  fMRUF.GenerateMenu();
  EnableDelAllMRUP();
}

void TKalvoWin::MenuDelAllMRUPClicked() {
  const std::string question =
      std::string(T("Ask_Del_All_MRUPs")) + "\n\n" + T("Hint_How_To_Del_One_MRUP");
  const std::string delAll =
      korval::merge_accelerator_key(AccKeyFormat(), "A", T("Button_Del_All"));
  if (kalvo_confirm(question.c_str(), T("Button_Cancel"), delAll.c_str()) == 0) return;
  fMRUF.ClearMRUF();
  GenerateMenuMRUP();
}

void TKalvoWin::AskDeleteMRUP(const entry_ref& ref) {
  const std::string question = mruf_delete_question(T("Ask_Del_One_MRUP"), ref.name);
  const std::string yes = korval::merge_accelerator_key(AccKeyFormat(), "Y", T("Button_Yes"));
  if (kalvo_confirm(question.c_str(), T("Button_Cancel"), yes.c_str()) == 0) return;
  // Removes the entry from the list only; the project file on disk is not touched.
  fMRUF.RemoveMRUF(ref.Path().c_str());
  snooze(MRUF_PAUSE);
  GenerateMenuMRUP();
}

// The MIDI IN and MIDI OUT submenus of the main window: built from the roster, marked from
// the main view's connections, and the exit state's remembered endpoint names kept in step
// with them. Endpoints are remembered by exact name, so a second endpoint of the same name
// is connected as well. Window thread only.
#include "KalvoWin.h"

#include "WinEnv.h"

#include <ChannelProtocol.h>
#include <KalvoView.h>
#include <TextUtils.h>
#include <ViewEnv.h>

#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <MidiRoster.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32 LETTERED_ENTRIES = 9;  // "1" to "9"; every later entry gets "*"

// Takes a zero-based position: 0 gives "1", 8 gives "9", and from 9 on it is "*".
std::string entry_letter(int32 count) {
  return count < LETTERED_ENTRIES ? std::to_string(count + 1) : std::string("*");
}

// The endpoint entries of a built menu: every entry before the separator.
int32 count_endpoint_entries(BMenu* menu) {
  // CreateMenuMidiPortAll puts the separator right after the endpoints, so the scan stops before
  // the two commands for all endpoints. An empty menu gives 0; a null one must be ruled out by the
  // caller.
  int32 n = 0;
  while (n < menu->CountItems() && dynamic_cast<BSeparatorItem*>(menu->ItemAt(n)) == nullptr) n++;
  return n;
}

}  // namespace

// Adds entries without emptying the menus first, so UpdateMenuMidiRqtd and ReflectExitConnected
// destroy the old ones before calling it; otherwise each endpoint would be listed twice. When it
// returns early, the connected sets keep their previous ids.
void TKalvoWin::CreateMenuMidi() {
  if (fMidiInMenu == nullptr || fMidiOutMenu == nullptr || fMainView == nullptr) return;
  const std::string format = AccKeyFormat();

  fConnectedIns.clear();
  fConnectedOuts.clear();
  int32 id = 0;
  int32 count = 0;
  // NextProducer moves id on to the endpoint it returns, so id both drives the walk and identifies
  // the entry.
  while (BMidiProducer* producer = BMidiRoster::NextProducer(&id)) {
    if (!producer->IsValid()) continue;
    BMessage* message = CreateMsgMidi(MSG_MIDI_IN, id);
    // The endpoint could not be found again by its id. Skipping it leaves count alone, so the
    // letters have no gap: with the second of three producers skipped, the others get "1" and "2".
    if (message == nullptr) continue;
    const std::string text = korval::merge_accelerator_key(format, entry_letter(count), "") + producer->Name();
    auto* item = new BMenuItem(text.c_str(), message);
    item->SetMarked(producer->IsConnected(fMainView->Filter()));
    // Marks come from the live connections, not from the remembered names. The set keeps them by
    // id for the comparison at the next update.
    if (item->IsMarked()) fConnectedIns.insert(id);
    fMidiInMenu->AddItem(item);
    count++;
  }
  // Must follow the loop, because it counts the entries already in the menu.
  CreateMenuMidiPortAll(fMidiInMenu, MSG_MIDI_IN);
  fMidiInMenu->SetTargetForItems(fMainView);

  // Both start again, so the consumers are walked from the beginning and lettered from "1".
  id = 0;
  count = 0;
  while (BMidiConsumer* consumer = BMidiRoster::NextConsumer(&id)) {
    // An anonymous consumer gets no entry, so this menu can neither add its name to the remembered
    // ones nor reconnect it.
    if (!consumer->IsValid() || consumer->Name() == ANONYMOUS_ENDPOINT) continue;
    BMessage* message = CreateMsgMidi(MSG_MIDI_OUT, id);
    if (message == nullptr) continue;
    const std::string text = korval::merge_accelerator_key(format, entry_letter(count), "") + consumer->Name();
    auto* item = new BMenuItem(text.c_str(), message);
    item->SetMarked(fMainView->Producer()->IsConnected(consumer));
    if (item->IsMarked()) fConnectedOuts.insert(id);
    fMidiOutMenu->AddItem(item);
    count++;
  }
  CreateMenuMidiPortAll(fMidiOutMenu, MSG_MIDI_OUT);
  fMidiOutMenu->SetTargetForItems(fMainView);
}

void TKalvoWin::CreateMenuMidiPortAll(BMenu* menu, uint32 command) {
  // Our own endpoint of the other side is listed but never connected to us (the feedback
  // loop), so Connect all counts only the others: otherwise it could never be disabled.
  auto isOwn = [this, command](const BMenuItem* item) {
    if (fMainView == nullptr || item->Message() == nullptr) return false;
    // The IN menu lists producers, so our own entry there is the view's producer; in the OUT menu
    // it is the view's filter.
    const int32 own = command == MSG_MIDI_IN ? fMainView->Producer()->ID() : fMainView->Filter()->ID();
    return item->Message()->GetInt32("be:id", ALL_ENDPOINTS) == own;
  };
  int32 marked = 0;
  int32 connectable = 0;
  int32 connectableMarked = 0;
  for (int32 i = 0; i < menu->CountItems(); i++) {
    BMenuItem* item = menu->ItemAt(i);
    marked += item->IsMarked() ? 1 : 0;
    if (isOwn(item)) continue;
    connectable++;
    connectableMarked += item->IsMarked() ? 1 : 0;
  }
  const std::string format = AccKeyFormat();
  menu->AddSeparatorItem();

  auto* disconnect = new BMessage(command);
  disconnect->AddInt32("be:id", ALL_ENDPOINTS);
  disconnect->AddBool("AllConnect", false);
  auto* disconnectItem = new BMenuItem(
      korval::merge_accelerator_key(format, "D", kalvo_text("MItem_Disconnect_All")).c_str(), disconnect);
  // Counts our own entry too, so the command is available whenever anything in the menu is marked.
  disconnectItem->SetEnabled(marked != 0);
  menu->AddItem(disconnectItem);

  auto* connect = new BMessage(command);
  connect->AddInt32("be:id", ALL_ENDPOINTS);
  connect->AddBool("AllConnect", true);
  auto* connectItem = new BMenuItem(
      korval::merge_accelerator_key(format, "C", kalvo_text("MItem_Connect_All")).c_str(), connect);
  // With three entries, one of them ours, and the other two marked, this compares 2 with 2 and
  // disables the command. With no other endpoints it compares 0 with 0, which disables it as well.
  connectItem->SetEnabled(connectableMarked != connectable);
  menu->AddItem(connectItem);
}

BMessage* TKalvoWin::CreateMsgMidi(uint32 command, int32 id) {
  BMidiEndpoint* endpoint = BMidiRoster::FindEndpoint(id, false);
  if (endpoint == nullptr) return nullptr;
  auto* message = new BMessage(command);
  message->AddInt32("be:id", id);
  // The plain name travels beside the id because the label carries an accelerator prefix; the
  // remembered names are matched against this field.
  message->AddString("be:name", endpoint->Name().c_str());
  return message;
}

void TKalvoWin::DestroyMenuMidiPort(BMenu* menu) {
  if (menu == nullptr) return;
  while (menu->CountItems() > 0) delete menu->RemoveItem(int32(0));
}

void TKalvoWin::DestroyMenuMidi() {
  DestroyMenuMidiPort(fMidiInMenu);
  DestroyMenuMidiPort(fMidiOutMenu);
}

void TKalvoWin::UpdateMenuMidiRqtd() {
  // Copied before the rebuild, since CreateMenuMidi clears and refills both sets.
  const std::set<int32> wereIn = fConnectedIns;
  const std::set<int32> wereOut = fConnectedOuts;
  DestroyMenuMidiPort(fMidiInMenu);
  DestroyMenuMidiPort(fMidiOutMenu);
  CreateMenuMidi();
  AddRemoveExitConnected(wereIn, wereOut);
}

void TKalvoWin::AddRemoveExitConnected(const std::set<int32>& wereIn, const std::set<int32>& wereOut) {
  TWinExitState& exitState = kalvo_win_exit_state();
  std::vector<std::string> ins = exitState.MidiIns();
  AddRemoveExitConnectedPort(fMidiInMenu, wereIn, &ins);
  exitState.SetMidiIns(std::move(ins));
  std::vector<std::string> outs = exitState.MidiOuts();
  AddRemoveExitConnectedPort(fMidiOutMenu, wereOut, &outs);
  exitState.SetMidiOuts(std::move(outs));
}

// Only a visible change alters the names. If id 7 was connected and is now unmarked, its name is
// erased; if id 7 has left the roster, it has no entry and its name stays for a later
// reconnection. An unmarked entry that was not connected before also keeps its name.
void TKalvoWin::AddRemoveExitConnectedPort(BMenu* menu, const std::set<int32>& wereConnected,
                                           std::vector<std::string>* names) {
  if (menu == nullptr) return;
  const int32 n = count_endpoint_entries(menu);
  for (int32 i = 0; i < n; i++) {
    BMenuItem* item = menu->ItemAt(i);
    const char* name = nullptr;
    int32 id = 0;
    if (item->Message() == nullptr || item->Message()->FindString("be:name", &name) != B_OK ||
        item->Message()->FindInt32("be:id", &id) != B_OK)
      continue;
    const std::string entryName = name;
    if (item->IsMarked()) {
      // Two connected endpoints may share a name, which is stored once.
      if (std::find(names->begin(), names->end(), entryName) == names->end()) names->push_back(entryName);
    } else if (wereConnected.count(id) != 0) {
      std::erase(*names, entryName);
    }
  }
}

void TKalvoWin::ReflectExitConnected() {
  DestroyMenuMidiPort(fMidiInMenu);
  DestroyMenuMidiPort(fMidiOutMenu);
  CreateMenuMidi();
  // CreateMenuMidi gives no sign of having returned early, and the code below uses both menus and
  // the view unchecked.
  if (fMidiInMenu == nullptr || fMidiOutMenu == nullptr || fMainView == nullptr) return;

  auto reconnect = [](BMenu* menu, const std::vector<std::string>& names, auto connect) {
    const int32 n = count_endpoint_entries(menu);
    for (int32 i = 0; i < n; i++) {
      BMenuItem* item = menu->ItemAt(i);
      const char* name = nullptr;
      int32 id = 0;
      if (item->Message() == nullptr || item->Message()->FindString("be:name", &name) != B_OK ||
          item->Message()->FindInt32("be:id", &id) != B_OK)
        continue;
      // A remembered name without an entry is simply passed over and stays in the exit state, as
      // the names are only read here.
      if (std::find(names.begin(), names.end(), std::string(name)) == names.end()) continue;
      connect(id);
      item->SetMarked(true);
    }
  };
  const TWinExitState& exitState = kalvo_win_exit_state();
  reconnect(fMidiInMenu, exitState.MidiIns(), [this](int32 id) { fMainView->ConnectMidiIn(id); });
  reconnect(fMidiOutMenu, exitState.MidiOuts(), [this](int32 id) { fMainView->ConnectMidiOut(id); });
}

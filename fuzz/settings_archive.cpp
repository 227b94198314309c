// Settings archives and shared-preference messages from disk or other programs: every
// reader of this program's settings takes whatever a flattened message holds.
#include <Globals.h>
#include <MRUF.h>

#include <DataIO.h>
#include <Menu.h>
#include <TempFolder.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Items read their files at construction; keep them away from the user's settings. The
  // folder goes when the run ends.
  static const kalvo_test::TempFolder folder("kalvo-fuzz-settings");
  if (!folder.Path().empty()) setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BMessage archive;
  BMemoryIO io(data, size);
  if (archive.Unflatten(&io) != B_OK) return 0;

  TPref pref;
  pref.Unarchive(archive);
  BMessage prefOut;
  pref.Archive(&prefOut);

  TExitState state;
  state.Unarchive(archive);
  BMessage stateOut;
  state.Archive(&stateOut);

  TMRUF list;
  list.Unarchive(archive);
  BMenu menu("fuzz");
  list.SetTgtMenu(&menu);
  list.SetSeparator("a) ");
  list.GenerateMenu();

  // No signature, so the accelerator item never writes its file.
  static TInterAppPrefs* store = [] {
    auto* s = new TInterAppPrefs;
    s->AddItem(new TIAPItemAccKeyFormat);
    return s;
  }();
  store->SetValue(archive);
  return 0;
}

#include "LanguageHandover.h"

#include <Globals.h>
#include <LangFiles.h>

#include <AppDefs.h>
#include <Messenger.h>
#include <Roster.h>

#include <filesystem>
#include <vector>

namespace {
// A copy that does not take a message in this long is not answering.
constexpr bigtime_t HANDOVER_TIMEOUT = 2000000;
}

bool hand_language_files_over(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<entry_ref> files;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '-') continue;  // an option, as the application object skips them
    std::error_code error;
    const fs::path path = fs::absolute(argv[i], error);
    if (error || !korval::is_lang_file(path.c_str())) return false;
    files.emplace_back(path.parent_path().string(), path.filename().string());
  }
  if (files.empty() || !be_roster->IsRunning(gAppSignature)) return false;
  BMessenger running(gAppSignature);
  if (!running.IsValid()) return false;
  for (const entry_ref& file : files) {
    BMessage refs(B_REFS_RECEIVED);
    refs.AddRef("refs", &file);
    if (running.SendMessage(&refs, static_cast<BHandler*>(nullptr), HANDOVER_TIMEOUT) != B_OK) return false;
  }
  return true;
}

#include "LLT.h"

#include <IniFile.h>

#include <DataIO.h>
#include <Entry.h>
#include <File.h>
#include <Resources.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace {
std::atomic<TLLT::TDebugAlert> gDebugAlert{nullptr};
}

void TLLT::SetDebugAlert(TDebugAlert alert) { gDebugAlert.store(alert); }

int32 TLLT::Load(const char* path) {
  // Only a regular file of a sane size: a pipe or a device named *.llt would block or never
  // end, and a huge file would hold up the one thread every window runs on.
  BEntry entry(path, true);
  struct stat st;
  if (path == nullptr || !entry.IsFile() || entry.GetStat(&st) != B_OK || st.st_size > MAX_FILE_SIZE)
    return -1;
  TIniFile ini(path, B_READ_ONLY, LINE_LIMIT);
  return Load(&ini);
}

int32 TLLT::Load(BResources* resources, long id) {
  BResources own;  // the program's own table, as BApplication::AppResources() gives it
  if (resources == nullptr) resources = &own;
  size_t size = 0;
  const void* data = resources->LoadResource(B_STRING_TYPE, int32(id), &size);
  if (data == nullptr) return -1;
  BMemoryIO io(data, size);
  TIniFile ini(&io, LINE_LIMIT);
  return Load(&ini);
}

int32 TLLT::Load(TIniFile* ini) {
  if (ini == nullptr) return -1;
  std::vector<char> value(size_t(ini->MaxLength()) + 1);

  ini->ChangeSection("Informations");
  if (!ini->ReadValue("Header", value.data()) || std::strcmp(value.data(), HEADER) != 0)
    return -1;
  if (ini->ReadValue("Language", value.data())) fLanguageName = value.data();
  if (ini->ReadValue("Writer", value.data())) fWriter = value.data();
  if (ini->ReadValue("SpecialThanks", value.data())) fSpecialThanks = value.data();

  ini->ChangeSection("Data");
  const TIniFileSection* data = ini->CurrentSection();
  if (data == nullptr) return 0;
  // Each key gets the value of its first pair in any letter case, as ReadValue would find
  // it, in one pass instead of one per key.
  auto folded = [](const char* key) {
    std::string upper(key);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
  };
  std::map<std::string, const char*> first;
  for (const auto& pair : data->Pairs()) first.emplace(folded(pair->Key()), pair->Value());
  for (const auto& pair : data->Pairs()) {
    const char* key = pair->Key();
    std::string text(first[folded(key)]);
    Decode(&text, "#n", "\n");
    Decode(&text, "#t", "\t");
    Decode(&text, "#s", " ");
    Decode(&text, "##", "#");
    fTextMap[key] = std::move(text);
  }
  ResolveReferences();
  return 0;
}

void TLLT::Decode(std::string* text, const char* pattern, const char* replacement) {
  const size_t patternLength = std::strlen(pattern);
  const size_t replacementLength = std::strlen(replacement);
  const bool escapedHash = patternLength > 1 && pattern[1] == '#';
  size_t pos = text->find(pattern);
  while (pos != std::string::npos) {
    // An escape counts only where the run of '#' ending at its '#' is odd: in "##n" the
    // '#' belongs to an escaped "##".
    size_t run = 0;
    for (size_t i = pos + 1; i > 0 && (*text)[i - 1] == '#'; --i) ++run;
    if (run % 2 == 1 || escapedHash) {
      text->replace(pos, patternLength, replacement);
      pos += replacementLength;
    } else {
      pos += patternLength;
    }
    pos = text->find(pattern, pos);
  }
}

void TLLT::ResolveReferences() {
  // One walk in key order: a referenced text that sorts earlier is already expanded.
  for (auto& [key, text] : fTextMap) {
    size_t open = text.find('@');
    if (open == std::string::npos) continue;
    size_t close = text.find('@', open + 1);
    if (close == std::string::npos) continue;
    auto it = fTextMap.find(text.substr(open + 1, close - open - 1));
    if (it == fTextMap.end()) continue;
    std::string replacement = it->second;  // a copy, so a text may refer to itself
    text.replace(open, close - open + 1, replacement);
  }
}

const char* TLLT::Text(const char* key) const {
  auto it = key != nullptr ? fTextMap.find(key) : fTextMap.end();
  if (it != fTextMap.end()) return it->second.c_str();
  if (fShowDebugInfo) {
    TDebugAlert alert = gDebugAlert.load();
    if (alert != nullptr) alert("TLLT::Text", key != nullptr ? key : "");
  }
  return MISSING_TEXT;
}

#include "LLT.h"

#include <IniFile.h>

#include <DataIO.h>
#include <File.h>
#include <Resources.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {
std::atomic<TLLT::TDebugAlert> gDebugAlert{nullptr};
}

void TLLT::SetDebugAlert(TDebugAlert alert) { gDebugAlert.store(alert); }

int32 TLLT::Load(const char* path) {
  off_t size = 0;
  if (BFile(path, B_READ_ONLY).GetSize(&size) != B_OK || size > MAX_FILE_SIZE) return -1;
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
  std::vector<const char*> keys;
  ini->EnumKeys(&keys);
  for (const char* key : keys) {
    value[0] = '\0';
    ini->ReadValue(key, value.data());
    std::string text(value.data());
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

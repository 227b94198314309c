/*
 * Keeps an INI file in memory as an ordered list of sections, each with its comments and key/value
 * pairs, and writes the whole list back when it has changed. SetTo attaches a stream, Load parses
 * it, and the global section becomes the current one; ChangeSection then picks the section that
 * the key and comment calls work on. Writes change the model and set fDirty, and the stream is
 * rewritten by Flush, which Unset, SetTo and the destructor also call. fCurrent points into
 * fSections, so whatever removes a section must also see to fCurrent.
 */
#include "IniFile.h"

#include "LineReader.h"
#include "TextUtils.h"

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace korval {

// Limits a text to maxLength bytes without splitting a UTF-8 character. "aé" has three bytes; with
// a limit of 2 the cut falls on the second byte of "é", so it moves back to 1 and "a" remains.
// Null gives an empty string and a negative limit counts as 0.
std::string clip_text(const char* text, int32 maxLength) {
  if (text == nullptr) return {};
  size_t limit = maxLength < 0 ? 0 : size_t(maxLength);
  size_t len = std::strlen(text);
  if (len <= limit) return std::string(text, len);
  size_t cut = limit;
  // Step back to the first byte of the character the cut falls into.
  while (cut > 0 && !is_char_begin_byte(text[cut])) --cut;
  return std::string(text, cut);
}

}  // namespace korval

namespace {

// Compares section and key names with ASCII letters folded to upper case, so "Volume" matches
// "VOLUME". Bytes outside a to z must be equal, which keeps the result independent of the locale.
// Neither pointer may be null.
bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

const char* skip_white(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  return p;
}

// A decimal integer after optional white space and sign; the digits that follow are used
// and the rest ignored. False (nothing parsed) when there are no digits or on overflow.
bool parse_int64(const char* text, int64* out, const char** end = nullptr) {
  const char* p = skip_white(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  // Unsigned, because the magnitude of INT64_MIN, 9223372036854775808, is one more than an int64
  // can hold.
  uint64 magnitude = 0;
  const char* q = p;
  while (*q >= '0' && *q <= '9') ++q;
  auto [ptr, ec] = std::from_chars(p, q, magnitude);
  if (ec != std::errc() || ptr != q) return false;
  if (negative) {
    if (magnitude > uint64(INT64_MAX) + 1) return false;
    *out = magnitude == uint64(INT64_MAX) + 1 ? INT64_MIN : -int64(magnitude);
  } else {
    if (magnitude > uint64(INT64_MAX)) return false;
    *out = int64(magnitude);
  }
  // Set on success alone, and to the first character behind the digits, so ReadColor can continue
  // from there.
  if (end != nullptr) *end = q;
  return true;
}

}  // namespace

// --- pairs and sections ---------------------------------------------------------------

TIniFilePair::TIniFilePair(const char* key, const char* value, int32 maxLength)
    : fKey(korval::clip_text(key, maxLength)),
      fValue(korval::clip_text(value, maxLength)),
      fMaxLength(maxLength) {}

void TIniFilePair::SetValue(const char* value) { fValue = korval::clip_text(value, fMaxLength); }

// The name is compared before anything else happens to it, so it must not be null.
TIniFileSection::TIniFileSection(const char* name, int32 maxLength)
    : fName(std::strcmp(name, TIniFile::GLOBAL_SECTION) == 0  // found by name, never cut
                ? std::string(name)
                : korval::clip_text(name, maxLength)),
      fMaxLength(maxLength) {
  fPairs.reserve(20);
}

// The first match wins when a file repeats a key. The pair lives in its own allocation, so the
// pointer survives growth of the vector but not deletion of the pair.
TIniFilePair* TIniFileSection::FindPair(const char* key) const {
  for (const auto& pair : fPairs)
    if (same_name(pair->Key(), key)) return pair.get();
  return nullptr;
}

// Does not look for an existing key: Load relies on this to keep repeated keys and the lines
// without a key. Callers that want one pair per key call FindPair first.
TIniFilePair* TIniFileSection::CreatePair(const char* key, const char* value) {
  fPairs.push_back(std::make_unique<TIniFilePair>(key, value, fMaxLength));
  return fPairs.back().get();
}

// Removes the first match only; a repeated key further down becomes visible to FindPair
// afterwards.
bool TIniFileSection::DeletePair(const char* key) {
  for (auto it = fPairs.begin(); it != fPairs.end(); ++it) {
    if (same_name((*it)->Key(), key)) {
      fPairs.erase(it);
      return true;
    }
  }
  return false;
}

// All comments share one string, one per line, and each is clipped before it is added. A line
// break inside the text makes it read back as several comments.
void TIniFileSection::AddComment(const char* text) {
  fComments += korval::clip_text(text, fMaxLength);
  fComments += '\n';
}

// Hands out one comment per call and advances the cursor. With "a" and "bc" stored as five bytes,
// the cursor goes from 0 to 2 to 5, and the third call returns false. The buffer needs room for
// the longest line and its terminator.
bool TIniFileSection::ReadComment(char* buffer) {
  if (size_t(fCommentCursor) >= fComments.size()) return false;
  size_t end = fComments.find('\n', size_t(fCommentCursor));
  if (end == std::string::npos) end = fComments.size();
  size_t len = end - size_t(fCommentCursor);
  std::memcpy(buffer, fComments.data() + fCommentCursor, len);
  buffer[len] = '\0';
  fCommentCursor = int32(end + 1);
  return true;
}

// Appends to the list without clearing it and returns the number added. The pointers are borrowed
// from the pairs and end with them.
int32 TIniFileSection::EnumKeys(std::vector<const char*>* list) const {
  for (const auto& pair : fPairs) list->push_back(pair->Key());
  return int32(fPairs.size());
}

// --- the file -------------------------------------------------------------------------

TIniFile::TIniFile(BPositionIO* stream, int32 maxLength) : fFile(std::make_unique<BFile>()) {
  fSections.reserve(20);
  SetTo(stream, maxLength);
}

TIniFile::TIniFile(const BDirectory* folder, const char* path, uint32 openMode, int32 maxLength)
    : fFile(std::make_unique<BFile>()) {
  fSections.reserve(20);
  SetTo(folder, path, openMode, maxLength);
}

TIniFile::TIniFile(const char* path, uint32 openMode, int32 maxLength)
    : fFile(std::make_unique<BFile>()) {
  fSections.reserve(20);
  SetTo(path, openMode, maxLength);
}

TIniFile::TIniFile(const BEntry* entry, uint32 openMode, int32 maxLength)
    : fFile(std::make_unique<BFile>()) {
  fSections.reserve(20);
  SetTo(entry, openMode, maxLength);
}

TIniFile::TIniFile(const entry_ref* ref, uint32 openMode, int32 maxLength)
    : fFile(std::make_unique<BFile>()) {
  fSections.reserve(20);
  SetTo(ref, openMode, maxLength);
}

TIniFile::TIniFile(int32 maxLength) : fFile(std::make_unique<BFile>()) {
  fSections.reserve(20);
  Init(maxLength);
}

// Pending changes are written here, so a stream given by the caller must still be alive. Flush
// needs the sections and therefore comes before DestroyVar.
TIniFile::~TIniFile() {
  Flush(false);
  DestroyVar();
}

// The limit is never negative afterwards, so a buffer of fMaxLength + 1 bytes has at least room
// for the terminator.
void TIniFile::Init(int32 maxLength) { fMaxLength = maxLength < 0 ? 0 : maxLength; }

TIniFileSection* TIniFile::FindSection(const char* name) const {
  for (const auto& section : fSections)
    if (same_name(section->Name(), name)) return section.get();
  return nullptr;
}

// An index that is negative or past the end appends. Names are not checked, so a file that repeats
// a header gets two sections, of which FindSection returns the first.
TIniFileSection* TIniFile::CreateSection(const char* name, int32 index) {
  auto section = std::make_unique<TIniFileSection>(name, fMaxLength);
  TIniFileSection* raw = section.get();
  if (index < 0 || size_t(index) >= fSections.size())
    fSections.push_back(std::move(section));
  else
    fSections.insert(fSections.begin() + index, std::move(section));
  return raw;
}

void TIniFile::DestroyVar() {
  fSections.clear();
  fCurrent = nullptr;
}

// Without a stream the answer is the same as at the end of the file.
int32 TIniFile::ReadLine(char* buffer, int32 size) {
  if (fStream == nullptr) return 0;
  return korval::read_ini_line(*fStream, buffer, size);
}

void TIniFile::WriteLine(const char* text) {
  if (fStream == nullptr) return;
  // Write errors are not reported: Flush answers whether it wrote, not whether it succeeded.
  size_t length = std::strlen(text);
  if (length > 0) fStream->Write(text, length);
  fStream->Write("\n", 1);
}

// Expects an empty section list. The global section is made first and takes whatever stands before
// the first header; it exists even when the file could not be opened, so values can still be set.
// A folder gets no section, which leaves no current one until ChangeSection is called.
void TIniFile::Load() {
  if (fStream == nullptr || fStreamIsFolder) return;
  TIniFileSection* reading = CreateSection(GLOBAL_SECTION, -1);
  fStream->Seek(0, SEEK_SET);
  std::vector<char> line(size_t(fMaxLength) + 1);
  std::vector<char> work(size_t(fMaxLength) + 1);
  while (ReadLine(line.data(), int32(line.size())) > 0) {
    char* text = line.data();
    trimleft(text, text);
    if (text[0] == '\0') continue;
    if (text[0] == ';') {
      trim(work.data(), text + 1);
      reading->AddComment(work.data());
    } else if (text[0] == '[') {
      // "[ Audio ] x" gives the name "Audio": the text behind the bracket is dropped. Without a
      // closing bracket the section gets an empty name.
      char* close = std::strchr(text + 1, ']');
      if (close == nullptr) {
        work[0] = '\0';
      } else {
        *close = '\0';
        trim(work.data(), text + 1);
      }
      reading = CreateSection(work.data(), -1);
    } else {
      // Splits at the first '=', so "path = a=b" has the key "path" and the value "a=b".
      char* eq = std::strchr(text, '=');
      if (eq == nullptr) {
        // A line without '=' is kept as a value with an empty key. Flush writes it as " = text",
        // which reads back as the same pair.
        trim(work.data(), text);
        reading->CreatePair("", work.data());
      } else {
        *eq = '\0';
        trim(work.data(), text);
        // Copied because work is used again for the value.
        std::string key(work.data());
        trim(work.data(), eq + 1);
        reading->CreatePair(key.c_str(), work.data());
      }
    }
  }
}

// Unset comes first, so unsaved changes go to the previous stream and not to the new one. The new
// stream is not owned: it is neither closed nor deleted here.
status_t TIniFile::SetTo(BPositionIO* stream, int32 maxLength) {
  Unset();
  fStream = stream;
  fStreamIsFolder = false;
  fDirty = false;
  Init(maxLength);
  Load();
  fCurrent = FindSection(GLOBAL_SECTION);
  return B_OK;
}

// Common end of the SetTo forms that open a file. Loading goes ahead even after a failed open, and
// the open status is passed through for the caller to judge.
status_t TIniFile::AttachFile(status_t openStatus, bool isFolder, int32 maxLength) {
  fStream = fFile.get();
  fStreamIsFolder = isFolder;
  fDirty = false;
  Init(maxLength);
  Load();
  fCurrent = FindSection(GLOBAL_SECTION);
  return openStatus;
}

namespace {
bool is_folder(const char* path) {
  struct stat st {};
  return path != nullptr && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

status_t TIniFile::SetTo(const char* path, uint32 openMode, int32 maxLength) {
  Unset();
  status_t status = fFile->SetTo(path, openMode);
  return AttachFile(status, is_folder(path), maxLength);
}

status_t TIniFile::SetTo(const entry_ref* ref, uint32 openMode, int32 maxLength) {
  Unset();
  status_t status = fFile->SetTo(ref, openMode);
  std::string path = ref != nullptr ? ref->Path() : std::string();
  return AttachFile(status, is_folder(path.c_str()), maxLength);
}

status_t TIniFile::SetTo(const BEntry* entry, uint32 openMode, int32 maxLength) {
  Unset();
  status_t status = fFile->SetTo(entry, openMode);
  BPath path;
  // An entry whose path cannot be found out counts as not being a folder.
  bool folder = entry != nullptr && entry->GetPath(&path) == B_OK && is_folder(path.Path());
  return AttachFile(status, folder, maxLength);
}

status_t TIniFile::SetTo(const BDirectory* folder, const char* path, uint32 openMode,
                         int32 maxLength) {
  Unset();
  status_t status = fFile->SetTo(folder, path, openMode);
  bool isFolder = false;
  BEntry entry;
  BPath full;
  if (folder != nullptr && path != nullptr && entry.SetTo(folder, path) == B_OK &&
      entry.GetPath(&full) == B_OK)
    isFolder = is_folder(full.Path());
  return AttachFile(status, isFolder, maxLength);
}

// The order matters: Flush needs both the sections and the stream, and fStream may point to fFile,
// so it is cleared once the file has been closed.
void TIniFile::Unset() {
  Flush(false);
  DestroyVar();
  fFile->Unset();
  fStream = nullptr;
  fStreamIsFolder = false;
}

// Rewrites everything from the start and returns whether it wrote. A section comes out as "[ Audio
// ]", "; note", "gain = 3" and an empty line, so comments end up above the pairs wherever they
// stood before.
bool TIniFile::Flush(bool force) {
  if (fStream == nullptr || (!fDirty && !force)) return false;
  fStream->Seek(0, SEEK_SET);
  std::vector<char> comment(size_t(fMaxLength) + 1);
  for (const auto& section : fSections) {
    // The global section has no header, because Load assigns lines without one to it.
    if (!same_name(section->Name(), GLOBAL_SECTION)) {
      std::string header = std::string("[ ") + section->Name() + " ]";
      WriteLine(header.c_str());
    }
    // TIniFile::ReadComment moves the same cursor, so a caller may have left it halfway; without
    // the rewind the comments already read would be lost from the file.
    section->RewindComments();
    while (section->ReadComment(comment.data())) {
      std::string line = std::string("; ") + comment.data();
      WriteLine(line.c_str());
    }
    for (const auto& pair : section->Pairs()) {
      std::string line = std::string(pair->Key()) + " = " + pair->Value();
      WriteLine(line.c_str());
    }
    WriteLine("");
  }
  // Cuts off what remains of a longer old content: if 500 bytes shrink to 420, the last 80 would
  // otherwise be parsed again at the next load.
  fStream->SetSize(fStream->Position());
  fDirty = false;
  return true;
}

// Creates a section that does not exist yet, so the result is true in every case. fDirty stays as
// it is, so an empty new section does not cause a write by itself.
bool TIniFile::ChangeSection(const char* name) {
  TIniFileSection* section = FindSection(name);
  if (section == nullptr) section = CreateSection(name, -1);
  fCurrent = section;
  return true;
}

bool TIniFile::DeleteKey(const char* key) {
  if (fCurrent == nullptr || !fCurrent->DeletePair(key)) return false;
  fDirty = true;
  return true;
}

bool TIniFile::DeleteSection(const char* name) {
  auto it = fSections.begin();
  while (it != fSections.end() && !same_name((*it)->Name(), name)) ++it;
  if (it == fSections.end()) return false;
  // Held until the function ends, because its name and address are still compared after it has
  // left the list.
  std::unique_ptr<TIniFileSection> doomed = std::move(*it);
  fSections.erase(it);
  // Put back empty at the front: written without a header, its lines would be read as part of the
  // preceding section anywhere else.
  if (same_name(doomed->Name(), GLOBAL_SECTION)) CreateSection(GLOBAL_SECTION, 0);
  if (fCurrent == doomed.get()) fCurrent = fSections.empty() ? nullptr : fSections.front().get();
  fDirty = true;
  return true;
}

int32 TIniFile::EnumKeys(std::vector<const char*>* list) {
  if (fCurrent == nullptr || list == nullptr) return 0;
  return fCurrent->EnumKeys(list);
}

int32 TIniFile::EnumSections(std::vector<const char*>* list) {
  if (list == nullptr) return 0;
  for (const auto& section : fSections) list->push_back(section->Name());
  return int32(fSections.size());
}

bool TIniFile::KeyExists(const char* key) { return FindCurrent(key) != nullptr; }

bool TIniFile::SectionExists(const char* name) { return FindSection(name) != nullptr; }

// No current section, a null key and an unknown key all give null, which the Read methods turn
// into false.
const TIniFilePair* TIniFile::FindCurrent(const char* key) const {
  if (fCurrent == nullptr || key == nullptr) return nullptr;
  return fCurrent->FindPair(key);
}

bool TIniFile::ReadComment(char* buffer) {
  return fCurrent != nullptr && fCurrent->ReadComment(buffer);
}

// The buffer must hold the maximum length plus the terminator.
bool TIniFile::ReadValue(const char* key, char* text) {
  const TIniFilePair* pair = FindCurrent(key);
  if (pair == nullptr) return false;
  std::strcpy(text, pair->Value());  // the model holds at most max length bytes
  return true;
}

// True means that the key exists, not that its value could be read: "2" sets true, while "yes"
// leaves the caller's preset. The other numeric forms follow the same rule.
bool TIniFile::ReadValue(const char* key, bool* value) {
  const TIniFilePair* pair = FindCurrent(key);
  if (pair == nullptr) return false;
  int64 n = 0;
  if (parse_int64(pair->Value(), &n)) *value = n != 0;
  return true;
}

bool TIniFile::ReadValue(const char* key, int32* value) {
  const TIniFilePair* pair = FindCurrent(key);
  if (pair == nullptr) return false;
  int64 n = 0;
  // A number beyond 32 bits, such as 3000000000, leaves the preset instead of being cut down.
  if (parse_int64(pair->Value(), &n) && n >= INT32_MIN && n <= INT32_MAX) *value = int32(n);
  return true;
}

bool TIniFile::ReadValue(const char* key, int64* value) {
  const TIniFilePair* pair = FindCurrent(key);
  if (pair == nullptr) return false;
  int64 n = 0;
  if (parse_int64(pair->Value(), &n)) *value = n;
  return true;
}

bool TIniFile::ReadValue(const char* key, float* value) {
  const TIniFilePair* pair = FindCurrent(key);
  if (pair == nullptr) return false;
  const char* p = skip_white(pair->Value());
  // from_chars accepts neither leading white space nor a plus sign, so both are skipped by hand.
  // Text behind the number is ignored: "1.5dB" gives 1.5.
  if (*p == '+') ++p;
  float f = 0;
  // from_chars ignores the locale, which a Qt application sets from the environment.
  auto [ptr, ec] = std::from_chars(p, p + std::strlen(p), f);
  if (ec == std::errc() && ptr != p) *value = f;
  return true;
}

// Reads up to four numbers separated by white space. "255 128 0" sets the first three and leaves
// rgba[3] at the caller's value, and a comma ends the reading.
bool TIniFile::ReadColor(const char* key, uint8 rgba[4]) {
  const TIniFilePair* pair = FindCurrent(key);
  if (pair == nullptr) return false;
  const char* p = pair->Value();
  for (int i = 0; i < 4; ++i) {
    int64 n = 0;
    const char* end = nullptr;
    if (!parse_int64(p, &n, &end)) break;  // the rest does not parse either
    // Keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
    rgba[i] = uint8(uint64(n) & 0xFF);
    p = end;
  }
  return true;
}

void TIniFile::WriteComment(const char* text) {
  if (fCurrent == nullptr) return;
  fCurrent->AddComment(text);
  fDirty = true;
}

// Changes the first pair with this key or appends a new one; SetValue applies the length limit. A
// null text is stored as empty, and fDirty is set even if the value is the same as before.
void TIniFile::WriteValue(const char* key, const char* text) {
  if (fCurrent == nullptr || key == nullptr) return;
  TIniFilePair* pair = fCurrent->FindPair(key);
  if (pair == nullptr) pair = fCurrent->CreatePair(key, "");
  pair->SetValue(text != nullptr ? text : "");
  fDirty = true;
}

void TIniFile::WriteValue(const char* key, bool value) { WriteValue(key, value ? "1" : "0"); }

void TIniFile::WriteValue(const char* key, int32 value) {
  WriteValue(key, int64(value));
}

void TIniFile::WriteValue(const char* key, int64 value) {
  // The longest int64 takes 20 characters with its sign, so the conversion fits and one byte is
  // left for the terminator.
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, value);
  *end = '\0';
  WriteValue(key, static_cast<const char*>(text));
}

// Six digits turn 0.1f into "0.1" but 1234567 into "1.23457e+06", so a value with more digits does
// not come back exactly.
void TIniFile::WriteValue(const char* key, float value) {
  char text[64];
  // General format, six significant digits, as printf's %g writes it but locale-free.
  auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, double(value),
                                 std::chars_format::general, 6);
  if (ec != std::errc()) end = text;
  *end = '\0';
  WriteValue(key, static_cast<const char*>(text));
}

// Writes the order and the spacing ReadColor expects. The longest result, "255 255 255 255", has
// 15 characters.
void TIniFile::WriteColor(const char* key, uint8 r, uint8 g, uint8 b, uint8 a) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u %u %u %u", unsigned(r), unsigned(g), unsigned(b),
                unsigned(a));
  WriteValue(key, static_cast<const char*>(text));
}

// A sectioned key–value text file, read completely into memory and written back whole.
//
// Section names and keys match without regard to ASCII letter case; the first match wins,
// duplicates stay in the model. Every text the model holds (name, key, value, comment) is
// at most max length bytes: longer texts given to the write side are cut at the last whole
// UTF-8 character that fits, so nothing is ever written past a caller's max length + 1
// buffer. Lines of the file longer than max length bytes (LF included) are read in pieces,
// each parsed as a line of its own.
//
// Not thread-safe; one owner at a time.
#pragma once

#include <DataIO.h>
#include <EntryRef.h>
#include <SupportDefs.h>

#include <memory>
#include <string>
#include <vector>

class BDirectory;
class BEntry;
class BFile;

class TIniFilePair {
 public:
  TIniFilePair(const char* key, const char* value, int32 maxLength);
  const char* Key() const { return fKey.c_str(); }
  const char* Value() const { return fValue.c_str(); }
  void SetValue(const char* value);

 private:
  std::string fKey;
  std::string fValue;
  int32 fMaxLength;
};

class TIniFileSection {
 public:
  TIniFileSection(const char* name, int32 maxLength);

  const char* Name() const { return fName.c_str(); }
  TIniFilePair* FindPair(const char* key) const;
  TIniFilePair* CreatePair(const char* key, const char* value);
  bool DeletePair(const char* key);
  void AddComment(const char* text);
  // Copies the next comment into buffer (max length + 1 bytes); false when none is left.
  bool ReadComment(char* buffer);
  void RewindComments() { fCommentCursor = 0; }
  int32 EnumKeys(std::vector<const char*>* list) const;
  const std::vector<std::unique_ptr<TIniFilePair>>& Pairs() const { return fPairs; }

 private:
  std::string fName;
  int32 fCommentCursor = 0;
  int32 fMaxLength;
  std::vector<std::unique_ptr<TIniFilePair>> fPairs;
  std::string fComments;  // each comment followed by LF
};

// The colour form of ReadValue/WriteValue takes any type with uint8 red, green, blue and
// alpha members (rgb_color), so this library needs no graphics header.
class TIniFile {
 public:
  static constexpr const char* GLOBAL_SECTION = "_TIniF_GlobalSec";

  TIniFile(BPositionIO* stream, int32 maxLength);
  TIniFile(const BDirectory* folder, const char* path, uint32 openMode, int32 maxLength);
  TIniFile(const char* path, uint32 openMode, int32 maxLength);
  TIniFile(const BEntry* entry, uint32 openMode, int32 maxLength);
  TIniFile(const entry_ref* ref, uint32 openMode, int32 maxLength);
  explicit TIniFile(int32 maxLength);
  virtual ~TIniFile();

  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  virtual bool ChangeSection(const char* name);
  virtual bool DeleteKey(const char* key);
  virtual bool DeleteSection(const char* name);
  virtual int32 EnumKeys(std::vector<const char*>* list);
  virtual int32 EnumSections(std::vector<const char*>* list);
  virtual bool Flush(bool force);
  virtual bool KeyExists(const char* key);
  virtual bool ReadComment(char* buffer);
  virtual bool ReadValue(const char* key, char* text);
  virtual bool ReadValue(const char* key, bool* value);
  virtual bool ReadValue(const char* key, int32* value);
  virtual bool ReadValue(const char* key, int64* value);
  virtual bool ReadValue(const char* key, float* value);
  virtual bool SectionExists(const char* name);
  virtual status_t SetTo(const entry_ref* ref, uint32 openMode, int32 maxLength);
  virtual status_t SetTo(const BEntry* entry, uint32 openMode, int32 maxLength);
  virtual status_t SetTo(const char* path, uint32 openMode, int32 maxLength);
  virtual status_t SetTo(const BDirectory* folder, const char* path, uint32 openMode,
                         int32 maxLength);
  virtual status_t SetTo(BPositionIO* stream, int32 maxLength);
  virtual void Unset();
  virtual void WriteComment(const char* text);
  virtual void WriteValue(const char* key, const char* text);
  virtual void WriteValue(const char* key, bool value);
  virtual void WriteValue(const char* key, int32 value);
  virtual void WriteValue(const char* key, int64 value);
  virtual void WriteValue(const char* key, float value);

  template <class Color>
    requires requires(Color c) { c.red, c.green, c.blue, c.alpha; }
  bool ReadValue(const char* key, Color* color) {
    uint8 rgba[4] = {color->red, color->green, color->blue, color->alpha};
    if (!ReadColor(key, rgba)) return false;
    color->red = rgba[0];
    color->green = rgba[1];
    color->blue = rgba[2];
    color->alpha = rgba[3];
    return true;
  }
  template <class Color>
    requires requires(Color c) { c.red, c.green, c.blue, c.alpha; }
  void WriteValue(const char* key, const Color& color) {
    WriteColor(key, color.red, color.green, color.blue, color.alpha);
  }

  int32 MaxLength() const { return fMaxLength; }
  bool IsDirty() const { return fDirty; }
  // The section ChangeSection chose, for readers that walk every pair at once (looking each
  // key up with ReadValue costs a pass over the section per key). Null before the first.
  const TIniFileSection* CurrentSection() const { return fCurrent; }

 protected:
  void Load();
  void Init(int32 maxLength);
  TIniFileSection* FindSection(const char* name) const;
  TIniFileSection* CreateSection(const char* name, int32 index);
  void DestroyVar();
  int32 ReadLine(char* buffer, int32 size);
  void WriteLine(const char* text);

 private:
  // Each component that does not parse keeps its value in rgba.
  bool ReadColor(const char* key, uint8 rgba[4]);
  void WriteColor(const char* key, uint8 r, uint8 g, uint8 b, uint8 a);
  // Common tail of the path forms of SetTo: the file is already opened (or failed).
  status_t AttachFile(status_t openStatus, bool isFolder, int32 maxLength);
  const TIniFilePair* FindCurrent(const char* key) const;

  bool fDirty = false;
  int32 fMaxLength = 0;
  std::unique_ptr<BFile> fFile;
  std::vector<std::unique_ptr<TIniFileSection>> fSections;
  BPositionIO* fStream = nullptr;
  TIniFileSection* fCurrent = nullptr;
  bool fStreamIsFolder = false;
};

namespace korval {
// Text cut to at most maxLength bytes, never inside a UTF-8 sequence.
std::string clip_text(const char* text, int32 maxLength);
}  // namespace korval

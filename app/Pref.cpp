/*
 * Copies, compares and archives the three preferences; the two atomic flags go through their
 * accessors, each read or written by itself, so the three do not change as one step.
 */
#include "Pref.h"

namespace {
constexpr const char* kNoConfirm = "NCfm";
constexpr const char* kNoteOnFlash = "NOFl";
constexpr const char* kLanguageFile = "LLTF";
}  // namespace

// Written out because std::atomic has no copy constructor.
TPref::TPref(const TPref& other)
    : korval::TArchivable(other),
      fNoConfirm(other.NoConfirm()),
      fNoteOnFlash(other.NoteOnFlash()),
      fLanguageFile(other.fLanguageFile) {}

TPref& TPref::operator=(const TPref& other) {
  if (this != &other) {
    SetNoConfirm(other.NoConfirm());
    SetNoteOnFlash(other.NoteOnFlash());
    fLanguageFile = other.fLanguageFile;
  }
  return *this;
}

bool TPref::operator==(const TPref& other) const {
  return NoConfirm() == other.NoConfirm() && NoteOnFlash() == other.NoteOnFlash() &&
         fLanguageFile == other.fLanguageFile;
}

bool TPref::Archive(BMessage* archive) {
  if (archive == nullptr || !korval::TArchivable::Archive(archive)) return false;
  bool ok = archive->AddBool(kNoConfirm, NoConfirm()) == B_OK;
  // The add stands before "&& ok" so that an earlier failure does not keep this field from being
  // written.
  ok = archive->AddBool(kNoteOnFlash, NoteOnFlash()) == B_OK && ok;
  ok = archive->AddString(kLanguageFile, fLanguageFile) == B_OK && ok;
  return ok;
}

bool TPref::Unarchive(const BMessage& archive) {
  bool ok = korval::TArchivable::Unarchive(archive);
  // A flag is stored only once found: an archive with just "NCfm" sets that one, keeps the other
  // and returns false.
  bool flag = false;
  if (FindBool(archive, kNoConfirm, &flag) == B_OK) SetNoConfirm(flag);
  else ok = false;
  if (FindBool(archive, kNoteOnFlash, &flag) == B_OK) SetNoteOnFlash(flag);
  else ok = false;
  if (FindString(archive, kLanguageFile, &fLanguageFile) != B_OK) ok = false;
  return ok;
}

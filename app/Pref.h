// The user's preferences, kept in "Kalvo_Prefs.arc" of the settings folder.
//
// Archive fields: "NCfm" no confirm, "NOFl" note-on flash, "LLTF" language file. A field
// missing from the archive leaves its member as it was, so defaults survive old or damaged
// files. The two flags are read without a lock from other threads (the MIDI input among
// them), hence atomics; the language file is touched only on the user-interface threads.
#pragma once

#include <Archivable.h>

#include <atomic>
#include <string>

class TPref : public korval::TArchivable {
 public:
  static constexpr const char* FILE_NAME = "Kalvo_Prefs.arc";
  static constexpr const char* DEFAULT_LANGUAGE = "English.llt";

  TPref() = default;
  TPref(const TPref& other);
  TPref& operator=(const TPref& other);
  bool operator==(const TPref& other) const;

  bool Archive(BMessage* archive) override;
  // True only when all three fields were found.
  bool Unarchive(const BMessage& archive) override;

  bool NoConfirm() const { return fNoConfirm.load(std::memory_order_relaxed); }
  void SetNoConfirm(bool on) { fNoConfirm.store(on, std::memory_order_relaxed); }
  bool NoteOnFlash() const { return fNoteOnFlash.load(std::memory_order_relaxed); }
  void SetNoteOnFlash(bool on) { fNoteOnFlash.store(on, std::memory_order_relaxed); }
  // A name without a leading "/" lies in the language folder; empty means the built-in text.
  const std::string& LanguageFile() const { return fLanguageFile; }
  void SetLanguageFile(const std::string& file) { fLanguageFile = file; }

 private:
  std::atomic<bool> fNoConfirm{false};
  std::atomic<bool> fNoteOnFlash{true};
  std::string fLanguageFile = DEFAULT_LANGUAGE;
};

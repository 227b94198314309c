#include "ViewEnv.h"

#include <LLT.h>

TKalvoViewEnv& kalvo_view_env() {
  static TKalvoViewEnv env;
  return env;
}

const char* kalvo_text(const char* key) {
  const TLLT* texts = kalvo_view_env().texts;
  if (texts == nullptr) return TLLT::MISSING_TEXT;
  return texts->Text(key != nullptr ? key : "");
}

bool kalvo_note_on_flash() {
  bool (*flash)() = kalvo_view_env().noteOnFlash;
  return flash == nullptr || flash();
}

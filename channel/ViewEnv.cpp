/*
 * Holds the one shared TKalvoViewEnv and wraps its optional hooks, so callers get a usable answer
 * even while a hook is null.
 */
#include "ViewEnv.h"

#include <LLT.h>
#include <SystemUI.h>

#include <Alert.h>

TKalvoViewEnv& kalvo_view_env() {
  static TKalvoViewEnv env;
  return env;
}

const char* kalvo_text(const char* key) {
  // Looked up anew on every call, so a table set later takes effect at once.
  const TLLT* texts = kalvo_view_env().texts;
  if (texts == nullptr) return TLLT::MISSING_TEXT;
  return texts->Text(key != nullptr ? key : "");
}

bool kalvo_note_on_flash() {
  bool (*flash)() = kalvo_view_env().noteOnFlash;
  return flash == nullptr || flash();
}

std::string kalvo_acc_key_format() {
  std::string (*format)() = kalvo_view_env().accKeyFormat;
  return format != nullptr ? format() : std::string("a) ");
}

int32 kalvo_confirm(const char* message, const char* button0, const char* button1,
                    const char* button2) {
  if (auto confirm = kalvo_view_env().confirm) return confirm(message, button0, button1, button2);
  // The caption goes through kalvo_text, so it too works without a language table.
  return korval::show_alert(kalvo_text("Alert_Caption"), message, button0, button1, button2, 0,
                            B_WARNING_ALERT);
}

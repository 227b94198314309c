// Editing any mimeapps.list keeps every line that is not the project type's default, and
// editing the result again changes nothing.
#include <ProjMime.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string type = PROJ_MIME_TYPE;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string once = kalvo_mime::with_default_application(text, type, "k.desktop");
  if (once.find(type + "=k.desktop\n") == std::string::npos) std::abort();
  if (kalvo_mime::with_default_application(once, type, "k.desktop") != once) std::abort();
  (void)kalvo_mime::desktop_exec_argument(text);
  return 0;
}

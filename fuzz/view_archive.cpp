// Archived views come from other applications (shared-preference rows) and from resources:
// unflatten arbitrary bytes and build whatever they describe, then throw it away.
#include <Application.h>
#include <Archiving.h>
#include <Message.h>
#include <View.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ensure_qt_application();
  // Fonts are loaded once for the process; do it before the first input.
  BView warm(BRect(0, 0, 9, 9), "warm", 0, 0);
  warm.StringWidth("warm");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BMessage archive;
  if (archive.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK) return 0;
  status_t error = B_OK;
  BArchivable* object = instantiate_object(&archive, &error);
  if (auto* view = dynamic_cast<BView*>(object)) {
    // What was built must archive again.
    BMessage again;
    view->Archive(&again, true);
  }
  delete object;
  return 0;
}

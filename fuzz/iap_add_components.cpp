// Requests to the common preferences window come from any program of the user through its
// port: unflatten arbitrary bytes as the port manager does, hand them to the window's view as
// 'iacr', then use every row that was built as the user would (Default, Cancel, a change).
#include <IAPView.h>
#include <InterAppPrefs.h>

#include <Application.h>
#include <Message.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string& runtime_folder() {
  static std::string folder;
  return folder;
}

void remove_runtime_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(runtime_folder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The view broadcasts what it shows: into an empty runtime folder of its own, so to nobody.
  runtime_folder() = (std::filesystem::temp_directory_path() /
                      ("kalvo-fuzz-iap-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(runtime_folder());
  std::filesystem::permissions(runtime_folder(), std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime_folder().c_str(), 1);
  std::atexit(remove_runtime_folder);
  ensure_qt_application();
  BView warm(BRect(0, 0, 9, 9), "warm", 0, 0);
  warm.StringWidth("warm");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BMessage request;
  if (request.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK) return 0;
  request.what = IAP_ADD_COMPONENTS_MSG;
  TIAPView view(BRect(0, 0, 299, 99));
  view.IAPAddComponentsRqtd(&request);
  view.IAPAddComponentsRqtd(&request);  // the same items again add nothing
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  if (view.ItemStore().GetInfo(B_MESSAGE_TYPE, 0, &name, &type, &count) == B_OK) {
    BMessage change(IAP_CONTROL_CHANGED_MSG);
    change.AddString(IAP_SRC_ITEM, name);
    view.IAPControlChanged(&change);
  }
  view.SetComponents(2);
  view.SetComponents(0);
  return 0;
}

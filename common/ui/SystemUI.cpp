/*
 * Puts up message boxes, opens files and web addresses through the roster, and supplies the
 * program's display name and icons. The two openers work alike: a status_t is carried through the
 * steps, B_ALREADY_RUNNING counts as success, and other failures end in show_msg with the prefix
 * and the name that was tried.
 */
#include "SystemUI.h"

#include "AppIcons.h"

#include <Bitmap.h>
#include <Entry.h>
#include <Path.h>
#include <Roster.h>
#include <SystemHelpers.h>

#include <QGuiApplication>
#include <QImage>

#include <cctype>
#include <string>

namespace korval {

namespace {
std::string box_text(const char* caption, const char* text) {
  return std::string(caption != nullptr ? caption : "") + "\n\n" + (text != nullptr ? text : "");
}
}  // namespace

int32 show_alert(const char* caption, const char* text, const char* button0, const char* button1,
                 const char* button2, int32 escapeIndex, alert_type type) {
  // button2 is dropped when button1 is null, so the buttons have no gap. The box is not deleted
  // here because BAlert::Go() does that itself; alert must not be used afterwards.
  auto* alert = new BAlert(kMsgBoxTitle, box_text(caption, text).c_str(),
                           button0 != nullptr ? button0 : kDefaultButton, button1,
                           button1 != nullptr ? button2 : nullptr, B_WIDTH_AS_USUAL, type);
  for (int32 i = 0; i < alert->CountButtons(); i++) {
    if (i == escapeIndex) {
      alert->SetShortcut(i, char(B_ESCAPE));
    } else {
      const char* label = alert->ButtonLabel(i);
      // tolower is undefined for negative values, hence the unsigned char. "Save" gets 's'.
      alert->SetShortcut(i, char(std::tolower(static_cast<unsigned char>(label[0]))));
    }
  }
  return alert->Go();
}

int32 show_msg(const char* caption, const char* text, const char* button, alert_type type) {
  auto* alert = new BAlert(kMsgBoxTitle, box_text(caption, text).c_str(),
                           button != nullptr ? button : kDefaultButton, nullptr, nullptr,
                           B_WIDTH_AS_USUAL, B_OFFSET_SPACING, type);
  alert->Go();
  return 0;
}

bool show_help(const char* fileName, const char* caption, const char* errorPrefix) {
  if (fileName == nullptr || *fileName == '\0') return false;
  std::string path;
  BEntry entry;
  if (fileName[0] == '/') {
    path = fileName;
    // If neither branch sets the entry, GetRef below fails and path falls back to the bare name
    // for the warning.
    entry.SetTo(fileName);
  } else if (get_entry(fileName, &entry, BASE_DIR_APPLICATION, nullptr)) {
    BPath p;
    if (entry.GetPath(&p) == B_OK && p.Path() != nullptr) path = p.Path();
  }
  if (path.empty()) path = fileName;
  entry_ref ref;
  status_t status = entry.GetRef(&ref);
  // GetRef can succeed for a name whose directory exists but whose file does not, so existence is
  // tested separately.
  if (status == B_OK && !entry.Exists()) status = B_ENTRY_NOT_FOUND;
  if (status == B_OK) status = be_roster->Launch(&ref);
  if (status == B_OK || status == B_ALREADY_RUNNING) return true;
  show_msg(caption, (std::string(errorPrefix != nullptr ? errorPrefix : "") + path).c_str(),
           kDefaultButton, B_WARNING_ALERT);
  return false;
}

bool show_url(const char* url, const char* caption, const char* errorPrefix) {
  // An empty or null address keeps this status and goes to the warning without a launch.
  status_t status = B_BAD_VALUE;
  if (url != nullptr && *url != '\0') {
    const char* argv[] = {url};
    status = be_roster->Launch("text/html", 1, argv);
  }
  if (status == B_OK || status == B_ALREADY_RUNNING) return true;
  show_msg(caption, (std::string(errorPrefix != nullptr ? errorPrefix : "") + (url ? url : "")).c_str(),
           kDefaultButton, B_WARNING_ALERT);
  return false;
}

bool set_deskbar_title(const char*, const char* newLabel) {
  // The cast gives null both without an application object and with one that is not a GUI
  // application.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  QGuiApplication::setApplicationDisplayName(QString::fromUtf8(newLabel != nullptr ? newLabel : ""));
  return true;
}

int32 get_icons(BBitmap** large, BBitmap** small) {
  // BRect edges are inclusive: 0 to 31 is 32 pixels.
  if (large != nullptr)
    *large = BBitmap::FromImage(kalvo_app_icon(32), BRect(0, 0, 31, 31), B_CMAP8);
  if (small != nullptr)
    *small = BBitmap::FromImage(kalvo_app_icon(16), BRect(0, 0, 15, 15), B_CMAP8);
  return B_OK;
}

}  // namespace korval

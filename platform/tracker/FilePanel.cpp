#include "FilePanel.h"

#include <Alert.h>
#include <Application.h>
#include <InterfacePrivate.h>
#include <Window.h>

#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <filesystem>

namespace kalvo_tracker {

// The window of a panel: its title and shown state are the dialog's.
class PanelWindow : public BWindow {
 public:
  PanelWindow(QFileDialog* dialog, BFilePanel* panel) : BWindow(dialog, "file panel"), fPanel(panel) {}
  void Show() override { fPanel->Show(); }
  void Hide() override { fPanel->Hide(); }

 private:
  BFilePanel* fPanel;
};

// While a name is typed, Qt selects the list's rows for what the name names so far (".../songs"
// on the way to ".../songs/night.kvop") and does not always let go of them; on accept it prefers
// selected rows over the typed name, and goes into a folder among them. So what the person did
// last wins: a name typed after any choice in the list is what the panel takes.
class PanelDialog : public QFileDialog {
 public:
  // Asked before the dialog takes a choice; false keeps it open as it is.
  std::function<bool()> mayAccept;

  PanelDialog() {
    fName = findChild<QLineEdit*>("fileNameEdit");
    fList = findChild<QListView*>("listView");
    if (fName == nullptr || fList == nullptr || fList->selectionModel() == nullptr) return;
    connect(fName, &QLineEdit::textEdited, this, [this] { fTyped = true; });
    // Rows chosen in the list take the focus from the name field; Qt's own picks while typing
    // leave it there.
    connect(fList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
      if (!fName->hasFocus()) fTyped = false;
    });
  }

  void accept() override {
    if (fTyped && !fName->text().isEmpty()) fList->selectionModel()->clearSelection();
    if (mayAccept && !mayAccept()) return;
    QFileDialog::accept();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    fTyped = false;
    QFileDialog::showEvent(event);
  }

 private:
  QLineEdit* fName = nullptr;
  QListView* fList = nullptr;
  bool fTyped = false;
};

}  // namespace kalvo_tracker

namespace {

entry_ref ref_of(const std::filesystem::path& path) {
  std::filesystem::path p = path.lexically_normal();
  if (p.has_filename()) return entry_ref(p.parent_path().string(), p.filename().string());
  std::filesystem::path trimmed = p.parent_path();  // "a/b/" names "a/b"
  if (trimmed.has_filename() && trimmed != p.root_path())
    return entry_ref(trimmed.parent_path().string(), trimmed.filename().string());
  return entry_ref("/", ".");
}

}  // namespace

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32, bool allowMultipleSelection, BMessage* message, BRefFilter*,
                       bool modal, bool hideWhenDone)
    : fMode(mode), fHideWhenDone(hideWhenDone) {
  ensure_qt_application();
  if (target != nullptr) fTarget = *target;
  else if (be_app != nullptr) fTarget = BMessenger(be_app);
  SetMessage(message);
  auto* dialog = new kalvo_tracker::PanelDialog;
  dialog->mayAccept = [this] { return MayReplace(); };
  fDialog = dialog;
  fDialog->setOption(QFileDialog::DontUseNativeDialog);
  // Qt's own question is about the name as typed, not the one the program writes; MayReplace
  // asks instead.
  fDialog->setOption(QFileDialog::DontConfirmOverwrite);
  fDialog->setModal(modal);
  if (mode == B_SAVE_PANEL) {
    fDialog->setAcceptMode(QFileDialog::AcceptSave);
    fDialog->setFileMode(QFileDialog::AnyFile);
  } else {
    fDialog->setAcceptMode(QFileDialog::AcceptOpen);
    fDialog->setFileMode(allowMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (directory != nullptr && directory->IsSet()) SetPanelDirectory(directory);
  fWindow = new kalvo_tracker::PanelWindow(fDialog, this);
  QObject::connect(fDialog, &QDialog::finished, fDialog,
                   [this](int result) { Finished(result == QDialog::Accepted); });
}

BFilePanel::~BFilePanel() {
  QFileDialog* dialog = fDialog;
  fDialog = nullptr;
  if (dialog != nullptr) {
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    dialog->hide();
  }
  // The window owns the dialog and deletes it.
  if (fWindow != nullptr) {
    fWindow->Lock();
    fWindow->Quit();
  }
}

void BFilePanel::Show() {
  if (fDialog == nullptr) return;
  fDialog->show();
  fDialog->raise();
}

void BFilePanel::Hide() {
  if (fDialog == nullptr) return;
  fDialog->hide();
}

bool BFilePanel::IsShowing() const { return fDialog != nullptr && fDialog->isVisible(); }

BWindow* BFilePanel::Window() const { return fWindow; }

void BFilePanel::SetTarget(BMessenger target) { fTarget = target; }

void BFilePanel::SetMessage(BMessage* message) {
  if (message != nullptr) {
    fMessage.reset(message);
  } else {
    fMessage = std::make_unique<BMessage>(fMode == B_SAVE_PANEL ? B_SAVE_REQUESTED : B_REFS_RECEIVED);
  }
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory) {
  if (directory == nullptr || !directory->IsSet()) return;
  SetPanelDirectory(directory->Path().c_str());
}

void BFilePanel::SetPanelDirectory(const char* path) {
  if (path == nullptr || fDialog == nullptr) return;
  fDialog->setDirectory(QString::fromUtf8(path));
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const {
  if (directory == nullptr || fDialog == nullptr) return;
  *directory = ref_of(fDialog->directory().absolutePath().toStdString());
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label) {
  if (fDialog == nullptr) return;
  // Qt turns '&' into a mnemonic in button texts; ours are shown as they are.
  fDialog->setLabelText(button == B_DEFAULT_BUTTON ? QFileDialog::Accept : QFileDialog::Reject,
                        kalvo_interface::literal_label(label));
}

void BFilePanel::SetSaveText(const char* text) {
  if (fDialog != nullptr) fDialog->selectFile(QString::fromUtf8(text != nullptr ? text : ""));
}

bool BFilePanel::MayReplace() {
  if (fMode != B_SAVE_PANEL || fDialog == nullptr) return true;
  const QStringList files = fDialog->selectedFiles();
  if (files.isEmpty()) return true;
  namespace fs = std::filesystem;
  const fs::path chosen(files.first().toStdString());
  std::error_code error;
  if (fs::is_directory(chosen, error)) return true;  // the dialog goes into it
  const std::string name = chosen.filename().string();
  const fs::path written = chosen.parent_path() / (fSaveNameRule ? fSaveNameRule(name) : name);
  // A link is replaced too, dangling or not; a folder cannot be, and the save reports that.
  if (!fs::exists(fs::symlink_status(written, error)) || fs::is_directory(written, error)) return true;
  const std::string question = "\u201c" + written.filename().string() +
                               "\u201d already exists.\nDo you want to replace it?";
  auto* alert = new BAlert(fDialog->windowTitle().toStdString().c_str(), question.c_str(), "Cancel",
                           "Replace", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
  alert->SetShortcut(0, B_ESCAPE);
  return alert->Go() == 1;
}

void BFilePanel::SendMessage(const BMessenger* target, BMessage* message) {
  if (target != nullptr && target->IsValid()) target->SendMessage(message);
}

void BFilePanel::Finished(bool accepted) {
  if (fDialog == nullptr) return;
  if (!fHideWhenDone) fDialog->show();
  if (!accepted) {
    BMessage cancel(B_CANCEL);
    cancel.AddInt32("old_what", int32(fMessage->what));
    cancel.AddPointer("source", this);
    SendMessage(&fTarget, &cancel);
    WasHidden();
    return;
  }
  QStringList files = fDialog->selectedFiles();
  BMessage result(*fMessage);
  if (fMode == B_SAVE_PANEL) {
    if (files.isEmpty()) return;
    std::filesystem::path chosen(files.first().toStdString());
    entry_ref folder = ref_of(chosen.parent_path());
    if (result.what == B_SAVE_REQUESTED || !result.HasRef("directory")) result.AddRef("directory", &folder);
    result.AddString("name", chosen.filename().string());
  } else {
    for (const QString& file : files) {
      entry_ref ref = ref_of(file.toStdString());
      result.AddRef("refs", &ref);
    }
    if (!result.HasRef("refs")) return;
  }
  SendMessage(&fTarget, &result);
  if (fHideWhenDone) WasHidden();
}

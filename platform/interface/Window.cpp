/*
 * Backs a window with one top-level Qt widget and translates between Qt's events and messages.
 * Close, resize, move, activation and file-drop events are posted to the looper, and
 * DispatchMessage() later turns them into calls of the window's or a view's hooks. The views hang
 * under a single top view that fills the content area, so the child calls forward to it. The
 * pointers to the focus, mouse and default-button views are borrowed, and ViewGoing() has to clear
 * them before such a view disappears. The looper starts with the first Show().
 */
#include "Window.h"

#include "Button.h"
#include "InterfacePrivate.h"
#include "View.h"

#include <Application.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace kalvo_interface;

namespace {

// QApplication keeps the reference to argc, so the caller's variable has to live as long as the
// application object.
QCoreApplication* make_widget_application(int& argc, char** argv) {
  return new QApplication(argc, argv);
}

// Windows need a QApplication; the application object makes it through this factory.
const bool gFactoryInstalled = [] {
  // The constant exists to run this call during static initialisation, normally before main() can
  // construct an application object.
  set_qt_application_factory(make_widget_application);
  return true;
}();

// A function-local static is built on first use, so the order in which statics are initialised
// does not matter. The list borrows its pointers: Init() adds a window and the destructor takes it
// out.
std::vector<BWindow*>& all_windows() {
  static std::vector<BWindow*> windows;
  return windows;
}

}  // namespace

namespace kalvo_interface {

// Carries a drop's screen point from the drop event to the window's dispatch.
constexpr const char* kDropMarker = "be:kalvo_drop";

// The widget behind a window that was not adopted. After Forget() the back pointer is null, so the
// event handlers that use it test it first.
class WindowBridge : public QWidget {
 public:
  explicit WindowBridge(BWindow* window) : fWindow(window) {
    // The property leads from a plain QWidget back to its window; the destructor empties it before
    // the widget goes.
    setProperty("kalvo_window", QVariant::fromValue<void*>(window));
    setAcceptDrops(true);
  }
  // Called early in the window's destructor, because hiding and deleting widgets can still send
  // events here.
  void Forget() { fWindow = nullptr; }
  static BWindow* Owner(QWidget* widget) { return window_of(widget); }

  // A window made elsewhere (a file panel's dialog) is watched instead of subclassed.
  static void Adopt(BWindow* window, QWidget* widget) {
    widget->setProperty("kalvo_window", QVariant::fromValue<void*>(window));
    widget->setProperty("kalvo_adopted", true);  // its widgets take their own keys
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Accepting the event would let Qt hide the widget at once. Ignoring it leaves the decision to
    // the looper, which gets B_QUIT_REQUESTED unless the window is not closable.
    event->ignore();
    if (fWindow != nullptr && !(fWindow->Flags() & B_NOT_CLOSABLE))
      fWindow->PostMessage(B_QUIT_REQUESTED, fWindow);
  }
  void resizeEvent(QResizeEvent* event) override {
    if (fWindow == nullptr) return;
    // Qt counts pixels while view frames have inclusive edges: a widget 300 pixels wide gives a
    // view width of 299.
    float w = float(event->size().width() - 1);
    float h = float(event->size().height() - 1);
    BView* top = fWindow->fTopView;
    // A size the top view already has causes neither another layout nor a message.
    if (top != nullptr && (top->Frame().Width() != w || top->Frame().Height() != h)) {
      top->ResizeTo(w, h);
      BMessage message(B_WINDOW_RESIZED);
      message.AddFloat("width", w);
      message.AddFloat("height", h);
      fWindow->PostMessage(&message, fWindow);
    }
  }
  void moveEvent(QMoveEvent*) override {
    if (fWindow == nullptr) return;
    BMessage message(B_WINDOW_MOVED);
    // The position is read through Frame() rather than from the event, so the message agrees with
    // what the window itself reports.
    message.AddPoint("where", fWindow->Frame().LeftTop());
    fWindow->PostMessage(&message, fWindow);
  }
  void changeEvent(QEvent* event) override {
    if (fWindow != nullptr && event->type() == QEvent::ActivationChange) {
      BMessage message(B_WINDOW_ACTIVATED);
      // Qt sends the same event type for gaining and losing activation, so the state has to be
      // asked for.
      message.AddBool("active", isActiveWindow());
      fWindow->PostMessage(&message, fWindow);
    }
    QWidget::changeEvent(event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Qt delivers the later move and drop events only if the enter event was accepted.
    if (HasFiles(event->mimeData())) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (HasFiles(event->mimeData())) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    if (fWindow == nullptr) return;
    BMessage message(B_SIMPLE_DATA);
    for (const QUrl& url : event->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      std::filesystem::path path(url.toLocalFile().toStdString());
      // The reference needs both a directory and a leaf name: "/home/a/x.txt" splits into
      // "/home/a" and "x.txt", while "/" has no leaf and is skipped.
      if (!path.is_absolute() || !path.has_filename()) continue;
      entry_ref ref(path.parent_path().string(), path.filename().string());
      message.AddRef("refs", &ref);
    }
    // Drops that carry no files are not ours to handle.
    if (!message.HasRef("refs")) return;
    event->acceptProposedAction();
    QPoint local = event->position().toPoint();
    QPoint global = mapToGlobal(local);
    BView* target = view_of(childAt(local));
    // A drop on bare window area, or on a widget that belongs to no view of this window, goes to
    // the top view.
    if (target == nullptr || target->Window() != fWindow) target = fWindow->fTopView;
    // Posting starts a fresh delivery; the window marks the drop when it handles it.
    message.AddPoint(kDropMarker, BPoint(float(global.x()), float(global.y())));
    fWindow->PostMessage(&message, target);
  }

 private:
  static bool HasFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) return true;
    return false;
  }
  BWindow* fWindow;
};

}  // namespace kalvo_interface

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY_VALUE), fType(type) {
  // Derives look and feel from the older single type. Cases that set no feel keep the member's
  // initial value.
  switch (type) {
    case B_MODAL_WINDOW: fLook = B_MODAL_WINDOW_LOOK; fFeel = B_MODAL_APP_WINDOW_FEEL; break;
    case B_BORDERED_WINDOW: fLook = B_BORDERED_WINDOW_LOOK; break;
    case B_FLOATING_WINDOW: fLook = B_FLOATING_WINDOW_LOOK; fFeel = B_FLOATING_APP_WINDOW_FEEL; break;
    case B_DOCUMENT_WINDOW: fLook = B_DOCUMENT_WINDOW_LOOK; break;
    default: fLook = B_TITLED_WINDOW_LOOK; break;
  }
  Init(frame, title, flags, workspace, false);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY_VALUE), fLook(look), fFeel(feel) {
  // The way back from look to type distinguishes modal windows only; a floating look, for example,
  // is recorded as B_TITLED_WINDOW.
  fType = look == B_MODAL_WINDOW_LOOK ? B_MODAL_WINDOW : B_TITLED_WINDOW;
  Init(frame, title, flags, workspace, false);
}

BWindow::BWindow(QWidget* adopted, const char* title) : BLooper(title, B_DISPLAY_PRIORITY_VALUE) {
  // Has to be set before Init(), which marks this widget as adopted. The window takes ownership:
  // its destructor deletes the widget.
  fWidget = adopted;
  Init(BRect(), title, 0, B_CURRENT_WORKSPACE, true);
}

void BWindow::Init(BRect frame, const char* title, uint32 flags, uint32 workspace, bool adopt) {
  // Qt aborts when a QWidget is constructed without an application object, so this precedes the
  // bridge.
  ensure_qt_application();
  install_key_filter();
  fTitle = title != nullptr ? title : "";
  fFlags = flags;
  fWorkspaces = workspace;
  all_windows().push_back(this);
  if (adopt) {
    WindowBridge::Adopt(this, fWidget);
    // An adopted window gets no bridge and no top view, which is why the child methods test
    // fTopView for null.
    return;
  }
  fBridge = new WindowBridge(this);
  fWidget = fBridge;
  Qt::WindowFlags qtFlags = Qt::Window;
  if (fLook == B_MODAL_WINDOW_LOOK || fFeel == B_MODAL_APP_WINDOW_FEEL) qtFlags = Qt::Dialog;
  // This assigns rather than adds, so a floating look wins over a modal feel in the widget kind.
  // The hints below are added to whichever kind was chosen.
  if (fLook == B_FLOATING_WINDOW_LOOK) qtFlags = Qt::Tool;
  // With CustomizeWindowHint Qt shows just the decorations asked for, so each button below must be
  // requested explicitly.
  qtFlags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (fLook == B_NO_BORDER_WINDOW_LOOK || fLook == B_BORDERED_WINDOW_LOOK)
    qtFlags |= Qt::FramelessWindowHint;
  if (!(flags & B_NOT_CLOSABLE)) qtFlags |= Qt::WindowCloseButtonHint;
  if (!(flags & B_NOT_ZOOMABLE) && !(flags & B_NOT_RESIZABLE)) qtFlags |= Qt::WindowMaximizeButtonHint;
  if (!(flags & B_NOT_MINIMIZABLE)) qtFlags |= Qt::WindowMinimizeButtonHint;
  fWidget->setWindowFlags(qtFlags);
  if (fFeel == B_MODAL_APP_WINDOW_FEEL) fWidget->setWindowModality(Qt::ApplicationModal);
  fWidget->setWindowTitle(QString::fromStdString(fTitle));
  // The added pixel makes up for inclusive edges: a frame (100, 100, 499, 399) becomes a widget of
  // 400 × 300.
  fWidget->setGeometry(int(frame.left), int(frame.top), frame.IntegerWidth() + 1,
                       frame.IntegerHeight() + 1);
  // Pins the current size, so it must follow setGeometry().
  if (flags & B_NOT_RESIZABLE) fWidget->setFixedSize(fWidget->size());
  fTopView = new BView(BRect(0, 0, frame.Width(), frame.Height()), "top view", B_FOLLOW_ALL,
                       B_WILL_DRAW);
  fTopView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  fTopView->fWidget->setParent(fWidget);
  // QWidget::setParent() hides the widget it moves, so it has to be shown again; it appears on
  // screen together with the window.
  fTopView->fWidget->show();
  // The top view is not added to another view, so nothing else would attach it to the window.
  fTopView->CallAttached(this);
}

BWindow::~BWindow() {
  auto& windows = all_windows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  if (fBridge != nullptr) fBridge->Forget();
  fFocus = nullptr;
  fDefaultButton = nullptr;
  fMouseView = nullptr;
  if (fTopView != nullptr) {
    // The detach hooks run while the whole view tree still exists.
    fTopView->CallDetached();
    // The views go before the window's widget. In the other order Qt would delete the child
    // widgets while the views still point to them.
    delete fTopView;
    fTopView = nullptr;
  }
  if (fWidget != nullptr) {
    fWidget->setProperty("kalvo_window", QVariant());
    fWidget->hide();
    delete fWidget;
  }
}

// Returns a copy, so a caller's loop is not disturbed when windows open or close. The pointers in
// it are still borrowed.
std::vector<BWindow*> BWindow::AllWindows() { return all_windows(); }

// Qt's own focus widget decides when it belongs to a view of this window other than the top view;
// otherwise the recorded focus is returned.
BView* BWindow::CurrentFocus() const {
  if (fWidget != nullptr) {
    BView* view = view_of(fWidget->focusWidget());
    if (view != nullptr && view->Window() == this && view != fTopView) return view;
  }
  return fFocus;
}

void BWindow::Quit() {
  if (fWidget != nullptr) fWidget->hide();
  // From here on Activate() has no effect.
  fHidden = true;
  // Once quitting, the looper no longer lets handlers be removed; the views leave it now
  // (they stay in the window until it is deleted).
  ForgetViewHandlers(fTopView);
  BLooper::Quit();
}

// Recurses over the whole tree without detaching anything. Null is accepted because an adopted
// window has no top view.
void BWindow::ForgetViewHandlers(BView* view) {
  if (view == nullptr) return;
  RemoveHandler(view);
  for (int32 i = 0; i < view->CountChildren(); i++) ForgetViewHandlers(view->ChildAt(i));
}

bool BWindow::QuitRequested() { return true; }

void BWindow::Show() {
  // fRunning marks the first Show(), IsRunning() a looper that already runs. A looper started
  // earlier is therefore not started twice, yet the window still gets its one workspace message.
  if (!fRunning) {
    fRunning = true;
    if (!IsRunning()) Run();
    // The desktop tells no workspace changes; the window learns its workspace once, when it
    // first appears.
    BMessage workspace(B_WORKSPACE_ACTIVATED);
    workspace.AddInt32("workspace", 0);
    workspace.AddBool("active", true);
    PostMessage(&workspace, this);
  }
  // Remembered before the flag changes, so calling Show() on a visible window does not activate it
  // again. The flag is no counter: one Show() undoes several Hide() calls.
  bool wasHidden = fHidden;
  fHidden = false;
  fWidget->show();
  // A window that appears takes the keyboard, also on a display without a window manager.
  if (wasHidden && !(fFlags & B_AVOID_FOCUS)) fWidget->activateWindow();
}

void BWindow::Hide() {
  fHidden = true;
  fWidget->hide();
}

void BWindow::Activate(bool active) {
  if (!active || fHidden) return;
  fWidget->raise();
  fWidget->activateWindow();
}

bool BWindow::IsActive() const { return fWidget->isActiveWindow(); }

// Empty hooks for derived classes, called by DispatchMessage() when the matching message is
// addressed to the window itself.
void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
void BWindow::WorkspaceActivated(int32, bool) {}

// Describes the content area without the desktop's decorations. Edges are inclusive: left 100 and
// width 400 give right 499.
BRect BWindow::Frame() const {
  QRect g = fWidget->geometry();
  return BRect(float(g.left()), float(g.top()), float(g.left() + g.width() - 1),
               float(g.top() + g.height() - 1));
}

BRect BWindow::Bounds() const {
  QSize s = fWidget->size();
  return BRect(0, 0, float(s.width() - 1), float(s.height() - 1));
}

void BWindow::MoveTo(BPoint where) {
  QRect g = fWidget->geometry();
  // setGeometry() places the content area, as Frame() reports it; QWidget::move() would place the
  // decorated frame and shift the window by its border.
  fWidget->setGeometry(int(where.x), int(where.y), g.width(), g.height());
}

void BWindow::MoveBy(float dx, float dy) {
  BRect f = Frame();
  MoveTo(f.left + dx, f.top + dy);
}

void BWindow::ResizeTo(float width, float height) {
  // Rounds to the nearest whole width, then adds the inclusive edge: 299.6 becomes 300, a widget
  // of 301 pixels, and the top view gets 300.
  int w = int(width + 0.5f) + 1;
  int h = int(height + 0.5f) + 1;
  // A fixed-size widget has equal minimum and maximum sizes, which would hold back a plain
  // resize(); setFixedSize() moves both limits.
  if (fFlags & B_NOT_RESIZABLE) fWidget->setFixedSize(w, h);
  else fWidget->resize(w, h);
  // A hidden widget gets its resize event only when shown; the views follow at once.
  if (fTopView != nullptr) fTopView->ResizeTo(float(w - 1), float(h - 1));
}

void BWindow::ResizeBy(float dw, float dh) {
  BRect b = Bounds();
  ResizeTo(b.Width() + dw, b.Height() + dh);
}

BPoint BWindow::ConvertToScreen(BPoint point) const {
  BRect frame = Frame();
  // Window coordinates start at the content area's corner: with the frame at (100, 50), the point
  // (10, 20) lies at (110, 70) on the screen.
  return BPoint(point.x + frame.left, point.y + frame.top);
}

BRect BWindow::ConvertToScreen(BRect rect) const {
  BRect frame = Frame();
  return rect.OffsetByCopy(frame.left, frame.top);
}

BPoint BWindow::ConvertFromScreen(BPoint point) const {
  BRect frame = Frame();
  return BPoint(point.x - frame.left, point.y - frame.top);
}

BRect BWindow::ConvertFromScreen(BRect rect) const {
  BRect frame = Frame();
  return rect.OffsetByCopy(-frame.left, -frame.top);
}

void BWindow::SetTitle(const char* title) {
  fTitle = title != nullptr ? title : "";
  fWidget->setWindowTitle(QString::fromStdString(fTitle));
  SetName(fTitle.c_str());
}

void BWindow::AddChild(BView* child, BView* before) {
  if (fTopView != nullptr) fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child) { return fTopView != nullptr && fTopView->RemoveChild(child); }

int32 BWindow::CountChildren() const { return fTopView != nullptr ? fTopView->CountChildren() : 0; }

BView* BWindow::ChildAt(int32 index) const {
  return fTopView != nullptr ? fTopView->ChildAt(index) : nullptr;
}

// The search begins at the top view's children, so the internal top view is not found by its own
// name.
BView* BWindow::FindView(const char* name) const {
  if (fTopView == nullptr) return nullptr;
  for (int32 i = 0; i < fTopView->CountChildren(); i++)
    if (BView* found = fTopView->ChildAt(i)->FindView(name)) return found;
  return nullptr;
}

// Clears the window's borrowed pointers to a view that is leaving, so later key and mouse handling
// cannot reach it.
void BWindow::ViewGoing(BView* view) {
  if (fFocus == view) fFocus = nullptr;
  if (fMouseView == view) fMouseView = nullptr;
  if (fKeySource == view) fKeySource = nullptr;
  if (static_cast<BView*>(fDefaultButton) == view) fDefaultButton = nullptr;
}

// Takes ownership of the message and replaces a shortcut with the same key and modifiers, deleting
// its message. Keys are stored in lower case and Command is implied: ('S', 0) and ('s',
// B_COMMAND_KEY) name the same shortcut.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target) {
  if (message == nullptr) return;
  RemoveShortcut(key, modifiers);
  fShortcuts.push_back({uint32(std::tolower(int(key))), modifiers | B_COMMAND_KEY,
                        std::unique_ptr<BMessage>(message), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers) {
  uint32 k = uint32(std::tolower(int(key)));
  uint32 m = modifiers | B_COMMAND_KEY;
  fShortcuts.erase(std::remove_if(fShortcuts.begin(), fShortcuts.end(),
                                  [&](const Shortcut& s) { return s.key == k && s.modifiers == m; }),
                   fShortcuts.end());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const {
  uint32 k = uint32(std::tolower(int(key)));
  uint32 m = modifiers | B_COMMAND_KEY;
  return std::any_of(fShortcuts.begin(), fShortcuts.end(),
                     [&](const Shortcut& s) { return s.key == k && s.modifiers == m; });
}

bool BWindow::HandleShortcut(BMessage* keyDown) {
  uint32 mods = keyDown->GetUInt32("modifiers", 0);
  // The field may have been stored as either integer type, so the signed form is tried when the
  // unsigned one shows no Command key.
  if (!(mods & B_COMMAND_KEY)) mods = uint32(keyDown->GetInt32("modifiers", 0));
  if (!(mods & B_COMMAND_KEY)) return false;
  uint32 key = uint32(std::tolower(keyDown->GetInt32("raw_char", 0)));
  // Ctrl is both Command and Control; Shift and Option must match exactly.
  const uint32 exact = B_SHIFT_KEY | B_OPTION_KEY;
  for (const Shortcut& s : fShortcuts) {
    if (s.key != key || (s.modifiers & exact) != (mods & exact)) continue;
    BHandler* target = s.target != nullptr ? s.target : this;
    BLooper* looper = target->Looper();
    // The key counts as handled even when the target is attached to no looper; nothing is posted
    // then.
    if (looper == nullptr) return true;
    // The shortcut keeps its own message for the next press, so a copy is sent.
    BMessage copy(*s.message);
    looper->PostMessage(&copy, target);
    return true;
  }
  return false;
}

void BWindow::KeyReachedWindow(BMessage* keyDown, BView* from) {
  // A MessageReceived() override may hand the key back to a view that passes it up again. The
  // guard ends that loop after one round.
  if (fInWindowKey) return;
  fInWindowKey = true;
  fKeySource = from;
  MessageReceived(keyDown);
  fKeySource = nullptr;
  fInWindowKey = false;
}

void BWindow::SetDefaultButton(BButton* button) {
  BButton* old = fDefaultButton;
  // Changed before the buttons are told, so code run from MakeDefault() already sees the new
  // default.
  fDefaultButton = button;
  if (old != nullptr && old != button) old->MakeDefault(false);
  if (button != nullptr) button->MakeDefault(true);
}

void BWindow::RouteMouse(BMessage* message, BHandler* handler) {
  // The view that took the press keeps receiving moves and releases, even when the message was
  // addressed to a different view.
  BView* view = fMouseView != nullptr ? fMouseView : dynamic_cast<BView*>(handler);
  if (view == nullptr || view->Window() != this) return;
  BPoint screen;
  if (message->FindPoint("be:screen_where", &screen) == B_OK)
    message->ReplacePoint("where", view->ConvertFromScreen(screen));
  BPoint where = message->GetPoint("where", BPoint());
  if (message->what == B_MOUSE_MOVED) {
    view->MouseMoved(where, B_INSIDE_VIEW, nullptr);
  } else {
    // Releasing one of two held buttons leaves the field non-zero, so the view keeps the mouse
    // until the last button is up.
    if (message->GetInt32("buttons", 0) == 0) fMouseView = nullptr;
    view->MouseUp(where);
  }
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
  if (message == nullptr) return;
  BView* view = dynamic_cast<BView*>(handler);
  // A view of another window is treated as no view, so its hooks are not called from this looper.
  if (view != nullptr && view->Window() != this) view = nullptr;
  BPoint dropPoint;
  if (message->what == B_SIMPLE_DATA && message->FindPoint(kDropMarker, &dropPoint) == B_OK) {
    // The marker is taken out before the handler sees the message, so forwarding it later does not
    // mark it as dropped a second time.
    message->RemoveName(kDropMarker);
    mark_dropped(message, dropPoint);
  }
  switch (message->what) {
    case B_KEY_DOWN: {
      // Shortcuts come first, so the focus view never sees a key that one of them used.
      if (HandleShortcut(message)) return;
      const char* bytes = message->GetString("bytes", "");
      if (view != nullptr) {
        view->KeyDown(bytes, int32(std::char_traits<char>::length(bytes)));
      } else if (handler == this) {
        KeyReachedWindow(message);
      } else if (handler != nullptr) {
        BLooper::DispatchMessage(message, handler);
      }
      return;
    }
    case B_KEY_UP: {
      const char* bytes = message->GetString("bytes", "");
      if (view != nullptr) view->KeyUp(bytes, int32(std::char_traits<char>::length(bytes)));
      return;
    }
    case B_MOUSE_DOWN:
      if (view != nullptr) {
        // Set before the hook runs: MouseDown() can pass the press to another view that claims the
        // mouse, and setting it afterwards would undo that claim.
        fMouseView = view;
        view->MouseDown(message->GetPoint("where", BPoint()));
      }
      return;
    case B_MOUSE_MOVED:
    case B_MOUSE_UP:
      RouteMouse(message, handler);
      return;
    case B_WINDOW_RESIZED:
      if (handler == this) {
        FrameResized(message->GetFloat("width", 0), message->GetFloat("height", 0));
        return;
      }
      // Addressed to another handler, the message is an ordinary one and takes the looper's normal
      // path below.
      break;
    case B_WINDOW_MOVED:
      if (handler == this) {
        FrameMoved(message->GetPoint("where", BPoint()));
        return;
      }
      break;
    case B_WINDOW_ACTIVATED:
      if (handler == this) {
        WindowActivated(message->GetBool("active", false));
        return;
      }
      break;
    case B_WORKSPACE_ACTIVATED:
      if (handler == this) {
        WorkspaceActivated(message->GetInt32("workspace", 0), message->GetBool("active", true));
        return;
      }
      break;
    default: break;
  }
  BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message) {
  if (message->what == B_KEY_DOWN) {
    // Enter presses the default button when nothing else took the key.
    if (message->GetInt32("raw_char", 0) == B_ENTER && fDefaultButton != nullptr &&
        fDefaultButton->IsEnabled()) {
      fDefaultButton->Invoke();
    }
    // Keys end here whether or not the button was pressed; they are not passed on to BLooper.
    return;
  }
  BLooper::MessageReceived(message);
}

/*
 * Shows a message box with up to three buttons and reports the index of the one chosen. The alert
 * only stores texts, shortcuts and type; Build copies them into an AlertBox, so shortcuts must be
 * set before Go. Go without arguments blocks and returns the index, while Go with an invoker
 * returns at once and later invokes it with a copy of its message holding the index as "which".
 * Both delete the alert, so it has to be created with new and not used afterwards.
 */
#include "Alert.h"

#include "InterfacePrivate.h"

#include <Invoker.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cctype>
#include <cmath>
#include <memory>

using namespace kalvo_interface;

namespace {

// The alert icons, drawn for this program.
QPixmap alert_icon(alert_type type) {
  if (type == B_EMPTY_ALERT) return QPixmap();
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setBold(true);
  // A pixel size, unlike a point size, keeps the glyph in proportion to the 32-pixel picture at
  // any screen resolution.
  font.setPixelSize(20);
  p.setFont(font);
  switch (type) {
    case B_WARNING_ALERT: {
      QPainterPath triangle;
      triangle.moveTo(16, 2);
      triangle.lineTo(30, 29);
      triangle.lineTo(2, 29);
      triangle.closeSubpath();
      p.setPen(QPen(QColor(120, 90, 0), 1.5));
      p.setBrush(QColor(255, 204, 0));
      p.drawPath(triangle);
      p.setPen(Qt::black);
      // The rectangle is centred at y = 8 + 11 = 19, below the middle of the picture, where the
      // triangle is wide enough for the mark.
      p.drawText(QRect(0, 8, 32, 22), Qt::AlignCenter, QStringLiteral("!"));
      break;
    }
    case B_STOP_ALERT: {
      QPolygonF octagon;
      for (int i = 0; i < 8; i++) {
        // Starting at 22.5 degrees gives the octagon flat sides at top, bottom, left and right;
        // the first corner lies near (29.4, 21.5).
        double a = (22.5 + 45.0 * i) * 3.14159265358979 / 180.0;
        octagon << QPointF(16 + 14.5 * std::cos(a), 16 + 14.5 * std::sin(a));
      }
      p.setPen(QPen(QColor(110, 0, 0), 1.5));
      p.setBrush(QColor(210, 30, 30));
      p.drawPolygon(octagon);
      p.setPen(QPen(Qt::white, 3));
      p.drawLine(QPointF(11, 11), QPointF(21, 21));
      p.drawLine(QPointF(21, 11), QPointF(11, 21));
      break;
    }
    // Types without a case of their own get the blue "i"; only B_IDEA_ALERT changes colours and
    // sign.
    default: {
      p.setPen(QPen(QColor(0, 50, 120), 1.5));
      p.setBrush(type == B_IDEA_ALERT ? QColor(255, 230, 90) : QColor(60, 130, 220));
      p.drawEllipse(QRectF(2, 2, 28, 28));
      p.setPen(type == B_IDEA_ALERT ? Qt::black : Qt::white);
      p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter,
                 type == B_IDEA_ALERT ? QStringLiteral("?") : QStringLiteral("i"));
      break;
    }
  }
  return pixmap;
}

// The box that takes the alert's letter keys itself (not Qt's mnemonics, which would show
// the '&' of labels as underlines).
class AlertBox : public QMessageBox {
 public:
  // Runs parallel to buttons: the same index means the same button, and 0 means no letter key.
  std::vector<char> shortcuts;
  std::vector<QAbstractButton*> buttons;
  int escapeIndex = -1;
  // Stays -1 until a button is chosen or the box is closed.
  int result = -1;

  void Press(int index) {
    if (index < 0 || index >= int(buttons.size())) return;
    result = index;
    // The click runs the handler connected in Build, which calls done(), so keys and mouse end the
    // box the same way.
    buttons[size_t(index)]->click();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      // Without an escape button the key is swallowed here and never reaches QMessageBox.
      if (escapeIndex >= 0) Press(escapeIndex);
      return;
    }
    QString text = event->text();
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // toLatin1 gives 0 for characters outside Latin-1. As 0 also marks a button without a
      // shortcut, the key != 0 test below keeps such a character from pressing that button.
      char key = char(std::tolower(text.at(0).toLatin1()));
      for (size_t i = 0; i < shortcuts.size(); i++) {
        if (key != 0 && shortcuts[i] == key) {
          Press(int(i));
          return;
        }
      }
    }
    // Enter arrives here too, and Qt turns it into a press of the default button.
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // Must come before the base call, because closing emits finished and the slot in Go reads
    // result. A choice already made is kept; otherwise the escape button counts, or the last one,
    // index 2 of three.
    if (result < 0) result = escapeIndex >= 0 ? escapeIndex : int(buttons.size()) - 1;
    QMessageBox::closeEvent(event);
  }
};

}  // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BAlert(title, text, button0, button1, button2, width, B_EVEN_SPACING, type) {}

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, button_spacing spacing, alert_type type)
    : fTitle(title != nullptr ? title : ""),
      fText(text != nullptr ? text : ""),
      fWidth(width),
      fSpacing(spacing),
      fType(type) {
  for (const char* label : {button0, button1, button2}) {
    // The first null label ends the list, so a third label after a null second one is ignored.
    if (label == nullptr) break;
    fButtons.emplace_back(label);
    fShortcuts.push_back(0);
  }
}

BAlert::~BAlert() = default;

void BAlert::SetShortcut(int32 index, char key) {
  if (index < 0 || index >= CountButtons()) return;
  // Stored in lower case because keyPressEvent lowers the typed key before comparing. The unsigned
  // char cast is needed as tolower is undefined for negative values other than EOF.
  fShortcuts[size_t(index)] = key == B_ESCAPE ? key : char(std::tolower(static_cast<unsigned char>(key)));
}

char BAlert::Shortcut(int32 index) const {
  if (index < 0 || index >= CountButtons()) return 0;
  return fShortcuts[size_t(index)];
}

// The pointer belongs to the alert and dies with it, so it must not be used after Go.
const char* BAlert::ButtonLabel(int32 index) const {
  if (index < 0 || index >= CountButtons()) return nullptr;
  return fButtons[size_t(index)].c_str();
}

// The caller owns the returned box. It holds copies and does not refer back to the alert.
QWidget* BAlert::Build() {
  auto* box = new AlertBox;
  box->setWindowTitle(from_utf8(fTitle.c_str()));
  // Plain text keeps characters such as '<' in the message from being read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(from_utf8(fText.c_str()));
  box->setIconPixmap(alert_icon(fType));
  for (size_t i = 0; i < fButtons.size(); i++) {
    QPushButton* button = box->addButton(literal_label(fButtons[i].c_str()), QMessageBox::ActionRole);
    // With auto-default on, Enter would press the focused button instead of the default one.
    button->setAutoDefault(false);
    box->buttons.push_back(button);
    char key = fShortcuts[i];
    if (key == B_ESCAPE) {
      box->escapeIndex = int(i);
      // The placeholder keeps shortcuts aligned with buttons. If several buttons have B_ESCAPE,
      // the last one wins.
      box->shortcuts.push_back(0);
    } else {
      box->shortcuts.push_back(key);
    }
    int index = int(i);
    QObject::connect(button, &QPushButton::clicked, box, [box, index] {
      box->result = index;
      box->done(index);
    });
  }
  // Enter presses the last (rightmost) button.
  if (!box->buttons.empty()) box->setDefaultButton(static_cast<QPushButton*>(box->buttons.back()));
  // Tells Qt which button closing the window stands for.
  if (box->escapeIndex >= 0) box->setEscapeButton(box->buttons[size_t(box->escapeIndex)]);
  return box;
}

int32 BAlert::Go() {
  // Takes ownership first, so the alert is deleted on the early return as well.
  std::unique_ptr<BAlert> self(this);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || fButtons.empty())
    return -1;
  std::unique_ptr<QWidget> widget(Build());
  auto* box = static_cast<AlertBox*>(widget.get());
  box->exec();
  // The index is read from the box, not from exec()'s return value, and before the widget is
  // destroyed.
  int result = box->result;
  if (result < 0) result = box->escapeIndex >= 0 ? box->escapeIndex : int(fButtons.size()) - 1;
  return result;
}

status_t BAlert::Go(BInvoker* invoker) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || fButtons.empty()) {
    // The invoker belongs to this method from the start, so it is deleted on failure too.
    delete invoker;
    delete this;
    return B_NO_INIT;
  }
  auto* box = static_cast<AlertBox*>(Build());
  // No one keeps a pointer to the box after this method, so it has to delete itself.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  // Shared with the slot below, so the invoker lives as long as the connection and goes with the
  // box.
  std::shared_ptr<BInvoker> owned(invoker);
  QObject::connect(box, &QMessageBox::finished, box, [box, owned](int) {
    if (owned != nullptr && owned->Message() != nullptr) {
      // The index is added to a copy, so the invoker's own message stays unchanged.
      BMessage copy(*owned->Message());
      copy.AddInt32("which", box->result);
      owned->Invoke(&copy);
    }
  });
  // Possible before the box is shown because the slots capture the box and the invoker, not the
  // alert.
  delete this;
  box->show();
  return B_OK;
}

// Draws the program's icon at every size the desktop and the program use:
//   draw_icon <folder>   writes kalvo-<size>.png for 16, 32, 48, 64, 128 and 256.
// The PNGs are kept beside this file; run it again after changing the drawing.
// Build: c++ -std=c++17 -fPIC draw_icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw_icon
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <string>

namespace {

// A MIDI socket (five pins in an arc) with a funnel in front: a filter for MIDI.
QImage draw(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);

  QLinearGradient back(0, 0, 0, 32);
  back.setColorAt(0, QColor(40, 110, 170));
  back.setColorAt(1, QColor(20, 55, 100));
  p.setPen(QPen(QColor(10, 30, 60), 1));
  p.setBrush(back);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

  // The socket.
  p.setPen(QPen(QColor(235, 240, 245), 1.6));
  p.setBrush(QColor(30, 40, 55));
  p.drawEllipse(QPointF(13, 13), 9, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 240, 245));
  for (int i = 0; i < 5; i++) {
    double a = (180.0 + 45.0 * i) * 3.14159265358979 / 180.0;
    p.drawEllipse(QPointF(13 + 5.5 * std::cos(a), 14 + 5.5 * std::sin(a)), 1.3, 1.3);
  }
  p.drawRect(QRectF(11.5, 19.5, 3, 1.5));  // the key notch

  // The funnel.
  QPainterPath funnel;
  funnel.moveTo(16, 17);
  funnel.lineTo(30, 17);
  funnel.lineTo(24.5, 24);
  funnel.lineTo(24.5, 30);
  funnel.lineTo(21.5, 28.5);
  funnel.lineTo(21.5, 24);
  funnel.closeSubpath();
  p.setPen(QPen(QColor(120, 60, 0), 1));
  p.setBrush(QColor(255, 170, 40));
  p.drawPath(funnel);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  std::string folder = argc > 1 ? argv[1] : ".";
  for (int size : {16, 32, 48, 64, 128, 256}) {
    if (!draw(size).save(QString::fromStdString(folder + "/kalvo-" + std::to_string(size) + ".png")))
      return 1;
  }
  return 0;
}

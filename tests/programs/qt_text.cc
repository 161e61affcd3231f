// Draws one line of text with Qt's font database on the headless
// "offscreen" platform, whose font code reaches the fontconfig client API,
// and writes the pixels as a binary PGM.
//   qt_text OUT.pgm FAMILY TEXT [APP_FONT]
// Prints the family Qt chose ("family: NAME"), each family its database
// lists ("listed: NAME") and, with APP_FONT, the families that file added
// ("added: NAME"); reports the fontconfig library it loaded
// (report_loaded.h).
#include <stdio.h>
#include <stdlib.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "report_loaded.h"

namespace {

bool WritePgm(const QImage &image, const char *path) {
  FILE *out = fopen(path, "wb");
  if (!out) return false;
  fprintf(out, "P5\n%d %d\n255\n", image.width(), image.height());
  for (int y = 0; y < image.height(); y++)
    fwrite(image.constScanLine(y), 1, (size_t)image.width(), out);
  return fclose(out) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: qt_text OUT.pgm FAMILY TEXT [APP_FONT]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int app_argc = 1;
  QGuiApplication app(app_argc, argv);
  if (argc == 5) {
    int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[4]));
    for (const QString &family : QFontDatabase::applicationFontFamilies(id))
      printf("added: %s\n", family.toUtf8().constData());
  }
  QImage image(360, 48, QImage::Format_Grayscale8);
  image.fill(255);
  QFont font(QString::fromUtf8(argv[2]));
  font.setPixelSize(20);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(4, 34, QString::fromUtf8(argv[3]));
  painter.end();
  printf("family: %s\n", QFontInfo(font).family().toUtf8().constData());
  for (const QString &family : QFontDatabase().families())
    printf("listed: %s\n", family.toUtf8().constData());
  report_loaded();
  return WritePgm(image, argv[1]) ? 0 : 1;
}

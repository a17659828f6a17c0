// Baseline of the desktop benchmarks: the barest Qt Widgets program that
// rests with one tray icon. It runs until ended.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::blue);
  QSystemTrayIcon icon{QIcon(pixmap)};
  icon.setToolTip(QStringLiteral("floor"));
  icon.show();
  return QApplication::exec();
}

// Baseline of the viewer-opening benchmark: a minimal program that starts,
// creates a web view and loads the given page file, prints "loaded" when the
// load has finished and ends.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_webview_floor <page file>\n");
    return 2;
  }
  QApplication application(argc, argv);
  QWebEngineView view;
  QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
    std::printf("%s\n", ok ? "loaded" : "failed");
    std::fflush(stdout);
    QApplication::exit(ok ? 0 : 1);
  });
  view.resize(900, 640);
  view.show();
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  return QApplication::exec();
}

// trivial-window: the smallest Qt Widgets program with a window like the
// application's main window, built as the application is, so that
// startup-bench can set the application's start-up beside what Qt itself
// takes: a 725x600 window named "ZARMEK-trivial" with one green label where
// the application has its start button, and nothing else. It ends when its
// window is closed.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("ZARMEK-trivial");
  window.setFixedSize(725, 600);
  QLabel label("пуск", &window);
  label.setGeometry(610, 150, 97, 30);
  label.setAutoFillBackground(true);
  label.setStyleSheet("background: #00c000; color: black;");
  window.show();
  return application.exec();
}

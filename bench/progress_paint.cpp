// progress-paint: what one move of a Qt progress bar costs, in CPU time of
// the whole process (its paint threads included), for a bar of the
// programmer dialog's size (470x30) in a window of its own. For each style
// asked for (default: Qt's own style, then the plain "windows" one) it
// moves the bar so that every move repaints it, and prints one line:
//
//   <style> threads <n> gap <us>: <us> CPU a paint, <us> wall
//
// threads: what Qt's global thread pool may use (it runs the fills of a
// paint); gap: a sleep between moves, as between the moves of a paced read,
// after which the paint finds its caches cold. Run it under the X server to
// be measured (DISPLAY); nothing of it runs in the tests.
//
//   progress-paint [--moves N] [STYLE...]
#include <QApplication>
#include <QProgressBar>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Measure(QApplication& application, const QString& style, int threads, int gapMicroseconds, int moves) {
  application.setStyle(QStyleFactory::create(style));
  QThreadPool::globalInstance()->setMaxThreadCount(threads);
  QWidget window;
  window.resize(490, 300);
  QProgressBar bar(&window);
  bar.setGeometry(10, 240, 470, 30);
  bar.setTextVisible(false);
  bar.setRange(0, 4096);
  window.show();
  for (int i = 0; i < 50; ++i) application.processEvents();
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  for (int move = 0; move < moves; ++move) {
    bar.setValue((move * 97) % 4096);  // far enough each time to repaint
    application.processEvents();
    if (gapMicroseconds) std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  std::printf("%-8s threads %2d gap %5d: %5.0f us CPU a paint, %6.0f us wall\n", qPrintable(style), threads,
              gapMicroseconds, cpu / moves * 1e6, (wall / moves - gapMicroseconds / 1e6) * 1e6);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  int moves = 300;
  std::vector<QString> styles;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--moves" && i + 1 < argc)
      moves = std::max(1, std::atoi(argv[++i]));
    else
      styles.push_back(QString::fromLocal8Bit(argv[i]));
  }
  if (styles.empty()) styles = {application.style()->name(), "windows"};
  const int cores = QThreadPool::globalInstance()->maxThreadCount();
  for (const QString& style : styles)
    for (int gap : {0, 20000})
      for (int threads : {cores, 1}) Measure(application, style, threads, gap, moves);
  return 0;
}

// startup-bench: how long the application takes from its start to a main
// window on the screen, and to that window painted, and how much memory it
// holds when idle. Run on an X display without a window manager (bench/run
// starts Xvfb).
//
//   startup-bench <runs> <folder> <application>...
//
// With several applications (the application and bench's trivial Qt
// window, say) they take turns, one run of each, so that the machine's
// drift falls on all alike; each gets its medians and their spread.
// Each run starts the application in a fresh folder under <folder> (its
// working directory, where it writes its settings file), watches the root
// window for the main window to map, then reads one pixel of the start
// button's green picture until it shows. After a second of idling it reads
// the process's resident memory, then asks the window to close, as a close
// box does, and expects exit code 0.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInnerHeight = 600;  // the main window's area below its menu bar
constexpr int kProbeX = 618;       // on the start button's green bar (610,150 97x30), off its text
constexpr int kProbeY = 165;
constexpr auto kGiveUp = std::chrono::seconds(30);
constexpr auto kIdle = std::chrono::seconds(1);

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string WindowName(Display* display, Window window) {
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

bool IsGreen(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  int red = int((pixel >> 16) & 0xFF), green = int((pixel >> 8) & 0xFF), blue = int(pixel & 0xFF);
  return green > 100 && green > red + 40 && green > blue + 40;
}

long ResidentKilobytes(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

void AskToClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Gives the exit code, or -1 when the process had to be killed.
int Reap(pid_t pid) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Run {
  double mappedMs = 0;
  double paintedMs = 0;
  long rssKb = 0;
  long peakKb = 0;
  int exitCode = 0;
};

bool OneRun(Display* display, const std::string& folder, const char* application, Run* run) {
  ::mkdir(folder.c_str(), 0755);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drop what earlier runs left

  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(127);
    ::execl(application, application, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return false;

  Window main = None;
  while (main == None) {
    if (Clock::now() - start > kGiveUp) break;
    while (main == None && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && WindowName(display, event.xmap.window).rfind("ZARMEK", 0) == 0)
        main = event.xmap.window;
    }
    if (main == None) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (main == None) {
    std::fprintf(stderr, "startup-bench: no main window within 30 s\n");
    ::kill(pid, SIGKILL);
    Reap(pid);
    return false;
  }
  run->mappedMs = Milliseconds(Clock::now() - start);

  // The window may map before its menu bar is added above the inner area.
  auto menuBarHeight = [display, main] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, main, &attributes);
    return attributes.height - kInnerHeight;
  };
  bool painted = false;
  while (!(painted = IsGreen(display, main, kProbeX, menuBarHeight() + kProbeY))) {
    if (Clock::now() - start > kGiveUp) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (!painted) {
    std::fprintf(stderr, "startup-bench: the start button never showed its picture\n");
    ::kill(pid, SIGKILL);
    Reap(pid);
    return false;
  }
  run->paintedMs = Milliseconds(Clock::now() - start);

  std::this_thread::sleep_for(kIdle);
  run->rssKb = ResidentKilobytes(pid, "VmRSS:");
  run->peakKb = ResidentKilobytes(pid, "VmHWM:");
  XSelectInput(display, root, NoEventMask);
  AskToClose(display, main);
  run->exitCode = Reap(pid);
  return true;
}

// "median (lowest to highest)", to a tenth
std::string Spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.1f (%.1f to %.1f)", values[values.size() / 2], values.front(),
                values.back());
  return text;
}

// The program's file name, without its folder.
std::string Name(const char* path) {
  std::string name = path;
  return name.substr(name.rfind('/') + 1);
}

struct Figures {
  std::vector<double> mapped, painted, rss, peak;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: %s <runs> <folder> <application>...\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startup-bench: cannot open the display\n");
    return 1;
  }
  std::vector<const char*> applications(argv + 3, argv + argc);
  std::vector<Figures> figures(applications.size());
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    for (std::size_t a = 0; a < applications.size() && ok; ++a) {
      Run run;
      std::string folder = std::string(argv[2]) + "/run-" + std::to_string(a) + "-" + std::to_string(i);
      if (!OneRun(display, folder, applications[a], &run)) {
        ok = false;
        break;
      }
      std::printf(
          "start-up run %d of %s: window mapped %6.1f ms, painted %6.1f ms, idle resident %ld kB (peak %ld "
          "kB), exit code %d\n",
          i + 1, Name(applications[a]).c_str(), run.mappedMs, run.paintedMs, run.rssKb, run.peakKb,
          run.exitCode);
      if (run.exitCode != 0) ok = false;
      figures[a].mapped.push_back(run.mappedMs);
      figures[a].painted.push_back(run.paintedMs);
      figures[a].rss.push_back(double(run.rssKb) / 1024);
      figures[a].peak.push_back(double(run.peakKb) / 1024);
    }
  }
  for (std::size_t a = 0; a < applications.size(); ++a) {
    const Figures& f = figures[a];
    if (f.painted.empty()) continue;
    std::printf(
        "start-up  %s, %zu run(s), medians (lowest to highest): window mapped %s ms, painted %s ms; "
        "idle resident %s MB (peak %s MB)\n",
        Name(applications[a]).c_str(), f.painted.size(), Spread(f.mapped).c_str(), Spread(f.painted).c_str(),
        Spread(f.rss).c_str(), Spread(f.peak).c_str());
  }
  XCloseDisplay(display);
  return ok ? 0 : 1;
}

// Qt's file dialogs as the requesters show them: listing a folder names the
// type of every file in it, and must never open a file to do so; a regular
// file whose read waits (/proc/kmsg, as root) would otherwise freeze the
// application for good, and reading a /proc or /sys file may change it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "toolkit/requesters.h"

namespace {

// Tells whether anyone opened a file since the watch began.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool Works() const { return fd_ >= 0; }
  bool Opened() const {
    alignas(inotify_event) char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

// Lists the folder of defaultName in the dialog the requester shows, and
// gives back what the dialog calls the type of that file, or "" when the
// dialog never came or never named it.
std::string TypeListedInOpenDialog(const std::string& defaultName) {
  std::string type;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (model) {
      const QModelIndex file = model->index(QString::fromStdString(defaultName));
      // The folder is read in a thread of Qt's; bounded, so a broken
      // dialog fails the test instead of holding it.
      for (int round = 0; round < 2000 && model->type(file).isEmpty(); ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
      }
      type = model->type(file).toStdString();
    }
    dialog->reject();
  });
  toolkit::MakeQtRequesters()->OpenFile("Открыть файл", defaultName, "", 0);
  return type;
}

TEST(QtFileDialogs, NameTheTypesOfListedFilesWithoutOpeningThem) {
  testsupport::TempWorkingDir folder;
  // Content that would say "PNG image" to anyone who read it; no extension.
  const std::string file = folder.File("chip");
  std::ofstream(file, std::ios::binary) << "\x89PNG\r\n\x1a\n";
  OpenWatch watch(file);
  ASSERT_TRUE(watch.Works());

  const std::string type = TypeListedInOpenDialog(file);
  EXPECT_FALSE(type.empty()) << "the dialog never listed the file";
  EXPECT_FALSE(watch.Opened()) << "the dialog opened the file to name its type: " << type;
}

}  // namespace

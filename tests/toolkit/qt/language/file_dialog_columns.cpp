// file-dialog-columns: starts the toolkit as the application does, opens the
// requesters' open dialog on a folder of sample files (sizes from bytes to
// megabytes, known and unknown types), and once it has listed them prints
// every text of the size, type and date columns (and every heading) that
// the dialog cuts, one a line, or "fits"; twice, the second dialog with the
// column widths the first one kept. Qt reads the locale when it starts, so
// each language is a run of its own.
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "toolkit/requesters.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;

// The cut texts of the listing, or "" when all show whole.
std::string CutTexts(QTreeView* view, QFileSystemModel* model, const QModelIndex& folder) {
  std::string cut;
  QHeaderView* header = view->header();
  const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  const int visible = view->viewport()->width();
  for (int column = 1; column < header->count(); ++column) {
    if (header->isSectionHidden(column)) continue;
    const QString heading = model->headerData(column, Qt::Horizontal).toString();
    const int position = header->sectionViewportPosition(column);
    const int shown = std::min(position + header->sectionSize(column), visible) - position;
    if (header->sectionSizeHint(column) > shown) {
      cut += "heading " + heading.toStdString() + " (needs " +
             std::to_string(header->sectionSizeHint(column)) + " px, has " + std::to_string(shown) + ")\n";
    }
    for (int row = 0; row < model->rowCount(folder); ++row) {
      const QModelIndex cell = model->index(row, column, folder);
      const QString text = cell.data().toString();
      const QRect place = view->visualRect(cell);
      const int needs = view->fontMetrics().horizontalAdvance(text) + margin;
      const int has = std::min(place.right() + 1, visible) - place.left();
      if (needs > has) {
        cut += heading.toStdString() + ": " + text.toStdString() + " (needs " + std::to_string(needs) +
               " px, has " + std::to_string(has) + ")\n";
      }
    }
  }
  return cut.empty() ? "fits\n" : cut;
}

// Opens the dialog on the folder and gives what CutTexts says of its listing.
std::string ListInOpenDialog(const fs::path& folder, int entries) {
  std::string result = "not listed\n";
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* view = dialog ? dialog->findChild<QTreeView*>("treeView") : nullptr;
    auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
    if (!view || !model) {
      result = "no detail view\n";
      if (dialog) dialog->reject();
      return;
    }
    const QModelIndex listed = model->index(QString::fromStdString(folder.string()));
    auto complete = [&] {
      if (model->rowCount(listed) < entries) return false;
      for (int row = 0; row < entries; ++row) {
        // A folder shows no size.
        const int first = model->isDir(model->index(row, 0, listed)) ? 2 : 1;
        for (int column = first; column < model->columnCount(listed); ++column) {
          if (model->index(row, column, listed).data().toString().isEmpty()) return false;
        }
      }
      return true;
    };
    // The folder is read in a thread of Qt's; bounded, so a broken dialog
    // fails the test instead of holding it.
    for (int round = 0; round < 2000 && !complete(); ++round) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      usleep(1000);
    }
    // Then what the dialog does with the listing, until it is still.
    for (int round = 0; round < 20; ++round) QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (complete()) result = CutTexts(view, model, listed);
    dialog->reject();
  });
  toolkit::MakeQtRequesters()->OpenFile("Открыть файл", (folder / "small.bin").string(), "", 0);
  return result;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zarmek-columns.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path top = pattern;
  // A user of our own, whose dialog keeps its column widths for the next one.
  setenv("XDG_CONFIG_HOME", (top / "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path folder = top / "files";
  fs::create_directory(folder);
  std::ofstream(folder / "small.bin") << std::string(33, 'x');
  std::ofstream(folder / "notes.txt") << "text\n";
  std::ofstream(folder / "chip") << std::string(2048, '\xff');
  std::ofstream(folder / "disk.img");
  fs::resize_file(folder / "disk.img", 5'000'000);
  fs::create_directory(folder / "images");
  const int entries = 5;
  std::string result;
  {
    toolkit::Toolkit toolkit;
    // The first dialog as a new user sees it, then one with the widths it kept.
    for (int run = 0; run < 2; ++run) result += ListInOpenDialog(folder, entries);
  }
  fs::remove_all(top);
  std::fputs(result.c_str(), stdout);
  return 0;
}

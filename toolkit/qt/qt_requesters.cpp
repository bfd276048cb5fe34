// The real requesters: Qt's message box and Qt's own (not the desktop's)
// file dialogs, so that they behave the same on every desktop.
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "toolkit/qt/qt_text.h"
#include "toolkit/requesters.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

// "Binary (*.Bin)|*.Bin" is description and pattern pairs; Qt wants
// "Binary (*.Bin)", the patterns in brackets behind each description.
QStringList NameFilters(const std::string& filter) {
  QStringList parts = ToQt(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString bracketed = "(" + patterns + ")";
    filters << (description.endsWith(bracketed) ? description : description + " " + bracketed);
  }
  return filters;
}

// Qt's dialog would read the first bytes of every file it lists to name its
// type and pick its icon, on the UI thread: a regular file whose read waits
// (/proc/kmsg, as root) freezes the application for good, and a read of a
// /proc or /sys file may change it. A file's name alone tells its type here.
class TypesByName : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::icon(info);
    const QMimeType type = ByName(info);
    QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
  }

  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType type = ByName(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
  }

 private:
  static QMimeType ByName(const QFileInfo& info) {
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  }
};

// Qt sizes the detail view's columns for English samples ("128.88 GB",
// "10/29/81 02:02PM"), so in Russian the size, type and date are cut, and
// so is the C locale's date. Whenever the listing changes, each column after
// the name takes the width of its widest text and of its heading, and the
// shown dialog grows (never shrinks, nor past the screen) until they all
// show beside the name column, keeping its centre.
void FitColumnsToTheirTexts(QFileDialog* dialog) {
  auto* view = dialog->findChild<QTreeView*>("treeView");
  auto* model = dialog->findChild<QFileSystemModel*>();
  if (!view || !model) return;
  auto fit = [dialogWatch = QPointer<QFileDialog>(dialog), viewWatch = QPointer<QTreeView>(view)] {
    QFileDialog* shown = dialogWatch.data();
    QTreeView* tree = viewWatch.data();
    QHeaderView* header = tree ? tree->header() : nullptr;
    QWidget* viewport = tree ? tree->viewport() : nullptr;
    // Sized before it shows, the dialog would be sized again by its showing.
    if (!shown || !header || !viewport || !shown->isVisible()) return;
    // (QTreeView hides the measure that QAbstractItemView offers.)
    const QAbstractItemView* items = tree;
    int needed = header->sectionSize(0);
    for (int column = 1; column < header->count(); ++column) {
      if (header->isSectionHidden(column)) continue;
      int width = std::max(items->sizeHintForColumn(column), header->sectionSizeHint(column));
      if (width > header->sectionSize(column)) header->resizeSection(column, width);
      // The last column is stretched to fill the view: its size tells nothing.
      bool last = column == header->count() - 1;
      needed += last ? width : header->sectionSize(column);
    }
    int missing = needed - viewport->width();
    if (missing <= 0) return;
    int width = shown->width() + missing;
    if (QScreen* screen = shown->screen()) width = std::min(width, screen->availableGeometry().width());
    if (width <= shown->width()) return;
    QRect frame = shown->geometry();
    shown->setGeometry(frame.center().x() - width / 2, frame.y(), width, frame.height());
  };
  // One fit after each burst of changes: the folder is listed in batches.
  auto* pending = new QTimer(dialog);
  pending->setSingleShot(true);
  pending->setInterval(0);
  QObject::connect(pending, &QTimer::timeout, dialog, fit);
  auto again = [pending] { pending->start(); };
  QObject::connect(model, &QFileSystemModel::directoryLoaded, pending, again);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, again);
  QObject::connect(model, &QAbstractItemModel::dataChanged, pending, again);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, pending, again);
  pending->start();  // runs once the dialog shows
}

class QtRequesters : public Requesters {
 public:
  int MessageBox(const std::string& title, const std::string& text, unsigned flags) override {
    QMessageBox box;
    box.setWindowTitle(ToQt(title));
    box.setText(ToQt(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(flags & MbIconError ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setWindowModality(Qt::ApplicationModal);
    if (flags & MbYesNo) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      return box.exec() == QMessageBox::Yes ? IdYes : IdNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IdOk;
  }

  std::string OpenFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex) override {
    return Run(QFileDialog::AcceptOpen, title, defaultName, filter, filterIndex);
  }

  std::string SaveFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex) override {
    return Run(QFileDialog::AcceptSave, title, defaultName, filter, filterIndex);
  }

 private:
  std::string Run(QFileDialog::AcceptMode mode, const std::string& title, const std::string& defaultName,
                  const std::string& filter, int filterIndex) {
    QFileDialog dialog(nullptr, ToQt(title), folder_);
    dialog.setAcceptMode(mode);
    // Any name in an existing folder: a typed name of a missing file comes
    // back and fails at the open, and saving replaces without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setIconProvider(&typesByName_);
    QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      if (filterIndex >= 0 && filterIndex < filters.size()) dialog.selectNameFilter(filters[filterIndex]);
    }
    if (!defaultName.empty()) dialog.selectFile(ToQt(defaultName));
    FitColumnsToTheirTexts(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    folder_ = dialog.directory().absolutePath();
    return FromQt(dialog.selectedFiles().first());
  }

  TypesByName typesByName_;               // outlives every dialog, which does not own it
  QString folder_ = QDir::currentPath();  // the dialogs remember their folder, not the process
};

}  // namespace

std::unique_ptr<Requesters> MakeQtRequesters() { return std::make_unique<QtRequesters>(); }

}  // namespace toolkit

// The real requesters: Qt's message box and Qt's own (not the desktop's)
// file dialogs, so that they behave the same on every desktop.
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStringList>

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

  std::string OpenFile(const std::string& title, const std::string& defaultName,
                       const std::string& filter, int filterIndex) override {
    return Run(QFileDialog::AcceptOpen, title, defaultName, filter, filterIndex);
  }

  std::string SaveFile(const std::string& title, const std::string& defaultName,
                       const std::string& filter, int filterIndex) override {
    return Run(QFileDialog::AcceptSave, title, defaultName, filter, filterIndex);
  }

 private:
  std::string Run(QFileDialog::AcceptMode mode, const std::string& title,
                  const std::string& defaultName, const std::string& filter, int filterIndex) {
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
      if (filterIndex >= 0 && filterIndex < filters.size())
        dialog.selectNameFilter(filters[filterIndex]);
    }
    if (!defaultName.empty()) dialog.selectFile(ToQt(defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    folder_ = dialog.directory().absolutePath();
    return FromQt(dialog.selectedFiles().first());
  }

  TypesByName typesByName_;  // outlives every dialog, which does not own it
  QString folder_ = QDir::currentPath();  // the dialogs remember their folder, not the process
};

}  // namespace

std::unique_ptr<Requesters> MakeQtRequesters() { return std::make_unique<QtRequesters>(); }

}  // namespace toolkit

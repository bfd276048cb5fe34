// qt-button-texts: starts the toolkit as the application does and prints
// the texts of the Yes and No buttons of Qt's message box, one a line, in
// whatever language the toolkit chose for Qt's own texts.
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

#include "toolkit/toolkit.h"

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  toolkit::Toolkit toolkit;
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  std::printf("%s\n%s\n", box.button(QMessageBox::Yes)->text().toUtf8().constData(),
              box.button(QMessageBox::No)->text().toUtf8().constData());
  return 0;
}

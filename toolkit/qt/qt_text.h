// Texts cross between the application and Qt as UTF-8 bytes, paths included:
// the application's texts are UTF-8, and so are file names on Linux.
#pragma once

#include <QString>

#include <string>

namespace toolkit {

inline QString ToQt(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace toolkit

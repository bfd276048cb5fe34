// What the image files say when a file cannot be taken: the window
// program's boxes and the command line's messages use the same texts.
#pragma once

namespace image {

inline constexpr const char* kOpenFailedTitle = "Открытие файла прервано!";
inline constexpr const char* kOpenFailedText = "Не удалось прочитать файл.";
inline constexpr const char* kTooLongTitle = "Этот файл не влезет в микросхему К573РФ5.";
inline constexpr const char* kTooLongTextBeforeLength = "Размер открываемого файла ";
inline constexpr const char* kTooLongLengthWords =
    " байт, а микросхема К573РФ5 может поместить только 2048 байт.";
inline constexpr const char* kTooLongOffer =
    " Если хотите, то можно открыть только первые 2048 байт из этого файла, а остальные не трогать.";
inline constexpr const char* kEmptyTitle = "Файл не подходит для программирования";
inline constexpr const char* kEmptyText = "В этом файле нет данных для программирования. Он пустой.";
inline constexpr const char* kSaveFailedText = "Не удалось сохранить этот файл";
// A file of records past what a text image may be (kTextImageLimit).
inline constexpr const char* kTextTooLongText = "Файл записей больше 16 МиБ.";

}  // namespace image

// OpenImageFile and SaveImageFileAs driven through the scripted requesters
// with real files in a fresh folder: what each load leaves in the image, the
// view and the status bar, the boxes with their exact words, the extension
// rule, files that cannot be read, created or written, and names that are
// no regular files (FIFOs, sockets, devices).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "image/chip_image.h"
#include "image/hex_view.h"
#include "image/image_files.h"
#include "image/text_images.h"
#include "objects/objects.h"
#include "tests/support/fresh_state.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/planted_links.h"
#include "tests/support/private_mount.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"
#include "tests/support/temp_dir.h"
#include "toolkit/editor_messages.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RequesterCall;
using testsupport::Requesters;
using toolkit::Probe;
using toolkit::Ui;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kErrorOk = toolkit::MbIconError | toolkit::MbOk;
constexpr unsigned kErrorYesNo = toolkit::MbIconError | toolkit::MbYesNo;
constexpr const char* kOpenFailedTitle = "Открытие файла прервано!";
constexpr const char* kOpenFailedText = "Не удалось прочитать файл.";
constexpr const char* kTooLongTitle = "Этот файл не влезет в микросхему К573РФ5.";
constexpr const char* kSaveFailedTitle = "Ошибка";
constexpr const char* kSaveFailedText = "Не удалось сохранить этот файл";
constexpr const char* kStatusBefore = "before";

std::string Question(const std::string& digits) {
  return "Размер открываемого файла " + digits +
         " байт, а микросхема К573РФ5 может поместить только 2048 байт. Если хотите, то можно "
         "открыть только первые 2048 байт из этого файла, а остальные не трогать.\n"
         "Открыть часть файла?";
}

// Bytes that differ from their neighbours and from the erased value at most
// addresses, so a shifted, partial or stale copy shows.
Bytes Pattern(std::size_t count, std::uint8_t seed) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

image::ChipBytes ImageOf(const Bytes& bytes) {
  image::ChipBytes chip;
  chip.fill(0xFF);
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), chip.size()), chip.begin());
  return chip;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes AsBytes(const image::ChipBytes& chip) { return Bytes(chip.begin(), chip.end()); }

int OpenDescriptors() {
  int count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (::readdir(folder)) ++count;
    ::closedir(folder);
  }
  return count;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Every file (not folder) under the folder, by its path relative to it.
std::set<std::string> Files(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

// What the operator can see of a load or a save, and how often the view was
// given a new text.
struct Screen {
  image::ChipBytes image;
  std::string view;
  std::string status;
  long renders;
  bool operator==(const Screen&) const = default;
};

void PrintTo(const Screen& s, std::ostream* out) {
  *out << "status '" << s.status << "', " << s.renders << " renders, view starts " << s.view.substr(0, 40);
}

class ImageFilesTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override {
    Ui().OpenWindow(objects::kMainWindow, 725, 600, "t");
    Ui().CreateStatusBar(objects::kStatusBar, objects::kMainWindow);
    Ui().AddStatusField(725);
    image::CreateHexView();
    Restart();
  }

  void TearDown() override { EXPECT_TRUE(Requesters().Exhausted()); }

  image::ChipBytes image_ = image::ErasedImage();

  // A shown image that no test file holds and a status text that no call
  // sets, so "nothing changed" is visible.
  void Restart() {
    Requesters().Reset();
    image_ = ImageOf(Pattern(image::kChipSize, 0xC3));
    image::RenderHexView(image_);
    Ui().SetStatusText(objects::kStatusBar, 0, kStatusBefore);
    descriptors_ = OpenDescriptors();
  }

  Screen Now() const {
    long renders = 0;
    for (const auto& m : testsupport::Editor().messages) renders += m.message == toolkit::editor::SCI_SETTEXT;
    return {image_, testsupport::Editor().text, Probe().StatusText(objects::kStatusBar, 0), renders};
  }

  // The screen after a load of these bytes from path, on top of `before`.
  static Screen Loaded(const Screen& before, const Bytes& bytes, const std::string& path) {
    image::ChipBytes chip = ImageOf(bytes);
    return {chip, image::FormatHexDump(chip), path, before.renders + 1};
  }

  void ExpectNoFileLeftOpen() const { EXPECT_EQ(OpenDescriptors(), descriptors_) << "a file stayed open"; }

  static void ExpectOpenDialog(const RequesterCall& call) {
    EXPECT_EQ(call.kind, RequesterCall::OpenFile);
    EXPECT_EQ(call.title, "Открыть файл");
    EXPECT_EQ(call.defaultName, "");
    EXPECT_EQ(call.filter, "");
    EXPECT_EQ(call.filterIndex, 0);
  }

  static void ExpectSaveDialog(const RequesterCall& call) {
    EXPECT_EQ(call.kind, RequesterCall::SaveFile);
    EXPECT_EQ(call.title, "Сохранение");
    EXPECT_EQ(call.defaultName, "");
    EXPECT_EQ(call.filter, "Binary (*.Bin)|*.Bin");
    EXPECT_EQ(call.filterIndex, 0);
  }

  static void ExpectBox(const RequesterCall& call, const std::string& title, const std::string& text,
                        unsigned flags) {
    EXPECT_EQ(call.kind, RequesterCall::MessageBox);
    EXPECT_EQ(call.title, title);
    EXPECT_EQ(call.text, text);
    EXPECT_EQ(call.flags, flags);
  }

  testsupport::TempWorkingDir folder_;
  int descriptors_ = 0;
};

// ---- loading

// File sizes around the chip's 2048 bytes and far past 4 GiB, with the
// operator's answer to the size question where there is one.
TEST_F(ImageFilesTest, LoadBySize) {
  constexpr std::int64_t kPast4GiB = 4294967297;  // 4 GiB + 1: needs all 64 bits
  struct Case {
    const char* what;
    std::int64_t size;
    std::optional<int> answer;  // the size question is asked
    bool loads;
  };
  const Case cases[] = {
      {"empty", 0, std::nullopt, false},
      {"1 byte", 1, std::nullopt, true},
      {"2047 bytes", 2047, std::nullopt, true},
      {"exactly 2048 bytes, no question", 2048, std::nullopt, true},
      {"2049 bytes, Yes", 2049, toolkit::IdYes, true},
      {"2049 bytes, No", 2049, toolkit::IdNo, false},
      {"2049 bytes, box closed with neither answer", 2049, 0, false},
      {"4 GiB + 1, Yes", kPast4GiB, toolkit::IdYes, true},
      {"4 GiB + 1, No", kPast4GiB, toolkit::IdNo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // Only the head is written; the rest of a long file is a hole.
    const std::string path = folder_.File("image " + std::to_string(c.size));
    const Bytes head = Pattern(static_cast<std::size_t>(std::min<std::int64_t>(c.size, 4096)), 1);
    WriteFile(path, head);
    fs::resize_file(path, static_cast<std::uintmax_t>(c.size));

    Requesters().AnswerOpenFile(path);
    if (c.answer) Requesters().AnswerMessageBox(*c.answer);
    if (c.size == 0) Requesters().AnswerMessageBox(toolkit::IdOk);
    const Screen before = Now();
    image::OpenImageFile(image_);

    EXPECT_EQ(Now(), c.loads ? Loaded(before, head, path) : before);
    const auto& calls = Requesters().Calls();
    ASSERT_EQ(calls.size(), c.loads && !c.answer ? 1u : 2u);
    ExpectOpenDialog(calls[0]);
    if (c.answer) ExpectBox(calls[1], kTooLongTitle, Question(std::to_string(c.size)), kErrorYesNo);
    if (c.size == 0)
      ExpectBox(calls[1], "Файл не подходит для программирования",
                "В этом файле нет данных для программирования. Он пустой.", kErrorOk);
    ExpectNoFileLeftOpen();
  }
}

TEST_F(ImageFilesTest, QuestionShowsTheLengthInPlainDigits) {
  const std::string path = folder_.File("big");
  WriteFile(path, {});
  fs::resize_file(path, 4294967297);
  Requesters().AnswerOpenFile(path);
  Requesters().AnswerMessageBox(toolkit::IdNo);
  image::OpenImageFile(image_);
  ASSERT_EQ(Requesters().Calls().size(), 2u);
  EXPECT_EQ(Requesters().Calls()[1].text,
            "Размер открываемого файла 4294967297 байт, а микросхема К573РФ5 может поместить "
            "только 2048 байт. Если хотите, то можно открыть только первые 2048 байт из этого "
            "файла, а остальные не трогать.\nОткрыть часть файла?");
}

TEST_F(ImageFilesTest, OneByteFileShowsOneByteAndErasedRest) {
  // The status bar shows the path as the dialog gave it, Cyrillic included.
  const std::string path = folder_.File("прошивка 1.rom");
  WriteFile(path, {0x3C});
  Requesters().AnswerOpenFile(path);
  image::OpenImageFile(image_);

  EXPECT_EQ(image_[0], 0x3C);
  EXPECT_TRUE(std::all_of(image_.begin() + 1, image_.end(), [](std::uint8_t b) { return b == 0xFF; }));
  const std::string& view = testsupport::Editor().text;
  EXPECT_EQ(view.substr(0, view.find("\r\n")), "0000: 3C" + std::string(62, 'F'));
  EXPECT_EQ(Probe().StatusText(objects::kStatusBar, 0), path);
  EXPECT_TRUE(testsupport::Editor().readOnly);
}

TEST_F(ImageFilesTest, ShortFileAfterLongOneLeavesErasedTail) {
  const std::string longPath = folder_.File("long.bin");
  const std::string shortPath = folder_.File("short.bin");
  WriteFile(longPath, Pattern(2048, 5));
  WriteFile(shortPath, {0x00, 0x11, 0x22});
  Requesters().AnswerOpenFile(longPath);
  Requesters().AnswerOpenFile(shortPath);
  image::OpenImageFile(image_);
  ASSERT_EQ(AsBytes(image_), Pattern(2048, 5));
  image::OpenImageFile(image_);
  EXPECT_EQ(image_, ImageOf({0x00, 0x11, 0x22}));
  EXPECT_EQ(testsupport::Editor().text, image::FormatHexDump(ImageOf({0x00, 0x11, 0x22})));
  EXPECT_EQ(Probe().StatusText(objects::kStatusBar, 0), shortPath);
}

// Answers like the scripted requesters, but cuts the file short while the
// size question is on screen: the length was taken, the read comes after.
class CuttingRequesters : public testsupport::ScriptedRequesters {
 public:
  CuttingRequesters(std::string path, std::uintmax_t size) : path_(std::move(path)), size_(size) {}
  int MessageBox(const std::string& title, const std::string& text, unsigned flags) override {
    fs::resize_file(path_, size_);
    return ScriptedRequesters::MessageBox(title, text, flags);
  }

 private:
  std::string path_;
  std::uintmax_t size_;
};

// Names that do not open as files, and a file that delivers fewer bytes
// than its length said: each gets the read box and changes nothing.
TEST_F(ImageFilesTest, UnreadableFilesChangeNothing) {
  fs::create_directory(folder_.File("folder.bin"));
  const std::string cut = folder_.File("cut.bin");
  struct Case {
    const char* what;
    std::string path;
    bool question;
  };
  const Case cases[] = {
      {"missing name", folder_.File("missing.bin"), false},
      {"a folder", folder_.File("folder.bin"), false},
      {"a file cut from 3000 to 100 bytes before the read", cut, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    WriteFile(cut, Pattern(3000, 9));
    if (c.question) Probe().SetRequesters(std::make_unique<CuttingRequesters>(cut, 100));
    Requesters().AnswerOpenFile(c.path);
    if (c.question) Requesters().AnswerMessageBox(toolkit::IdYes);
    Requesters().AnswerMessageBox(toolkit::IdOk);
    const Screen before = Now();
    image::OpenImageFile(image_);

    EXPECT_EQ(Now(), before);
    const auto& calls = Requesters().Calls();
    ASSERT_EQ(calls.size(), c.question ? 3u : 2u);
    ExpectOpenDialog(calls[0]);
    if (c.question) ExpectBox(calls[1], kTooLongTitle, Question("3000"), kErrorYesNo);
    ExpectBox(calls.back(), kOpenFailedTitle, kOpenFailedText, kErrorOk);
    ExpectNoFileLeftOpen();
    Probe().SetRequesters(std::make_unique<testsupport::ScriptedRequesters>());
  }
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Files of Intel HEX and S-records, whatever their name and length: the
// chip's bytes they give, without the size question; a bad record, data
// past the chip's 2048 bytes or a missing end get the box with the line
// and change nothing. Raw bytes that only begin like a record are raw.
TEST_F(ImageFilesTest, RecordsLoadTheChipsBytesOrShowTheBadLine) {
  image::ChipBytes pattern;
  for (int a = 0; a < image::kChipSize; ++a) pattern[a] = static_cast<std::uint8_t>(a * 13 + (a >> 7));
  image::ChipBytes gap = image::ErasedImage();
  gap[0x10] = 1;
  gap[0x11] = 2;
  gap[0x12] = 3;
  Bytes notARecord = BytesOf(":hello\n");
  const Bytes tail = Pattern(3000, 2);
  notARecord.insert(notARecord.end(), tail.begin(), tail.end());
  struct Case {
    const char* what;
    const char* name;
    Bytes bytes;
    std::optional<image::ChipBytes> loads;
    const char* box;        // the text of the box when it does not load
    bool question = false;  // the raw file's size question, answered Yes
  };
  const Case cases[] = {
      {"Intel HEX of the whole chip, longer than it", "rom.hex", BytesOf(image::IntelHexText(pattern)),
       pattern, nullptr},
      {"S-records of the whole chip, named as raw bytes", "rom.bin", BytesOf(image::SRecordText(pattern)),
       pattern, nullptr},
      {"three bytes after blank lines, the rest erased", "gap.hex",
       BytesOf("\r\n\r\n:03001000010203E7\r\n:00000001FF\r\n"), gap, nullptr},
      {"a bad checksum on line 2", "bad.hex", BytesOf(":03001000010203E7\n:03001300010203E5\n:00000001FF\n"),
       std::nullopt, "Ошибка в строке 2: неверная контрольная сумма."},
      {"data past the chip", "big.hex", BytesOf(":02000000AABB99\n:010800001CDB\n:00000001FF\n"),
       std::nullopt, "Ошибка в строке 2: данные по адресу 0x0800 не входят в 2048 байт микросхемы."},
      {"S-records without an end", "cut.s19", BytesOf("S00600004844521B\nS10500100102E7\n"), std::nullopt,
       "Ошибка в строке 2: нет записи конца файла."},
      {"a line that is no record", "text.hex", BytesOf(":03001000010203E7\nhello\n:00000001FF\n"),
       std::nullopt, "Ошибка в строке 2: это не запись Intel HEX."},
      {"raw bytes beginning with a colon line", "raw.hex", notARecord, ImageOf(notARecord), nullptr, true},
      {"raw bytes beginning with S and no line end", "raw.s19", BytesOf("S1\x00"), ImageOf(BytesOf("S1\x00")),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    const std::string path = folder_.File(c.name);
    WriteFile(path, c.bytes);
    Requesters().AnswerOpenFile(path);
    if (c.question) Requesters().AnswerMessageBox(toolkit::IdYes);
    if (!c.loads) Requesters().AnswerMessageBox(toolkit::IdOk);
    const Screen before = Now();
    image::OpenImageFile(image_);

    if (c.loads) {
      EXPECT_EQ(Now(), Loaded(before, AsBytes(*c.loads), path));
    } else {
      EXPECT_EQ(Now(), before);
    }
    const auto& calls = Requesters().Calls();
    ASSERT_EQ(calls.size(), c.loads && !c.question ? 1u : 2u);
    if (c.question) ExpectBox(calls[1], kTooLongTitle, Question(std::to_string(c.bytes.size())), kErrorYesNo);
    if (!c.loads) ExpectBox(calls[1], kOpenFailedTitle, c.box, kErrorOk);
    ExpectNoFileLeftOpen();
  }
}

// A file of records is read whole, up to 16 MiB: past that, the box says
// so (the bytes after the first record are a hole of zeros).
TEST_F(ImageFilesTest, RecordsPast16MiBGetTheBox) {
  const std::string path = folder_.File("huge.hex");
  WriteFile(path, BytesOf(":00000001FF\n"));
  fs::resize_file(path, image::kTextImageLimit + 1);
  Requesters().AnswerOpenFile(path);
  Requesters().AnswerMessageBox(toolkit::IdOk);
  const Screen before = Now();
  image::OpenImageFile(image_);
  EXPECT_EQ(Now(), before);
  ASSERT_EQ(Requesters().Calls().size(), 2u);
  ExpectBox(Requesters().Calls()[1], kOpenFailedTitle, "Файл записей больше 16 МиБ.", kErrorOk);
  ExpectNoFileLeftOpen();
}

// Kernel attribute files report a length of one page whatever they hold:
// "speed" of the loopback interface opens but every read fails (the
// interface has no speed, so the read gives EINVAL), and "uevent_seqnum"
// delivers a few digits of its 4096 bytes. Neither reaches the image.
TEST_F(ImageFilesTest, KernelFilesThatFailOrShortenTheReadChangeNothing) {
  const char* files[] = {"/sys/class/net/lo/speed", "/sys/kernel/uevent_seqnum"};
  for (const char* path : files) {
    std::error_code error;
    if (fs::file_size(path, error) != 4096)
      GTEST_SKIP() << path << " is not a 4096-byte kernel attribute here";
  }
  for (const char* path : files) {
    SCOPED_TRACE(path);
    Restart();
    Requesters().AnswerOpenFile(path);
    Requesters().AnswerMessageBox(toolkit::IdYes);
    Requesters().AnswerMessageBox(toolkit::IdOk);
    const Screen before = Now();
    image::OpenImageFile(image_);

    EXPECT_EQ(Now(), before);
    const auto& calls = Requesters().Calls();
    ASSERT_EQ(calls.size(), 3u);
    ExpectBox(calls[1], kTooLongTitle, Question("4096"), kErrorYesNo);
    ExpectBox(calls[2], kOpenFailedTitle, kOpenFailedText, kErrorOk);
    ExpectNoFileLeftOpen();
  }
}

TEST_F(ImageFilesTest, CancelledDialogsChangeNothing) {
  Requesters().AnswerOpenFile("");
  Requesters().AnswerSaveFile("");
  const Screen before = Now();
  image::OpenImageFile(image_);
  image::SaveImageFileAs(image_);
  EXPECT_EQ(Now(), before);
  ASSERT_EQ(Requesters().Calls().size(), 2u);
  ExpectOpenDialog(Requesters().Calls()[0]);
  ExpectSaveDialog(Requesters().Calls()[1]);
  EXPECT_TRUE(fs::is_empty(folder_.Path()));
}

// ---- saving

// The extension rule: only an extension that upper-cases (ASCII letters
// only) to exactly "BIN" keeps the name; any other name gets ".bin" behind it.
TEST_F(ImageFilesTest, SaveNamesByTheExtensionRule) {
  struct Case {
    const char* chosen;
    const char* saved;
  };
  const Case cases[] = {
      {"rom", "rom.bin"},
      {"rom.bin", "rom.bin"},
      {"rom.Bin", "rom.Bin"},
      {"rom.BIN", "rom.BIN"},
      {"rom.BiN", "rom.BiN"},
      {"rom.hex", "rom.hex.bin"},
      {"rom.", "rom..bin"},
      {"my.chips/rom", "my.chips/rom.bin"},
      {"my.bin/rom", "my.bin/rom.bin"},
      {"rom.bin.hex", "rom.bin.hex.bin"},
      {"rom.binx", "rom.binx.bin"},
      {".bin", ".bin"},
      // a dotless ı is two bytes of UTF-8, not a letter I
      {"rom.bın", "rom.bın.bin"},
      // a backslash is a plain name byte on Linux; the search stops at it all the same
      {"a.bin\\rom", "a.bin\\rom.bin"},
      {"образ", "образ.bin"},
  };
  image_ = ImageOf(Pattern(2048, 17));
  int folderNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Requesters().Reset();
    const fs::path folder = folder_.Path() / std::to_string(++folderNumber);
    fs::create_directories(folder / "my.chips");
    fs::create_directories(folder / "my.bin");
    const std::string saved = (folder / c.saved).string();
    Requesters().AnswerSaveFile((folder / c.chosen).string());
    image::SaveImageFileAs(image_);

    ASSERT_EQ(Requesters().Calls().size(), 1u);
    ExpectSaveDialog(Requesters().Calls()[0]);
    EXPECT_EQ(Files(folder), std::set<std::string>{c.saved});
    EXPECT_EQ(ReadFile(saved), AsBytes(image_));
    EXPECT_EQ(Probe().StatusText(objects::kStatusBar, 0), saved);
  }
}

TEST_F(ImageFilesTest, SaveOverLongerFileLeavesExactly2048Bytes) {
  const std::string path = folder_.File("rom.bin");
  WriteFile(path, Pattern(5000, 3));
  image_ = ImageOf({0x01, 0x02});
  Requesters().AnswerSaveFile(path);
  image::SaveImageFileAs(image_);
  EXPECT_EQ(ReadFile(path), AsBytes(ImageOf({0x01, 0x02})));
  EXPECT_EQ(fs::file_size(path), 2048u);
  EXPECT_EQ(Requesters().Calls().size(), 1u);  // no question about replacing
  EXPECT_EQ(Probe().StatusText(objects::kStatusBar, 0), path);
  ExpectNoFileLeftOpen();
}

// Paths that cannot be created, and a device that would take no byte:
// /dev/full, reached through a link with a .bin name so the rule appends
// nothing, is no regular file and is refused before anything is written.
TEST_F(ImageFilesTest, SaveFailuresShowTheErrorBoxAndKeepTheStatusBar) {
  WriteFile(folder_.File("file.bin"), {0x42});
  fs::create_directory(folder_.File("folder.bin"));
  fs::create_symlink("/dev/full", folder_.File("full.bin"));
  struct Case {
    const char* what;
    const char* chosen;
  };
  const Case cases[] = {
      {"through a regular file", "file.bin/x"},
      {"in a missing folder", "missing/rom.bin"},
      {"a folder's name", "folder.bin"},
      {"a link to a device that is always full", "full.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Requesters().AnswerSaveFile(folder_.File(c.chosen));
    Requesters().AnswerMessageBox(toolkit::IdOk);
    const Screen before = Now();
    image::SaveImageFileAs(image_);

    EXPECT_EQ(Now(), before);
    const auto& calls = Requesters().Calls();
    ASSERT_EQ(calls.size(), 2u);
    ExpectSaveDialog(calls[0]);
    ExpectBox(calls[1], kSaveFailedTitle, kSaveFailedText, kErrorOk);
    ExpectNoFileLeftOpen();
  }
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"file.bin", "folder.bin", "full.bin"}));
  EXPECT_EQ(ReadFile(folder_.File("file.bin")), Bytes{0x42});
  EXPECT_TRUE(fs::is_empty(folder_.File("folder.bin")));
}

TEST_F(ImageFilesTest, SavedImageLoadsBackTheSame) {
  image_ = ImageOf(Pattern(2048, 40));
  image::RenderHexView(image_);
  const std::string saved = folder_.File("образ.bin");
  Requesters().AnswerSaveFile(folder_.File("образ"));
  image::SaveImageFileAs(image_);
  const Screen afterSave = Now();
  EXPECT_EQ(afterSave.status, saved);

  image_ = image::ErasedImage();
  image::RenderHexView(image_);
  Ui().SetStatusText(objects::kStatusBar, 0, kStatusBefore);
  Requesters().AnswerOpenFile(saved);
  image::OpenImageFile(image_);
  const Screen loaded = Now();
  EXPECT_EQ(loaded.image, afterSave.image);
  EXPECT_EQ(loaded.view, afterSave.view);
  EXPECT_EQ(loaded.status, afterSave.status);
  ExpectNoFileLeftOpen();
}

// ---- names that are no regular files

// Each kind stands at a name with the extension the save rule keeps. A FIFO
// may have its other end open (read and write), as a reader or a writer
// would; the test holds that end and sees whether a byte arrived.
struct NonRegularName {
  const char* what;
  const char* name;
  bool (*make)(const std::string& path);
  bool otherEndOpen = false;
};

bool LinkToNull(const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; }
bool LinkToZero(const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }

const NonRegularName kNonRegularNames[] = {
    {"a FIFO nobody has open", "fifo.bin", testsupport::MakeFifo},
    {"a FIFO open at the other end", "held.bin", testsupport::MakeFifo, true},
    {"a UNIX socket", "socket.bin", testsupport::MakeSocketName},
    {"a link to the character device /dev/null", "null.bin", LinkToNull},
    {"a link to the character device /dev/zero", "zero.bin", LinkToZero},
    {"a block device node", "block.bin", testsupport::MakeBlockDevice},
};

// The descriptor of the FIFO's other end, which the test holds, or -1.
int OpenOtherEnd(const NonRegularName& odd, const std::string& path) {
  return odd.otherEndOpen ? ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
}

bool Made(const NonRegularName& odd, const std::string& path) {
  if (odd.make(path)) return true;
  std::cout << "not tried, this machine cannot make it: " << odd.what << "\n";
  return false;
}

fs::file_type KindOf(const std::string& path) { return fs::symlink_status(path).type(); }

// Opening and saving, each with its failure box, as tried on such names.
struct FileCommand {
  const char* what;
  void (testsupport::RequesterScript::*answer)(const std::string& path);
  void (*run)(image::ChipBytes& image);
  const char* boxTitle;
  const char* boxText;
};

const FileCommand kFileCommands[] = {
    {"open", &testsupport::RequesterScript::AnswerOpenFile, image::OpenImageFile, kOpenFailedTitle,
     kOpenFailedText},
    {"save", &testsupport::RequesterScript::AnswerSaveFile,
     [](image::ChipBytes& image) { image::SaveImageFileAs(image); }, kSaveFailedTitle, kSaveFailedText},
};

// Neither waits for a FIFO's other end nor takes a device's endless bytes,
// writes nothing into a FIFO's reader or a device, and makes nothing in
// their place: the command's box, and nothing changes, the status bar
// included.
TEST_F(ImageFilesTest, NamesThatAreNoRegularFileGetTheBoxAndStayAsTheyAre) {
  for (const FileCommand& command : kFileCommands) {
    for (const NonRegularName& odd : kNonRegularNames) {
      SCOPED_TRACE(std::string(command.what) + ": " + odd.what);
      const std::string path = folder_.File(odd.name);
      if (!Made(odd, path)) continue;
      const int otherEnd = OpenOtherEnd(odd, path);
      const fs::file_type kind = KindOf(path);
      const std::set<std::string> names = Names(folder_.Path());
      Restart();
      (Requesters().*command.answer)(path);
      Requesters().AnswerMessageBox(toolkit::IdOk);
      const Screen before = Now();
      command.run(image_);

      EXPECT_EQ(Now(), before);
      const auto& calls = Requesters().Calls();
      ASSERT_EQ(calls.size(), 2u);
      ExpectBox(calls[1], command.boxTitle, command.boxText, kErrorOk);
      ExpectNoFileLeftOpen();
      EXPECT_EQ(KindOf(path), kind);
      EXPECT_EQ(Names(folder_.Path()), names);
      if (otherEnd >= 0) {
        std::uint8_t byte = 0;
        EXPECT_EQ(::read(otherEnd, &byte, 1), -1) << "a byte reached the FIFO's other end";
        ::close(otherEnd);
      }
      fs::remove(path);
    }
  }
}

// A full file system takes the new name but none of its 2048 bytes: the
// write-out at the close fails, the box shows, and the name goes again.
TEST_F(ImageFilesTest, FailedSaveOfANewNameLeavesNoFile) {
  testsupport::PrivateMountNamespace mounts;
  const std::string full = folder_.File("full");
  fs::create_directory(full);
  if (!mounts.IsReady() || !mounts.MountFullFileSystem(full)) GTEST_SKIP() << mounts.Why();
  Restart();
  Requesters().AnswerSaveFile(full + "/rom");
  Requesters().AnswerMessageBox(toolkit::IdOk);
  const Screen before = Now();
  image::SaveImageFileAs(image_);

  EXPECT_EQ(Now(), before);
  const auto& calls = Requesters().Calls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectBox(calls[1], kSaveFailedTitle, kSaveFailedText, kErrorOk);
  EXPECT_EQ(Names(full), std::set<std::string>{"filler"});
  ExpectNoFileLeftOpen();
}

// The full ext4 of 1 KiB blocks holds a 100-byte image: "Сохранить как"
// over it needs a block more than there is. The box shows, the status bar
// keeps its text, and the file keeps its 100 bytes: it is never emptied
// before the new image is on the disk.
TEST_F(ImageFilesTest, FailedSaveOverAnImageOnAFullDiskKeepsTheImage) {
  testsupport::PrivateMountNamespace mounts;
  const std::string disk = folder_.File("disk");
  fs::create_directory(disk);
  if (!mounts.MountSmallExt4(disk)) GTEST_SKIP() << mounts.Why();
  const std::string path = disk + "/rom.bin";
  WriteFile(path, Pattern(100, 11));
  ASSERT_TRUE(mounts.FillUp(disk)) << mounts.Why();
  const std::set<std::string> names = Names(disk);
  Restart();
  Requesters().AnswerSaveFile(path);
  Requesters().AnswerMessageBox(toolkit::IdOk);
  const Screen before = Now();
  image::SaveImageFileAs(image_);

  EXPECT_EQ(Now(), before);
  const auto& calls = Requesters().Calls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectBox(calls[1], kSaveFailedTitle, kSaveFailedText, kErrorOk);
  EXPECT_EQ(ReadFile(path), Pattern(100, 11));
  EXPECT_EQ(Names(disk), names);
  ExpectNoFileLeftOpen();
}

// Links that another user (nobody) planted in a folder everyone may write,
// sticky or not: one to an image of the user's and one that names nothing.
// Opening and saving through either gets the command's box; the image
// keeps its bytes, nothing is made where the dangling one points, and the
// links stay. The user's own links in the same folder work as ever.
TEST_F(ImageFilesTest, PlantedLinksGetTheBoxAndTheUsersOwnLinksWork) {
  for (bool sticky : {true, false}) {
    SCOPED_TRACE(testsupport::SharedFolderName(sticky));
    const std::string shared = folder_.File(sticky ? "sticky" : "open");
    ASSERT_TRUE(testsupport::MakeSharedFolder(shared, sticky));
    const std::string mine = folder_.File("mine.bin");
    const std::string nowhere = folder_.File("made here.bin");
    WriteFile(mine, Pattern(100, 12));
    if (!testsupport::PlantLink(mine, shared + "/planted.bin") ||
        !testsupport::PlantLink(nowhere, shared + "/dangling.bin"))
      GTEST_SKIP() << "cannot plant a link of another user (needs root)";
    for (const FileCommand& command : kFileCommands) {
      for (const char* name : {"planted.bin", "dangling.bin"}) {
        SCOPED_TRACE(std::string(command.what) + " " + name);
        Restart();
        (Requesters().*command.answer)(shared + "/" + name);
        Requesters().AnswerMessageBox(toolkit::IdOk);
        const Screen before = Now();
        command.run(image_);

        EXPECT_EQ(Now(), before);
        const auto& calls = Requesters().Calls();
        ASSERT_EQ(calls.size(), 2u);
        ExpectBox(calls[1], command.boxTitle, command.boxText, kErrorOk);
        ExpectNoFileLeftOpen();
      }
    }
    EXPECT_EQ(ReadFile(mine), Pattern(100, 12));
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
    EXPECT_EQ(fs::read_symlink(shared + "/planted.bin"), mine);
    EXPECT_EQ(fs::read_symlink(shared + "/dangling.bin"), nowhere);

    fs::create_symlink(mine, shared + "/own.bin");
    Restart();
    Requesters().AnswerOpenFile(shared + "/own.bin");
    image::OpenImageFile(image_);
    EXPECT_EQ(image_, ImageOf(Pattern(100, 12)));
    image_ = ImageOf(Pattern(2048, 13));
    Requesters().AnswerSaveFile(shared + "/own.bin");
    image::SaveImageFileAs(image_);
    EXPECT_EQ(Requesters().Calls().size(), 2u);
    EXPECT_EQ(ReadFile(mine), Pattern(2048, 13));
    EXPECT_EQ(fs::read_symlink(shared + "/own.bin"), mine);
    EXPECT_EQ(Probe().StatusText(objects::kStatusBar, 0), shared + "/own.bin");
    EXPECT_EQ(Names(shared), (std::set<std::string>{"planted.bin", "dangling.bin", "own.bin"}));
    fs::remove_all(shared);
  }
}

// A file whose mode grants write to nobody is write-protected for root as
// well (the suite runs as root in CI): the save is refused and the file
// keeps its byte and its mode; it still loads.
TEST_F(ImageFilesTest, FileThatGrantsWriteToNobodyIsNotReplaced) {
  const std::string path = folder_.File("rom.bin");
  WriteFile(path, {0x42});
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Requesters().AnswerSaveFile(path);
  Requesters().AnswerMessageBox(toolkit::IdOk);
  const Screen before = Now();
  image::SaveImageFileAs(image_);

  EXPECT_EQ(Now(), before);
  ASSERT_EQ(Requesters().Calls().size(), 2u);
  ExpectBox(Requesters().Calls()[1], kSaveFailedTitle, kSaveFailedText, kErrorOk);
  EXPECT_EQ(ReadFile(path), Bytes{0x42});
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  Requesters().AnswerOpenFile(path);
  image::OpenImageFile(image_);
  EXPECT_EQ(image_, ImageOf({0x42}));
  ExpectNoFileLeftOpen();
}

// The write protection is the file's before the save: a new file that the
// umask leaves without write bits is still written and reported saved.
TEST_F(ImageFilesTest, NewFileIsSavedWhateverModeTheUmaskGivesIt) {
  const mode_t previous = ::umask(0222);
  const std::string path = folder_.File("rom.bin");
  image_ = ImageOf({0x24});
  Requesters().AnswerSaveFile(path);
  image::SaveImageFileAs(image_);
  ::umask(previous);

  EXPECT_EQ(Requesters().Calls().size(), 1u);
  EXPECT_EQ(ReadFile(path), AsBytes(ImageOf({0x24})));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Probe().StatusText(objects::kStatusBar, 0), path);
}

}  // namespace

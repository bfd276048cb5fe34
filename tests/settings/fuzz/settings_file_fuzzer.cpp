// Fuzz target of the settings store. Any bytes make a settings file; a few
// operations with fuzzed names, values and texts follow; then the close's
// rewrite is read back. It checks that every file opens, that reading makes
// only entries whose written form reads back the same, that the file gets
// exactly the written forms (or stays untouched without a change), and that
// the rewrite reads back as the entries the store held.
//
// What the format cannot carry: text that a caller passes with a line end
// (CR, LF, zero byte) in it, a "]" in a group name, an "=" in a key name, a
// key name that starts with a blank, tab, ";" or "[" or ends with a blank or
// tab, and a value that starts with a blank or tab. Such entries come back
// as other entries; for them the check is that the rewrite reads back as
// entries that do carry, and that a further rewrite keeps those. A file read
// in 8-bit mode whose first entry is a key whose name begins with EF BB BF is
// rewritten starting with those bytes, so it reads back in UTF-8 mode with
// the three bytes gone from that name; the store writes it as the format
// says and the check allows exactly that.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "os/file.h"
#include "settings/settings_file.h"

namespace {

using settings::SettingsEntry;
using Kind = SettingsEntry::Kind;
using Entries = std::list<SettingsEntry>;

#define CHECK(condition)                                                                 \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

constexpr std::string_view kSignature = settings::kUtf8Signature;
// The store's bounds, as its header gives them.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr std::size_t kMaxEntries = 1 << 14;
const std::string kLineEnds("\r\n\0", 3);

std::string& FilePath() {
  static std::string path;
  return path;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(FilePath()).parent_path(), ignored);
}

void WriteFile(const std::string& bytes) {
  os::File file(FilePath(), os::File::Mode::Create);
  CHECK(file.Write(bytes.data(), bytes.size()));
  CHECK(file.Close());
}

std::string ReadFile() {
  os::File file(FilePath(), os::File::Mode::Read);
  std::vector<std::uint8_t> bytes;
  CHECK(file.ReadAll(&bytes, kMaxFileBytes));
  return std::string(bytes.begin(), bytes.end());
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool Holds(std::string_view s, std::string_view bytes) {
  return s.find_first_of(bytes) != std::string_view::npos;
}

// Whether the entry's written form reads back as the same entry.
bool Carries(const SettingsEntry& entry) {
  switch (entry.kind) {
    case Kind::Comment: return !Holds(entry.text, kLineEnds) && entry.name.empty() && entry.value.empty();
    case Kind::Group: return !Holds(entry.name, kLineEnds + "]") && entry.text.empty() && entry.value.empty();
    case Kind::Key: {
      const std::string& name = entry.name;
      bool nameCarries =
          !Holds(name, kLineEnds + "=") && (name.empty() || (!IsBlank(name.front()) && name.front() != ';' &&
                                                             name.front() != '[' && !IsBlank(name.back())));
      bool valueCarries =
          !Holds(entry.value, kLineEnds) && (entry.value.empty() || !IsBlank(entry.value.front()));
      return nameCarries && valueCarries && entry.text.empty();
    }
  }
  return false;
}

bool AllCarry(const Entries& entries) {
  for (const SettingsEntry& entry : entries) {
    if (!Carries(entry)) return false;
  }
  return true;
}

// The first line of such a file is taken for the signature.
bool BeginsLikeSignature(const Entries& entries, bool utf8Mode) {
  return !utf8Mode && !entries.empty() && entries.front().kind == Kind::Key &&
         std::string_view(entries.front().name).starts_with(kSignature);
}

// The written forms, told independently of the store.
std::string WrittenForm(const Entries& entries, bool utf8Mode) {
  std::string text = utf8Mode ? std::string(kSignature) + "\r\n" : "";
  for (const SettingsEntry& entry : entries) {
    if (entry.kind == Kind::Comment) text += "; " + entry.text + "\r\n";
    if (entry.kind == Kind::Group) text += "[" + entry.name + "]\r\n";
    if (entry.kind == Kind::Key) text += entry.name + " = " + entry.value + "\r\n";
  }
  return text;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The name of the index-th entry of that kind, so that lookups also find.
std::string ListedName(const Entries& entries, Kind kind, std::uint8_t index) {
  std::vector<const std::string*> names;
  for (const SettingsEntry& entry : entries) {
    if (entry.kind == kind) names.push_back(&entry.name);
  }
  return names.empty() ? "" : *names[index % names.size()];
}

enum class Operation : std::uint8_t {
  Select,
  SelectListed,
  Read,
  ReadListed,
  Write,
  WriteListed,
  AddComment,
  kMaxValue = AddComment
};

// Runs the fuzzed operations; gives whether any of them changed the store.
bool RunOperations(settings::SettingsFile& store, FuzzedDataProvider& input, unsigned operations) {
  bool changed = false;
  for (unsigned i = 0; i < operations; ++i) {
    auto operation = input.ConsumeEnum<Operation>();
    auto index = input.ConsumeIntegral<std::uint8_t>();
    switch (operation) {
      case Operation::Select: store.SelectSettingsGroup(input.ConsumeRandomLengthString(12)); break;
      case Operation::SelectListed:
        CHECK(store.SelectSettingsGroup(ListedName(store.Entries(), Kind::Group, index)) || store.Utf8Mode());
        break;
      case Operation::Read:
      case Operation::ReadListed: {
        std::string name = operation == Operation::Read ? input.ConsumeRandomLengthString(12)
                                                        : ListedName(store.Entries(), Kind::Key, index);
        std::string fallback = input.ConsumeRandomLengthString(8);
        std::string value = store.ReadSettingsKey(name, fallback);
        CHECK(value == fallback || value == Trimmed(value));
        break;
      }
      case Operation::Write:
      case Operation::WriteListed: {
        std::string name = operation == Operation::Write ? input.ConsumeRandomLengthString(12)
                                                         : ListedName(store.Entries(), Kind::Key, index);
        std::string value = input.ConsumeRandomLengthString(12);
        store.WriteSettingsKey(name, value);
        // The key just written is the first of its name in the section, in
        // either mode.
        CHECK(store.ReadSettingsKey(name, "\x01not found") == Trimmed(value));
        changed = true;
        break;
      }
      case Operation::AddComment:
        CHECK(store.AddSettingsComment(input.ConsumeRandomLengthString(12)));
        changed = true;
        break;
    }
  }
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every close puts the file on the disk: in memory that costs nothing,
  // and the fuzzer keeps its pace.
  std::error_code noShm;
  const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", noShm)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
  std::string pattern = (folder / "settings-fuzz-XXXXXX").string();
  CHECK(::mkdtemp(pattern.data()) != nullptr);
  FilePath() = pattern + "/settings.inf";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Operations are taken from the input's end, the file is the rest, so a
  // settings file given as a seed is mostly a settings file.
  unsigned operations = input.ConsumeIntegralInRange<unsigned>(0, 6);
  std::size_t fileSize = input.remaining_bytes() * 3 / 4;
  std::string file = input.ConsumeBytesAsString(fileSize);
  WriteFile(file);

  settings::SettingsFile store;
  CHECK(store.OpenSettingsFile(FilePath()));
  CHECK(AllCarry(store.Entries()));
  CHECK(store.Utf8Mode() == std::string_view(file).starts_with(kSignature));

  bool changed = RunOperations(store, input, operations);
  Entries held = store.Entries();
  bool utf8Mode = store.Utf8Mode();
  // The store writes nothing that it would not read again.
  const bool fits = WrittenForm(held, utf8Mode).size() <= kMaxFileBytes && held.size() <= kMaxEntries;
  CHECK(store.CloseSettingsFile() == (!changed || fits));
  CHECK(store.Entries().empty());

  std::string written = ReadFile();
  CHECK(written == (changed && fits ? WrittenForm(held, utf8Mode) : file));

  CHECK(store.OpenSettingsFile(FilePath()));
  Entries reread = store.Entries();
  CHECK(AllCarry(reread));
  if (changed && AllCarry(held)) {
    if (BeginsLikeSignature(held, utf8Mode)) {
      CHECK(store.Utf8Mode());
      CHECK(reread.size() == held.size());
      CHECK(std::equal(std::next(reread.begin()), reread.end(), std::next(held.begin())));
    } else {
      CHECK(store.Utf8Mode() == utf8Mode);
      CHECK(reread == held);
    }
  }

  // Entries that were read always come back: a comment first keeps the
  // first line from looking like a signature.
  bool rereadMode = store.Utf8Mode();
  CHECK(store.AddSettingsComment("fuzz"));
  store.CloseSettingsFile();
  CHECK(store.OpenSettingsFile(FilePath()));
  reread.push_front(settings::CommentEntry("fuzz"));
  CHECK(store.Entries() == reread);
  CHECK(store.Utf8Mode() == rereadMode);
  return 0;
}

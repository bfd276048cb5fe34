#include "settings/settings_file.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "os/utf8.h"

namespace settings {

namespace {

using Kind = SettingsEntry::Kind;

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kUnknownCharacter = '?';
// Far above any real settings file (the application's own has 3 lines and
// 33 bytes), and small enough that no file costs more than a few megabytes:
// an entry in memory takes some 150 bytes, a line of the file as few as 2.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr std::size_t kMaxEntries = 1 << 14;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool EndsLine(char c) { return IsLineBreak(c) || c == '\0'; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the ASCII letters fold: names are bytes of unknown code page.
bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::string_view DropLeadingBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view DropTrailingBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Each byte is the character of that number, U+0000 to U+00FF.
std::string BytesToUtf8(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

// Characters beyond U+00FF have no byte and become a question mark; so does
// each byte that starts no well-formed character.
std::string Utf8ToBytes(std::string_view text) {
  std::string bytes;
  while (!text.empty()) {
    char32_t character = 0;
    std::size_t length = os::Utf8SequenceAt(text, 0, &character);
    if (length == 1) {
      bytes += text[0];
    } else if (length == 0) {
      bytes += kUnknownCharacter;
      length = 1;
    } else {
      bytes += character <= 0xFF ? static_cast<char>(character) : kUnknownCharacter;
    }
    text.remove_prefix(length);
  }
  return bytes;
}

// One line without its leading blanks and tabs and without its line end;
// never empty, so its first character tells its kind.
SettingsEntry ParseLine(std::string_view line) {
  if (line.front() == ';') {
    line.remove_prefix(1);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return CommentEntry(std::string(line));
  }
  if (line.front() == '[') {
    line.remove_prefix(1);
    return GroupEntry(std::string(line.substr(0, line.find(']'))));
  }
  std::size_t equals = line.find('=');
  std::string_view value = equals == std::string_view::npos ? "" : line.substr(equals + 1);
  return KeyEntry(std::string(DropTrailingBlanks(line.substr(0, equals))),
                  std::string(DropLeadingBlanks(value)));
}

// False, with the entries so far, when the text holds more than the store takes.
bool ParseSettingsText(std::string_view text, std::list<SettingsEntry>* entries) {
  while (!text.empty()) {
    text = DropLeadingBlanks(text);
    std::size_t length = 0;
    while (length < text.size() && !EndsLine(text[length])) ++length;
    if (length > 0) {
      if (entries->size() == kMaxEntries) return false;
      entries->push_back(ParseLine(text.substr(0, length)));
    }
    text.remove_prefix(length);
    // The line end, then every CR and LF after it: empty lines vanish.
    if (!text.empty()) text.remove_prefix(1);
    while (!text.empty() && IsLineBreak(text.front())) text.remove_prefix(1);
  }
  return true;
}

std::string FormatSettingsText(const std::list<SettingsEntry>& entries, bool utf8Mode) {
  std::string text;
  if (utf8Mode) (text += kUtf8Signature) += kLineEnd;
  for (const SettingsEntry& entry : entries) {
    switch (entry.kind) {
      case Kind::Comment: text += "; " + entry.text; break;
      case Kind::Group: text += "[" + entry.name + "]"; break;
      case Kind::Key: text += entry.name + " = " + entry.value; break;
    }
    text += kLineEnd;
  }
  return text;
}

}  // namespace

SettingsEntry GroupEntry(std::string name) {
  SettingsEntry entry;
  entry.kind = Kind::Group;
  entry.name = std::move(name);
  return entry;
}

SettingsEntry CommentEntry(std::string text) {
  SettingsEntry entry;
  entry.kind = Kind::Comment;
  entry.text = std::move(text);
  return entry;
}

SettingsEntry KeyEntry(std::string name, std::string value) {
  SettingsEntry entry;
  entry.kind = Kind::Key;
  entry.name = std::move(name);
  entry.value = std::move(value);
  return entry;
}

SettingsFile::~SettingsFile() { CloseSettingsFile(); }

bool SettingsFile::OpenSettingsFile(const std::string& fileName) {
  CloseSettingsFile();
  // The system has no sharing modes, so the three attempts of reading and
  // writing, reading, and reading beside writers are two here.
  file_ = os::File(fileName, os::File::Mode::ReadWrite);
  if (!HoldsFile()) {
    file_ = os::File(fileName, os::File::Mode::Read);
    if (!HoldsFile()) {
      failure_ = file_.Failure();
      return false;
    }
    readOnly_ = true;
  }
  // A file that cannot be read whole, or is larger than the store takes, is
  // held read-only and empty: every read gives its default, and the file is
  // never written over with the part that was read.
  std::vector<std::uint8_t> bytes;
  if (file_.ReadAll(&bytes, kMaxFileBytes)) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with(kUtf8Signature)) {
      utf8Mode_ = true;
      text.remove_prefix(std::string_view(kUtf8Signature).size());
    }
    if (!ParseSettingsText(text, &entries_)) {
      failure_ = {os::FileFailure::Kind::TooLarge, 0};
      HoldUnread();
    }
  } else {
    failure_ = file_.Failure();
    HoldUnread();
  }
  currentGroup_ = insertionPoint_ = entries_.end();
  return true;
}

bool SettingsFile::CreateSettingsFile(const std::string& fileName) {
  CloseSettingsFile();
  file_ = os::File(fileName, os::File::Mode::Create);
  if (!HoldsFile()) failure_ = file_.Failure();
  return HoldsFile();
}

bool SettingsFile::SelectSettingsGroup(const std::string& groupName) {
  if (!HoldsFile()) return false;
  if (groupName.empty()) {
    currentGroup_ = insertionPoint_ = entries_.end();
    pendingGroup_.reset();
    return true;
  }
  std::string name = FromCaller(groupName);
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->kind == Kind::Group && NamesMatch(entry->name, name)) {
      currentGroup_ = insertionPoint_ = entry;
      pendingGroup_.reset();
      return true;
    }
  }
  pendingGroup_ = name;
  return false;
}

std::string SettingsFile::ReadSettingsKey(const std::string& keyName, const std::string& defaultValue) {
  if (!HoldsFile() || pendingGroup_) return defaultValue;
  Position key = FindKeyInSection(FromCaller(keyName));
  if (key == entries_.end()) return defaultValue;
  std::string value = utf8Mode_ ? Utf8ToBytes(key->value) : key->value;
  return std::string(DropTrailingBlanks(DropLeadingBlanks(value)));
}

void SettingsFile::WriteSettingsKey(const std::string& keyName, const std::string& value) {
  if (!HoldsFile()) return;
  CreatePendingGroup();
  std::string name = FromCaller(keyName);
  Position key = FindKeyInSection(name);
  if (key == entries_.end()) key = entries_.insert(SectionEnd(), KeyEntry("", ""));
  key->name = name;
  key->value = FromCaller(value);
  insertionPoint_ = key;
  changed_ = true;
}

bool SettingsFile::AddSettingsComment(const std::string& text) {
  if (!HoldsFile()) return false;
  CreatePendingGroup();
  Position before = insertionPoint_ == entries_.end() ? entries_.begin() : std::next(insertionPoint_);
  insertionPoint_ = entries_.insert(before, CommentEntry(FromCaller(text)));
  changed_ = true;
  return true;
}

bool SettingsFile::CloseSettingsFile() {
  if (!HoldsFile()) return true;
  // A read-only file keeps its contents: the changes are dropped unsaid.
  bool done = !changed_ || readOnly_ || WriteBack();
  // A new file that did not get its contents goes again.
  if (!file_.CloseOrRemoveCreated() && done) {
    done = false;
    failure_ = file_.Failure();
  }
  Empty();
  return done;
}

std::string SettingsFile::FromCaller(const std::string& bytes) const {
  return utf8Mode_ ? BytesToUtf8(bytes) : bytes;
}

// A group that is selected but never written to never reaches the file.
void SettingsFile::CreatePendingGroup() {
  if (!pendingGroup_) return;
  currentGroup_ = insertionPoint_ = entries_.insert(entries_.end(), GroupEntry(*pendingGroup_));
  pendingGroup_.reset();
}

SettingsFile::Position SettingsFile::SectionStart() {
  return currentGroup_ == entries_.end() ? entries_.begin() : std::next(currentGroup_);
}

SettingsFile::Position SettingsFile::SectionEnd() {
  Position entry = SectionStart();
  while (entry != entries_.end() && entry->kind != Kind::Group) ++entry;
  return entry;
}

// entries_.end() when the section has no such key.
SettingsFile::Position SettingsFile::FindKeyInSection(const std::string& keyName) {
  Position end = SectionEnd();
  for (Position entry = SectionStart(); entry != end; ++entry) {
    if (entry->kind == Kind::Key && NamesMatch(entry->name, keyName)) return entry;
  }
  return entries_.end();
}

// The store writes no file that it would not read again: a text beyond
// the bounds leaves the file as it was, and the close says so.
bool SettingsFile::WriteBack() {
  const std::string text = FormatSettingsText(entries_, utf8Mode_);
  if (text.size() > kMaxFileBytes || entries_.size() > kMaxEntries) {
    failure_ = {os::FileFailure::Kind::TooLarge, 0};
    return false;
  }
  if (file_.Rewrite(text.data(), text.size())) return true;
  failure_ = file_.Failure();
  return false;
}

void SettingsFile::HoldUnread() {
  entries_.clear();
  readOnly_ = true;
}

void SettingsFile::Empty() {
  entries_.clear();
  currentGroup_ = insertionPoint_ = entries_.end();
  pendingGroup_.reset();
  readOnly_ = utf8Mode_ = changed_ = false;
}

}  // namespace settings

// The settings store: holds one settings file of groups, keys and comments
// at a time as an ordered list of entries, looks up and changes entries in
// memory, and at the close writes the whole list back, only if it changed.
#pragma once

#include <list>
#include <optional>
#include <string>

#include "os/file.h"

namespace settings {

// One non-blank line of a settings file. The fields hold the file's bytes
// (UTF-8 bytes in UTF-8 mode); a kind uses only its own fields.
struct SettingsEntry {
  enum class Kind { Group, Comment, Key };

  Kind kind = Kind::Key;
  std::string name;   // group or key
  std::string text;   // comment
  std::string value;  // key

  bool operator==(const SettingsEntry&) const = default;
};

SettingsEntry GroupEntry(std::string name);
SettingsEntry CommentEntry(std::string text);
SettingsEntry KeyEntry(std::string name, std::string value);

// The three bytes that mark a file in UTF-8 mode.
inline constexpr char kUtf8Signature[] = "\xEF\xBB\xBF";

// Names, texts and values are byte strings. With no file held every
// operation but the open and the create does nothing: the select and the
// comment give false, a read gives the default.
class SettingsFile {
 public:
  SettingsFile() = default;
  // Closes as CloseSettingsFile does.
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Closes what is held, then reads an existing regular file; never creates
  // one. A file that can only be opened for reading is held read-only; one
  // that cannot be read whole or is beyond the store's bounds (1 MiB, 16384
  // entries) is held read-only with no entries. A link is followed only
  // when it is the user's own or root's.
  bool OpenSettingsFile(const std::string& fileName);
  // Closes what is held, then creates the file, or, if it is an existing
  // regular file, holds it for new contents that replace the old ones only
  // at the close (empty ones, if nothing is written); never over anything
  // else, and never through a link that names nothing.
  bool CreateSettingsFile(const std::string& fileName);
  // Makes the group's section current; an empty name means the top section.
  // A missing group becomes pending and is added by the next change.
  bool SelectSettingsGroup(const std::string& groupName);
  // The key's value in the current section without its leading and trailing
  // blanks and tabs, or the default as given.
  std::string ReadSettingsKey(const std::string& keyName, const std::string& defaultValue);
  // Sets the first matching key of the current section, or adds the key as
  // the section's last entry.
  void WriteSettingsKey(const std::string& keyName, const std::string& value);
  // Inserts a comment after the insertion point, or first in the list.
  bool AddSettingsComment(const std::string& text);
  // Writes the file back if something changed and it is not read-only,
  // closes it and empties the store. False when a change was to be written
  // and the file did not take it: it then holds what it held before (and a
  // file the store created is gone). The store writes no file beyond its
  // bounds, so that every file it writes it reads again.
  bool CloseSettingsFile();
  // Why the last open, create, read or write-back that went wrong did:
  // the file's own reason, or TooLarge for a file or a text beyond the
  // bounds. Kept until the next failure.
  os::FileFailure Failure() const { return failure_; }

  // What the store holds, for tests: the entries in file order and the mode.
  const std::list<SettingsEntry>& Entries() const { return entries_; }
  bool Utf8Mode() const { return utf8Mode_; }
  bool ReadOnly() const { return readOnly_; }

 private:
  using Position = std::list<SettingsEntry>::iterator;

  bool HoldsFile() const { return file_.IsOpen(); }
  std::string FromCaller(const std::string& bytes) const;
  void CreatePendingGroup();
  Position SectionStart();
  Position SectionEnd();
  Position FindKeyInSection(const std::string& keyName);
  bool WriteBack();
  void HoldUnread();
  void Empty();

  os::File file_;
  bool readOnly_ = false;
  bool utf8Mode_ = false;
  bool changed_ = false;
  std::list<SettingsEntry> entries_;
  // entries_.end() stands for none: no current group means the top section.
  Position currentGroup_ = entries_.end();
  Position insertionPoint_ = entries_.end();
  std::optional<std::string> pendingGroup_;
  os::FileFailure failure_;
};

}  // namespace settings

// A file's contents replaced whole or not at all: the new bytes go into a
// temporary file in the same folder, which reaches the disk (fsync) and then
// takes the name (rename). Until Commit, the file under the name stays as
// it was; a replacement dropped without Commit removes its temporary file.
#pragma once

#include <cstddef>
#include <string>

namespace os {

class FileReplacement {
 public:
  // Makes the temporary file beside `path` (beside the file a link names,
  // when `path` is one). IsReady() says whether that worked.
  explicit FileReplacement(const std::string& path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool IsReady() const { return fd_ >= 0; }
  // Writes the bytes, brings them to the disk and gives the file its name;
  // false when any step failed, and then the name keeps what it held.
  bool Commit(const void* data, std::size_t count);
  // Removes the temporary file now (also done by the destructor).
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace os

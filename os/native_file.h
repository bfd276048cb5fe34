// What each system does for os::File: open a regular file as the file's
// rules have it, its calls, and the two ways new contents take the file's
// place. The sequence around them (the buffer, reading to the end, the
// commit at Close, which replacement is tried) is os::File's, the same on
// every system. Each system's library defines OpenNativeFile and
// NotOpenForThisCall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "os/file.h"

namespace os {

class NativeFile {
 public:
  enum class Replaced { Done, Failed, NoNewFile };

  // Closes what is still open, and nothing more.
  virtual ~NativeFile() = default;
  // The length in bytes; -1 when it cannot be had.
  virtual std::int64_t Length() const = 0;
  // Reads from the current position up to count bytes: how many it read,
  // 0 at the end of the file, -1 with the failure.
  virtual std::int64_t ReadSome(void* buffer, std::size_t count, FileFailure* failure) = 0;
  // Writes all of them at the current position, or fails.
  virtual bool WriteAll(const std::uint8_t* data, std::size_t count, FileFailure* failure) = 0;
  // What was written, on the disk.
  virtual bool Sync(FileFailure* failure) = 0;
  // A new file takes its name, where it was made without it; false with the
  // failure when the name was taken since the open.
  virtual bool Publish(FileFailure* /*failure*/) { return true; }
  // A name made in the file's folder, on the disk.
  virtual bool SyncFolder(FileFailure* failure) = 0;
  // The bytes in a new file beside this one, on the disk, which then takes
  // the name: NoNewFile where none can be made there (or the file has other
  // names), and nothing is changed.
  virtual Replaced ReplaceByNewFile(const std::uint8_t* data, std::size_t count, FileFailure* failure) = 0;
  // The bytes over the old ones from offset 0, the room for them reserved
  // first, and the file cut to their length; on the disk.
  virtual bool ReplaceInPlace(const std::uint8_t* data, std::size_t count, FileFailure* failure) = 0;
  // Closes; with removeName the file's name goes too, where it still names
  // this file. False with the failure when the system's close reported one.
  virtual bool Close(bool removeName, FileFailure* failure) = 0;
};

// Opens the path for the mode (only a regular file; File's rules for links
// and read-only files); none with the failure when it refuses. *created
// tells whether this open made the file.
std::unique_ptr<NativeFile> OpenNativeFile(const std::string& path, File::Mode mode, bool* created,
                                           FileFailure* failure);

// The failure of a call that the open file does not take (a write to a file
// open for reading), as the system gives it.
FileFailure NotOpenForThisCall();

}  // namespace os

// A file of the platform, owned by one object and closed by its destructor on
// every way out. Only regular files open, and neither opening nor reading
// ever waits: a FIFO, a socket or a device is refused, and a read that would
// wait gives nothing. A link is followed only when it belongs to the user
// running the application or to root, and no file is ever made for a link
// that names nothing. New contents never cost the old ones: they take the
// file's place at Close, and Close reports success only once they are on
// the disk. Every call that fails leaves its reason in Failure().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {

// Why a file operation failed: its kind, and the system's error number where
// the system gave one (0 where the refusal is this layer's own).
struct FileFailure {
  enum class Kind {
    None,
    NotRegularFile,    // a folder, FIFO, socket or device
    PermissionDenied,  // the system refused the access: EACCES, EPERM (an
                       // immutable file), EROFS (a read-only mount)
    ReadOnlyByMode,    // the file's mode grants write to nobody
    NoSpace,           // ENOSPC, EDQUOT
    ShortRead,         // the file ended before the bytes asked for
    TooLarge,          // the file holds more than the reader takes
    RefusedLink,       // a link another user made; a link that names
                       // nothing, for a new file
    SystemError,       // any other refusal of the system; see error
  };

  Kind kind = Kind::None;
  int error = 0;

  bool operator==(const FileFailure&) const = default;
};

const char* FileFailureKindName(FileFailure::Kind kind);

class NativeFile;

class File {
 public:
  // A file whose mode grants write to nobody opens in neither writing mode,
  // whoever runs the application: root included.
  enum class Mode {
    Read,       // an existing file, for reading
    ReadWrite,  // an existing file, for reading, writing and Rewrite
    // A new file, or new contents for an existing one: what is written is
    // held until Close puts it in the file's place (the old contents stay
    // until then, and stay for good when that fails). Not for reading.
    Create,
  };

  File();
  File(const std::string& path, Mode mode);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return native_ != nullptr; }
  // The reason of the last call that failed, the opening included; kept
  // after Close, and by calls on a file that is not open.
  FileFailure Failure() const { return failure_; }

  // The length in bytes, a 64-bit count; -1 when it cannot be had.
  std::int64_t Length() const;
  // Reads up to count bytes from the current position; gives how many it
  // read, which is short only at the end of the file (ShortRead) or on an
  // error.
  std::size_t Read(void* buffer, std::size_t count);
  // Reads everything from the current position to the end, but never more
  // than limit bytes: false when the file holds more (TooLarge) or a read
  // failed.
  bool ReadAll(std::vector<std::uint8_t>* bytes, std::size_t limit);
  bool WriteByte(std::uint8_t byte);
  // Buffered (4096 bytes; a Create file holds everything until Close).
  bool Write(const void* data, std::size_t count);
  // The file's whole contents become these bytes, so that whatever happens
  // the file holds its old bytes or the new ones: a new file in the same
  // folder, flushed to the disk, takes the name over (with the old file's
  // mode, its ACL and extended attributes and, where the system lets us,
  // its owner). Where no such file can be made (a folder we may not write, a
  // file with other hard links, attributes it cannot be given) the
  // bytes go in place, from offset 0, without emptying the file first, and
  // only after the room for them is reserved. A Create file takes them at
  // Close.
  bool Rewrite(const void* data, std::size_t count);
  // Puts what was written on the disk and closes; false when that failed.
  bool Close();
  // Closes as Close does; when that fails and this object created the file,
  // removes the file again, so that a failed save leaves no new name behind.
  bool CloseOrRemoveCreated();
  // Closes without putting anything written in the file's place: a Create
  // file's old contents stay, and a name this object made goes again. For a
  // save opened before its contents are known (a chip still to be read)
  // that then has none to give.
  void Abandon();

 private:
  // Writes gather this many bytes before they go to the file.
  static constexpr std::size_t kBufferSize = 4096;

  bool Open(const std::string& path, Mode mode);
  bool Flush();
  bool Commit();
  bool CloseAndMaybeRemove(bool removeCreated);
  bool Replace(const std::uint8_t* data, std::size_t count);
  bool Fail(FileFailure::Kind kind, int error = 0);
  bool Refuse();
  void Release();

  std::unique_ptr<NativeFile> native_;  // this system's open file; none while not open
  Mode mode_ = Mode::Read;
  bool created_ = false;  // this object made the name
  bool staged_ = false;   // Create over an existing file: buffer_ is its future
  bool written_ = false;  // something reached the file that must reach the disk
  bool writeFailed_ = false;
  std::vector<std::uint8_t> buffer_;
  FileFailure failure_;
};

// The path with every link and "." or ".." resolved; the path as given when
// it cannot be resolved (a part of it is missing).
std::string RealPath(const std::string& path);

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that the
// process was started without. Called first thing: a descriptor opened
// later would take that number, and the text the toolkit writes to the
// standard error would go into it (the display connection, a settings file,
// a serial port). A stream that was closed stays one that takes and gives
// nothing: its /dev/null is open the other way round (the input for writing
// only, the outputs for reading only), so that every write to a closed
// output fails as it would have (EBADF), and a program whose results go
// there says in its exit status that they went nowhere.
void OpenMissingStandardStreams();

}  // namespace os

// A file of the platform, owned by one object and closed by its destructor on
// every way out. Only regular files open, and neither opening nor reading
// ever waits: a FIFO, a socket or a device is refused, and a read that would
// wait gives nothing. Writes are buffered (4096 bytes) and reach
// the file in one system write at Flush or Close, which report whether
// everything got there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

class File {
 public:
  // A file whose mode grants write to nobody opens in neither writing mode,
  // whoever runs the application: root included.
  enum class Mode {
    Read,       // an existing file, for reading
    ReadWrite,  // an existing file, for reading and writing
    Create,     // created, or emptied when it exists; reading and writing
  };

  File() = default;
  File(const std::string& path, Mode mode);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The length in bytes, a 64-bit count; -1 when it cannot be had.
  std::int64_t Length() const;
  // Reads up to count bytes from the current position; gives how many it
  // read, which is short only at the end of the file or on an error.
  std::size_t Read(void* buffer, std::size_t count);
  // Reads everything from the current position to the end, but never more
  // than limit bytes: false when the file holds more or a read failed.
  bool ReadAll(std::vector<std::uint8_t>* bytes, std::size_t limit);
  bool WriteByte(std::uint8_t byte);
  bool Write(const void* data, std::size_t count);
  // Writes out the buffer; false when the system refused any of it.
  bool Flush();
  bool SeekToStart();
  bool Truncate(std::int64_t length);
  // Flushes and closes; false when the write-out or the close failed.
  bool Close();
  // Closes as Close does; when that fails and this object created the file,
  // removes the file again, so that a failed save leaves no new name behind.
  bool CloseOrRemoveCreated();

 private:
  int fd_ = -1;
  bool writeFailed_ = false;
  std::vector<std::uint8_t> buffer_;
  // Where this object created the file; empty when the file existed before.
  std::string createdPath_;
};

// The path with every link and "." or ".." resolved; the path as given when
// it cannot be resolved (a part of it is missing).
std::string RealPath(const std::string& path);

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that the
// process was started without. Called first thing: a descriptor opened
// later would take that number, and the text the toolkit writes to the
// standard error would go into it (the display connection, a settings file,
// a serial port).
void OpenMissingStandardStreams();

}  // namespace os

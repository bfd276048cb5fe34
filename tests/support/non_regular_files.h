// Names in the file system that are not regular files, made for tests: a
// FIFO, the name of a UNIX socket and a block device node. Each gives false
// when this machine does not let the test make it.
#pragma once

#include <string>

namespace testsupport {

bool MakeFifo(const std::string& path);
// A socket bound to the name and closed again: the name stays a socket.
bool MakeSocketName(const std::string& path);
// A node of the first loop device (root only).
bool MakeBlockDevice(const std::string& path);

}  // namespace testsupport

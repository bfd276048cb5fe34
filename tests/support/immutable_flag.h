// The file system's immutable flag on a file or a folder, which stops root
// as well: nothing writes, cuts, renames or removes an immutable file, and
// nothing adds or removes names in an immutable folder (its files can still
// be written). Set for the lifetime of the object and cleared again on
// every way out, so that the test's folder can be removed.
#pragma once

#include <string>

namespace testsupport {

class ImmutableFlag {
 public:
  explicit ImmutableFlag(std::string path);
  ~ImmutableFlag();
  ImmutableFlag(const ImmutableFlag&) = delete;
  ImmutableFlag& operator=(const ImmutableFlag&) = delete;

  // False, with the reason in Why(), when the flag could not be set (not
  // root, or a file system without it).
  bool IsSet() const { return set_; }
  const std::string& Why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
  bool set_;
};

}  // namespace testsupport

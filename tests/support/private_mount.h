// Mounts that no other process sees: while a PrivateMountNamespace lives,
// the calling thread has a mount namespace of its own, so a test can lay a
// full file system over one of its folders; at the end the thread goes back
// to the namespace it came from, where the folder is as it was.
#pragma once

#include <string>

namespace testsupport {

// For a process of one thread (a forked child): a mount namespace of its
// own for the rest of its life, in which mounts reach no other process;
// for anyone but root inside a user namespace of its own, as below. False,
// with the reason in why, when this machine gives none.
bool LeaveForPrivateMounts(std::string* why);

// For a process of one thread (a forked child): a user namespace of its
// own (and a mount namespace in it), in which it stays the same user with
// no more rights to files than before, root or not, as a rootless container
// does. The processes outside it, its own user's too, are then ones whose
// descriptors it may not read. False, with the reason in why, when this
// machine gives none.
bool EnterUserNamespace(std::string* why);

// Lays the folder over itself read-only, keeping the flags of the mount it
// is on: nothing below it can be written or made, by root neither (EROFS).
bool BindReadOnly(const std::string& folder, std::string* why);

class PrivateMountNamespace {
 public:
  PrivateMountNamespace();
  ~PrivateMountNamespace();
  PrivateMountNamespace(const PrivateMountNamespace&) = delete;
  PrivateMountNamespace& operator=(const PrivateMountNamespace&) = delete;

  // False, with the reason in Why(), when this machine gives no private
  // namespace. Root makes one as it is; anyone else first enters a user
  // namespace of its own (once, for the rest of the process, which must not
  // run threads yet), in which it stays the same user with no more rights
  // to files than before.
  bool IsReady() const { return ready_; }
  const std::string& Why() const { return why_; }

  // Mounts a small tmpfs on the folder and fills it with one file named
  // "filler", so that every further byte written there gets "no space";
  // creating an empty file still works.
  bool MountFullFileSystem(const std::string& folder);

  // Mounts a small tmpfs on the folder on which device nodes can be made
  // but not opened (nodev): opening one is refused to root too.
  bool MountWithoutDevices(const std::string& folder);

  // Mounts a fresh ext4 of 1 KiB blocks (256 of them, no journal, no blocks
  // kept for root) on the folder, made with mkfs.ext4 in a file beside the
  // folder through a loop device; it holds only "lost+found". Needs root.
  bool MountSmallExt4(const std::string& folder);

  // Lays the folder over itself read-only: nothing below it can be written
  // or made, by root neither (EROFS).
  bool MountReadOnly(const std::string& folder);

  // Lays an empty tmpfs over the folder (as over /proc, to see what a
  // program does without it).
  bool HideFolder(const std::string& folder);

  // Fills the file system the folder is on with one file named "filler"
  // until it takes no single byte more; new empty files can still be made.
  bool FillUp(const std::string& folder);

 private:
  std::string workingFolder_;
  int home_ = -1;  // the namespace the thread came from
  int root_ = -1;  // and its root folder, which a chroot may have moved
  bool unshared_ = false;
  bool ready_ = false;
  std::string why_;
};

}  // namespace testsupport

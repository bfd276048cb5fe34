// The steps of a save, for tests to cut it at each: before every call by
// which a save or a rewrite changes the disk, the file code names the step
// to the hook. A hook may stop the process there (as a kill would), wait
// there, or have the call fail with an error number of its choosing, as the
// system would have failed it. Without a hook every step goes on.
#pragma once

namespace os::file_steps {

// Gives 0 to go on, or the error number the step's call then fails with.
using Hook = int (*)(const char* step);

// The hook for every later step of this process; none to go back to none.
void SetHook(Hook hook);

// The steps by their names, as the hook sees them.
inline constexpr const char* kMakeUnnamed = "make unnamed";  // the new file, without a name
inline constexpr const char* kMake = "make";                 // the new file, under a temporary name
inline constexpr const char* kReserve = "reserve";           // room for the bytes, before any is written
inline constexpr const char* kWrite = "write";               // the bytes
inline constexpr const char* kAttributes = "attributes";     // owner, mode, ACL and extended attributes
inline constexpr const char* kTruncate = "truncate";         // an in-place file cut to its new length
inline constexpr const char* kSync = "sync";                 // the file's bytes on the disk
inline constexpr const char* kLink = "link";                 // a name for the nameless file
inline constexpr const char* kRename = "rename";             // the new file takes the old one's name
inline constexpr const char* kUnlink = "unlink";             // a temporary name goes
inline constexpr const char* kFolder = "folder";             // the folder's names on the disk

}  // namespace os::file_steps

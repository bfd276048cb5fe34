/*
 * Builds the shared folder and the foreign-owned link in it, with the owner looked up by name and
 * a fixed id as fallback. A link that cannot be handed over is removed again.
 */
#include "tests/support/planted_links.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr uid_t kNobodyFallback = 65534;

void Nobody(uid_t* user, gid_t* group) {
  const passwd* entry = ::getpwnam("nobody");
  *user = entry ? entry->pw_uid : kNobodyFallback;
  *group = entry ? entry->pw_gid : kNobodyFallback;
}
}  // namespace

bool MakeSharedFolder(const std::string& path, bool sticky) {
  // The umask cuts the mode given to mkdir but not the one given to chmod.
  return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), sticky ? 01777 : 0777) == 0;
}

bool PlantLink(const std::string& target, const std::string& path) {
  uid_t user = 0;
  gid_t group = 0;
  Nobody(&user, &group);
  // Run as that user, its link would be the runner's own: no other user's.
  if (user == ::geteuid()) return false;
  if (::symlink(target.c_str(), path.c_str()) != 0) return false;
  // lchown changes the link itself; chown would follow it to the target, which may not exist.
  if (::lchown(path.c_str(), user, group) == 0) return true;
  ::unlink(path.c_str());
  return false;
}

const char* SharedFolderName(bool sticky) {
  return sticky ? "a sticky folder everyone may write" : "a folder everyone may write, not sticky";
}

}  // namespace testsupport

// What another user leaves in a folder that everyone may write, as /tmp
// is: links owned by the user "nobody", made as root would find them. Each
// gives false when this machine does not let the test make it (making a
// link owned by someone else needs root).
#pragma once

#include <string>

namespace testsupport {

// A folder every user may write, with the sticky bit (as /tmp) or without.
bool MakeSharedFolder(const std::string& path, bool sticky);

// A link at path to target (which need not exist), owned by nobody.
bool PlantLink(const std::string& target, const std::string& path);

// Describes a planted case for a test's trace.
const char* SharedFolderName(bool sticky);

}  // namespace testsupport

// The program's arguments, as the system gives them to it.
#pragma once
#include <string>
#include <vector>

namespace os {

// The arguments after the program's name, in UTF-8. On Windows from the
// UTF-16 command line, not from main's argv, whose texts are in the ANSI
// code page and lose every letter it lacks (a Cyrillic file name under a
// Western code page); elsewhere argv as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace os

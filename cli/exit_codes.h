// The exit statuses of zarmek-cli: the contract for scripts (its --help, its
// manual page and the README say the same).
#pragma once

namespace cli {

inline constexpr int kExitDone = 0;            // the chip is as asked
inline constexpr int kExitChipNotAsAsked = 1;  // differs, not erased, needs erasing, unstable, refused
inline constexpr int kExitNoProgrammer = 2;    // none found, or it stopped answering
inline constexpr int kExitUsage = 64;
inline constexpr int kExitInputFile = 66;  // cannot be read, or is not an image
// An output cannot be written: the file, the log, or the standard output
// (standard error says which, and what was done all the same).
inline constexpr int kExitOutputFile = 74;
// A signal: 128 plus its number (os::TerminationExitCode).

}  // namespace cli

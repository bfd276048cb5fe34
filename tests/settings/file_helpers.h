// Helpers of the settings tests: whole-file bytes, modification times,
// paths that refuse writes even to root, by an immutable flag or by a
// read-only bind mount in a private mount namespace, and the memory an
// action costs.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace settingstest {

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Sets the file's modification time far into the past and reads it back, so
// that a test can tell whether the file was written since.
void AgeFile(const std::string& path);
bool IsAged(const std::string& path);

enum class Lock { ImmutableFlag, ReadOnlyMount };
const char* LockName(Lock lock);

// Runs action while path (a file or a folder) cannot be written, and gives
// back what the action gave (the TitleCaption a load found). ReadOnlyMount
// runs the action in a child process. nullopt, with the reason in *why, when
// this machine cannot lock that way.
std::optional<std::string> RunLocked(Lock lock, const std::string& path,
                                     const std::function<std::string()>& action, std::string* why);

// What an action gave (the TitleCaption a load found) and how far it raised
// the peak memory of the process. It runs in a child process, whose peak
// starts at what it shares with the test, so that earlier tests do not hide
// its cost.
struct Measured {
  std::string caption;
  long peakGrowthKiB;
};
std::optional<Measured> RunMeasured(const std::function<std::string()>& action, std::string* why);

}  // namespace settingstest

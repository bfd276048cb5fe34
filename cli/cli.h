// zarmek-cli: the programmer dialog's four operations and the search, run
// from a command line over the same link, transactions and judgement, with
// the step log on standard error and the image's check sums on standard
// output. The exit status is the contract for scripts (exit_codes.h).
#pragma once

#include <string>
#include <vector>

#include "cli/repeat.h"
#include "os/serial_ports.h"
#include "os/standard_input.h"

namespace cli {

// Runs one command line (the words after the program's name) on the ports
// given and gives the exit status. Closes every port before it returns.
// program --repeat reads its answers with `answers` (the standard input's).
int RunCli(const std::vector<std::string>& words, os::SerialPorts& ports,
           const AnswerLines::Read& answers = os::ReadStandardInput);

}  // namespace cli

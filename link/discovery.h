// Finding the programmer: the identify handshake on object 15 and the search
// over the remembered port name and COM255 down to COM1. LastPortName, the
// port name the latest search last tried to open, is the application link's.
#pragma once

#include <string>
#include <vector>

#include "link/link.h"

namespace programmer_link {

// "" (absent) until the first search.
const std::string& LastPortName();
// Puts the name back to a known state; for tests that start a fresh run.
void SetLastPortName(std::string name);

// "COM" and the number in decimal, without leading zeros.
std::string ComPortName(int number);
inline constexpr int kHighestComPort = 255;

// Sends CmdIdentify on whatever object 15 holds and waits for one answer:
// StatusOk for IdentifyReply, StatusNoAnswer for any other byte or silence.
void IdentifyProgrammer();

// Tries the remembered name (on the connection still held, when it is the
// one), then COM255 down to COM1, keeping the first port whose device
// answers the handshake. Afterwards either StatusOk with object 15 open on
// LastPortName, or StatusNoAnswer with object 15 closed and LastPortName COM1.
void FindProgrammer();

// Why the last search passed over each port that is there (see PortOutcome).
const std::vector<PortOutcome>& LastSearchOutcomes();

}  // namespace programmer_link

// Finding the programmer: the identify handshake on object 15 and the search
// over the remembered port name and COM255 down to COM1, as the link runs
// them (link.h). Link::LastPortName is the port name the latest search last
// tried to open, "" (absent) until the first.
#pragma once

#include <string>

#include "link/link.h"

namespace programmer_link {

// "COM" and the number in decimal, without leading zeros.
std::string ComPortName(int number);

// Link::IdentifyProgrammer sends CmdIdentify on whatever object 15 holds
// and waits for one answer: StatusOk for IdentifyReply, StatusNoAnswer for
// any other byte or silence.
//
// Link::FindProgrammer tries the remembered name (on the connection still
// held, when it is the one), then COM255 down to COM1, keeping the first
// port whose device answers the handshake. Afterwards either StatusOk with
// object 15 open on LastPortName, or StatusNoAnswer with object 15 closed
// and LastPortName COM1. Link::SearchOutcomes says why it passed over each
// port that is there (see PortOutcome).

}  // namespace programmer_link
